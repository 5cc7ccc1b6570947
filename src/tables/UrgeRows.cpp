/*
 * Holds the urge table's 55 built-in rows and lets a game master's data folder replace them
 * through kUrgeData. A compile-time check pins the rows to level order, then result order, and
 * both functions depend on that order.
 */
#include "tables/UrgeRows.h"

#include "text/DataOverlay.h"

namespace zr2 {
namespace {

constexpr UrgeRow kUrgeRows[] = {
#include "urge_table.inc"
};

constexpr bool InTableOrder() {
  int index = 0;
  for (const UrgeRow& row : kUrgeRows) {
    // Row i must be level i / 11 + 1 and result i % 11 + 2; for example, index 12 must be level 2,
    // result 3.
    if (row.level != index / 11 + 1 || row.result != index % 11 + 2) return false;
    ++index;
  }
  return index == 5 * 11;
}
static_assert(InTableOrder(), "urge_table.tsv must hold levels 1-5 with results 2-12 in order");

const DataTable<UrgeRow, 5> kUrgeData(kUrgeRows,
#include "urge_table.keys.inc"
);

}  // namespace

const UrgeRow* FindUrgeRow(DataView& data, int level, int result) {
  if (level < 1 || level > 5 || result < 2 || result > 12) return nullptr;
  // The checked order gives the position directly: level 2, result 7 gives 1 * 11 + 5 = 16.
  return &kUrgeData.Rows(data)[static_cast<size_t>((level - 1) * 11 + (result - 2))];
}

TableRowCount UrgeTableRowCount(DataView& data) {
  TableRowCount count{u"衝動表"};
  for (const UrgeRow& row : kUrgeData.Rows(data)) ++(row.known ? count.real : count.missing);
  return count;
}

}  // namespace zr2
