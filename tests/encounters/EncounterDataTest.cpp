#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TableCounts.h"
#include "TestFolder.h"
#include "encounters/EncounterGrids.h"
#include "encounters/MonsterPages20.h"
#include "encounters/MonsterPages25.h"
#include "tables/UrgeRows.h"

namespace zr2 {
namespace {

using test::CountOf;
using test::ExpectOneRowMoved;
using test::TestFolder;
using test::U8;

std::vector<TableRowCount> AllCounts(DataView& data) {
  std::vector<TableRowCount> counts = EncounterTableRowCounts(data);
  for (TableRowCount& c : ViceCityTableRowCounts(data)) counts.push_back(c);
  counts.push_back(ZR2EnemyPageRowCount(data));
  counts.push_back(ZR25EnemyPageRowCount(data));
  counts.push_back(UrgeTableRowCount(data));
  return counts;
}

// Every grid keeps the cells its dice reach, however many are filled in; every monster ID has its
// page row, besides the pages found by name.
TEST(EncounterData, TablesKeepTheirShape) {
  std::map<std::string, int> expected;
  for (const char* c : {"蛮族", "動物", "植物", "アンデッド", "魔法生物", "幻獣", "人族"}) expected[std::string("ミストキャッスル ") + c] = 7 * 8;
  for (const char* c : {"蛮族", "動物", "植物", "アンデッド", "魔動機", "魔法生物", "妖精", "魔神", "幻獣", "人族"})
    expected[std::string("カースドランド ") + c] = 14 * 8;
  for (const char* c : {"蛮族", "水辺", "遺跡", "墳墓", "悪党", "魔窟"}) expected[std::string("ミストグレイヴ ") + c] = 11 * 8;
  for (const char* t : {"山岳", "森林", "荒れ地", "渓谷", "台地", "沼地", "湖畔", "遺跡"})
    for (int s = 1; s <= 3; ++s) expected[std::string("エターナルエンパイア ") + t + std::to_string(s)] = 10 * 3;
  for (const char* r : {"遺跡の蛮族", "遺跡の動植物", "遺跡の幻獣", "遺跡のアンデッド", "遺跡の魔法生物", "遺跡の魔神"})
    expected[std::string("エターナルエンパイア ") + r] = 14;
  expected["ヴァイスシティ 蛮族"] = 6 * 6;
  for (const char* c : {"動物", "植物", "アンデッド", "魔法生物", "魔動機", "幻獣", "魔神", "人族"})
    expected[std::string("ヴァイスシティ ") + c] = 6 * 3;
  expected["衝動表"] = 5 * 11;

  DataView data;
  std::map<std::string, int> actual;
  for (const auto& [table, size] : test::TableSizes(AllCounts(data))) actual[table] = size;
  EXPECT_GE(actual["魔物ページ"], 375);
  EXPECT_GE(actual["ヴァイスシティ 魔物ページ"], 64);
  actual.erase("魔物ページ");
  actual.erase("ヴァイスシティ 魔物ページ");
  EXPECT_EQ(actual, expected);
  // The urge table is complete.
  EXPECT_EQ(CountOf(AllCounts(data), "衝動表").real, 55);
}

// A cell with its monster's ID and count is real, one with only the monster's name partial, one with
// neither missing; a page likewise, by its book and page or only its name.
TEST(EncounterData, CellsAndPagesCountByWhatTheyHold) {
  TestFolder full, named, unnamed;
  full.WriteData("mist_grave_encounters.tsv", {"墳墓\t5\t3\t0\t2\tコボルド"});
  named.WriteData("mist_grave_encounters.tsv", {"墳墓\t5\t3\t?\t2\tコボルド"});
  unnamed.WriteData("mist_grave_encounters.tsv", {"墳墓\t5\t3\t?\t2\t?"});
  full.WriteData("vice_city_monster_pages.tsv", {"7\t試しの魔物\t1\t100"});
  named.WriteData("vice_city_monster_pages.tsv", {"7\t試しの魔物\t?\t?"});
  unnamed.WriteData("vice_city_monster_pages.tsv", {"7\t?\t1\t?"});
  const auto counts = [](TestFolder& folder) {
    DataView data(folder.engine().DataFolder());
    return AllCounts(data);
  };
  const std::vector<TableRowCount> fullCounts = counts(full), namedCounts = counts(named), unnamedCounts = counts(unnamed);
  for (const char* table : {"ミストグレイヴ 墳墓", "ヴァイスシティ 魔物ページ"}) {
    ExpectOneRowMoved(CountOf(fullCounts, table), CountOf(namedCounts, table), &TableRowCount::real, &TableRowCount::partial);
    ExpectOneRowMoved(CountOf(namedCounts, table), CountOf(unnamedCounts, table), &TableRowCount::partial,
                      &TableRowCount::missing);
  }
}

}  // namespace
}  // namespace zr2
