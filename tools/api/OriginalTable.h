// A table the client brings with the request: a title line, a dice line (xDn, D66, D66N, D66A or
// D66S, D66D) and rows "VALUE:TEXT", one for every value the dice can give.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/Dice.h"

namespace zr2chat::http {

struct TableDice {
  int count = 1;
  int sides = 6;
  bool d66 = false;  // two d6 read as tens and units
  int order = 0;     // of D66: 0 as rolled, -1 the smaller first, 1 the larger first
};

struct OriginalTable {
  std::string title;
  TableDice dice;
  std::vector<std::pair<int, std::string>> rows;  // by value; texts with their line breaks
};

// Why a table cannot be used: its line (counted from 1) and what is wrong there.
struct TableProblem {
  int line = 0;
  std::string detail;
};

std::variant<OriginalTable, TableProblem> ReadOriginalTable(std::string_view text);

// "TITLE(VALUE) ＞ TEXT" for a roll of the table's dice.
std::string RollOriginalTable(const OriginalTable& table, zr2::Dice& dice);

}  // namespace zr2chat::http
