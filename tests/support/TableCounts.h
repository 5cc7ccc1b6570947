// Row counts as a game master sees them, checked for what holds of any table however full: its size,
// its place in the list, and rows a folder fills in counted as such.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "TestFolder.h"
#include "text/TableRowCount.h"

namespace zr2::test {

// Each table's rows of every kind, in the order listed; a table listed twice fails the test.
inline std::vector<std::pair<std::string, int>> TableSizes(const std::vector<TableRowCount>& counts) {
  std::vector<std::pair<std::string, int>> sizes;
  std::set<std::u16string> seen;
  for (const TableRowCount& count : counts) {
    EXPECT_TRUE(seen.insert(count.table).second) << "listed twice: " << U8(count.table);
    sizes.emplace_back(U8(count.table), count.real + count.partial + count.missing);
  }
  return sizes;
}

inline TableRowCount CountOf(const std::vector<TableRowCount>& counts, const std::string& table) {
  for (const TableRowCount& count : counts)
    if (U8(count.table) == table) return count;
  ADD_FAILURE() << "no table " << table;
  return {};
}

// The d66 rolls in table order, 11 to 66.
inline std::vector<int> D66Rolls() {
  std::vector<int> rolls;
  for (int tens = 1; tens <= 6; ++tens)
    for (int units = 1; units <= 6; ++units) rolls.push_back(tens * 10 + units);
  return rolls;
}

// One table's counts with a row given one way (from) and the other way (to), the other rows alike:
// the row left the kind before for the kind after, and nothing else changed.
inline void ExpectOneRowMoved(const TableRowCount& from, const TableRowCount& to, int TableRowCount::*before,
                              int TableRowCount::*after) {
  TableRowCount expected = from;
  --(expected.*before);
  ++(expected.*after);
  EXPECT_EQ(std::tie(to.real, to.partial, to.missing), std::tie(expected.real, expected.partial, expected.missing))
      << U8(to.table);
}

}  // namespace zr2::test
