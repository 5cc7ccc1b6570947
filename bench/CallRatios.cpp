// What a call costs beside the least any call must do: look at both settings files (a stat each),
// take the request from the code page, draw three dice, format a reply and put it into the code
// page. Times that minimum and a few common calls through the entries, on one library folder in
// one process, and prints each call's median time as a multiple of the minimum's.
//   call_ratios [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "entries/Entries.h"
#include "host/Dice.h"
#include "host/EntryFrame.h"
#include "platform/Platform.h"

namespace {

std::string Ansi(const std::u16string& text) { return zr2::platform::TextToAnsi(text); }

// A small bot's folder: a few channels with their modes, two named characters.
class Folder {
 public:
  Folder() : path_(std::filesystem::temp_directory_path() / ("zr2-ratios-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / "RA2ZOV.ini", std::ios::binary)
        << Ansi(u"[#table]\r\nMode=GG\r\n[#zr]\r\nMode=ZR2\r\n[#coc]\r\nMode=COC\r\n[#卓]\r\nMode=DX\r\n");
    std::ofstream(path_ / "Vellum.ini", std::ios::binary) << Ansi(u"[CharactersName]\r\nTARO=アリス\r\nJIRO=ボブ\r\n");
    // A file changed within the file clock's tick is read again at every call, by design.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  ~Folder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

zr2::Engine& TheEngine() {
  static zr2::Engine engine(TheFolder().path());
  return engine;
}

void MinimumCall(benchmark::State& state) {
  const std::filesystem::path library = TheFolder().path() / "RA2ZOV.ini";
  const std::filesystem::path host = TheFolder().path() / "Vellum.ini";
  const std::string request = "taro #table 2d6+3>=10";
  zr2::TRandom random;
  zr2::platform::AnsiCodec codec;  // kept between calls, as the library keeps its converters
  char reply[zr2::kReplyCapacity];
  for (auto _ : state) {
    benchmark::DoNotOptimize(zr2::platform::IdentifyFile(library));
    benchmark::DoNotOptimize(zr2::platform::IdentifyFile(host));
    const std::u16string text = codec.Decode(request);
    const auto a = random.GetInteger(6) + 1, b = random.GetInteger(6) + 1, c = random.GetInteger(6) + 1;
    const std::u16string answer = u"NOTICE #table :アリス -> " + text.substr(12) + u" = [" +
                                  std::u16string(1, static_cast<char16_t>(u'0' + a)) + u"," +
                                  std::u16string(1, static_cast<char16_t>(u'0' + b)) + u"]+3 = " +
                                  std::u16string(1, static_cast<char16_t>(u'0' + c)) + u" (成功)";
    const std::string bytes = codec.Encode(answer);
    std::memcpy(reply, bytes.data(), bytes.size() + 1);
    benchmark::DoNotOptimize(reply);
  }
}

void EntryCall(benchmark::State& state, const char* entry, std::vector<std::string> fields) {
  std::vector<std::string> ansi;
  for (const std::string& field : fields) ansi.push_back(Ansi(zr2::platform::Utf8ToText(field).value()));
  std::vector<const char*> pointers;
  for (const std::string& field : ansi) pointers.push_back(field.c_str());
  char reply[zr2::kReplyCapacity];
  for (auto _ : state) {
    reply[0] = '\0';
    zr2::CallEntry(TheEngine(), {}, entry, pointers, reply);
    benchmark::DoNotOptimize(reply);
  }
  if (reply[0] == '\0') state.SkipWithError("no answer");
}

struct Case {
  const char* name;
  const char* entry;
  std::vector<std::string> fields;
  double most;  // the largest multiple of the minimum that is on target
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"RollDice 2d6+3>=10", "RollDice", {"taro #table 2d6+3>=10"}, 2.0},
      {"RollDice 2d6", "RollDice", {"taro #table 2d6"}, 2.0},
      {"RollDice 1d100<=65 (CoC)", "RollDice", {"taro #coc 1d100<=65"}, 2.0},
      {"RollDice r20+5@10 (ZR2)", "RollDice", {"taro #zr r20+5@10"}, 2.0},
      {"Choice of three colours", "Choice", {"taro #table choice[赤,青,黄]"}, 2.0},
      {"Calc #Table zr2 van", "Calc", {"taro", "#table", "taro!t@h", "PRIVMSG", "#table", "#Table zr2 van"}, 2.5},
  };
  return cases;
}

// Keeps the median time of each benchmark while the console reporter prints as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medians;  // ns per call

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("minimum", MinimumCall);
  for (const Case& c : Cases()) benchmark::RegisterBenchmark(c.name, EntryCall, c.entry, c.fields);
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  arguments.insert(arguments.begin() + 1, {repetitions.data(), aggregates.data()});
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double minimum = reporter.medians["minimum"];
  if (minimum <= 0) return 1;
  std::printf("\n%-28s %9s %9s %s\n", "call", "µs", "× least", "target");
  std::printf("%-28s %9.2f %9.2f\n", "minimum", minimum / 1000, 1.0);
  for (const Case& c : Cases()) {
    const auto found = reporter.medians.find(c.name);
    if (found == reporter.medians.end()) continue;
    const double ratio = found->second / minimum;
    std::printf("%-28s %9.2f %9.2f ≤ %.1f %s\n", c.name, found->second / 1000, ratio, c.most,
                ratio <= c.most ? "ok" : "over");
  }
  return 0;
}
