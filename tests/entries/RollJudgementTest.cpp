// A roll's judgement as callers read it: the four flags the call hands back, beside the marks its
// text shows, in every game system whose rule judges.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "Cases.h"
#include "TestFolder.h"
#include "entries/Entries.h"
#include "host/EntryFrame.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

using test::ForEachCase;
using test::DiceList;
using test::TestFolder;

// "6:4 6:5": sides and face of each die drawn.
DiceList Dice(const std::string& text) {
  DiceList dice;
  std::istringstream in(text);
  for (std::string die; in >> die;) dice.emplace_back(std::stoi(die), std::stoi(die.substr(die.find(':') + 1)));
  return dice;
}

std::string Flags(const Outcome& o) {
  std::string flags;
  for (const auto& [set, name] : {std::pair{o.success, "success"}, {o.failure, "failure"}, {o.critical, "critical"},
                                  {o.fumble, "fumble"}})
    if (set) flags += (flags.empty() ? "" : " ") + std::string(name);
  return flags.empty() ? "none" : flags;
}

struct Judged {
  std::string text;  // the lines after the speaker's name, bold as ^B, joined by \n
  std::string flags;
};

// The entry called as the web service calls it, with the flags set beforehand so that a call that
// leaves them alone shows.
Judged Call(TestFolder& folder, const std::string& entry, const std::string& message, const DiceList& dice) {
  DiceScript script(dice);
  Outcome outcome{.success = true, .failure = true, .critical = true, .fumble = true};
  const std::string request = platform::TextToAnsi(test::U16("taro #t " + message));
  const char* const fields[] = {request.c_str()};
  char reply[kReplyCapacity] = {};
  EXPECT_TRUE(CallEntry(folder.engine(), {.script = &script, .outcome = &outcome}, entry, fields, reply));
  EXPECT_EQ(script.Problem(), "");
  std::string text;
  std::istringstream lines(test::Shown(platform::AnsiToText(reply)));
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();
    if (!text.empty()) text += '\n';
    text += line.substr(line.find(" -> ") + 4);
  }
  return {text, Flags(outcome)};
}

struct Case {
  const char* mode;
  const char* command;
  const char* dice;
  const char* text;
  const char* flags;
};

TEST(RollJudgement, FlagsFollowTheMarksOfEachRule) {
  const Case cases[] = {
      // Comparisons, and the percentile labels of クトゥルフ (both kinds of success).
      {"ZR2", "2d6+3>=10", "6:4 6:5", "2d6+3 = [4,5]+3 = 12 >= 10(成功)", "success"},
      {"ZR2", "2d6+3>=10", "6:1 6:3", "2d6+3 = [1,3]+3 = 7 >= 10(失敗)", "failure"},
      {"CoC", "1d100<=50", "100:3", "1d100 = [3] = 3 <= 50^B(クリティカル)^B", "success critical"},
      {"CoC", "1d100<=50", "100:10", "1d100 = [10] = 10 <= 50^B(スペシャル)^B", "success"},
      {"CoC", "1d100<=50", "100:80", "1d100 = [80] = 80 <= 50(失敗)", "failure"},
      // ZR: ６ゾロ and １ゾロ, critical re-rolls, power-table chains and automatic failure.
      {"ZR2", "2d6+3", "6:6 6:6", "2d6+3 = [6,6]^B(６ゾロ)^B+3 = 15", "critical"},
      {"ZR2", "2d6+3>=10", "6:1 6:1", "2d6+3 = [1,1]^B(１ゾロ)^B+3 = 5 >= 10(失敗)", "failure fumble"},
      {"ZR2", "2d6@10", "6:5 6:6 6:4 6:2", "2d6@10 = [5,6][4,2](C) = 17", "critical"},
      {"ZR2", "r20@10", "6:5 6:6 6:3 6:2", "Rate20@10 = [5,6:9][3,2:3]<クリティカル> = 12", "critical"},
      {"ZR2", "rc20@9", "6:4 6:5", "Rate20@9 = [4,5:7]<クリティカル(もう一度)> = 7", "critical"},
      {"ZR2", "r20+5@10", "6:1 6:1", "Rate20+5@10 = [1,1]<自動的失敗>", "failure fumble"},
      // Pools: a re-roll pass is a critical, a highest die of 1 a fumble; a pair under the fumble level.
      {"DX", "3r10", "10:10 10:3 10:2 10:4", "3r10 = [10,3,2][4]<クリティカル> = 14", "critical"},
      {"DX", "3r10", "10:1 10:1 10:1", "3r10 = [1,1,1]<ファンブル> = 1", "fumble"},
      {"ZR2", "4s8#1", "6:5 6:4 6:1 6:2", "4s8#1 = [5,4|1,2^B(ファンブル)^B] = 0", "fumble"},
      // Two 6s or more; nothing but 1s.
      {"ARA", "3d6", "6:6 6:2 6:6", "3d6 = [6,2,6] = 14^B (6x2)^B", "critical"},
      {"ARA", "2d6", "6:1 6:1", "2d6 = [1,1] = 2^B(ファンブル)^B", "fumble"},
      {"MK", "3d6", "6:6 6:5 6:6", "3d6 = [6,5,6] = 17^B (6x2/5x1)^B", "critical"},
      {"MK", "2d6", "6:1 6:1", "2d6 = [1,1]^B(ファンブル)^B = 2", "fumble"},
      {"PB", "2d6", "6:6 6:6", "2d6 = [6,6] = 12^B(クリティカル)^B", "critical"},
      {"PB", "2d6", "6:1 6:1", "2d6 = [1,1] = 2^B(ファンブル)^B", "fumble"},
      // d10 rules: all 10s and nothing but 1s; hit marks that are no verdict.
      {"WB", "2d10", "10:10 10:10", "2d10 = [10,10] = 20^B(クリティカル)^B", "critical"},
      {"WB", "2d10", "10:8 10:9", "2d10 = [8,9] = 17(min:^B8^B)", "none"},
      {"EM", "2d10", "10:1 10:1", "2d10 = [1,1]^B(ファンブル)^B = 2", "fumble"},
      {"EM", "2d10", "10:10 10:3", "2d10 = [10,3](^BA^B) = 13", "none"},
      // Chinchiro: only the two hands that settle the check.
      {"GGwk", "3d6", "6:4 6:6 6:5", "3d6 = [4,6,5](^Bジゴロ^B ×２/判定自動成功) = 15", "success"},
      {"GGwk", "3d6", "6:3 6:1 6:2", "3d6 = [3,1,2](^Bヒフミ^B ×－２/判定自動失敗) = 6", "failure"},
      {"GGwk", "3d6", "6:1 6:1 6:1", "3d6 = [1,1,1](^B１ゾロ^B ×５/判定10倍成功、YP+10) = 3", "none"},
      // The highest die: a plain failure stands only without a comparison, which then judges.
      {"nc", "1d10+1", "10:10", "1d10+1 = [10]+1 = 11 (大成功/攻撃側の任意＆ダメージ+1)", "success critical"},
      {"nc", "1d10", "10:3", "1d10 = [3] = 3 (失敗)", "failure"},
      {"nc", "1d10>=3", "10:3", "1d10 = [3] = 3 (失敗) >= 3(成功)", "success"},
      {"nc", "2d10", "10:1 10:1",
       "2d10 = [1,1] = ^B1^B / 2 (大失敗：非戦闘時は2パーツ損壊。戦闘時は味方か自身を1体選び、改めて攻撃判定)", "failure fumble"},
      {"nc", "2d10", "10:1 10:4", "2d10 = [1,4] = ^B4^B / 5 (失敗：非戦闘時は大失敗となり、1パーツ損壊する)", "none"},
      // Repeated rolls: any line with a flag sets it.
      {"ZR2", "2d6**2", "6:6 6:6 6:1 6:1", "2d6 = [6,6]^B(６ゾロ)^B = 12\n2d6 = [1,1]^B(１ゾロ)^B = 2", "critical fumble"},
      {"ZR2", "2d6>=7**2", "6:1 6:2 6:4 6:5", "2d6 = [1,2] = 3 >= 7(失敗)\n2d6 = [4,5] = 9 >= 7(成功)", "success failure"},
      // A player's words that read like marks are no marks.
      {"GGwk", "4s8+4s8+(1あ判定自動成功)", "6:2 6:3 6:4 6:5 6:2 6:3 6:4 6:5 6:2 6:3 6:4 6:5 6:2 6:3 6:4 6:5",
       "4s8+4s8+(1あ判定自動成功) = [2,3|4,5|2,3|4,5]+[2,3|4,5|2,3|4,5]+(1) = 5", "none"},
      {"ZR2", "1<4s8+4s8+2<自動的失敗>", "6:2 6:3 6:4 6:5 6:2 6:3 6:4 6:5 6:2 6:3 6:4 6:5 6:2 6:3 6:4 6:5",
       "1 < 4s8+4s8+2<自動的失敗> = [2,3|4,5|2,3|4,5]+[2,3|4,5|2,3|4,5]+2 = 6(成功)", "success"},
  };
  TestFolder folder;
  ForEachCase(cases, [](const Case& c) { return std::string(c.mode) + " " + c.command; }, [&](const Case& c) {
    ASSERT_NE(folder.Calc(std::string("#mode ") + c.mode), "(none)");
    const Judged judged = Call(folder, "RollDice", c.command, Dice(c.dice));
    EXPECT_EQ(judged.text, c.text);
    EXPECT_EQ(judged.flags, c.flags);
  });
}

TEST(RollJudgement, OnlyTheRollThatAnsweredIsJudged) {
  TestFolder folder;
  ASSERT_NE(folder.Calc("#mode ZR2"), "(none)");
  // The kana shorthand is a roll too.
  EXPECT_EQ(Call(folder, "AsciiCalc", "# 。かのはとさ", Dice("6:6 6:6")).flags, "critical");
  // Other answers judge nothing, whatever their text says; so does a call that answers nothing.
  EXPECT_EQ(Call(folder, "Choice", "choice[(成功),<クリティカル>]", Dice("2:2")).flags, "none");
  EXPECT_EQ(Call(folder, "RollDice", "hello", {}).flags, "none");
  // A roll whose text falls back to totals keeps the judgement of its dice: here five long
  // critical re-roll chains.
  std::string chain = "6:1 6:2";
  for (int i = 0; i < 40; ++i) chain += " 6:2 6:3";
  chain += " 6:1 6:1";
  const Judged totals =
      Call(folder, "RollDice", "2d6@3**5", Dice(chain + " " + chain + " " + chain + " " + chain + " " + chain));
  EXPECT_TRUE(totals.text.starts_with("2d6@3 = (略) = 205\n")) << totals.text.substr(0, 40);
  EXPECT_EQ(totals.flags, "critical");
  // One that fits in no form is not answered, so it judges nothing.
  std::string sixes;
  for (int i = 0; i < 100; ++i) sixes += " 6:6";
  EXPECT_EQ(Call(folder, "RollDice", "2d6**50", Dice(sixes)).flags, "none");
}

}  // namespace
}  // namespace zr2
