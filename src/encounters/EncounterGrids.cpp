/*
 * Holds the built-in encounter tables of three grid scenarios, plus the terrain tables and the
 * ruin lists, all generated from include files. Static asserts check at compile time that each
 * generated array lists its rows in the order the lookups assume. Each array is also wrapped in a
 * DataTable with its key list and a row check, and that table's Rows(data) supplies the rows a
 * lookup indexes. The cell functions turn a row into an EncounterCell, and the row-count functions
 * walk every cell of every table to tally how many are known, partial or missing.
 */
#include "encounters/EncounterGrids.h"

#include "text/DataOverlay.h"
#include "text/IntegerText.h"

#include <iterator>

namespace zr2 {
namespace {

using GridRow = EncounterGrid::Row;

constexpr std::u16string_view kMistCastleCategories[] = {u"蛮族",     u"動物", u"植物", u"アンデッド",
                                                         u"魔法生物", u"幻獣", u"人族"};
constexpr std::u16string_view kCursedLandCategories[] = {u"蛮族",     u"動物", u"植物", u"アンデッド", u"魔動機",
                                                         u"魔法生物", u"妖精", u"魔神", u"幻獣",       u"人族"};
constexpr std::u16string_view kMistGraveCategories[] = {u"蛮族", u"水辺", u"遺跡", u"墳墓", u"悪党", u"魔窟"};

constexpr GridRow kMistCastleRows[] = {
#include "mist_castle_encounters.inc"
};
constexpr GridRow kCursedLandRows[] = {
#include "cursed_land_encounters.inc"
};
constexpr GridRow kMistGraveRows[] = {
#include "mist_grave_encounters.inc"
};

constexpr EncounterGrid kMistCastle(u"ミストキャッスル", kMistCastleCategories, 1, 7, kMistCastleRows);
constexpr EncounterGrid kCursedLand(u"カースドランド", kCursedLandCategories, 2, 15, kCursedLandRows);
constexpr EncounterGrid kMistGrave(u"ミストグレイヴ", kMistGraveCategories, 2, 12, kMistGraveRows);
static_assert(kMistCastle.InOrder(), "mist_castle_encounters.tsv is out of order");
static_assert(kCursedLand.InOrder(), "cursed_land_encounters.tsv is out of order");
static_assert(kMistGrave.InOrder(), "mist_grave_encounters.tsv is out of order");

struct TerrainRow {
  bool known;
  std::u16string_view terrain;
  int subTable;
  int level;
  int group;
  int id;
  int count;
  std::u16string_view name;
};
constexpr TerrainRow kTerrainRowsData[] = {
#include "eternal_empire_terrain.inc"
};

// Flattens terrain, sub-table, row and group in that order, with the group varying fastest: index
// = ((terrain * kTerrainSubTables + subTable) * kTerrainRows + row) * kTerrainGroups + group.
// TerrainIndex(number of tables, 0, 0, 0) is therefore the number of rows the data must hold.
constexpr size_t TerrainIndex(int terrain, int subTable, int row, int group) {
  return ((static_cast<size_t>(terrain) * kTerrainSubTables + subTable) * kTerrainRows + row) * kTerrainGroups + group;
}

// Each row must name its terrain table, number its sub-table and group from 1, and carry the
// table's offset plus its row index as its level, so TerrainCell's zero-based indices land on the
// matching row.
constexpr bool TerrainInOrder() {
  if (std::size(kTerrainRowsData) != TerrainIndex(std::size(kTerrainTables), 0, 0, 0)) return false;
  for (int t = 0; t < static_cast<int>(std::size(kTerrainTables)); ++t)
    for (int s = 0; s < kTerrainSubTables; ++s)
      for (int r = 0; r < kTerrainRows; ++r)
        for (int g = 0; g < kTerrainGroups; ++g) {
          const TerrainRow& row = kTerrainRowsData[TerrainIndex(t, s, r, g)];
          if (row.terrain != kTerrainTables[t].name || row.subTable != s + 1 ||
              row.level != kTerrainTables[t].offset + r || row.group != g + 1)
            return false;
        }
  return true;
}
static_assert(TerrainInOrder(), "eternal_empire_terrain.tsv is out of order");

struct RuinRow {
  bool known;
  std::u16string_view list;
  int level;
  int id;
  std::u16string_view name;
};
constexpr RuinRow kRuinRows[] = {
#include "eternal_empire_ruins.inc"
};
constexpr int kRuinLevels = kRuinLastLevel - kRuinFirstLevel + 1;

// Ruin rows are ordered list by list: row i belongs to list i / kRuinLevels at level
// kRuinFirstLevel + i % kRuinLevels, which is the layout RuinCell indexes with its one-based type.
constexpr bool RuinsInOrder() {
  if (std::size(kRuinRows) != std::size(kRuinLists) * kRuinLevels) return false;
  for (size_t i = 0; i < std::size(kRuinRows); ++i)
    if (kRuinRows[i].list != kRuinLists[i / kRuinLevels] ||
        kRuinRows[i].level != kRuinFirstLevel + static_cast<int>(i % kRuinLevels))
      return false;
  return true;
}
static_assert(RuinsInOrder(), "eternal_empire_ruins.tsv is out of order");

// Counts are added up when groups meet, so they stay small.
std::string CheckCell(int id, int count) {
  // -1 is allowed for both id and count. An empty string means the row passes; otherwise the
  // returned message describes the value out of range.
  if (id < -1 || id > 9999) return "the monster id is -1 (nobody) or 0-9999";
  if (count < -1 || count > 99) return "the count is 0-99";
  return {};
}
std::string CheckGridRow(const GridRow& row) { return CheckCell(row.id, row.count); }
std::string CheckTerrainRow(const TerrainRow& row) { return CheckCell(row.id, row.count); }
// Ruin rows carry no count, so the check is given 1.
std::string CheckRuinRow(const RuinRow& row) { return CheckCell(row.id, 1); }

const DataTable<GridRow, 6> kMistCastleData(kMistCastleRows,
#include "mist_castle_encounters.keys.inc"
, CheckGridRow);
const DataTable<GridRow, 6> kCursedLandData(kCursedLandRows,
#include "cursed_land_encounters.keys.inc"
, CheckGridRow);
const DataTable<GridRow, 6> kMistGraveData(kMistGraveRows,
#include "mist_grave_encounters.keys.inc"
, CheckGridRow);
const DataTable<TerrainRow, 7> kTerrainData(kTerrainRowsData,
#include "eternal_empire_terrain.keys.inc"
, CheckTerrainRow);
const DataTable<RuinRow, 4> kRuinData(kRuinRows,
#include "eternal_empire_ruins.keys.inc"
, CheckRuinRow);

// The built-in array is matched by address to one of the grid tables, whose rows are then read
// through data. An array that matches none is returned as it is.
std::span<const GridRow> GridRows(DataView& data, std::span<const GridRow> builtIn) {
  for (const DataTable<GridRow, 6>* table : {&kMistCastleData, &kCursedLandData, &kMistGraveData})
    if (builtIn.data() == table->BuiltIn().data()) return table->Rows(data);
  return builtIn;
}

// A known cell counts as real. An unknown one counts as partial when it still has a name and a
// count of 0 or more, and as missing otherwise.
void Tally(TableRowCount& count, const EncounterCell& cell) {
  if (cell.known)
    ++count.real;
  else if (!cell.name.empty() && cell.count >= 0)
    ++count.partial;
  else
    ++count.missing;
}

}  // namespace

EncounterCell EncounterGrid::Cell(DataView& data, int category, int level, int column) const {
  const Row& row = GridRows(data, rows_)[Index(category, level, column)];
  return {row.known, row.id, row.count, row.name};
}

// One count per category, named by scenario and category, covering every level from the first to
// the last and every column from 1 to kColumns.
std::vector<TableRowCount> EncounterGrid::RowCounts(DataView& data) const {
  std::vector<TableRowCount> counts;
  for (size_t c = 0; c < categories_.size(); ++c) {
    TableRowCount& count = counts.emplace_back();
    count.table = std::u16string(scenario_) + u" " + std::u16string(categories_[c]);
    for (int level = firstLevel_; level <= lastLevel_; ++level)
      for (int column = 1; column <= kColumns; ++column) Tally(count, Cell(data, static_cast<int>(c), level, column));
  }
  return counts;
}

const EncounterGrid& MistCastleGrid() { return kMistCastle; }
const EncounterGrid& CursedLandGrid() { return kCursedLand; }
const EncounterGrid& MistGraveGrid() { return kMistGrave; }

EncounterCell TerrainCell(DataView& data, int terrain, int subTable, int row, int group) {
  const TerrainRow& found = kTerrainData.Rows(data)[TerrainIndex(terrain, subTable, row, group)];
  return {found.known, found.id, found.count, found.name};
}

EncounterCell RuinCell(DataView& data, int type, int level) {
  // type counts from 1 and level from kRuinFirstLevel, matching the order RuinsInOrder checks; the
  // cell's count is always 1.
  const RuinRow& row = kRuinData.Rows(data)[static_cast<size_t>((type - 1) * kRuinLevels + (level - kRuinFirstLevel))];
  return {row.known, row.id, 1, row.name};
}

// The counts come in a fixed order: each grid's categories, then every terrain sub-table named
// with its one-based number, then each ruin list.
std::vector<TableRowCount> EncounterTableRowCounts(DataView& data) {
  std::vector<TableRowCount> counts;
  for (const EncounterGrid* grid : {&kMistCastle, &kCursedLand, &kMistGrave})
    for (TableRowCount& count : grid->RowCounts(data)) counts.push_back(std::move(count));
  for (int t = 0; t < static_cast<int>(std::size(kTerrainTables)); ++t)
    for (int s = 0; s < kTerrainSubTables; ++s) {
      TableRowCount& count = counts.emplace_back();
      count.table = u"エターナルエンパイア " + std::u16string(kTerrainTables[t].name) + FormatInteger(s + 1);
      for (int r = 0; r < kTerrainRows; ++r)
        for (int g = 0; g < kTerrainGroups; ++g) Tally(count, TerrainCell(data, t, s, r, g));
    }
  for (int type = 1; type <= static_cast<int>(std::size(kRuinLists)); ++type) {
    TableRowCount& count = counts.emplace_back();
    count.table = u"エターナルエンパイア " + std::u16string(kRuinLists[type - 1]);
    for (int level = kRuinFirstLevel; level <= kRuinLastLevel; ++level) Tally(count, RuinCell(data, type, level));
  }
  return counts;
}

}  // namespace zr2
