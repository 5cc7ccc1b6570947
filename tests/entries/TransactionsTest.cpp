// Changes that other callers make at the same moment are never lost, a change of both settings
// files is made whole or not at all, and an exception inside an entry is reported, not swallowed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ReplyContract.h"
#include "TestFolder.h"
#include "counters/CounterLinks.h"
#include "entries/Entries.h"
#include "host/IniSettingsStore.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

using test::TestFolder;
using test::U16;
using test::U8;

constexpr auto kLib = SettingsFile::Library;
constexpr auto kHost = SettingsFile::Host;

// A request entry called on engine, as a host calls it; true when it answered.
bool Answered(Engine& engine, const std::string& entry, const std::string& request) {
  const std::string ansi = platform::TextToAnsi(U16(request));
  const char* const fields[] = {ansi.c_str()};
  test::ReplyBuffer reply;
  CallEntry(engine, {}, entry, fields, reply.bytes);
  return !reply.Untouched() && test::ReplyProblem(reply).empty();
}

bool CalcAnswered(Engine& engine, const std::string& message) {
  const std::string ansi = platform::TextToAnsi(U16(message));
  const char* const fields[] = {"taro", "#t", "taro!u@h", "PRIVMSG", "#t", ansi.c_str()};
  test::ReplyBuffer reply;
  CallEntry(engine, {}, "Calc", fields, reply.bytes);
  return !reply.Untouched() && test::ReplyProblem(reply).empty();
}

TEST(Transactions, JoinsFromTwoProcessesAreAllKept) {
  TestFolder folder;
  constexpr int kPlayers = 26;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      Engine engine(folder.path());
      int failed = 0;
      for (int i = 0; i < kPlayers; ++i) {
        const std::string nick = std::string(1, child == 0 ? 'x' : 'y') + char('a' + i);
        failed += !Answered(engine, "GetLinkShell", nick + " #t #link");
      }
      _exit(failed == 0 ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::u16string> links = LinkEntries(ReadLinks(*folder.engine().Store().OpenView(), u"#t"));
  EXPECT_EQ(links.size(), 2u * kPlayers);
  for (int i = 0; i < kPlayers; ++i)
    for (const char16_t first : {u'X', u'Y'})
      EXPECT_NE(std::find(links.begin(), links.end(), std::u16string{first, char16_t(u'A' + i)}), links.end());
}

TEST(Transactions, UrgeRollsBesideCounterAddsLoseNoAdd) {
  TestFolder folder;
  folder.Set(kLib, u"#t", u"Mode", u"PB");
  // Adds of 1 stay in the counter's low 16 bits; the urge roll of level 5 writes bits 16-19 and
  // keeps the rest, so every add must still be there however the two interleave.
  constexpr int kCalls = 300;
  Engine adds(folder.path()), urges(folder.path());
  std::atomic<int> unanswered = 0;
  std::thread counting([&] {
    for (int i = 0; i < kCalls; ++i) unanswered += !CalcAnswered(adds, "#CNT 1");
  });
  std::thread rolling([&] {
    for (int i = 0; i < kCalls; ++i) unanswered += !CalcAnswered(urges, "#衝動表5R");
  });
  counting.join();
  rolling.join();
  EXPECT_EQ(unanswered, 0);
  const std::int32_t counter = CounterOrZero(*folder.engine().Store().OpenView(), u"#t", u"taro");
  EXPECT_EQ(counter & 0xFFFF, kCalls);
  EXPECT_GE((counter >> 16) & 0xF, 2);
  EXPECT_LE((counter >> 16) & 0xF, 12);
}

// The channel before a move: HANA linked with 7, TARO with 3 but not linked.
void PrepareMove(TestFolder& folder, const std::string& links) {
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=ZR2\r\nLinkShell=" + links + "\r\n");
  folder.Write("Vellum.ini", "[#t]\r\nHANA=7\r\nTARO=3\r\n");
}

TEST(Transactions, AMoveThatFailsHalfWayChangesNothingAndSaysNothing) {
  TestFolder folder;
  PrepareMove(folder, "HANA@");
  const std::string library = folder.Read("RA2ZOV.ini"), host = folder.Read("Vellum.ini");
  // The links are written first; then the counters' file cannot be replaced.
  Engine failing(folder.path(), std::make_unique<IniSettingsStore>(
                                    folder.path(), [](const std::filesystem::path& path, std::string_view content) {
                                      return path.filename() != "Vellum.ini" && platform::ReplaceFile(path, content);
                                    }));
  failing.OnFailure([](std::string_view, std::exception_ptr error) { std::rethrow_exception(error); });
  EXPECT_FALSE(Answered(failing, "MoveLinkShell", "taro #t #move hana"));
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), library);
  EXPECT_EQ(folder.Read("Vellum.ini"), host);
  // The same move where both files can be written.
  EXPECT_EQ(folder.Call("MoveLinkShell", {"taro #t #move hana"}), "NOTICE #t :taro -> TARO(10) 合計：10");
  EXPECT_EQ(folder.Read("Vellum.ini"), "[#t]\r\nTARO=10\r\n");
}

// The links' file is written, the counters' file is not, and the links' file cannot be put back:
// the move has failed (nothing answered, the store's failure told), and the log names the file that
// keeps half of it.
TEST(Transactions, AFailedRollbackIsAFailedChangeAndIsLogged) {
  TestFolder folder;
  PrepareMove(folder, "HANA@");
  int libraryWrites = 0;
  Engine failing(folder.path(), std::make_unique<IniSettingsStore>(
                                    folder.path(), [&](const std::filesystem::path& path, std::string_view content) {
                                      if (path.filename() == "Vellum.ini") return false;
                                      return ++libraryWrites == 1 && platform::ReplaceFile(path, content);
                                    }));
  failing.OnFailure([](std::string_view, std::exception_ptr error) { std::rethrow_exception(error); });
  bool notSaved = false;
  const char* const fields[] = {"taro #t #move hana"};
  test::ReplyBuffer reply;
  testing::internal::CaptureStderr();
  CallEntry(failing, {.notSaved = &notSaved}, "MoveLinkShell", fields, reply.bytes);
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(reply.Untouched());
  EXPECT_TRUE(notSaved);
  EXPECT_EQ(libraryWrites, 2);
  EXPECT_NE(logged.find("Vellum.ini could not be written and " + (folder.path() / "RA2ZOV.ini").string() +
                        " could not be put back"),
            std::string::npos)
      << logged;
}

TEST(Transactions, AMoveIntoAFullListChangesNothingAndSaysNothing) {
  TestFolder folder;
  // 102 entries of five characters: 510 of the 511 a list may hold, and HANA is not among them.
  std::string links;
  for (int i = 0; i < 102; ++i) links += std::string{'A', char('A' + i / 26), char('A' + i % 26), 'Z', '@'};
  PrepareMove(folder, links);
  const std::string library = folder.Read("RA2ZOV.ini"), host = folder.Read("Vellum.ini");
  EXPECT_EQ(folder.Call("MoveLinkShell", {"taro #t #move hana"}), "(none)");
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), library);
  EXPECT_EQ(folder.Read("Vellum.ini"), host);
  // Taking over an entry of the list frees its place.
  folder.Set(kHost, u"#t", u"AAAZ", u"4");
  EXPECT_NE(folder.Call("MoveLinkShell", {"taro #t #move aaaz"}), "(none)");
  EXPECT_EQ(CounterOrZero(*folder.engine().Store().OpenView(), u"#t", u"taro"), 7);
}

// A view whose store runs each plan twice, the first time on a stale counter, as a store that tries
// again after a conflict does; the second run's change is the one made.
class RetryingView final : public SettingsView {
 public:
  std::int32_t counter = 0;
  std::optional<std::u16string> Value(SettingsFile file, std::u16string_view, std::u16string_view key) const override {
    if (file != kHost || key != u"TARO") return std::nullopt;
    return FormatInteger(counter);
  }
  bool Apply(std::initializer_list<SettingsFile>, const SettingsPlan& plan) override {
    const std::int32_t current = counter;
    counter = current - 100;
    (void)plan(*this);
    counter = current;
    const std::optional<SettingsChange> change = plan(*this);
    if (!change) return false;
    for (const SettingsChange::Step& step : change->Steps()) counter = *ReadPlainInteger(step.value);
    return true;
  }
};

TEST(Transactions, AnAnswerSaysWhatTheChangeThatWasMadeSaw) {
  RetryingView view;
  view.counter = 5;
  const std::optional<Answer> answer = MakeAndAnswer(view, AddToCounterSaturated(u"#t", u"taro", 3, [](CounterChange c) {
    return std::optional(Answer::Text(FormatInteger(c.before) + u"→" + FormatInteger(c.after)));
  }));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(U8(answer->forms.at(0)), "5→8");
  EXPECT_EQ(view.counter, 8);
  // A plan that gives nothing, or a channel that cannot keep a counter: no answer.
  EXPECT_FALSE(MakeAndAnswer(view, AddToCounterSaturated(u"", u"taro", 3, [](CounterChange) {
    return std::optional(Answer::Text(u"made"));
  })).has_value());
}

// A store whose every read fails, as a broken disk or a bug would make it.
class BrokenStore final : public SettingsStore {
 public:
  std::unique_ptr<SettingsView> OpenView() override { return std::make_unique<View>(); }

 private:
  class View final : public SettingsView {
   public:
    std::optional<std::u16string> Value(SettingsFile, std::u16string_view, std::u16string_view) const override {
      throw std::runtime_error("the settings cannot be read");
    }
    bool Apply(std::initializer_list<SettingsFile>, const SettingsPlan&) override { return false; }
  };
};

TEST(Failures, AnExceptionInsideAnEntryIsReportedAndAnswersNothing) {
  TestFolder folder;
  Engine broken(folder.path(), std::make_unique<BrokenStore>());
  std::mutex mutex;
  std::vector<std::string> reported;
  broken.OnFailure([&](std::string_view entry, std::exception_ptr error) {
    std::lock_guard lock(mutex);
    reported.push_back(std::string(entry) + ": " + Described(error));
  });
  // One thread's calls fail while another's go on.
  constexpr int kCalls = 50;
  std::atomic<int> answered = 0;
  std::thread failing([&] {
    for (int i = 0; i < kCalls; ++i) answered += Answered(broken, "RollDice", "taro #t 2d6");
  });
  std::thread working([&] {
    for (int i = 0; i < kCalls; ++i) answered += Answered(folder.engine(), "RollDice", "taro #t 2d6");
  });
  failing.join();
  working.join();
  EXPECT_EQ(answered, kCalls);
  ASSERT_EQ(reported.size(), static_cast<size_t>(kCalls));
  EXPECT_EQ(reported.front(), "RollDice: the settings cannot be read");

  // In test builds the failure reaches the test; by default it is written to the log, a few a minute.
  Engine rethrowing(folder.path(), std::make_unique<BrokenStore>());
  rethrowing.OnFailure([](std::string_view, std::exception_ptr error) { std::rethrow_exception(error); });
  const char* const fields[] = {"taro #t 2d6"};
  char reply[kReplyCapacity];
  EXPECT_THROW(CallEntry(rethrowing, {}, "RollDice", fields, reply), std::runtime_error);
  Engine quiet(folder.path(), std::make_unique<BrokenStore>());
  testing::internal::CaptureStderr();
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(Answered(quiet, "Choice", "taro #t choice[a,b]"));
  std::string logged;
  for (int i = 0; i < 5; ++i) logged += "ZR2_DLL: Choice failed: the settings cannot be read\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), logged);
}

}  // namespace
}  // namespace zr2
