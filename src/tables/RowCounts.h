// How many rows of each content table hold the book's text and how many are still missing, so that
// a game master can see what is left to fill in.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "text/DataOverlay.h"
#include "text/TableRowCount.h"

namespace zr2 {

std::vector<TableRowCount> LLTreasureRowCounts(DataView& data);
std::vector<TableRowCount> TreasureDropRowCounts(DataView& data);
std::vector<TableRowCount> ViceCityRowCounts(DataView& data);
std::vector<TableRowCount> HazardRowCounts(DataView& data);
// All of the above, in that order.
std::vector<TableRowCount> ContentTableRowCounts(DataView& data);

}  // namespace zr2
