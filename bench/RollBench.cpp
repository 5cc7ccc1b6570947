// Time of one call through the entries, with settings files of a small and of a busy bot, and of
// parsing a settings file on its own. A call should cost about the same whatever the size of the
// files, since each file is parsed once and kept while it is unchanged. Last, rolls a second on one
// and on two threads, each on a channel of its own: calls run side by side.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include <atomic>

#include "entries/Entries.h"
#include "host/EntryFrame.h"
#include "host/SettingsDocument.h"
#include "platform/Platform.h"

namespace {

std::string Ansi(const std::u16string& text) { return zr2::platform::TextToAnsi(text); }

std::u16string Number(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// Settings files of a bot in `channels` channels, half of them with Japanese names, each with a
// mode and a counter, and (for a busy bot) as many players' counters in the channel #table.
struct SettingsFiles {
  std::string library, host;
};

SettingsFiles MakeSettings(int channels) {
  SettingsFiles files;
  const std::u16string modes[] = {u"ZR2", u"DX", u"COC", u"GG"};
  std::u16string library, host = u"[CharactersName]\r\nTARO=アリス\r\nJIRO=ボブ\r\n";
  const auto section = [](std::u16string& file, const std::u16string& name, const std::u16string& body) {
    file += u"[" + name + u"]\r\n" + body;
  };
  section(library, u"#table", u"Mode=GG\r\nLinkShell=TARO@JIRO@\r\n");
  section(library, u"#zr", u"Mode=ZR2\r\n");
  section(library, u"#coc", u"Mode=COC\r\n");
  std::u16string players = u"TARO=12\r\n";
  if (channels >= 1000)
    for (int i = 0; i < channels; ++i) players += u"PLAYER" + Number(i) + u"=" + Number(i % 100) + u"\r\n";
  section(host, u"#table", players);
  for (int i = 0; i < channels; ++i) {
    const std::u16string name = i % 2 == 0 ? u"#channel" + Number(i) : u"#卓" + Number(i) + u"番";
    section(library, name, u"Mode=" + modes[i % 4] + u"\r\nLinkShell=TARO@\r\n");
    section(host, name, u"TARO=" + Number(i) + u"\r\n");
  }
  host += u"[GameMode]\r\n#table=GGEN\r\n";
  files.library = Ansi(library);
  files.host = Ansi(host);
  return files;
}

// A library folder holding the two files, old enough to be known unchanged, and an Engine on it.
class Library {
 public:
  explicit Library(int channels) : folder_(Make(NextFolder())), engine_(folder_) {
    const SettingsFiles files = MakeSettings(channels);
    std::ofstream(folder_ / "RA2ZOV.ini", std::ios::binary) << files.library;
    std::ofstream(folder_ / "Vellum.ini", std::ios::binary) << files.host;
    // A file changed within the file clock's tick is read again at every call, by design.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  ~Library() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

  // One call of an entry as the exported entries make it, on this folder.
  void Call(std::string_view entry, std::span<const char* const> fields, char* reply) {
    zr2::CallEntry(engine_, {}, entry, fields, reply);
  }

 private:
  static std::filesystem::path NextFolder() {
    static std::atomic<int> made{0};
    return std::filesystem::temp_directory_path() /
           ("zr2-bench-" + std::to_string(getpid()) + "-" + std::to_string(made++));
  }
  static std::filesystem::path Make(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }
  std::filesystem::path folder_;
  zr2::Engine engine_;
};

void RollCommand(benchmark::State& state, const char* request) {
  Library library(static_cast<int>(state.range(0)));
  char reply[zr2::kReplyCapacity];
  const char* const fields[] = {request};
  for (auto _ : state) {
    reply[0] = '\0';
    library.Call("RollDice", fields, reply);
    benchmark::DoNotOptimize(reply);
  }
  if (reply[0] == '\0') state.SkipWithError("no answer");
}

void TableCommand(benchmark::State& state, const char* message) {
  Library library(static_cast<int>(state.range(0)));
  char reply[zr2::kReplyCapacity];
  const char* const fields[] = {"taro", "#table", "taro!t@h", "PRIVMSG", "#table", message};
  for (auto _ : state) {
    reply[0] = '\0';
    library.Call("Calc", fields, reply);
    benchmark::DoNotOptimize(reply);
  }
  if (reply[0] == '\0') state.SkipWithError("no answer");
}

#define ZR2_SIZES ->Arg(10)->Arg(10000)->Repetitions(5)->DisplayAggregatesOnly(true)
BENCHMARK_CAPTURE(RollCommand, target_2d6_plus_3, "taro #table 2d6+3>=10") ZR2_SIZES;
BENCHMARK_CAPTURE(RollCommand, plain_2d6, "taro #table 2d6") ZR2_SIZES;
BENCHMARK_CAPTURE(RollCommand, power_r20_zr2, "taro #zr r20+5@10") ZR2_SIZES;
BENCHMARK_CAPTURE(RollCommand, percent_coc, "taro #coc 1d100<=65") ZR2_SIZES;
BENCHMARK_CAPTURE(TableCommand, vanish_zr2, "#Table zr2 van") ZR2_SIZES;
#undef ZR2_SIZES

// Parsing alone, for a busy bot's files; bytes per second is the figure that counts.
void ParseSettings(benchmark::State& state) {
  const SettingsFiles files = MakeSettings(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zr2::SettingsDocument document(files.host);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.host.size()));
  state.counters["file_kb"] = static_cast<double>(files.host.size()) / 1024;
}
BENCHMARK(ParseSettings)->Arg(10000);

// Rolls a second on one library folder, each thread in a channel of its own; items_per_second
// counts the rolls of all threads together.
void RollsSideBySide(benchmark::State& state) {
  static Library library(10);
  const std::string request = "taro #channel" + std::to_string(2 * state.thread_index()) + " 2d6+3>=10";
  const char* const fields[] = {request.c_str()};
  char reply[zr2::kReplyCapacity];
  // Untimed: the first calls of a thread make what later calls reuse (a generator, a converter).
  for (int i = 0; i < 1000; ++i) library.Call("RollDice", fields, reply);
  for (auto _ : state) {
    reply[0] = '\0';
    library.Call("RollDice", fields, reply);
    benchmark::DoNotOptimize(reply);
  }
  if (reply[0] == '\0') state.SkipWithError("no answer");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RollsSideBySide)->Threads(1)->Threads(2)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace
