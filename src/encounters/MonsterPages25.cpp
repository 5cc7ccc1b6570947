#include "encounters/MonsterPages25.h"

#include <iterator>

#include "encounters/MonsterPageLookup.h"
#include "text/DataOverlay.h"
#include "text/IntegerText.h"

namespace zr2 {
namespace {

constexpr MonsterPage25 kPages[] = {
#include "vice_city_monster_pages.inc"
};

constexpr bool PagesInOrder() {
  int index = 0;
  for (const MonsterPage25& page : kPages) {
    if (page.id >= 0 && page.id != index++) return false;
    if (page.RB != -1 && page.RB != 1 && page.RB != 4) return false;
  }
  return index == kZR25EnemyPageCount;
}
static_assert(PagesInOrder(), "vice_city_monster_pages.tsv must number its rows 0-63 in order, books 1 or 4");

std::string CheckPage(const MonsterPage25& page) {
  if (page.RB != -1 && page.RB != 1 && page.RB != 4) return "column 3: book 1 or 4";
  return {};
}

const DataTable<MonsterPage25, 4> kPageData(kPages,
#include "vice_city_monster_pages.keys.inc"
, CheckPage);

bool Usable(const MonsterPage25& page) { return page.RB >= 0 && page.Page >= 0 && !page.Name.empty(); }

struct CellRow {
  bool known;
  std::u16string_view category;
  int band;
  int cell;
  int id;
  int num;
  int plus;
  std::u16string_view name;
};
constexpr CellRow kCells[] = {
#include "vice_city_encounters.inc"
};

constexpr int CellsPerBand(size_t category) { return category == 0 ? 6 : 3; }

constexpr size_t CategoryStart(size_t category) {
  size_t start = 0;
  for (size_t c = 0; c < category; ++c) start += static_cast<size_t>(CellsPerBand(c)) * kViceCityBands;
  return start;
}

constexpr bool CellsInOrder() {
  if (std::size(kCells) != CategoryStart(std::size(kViceCityCategories))) return false;
  for (size_t c = 0; c < std::size(kViceCityCategories); ++c)
    for (int band = 0; band < kViceCityBands; ++band)
      for (int cell = 0; cell < CellsPerBand(c); ++cell) {
        const CellRow& row = kCells[CategoryStart(c) + band * CellsPerBand(c) + cell];
        if (row.category != kViceCityCategories[c] || row.band != band || row.cell != cell + 1) return false;
      }
  return true;
}
static_assert(CellsInOrder(), "vice_city_encounters.tsv is out of order");

std::string CheckCell(const CellRow& row) {
  if (row.id < -1 || row.id >= kZR25EnemyPageCount) return "column 4: a monster id 0-63";
  if (row.num < -1 || row.num > 99 || row.plus < -1 || row.plus > 99) return "the counts are 0-99";
  return {};
}

const DataTable<CellRow, 7> kCellData(kCells,
#include "vice_city_encounters.keys.inc"
, CheckCell);

}  // namespace

const MonsterPage25* ZR25EnemyPage(DataView& data, int id) { return PageById(data, kPageData, id, Usable); }

const MonsterPage25* ZR25EnemyPageByName(DataView& data, std::u16string_view name) { return PageByName(data, kPageData, name, Usable); }

std::u16string ZR25BookReference(const MonsterPage25& page) {
  return (page.RB == 4 ? u"V" : FormatInteger(page.RB)) + u"-" + FormatInteger(page.Page);
}

int ViceCityCellsPerBand(int category) { return CellsPerBand(static_cast<size_t>(category)); }

ViceCityMonsterIds ViceCityCell(DataView& data, int category, int band, int cell) {
  const CellRow& row = kCellData.Rows(data)[CategoryStart(static_cast<size_t>(category)) +
                                 static_cast<size_t>(band * CellsPerBand(static_cast<size_t>(category)) + cell)];
  return {{row.known, row.id, row.num, row.name}, row.plus};
}

TableRowCount ZR25EnemyPageRowCount(DataView& data) { return CountPages(data, u"ヴァイスシティ 魔物ページ", kPageData, Usable); }

std::vector<TableRowCount> ViceCityTableRowCounts(DataView& data) {
  std::vector<TableRowCount> counts;
  for (size_t c = 0; c < std::size(kViceCityCategories); ++c) {
    TableRowCount& count = counts.emplace_back();
    count.table = u"ヴァイスシティ " + std::u16string(kViceCityCategories[c]);
    for (int band = 0; band < kViceCityBands; ++band)
      for (int cell = 0; cell < CellsPerBand(c); ++cell) {
        const CellRow& row = kCellData.Rows(data)[CategoryStart(c) + static_cast<size_t>(band * CellsPerBand(c) + cell)];
        if (row.known)
          ++count.real;
        else if (!row.name.empty() && row.num >= 0 && row.plus >= 0)
          ++count.partial;
        else
          ++count.missing;
      }
  }
  return counts;
}

}  // namespace zr2
