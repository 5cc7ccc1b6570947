/*
 * Checks the reply text of several dice tables: urge values, brands, bad ends, the word-driven
 * table command, lady names, flower language and divination. Each check scripts its dice through
 * test::Rolled and compares the whole reply, so any change in the dice a table draws or in its
 * wording shows up. Some tests write TSV rows into a TestFolder's data to add or replace rows. A
 * "?" in a field leaves that part unfilled, and the reply shows a 〈未収録:…〉 marker in its place. The
 * last test checks table sizes and how unfilled rows are counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DiceHelpers.h"
#include "TableCounts.h"
#include "commands/OtherTables.h"

namespace zr2 {
namespace {

using test::D6s;
using test::Rolled;
using test::U8;

// Twelve dice are paired in order and each pair is summed: 3+4=7, 1+1=2, 2+2=4, 6+5=11, 1+3=4,
// 5+5=10.
TEST(UrgeValues, SixPairsAndTheUrge) {
  EXPECT_EQ(Rolled(D6s({3, 4, 1, 1, 2, 2, 6, 5, 1, 3, 5, 5}), RollUrgeValues),
            "[3,4],[1,1],[2,2],[6,5],[1,3],[5,5]=[7,2,4,11,4,10](衝動 19)");
  EXPECT_EQ(Rolled(D6s({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}), RollUrgeValues),
            "[3,3],[3,3],[3,3],[3,3],[3,3],[3,3]=[6,6,6,6,6,6](衝動 15)");
}

// A leading [1,1] makes the roll go on with further pairs, as the longer scripts show. Each script
// lists exactly the dice the roll takes, and the last four cases give one, none or two brands.
TEST(Brands, OrdinaryDoubleOneAndDoubleSix) {
  const auto hp = [](GameCall& call) { return RollBrand(call, DetatokoSide::HP); };
  const auto mp = [](GameCall& call) { return RollBrand(call, DetatokoSide::MP); };
  EXPECT_EQ(Rolled(D6s({6, 6}), hp), "[6,6]【烙印】を受けなかった");
  EXPECT_EQ(Rolled(D6s({3, 4}), hp), "[3,4] -> 衝撃");
  EXPECT_EQ(Rolled(D6s({5, 6}), hp), "[5,6] -> 軽傷");
  EXPECT_EQ(Rolled(D6s({1, 1, 6, 6, 2, 2}), mp), "[1,1][6,6][2,2] -> 号泣");
  EXPECT_EQ(Rolled(D6s({1, 1, 1, 1, 6, 6}), mp), "[1,1][1,1][6,6] -> 【烙印】を受けなかった");
  EXPECT_EQ(Rolled(D6s({1, 1, 2, 3, 6, 6}), hp), "[1,1][2,3][6,6] -> 衰弱");
  EXPECT_EQ(Rolled(D6s({1, 1, 1, 2, 4, 4}), hp), "[1,1][1,2][4,4] -> 痛手,疲労");
}

// Bad-end rows are chosen by two dice for either side; [1,1] and [6,6] are the ends of the table.
TEST(BadEnds, RowsAndTheRowWithoutAName) {
  EXPECT_EQ(Rolled(D6s({1, 1}), [](GameCall& call) { return RollBadEnd(call, DetatokoSide::HP); }),
            "[1,1]【死亡】強制的に退場する。次セッション参加時、クラス１つを『モンスター』か『暗黒』に変更");
  EXPECT_EQ(Rolled(D6s({6, 6}), [](GameCall& call) { return RollBadEnd(call, DetatokoSide::MP); }),
            "[6,6]それでもまだ諦めない！あなたはバッドエンドを迎えなかった。あなたは気力の【烙印】を１つ打ち消してよい。");
}

// Words are matched without regard to case or order ("DOWN Hp", "HPe"). An unknown side, word or
// table gives an empty reply with no dice scripted.
TEST(DetatokoCommand, WordsChooseTheTableAndSide) {
  EXPECT_TRUE(Rolled(D6s({1, 1}), [](GameCall& call) { return DetatokoTableCommand(call, u"be m"); }).starts_with("[1,1]【自害】"));
  EXPECT_EQ(Rolled(D6s({3, 4}), [](GameCall& call) { return DetatokoTableCommand(call, u"DOWN Hp"); }), "[3,4] -> 衝撃");
  EXPECT_EQ(Rolled(D6s({3, 4}), [](GameCall& call) { return DetatokoTableCommand(call, u"md"); }), "[3,4] -> 葛藤");
  EXPECT_TRUE(Rolled(D6s({6, 6}), [](GameCall& call) { return DetatokoTableCommand(call, u"HPe"); }).starts_with("[6,6]【まだ立ち上がる】"));
  EXPECT_EQ(Rolled({}, [](GameCall& call) { return DetatokoTableCommand(call, u"down x"); }), "");
  EXPECT_EQ(Rolled({}, [](GameCall& call) { return DetatokoTableCommand(call, u"dead"); }), "");
  EXPECT_EQ(Rolled({}, [](GameCall& call) { return DetatokoTableCommand(call, u"xyz"); }), "");
}

// Each value of 100 in the dice pairs is the sides of one die, so a full name takes two d100:
// surname first, then given name. Data rows are table, row, name and reading; a "?" name leaves
// the row unfilled and drops its reading too.
TEST(Ojousama, NamesAndMissingRows) {
  test::TestFolder folder;
  folder.WriteData("ojousama_names.tsv", {"名前\t37\t麗子\tれいこ", "名前\t38\t?\tかな"});
  EXPECT_EQ(Rolled({{100, 2}, {100, 1}}, [](GameCall& call) { return RollLadyName(call, LadyName::Full); }),
            "[2,1] = 相原　愛衣（あいはら　あい）");
  EXPECT_EQ(Rolled({{100, 1}}, [](GameCall& call) { return RollLadyName(call, LadyName::Surname); }), "[1] = 相澤（あいざわ）");
  EXPECT_EQ(Rolled(folder, {{100, 37}}, [](GameCall& call) { return RollLadyName(call, LadyName::GivenName); }),
            "[37] = 麗子（れいこ）");
  // A name nobody has shows its marker and no reading.
  EXPECT_EQ(Rolled(folder, {{100, 38}}, [](GameCall& call) { return RollLadyName(call, LadyName::GivenName); }),
            "[38] = 〈未収録:お嬢様名前表 38〉（）");
}

// Data columns are row, flower, words and fortune. The fortune follows a \r\n on its own line.
TEST(FlowerLanguage, RowsAndMissingParts) {
  test::TestFolder folder;
  folder.WriteData("flower_language.tsv", {"100\tクロッカス\t「信頼」\t運勢100", "99\t花99\t「花言葉99」\t?", "50\t?\t「花言葉50」\t運勢50"});
  EXPECT_EQ(Rolled({{100, 1}}, RollFlowerLanguage),
            "[1]アイリス:「吉報」「愛」「情熱」\r\nいつでも希望を忘れない。望めば必ず報われると知っているから。"
            "なにも悲しむことはない。泣くことは諦めだとわかっているから。");
  EXPECT_EQ(Rolled(folder, {{100, 100}}, RollFlowerLanguage), "[100]クロッカス:「信頼」\r\n運勢100");
  // Without its fortune a row shows the rest and the marker; without its flower, the marker alone.
  EXPECT_EQ(Rolled(folder, {{100, 99}}, RollFlowerLanguage), "[99]花99:「花言葉99」\r\n〈未収録:花言葉表 99〉");
  EXPECT_EQ(Rolled(folder, {{100, 50}}, RollFlowerLanguage), "[50]〈未収録:花言葉表 50〉");
}

// Only the full title gives an index; a partial title gives -1. Data columns are index, entry,
// threshold and text. For index 0, total 7 gives the HP6 entry and 9 the second entry. The file's
// threshold of 17 makes 17 pick entry 4, while 18 and above reach entry 5. A critical ("C", or
// "(C)" in a full roll text) gives entry 5 even at total 0. A fumble ("f", or the \x02-marked １ゾロ)
// gives the penalty text even at total 30.
TEST(Divination, ThresholdsCriticalsAndFumbles) {
  EXPECT_EQ(DivinationIndex(u"幸運の星の導きを知る"), 0);
  EXPECT_EQ(DivinationIndex(u"無色なる不備の幻影"), 23);
  EXPECT_EQ(DivinationIndex(u"幸運"), -1);
  // Index 1 has only its last threshold (16); entry 4 of index 0 has its text.
  test::TestFolder folder;
  folder.WriteData("divination.tsv", {"0\t4\t17\t効果あり4", "1\t1\t?\t手指1", "1\t2\t?\t手指2", "1\t3\t?\t手指3",
                                      "1\t4\t?\t手指4", "1\t5\t16\t手指5"});
  DataView data(folder.engine().DataFolder());
  const std::string entry2 = "効果なし。代償：MP3";
  const std::string entry5 = "効果あり。ラッキーカラーやアイテムを身に着けている場合、1度だけ任意の判定値+1。代償：MP3";
  EXPECT_EQ(U8(DivinationResult(data, 0, u"", 9)), entry2);
  EXPECT_EQ(U8(DivinationResult(data, 0, u"", 18)), entry5);
  EXPECT_EQ(U8(DivinationResult(data, 0, u"", 30)), entry5);
  EXPECT_EQ(U8(DivinationResult(data, 0, u"", 7)), "効果なし。代償：HP6");
  EXPECT_EQ(U8(DivinationResult(data, 0, u"", 17)), "効果あり4");
  EXPECT_EQ(U8(DivinationResult(data, 0, u"C", 0)), entry5);
  EXPECT_EQ(U8(DivinationResult(data, 0, u"f", 30)), "効果なし。翌日まで占者の全ての行為判定に-1のペナルティ");
  EXPECT_EQ(U8(DivinationResult(data, 0, u"[5,6][4,2](C) = 17", 17)), entry5);
  EXPECT_EQ(U8(DivinationResult(data, 0, u"[1,1]\x02(１ゾロ)\x02 = 2", 2)), "効果なし。翌日まで占者の全ての行為判定に-1のペナルティ");
  // Above the last threshold the last entry is certain; below it the thresholds nobody has leave the
  // entry open, and the marker says so.
  EXPECT_EQ(U8(DivinationResult(data, 1, u"", 30)), "手指5");
  // Total 10 is below the only known threshold of 16, and the earlier thresholds are unknown, so
  // no entry can be chosen.
  EXPECT_EQ(U8(DivinationResult(data, 1, u"", 10)), "〈未収録:幸運は手指を助ける 目標値〉");
}

// Two name tables and the flowers of 100 rows each, and the 24 divination tables, however full; a
// row given in full is real, one without its fortune is not.
TEST(OtherTables, TablesKeepTheirSizeAndCountFilledRows) {
  // A default DataView holds the built-in rows only.
  DataView builtIn;
  const std::vector<std::pair<std::string, int>> sizes = test::TableSizes(OtherTableRowCounts(builtIn));
  // Three name and flower tables, then one count for each of the 24 divination tables.
  ASSERT_EQ(sizes.size(), 3u + 24u);
  EXPECT_EQ(sizes[0], (std::pair<std::string, int>("お嬢様苗字表", 100)));
  EXPECT_EQ(sizes[1], (std::pair<std::string, int>("お嬢様名前表", 100)));
  EXPECT_EQ(sizes[2], (std::pair<std::string, int>("花言葉表", 100)));
  int divination = 0;
  for (size_t i = 3; i < sizes.size(); ++i) divination += sizes[i].second;
  // The divination tables hold 185 rows between them.
  EXPECT_EQ(divination, 185);

  // The two folders differ only in whether row 50 has its fortune.
  test::TestFolder full, partial;
  full.WriteData("flower_language.tsv", {"50\t花50\t「花言葉50」\t運勢50"});
  partial.WriteData("flower_language.tsv", {"50\t花50\t「花言葉50」\t?"});
  DataView fullData(full.engine().DataFolder()), partialData(partial.engine().DataFolder());
  // The two counts are compared through their real and missing fields, so a row without its
  // fortune is not counted as a full one.
  test::ExpectOneRowMoved(test::CountOf(OtherTableRowCounts(fullData), "花言葉表"),
                          test::CountOf(OtherTableRowCounts(partialData), "花言葉表"), &TableRowCount::real,
                          &TableRowCount::missing);
}

}  // namespace
}  // namespace zr2
