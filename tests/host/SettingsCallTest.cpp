// Settings as a call sees them: one version of each file per call, other processes' and the
// host's changes seen at the next call, changes that lose nothing and never claim to be done when
// they are not.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "TestFolder.h"
#include "host/EntryFrame.h"
#include "host/Settings.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

using test::TestFolder;

constexpr auto kLib = SettingsFile::Library;
constexpr auto kHost = SettingsFile::Host;

std::u16string ModeInCall() {
  SettingsCall call;
  return ReadModeText(u"#t");
}

std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.insert(entry.path().filename());
  return files;
}

TEST(SettingsCall, TheHostsEditsAreSeenAtTheNextCall) {
  TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=DX\r\n");
  EXPECT_EQ(ModeInCall(), u"DX");
  // Rewritten in place, at once: same size (the file's times may not have moved), then another size.
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=GG\r\n");
  EXPECT_EQ(ModeInCall(), u"GG");
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=ZR25\r\n");
  EXPECT_EQ(ModeInCall(), u"ZR25");
  std::filesystem::remove(folder.path() / "RA2ZOV.ini");
  EXPECT_EQ(ModeInCall(), u"");
}

TEST(SettingsCall, ACallReadsOneVersionAndItsOwnWrites) {
  TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=DX\r\n");
  {
    SettingsCall call;
    EXPECT_EQ(ReadModeText(u"#t"), u"DX");
    // Replaced under the call, by rename and in place: the call keeps the version it began with.
    folder.Write("RA2ZOV.new", "[#t]\r\nMode=GG\r\n");
    std::filesystem::rename(folder.path() / "RA2ZOV.new", folder.path() / "RA2ZOV.ini");
    EXPECT_EQ(ReadModeText(u"#t"), u"DX");
    folder.Write("RA2ZOV.ini", "[#t]\r\nMode=COC\r\n");
    EXPECT_EQ(ReadModeText(u"#t"), u"DX");
    // A change is made to the file as it is now, and the call reads what it wrote.
    ASSERT_TRUE(WriteSetting(kLib, u"#t", u"LinkShell", u"TARO@"));
    EXPECT_EQ(ReadSetting(kLib, u"#t", u"LinkShell", u"-"), u"TARO@");
    EXPECT_EQ(ReadModeText(u"#t"), u"COC");
  }
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "[#t]\r\nMode=COC\r\nLinkShell=TARO@\r\n");
}

TEST(SettingsCall, TwoProcessesLoseNoUpdate) {
  TestFolder folder;
  ASSERT_TRUE(WriteCounter(u"#t", u"base", 7));
  constexpr int kAdds = 1000;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      const std::u16string player = child == 0 ? u"alice" : u"bob";
      int failed = 0;
      for (int i = 0; i < kAdds; ++i) {
        SettingsCall call;
        failed += !AddToCounter(u"#t", player, 1) + !AddToCounter(u"#t", u"base", 1);
      }
      _exit(failed == 0 ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadCounter(u"#t", u"alice"), kAdds);
  EXPECT_EQ(ReadCounter(u"#t", u"bob"), kAdds);
  EXPECT_EQ(ReadCounter(u"#t", u"base"), 7 + 2 * kAdds);
  EXPECT_EQ(FilesIn(folder.path()), (std::set<std::string>{"Vellum.ini", "Vellum.ini.lock"}));
}

TEST(SettingsCall, AChangeThatCannotBeMadeSaysSoAndLeavesTheFile) {
  TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=DX\r\n");
  {
    // Another process holds the lock for longer than a change waits.
    platform::FileLock other(folder.path() / "RA2ZOV.ini.lock", 0);
    ASSERT_TRUE(other.Held());
    EXPECT_FALSE(WriteModeText(u"#t", u"gg"));
  }
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "[#t]\r\nMode=DX\r\n");
  EXPECT_TRUE(SetBotEnabled(u"#t", false));

  // A settings file that cannot be replaced (here a folder stands in its place).
  std::filesystem::create_directory(folder.path() / "Vellum.ini");
  EXPECT_EQ(AddToCounter(u"#t", u"taro", 1), std::nullopt);
  EXPECT_FALSE(WriteCounter(u"#t", u"taro", 5));
  EXPECT_EQ(ReadCounter(u"#t", u"taro"), std::nullopt);

  // No folder at all.
  ScopedLibraryFolder gone(folder.path() / "gone");
  EXPECT_FALSE(WriteSetting(kHost, u"#t", u"TARO", u"1"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "gone"));
}

TEST(SettingsCall, FilesAsEditorsLeaveThem) {
  TestFolder folder;
  // A byte-order mark does not hide the first section, and a change keeps it.
  folder.Write("RA2ZOV.ini", "\xEF\xBB\xBF[#t]\r\nMode=DX\r\n");
  EXPECT_EQ(ModeInCall(), u"DX");
  ASSERT_TRUE(WriteModeText(u"#t", u"gg"));
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "\xEF\xBB\xBF[#t]\r\nMode=GG\r\n");

  // A section written twice by hand: the first is read, a removal takes both.
  folder.Write("Vellum.ini", "[#t]\r\nA=1\r\n[x]\r\nK=v\r\n[#T]\r\nA=2\r\nB=3\r\n");
  EXPECT_EQ(ReadCounter(u"#t", u"a"), 1);
  EXPECT_EQ(ReadCounter(u"#t", u"b"), std::nullopt);
  ASSERT_TRUE(ClearCounters(u"#t"));
  EXPECT_EQ(folder.Read("Vellum.ini"), "[x]\r\nK=v\r\n");

  // Names compare by the locale's case rules, also beyond ASCII, and blanks around them do not count.
  folder.Write("Vellum.ini", platform::TextToAnsi(u"[ #卓Ａ ]\r\n ｔａｒｏ = 5 \r\n"));
  EXPECT_EQ(ReadSetting(kHost, u"#卓ａ", u"ＴＡＲＯ", u"-"), u"5");
}

TEST(SettingsCall, ABusyBotsFilesReadLikeASmallOnes) {
  TestFolder folder;
  std::u16string file;
  for (int i = 0; i < 3000; ++i) {
    const std::u16string n = test::U16(std::to_string(i));
    file += u"[#卓" + n + u"]\r\nMode=DX\r\nTARO" + n + u"=" + n + u"\r\n";
  }
  folder.Write("RA2ZOV.ini", platform::TextToAnsi(file));
  SettingsCall call;
  EXPECT_EQ(ReadSetting(kLib, u"#卓0", u"Mode", u"-"), u"DX");
  EXPECT_EQ(ReadSetting(kLib, u"#卓2999", u"taro2999", u"-"), u"2999");
  EXPECT_EQ(ReadSetting(kLib, u"#卓2999", u"taro2998", u"-"), u"-");
  EXPECT_EQ(ReadSetting(kLib, u"#卓3000", u"Mode", u"-"), u"-");
}

}  // namespace
}  // namespace zr2
