/*
 * Checks the row counts the content tables report: their names, sizes and order, and how a row's
 * fields decide whether it counts as real, partial or missing. CountsIn reads the counts through a
 * DataView on a TestFolder's data folder, so each test sees only the rows it wrote there. The last
 * test pins the names and codes of the LL treasure category and rule enums.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TableCounts.h"
#include "TestFolder.h"
#include "tables/LLTreasureTables.h"
#include "tables/RowCounts.h"

namespace zr2 {
namespace {

using test::U8;

std::vector<TableRowCount> CountsIn(test::TestFolder& folder) {
  DataView data(folder.engine().DataFolder());
  return ContentTableRowCounts(data);
}

// Every table keeps the size its dice need, in the order a game master sees them listed.
TEST(TableData, EveryTableKeepsItsSizeAndPlace) {
  // Built without a folder, unlike the DataView in CountsIn.
  DataView data;
  // Each LL table holds the 36 d66 cells. トレジャードロップ表A holds 72, which matches the d72 draws its
  // rolls take.
  const std::vector<std::pair<std::string, int>> expected = {
      {"LL-A1", 36}, {"LL-A2", 36}, {"LL-A3", 36}, {"LL-B1", 36}, {"LL-B2", 36}, {"LL-C", 36}, {"LL-D", 36},
      {"LL-E", 36}, {"LL-F", 36}, {"LL-G", 36}, {"LL-H", 36}, {"LL-I", 36}, {"LL-J", 36}, {"LL-K", 36},
      {"トレジャードロップ表A", 72}, {"トレジャードロップ表B", 36}, {"トレジャードロップ表C", 36},
      {"トレジャードロップ表D", 36}, {"トレジャードロップ表E", 36}, {"トレジャードロップ表F", 36},
      {"トレジャードロップ表G", 12}, {"トレジャードロップ表H", 12}, {"トレジャードロップ表I", 12},
      {"トレジャードロップ表J", 12}, {"トレジャードロップ表K", 12}, {"トレジャードロップ表L", 24},
      {"ミストキャッスル宝物$", 11}, {"ミストキャッスル宝物$$(1-3)", 11}, {"ミストキャッスル宝物$$(4-6)", 11},
      {"ミストキャッスル宝物$$$(1-3)", 11}, {"ミストキャッスル宝物$$$(4-6)", 11},
      {"カースドランド宝物$", 11}, {"カースドランド宝物$$", 10}, {"カースドランド宝物$$$", 9},
      {"魔剣決定表(1-4)", 11}, {"魔剣決定表(5-6)", 11},
      {"ミストグレイヴ宝物$", 11}, {"ミストグレイヴ宝物$$", 11}, {"ミストグレイヴ宝物$$$", 11},
      {"ミストキャッスル闘技場の宝物", 6}, {"勲章表", 10}, {"ダメージボーナス表", 6},
      {"ヴァイスシティ宝物 品物", 36}, {"ヴァイスシティ宝物 品質", 6}, {"ヴァイスシティ宝物 状態", 6},
      {"ヴァイスシティ罠", 18},
      {"トラップ表A", 6}, {"トラップ表B", 6}, {"トラップ表C", 6}, {"呪い表", 18}, {"バニッシュ表", 3},
      {"絡み部位表", 6}, {"部位表", 18}, {"魔神化表", 18}, {"カースドランド変異表", 36},
  };
  EXPECT_EQ(test::TableSizes(ContentTableRowCounts(data)), expected);
}

// A table a game master fills in row by row, in d66 order or by position, has every row real: the
// keys a folder gives are the table's own, and none is left out.
TEST(TableData, FilledTablesCountEveryRowReal) {
  test::TestFolder folder;
  std::vector<std::string> ll, drop;
  // Every d66 key fills LL-B2 and positions 1 to 24 fill トレジャードロップ表L, each row with a name and
  // every other field.
  for (int roll : test::D66Rolls()) ll.push_back("B2\t" + std::to_string(roll) + "\t品" + std::to_string(roll) + "\t100\tソードA\t1\t-\t0");
  for (int position = 1; position <= 24; ++position)
    drop.push_back("L\t" + std::to_string(position) + "\t品" + std::to_string(position) + "\t100\t-\t1");
  folder.WriteData("ll_treasure.tsv", ll);
  folder.WriteData("treasure_drop.tsv", drop);
  const std::vector<TableRowCount> counts = CountsIn(folder);
  for (const char* table : {"LL-B2", "トレジャードロップ表L"}) {
    const TableRowCount count = test::CountOf(counts, table);
    // No row of a table filled this way may count as partial or missing.
    EXPECT_EQ(count.partial + count.missing, 0) << table;
  }
  // Every data table's Check reports nothing on these files.
  for (const DataTableBase* table : DataTables()) EXPECT_TRUE(table->Check(folder.engine().DataFolder()).empty());
}

// A row counts by what it holds: in full it is real, with only its name partial, without a name
// missing; each table counts only its own rows.
TEST(TableData, RowsCountByWhatTheyHold) {
  test::TestFolder full, named, unnamed;
  // Row L-24 in three states: every field given, only the name with ? after it, and ? for the name
  // with the rest given.
  full.WriteData("treasure_drop.tsv", {"L\t24\tL-24の品\t500\t-\t18"});
  named.WriteData("treasure_drop.tsv", {"L\t24\tL-24の品\t?\t?\t?"});
  unnamed.WriteData("treasure_drop.tsv", {"L\t24\t?\t500\t-\t18"});
  full.WriteData("ll_treasure.tsv", {"B2\t23\t試しの剣\t500\tソードA\t12\t1\t100"});
  unnamed.WriteData("ll_treasure.tsv", {"B2\t23\t?\t500\tソードA\t12\t1\t100"});
  const std::vector<TableRowCount> fullCounts = CountsIn(full), namedCounts = CountsIn(named),
                                   unnamedCounts = CountsIn(unnamed);
  const auto drop = [](const std::vector<TableRowCount>& counts) { return test::CountOf(counts, "トレジャードロップ表L"); };
  // Dropping the fields after the name moves one row from real to partial, and dropping the name
  // too moves it on to missing. For LL-B2, a ? name alone moves it from real straight to missing.
  test::ExpectOneRowMoved(drop(fullCounts), drop(namedCounts), &TableRowCount::real, &TableRowCount::partial);
  test::ExpectOneRowMoved(drop(namedCounts), drop(unnamedCounts), &TableRowCount::partial, &TableRowCount::missing);
  test::ExpectOneRowMoved(test::CountOf(fullCounts, "LL-B2"), test::CountOf(unnamedCounts, "LL-B2"), &TableRowCount::real,
                          &TableRowCount::missing);
  // Tables these rows do not belong to keep the same real count.
  for (const char* table : {"LL-B1", "トレジャードロップ表K"})
    EXPECT_EQ(test::CountOf(fullCounts, table).real, test::CountOf(unnamedCounts, table).real) << table;
}

TEST(TableData, CategoryNamesAndRuleCodes) {
  // The none members have empty texts, not names.
  EXPECT_EQ(U8(std::u16string(CategoryName(LLTreasureCategory::dcNone))), "");
  EXPECT_EQ(U8(std::u16string(CategoryName(LLTreasureCategory::dcAxBKaramiS))), "アックスB/絡みS");
  EXPECT_EQ(U8(std::u16string(CategoryName(LLTreasureCategory::dcExhcange))), "換金物");
  EXPECT_EQ(U8(std::u16string(CategoryName(LLTreasureCategory::dcLinkageSS))), "絡みSS");
  // The underlying value is pinned at 87.
  EXPECT_EQ(static_cast<int>(LLTreasureCategory::dcLinkageSS), 87);
  EXPECT_EQ(U8(std::u16string(RuleCode(LLTreasureRule::ltRuleNone))), "");
  EXPECT_EQ(U8(std::u16string(RuleCode(LLTreasureRule::ltRule1))), "1");
  EXPECT_EQ(U8(std::u16string(RuleCode(LLTreasureRule::ltRuleLL))), "LL");
}

}  // namespace
}  // namespace zr2
