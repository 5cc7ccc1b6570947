#include "tables/RowCounts.h"

namespace zr2 {

std::vector<TableRowCount> ContentTableRowCounts(DataView& data) {
  std::vector<TableRowCount> all;
  for (auto part : {LLTreasureRowCounts(data), TreasureDropRowCounts(data), ViceCityRowCounts(data), HazardRowCounts(data)})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace zr2
