#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "Cases.h"
#include "CharacterTestSupport.h"
#include "TableCounts.h"
#include "characters/AbilityGrowth.h"
#include "characters/ImpurityFairy.h"
#include "characters/ImpurityFairyTables.h"
#include "entries/Entries.h"
#include "host/EntryFrame.h"
#include "platform/Platform.h"

namespace zr2::test {
namespace {

TEST(GrowthRolls, OneTrialOrRowsOfFive) {
  struct Case {
    int count;
    DiceList dice;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {3, D6({1, 1, 5, 2, 6, 3}), {"【ＺＲ２キャラクター能力上昇】 試行回数：3回", "[器用度][敏捷度 ／ 知力][筋力 ／ 精神力]"}},
      {1, D6({4, 4}), {"【ＺＲ２キャラクター能力上昇】 上昇する能力：生命力"}},
      {-5, D6({6, 1}), {"【ＺＲ２キャラクター能力上昇】 上昇する能力：器用度 ／ 精神力"}},
      {7, D6({1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 3, 3, 3, 3}),
       {"【ＺＲ２キャラクター能力上昇】 試行回数：7回", "[器用度 ／ 敏捷度][器用度 ／ 敏捷度][器用度 ／ 敏捷度][器用度 ／ 敏捷度][器用度 ／ 敏捷度]",
        "[筋力][筋力]"}},
      {10, Sixes(20, 2),
       {"【ＺＲ２キャラクター能力上昇】 試行回数：10回", "[敏捷度][敏捷度][敏捷度][敏捷度][敏捷度]", "[敏捷度][敏捷度][敏捷度][敏捷度][敏捷度]"}},
  };
  ForEachCase(cases, &Case::count, [](const Case& c) {
    EXPECT_EQ(Lines(WithDice(c.dice, [&](GameCall& call) { return GrowthRolls(call.dice, c.count); })), c.lines);
  });
}

// Above ten trials the results are counted, lower face first, five to a line.
TEST(GrowthRolls, ManyTrialsAreCountedInFaceOrder) {
  const DiceList dice = D6({2, 1, 2, 1, 1, 2, 1, 1, 6, 5, 5, 6, 3, 3, 4, 2, 5, 1, 2, 6, 4, 3});
  const std::vector<std::string> expected = {
      "【ＺＲ２キャラクター能力上昇 11回】",
      "[器用度][器用度 ／ 敏捷度 x 3][器用度 ／ 知力][敏捷度 ／ 生命力][敏捷度 ／ 精神力]",
      "[筋力][筋力 ／ 生命力][知力 ／ 精神力 x 2]",
  };
  EXPECT_EQ(Lines(WithDice(dice, [](GameCall& call) { return GrowthRolls(call.dice, 11); })), expected);
  // Five items end the text without a line break after them.
  const DiceList five = Join({Sixes(14, 1), D6({1, 2, 3, 1, 1, 4, 5, 1})});
  EXPECT_EQ(WithDice(five, [](GameCall& call) { return GrowthRolls(call.dice, 11); }),
            "【ＺＲ２キャラクター能力上昇 11回】\r\n[器用度 x 7][器用度 ／ 敏捷度][器用度 ／ 筋力][器用度 ／ 生命力][器用度 ／ 知力]");
}

TEST(GrowthRolls, LargeCountsStayBounded) {
  RandomCall call;
  Dice& dice = call.call().dice;
  const std::vector<std::string> million = Lines(U8(GrowthRolls(dice, 1'000'000)));
  ASSERT_EQ(million.size(), 6u);  // 21 results at most, five to a line
  EXPECT_EQ(million[0], "【ＺＲ２キャラクター能力上昇 1000000回】");
  // The largest counts are drawn at once and summarised like any other.
  const std::vector<std::string> most = Lines(U8(GrowthRolls(dice, INT_MAX)));
  ASSERT_EQ(most.size(), 6u);
  EXPECT_EQ(most[0], "【ＺＲ２キャラクター能力上昇 2147483647回】");
  const std::vector<std::string> proofs = Lines(U8(HeroProofRolls(dice, INT_MAX)));
  ASSERT_EQ(proofs.size(), 3u);
  EXPECT_EQ(proofs[0], "【ＺＲ２勇者の証効果適用 2147483647回】");
}

// Huge counts neither hang the host nor overrun its buffer, and still answer (never an empty reply).
TEST(GrowthEntries, HugeCountsEndQuickly) {
  TestFolder folder;
  struct Case {
    const char* entry;
    const char* request;
    const char* start;  // how the reply begins
  };
  const Case cases[] = {
      {"ZR2_UpStatus", "taro #t #勇者の証100000", "NOTICE #t :taro -> 【ＺＲ２勇者の証効果適用 100000回】"},
      {"ZR2_UpStatus", "taro #t #能力上昇2147483647", "NOTICE #t :taro -> 【ＺＲ２キャラクター能力上昇 2147483647回】"},
      {"ZR2_MakeBirth", "taro #t #経歴表2147483647", "NOTICE #t :taro -> 【ＺＲ２　生まれ表(経歴2147483647個)】"},
  };
  ForEachCase(cases, &Case::request, [&](const Case& c) {
    const std::string request = platform::TextToAnsi(U16(c.request));
    const char* const fields[] = {request.c_str()};
    char buffer[kReplyCapacity + 64];
    std::memset(buffer, 0x7f, sizeof buffer);
    ASSERT_TRUE(CallEntry(folder.engine(), {}, c.entry, fields, buffer));
    for (size_t i = kReplyCapacity; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7f);
    ASSERT_NE(std::memchr(buffer, 0, kReplyCapacity), nullptr);
    const std::string reply = U8(platform::AnsiToText(buffer));
    EXPECT_EQ(reply.rfind(c.start, 0), 0u) << reply;
  });
}

TEST(HeroProofRolls, SingleDieResults) {
  EXPECT_EQ(WithDice(D6({1}), [](GameCall& call) { return HeroProofRolls(call.dice, 1); }), "【ＺＲ２勇者の証効果適用】 上昇する能力：器用度");
  const auto lines = Lines(WithDice(Sixes(20, 6), [](GameCall& call) { return HeroProofRolls(call.dice, 20); }));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "【ＺＲ２勇者の証効果適用】 試行回数：20回");
  EXPECT_EQ(lines[4], "[精神力][精神力][精神力][精神力][精神力]");
}

TEST(ImpurityRoll, ModifierShownInBothPlacesOnlyWhenPositive) {
  TestFolder folder;
  folder.WriteData("impurity.tsv", {"14\t穢れ14", "21\t穢れ21-25"});
  struct Case {
    int modifier;
    DiceList dice;
    const char* line;
  };
  const Case cases[] = {
      {3, D6({4, 5}), "2d+3 = [4,5]+3 = 12 (痣ができる(痣+1))"},
      {0, D6({1, 1}), "2d = [1,1] = 2 (特になし)"},
      {-2, D6({4, 4}), "2d = [4,4] = 8 (小さな角が生える/伸びる(角+1))"},
      {2, D6({6, 6}), "2d+2 = [6,6]+2 = 14 (穢れ14)"},
      {10, D6({6, 6}), "2d+10 = [6,6]+10 = 22 (穢れ21-25)"},
      {14, D6({6, 6}), "2d+14 = [6,6]+14 = 26 (皮膚が腐れ落ち始める。穢れ+3)"},
      {INT_MAX, D6({6, 6}), "2d+2147483647 = [6,6]+2147483647 = 2147483659 (皮膚が腐れ落ち始める。穢れ+3)"},
  };
  ForEachCase(cases, &Case::line, [&](const Case& c) {
    EXPECT_EQ(WithDice(folder, c.dice, [&](GameCall& call) { return ImpurityRoll(call, c.modifier); }), c.line);
  });
}

TEST(FairyMischief, TablesAndComposedRows) {
  TestFolder folder;
  folder.WriteData("fairy.tsv", {"B\t2\t3\t妖精B2-3", "C\t10\t12\t妖精C10-12"});
  struct Case {
    char16_t letter;
    DiceList dice;
    const char* text;
  };
  const Case cases[] = {
      {u'A', D6({3, 4}), "うきうきした気持ちになる。他には何も起こらない。"},
      {u'a', D6({6, 6}), "１日の間、性転換する。妖精郷同化度+1"},
      {u'B', D6({1, 1}), "妖精B2-3"},
      {u'c', Join({D6({3, 3}), {{3, 3}}}), "１日の間、お尻が太陽のように光輝く。暗い場所では明かりになるが隠密判定に必ず失敗"},
      {u'C', Join({D6({4, 5}), D6({5})}), "１日の間、小妖精がつきまといマーチ(移動速度24)を歌い続ける。達成値は17"},
      {u'C', D6({5, 6}), "妖精C10-12"},
      {u'D', D6({2, 3}), "光の樹にワープする。1TB経過。道はつながらない"},
      {u'E', D6({3, 4}), "優しい気持ちになる。他には何も起こらない"},
      {u'e', D6({6, 5}), "１日の間シェイドの姿になり、妖精として認識される。効果中はアビリティ【心の闇】が使える"},
      {u'F', D6({1, 1}), ""},
  };
  ForEachCase(cases, &Case::text, [&](const Case& c) {
    EXPECT_EQ(WithDice(folder, c.dice, [&](GameCall& call) { return FairyMischief(call, c.letter); }), c.text);
  });
}

// The impurity table's bands and the fairy tables' bands, whatever is filled in; a row
// a folder gives in full is real.
TEST(ImpurityFairyData, TablesKeepTheirBands) {
  DataView builtIn;
  const std::vector<std::pair<std::string, int>> sizes = {
      {"穢れ表", 12},           {"妖精のいたずら表A", 7}, {"妖精のいたずら表B", 7},
      {"妖精のいたずら表C", 6}, {"妖精のいたずら表D", 7}, {"妖精のいたずら表E", 7}};
  EXPECT_EQ(TableSizes(ImpurityFairyRowCounts(builtIn)), sizes);

  TestFolder folder;
  folder.WriteData("fairy.tsv", {"B\t2\t3\t妖精B2-3", "B\t4\t5\t妖精B4-5", "B\t6\t6\t妖精B6", "B\t7\t7\t妖精B7",
                                 "B\t8\t8\t妖精B8", "B\t9\t10\t妖精B9-10", "B\t11\t12\t妖精B11-12"});
  DataView data(folder.engine().DataFolder());
  EXPECT_EQ(CountOf(ImpurityFairyRowCounts(data), "妖精のいたずら表B").real, 7);
  for (const DataTableBase* table : DataTables()) EXPECT_TRUE(table->Check(folder.engine().DataFolder()).empty());
}

}  // namespace
}  // namespace zr2::test
