/*
 * Holds the built-in Vice City treasure rows (items, grades and conditions) and the trap texts as
 * four tables, each of which a game master's data folder can override through its DataTable. A
 * compile-time check requires one row per die face and per grade index 0..5. CheckItem applies the
 * jewelledKind rule again to rows read from a file, which the static_assert cannot see. Each
 * lookup scans the call's current rows in order and returns an empty value when no row matches.
 * ViceCityRowCounts tallies known and missing rows per table.
 */
#include "tables/ViceCityTables.h"

#include <iterator>

#include "tables/RowCounts.h"
#include "text/DataOverlay.h"

namespace zr2 {
namespace {

struct ItemLine {
  bool known;
  int kind;
  int d6;
  std::u16string_view name;
  int jewelledKind;
};
constexpr ItemLine kItems[] = {
#include "vice_city_treasure_items.inc"
};

struct GradeLine {
  bool known;
  int index;
  std::u16string_view name;
  int factor;
};
constexpr GradeLine kGrades[] = {
#include "vice_city_treasure_grades.inc"
};

struct ConditionLine {
  bool known;
  int d6;
  std::u16string_view prefix;
  std::u16string_view ending;
};
constexpr ConditionLine kConditions[] = {
#include "vice_city_treasure_conditions.inc"
};

struct TrapLine {
  bool known;
  int kind;
  int further;
  std::u16string_view text;
};
constexpr TrapLine kTraps[] = {
#include "vice_city_traps.inc"
};

// Every die face must have its row, and a jewelled item must point at a kind that exists.
constexpr bool Complete() {
  // For each kind and face, exactly one item row must match and carry a jewelledKind of 0 or 2..6;
  // a lone row with any other jewelledKind counts as absent and fails.
  for (int kind = 1; kind <= 6; ++kind)
    for (int d6 = 1; d6 <= 6; ++d6) {
      int found = 0;
      for (const ItemLine& line : kItems)
        if (line.kind == kind && line.d6 == d6 && line.jewelledKind >= 0 && line.jewelledKind <= 6 &&
            line.jewelledKind != 1)
          ++found;
      if (found != 1) return false;
    }
  for (int index = 0; index <= 5; ++index) {
    int found = 0;
    for (const GradeLine& line : kGrades) found += line.index == index;
    if (found != 1) return false;
  }
  for (int d6 = 1; d6 <= 6; ++d6) {
    int conditions = 0, traps = 0;
    for (const ConditionLine& line : kConditions) conditions += line.d6 == d6;
    // Only a trap's own text (further 0) is required, one per kind; rows for further results are
    // not checked here.
    for (const TrapLine& line : kTraps) traps += line.kind == d6 && line.further == 0;
    if (conditions != 1 || traps != 1) return false;
  }
  return true;
}
static_assert(Complete(), "a Vice City data file lacks a row");

std::string CheckItem(const ItemLine& line) {
  // Build calls this on each row taken from a file; a non-empty message reports that row and
  // leaves the built-in row in place.
  if (line.jewelledKind < 0 || line.jewelledKind > 6 || line.jewelledKind == 1) return "column 4: 0 or a kind 2-6";
  return {};
}

// Columns is 4, the ItemLine fields after known; Build skips file rows that have any other number
// of fields.
const DataTable<ItemLine, 4> kItemData(kItems,
#include "vice_city_treasure_items.keys.inc"
, CheckItem);
const DataTable<GradeLine, 3> kGradeData(kGrades,
#include "vice_city_treasure_grades.keys.inc"
);
const DataTable<ConditionLine, 3> kConditionData(kConditions,
#include "vice_city_treasure_conditions.keys.inc"
);
const DataTable<TrapLine, 3> kTrapData(kTraps,
#include "vice_city_traps.keys.inc"
);

}  // namespace

// When a folder overrides the table, the returned name points into rows that the DataView keeps
// alive, so it must not outlive that view.
ViceCityItem ViceCityTreasureItem(DataView& data, int kind, int d6) {
  for (const ItemLine& line : kItemData.Rows(data))
    if (line.kind == kind && line.d6 == d6) return {line.name, line.jewelledKind};
  return {};
}

ViceCityGrade ViceCityTreasureGrade(DataView& data, int index) {
  for (const GradeLine& line : kGradeData.Rows(data))
    if (line.index == index) return {line.name, line.factor};
  return {};
}

ViceCityCondition ViceCityTreasureCondition(DataView& data, int d6) {
  for (const ConditionLine& line : kConditionData.Rows(data))
    if (line.d6 == d6) return {line.prefix, line.ending};
  return {};
}

std::u16string_view ViceCityTrapText(DataView& data, int kind, int further) {
  for (const TrapLine& line : kTrapData.Rows(data))
    if (line.kind == kind && line.further == further) return line.text;
  return {};
}

// Tables appear in this order: items, grades, conditions, traps. An unknown row counts as missing,
// because CountTableRow is called without partial.
std::vector<TableRowCount> ViceCityRowCounts(DataView& data) {
  std::vector<TableRowCount> counts;
  for (const ItemLine& line : kItemData.Rows(data)) CountTableRow(counts, u"ヴァイスシティ宝物 品物", line.known);
  for (const GradeLine& line : kGradeData.Rows(data)) CountTableRow(counts, u"ヴァイスシティ宝物 品質", line.known);
  for (const ConditionLine& line : kConditionData.Rows(data)) CountTableRow(counts, u"ヴァイスシティ宝物 状態", line.known);
  for (const TrapLine& line : kTrapData.Rows(data)) CountTableRow(counts, u"ヴァイスシティ罠", line.known);
  return counts;
}

}  // namespace zr2
