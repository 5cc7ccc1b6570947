// ヴァイスシティ monsters: their pages and the nine category tables by threat band.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "encounters/EncounterGrids.h"
#include "encounters/MonsterPages20.h"

namespace zr2 {

// Numbers read -1 where the row does not know them.
struct MonsterPage25 {
  bool known;
  int id;  // -1: a page found by name, its ID not known yet
  std::u16string_view Name;
  int RB;  // 1 or 4
  int Page;
};

constexpr int kZR25EnemyPageCount = 64;

const MonsterPage25* ZR25EnemyPage(DataView& data, int id);
const MonsterPage25* ZR25EnemyPageByName(DataView& data, std::u16string_view name);
// "1-441", "V-12".
std::u16string ZR25BookReference(const MonsterPage25& page);

// One cell of a category table; also one item of a rolled list.
struct ViceCityMonsterIds {
  EncounterCell cell;  // ID, count (Num) and the name when the ID is not known
  int Plus = 0;        // -1 when not known
};

// The tables in their book order; 蛮族 has a cell per d6, the others three.
inline constexpr std::u16string_view kViceCityCategories[] = {u"蛮族",   u"動物", u"植物", u"アンデッド", u"魔法生物",
                                                              u"魔動機", u"幻獣", u"魔神", u"人族"};
inline constexpr int kViceCityBandThresholds[] = {0, 21, 33, 45, 58, 71};
constexpr int kViceCityBands = 6;
int ViceCityCellsPerBand(int category);
// category indexes kViceCityCategories; band 0..5; cell from 0.
ViceCityMonsterIds ViceCityCell(DataView& data, int category, int band, int cell);

TableRowCount ZR25EnemyPageRowCount(DataView& data);
std::vector<TableRowCount> ViceCityTableRowCounts(DataView& data);

}  // namespace zr2
