// The tools' way in with UTF-16 texts: the same answers as the host's ANSI entries for what the
// code page holds, any character beyond it, replies fitted as a UTF-8 channel carries them, and
// nothing stored under a name the settings files cannot hold.
#include <gtest/gtest.h>

#include <string>

#include "Cases.h"
#include "TestFolder.h"
#include "entries/Entries.h"
#include "entries/TextEntries.h"

namespace zr2 {
namespace {

using test::DiceList;
using test::TestFolder;

// A request entry through the tools' way in; the reply as UTF-8, or "(none)".
std::string CallText(TestFolder& folder, const std::string& entry, const std::string& request, const DiceList& dice) {
  DiceScript script(dice);
  const std::u16string fields[] = {test::U16(request)};
  const std::optional<std::u16string> reply = CallTextEntry(folder.engine(), {.script = &script}, entry, fields);
  EXPECT_EQ(script.Problem(), "");
  return reply ? test::U8(*reply) : "(none)";
}

TEST(TextEntries, AnswerAsTheAnsiEntriesForWhatTheCodePageHolds) {
  struct Case {
    const char* entry;
    const char* message;
    DiceList dice;
  };
  const Case cases[] = {
      {"RollDice", "2d6+3>=10", {{6, 4}, {6, 5}}},
      {"RollDice", "2d6**2", {{6, 1}, {6, 2}, {6, 3}, {6, 4}}},
      {"Choice", "choice[赤,青,黄]", {{3, 2}}},
      {"VerInfo", "#ver", {}},
      {"RollDice", "hello", {}},
  };
  TestFolder folder;
  test::ForEachCase(cases, &Case::message, [&](const Case& c) {
    const std::string request = std::string("taro #t ") + c.message;
    EXPECT_EQ(CallText(folder, c.entry, request, c.dice), folder.Call(c.entry, {request}, c.dice));
  });
}

TEST(TextEntries, TakeAnyCharacterAndFitRepliesByTheirUtf8Bytes) {
  TestFolder folder;
  EXPECT_EQ(CallText(folder, "Choice", "taro #t choice[🍣,🍜,café]", {{3, 2}}), "NOTICE #t :taro -> [2]🍜");
  EXPECT_EQ(CallText(folder, "RollDice", "taro #t 2d6 café 🍵", {{6, 1}, {6, 2}}), "NOTICE #t :taro -> 2d6 = [1,2] = 3");
  // 260 emoji fit the host's buffer as 260 substitute bytes, but not as UTF-8: the line is cut.
  std::string sushi;
  for (int i = 0; i < 260; ++i) sushi += "🍣";
  const std::string cut = CallText(folder, "Choice", "taro #t choice[" + sushi + "]", {{1, 1}});
  EXPECT_TRUE(cut.starts_with("NOTICE #t :taro -> [1]🍣") && cut.ends_with("…")) << cut;
  EXPECT_LE(cut.size(), kReplyCapacity - 1);
  EXPECT_GT(cut.size(), kReplyCapacity - 8);
  // The host's entries still count a substitute as one byte: the same line fits whole there.
  EXPECT_FALSE(folder.Call("Choice", {"taro #t choice[" + sushi + "]"}, DiceList{{1, 1}}).ends_with("…"));
}

TEST(TextEntries, StoreNothingUnderANameTheFilesCannotHold) {
  TestFolder folder;
  // The settings files would hold "?" for the emoji: another player's name.
  CallText(folder, "GetLinkShell", "🍣 #t #link", {});
  CallText(folder, "SetCounterDef", "🍣 #t #cdef 5", {});
  CallText(folder, "Limitation", "🍣 #🍣 bot !dice_off", {});
  EXPECT_EQ(folder.Setting(SettingsFile::Library, u"#t", u"LinkShell"), std::nullopt);
  EXPECT_EQ(folder.Read("RA2ZOV.ini").find('?'), std::string::npos) << folder.Read("RA2ZOV.ini");
  // A name it can hold is stored.
  CallText(folder, "GetLinkShell", "taro #t #link", {});
  EXPECT_EQ(folder.Setting(SettingsFile::Library, u"#t", u"LinkShell"), u"TARO@");
}

}  // namespace
}  // namespace zr2
