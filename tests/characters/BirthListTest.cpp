/*
 * Tests ListBirths, which lists for a race code each birth row as a #make zr2 command with its job
 * and experience, grouped under rule-book banners. It also ties every listed command back to
 * MakeCharacter20. Further tests check the built-in birth data's tables and band counts, and how a
 * row's contents decide whether it counts as real or missing. WriteElfRows adds elf rows in a test
 * data file, some complete and two with fields given as '?'.
 */
#include <gtest/gtest.h>

#include <map>

#include "Cases.h"
#include "CharacterTestSupport.h"
#include "TableCounts.h"
#include "characters/BirthTables.h"
#include "characters/CharacterMaking.h"

namespace zr2::test {
namespace {

// The elf's rows nobody has here, filled in; II 5-6 stays known but for its bases, and IB 11-12 by
// its experience only.
void WriteElfRows(const TestFolder& folder) {
  // Fields are tab-separated: race, book, roll band, then the row's values, with '?' where a value
  // is unknown, then experience and source.
  folder.WriteData("births_other.tsv",
                   {BirthRow("エルフ", "II", "2-4"), BirthRow("エルフ", "II", "7"), BirthRow("エルフ", "II", "10-12"),
                    BirthRow("エルフ", "IB", "2-4"), BirthRow("エルフ", "IB", "5-6"), BirthRow("エルフ", "IB", "7"),
                    BirthRow("エルフ", "IB", "8-10"),
                    "エルフ\tII\t5-6\t野伏\tレンジャー Lv1 ＆ シューター Lv1\t?\t?\t?\t2000\ttest",
                    "エルフ\tIB\t11-12\t?\t?\t?\t?\t?\t2500\ttest"});
}

TEST(ListBirths, ElfListsEveryTableWithItsCommandsAndBanners) {
  TestFolder folder;
  WriteElfRows(folder);
  // In these lines, a book II row gets b2 followed by its band's first roll, and an IB row gets
  // b4. Example: II 10-12 gives b210 and IB 11-12 gives b411.
  const std::vector<std::string> expected = {
      "【ＺＲ２キャラクター職業リスト】 種族：エルフ",
      "[#make zr2 el b2]:剣士(フェンサー Lv1) 2500Exp",
      "[#make zr2 el b4]:射手(シューター Lv1) 2500Exp",
      "[#make zr2 el b6]:妖術使い(フェアリーテイマー Lv1) 2000Exp",
      "[#make zr2 el b7]:魔術師(ソーサラー Lv1) 2000Exp",
      "[#make zr2 el b8]:操霊術師(コンジャラー Lv1) 2000Exp",
      "[#make zr2 el b9]:神官(プリースト Lv1) 2000Exp",
      "[#make zr2 el b11]:薬師(セージ Lv1 ＆ レンジャー Lv1) 2000Exp",
      "　 　 ＜＜　 　 ルールブックII　 　 ＞＞",
      "[#make zr2 el b22]:エルフII-2-4(ファイター Lv1) 2000Exp",
      "[#make zr2 el b25]:野伏(レンジャー Lv1 ＆ シューター Lv1) 2000Exp",
      "[#make zr2 el b27]:エルフII-7(ファイター Lv1) 2000Exp",
      "[#make zr2 el b28]:戦士(ファイター Lv1 ／ グラップラー Lv1) 2000Exp",
      "[#make zr2 el b210]:エルフII-10-12(ファイター Lv1) 2000Exp",
      "　 　 ＜＜　 　イグニスブレイズ  　 ＞＞",
      "[#make zr2 el b42]:エルフIB-2-4(ファイター Lv1) 2000Exp",
      "[#make zr2 el b45]:エルフIB-5-6(ファイター Lv1) 2000Exp",
      "[#make zr2 el b47]:エルフIB-7(ファイター Lv1) 2000Exp",
      "[#make zr2 el b48]:エルフIB-8-10(ファイター Lv1) 2000Exp",
      // A row without its birth shows the marker alone.
      "[#make zr2 el b411]:〈未収録:生まれ表 エルフ IB 11-12〉",
  };
  // The list takes no dice, so the script is empty.
  EXPECT_EQ(Lines(WithDice(folder, {}, [](GameCall& call) { return ListBirths(call, u"el"); })), expected);
  // Only the word before a blank, full-width or not, names the race.
  EXPECT_EQ(Lines(WithDice(folder, {}, [](GameCall& call) { return ListBirths(call, u"エルフ　hm"); })), expected);
  // The word after the race code changes nothing.
  EXPECT_EQ(Lines(WithDice(folder, {}, [](GameCall& call) { return ListBirths(call, u"el hm"); })), expected);
}

TEST(ListBirths, GroupsAndBannersFollowTheRace) {
  TestFolder folder;
  folder.WriteData("births_other.tsv", {BirthRow("ドレイク", "BB", "2-4"), BirthRow("フィー", "IB", "10-12"), BirthRow("人間", "II", "2"),
                                        BirthRow("人間", "II", "12"), BirthRow("バルカン", "II", "7"), BirthRow("センティアン", "I", "2-4")});
  struct Case {
    const char16_t* code;
    size_t lines;
    std::vector<std::pair<size_t, std::string>> some;  // line number and text
  };
  // The second member is the exact line count, and each pair is a 0-based line index with its
  // text. Codes zz and empty both give the 17-line race code list, ad lists one [0] row, and me
  // gives a single line.
  const Case cases[] = {
      {u"dr", 18, {{6, "　 　 ＜＜　 　イグニスブレイズ  　 ＞＞"}, {12, "　 　 ＜＜　 　バルバロスブック  　 ＞＞"},
                   {13, "[#make zr2 dr b52]:ドレイクBB-2-4(ファイター Lv1) 2000Exp"}}},
      {u"fe", 12, {{6, "　 　 ＜＜　 　イグニスブレイズ  　 ＞＞"}, {11, "[#make zr2 fe b410]:フィーIB-10-12(ファイター Lv1) 2000Exp"}}},
      {u"hm", 28, {{9, "[#make zr2 hm b22]:人間II-2(ファイター Lv1) 2000Exp"}, {14, "[#make zr2 hm b27]:傭兵(ファイター Lv1) 2000Exp"},
                   {19, "[#make zr2 hm b212]:人間II-12(ファイター Lv1) 2000Exp"}}},
      // Two-book races have no banner; rule book II of バルカン lists rolls 2-7 only.
      {u"ba", 12, {{6, "[#make zr2 ba b22]:野伏(レンジャー Lv1) 2500Exp"}, {11, "[#make zr2 ba b27]:バルカンII-7(ファイター Lv1) 2000Exp"}}},
      {u"se2", 11, {{0, "【ＺＲ２キャラクター職業リスト】 種族：センティアン(イグニス系列)"},
                    {1, "[#make zr2 se2 b2]:センティアンI-2-4(ファイター Lv1) 2000Exp"}}},
      {u"ly", 11, {{10, "[#make zr2 ly b210]:神官(プリースト Lv1) 2000Exp"}}},
      {u"ad", 2, {{1, "[0]:冒険者(なし) 3000Exp"}}},
      {u"so", 1, {{0, "【ＺＲ２キャラクター職業リスト】 種族：ソレイユ"}}},
      {u"me", 1, {}},
      {u"zz", 17, {{0, "【ＺＲ２種族コード一覧】"}, {1, "人間： hm 　人間(冒険者生まれ) : ad"}, {10, "ラルヴァ： rv　ハイマン：hi"},
                   {16, "※種族の正式名でもきちんと生まれを出力できます"}}},
      {u"", 17, {}},
  };
  ForEachCase(cases, [](const Case& c) { return U8(c.code); }, [&](const Case& c) {
    const auto lines = Lines(WithDice(folder, {}, [&](GameCall& call) { return ListBirths(call, c.code); }));
    // The line count is asserted first so that the indexed checks never read past the end.
    ASSERT_EQ(lines.size(), c.lines);
    for (const auto& [at, text] : c.some) EXPECT_EQ(lines[at], text);
  });
}

// Every listed command, typed back, makes a character from exactly the row it lists.
TEST(ListBirths, ListedCommandsMakeTheirOwnRow) {
  // All 31 race codes whose lists are typed back.
  const char16_t* codes[] = {u"hm", u"el", u"dw", u"ta", u"ru", u"ni", u"lr", u"gr", u"dr", u"dt", u"lm",
                             u"lt", u"cb", u"sh", u"fe", u"fl", u"we", u"rv", u"hi", u"mi", u"dd", u"ba",
                             u"vl", u"dk", u"bs", u"li", u"ce", u"se1", u"se2", u"se3", u"ly"};
  RandomCall call;
  int checked = 0;
  for (const char16_t* code : codes) {
    for (const std::string& line : Lines(U8(ListBirths(call, code)))) {
      // Only command lines are checked; headings and banners are skipped.
      if (!line.starts_with("[#make zr2 ")) continue;
      SCOPED_TRACE(line);
      const size_t close = line.find("]:");
      // 11 is the length of "[#make zr2 ", so the command is the text up to "]:", such as el b25.
      const std::string command = line.substr(11, close - 11);
      const std::string row = line.substr(close + 2);
      const auto made = Lines(U8(MakeCharacter20(call, U16(command))));
      ASSERT_EQ(made.size(), 6u);
      if (row.starts_with("〈")) {
        EXPECT_NE(made[4].find("]" + row + "）"), std::string::npos);
      } else {
        // A row is split at its first '(' and its last ") ": birth before, job between, experience
        // after.
        const size_t open = row.find('('), shut = row.rfind(") ");
        const std::string birth = row.substr(0, open), job = row.substr(open + 1, shut - open - 1);
        EXPECT_NE(made[4].find("]" + birth + "）" + job), std::string::npos);
        // The length drops the trailing "Exp", so 野伏(…) 2000Exp gives 2000.
        EXPECT_TRUE(made[5].ends_with("：" + row.substr(shut + 2, row.size() - shut - 5)));
      }
      ++checked;
    }
  }
  // Each listed command is counted, and the total must equal every row of the 31 lists.
  EXPECT_EQ(checked, 408);  // the rows of all 31 lists
}

TEST(ListBirths, MakingFromTheListedElfRowUsesThatRow) {
  TestFolder folder;
  WriteElfRows(folder);
  const auto lines =
      Lines(WithDice(folder, Join({{{3, 1}}, Sixes(11, 2)}), [](GameCall& call) { return MakeCharacter20(call, u"el b25"); }));
  ASSERT_EQ(lines.size(), 6u);
  // A row without its base values prints them as none, and the marker says so.
  EXPECT_EQ(lines[1], "器用度 = [  ][ 4] =  4(+0)　　筋　 力 = [  ][ 2] =  2(+0)");
  EXPECT_EQ(lines[4], "（[II-5]野伏）レンジャー Lv1 ＆ シューター Lv1 〈未収録:生まれ表 エルフ II 5-6〉");
  EXPECT_EQ(lines[5], "　　　　　所持金：1200　　初期経験点：2000");
}

TEST(BirthData, EveryRowFitsATableAndEveryTableKeepsItsBands) {
  DataView data;
  // No built-in row may fall outside a known table.
  EXPECT_EQ(StrayBirthDataRows(data), std::vector<std::u16string>{});
  const std::vector<std::pair<std::string, int>> sizes = TableSizes(BirthTableRowCounts(data));
  EXPECT_EQ(sizes.size(), 101u);
  // bands.at throws for a table that is missing, so a missing table fails the test.
  const std::map<std::string, int> bands(sizes.begin(), sizes.end());
  const std::map<std::string, int> some = {
      {"生まれ表 人間 I", 7},      {"生まれ表 人間 II", 11},       {"生まれ表 人間 IB", 7},
      {"生まれ表 エルフ II", 5},   {"生まれ表 エルフ IB", 5},      {"生まれ表 バルカン II", 6},
      {"生まれ表 ドレイク BB", 5}, {"生まれ表 センティアン I", 5}, {"生まれ表 エルフ 2.5-I", 6},
      {"生まれ表 タビット 2.5-II", 4}, {"生まれ表 ティエンス 2.5-II", 5},
  };
  // Spot checks of the band counts of some tables, keyed by table name.
  for (const auto& [table, count] : some) EXPECT_EQ(bands.at(table), count) << table;
}

// A row given in full is real, one without a birth missing.
TEST(BirthData, RowsCountByWhatTheyHold) {
  TestFolder full, unnamed;
  full.WriteData("births_other.tsv", {BirthRow("エルフ", "IB", "7")});
  unnamed.WriteData("births_other.tsv", {"エルフ\tIB\t7\t?\t?\t?\t?\t?\t2000\ttest"});
  const auto count = [](TestFolder& folder) {
    DataView data(folder.engine().DataFolder());
    return CountOf(BirthTableRowCounts(data), "生まれ表 エルフ IB");
  };
  ExpectOneRowMoved(count(full), count(unnamed), &TableRowCount::real, &TableRowCount::missing);
}

}  // namespace
}  // namespace zr2::test
