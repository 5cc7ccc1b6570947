/*
 * Gives each test a fresh folder under the temp directory with an Engine built on it, and drives
 * that engine the way a host does. Call turns UTF-8 fields into ANSI text, hands them to CallEntry
 * with a reply buffer filled with a marker byte, and turns the reply back into UTF-8. Setting and
 * Set go through a new store view on each call. U16 and U8 convert with ICU and give an empty
 * string on any conversion error. The destructor drops the engine before it deletes the folder.
 */
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "entries/Entries.h"
#include "host/EntryFrame.h"
#include "platform/Platform.h"

namespace zr2::test {
namespace {

// The pid keeps separate test processes apart, and the atomic counter keeps each folder of one
// process apart, even across threads: the first two folders of pid 42 are zr2-test-42-0 and
// zr2-test-42-1.
std::filesystem::path MakeFolder() {
  static std::atomic<int> counter{0};
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("zr2-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace

TestFolder::TestFolder() : path_(MakeFolder()), engine_(std::make_unique<Engine>(path_)) {
  // An exception inside an entry is rethrown from the failure handler, so it reaches the test
  // instead of stopping in the engine.
  engine_->OnFailure([](std::string_view, std::exception_ptr error) { std::rethrow_exception(error); });
}

TestFolder::~TestFolder() {
  // The engine goes first so it is done with the folder before the folder is removed; the
  // error_code overload keeps a failed removal from throwing out of the destructor.
  engine_.reset();
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

void TestFolder::InstallHostLibrary() const {
  std::filesystem::copy_file(ZR2_FIXTURE_HOST, path_ / platform::kHostLibraryName,
                             std::filesystem::copy_options::overwrite_existing);
}

std::string TestFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void TestFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

void TestFolder::WriteData(const std::string& file, const std::vector<std::string>& rows) const {
  // ZR2data may not exist yet; every row, the last included, ends with a bare LF.
  std::filesystem::create_directories(engine_->DataFolder());
  std::ofstream out(engine_->DataFolder() / file, std::ios::binary);
  for (const std::string& row : rows) out << row << '\n';
}

std::optional<std::u16string> TestFolder::Setting(SettingsFile file, std::u16string_view section,
                                                  std::u16string_view key) {
  return engine_->Store().OpenView()->Value(file, section, key);
}

void TestFolder::Set(SettingsFile file, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) {
  ASSERT_TRUE(WriteSetting(*engine_->Store().OpenView(), file, section, key, value));
}

std::string TestFolder::Call(const std::string& entry, const std::vector<std::string>& fields,
                             const std::optional<DiceList>& dice) {
  std::vector<std::string> ansi;
  // The pointers are gathered in a second loop because pushing into ansi can reallocate it and
  // move the strings that c_str points into; ansi must outlive CallEntry.
  for (const std::string& field : fields) ansi.push_back(platform::TextToAnsi(U16(field)));
  std::vector<const char*> texts;
  for (const std::string& field : ansi) texts.push_back(field.c_str());
  // Filling the buffer with 0x7F lets the code tell a reply that was never written from an empty
  // one.
  constexpr char kUntouched = '\x7f';
  char reply[kReplyCapacity];
  std::memset(reply, kUntouched, sizeof reply);
  std::optional<DiceScript> script;
  CallOptions options;
  // The script sits in an optional that lives to the end of Call, so the pointer in options stays
  // valid through CallEntry.
  if (dice) options.script = &script.emplace(*dice);
  EXPECT_TRUE(CallEntry(*engine_, options, entry, texts, reply)) << "no entry " << entry;
  if (script) {
    EXPECT_EQ(script->Problem(), "") << "dice of " << entry;
  }
  // Only the first byte is checked, so a reply counts as untouched when nothing was written at its
  // start.
  if (reply[0] == kUntouched) return "(none)";
  // A NUL must lie inside the buffer, since AnsiToText reads up to one.
  EXPECT_NE(std::memchr(reply, '\0', sizeof reply), nullptr);
  return U8(platform::AnsiToText(reply));
}

std::string TestFolder::Calc(const std::string& message, const std::optional<DiceList>& dice,
                             const std::string& speaker, const std::string& channel) {
  return Call("Calc", {speaker, channel, speaker + "!u@h", "PRIVMSG", channel, message}, dice);
}

std::u16string U16(const std::string& utf8) {
  // Each UTF-8 byte yields at most one UTF-16 unit, so utf8.size() + 1 units is always room
  // enough.
  std::u16string out(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(), static_cast<int32_t>(utf8.size()), &error);
  out.resize(U_SUCCESS(error) ? length : 0);
  return out;
}

std::string U8(const std::u16string& text) {
  // Three bytes per UTF-16 unit is enough: a BMP character takes at most 3 bytes, and a surrogate
  // pair takes 4 bytes for its 2 units.
  std::string out(text.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(), static_cast<int32_t>(text.size()), &error);
  out.resize(U_SUCCESS(error) ? length : 0);
  return out;
}

std::string Shown(const std::u16string& text) {
  std::string out = U8(text);
  // The search resumes at p itself, because "^B" holds no 0x02 and cannot match again.
  for (size_t p = out.find('\x02'); p != std::string::npos; p = out.find('\x02', p)) out.replace(p, 1, "^B");
  return out;
}

}  // namespace zr2::test
