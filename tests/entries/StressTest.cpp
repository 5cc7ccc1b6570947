// Many callers at once: threads calling every kind of entry on two library folders, one folder also
// served by a second Engine in this process and by a second process. Each caller has players of its
// own in a shared channel, so it knows what their counters and links must be at the end; the shared
// link list and settings files are where a lost update would show.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ReplyContract.h"
#include "TestFolder.h"
#include "counters/CounterLinks.h"
#include "entries/Entries.h"
#include "host/IniSettingsStore.h"
#include "host/Settings.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 5000;
constexpr int kCallsOfTheOtherProcess = 2000;
constexpr std::string_view kChannel = "#stress";

// A folder in memory where the system offers one: every change waits for its file to reach the disk.
std::filesystem::path MakeFolder(const std::string& name) {
  std::error_code error;
  const bool shm = std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0;
  const std::filesystem::path path = (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
                                     ("zr2-stress-" + std::to_string(getpid()) + "-" + name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// What went wrong anywhere, from any thread.
class Failures {
 public:
  void Add(std::string what) {
    std::lock_guard lock(mutex_);
    if (list_.size() < 20) list_.push_back(std::move(what));
    ++count_;
  }
  std::string Report() const {
    std::string text = std::to_string(count_) + " failures";
    for (const std::string& what : list_) text += "\n  " + what;
    return text;
  }
  int Count() const { return count_; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> list_;
  std::atomic<int> count_ = 0;
};

enum class Kind { Roll, Count, Link, Move, Register, Table };

struct Op {
  Kind kind;
  int folder;      // 0 or 1
  int player;      // 0 or 1: which of the caller's two players speaks
  int level = 0;   // a registration's
};

// What a caller's players must hold at the end, per folder.
struct Expected {
  std::optional<int> counter[2][2];
  bool linked[2][2] = {};
  std::optional<int> level[2];  // the last registration of the caller's own channel
};

struct Caller {
  std::string name;  // letters only: a character key keeps no digits
  std::vector<Op> ops;

  std::string Nick(int player) const { return name + (player == 0 ? "x" : "y"); }
  std::string RegChannel() const { return "#reg" + name; }
};

Caller MakeCaller(const std::string& name, int calls, unsigned seed) {
  Caller caller{name, {}};
  std::mt19937 random(seed);
  std::discrete_distribution<int> kinds({30, 25, 15, 10, 10, 10});
  for (int i = 0; i < calls; ++i)
    caller.ops.push_back({static_cast<Kind>(kinds(random)), static_cast<int>(random() % 2), static_cast<int>(random() % 2),
                          1 + static_cast<int>(random() % 15)});
  return caller;
}

// What one call does to its caller's players, by the entries' rules; nobody else touches them.
void Step(Expected& e, const Op& op) {
  auto& counters = e.counter[op.folder];
  auto& linked = e.linked[op.folder];
  const int a = op.player, b = 1 - op.player;
  switch (op.kind) {
    case Kind::Count: counters[a] = counters[a].value_or(0) + 1; break;
    case Kind::Link: linked[a] = true; break;
    case Kind::Move:
      if (!linked[b] && !counters[b]) break;  // not registered
      counters[a] = counters[a].value_or(0) + counters[b].value_or(0);
      counters[b].reset();
      linked[b] = false;
      linked[a] = true;
      break;
    case Kind::Register: e.level[op.folder] = op.level; break;
    default: break;
  }
}

Expected Simulate(const Caller& caller) {
  Expected e;
  for (const Op& op : caller.ops) Step(e, op);
  return e;
}

std::string Utf8(const std::string& ansi) { return test::U8(platform::AnsiToText(ansi)); }

// Runs a caller's calls, checking every reply it can predict; engines[f] lists the Engines that
// serve folder f (a call takes one of them at random).
void Play(const Caller& caller, const std::vector<std::vector<Engine*>>& engines, Failures& failures, unsigned seed) {
  std::mt19937 random(seed);
  Expected now;
  for (const Op& op : caller.ops) {
    Engine& engine = *engines[op.folder][random() % engines[op.folder].size()];
    const std::string nick = caller.Nick(op.player), other = caller.Nick(1 - op.player);
    const std::string channel(kChannel);
    std::string request, entry = "Calc", expected;
    auto& counters = now.counter[op.folder];
    switch (op.kind) {
      case Kind::Roll:
        entry = "RollDice";
        request = nick + " " + channel + " 2d6+3>=10";
        break;
      case Kind::Count:
        request = "#CNT 1";
        expected = "NOTICE #stress :" + nick + " -> 1 （カウンタ：" + std::to_string(counters[op.player].value_or(0)) + "→" +
                   std::to_string(counters[op.player].value_or(0) + 1) + "）";
        break;
      case Kind::Link:
        entry = "GetLinkShell";
        request = nick + " " + channel + " #link";
        break;
      case Kind::Move:
        entry = "MoveLinkShell";
        request = nick + " " + channel + " #move " + other;
        if (!now.linked[op.folder][1 - op.player] && !counters[1 - op.player])
          expected = "NOTICE #stress :" + nick + " -> キャラクター[" + other + "]は登録されていません。";
        break;
      case Kind::Register:
        entry = "RegMistEE";
        request = nick + " " + caller.RegChannel() + " #遭遇表登録 Lv" + std::to_string(op.level) + " 4人";
        break;
      case Kind::Table:
        request = "#Table zr2 van";
        break;
    }
    const std::string ansiRequest = platform::TextToAnsi(test::U16(request));
    const std::string ansiNick = platform::TextToAnsi(test::U16(nick));
    test::ReplyBuffer reply;
    const std::vector<const char*> fields =
        entry == "Calc" ? std::vector{ansiNick.c_str(), "#stress", "u@h", "PRIVMSG", "#stress", ansiRequest.c_str()}
                        : std::vector{ansiRequest.c_str()};
    CallEntry(engine, {}, entry, fields, reply.bytes);
    const std::string where = caller.name + " " + entry + " " + request + ": ";
    if (const std::string problem = test::ReplyProblem(reply); !problem.empty()) failures.Add(where + problem);
    if (reply.Untouched()) {
      failures.Add(where + "no answer");
      continue;
    }
    const std::string text = Utf8(reply.bytes);
    if (!expected.empty() && text != expected) failures.Add(where + "answered " + text + ", not " + expected);
    if (expected.empty() && text.find(" -> ") == std::string::npos) failures.Add(where + "answered " + text);

    Step(now, op);
  }
}

// Every player's counter and link, and every caller's registration, as its calls left them.
void Check(const Caller& caller, const std::vector<std::filesystem::path>& folders, Failures& failures) {
  const Expected e = Simulate(caller);
  for (int f = 0; f < 2; ++f) {
    IniSettingsStore store(folders[f]);
    const auto settings = store.OpenView();
    const std::u16string links = ReadLinks(*settings, u"#stress");
    for (int p = 0; p < 2; ++p) {
      const std::u16string nick = test::U16(caller.Nick(p));
      const std::optional<std::int32_t> counter = ReadCounter(*settings, u"#stress", nick);
      const std::string where = "folder " + std::to_string(f) + " " + caller.Nick(p) + ": ";
      if (counter != e.counter[f][p])
        failures.Add(where + "counter " + (counter ? std::to_string(*counter) : "absent") + ", expected " +
                     (e.counter[f][p] ? std::to_string(*e.counter[f][p]) : "absent"));
      if (IsLinkMember(links, CharacterKey(nick)) != e.linked[f][p])
        failures.Add(where + (e.linked[f][p] ? "lost its link" : "linked against its calls") + " in " + test::U8(links));
    }
    const std::optional<std::u16string> level = settings->Value(SettingsFile::Library, test::U16(caller.RegChannel()), u"SupLv");
    const std::optional<std::u16string> expected =
        e.level[f] ? std::optional(test::U16(std::to_string(*e.level[f]))) : std::nullopt;
    if (level != expected) failures.Add("folder " + std::to_string(f) + " " + caller.RegChannel() + ": registration lost");
  }
}

TEST(Stress, ThreadsAndAProcessOnTwoFoldersLoseNothing) {
  const std::vector<std::filesystem::path> folders = {MakeFolder("a"), MakeFolder("b")};
  for (const auto& folder : folders) {
    IniSettingsStore store(folder);
    ASSERT_TRUE(WriteSetting(*store.OpenView(), SettingsFile::Library, u"#stress", u"Mode", u"ZR2"));
  }
  const Caller outsider = MakeCaller("other", kCallsOfTheOtherProcess, 99);
  // The other process starts before any thread does: a process with threads forks badly.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Failures failures;
    {
      Engine a(folders[0]), b(folders[1]);
      Play(outsider, {{&a}, {&b}}, failures, 7);
    }
    _exit(failures.Count() == 0 ? 0 : 1);
  }

  Failures failures;
  const auto record = [&](std::string_view entry, std::exception_ptr error) {
    failures.Add(std::string(entry) + " threw " + Described(error));
  };
  // Folder a is served by two Engines here, as by a tool that also loads the library.
  Engine a1(folders[0]), a2(folders[0]), b(folders[1]);
  for (Engine* engine : {&a1, &a2, &b}) engine->OnFailure(record);
  const std::vector<std::vector<Engine*>> engines = {{&a1, &a2}, {&b}};

  std::vector<Caller> callers;
  for (int t = 0; t < kThreads; ++t) callers.push_back(MakeCaller(std::string("s") + char('a' + t), kCallsPerThread, 1 + t));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { Play(callers[static_cast<size_t>(t)], engines, failures, 100 + t); });
  for (std::thread& thread : threads) thread.join();

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process saw a failure";

  callers.push_back(outsider);
  for (const Caller& caller : callers) Check(caller, folders, failures);
  EXPECT_EQ(failures.Count(), 0) << failures.Report();
  // Nothing is left behind but the settings files and their locks.
  for (const auto& folder : folders) {
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      const std::string name = file.path().filename();
      EXPECT_TRUE(name == "RA2ZOV.ini" || name == "Vellum.ini" || name.ends_with(".lock")) << name;
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace zr2
