// Every exported entry on any request. The first byte picks the entry, the rest is the request
// (Calc takes its six fields split at NUL bytes). One library folder lives through the whole run,
// so the settings files grow as they do in use; past kFileCap a file starts afresh.
// After each call the reply keeps the contract and no file is left behind but the settings files.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "entries/Entries.h"
#include "host/HostLibrary.h"
#include "host/ReplyPaging.h"
#include "platform/Platform.h"

namespace {

constexpr std::uintmax_t kFileCap = 16 * 1024;

// The order is part of the corpus format (tests/fuzz/make_corpus.py): never reorder, only append.
constexpr std::array<const char*, 18> kEntries = {
    "Calc",          "RollDice",      "AsciiCalc",      "Choice",        "Limitation",    "VerInfo",
    "GetMistEE",     "RegMistEE",     "MoveLinkShell",  "GetLinkShell",  "ClearLinkShell", "StartLinkShell",
    "PutCounterDef", "SetCounterDef", "ZR2_Kegare",     "ZR2_Fairy",     "ZR2_UpStatus",  "ZR2_MakeBirth"};

struct Run {
  zr2::fuzz::RunFolder folder;
  std::set<std::filesystem::path> expected;  // what may be in the folder after a call

  Run() {
#ifdef ZR2_FIXTURE_HOST
    std::filesystem::copy_file(ZR2_FIXTURE_HOST, folder.path() / zr2::platform::kHostLibraryName);
#endif
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) expected.insert(file.path());
    // The settings files, and the lock files beside them that writers share (kept, since removing
    // a lock file while another process waits on it would split the lock).
    for (const char* name : {"RA2ZOV.ini", "Vellum.ini", "RA2ZOV.ini.lock", "Vellum.ini.lock"})
      expected.insert(folder.path() / name);
    const auto names = zr2::EntryNames();
    for (const char* entry : kEntries)
      if (std::find(names.begin(), names.end(), entry) == names.end())
        zr2::fuzz::Fail(std::string("the entry ") + entry + " is not built");
  }

  void CapFiles() const {
    for (const char* name : {"RA2ZOV.ini", "Vellum.ini"}) {
      std::error_code error;
      if (std::filesystem::file_size(folder.path() / name, error) > kFileCap && !error)
        std::filesystem::remove(folder.path() / name, error);
    }
  }

  std::string LeftBehind() const {
    for (const auto& file : std::filesystem::directory_iterator(folder.path()))
      if (!expected.contains(file.path())) return file.path().filename().string();
    return {};
  }
};

// Whether the host's library wrote this reply: asked with the same fields it writes exactly this,
// or the reply has one of the stand-in host's two shapes, "NOTICE CHANNEL :host:TEXT" and
// "NICK -> TERM = [DICE] = TOTAL" (Calc may pass a field on cleaned).
bool HostAnswers(const std::array<std::string, 6>& fields, const zr2::fuzz::ReplyBuffer& reply) {
  if (std::memchr(reply.bytes, '\0', zr2::kReplyCapacity) != nullptr) {
    const std::string_view text(reply.bytes);
    if (text.starts_with("NOTICE ") ? text.find(" :host:") != std::string_view::npos
                                    : text.find(" -> ") != std::string_view::npos &&
                                          text.find(" = [") != std::string_view::npos)
      return true;
  }
  std::u16string texts[6];
  for (size_t i = 0; i < fields.size(); ++i) texts[i] = zr2::FromAnsi(fields[i].c_str());
  const std::filesystem::path file = zr2::fuzz::CurrentFolder() / zr2::platform::kHostLibraryName;
  zr2::HostLibrary host(file);
  const std::optional<std::string> answer = host.Command(texts);
  if (!answer) return false;
  zr2::fuzz::ReplyBuffer passed;
  zr2::CopyFitted(*answer, passed.bytes);
  return std::memcmp(passed.bytes, reply.bytes, sizeof reply.bytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static Run run;
  if (size == 0) return 0;
  run.CapFiles();
  const size_t which = data[0] % kEntries.size();
  const std::string request(reinterpret_cast<const char*>(data) + 1, size - 1);

  // Dice from the input, so that a reproducer rolls the same ones.
  zr2::TRandom generator(zr2::fuzz::SeedOf(data, size));
  zr2::fuzz::ReplyBuffer reply;
  std::array<std::string, 6> fields;
  if (which == 0) {
    size_t start = 0;
    for (std::string& field : fields) {
      if (start > request.size()) break;
      const size_t nul = std::min(request.find('\0', start), request.size());
      field = request.substr(start, nul - start);
      start = nul + 1;
    }
    const char* const texts[] = {fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                                 fields[3].c_str(), fields[4].c_str(), fields[5].c_str()};
    zr2::CallEntry(run.folder.engine(), {.generator = &generator}, kEntries[0], texts, reply.bytes);
  } else {
    const char* const texts[] = {request.c_str()};
    zr2::CallEntry(run.folder.engine(), {.generator = &generator}, kEntries[which], texts, reply.bytes);
  }

  std::string problem = zr2::fuzz::ReplyProblem(reply);
  // Calc hands the commands it does not know to the host's own library, and its answer is the
  // host's, passed on as the host wrote it.
  if (!problem.empty() && which == 0 && HostAnswers(fields, reply)) problem.clear();
  const std::string left = run.LeftBehind();
  if (!problem.empty() || !left.empty())
    zr2::fuzz::Fail(std::string(kEntries[which]) + " on \"" + zr2::fuzz::Printable(request) + "\": " +
                    (problem.empty() ? "left the file " + left + " in the library folder" : problem));
  return 0;
}
