// zr2chat --import-ini on folders a person may hand it: what it refuses at once, what it tells and
// refuses unless told to go on, and that a refused import leaves the database as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A status of -1 means popen failed or the child did not exit normally; output holds stdout and
// stderr together.
struct Ran {
  int status = -1;
  std::string output;
};

// Wraps text in single quotes for the shell, and each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// zr2chat with args, its exit status and what it printed; a run that does not end within 60 s is
// ended (status 124).
Ran Chat(const std::vector<std::string>& args) {
  // Input comes from /dev/null so a prompt can never wait; 2>&1 captures error messages in output
  // as well.
  std::string command = "timeout 60 " + Quoted(ZR2_CHAT);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " </dev/null 2>&1";
  Ran run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads to EOF in 4096-byte chunks, appending n bytes each time so NULs and CRs are kept.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  // An exit through timeout shows as 124; a death by signal shows as -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Binary mode writes CR LF and other bytes exactly as given, and truncates any existing file.
void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// make builds the folder after the baseline RA2ZOV.ini is removed; said lists substrings the
// output must hold; exported is the exact byte content expected from re-exporting.
struct ImportCase {
  std::string name;
  std::function<void(const fs::path& folder)> make;
  std::vector<std::string> flags;
  int status;
  std::vector<std::string> said;  // each in what it printed
  std::string exported;           // RA2ZOV.ini exported after it
};

// Every case starts from a database holding only this, and a refused import must export exactly
// these 18 bytes; the "large file" case relies on 18 exceeding 10.
constexpr const char* kBefore = "[#kept]\r\nMode=DX\r\n";

TEST(IniImport, HostileFoldersAreRefusedOrToldAndTheAnswerMatchesTheDatabase) {
  // The pid keeps concurrent test processes apart; remove_all clears what a crashed earlier run
  // left.
  const fs::path root = fs::temp_directory_path() / ("zr2-import-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const auto file = [](std::string bytes) {
    return [bytes](const fs::path& folder) { WriteBytes(folder / "RA2ZOV.ini", bytes); };
  };
  const std::string longLine = "[#a]\r\nk=" + std::string(70'000, 'x') + "\r\n";
  // The device case links Vellum.ini to /dev/zero, which never ends when read; "a later copy"
  // expects [#A] to count as the same section as [#a].
  const std::vector<ImportCase> cases = {
      {"fifo", [](const fs::path& folder) { ASSERT_EQ(mkfifo((folder / "RA2ZOV.ini").c_str(), 0600), 0); }, {}, 1,
       {"RA2ZOV.ini: not a regular file"}, kBefore},
      {"device", [](const fs::path& folder) { fs::create_symlink("/dev/zero", folder / "Vellum.ini"); }, {}, 1,
       {"Vellum.ini: not a regular file"}, kBefore},
      {"neither file", [](const fs::path&) {}, {}, 1, {"holds neither RA2ZOV.ini nor Vellum.ini"}, kBefore},
      {"long line", file(longLine), {}, 1, {"RA2ZOV.ini: line 2 is longer than 65536 bytes (--import-max-line)"}, kBefore},
      {"long line allowed", file(longLine), {"--import-max-line", "80000"}, 0, {}, longLine},
      {"large file", file(kBefore), {"--import-max-file", "10"}, 1, {"larger than 10 bytes (--import-max-file)"}, kBefore},
      {"broken header", file("[#a]\r\nMode=DX\r\n[#b\r\nk=v\r\n"), {}, 1,
       {"RA2ZOV.ini:3: a section header without \"]\"", "nothing imported"}, kBefore},
      {"broken header, going on", file("[#a]\r\nMode=DX\r\n[#b\r\nk=v\r\n"), {"--import-keep-going"}, 0,
       {"RA2ZOV.ini:3: a section header without \"]\""}, "[#a]\r\nMode=DX\r\nk=v\r\n"},
      {"not CP932", file("[#a]\r\nMode=D\xFFX\r\n"), {}, 1, {"RA2ZOV.ini:2: bytes that are not CP932 text"}, kBefore},
      {"a later copy", file("[#a]\r\nMode=DX\r\n[#A]\r\nMode=coc\r\n"), {"--import-keep-going"}, 0,
       {"RA2ZOV.ini:3: a later copy of section [#A]; dropped"}, "[#a]\r\nMode=DX\r\n"},
      {"entry before any section", file("Mode=DX\r\n[#a]\r\n"), {}, 1, {"RA2ZOV.ini:1: an entry before the first section"},
       kBefore},
      // Lines end at a lone CR; a name with brackets is written back escaped, never raw.
      {"CR-only line ends", file("[#a]\rMode=DX\r[b[x]]\rk=v\r"), {"--import-keep-going"}, 0,
       {"RA2ZOV.ini:3: a section name the INI store writes escaped; kept as [b%5Bx%5D]"},
       "[#a]\r\nMode=DX\r\n[b%5Bx%5D]\r\nk=v\r\n"},
      {"a control character in a key", file("[#a]\r\nk\x01=v\r\n"), {"--import-keep-going"}, 0,
       {"RA2ZOV.ini:1: a key in [#a] the INI store writes escaped; kept as k%01"}, "[#a]\r\nk%01=v\r\n"},
      {"a file the library wrote", file("\xEF\xBB\xBF[#a]\r\nMode=DX\r\n"), {}, 0, {}, "\xEF\xBB\xBF[#a]\r\nMode=DX\r\n"},
  };
  // Importing the baseline replaces whatever the previous case left, as "long line allowed" shows
  // by exporting no [#kept]; only then does make swap in the case's files.
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / "in", out = root / "out";
    const std::string database = "sqlite:" + (root / "settings.sqlite3").string();
    fs::remove_all(folder);
    fs::remove_all(out);
    fs::create_directories(folder);
    WriteBytes(folder / "RA2ZOV.ini", kBefore);
    ASSERT_EQ(Chat({"--store", database, "--import-ini", folder.string()}).status, 0);
    fs::remove(folder / "RA2ZOV.ini");
    c.make(folder);

    std::vector<std::string> args = {"--store", database, "--import-ini", folder.string()};
    // Case flags follow the folder argument.
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Ran run = Chat(args);
    EXPECT_EQ(run.status, c.status) << run.output;
    for (const std::string& said : c.said) EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
    // A success with nothing expected to be said must print nothing at all.
    if (c.status == 0 && c.said.empty()) {
      EXPECT_EQ(run.output, "");
    }
    // Exporting after refused imports as well proves they left the database byte for byte as it
    // was.
    ASSERT_EQ(Chat({"--store", database, "--export-ini", out.string()}).status, 0);
    EXPECT_EQ(ReadBytes(out / "RA2ZOV.ini"), c.exported);
  }
  // An ASSERT failure leaves the test early and skips this cleanup.
  fs::remove_all(root);
}

}  // namespace
