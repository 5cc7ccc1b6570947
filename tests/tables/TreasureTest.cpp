/*
 * Checks the treasure rolls by giving each one the draws a case expects, sometimes with data rows
 * written to a TestFolder, and comparing the reply text. Cases cover the LL treasure sub-tables,
 * the treasure drop tables with their extra rolls, the graded scenario lists, the ヴァイスシティ
 * treasure, medals and the damage bonus. Where a test includes one, a letter, word or grade the
 * tables do not have gives an empty text with no draw.
 */
#include "tables/Treasure.h"

#include "Cases.h"
#include "DiceHelpers.h"

namespace zr2 {
namespace {

using test::D6s;
using test::ForEachCase;
using test::Join;
using test::Rolled;

// The draws the roll should take, as sides and face pairs, and the reply expected from them.
struct Case {
  std::vector<std::pair<int, int>> dice;
  std::string expected;
};

TEST(LLTreasure, SubTablePicksRowsAndItemText) {
  // Rows named by their table and d66, so each case shows which row was read.
  test::TestFolder folder;
  // After the table and d66 come the name, price, category, page, rule and detail. A 0 page prints
  // no LL P. part, and a - rule prints no 詳細 part; B2-23 shows rule 1 and detail 100 as 詳細:1-100.
  folder.WriteData("ll_treasure.tsv", {"A2\t66\tA2-66の品\t100\tソードA\t0\t-\t0",
                                       "B1\t11\tB1-11の品\t0\t-\t0\t-\t0",
                                       "B2\t23\tB2-23の品\t500\tソードA\t12\t1\t100",
                                       "K\t66\tK-66の品\t100\tソードA\t3\t-\t0"});
  struct LLCase {
    char16_t letter;
    int subTable;
    Case c;
  };
  // Sub-table 0 for A draws a three-sided die to pick A1 to A3, and an out-of-range sub-table is
  // drawn the same way; B draws a two-sided die. K takes no sub-table draw, so 5 changes nothing.
  // Lowercase letters are accepted, while L and @ give an empty text.
  const LLCase cases[] = {
      {u'A', 0, {Join({{3, 1}}, D6s({1, 2})), "[1][1,2]マナスピレータ(投擲A, 1000G) LL P.39 詳細:AW-101"}},
      {u'a', 1, {D6s({1, 1}), "[1,1]イフリートの髭(スタッフB) LL P.32 詳細:1-256"}},
      {u'A', 1, {D6s({3, 4}), "[3,4]タルワール(ソードA, 1210G) LL P.25"}},
      // A sub-table out of range is drawn, and shown.
      {u'A', 7, {Join({{3, 2}}, D6s({6, 6})), "[2][6,6]A2-66の品(ソードA, 100G)"}},
      {u'b', 3, {Join({{2, 1}}, D6s({1, 1})), "[1][1,1]B1-11の品()"}},
      {u'B', 2, {D6s({2, 3}), "[2,3]B2-23の品(ソードA, 500G) LL P.12 詳細:1-100"}},
      {u'k', 5, {D6s({6, 6}), "[6,6]K-66の品(ソードA, 100G) LL P.3"}},
      {u'L', 0, {{}, ""}},
      {u'@', 0, {{}, ""}},
  };
  ForEachCase(cases, [](const LLCase& c) { return c.c.expected; }, [&](const LLCase& c) {
    EXPECT_EQ(Rolled(folder, c.c.dice, [&](GameCall& call) { return RollLLTreasure(call, c.letter, c.subTable); }), c.c.expected);
  });
}

// A row whose name nobody has prints its marker in the book's terms, whatever else of it is known.
TEST(LLTreasure, RowWithoutANameShowsItsMarker) {
  test::TestFolder folder;
  // Price and category are given but the name is ?, so only the marker for LL-B2 24 is shown.
  folder.WriteData("ll_treasure.tsv", {"B2\t24\t?\t300\t盾A\t0\t-\t0"});
  EXPECT_EQ(Rolled(folder, D6s({2, 4}), [](GameCall& call) { return RollLLTreasure(call, u'B', 2); }), "[2,4]〈未収録:LL-B2 24〉");
}

TEST(TreasureDrop, ExtraRollsSetTextAndPrice) {
  // The rows with extra rolls, complete; the extra rolls and prices are the tables' own.
  test::TestFolder folder;
  // After the letter and position come the name, price, rule and ET number. A price of -1 leaves
  // the price to the extra roll.
  folder.WriteData("treasure_drop.tsv", {"A\t19\t能力増強の腕輪\t1000\t1-100\t10",
                                         "A\t44\tウォーターバルーン\t-1\t-\t11",
                                         "B\t12\tマテリアルカードA10枚\t200\t-\t12",
                                         "B\t13\tマテリアルカードS\t300\t-\t13",
                                         "C\t35\tイフリートの髭\t-1\t1-256\t14",
                                         "D\t12\tミニマムアーマー\t-1\t-\t15",
                                         "J\t2\tマテリアルカードSS\t400\t-\t16",
                                         "J\t11\t一角獣の角\t-1\t-\t17",
                                         "L\t24\tL-24の品\t500\t-\t18"});
  // Extra rolls set the text and sometimes the price: 4 + 5 = 9 gives 9回 at 4500G, 500 each, and 2
  // gives 2回 at 12000G. The heading keeps the case of the word's letter, as in 表a and 表l.
  struct DropCase {
    std::u16string word;
    Case c;
  };
  // Rows of the drop tables are picked uniformly; a d72 face is the row position from 1.
  const DropCase cases[] = {
      {u"$A", {Join({{72, 44}}, D6s({3})), "【ZR2.5 トレジャードロップ表A】ウォーターバルーン(x3)(1200G/ET11)"}},
      {u"$a", {{{72, 19}, {4, 3}}, "【ZR2.5 トレジャードロップ表a】能力増強の腕輪(筋力)(1000G/1-100/ET10)"}},
      {u"$c", {Join({{36, 35}}, D6s({4, 5})), "【ZR2.5 トレジャードロップ表c】イフリートの髭(9回)(4500G/1-256/ET14)"}},
      {u"$D", {{{36, 12}, {2, 1}}, "【ZR2.5 トレジャードロップ表D】ミニマムアーマー(6)(6120G/ET15)"}},
      {u"$D", {{{36, 12}, {2, 2}}, "【ZR2.5 トレジャードロップ表D】ミニマムアーマー(3)(2120G/ET15)"}},
      {u"$B", {{{36, 12}, {5, 5}}, "【ZR2.5 トレジャードロップ表B】マテリアルカードA10枚(金)(200G/ET12)"}},
      {u"$B", {{{36, 13}, {4, 4}}, "【ZR2.5 トレジャードロップ表B】マテリアルカードS(白)(300G/ET13)"}},
      {u"$J", {{{12, 2}, {5, 2}}, "【ZR2.5 トレジャードロップ表J】マテリアルカードSS(緑)(400G/ET16)"}},
      {u"$J", {Join({{12, 11}}, D6s({2})), "【ZR2.5 トレジャードロップ表J】一角獣の角(2回)(12000G/ET17)"}},
      {u"$l", {{{24, 24}}, "【ZR2.5 トレジャードロップ表l】L-24の品(500G/ET18)"}},
      {u"$M", {{}, ""}},
      {u"$", {{}, ""}},
  };
  ForEachCase(cases, [](const DropCase& c) { return c.c.expected; }, [&](const DropCase& c) {
    EXPECT_EQ(Rolled(folder, c.c.dice, [&](GameCall& call) { return RollTreasureDrop(call, c.word); }), c.c.expected);
  });
}

// A row known only by its name shows the name, its extra roll and price, and the marker for the rest;
// one without a name shows the marker alone.
TEST(TreasureDrop, PartlyKnownRowsShowWhatIsKnown) {
  test::TestFolder folder;
  folder.WriteData("treasure_drop.tsv", {"A\t44\tウォーターバルーン\t-1\t?\t?", "A\t19\t能力増強の腕輪\t?\t?\t7",
                                         "L\t24\t?\t500\t-\t18"});
  // A ? after the price puts the marker in place of the rule and ET parts. For row 19, whose price
  // is also ?, the marker replaces the whole price section even though its ET is known. The marker
  // names the table in upper case.
  EXPECT_EQ(Rolled(folder, Join({{72, 44}}, D6s({3})), [](GameCall& call) { return RollTreasureDrop(call, u"$A"); }),
            "【ZR2.5 トレジャードロップ表A】ウォーターバルーン(x3)(1200G/〈未収録:トレジャードロップ表A 44〉)");
  EXPECT_EQ(Rolled(folder, {{72, 19}, {4, 3}}, [](GameCall& call) { return RollTreasureDrop(call, u"$a"); }),
            "【ZR2.5 トレジャードロップ表a】能力増強の腕輪(筋力)(〈未収録:トレジャードロップ表A 19〉)");
  EXPECT_EQ(Rolled(folder, {{24, 24}}, [](GameCall& call) { return RollTreasureDrop(call, u"$l"); }),
            "【ZR2.5 トレジャードロップ表l】〈未収録:トレジャードロップ表L 24〉");
}

TEST(TreasureDrop, CompleteRowShowsPriceRuleAndPage) {
  // The inner fields supply the name, price, rule and ET parts of the text.
  const TreasureDropRow magisphere{true, {u"マギスフィア(大)", 1000, u"1-326", 108}};
  const TreasureDropRow wand{true, {u"我慢比べのワンド", 700, u"", 127}};
  EXPECT_EQ(test::U8(TreasureDropText(u'A', 1, magisphere, u"", 1000)),
            "【ZR2.5 トレジャードロップ表A】マギスフィア(大)(1000G/1-326/ET108)");
  // An empty rule drops its part, leaving only the price and ET.
  EXPECT_EQ(test::U8(TreasureDropText(u'A', 2, wand, u"", 700)), "【ZR2.5 トレジャードロップ表A】我慢比べのワンド(700G/ET127)");
}

TEST(ScenarioTreasure, GradesPickListsAndHeadings) {
  test::TestFolder folder;
  // These rows fill one entry of $$$(1-3) and one of 魔剣決定表(1-4); every other entry keeps its
  // built-in text.
  folder.WriteData("scenario_treasure.tsv", {"ミストキャッスル宝物$$$(1-3)\t5\t$$$(1-3)の5", "魔剣決定表(1-4)\t7\t魔剣(1-4)の7"});
  struct GradeCase {
    std::u16string (*roll)(GameCall&, int);
    int grade;
    Case c;
  };
  // Mist castle grades 1 to 3 read three dice, and grade 4 reads 闘技場の宝物 with six. Cursed land
  // grades 1 to 3 read two dice unless the row rolls on a further list, and grade 4 reads 魔剣決定表
  // with three. ミストグレイヴ grade 4 gives its heading with no item, and a grade outside the lists
  // gives an empty text.
  const GradeCase cases[] = {
      {RollMistCastleTreasure, 1, {D6s({6, 1, 1}), "[ミストキャッスル 宝物 $] : 10G"}},
      {RollMistCastleTreasure, 1, {D6s({1, 6, 6}), "[ミストキャッスル 宝物 $] : トリートポーション"}},
      {RollMistCastleTreasure, 2, {D6s({3, 6, 6}), "[ミストキャッスル 宝物 $$] : 宝石をあしらった人形(800G)"}},
      {RollMistCastleTreasure, 2, {D6s({4, 1, 1}), "[ミストキャッスル 宝物 $$] : レイピアかショートスピア"}},
      {RollMistCastleTreasure, 3, {D6s({1, 1, 2}), "[ミストキャッスル 宝物 $$$] : 北向きの針"}},
      {RollMistCastleTreasure, 3, {D6s({6, 1, 1}), "[ミストキャッスル 宝物 $$$] : ツーハンドソードかファストスパイク"}},
      {RollMistCastleTreasure, 3, {D6s({2, 2, 3}), "[ミストキャッスル 宝物 $$$] : $$$(1-3)の5"}},
      {RollMistCastleTreasure, 4, {D6s({1, 1, 1, 3, 4, 5}), "[ミストキャッスル 闘技場の宝物] : 豪華な装飾品 1800G分"}},
      {RollMistCastleTreasure, 4, {D6s({1, 1, 1, 4, 1, 1}), "[ミストキャッスル 闘技場の宝物] : ザバールポイント 2000点"}},
      {RollMistCastleTreasure, 4, {D6s({1, 1, 1, 6, 6, 6}),
                                   "[ミストキャッスル 闘技場の宝物] : Aランク以下で基本取引価格 3600G以下の武器ベースの妖精の武器"}},
      {RollMistCastleTreasure, 4, {D6s({1, 1, 1, 5, 1, 1}), "[ミストキャッスル 闘技場の宝物] : 能力値上昇の腕輪　６個(組み合わせは任意)"}},
      {RollCursedLandTreasure, 1, {D6s({6, 6}), "[カースドランド 宝物 $] : 七色ハチミツorクールドロップ"}},
      {RollCursedLandTreasure, 2, {D6s({5, 6}), "[カースドランド 宝物 $$] : 研磨のやすり"}},
      {RollCursedLandTreasure, 2, {D6s({6, 6, 1, 1, 5}), "[カースドランド 宝物 $$] : デスサイズ"}},
      {RollCursedLandTreasure, 3, {D6s({4, 6}), "[カースドランド 宝物 $$$] : 消魔の守護石(10)"}},
      {RollCursedLandTreasure, 3, {D6s({5, 6, 6, 6, 4}), "[カースドランド 宝物 $$$] : テンペストブレイド"}},
      {RollCursedLandTreasure, 4, {D6s({1, 1, 4}), "[カースドランド 魔剣決定表] : ショートソード+1"}},
      {RollCursedLandTreasure, 4, {D6s({6, 6, 6}), "[カースドランド 魔剣決定表] : フェイタルランス"}},
      {RollCursedLandTreasure, 4, {D6s({3, 4, 2}), "[カースドランド 魔剣決定表] : 魔剣(1-4)の7"}},
      {RollMistGraveTreasure, 1, {D6s({1, 1}), "[ミストグレイヴ 宝物 $] : 10G"}},
      {RollMistGraveTreasure, 2, {D6s({6, 6}), "[ミストグレイヴ 宝物 $$] : 虹色の宝石"}},
      {RollMistGraveTreasure, 3, {D6s({1, 1}), "[ミストグレイヴ 宝物 $$$] : 真鍮戦士勲章　2個"}},
      {RollMistGraveTreasure, 3, {D6s({6, 6}), "[ミストグレイヴ 宝物 $$$] : ガストボールK(大)"}},
      {RollMistGraveTreasure, 4, {D6s({3, 3}), "[ミストグレイヴ 宝物 $$$$] : "}},
      {RollMistCastleTreasure, 5, {{}, ""}},
      {RollCursedLandTreasure, 0, {{}, ""}},
  };
  ForEachCase(cases, [](const GradeCase& c) { return c.c.expected; }, [&](const GradeCase& c) {
    EXPECT_EQ(Rolled(folder, c.c.dice, [&](GameCall& call) { return c.roll(call, c.grade); }), c.c.expected);
  });
}

TEST(ViceCityTreasure, GradeConditionAndPrice) {
  struct ViceCase {
    int modifier;
    Case c;
  };
  // The bracket shows each die, with the modifier written after the first one, as in 4+-1 or 1+10,
  // and the last two dice as a sum.
  const ViceCase cases[] = {
      {0, {D6s({3, 2, 1, 2, 5, 6}), "ヴァイスシティ宝物決定表:[3,2,1,2,5+6]醜い劣化品の宝石(220G、精神抵抗Bに成功しないと入手できない)"}},
      // Jewelled item: a further die picks from another kind and the price doubles.
      {0, {D6s({6, 6, 1, 5, 1, 1, 1}), "ヴァイスシティ宝物決定表:[6,6,1,5,1,1+1]優美な珍品の宝石付き時計(2000G)"}},
      {0, {D6s({1, 1, 2, 1, 1, 2}), "ヴァイスシティ宝物決定表:[1,1,2,1,1+2]薄汚れた劣化品の絵画(30G)"}},
      {-1, {D6s({4, 3, 3, 6, 2, 2}),
            "ヴァイスシティ宝物決定表:[4+-1,3,3,6,2+2]呪いの劣化品の仮面(80G、#呪い決定表 で決まる呪いが1個ついている 解除しないと売却不可能)"}},
      {10, {D6s({1, 5, 6, 6, 6, 6}), "ヴァイスシティ宝物決定表:[1+10,5,6,6,6+6]栄光の名品の画集(12000G、冒険者ギルドに収めると名誉点+15)"}},
      {5, {D6s({3, 6, 3, 1, 2, 2}), "ヴァイスシティ宝物決定表:[3+5,6,3,1,2+2]優美な名品の指輪(4000G)"}},
      {-9, {D6s({6, 4, 5, 2, 3, 3}),
            "ヴァイスシティ宝物決定表:[6+-9,4,5,2,3+3]癒やしの劣化品のドレス(120G、使うと呪いや病気の効果1つを解除できる。　使い捨て)"}},
      {0, {D6s({5, 5, 4, 3, 1, 1}), "ヴァイスシティ宝物決定表:[5,5,4,3,1+1]栄光の普及品の羅針盤(200G、冒険者ギルドに収めると名誉点+6)"}},
  };
  ForEachCase(cases, [](const ViceCase& c) { return c.c.expected; }, [](const ViceCase& c) {
    EXPECT_EQ(Rolled(c.c.dice, [&](GameCall& call) { return RollViceCityTreasure(call, c.modifier); }), c.c.expected);
  });
}

TEST(Medals, SumWithModifierPicksMedal) {
  struct MedalCase {
    int modifier;
    Case c;
  };
  // The two dice plus the modifier pick the medal: 4 + 4 = 8 gives none, 9 gives one 黒鉄剣士勲章, 12 +
  // 2 = 14 gives two, 15 gives a 真鍮戦士勲章, 26 two 白銀騎士勲章 and 27 a 黄金近衛勲章. Both 1 + 1 + 30 = 32 and 5
  // - 20 = -15 give none.
  const MedalCase cases[] = {
      {30, {D6s({1, 1}), "[1,1]非所持"}},
      {0, {D6s({4, 4}), "[4,4]非所持"}},
      {0, {D6s({4, 5}), "[4,5]黒鉄剣士勲章　1個(50G)"}},
      {2, {D6s({6, 6}), "[6,6]黒鉄剣士勲章　2個(50Gx2)"}},
      {3, {D6s({6, 6}), "[6,6]真鍮戦士勲章　1個(250G)"}},
      {14, {D6s({6, 6}), "[6,6]白銀騎士勲章　2個(15000G)"}},
      {15, {D6s({6, 6}), "[6,6]黄金近衛勲章　1個(37500G)"}},
      {-20, {D6s({2, 3}), "[2,3]非所持"}},
  };
  ForEachCase(cases, [](const MedalCase& c) { return c.c.expected; }, [](const MedalCase& c) {
    EXPECT_EQ(Rolled(c.c.dice, [&](GameCall& call) { return RollMedals(call, c.modifier); }), c.c.expected);
  });
}

TEST(DamageBonus, OneRollsTwoMoreEffects) {
  // A first die of 1 draws two more, shown as [1][a,b]. A pair with two effects lists both, and
  // 1,1 gives none.
  const Case cases[] = {
      {D6s({3}), "[3] : ダメージ＋最大レベル"},
      {D6s({6}), "[6] : 防護点無効"},
      {D6s({1, 1, 1}), "[1][1,1] :何もなし"},
      {D6s({1, 2, 5}), "[1][2,5] :ダメージ＋剣の欠片, ダメージ×２"},
      {D6s({1, 1, 4}), "[1][1,4] :ダメージ２回算出、高い方適用"},
      {D6s({1, 3, 1}), "[1][3,1] :ダメージ＋最大レベル"},
      {D6s({1, 6, 6}), "[1][6,6] :防護点無効"},
  };
  ForEachCase(cases, &Case::expected,
              [](const Case& c) { EXPECT_EQ(Rolled(c.dice, [](GameCall& call) { return RollDamageBonus(call); }), c.expected); });
}

}  // namespace
}  // namespace zr2
