/*
 * Checks the settings helpers one call at a time: each helper below opens a fresh view from the
 * test folder's store, so every read sees the file as last written and every change runs under an
 * Apply of its own. Files are kept in the host's ANSI code page, so expected contents go through
 * Ansi. The tests cover how names, quotes, blanks and integers read, how writes edit a file in
 * place, that no text can forge a line or header, and the channel switch, modes, character names
 * and clamped 32-bit counters built on top.
 */
#include <gtest/gtest.h>

#include <set>

#include "TestFolder.h"
#include "host/IniSettingsStore.h"
#include "host/Settings.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

using test::TestFolder;
using test::U16;
using test::U8;

constexpr auto kLib = SettingsFile::Library;
constexpr auto kHost = SettingsFile::Host;

// Builds expected file bytes: the UTF-8 literal goes to UTF-16, then to the code page the store
// writes, so non-ASCII text such as 花子 compares byte for byte.
std::string Ansi(const char* utf8) { return platform::TextToAnsi(U16(utf8)); }

// Every read and every change below is a call of its own, with a view of its own.
std::unique_ptr<SettingsView> View(TestFolder& folder) { return folder.engine().Store().OpenView(); }

std::u16string Read(TestFolder& folder, SettingsFile file, std::u16string_view section, std::u16string_view key,
                    std::u16string_view fallback) {
  return ReadSetting(*View(folder), file, section, key, fallback);
}

std::int32_t ReadInt(TestFolder& folder, SettingsFile file, std::u16string_view section, std::u16string_view key,
                     std::int32_t fallback) {
  return ReadIntSetting(*View(folder), file, section, key, fallback);
}

bool Change(TestFolder& folder, SettingsFile file, const SettingsChange& change) {
  // The plan ignores what the reader sees and returns the fixed change; Apply's result says
  // whether the file was replaced.
  return View(folder)->Apply({file}, [&](const SettingsReader&) { return change; });
}

bool Write(TestFolder& folder, SettingsFile file, std::u16string_view section, std::u16string_view key,
           std::u16string_view value) {
  return Change(folder, file, SettingsChange().Set(file, section, key, value));
}

TEST(Settings, WindowsProfileSemantics) {
  TestFolder folder;
  // The Mode value carries blanks and a pair of quotes to be stripped; the blank line before
  // [Other] is kept by every later write.
  folder.Write("RA2ZOV.ini", Ansi("[#Table]\r\nMode = \"dx\" \r\nEmpty=\r\nName=  花子  \r\n\r\n[Other]\r\nMode=GG\r\n"));
  EXPECT_EQ(Read(folder, kLib, u"#table", u"MODE", u"-"), u"dx");  // case, blanks and quotes
  EXPECT_EQ(Read(folder, kLib, u"#table", u"Empty", u"-"), u"");    // present but empty is not absent
  EXPECT_EQ(Read(folder, kLib, u"#table", u"Name", u"-"), u"花子");
  EXPECT_EQ(Read(folder, kLib, u"#table", u"Missing", u"-"), u"-");
  EXPECT_EQ(Read(folder, kLib, u"#none", u"Mode", u"-"), u"-");
  // No Vellum.ini exists yet, so the Host file gives the fallback.
  EXPECT_EQ(Read(folder, kHost, u"#table", u"Mode", u"-"), u"-");  // no file

  // A write replaces in place and keeps every other byte, including the key's own spelling.
  EXPECT_TRUE(Write(folder, kLib, u"#TABLE", u"mode", u"ZR2"));
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), Ansi("[#Table]\r\nMode=ZR2\r\nEmpty=\r\nName=  花子  \r\n\r\n[Other]\r\nMode=GG\r\n"));
  // A new key goes after the last key of its section, before the blank line, and a new section is
  // appended at the end of the file.
  EXPECT_TRUE(Write(folder, kLib, u"#table", u"New", u"1"));
  EXPECT_TRUE(Write(folder, kLib, u"#third", u"Key", u"v"));
  EXPECT_EQ(folder.Read("RA2ZOV.ini"),
            Ansi("[#Table]\r\nMode=ZR2\r\nEmpty=\r\nName=  花子  \r\nNew=1\r\n\r\n[Other]\r\nMode=GG\r\n[#third]\r\nKey=v\r\n"));
  // Names match without case: "empty" removes Empty=, "other" removes [Other] with its lines, and
  // the blank line above it stays.
  EXPECT_TRUE(Change(folder, kLib, SettingsChange().Remove(kLib, u"#table", u"empty").RemoveSection(kLib, u"other")));
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), Ansi("[#Table]\r\nMode=ZR2\r\nName=  花子  \r\nNew=1\r\n\r\n[#third]\r\nKey=v\r\n"));
}

TEST(Settings, IntegersReadLikeTheWindowsReader) {
  TestFolder folder;
  // As the Windows reader: leading digits count (12abc is 12), no digits give 0, only an empty
  // value gives the fallback, and a number past 32 bits stops at 2147483647.
  folder.Write("RA2ZOV.ini", "[c]\r\na=12abc\r\nb=-7\r\nc=abc\r\nd=\r\ne=+3\r\nf=99999999999\r\n");
  EXPECT_EQ(ReadInt(folder, kLib, u"c", u"a", 5), 12);
  EXPECT_EQ(ReadInt(folder, kLib, u"c", u"b", 5), -7);
  EXPECT_EQ(ReadInt(folder, kLib, u"c", u"c", 5), 0);
  EXPECT_EQ(ReadInt(folder, kLib, u"c", u"d", 5), 5);
  EXPECT_EQ(ReadInt(folder, kLib, u"c", u"e", 5), 3);
  EXPECT_EQ(ReadInt(folder, kLib, u"c", u"f", 5), 2147483647);  // clamped, never wrapped
  EXPECT_EQ(ReadInt(folder, kLib, u"c", u"missing", 5), 5);
}

TEST(Settings, ValuesAreCutAt511Characters) {
  TestFolder folder;
  EXPECT_TRUE(Write(folder, kHost, u"CharactersName", u"TARO", std::u16string(600, u'名')));
  EXPECT_EQ(Read(folder, kHost, u"CharactersName", u"TARO", u""), std::u16string(511, u'名'));
}

TEST(Settings, NoTextForgesStructure) {
  TestFolder folder;
  EXPECT_TRUE(Write(folder, kHost, u"#table", u"TARO", u"1"));
  // Brackets, equals signs, line breaks, padding and percent escapes in keys and values must all
  // come back exactly as written.
  const std::u16string keys[] = {u"[GM]TARO", u"A=B", u"LINE\r\n[X]", u" pad ", u"%41", u"x]y"};
  const std::u16string values[] = {u"v\r\n[Y]\r\nZ=1", u"\"quoted\"", u"  padded  ", u"%0D", u"a=b"};
  for (const auto& key : keys) EXPECT_TRUE(Write(folder, kHost, u"#table", key, key + u"!"));
  // Each value gets its own key from its first character: Vv, V", V , V% and Va.
  for (const auto& value : values) EXPECT_TRUE(Write(folder, kHost, u"#table", u"V" + value.substr(0, 1), value));
  EXPECT_TRUE(Write(folder, kHost, u"[#a]b]", u"K", u"sec"));
  for (const auto& key : keys) EXPECT_EQ(Read(folder, kHost, u"#table", key, u"-"), key + u"!") << U8(key);
  for (const auto& value : values) EXPECT_EQ(Read(folder, kHost, u"#table", u"V" + value.substr(0, 1), u"-"), value);
  EXPECT_EQ(Read(folder, kHost, u"[#a]b]", u"K", u"-"), u"sec");
  EXPECT_EQ(Read(folder, kHost, u"#table", u"TARO", u"-"), u"1");
  // The [GM] and [X] written inside keys did not become sections.
  EXPECT_EQ(Read(folder, kHost, u"GM", u"TARO", u"-"), u"-");
  EXPECT_EQ(Read(folder, kHost, u"X", u"", u"-"), u"-");
  // The only section headers in the file are the two written as sections.
  const std::string file = folder.Read("Vellum.ini");
  // Counts lines beginning with '[' by stepping past each CRLF to the next line's first byte; only
  // the headers of #table and [#a]b] may count.
  int headers = 0;
  for (size_t start = 0; start < file.size(); start = file.find("\r\n", start) + 2)
    headers += file[start] == '[';
  EXPECT_EQ(headers, 2) << file;
}

TEST(Settings, NamesTheCodePageCannotHoldAreNeverStored) {
  TestFolder folder;
  EXPECT_TRUE(Write(folder, kHost, u"#table", u"TARO", u"1"));
  // Å has no byte in the code page, so the write would land on T?RO's key; it is refused instead,
  // and T?RO stays a key of its own.
  EXPECT_FALSE(Write(folder, kHost, u"#table", u"T\u00C5RO", u"2"));  // would be stored as T?RO
  EXPECT_TRUE(Write(folder, kHost, u"#table", u"T?RO", u"3"));
  EXPECT_EQ(Read(folder, kHost, u"#table", u"T\u00C5RO", u"-"), u"-");
  EXPECT_EQ(Read(folder, kHost, u"#table", u"T?RO", u"-"), u"3");
}

TEST(Settings, WritesReplaceTheWholeFileAtOnce) {
  TestFolder folder;
  // Keys cycle KA to KZ by i % 26: KX is set at i = 23 and again at i = 49, so it ends at 49.
  for (int i = 0; i < 50; ++i)
    EXPECT_TRUE(Change(folder, kHost, SettingsChange().SetInt(kHost, u"#table", u"K" + std::u16string(1, u'A' + i % 26), i)));
  // Only the settings file and its lock are left behind: every write went through a temporary in the
  // same folder.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files.insert(entry.path().filename());
  EXPECT_EQ(files, (std::set<std::string>{"Vellum.ini", "Vellum.ini.lock"}));
  EXPECT_EQ(ReadInt(folder, kHost, u"#table", u"KX", -1), 49);
  // A write that cannot be done (here: the folder is gone) says so.
  const std::filesystem::path gone = folder.path() / "gone";
  // A store on a folder that does not exist must fail the write without creating the folder.
  IniSettingsStore missing(gone);
  EXPECT_FALSE(WriteSetting(*missing.OpenView(), kHost, u"#table", u"KA", u"1000"));
  EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST(Settings, ChannelSwitchAndMode) {
  TestFolder folder;
  // With no UnExecutable setting the channel is on.
  EXPECT_TRUE(BotEnabled(*View(folder), u"#table"));
  EXPECT_TRUE(Write(folder, kLib, u"#table", u"UnExecutable", u"1"));
  EXPECT_FALSE(BotEnabled(*View(folder), u"#table"));
  EXPECT_TRUE(Write(folder, kLib, u"#table", u"UnExecutable", u"2"));  // any value but 0 is off
  EXPECT_FALSE(BotEnabled(*View(folder), u"#table"));
  EXPECT_TRUE(Write(folder, kLib, u"#table", u"UnExecutable", u"0"));
  EXPECT_TRUE(BotEnabled(*View(folder), u"#table"));
  // StoredModeText uppercases ASCII letters only (the fullwidth ｚ stays) and cuts to 511
  // characters.
  EXPECT_EQ(StoredModeText(u"zr2.5ｚ"), u"ZR2.5ｚ");  // ASCII letters only
  EXPECT_EQ(StoredModeText(std::u16string(600, u'x')).size(), 511u);
  EXPECT_TRUE(Write(folder, kLib, u"#table", u"Mode", u"dx\r\n"));
  // ReadModeText turns the stored CR and LF into one blank each, so two trailing blanks remain.
  EXPECT_EQ(ReadModeText(*View(folder), u"#table"), u"dx  ");  // a stored break is only ever a blank
}

TEST(Counters, CharacterKeysAndNames) {
  TestFolder folder;
  // CharacterKey uppercases, fullwidth letters too, and drops everything from '_' on; 12_3 gives
  // an empty key.
  EXPECT_EQ(CharacterKey(u"taro"), u"TARO");
  EXPECT_EQ(CharacterKey(u"Taro_2"), u"TARO");
  EXPECT_EQ(CharacterKey(u"ｔａｒｏ"), u"ＴＡＲＯ");
  EXPECT_EQ(CharacterKey(u"12_3"), u"");
  // Without an entry in CharactersName the name asked for comes back as is; a stored empty name is
  // returned empty, not replaced.
  EXPECT_EQ(CharacterName(*View(folder), u"taro_2"), u"taro_2");
  EXPECT_TRUE(Write(folder, kHost, u"CharactersName", u"TARO", u"アリス"));
  EXPECT_EQ(CharacterName(*View(folder), u"taro_2"), u"アリス");
  EXPECT_TRUE(Write(folder, kHost, u"CharactersName", u"TARO", u""));
  EXPECT_EQ(CharacterName(*View(folder), u"taro"), u"");
}

TEST(Counters, AddingStaysWithin32Bits) {
  TestFolder folder;
  const auto add = [&](std::u16string_view name, std::int64_t delta) {
    return UpdateCounter(*View(folder), u"#t", name, [delta](std::int32_t old) { return old + delta; });
  };
  EXPECT_EQ(ReadCounter(*View(folder), u"#t", u"taro"), std::nullopt);
  // UpdateCounter returns the value before the change, 0 for a counter not yet set; TARO_ reads
  // the same counter as taro through CharacterKey.
  EXPECT_EQ(add(u"taro", 5), 0);
  EXPECT_EQ(ReadCounter(*View(folder), u"#t", u"TARO_"), 5);
  EXPECT_TRUE(Write(folder, kHost, u"#t", u"HANA", u"x"));
  // A value that is not a number is no counter: ReadCounter gives nullopt, CounterOrZero gives 0.
  EXPECT_EQ(ReadCounter(*View(folder), u"#t", u"hana"), std::nullopt);
  EXPECT_EQ(CounterOrZero(*View(folder), u"#t", u"hana"), 0);
  SettingsChange change;
  SetCounter(change, u"#t", u"taro", 2147483600);
  EXPECT_TRUE(Change(folder, kHost, change));
  // The lambda adds in 64 bits, so 2147483600 + 100 = 2147483700 does not wrap; the returned old
  // value is 2147483600 and the stored one is clamped to 2147483647.
  EXPECT_EQ(add(u"taro", 100), 2147483600);
  EXPECT_EQ(ReadCounter(*View(folder), u"#t", u"taro"), 2147483647);
}

TEST(Counters, TheFilesOwnSectionsAreNoChannels) {
  TestFolder folder;
  folder.Set(kHost, u"CharactersName", u"TARO", u"アリス");
  // The Host file's own sections, matched without case, are refused as channels, so no counter
  // lands among the character names.
  EXPECT_EQ(UpdateCounter(*View(folder), u"charactersname", u"taro", [](std::int32_t old) { return old + 5; }),
            std::nullopt);
  // Nothing a player types in a query window named like them changes those sections.
  EXPECT_EQ(folder.Calc("#CNT 5", std::nullopt, "taro", "charactersname"), "(none)");
  EXPECT_EQ(folder.Calc("#mode dx", std::nullopt, "taro", "GameMode"), "(none)");
  EXPECT_EQ(folder.Call("Limitation", {"taro DefaultCounters bot !dice_off"}), "(none)");
  EXPECT_EQ(folder.Call("StartLinkShell", {"taro CharactersName #link_start"}), "(none)");
  EXPECT_EQ(CharacterName(*View(folder), u"taro"), u"アリス");
  EXPECT_EQ(ReadCounter(*View(folder), u"CharactersName", u"taro"), std::nullopt);
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "");
  EXPECT_TRUE(BotEnabled(*View(folder), u"DefaultCounters"));
}

}  // namespace
}  // namespace zr2
