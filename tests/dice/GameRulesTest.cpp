// Game-rule rolls with scripted dice: expansion, lists, marks and endings of every rule.
#include <gtest/gtest.h>

#include "TestFolder.h"
#include "dice/GameRules.h"
#include "host/Dice.h"

namespace zr2 {
namespace {

using test::U16;
using test::Shown;
using test::U8;
using enum GameSystemId;

struct Case {
  GameSystemId mode;
  const char* term;
  std::vector<std::pair<int, int>> dice;
  const char* full;               // nullptr: the term fails
  const char* compact = nullptr;  // nullptr: same as full
  bool simple = true;
};

void Check(const Case& c) {
  SCOPED_TRACE(std::string("mode ") + U8(std::u16string(SystemOf(c.mode).name)) + " " + c.term);
  DiceScript script(c.dice);
  Dice dice(script);
  const GameTermResult r = RollGameTerm(dice, U16(c.term), c.mode, c.simple);
  EXPECT_EQ(script.Problem(), "");
  if (c.full == nullptr) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.full, u"");
    EXPECT_EQ(r.compact, u"");
    EXPECT_EQ(r.value, 0);
    return;
  }
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(Shown(r.full), c.full);
  EXPECT_EQ(Shown(r.compact), c.compact ? c.compact : c.full);
}

TEST(GameRules, ExpansionDefaultsAndLists) {
  const Case cases[] = {
      {ZR2, "2d6+3", {{6, 4}, {6, 5}}, "[4,5]+3 = 12"},
      {ZR2, "d", {{6, 3}, {6, 4}}, "[3,4] = 7"},
      {ZR2, "3d", {{6, 1}, {6, 2}, {6, 3}}, "[1,2,3] = 6"},
      {ZR2, "2d0", {{6, 2}, {6, 3}}, "[2,3] = 5"},
      {Arianrhod, "d", {}, nullptr},
      {Arianrhod, "2d", {{6, 2}, {6, 3}}, "[2,3] = 5"},
      {DnD, "d", {{20, 17}}, "[17] = 17"},
      {Cthulhu, "1d", {{100, 42}}, "[42] = 42"},
      {ZR2, "0d6", {}, "[] = 0"},
      {ZR2, "0d6+2", {}, "[]+2 = 2"},
      // Digit dice: each digit is a die, written one after another.
      {ZR2, "d10", {{1, 1}}, "[1,0] = 10"},
      {ZR2, "d66", {{6, 5}, {6, 2}}, "[5,2] = 52"},
      {MayoKin, "d66", {{6, 5}, {6, 2}}, "[5,2] = 25"},
      {MayoKin, "d66", {{6, 5}, {6, 2}}, "[5,2] = 25", nullptr, false},
      // Groups roll from the last to the first.
      {GGen, "1d10+1d4", {{4, 3}, {10, 7}}, "[7]+[3] = 10"},
      {GGen, "(2d10+1)*2", {{10, 3}, {10, 4}}, "([3,4]+1)*2 = 16", nullptr, false},
      // The compact list only when strictly shorter.
      {GGen, "4d6", {{6, 3}, {6, 3}, {6, 3}, {6, 3}}, "[3,3,3,3] = 12", "[3x4] = 12"},
      {GGen, "2d6", {{6, 4}, {6, 4}}, "[4,4] = 8"},
      {GGen, "5d10", {{10, 10}, {10, 2}, {10, 10}, {10, 2}, {10, 10}}, "[10,2,10,2,10] = 34", "[2x2,10x3] = 34"},
      {GGen, "3d200", {{200, 150}, {200, 3}, {200, 150}}, "[150,3,150] = 303", "[3,150x2] = 303"},
      // Failures: a d after the sides or another d, arithmetic left over, nothing at all.
      {ZR2, "2d6d", {}, nullptr},
      {ZR2, "2dd6", {}, nullptr},
      {GGen, "2d6x", {{6, 1}, {6, 2}}, nullptr},
      {GGen, "", {}, nullptr},
      {GGen, "2d6+", {{6, 1}, {6, 2}}, nullptr},
  };
  for (const Case& c : cases) Check(c);
}

TEST(GameRules, ZRMarksAndCriticalChains) {
  const Case cases[] = {
      {ZR2, "2d6@10", {{6, 5}, {6, 6}, {6, 4}, {6, 2}}, "[5,6][4,2](C) = 17"},
      {ZR25, "2d6@10", {{6, 5}, {6, 6}, {6, 6}, {6, 4}, {6, 1}, {6, 1}}, "[5,6][6,4][1,1](C) = 23"},
      {ZR, "2d6@8", {{6, 6}, {6, 6}}, "[6,6]^B(６ゾロ)^B = 12"},
      {ZR2, "2d6@2", {{6, 1}, {6, 2}}, "[1,2] = 3"},
      {ZR2, "2d6", {{6, 1}, {6, 1}}, "[1,1]^B(１ゾロ)^B = 2"},
      {ZR2, "2d6@", {{6, 5}, {6, 5}, {6, 1}, {6, 2}}, "[5,5][1,2](C) = 13"},
      // A critical value after the last group belongs to the term; written after a group, to the group.
      {ZR2, "2d6+3@9", {{6, 4}, {6, 5}, {6, 2}, {6, 3}}, "[4,5][2,3](C)+3 = 17"},
      {ZR2, "2d6@9+3", {{6, 4}, {6, 5}, {6, 2}, {6, 3}}, "[4,5][2,3](C)+3 = 17"},
      {ZR2, "2d6+1@x", {{6, 1}, {6, 2}}, nullptr},
      {ZR2, "2d6+1d6@9", {{6, 1}, {6, 2}, {6, 3}}, nullptr},
      // Two groups with no operator between them are no sum of digits.
      {ZR2, "2d6@10d6", {{6, 1}, {6, 1}, {6, 2}}, nullptr},
      // Marks only while every group rolled so far used the standard die.
      {ZR2, "d66+2d6", {{6, 6}, {6, 6}, {6, 1}, {6, 2}}, "[1,2]+[6,6]^B(６ゾロ)^B = 24"},
      {ZR2, "2d6+d66", {{6, 1}, {6, 2}, {6, 6}, {6, 6}}, "[6,6]+[1,2] = 24"},
      {ZR2, "2d6+1d10", {{10, 3}, {6, 1}, {6, 1}}, "[1,1]+[3] = 5"},
      // Re-rolls are made for the group whatever the marks.
      {ZR2, "2d6+1d10@10", {{10, 3}, {6, 1}, {6, 2}}, nullptr},
      {ZR2, "1d10+2d6@10", {{6, 5}, {6, 5}, {10, 4}}, nullptr},
      {ZR2, "2d6+2d10+0@9", {{10, 5}, {10, 5}, {6, 4}, {6, 5}, {6, 1}, {6, 1}}, "[4,5][1,1](C)+[5,5]+0 = 21"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(GameRules, CountRules) {
  const Case cases[] = {
      {Arianrhod, "3d6", {{6, 6}, {6, 6}, {6, 1}}, "[6,6,1] = 13^B (6x2)^B"},
      {Arianrhod, "3d6", {{6, 1}, {6, 1}, {6, 1}}, "[1,1,1] = 3^B(ファンブル)^B", "[1x3] = 3^B(ファンブル)^B"},
      {Arianrhod, "2d6+1d10", {{10, 6}, {6, 6}, {6, 6}}, "[6,6]+[6] = 18"},
      {ParasiteBlood, "2d6", {{6, 1}, {6, 1}}, "[1,1] = 2^B(ファンブル)^B"},
      {ParasiteBlood, "3d6", {{6, 6}, {6, 6}, {6, 1}}, "[6,6,1] = 13^B(クリティカル)^B"},
      {WaresBlade, "2d10", {{10, 1}, {10, 1}}, "[1,1] = 2^B(ファンブル)^B"},
      {WaresBlade, "2d10", {{10, 10}, {10, 10}}, "[10,10] = 20^B(クリティカル)^B", "[10x2] = 20^B(クリティカル)^B"},
      {WaresBlade, "2d10", {{10, 10}, {10, 8}}, "[10,8] = 18(min:^B8^B)"},
      {WaresBlade, "2d10", {{10, 10}, {10, 6}}, "[10,6] = 16"},
      {WaresBlade, "d", {{10, 9}}, "[9] = 9(min:^B9^B)"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(GameRules, GroupMarks) {
  const Case cases[] = {
      {EmbryoMachine, "2d10", {{10, 1}, {10, 1}}, "[1,1]^B(ファンブル)^B = 2"},
      {EmbryoMachine, "2d10", {{10, 10}, {10, 10}}, "[10,10]^B(クリティカル)^B = 20", "[10x2]^B(クリティカル)^B = 20"},
      {EmbryoMachine, "2d10", {{10, 10}, {10, 3}}, "[10,3](^BA^B) = 13"},
      {EmbryoMachine, "2d10", {{10, 2}, {10, 9}}, "[2,9](^BB^B) = 11"},
      {EmbryoMachine, "2d10+2d10", {{10, 1}, {10, 2}, {10, 8}, {10, 3}}, "[8,3](^BB^B)+[1,2](^BC^B) = 14"},
      {EmbryoMachine, "3d10", {{10, 1}, {10, 1}, {10, 1}}, "[1,1,1] = 3", "[1x3] = 3"},
      {GeishaGirl, "3d6", {{6, 3}, {6, 1}, {6, 2}}, "[3,1,2](^Bヒフミ^B ×－２/判定自動失敗) = 6"},
      {GeishaGirl, "3d6", {{6, 6}, {6, 4}, {6, 5}}, "[6,4,5](^Bジゴロ^B ×２/判定自動成功) = 15"},
      {GeishaGirl, "d", {{6, 1}, {6, 1}, {6, 1}}, "[1,1,1](^B１ゾロ^B ×５/判定10倍成功、YP+10) = 3",
       "[1x3](^B１ゾロ^B ×５/判定10倍成功、YP+10) = 3"},
      {GeishaGirl, "3d6", {{6, 1}, {6, 5}, {6, 1}}, "[1,5,1](^B5^Bの目,YP+1) = 7"},
      {GeishaGirl, "3d6", {{6, 4}, {6, 4}, {6, 4}}, "[4,4,4](^Bアラシ^B ×３/判定4倍成功) = 12",
       "[4x3](^Bアラシ^B ×３/判定4倍成功) = 12"},
      {GeishaGirl, "3d6", {{6, 2}, {6, 5}, {6, 3}}, "[2,5,3](目なし) = 10"},
      {GeishaGirl, "3d6", {{6, 2}, {6, 5}, {6, 5}}, "[2,5,5](^B2^Bの目) = 12"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(GameRules, PairRule) {
  const Case cases[] = {
      {MayoKin, "2d6", {{6, 1}, {6, 1}}, "[1,1]^B(ファンブル)^B = 2"},
      {MayoKin, "2d6+1", {{6, 5}, {6, 3}}, "[5,3]+1 = 9(5↓:4)"},
      {MayoKin, "4d6", {{6, 6}, {6, 5}, {6, 5}, {6, 3}}, "[6,5,5,3] = ^B11^B / 19(6↓: 10 5↓:8,3)"},
      {MayoKin, "3d6", {{6, 6}, {6, 6}, {6, 5}}, "[6,6,5] = 17^B (6x2/5x1)^B"},
      {MayoKin, "2d6", {{6, 6}, {6, 6}}, "[6,6] = 12^B (6x2)^B"},
      {MayoKin, "2d6", {{6, 6}, {6, 2}}, "[6,2] = 8(6↓: 2)"},
      {MayoKin, "2d6", {{6, 3}, {6, 2}}, "[3,2] = 5"},
      {MayoKin, "1d6", {{6, 5}}, "[5] = 5"},
      {MayoKin, "3d6-2", {{6, 5}, {6, 4}, {6, 1}}, "[5,4,1]-2 = ^B7^B / 8(5↓:3)"},
      // Not simple, or another die: no pairs.
      {MayoKin, "2d6*2", {{6, 5}, {6, 3}}, "[5,3]*2 = 16", nullptr, false},
      {MayoKin, "2d6+1d10", {{10, 2}, {6, 5}, {6, 3}}, "[5,3]+[2] = 10"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(GameRules, HighestDieRule) {
  const char* bigFumble = "[1,1] = ^B1^B / 2 (大失敗：非戦闘時は2パーツ損壊。戦闘時は味方か自身を1体選び、改めて攻撃判定)";
  const Case cases[] = {
      {Nechronica, "2d10", {{10, 1}, {10, 1}}, bigFumble},
      {Nechronica, "2d10", {{10, 1}, {10, 4}}, "[1,4] = ^B4^B / 5 (失敗：非戦闘時は大失敗となり、1パーツ損壊する)"},
      {Nechronica, "1d10", {{10, 1}}, "[1] = 1 (大失敗：味方か自身を1体選び、改めて攻撃判定)"},
      {Nechronica, "1d10", {{10, 5}}, "[5] = 5 (失敗)"},
      {Nechronica, "d", {{10, 6}}, "[6] = 6 (攻撃された側の任意/全損の部位は選択不可)"},
      {Nechronica, "2d10", {{10, 3}, {10, 7}}, "[3,7] = ^B7^B / 10 (脚/既に全損なら、攻撃側の任意)"},
      {Nechronica, "1d10+1", {{10, 7}}, "[7]+1 = 8 (胴/既に全損なら、攻撃側の任意)"},
      {Nechronica, "1d10-1", {{10, 10}}, "[10]-1 = 9 (腕/既に全損なら、攻撃側の任意)"},
      {Nechronica, "1d10", {{10, 10}}, "[10] = 10 (頭/既に全損なら、攻撃側の任意)"},
      {Nechronica, "1d10+3", {{10, 10}}, "[10]+3 = 13 (大成功/攻撃側の任意＆ダメージ+3)"},
      {Nechronica, "2d10", {{10, 2}, {10, 9}}, "[2,9] = ^B9^B / 11 (腕/既に全損なら、攻撃側の任意)"},
      {Nechronica, "(1d10)", {{10, 9}}, "([9]) = 9", nullptr, false},
  };
  for (const Case& c : cases) Check(c);
}

TEST(GameRules, TopTwoRule) {
  const Case cases[] = {
      {Detatoko, "4d6", {{6, 6}, {6, 6}, {6, 6}, {6, 5}}, "[6,6,6,5] = ^B12^B / 23", "[5,6x3] = ^B12^B / 23"},
      {Detatoko, "2d6", {{6, 3}, {6, 4}}, "[3,4] = 7"},
      {Detatoko, "3d6+1", {{6, 2}, {6, 4}, {6, 4}}, "[2,4,4]+1 = ^B9^B / 11"},
      {Detatoko, "d", {{6, 1}, {6, 2}}, "[1,2] = 3"},
      // No dice at all: 3d plus the value, the highest die set aside.
      {Detatoko, "0d6+2", {{6, 2}, {6, 5}, {6, 3}}, "[2,5,3]+2 = ^B7^B / 12"},
      {Detatoko, "3d10", {{10, 1}, {10, 2}, {10, 3}}, "[1,2,3] = 6"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(GameRules, BoundsFailTheTerm) {
  const Case cases[] = {
      {GGen, "1001d6", {}, nullptr},
      {GGen, "99999999999999999999d6", {}, nullptr},
      {GGen, "1d2147483648", {}, nullptr},
      {GGen, "d1234567890123456789", {}, nullptr},
  };
  for (const Case& c : cases) Check(c);

  DiceScript huge({{2147483647, 2147483647}});
  Dice hugeDie(huge);
  EXPECT_EQ(RollGameTerm(hugeDie, u"1d2147483647", GGen, true).full, u"[2147483647] = 2147483647");
  EXPECT_EQ(huge.Problem(), "");

  // Ten full groups fit the budget of a term; an eleventh fails it before a die is drawn.
  std::u16string term = u"1000d6";
  for (int i = 1; i < 10; ++i) term += u"+1000d6";
  TRandom random(3);
  Dice dice(random);
  GameTermResult r = RollGameTerm(dice, term, GGen, true);
  EXPECT_TRUE(r.ok);
  EXPECT_GE(r.value, 10000);
  EXPECT_LT(r.compact.size(), r.full.size());
  DiceScript none({});
  Dice noDice(none);
  EXPECT_FALSE(RollGameTerm(noDice, term + u"+1d6", GGen, true).ok);
  EXPECT_EQ(none.Problem(), "");
}

TEST(GameRules, GarbageNeverCrashes) {
  TRandom random(5);
  Dice dice(random);
  std::u16string garbage;
  for (int i = 0; i < 100000; ++i) garbage += static_cast<char16_t>(u"d0123456789+-*/()@^%x"[i * 7919 % 21]);
  for (GameSystemId mode : {ZR2, MayoKin, GeishaGirl, Nechronica, Detatoko}) {
    EXPECT_FALSE(RollGameTerm(dice, garbage, mode, false).ok);
    EXPECT_FALSE(RollGameTerm(dice, std::u16string(50000, u'(') + u"1d6" + std::u16string(50000, u')'), mode, false).ok);
  }
  std::u16string manyGroups = u"0d6";
  for (int i = 0; i < 20000; ++i) manyGroups += u"+0d6";
  EXPECT_EQ(RollGameTerm(dice, manyGroups, GGen, true).value, 0);
}

TEST(GameRules, OrdinaryGroupAndDigitDice) {
  DiceScript script({{8, 8}, {8, 1}, {4, 2}, {6, 6}});
  Dice dice(script);
  const DiceGroup group = RollOrdinaryGroup(dice, 2, 8);
  EXPECT_EQ(group.total, 9);
  EXPECT_EQ(group.faces, (std::vector<int>{8, 1}));
  const DigitDice digits = RollDigitDice(dice, u"406");
  EXPECT_TRUE(digits.ok);
  EXPECT_EQ(digits.total, 206);
  EXPECT_EQ(digits.list, u"[2,0,6]");
  EXPECT_FALSE(RollDigitDice(dice, u"").ok);
  EXPECT_FALSE(RollDigitDice(dice, u"1234567890123456789").ok);
  EXPECT_EQ(script.Problem(), "");
}

}  // namespace
}  // namespace zr2
