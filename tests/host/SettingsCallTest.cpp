// Settings as a call sees them: one version of each file per call, other processes' and the
// host's changes seen at the next call, changes that lose nothing and never claim to be done when
// they are not.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "TestFolder.h"
#include "host/IniSettingsStore.h"
#include "host/Settings.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

using test::TestFolder;

constexpr auto kLib = SettingsFile::Library;
constexpr auto kHost = SettingsFile::Host;

std::unique_ptr<SettingsView> View(TestFolder& folder) { return folder.engine().Store().OpenView(); }

std::u16string ModeInCall(TestFolder& folder) { return ReadModeText(*View(folder), u"#t"); }

bool Change(SettingsView& view, std::initializer_list<SettingsFile> files, const SettingsChange& change) {
  return view.Apply(files, [&](const SettingsReader&) { return change; });
}

std::optional<std::int32_t> Add(SettingsView& view, std::u16string_view name, std::int64_t delta) {
  return UpdateCounter(view, u"#t", name, [delta](std::int32_t old) { return old + delta; });
}

std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.insert(entry.path().filename());
  return files;
}

TEST(SettingsCall, TheHostsEditsAreSeenAtTheNextCall) {
  TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=DX\r\n");
  EXPECT_EQ(ModeInCall(folder), u"DX");
  // Rewritten in place, at once: same size (the file's times may not have moved), then another size.
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=GG\r\n");
  EXPECT_EQ(ModeInCall(folder), u"GG");
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=ZR25\r\n");
  EXPECT_EQ(ModeInCall(folder), u"ZR25");
  std::filesystem::remove(folder.path() / "RA2ZOV.ini");
  EXPECT_EQ(ModeInCall(folder), u"");
}

TEST(SettingsCall, ACallReadsOneVersionAndItsOwnWrites) {
  TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=DX\r\n");
  {
    const auto call = View(folder);
    EXPECT_EQ(ReadModeText(*call, u"#t"), u"DX");
    // Replaced under the call, by rename and in place: the call keeps the version it began with.
    folder.Write("RA2ZOV.new", "[#t]\r\nMode=GG\r\n");
    std::filesystem::rename(folder.path() / "RA2ZOV.new", folder.path() / "RA2ZOV.ini");
    EXPECT_EQ(ReadModeText(*call, u"#t"), u"DX");
    folder.Write("RA2ZOV.ini", "[#t]\r\nMode=COC\r\n");
    EXPECT_EQ(ReadModeText(*call, u"#t"), u"DX");
    // A change is made to the file as it is now, and the call reads what it wrote.
    ASSERT_TRUE(WriteSetting(*call, kLib, u"#t", u"LinkShell", u"TARO@"));
    EXPECT_EQ(ReadSetting(*call, kLib, u"#t", u"LinkShell", u"-"), u"TARO@");
    EXPECT_EQ(ReadModeText(*call, u"#t"), u"COC");
  }
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "[#t]\r\nMode=COC\r\nLinkShell=TARO@\r\n");
}

TEST(SettingsCall, TwoProcessesLoseNoUpdate) {
  TestFolder folder;
  ASSERT_TRUE(Add(*View(folder), u"base", 7));
  constexpr int kAdds = 1000;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      const std::u16string player = child == 0 ? u"alice" : u"bob";
      // A change refused for a lock held past its wait (a busy machine) changes nothing: it is
      // made again, so that only a lost or doubled update shows in the sums.
      for (int i = 0; i < kAdds; ++i) {
        const auto call = View(folder);
        while (!Add(*call, player, 1)) {
        }
        while (!Add(*call, u"base", 1)) {
        }
      }
      _exit(0);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto call = View(folder);
  EXPECT_EQ(ReadCounter(*call, u"#t", u"alice"), kAdds);
  EXPECT_EQ(ReadCounter(*call, u"#t", u"bob"), kAdds);
  EXPECT_EQ(ReadCounter(*call, u"#t", u"base"), 7 + 2 * kAdds);
  EXPECT_EQ(FilesIn(folder.path()), (std::set<std::string>{"Vellum.ini", "Vellum.ini.lock"}));
}

TEST(SettingsCall, AChangeThatCannotBeMadeSaysSoAndLeavesTheFile) {
  TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#t]\r\nMode=DX\r\n");
  {
    // Another process holds the lock for longer than a change waits.
    platform::FileLock other(folder.path() / "RA2ZOV.ini.lock", 0);
    ASSERT_TRUE(other.Held());
    EXPECT_FALSE(WriteSetting(*View(folder), kLib, u"#t", u"Mode", u"GG"));
  }
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "[#t]\r\nMode=DX\r\n");
  EXPECT_TRUE(WriteSetting(*View(folder), kLib, u"#t", u"UnExecutable", u"1"));

  // A settings file that cannot be replaced (here a folder stands in its place).
  std::filesystem::create_directory(folder.path() / "Vellum.ini");
  EXPECT_EQ(Add(*View(folder), u"taro", 1), std::nullopt);
  EXPECT_EQ(ReadCounter(*View(folder), u"#t", u"taro"), std::nullopt);

  // A plan that gives nothing changes nothing.
  EXPECT_FALSE(View(folder)->Apply({kLib}, [](const SettingsReader&) { return std::optional<SettingsChange>(); }));
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "[#t]\r\nMode=DX\r\nUnExecutable=1\r\n");

  // No folder at all.
  IniSettingsStore gone(folder.path() / "gone");
  EXPECT_FALSE(WriteSetting(*gone.OpenView(), kHost, u"#t", u"TARO", u"1"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "gone"));
}

TEST(SettingsCall, AChangeOfBothFilesIsMadeWholeOrNotAtAll) {
  TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#t]\r\nLinkShell=TARO@\r\n");
  folder.Write("Vellum.ini", "[#t]\r\nTARO=5\r\n");
  const SettingsChange both = SettingsChange()
                                  .Set(kLib, u"#t", u"LinkShell", u"HANA@")
                                  .Remove(kHost, u"#t", u"TARO")
                                  .SetInt(kHost, u"#t", u"HANA", 5);
  // The second file cannot be replaced: the first gets its bytes back, and the change is not made.
  bool failHost = true;
  IniSettingsStore failing(folder.path(), [&](const std::filesystem::path& path, std::string_view content) {
    return !(failHost && path.filename() == "Vellum.ini") && platform::ReplaceFile(path, content);
  });
  {
    const auto call = failing.OpenView();
    EXPECT_FALSE(Change(*call, {kLib, kHost}, both));
    EXPECT_EQ(ReadSetting(*call, kLib, u"#t", u"LinkShell", u"-"), u"TARO@");
  }
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "[#t]\r\nLinkShell=TARO@\r\n");
  EXPECT_EQ(folder.Read("Vellum.ini"), "[#t]\r\nTARO=5\r\n");
  // A file the change would have made is not left behind either.
  std::filesystem::remove(folder.path() / "RA2ZOV.ini");
  EXPECT_FALSE(Change(*failing.OpenView(), {kLib, kHost}, both));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "RA2ZOV.ini"));

  failHost = false;
  EXPECT_TRUE(Change(*failing.OpenView(), {kLib, kHost}, both));
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "[#t]\r\nLinkShell=HANA@\r\n");
  EXPECT_EQ(folder.Read("Vellum.ini"), "[#t]\r\nHANA=5\r\n");
  // A change may only write the files it holds.
  EXPECT_THROW((void)Change(*failing.OpenView(), {kLib}, SettingsChange().SetInt(kHost, u"#t", u"X", 1)),
               std::logic_error);
}

TEST(SettingsCall, FilesAsEditorsLeaveThem) {
  TestFolder folder;
  // A byte-order mark does not hide the first section, and a change keeps it.
  folder.Write("RA2ZOV.ini", "\xEF\xBB\xBF[#t]\r\nMode=DX\r\n");
  EXPECT_EQ(ModeInCall(folder), u"DX");
  ASSERT_TRUE(WriteSetting(*View(folder), kLib, u"#t", u"Mode", u"GG"));
  EXPECT_EQ(folder.Read("RA2ZOV.ini"), "\xEF\xBB\xBF[#t]\r\nMode=GG\r\n");

  // A section written twice by hand: the first is read, a removal takes both.
  folder.Write("Vellum.ini", "[#t]\r\nA=1\r\n[x]\r\nK=v\r\n[#T]\r\nA=2\r\nB=3\r\n");
  EXPECT_EQ(ReadCounter(*View(folder), u"#t", u"a"), 1);
  EXPECT_EQ(ReadCounter(*View(folder), u"#t", u"b"), std::nullopt);
  ASSERT_TRUE(Change(*View(folder), {kHost}, SettingsChange().RemoveSection(kHost, u"#t")));
  EXPECT_EQ(folder.Read("Vellum.ini"), "[x]\r\nK=v\r\n");

  // Names compare by the locale's case rules, also beyond ASCII, and blanks around them do not count.
  folder.Write("Vellum.ini", platform::TextToAnsi(u"[ #卓Ａ ]\r\n ｔａｒｏ = 5 \r\n"));
  EXPECT_EQ(ReadSetting(*View(folder), kHost, u"#卓ａ", u"ＴＡＲＯ", u"-"), u"5");
}

TEST(SettingsCall, ABusyBotsFilesReadLikeASmallOnes) {
  TestFolder folder;
  std::u16string file;
  for (int i = 0; i < 3000; ++i) {
    const std::u16string n = test::U16(std::to_string(i));
    file += u"[#卓" + n + u"]\r\nMode=DX\r\nTARO" + n + u"=" + n + u"\r\n";
  }
  folder.Write("RA2ZOV.ini", platform::TextToAnsi(file));
  const auto call = View(folder);
  EXPECT_EQ(ReadSetting(*call, kLib, u"#卓0", u"Mode", u"-"), u"DX");
  EXPECT_EQ(ReadSetting(*call, kLib, u"#卓2999", u"taro2999", u"-"), u"2999");
  EXPECT_EQ(ReadSetting(*call, kLib, u"#卓2999", u"taro2998", u"-"), u"-");
  EXPECT_EQ(ReadSetting(*call, kLib, u"#卓3000", u"Mode", u"-"), u"-");
}

}  // namespace
}  // namespace zr2
