/*
 * Reads a table a client writes as text (a title line, a dice line, then VALUE:TEXT rows) and
 * rolls it. ReadOriginalTable splits the lines, reads the dice with ReadDice and lists every value
 * they can give with Values. It refuses the table unless each such value has exactly one row and
 * no row names another value, and it reports each problem with its 1-based line. RollOriginalTable
 * rolls the same dice and looks the result up among the rows, so it expects a table
 * ReadOriginalTable accepted.
 */
#include "api/OriginalTable.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace zr2chat::http {
namespace {

// Large enough for a d1000 or 100d10 table, small enough that checking every value stays cheap.
constexpr int kMaxCount = 100;
constexpr int kMaxSides = 1000;

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<int> Number(std::string_view digits, int limit) {
  int value = 0;
  // More than six digits is refused outright; a sign, trailing characters or zero fail the check
  // below.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 1 || value > limit) return std::nullopt;
  return value;
}

std::optional<TableDice> ReadDice(std::string_view line) {
  std::string upper(line);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // D66 and D66N keep both dice as rolled; A and S (order -1) put the smaller die first, D (order
  // 1) the larger.
  if (upper == "D66" || upper == "D66N") return TableDice{.count = 2, .sides = 6, .d66 = true};
  if (upper == "D66A" || upper == "D66S") return TableDice{.count = 2, .sides = 6, .d66 = true, .order = -1};
  if (upper == "D66D") return TableDice{.count = 2, .sides = 6, .d66 = true, .order = 1};
  const size_t d = upper.find('D');
  if (d == std::string::npos) return std::nullopt;
  // "3D6" splits at the first D into count 3 and sides 6; "D6" leaves the count empty and is
  // refused.
  const std::optional<int> count = Number(std::string_view(upper).substr(0, d), kMaxCount);
  const std::optional<int> sides = Number(std::string_view(upper).substr(d + 1), kMaxSides);
  if (!count || !sides) return std::nullopt;
  return TableDice{.count = *count, .sides = *sides};
}

// Every value the dice can give, in order.
std::vector<int> Values(const TableDice& dice) {
  std::vector<int> values;
  if (dice.d66) {
    // Under order -1, 15 is listed and 51 is not, which leaves 21 values from 11 to 66.
    for (int tens = 1; tens <= 6; ++tens)
      for (int units = 1; units <= 6; ++units)
        if (dice.order == 0 || (dice.order < 0 ? tens <= units : tens >= units)) values.push_back(tens * 10 + units);
  } else {
    // Sums run from count to count times sides: 2D6 gives 2 through 12.
    for (int sum = dice.count; sum <= dice.count * dice.sides; ++sum) values.push_back(sum);
  }
  return values;
}

// A row's text may ask for line breaks with a written "\n".
std::string RowText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::variant<OriginalTable, TableProblem> ReadOriginalTable(std::string_view text) {
  std::vector<std::string_view> lines;
  // Because of <=, an empty text still yields one line, so lines[0] below always exists; a
  // trailing newline adds an empty last line.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  OriginalTable table;
  table.title = std::string(Trimmed(lines[0]));
  if (table.title.empty()) return TableProblem{1, "the first line is the table's title"};
  const std::optional<TableDice> dice = lines.size() > 1 ? ReadDice(Trimmed(lines[1])) : std::nullopt;
  if (!dice)
    return TableProblem{2, "the second line names the dice: xDn (such as 1D6 or 2D6), D66, D66N, D66A, D66S or D66D"};
  table.dice = *dice;
  const std::vector<int> values = Values(table.dice);
  std::map<int, std::string> rows;
  for (size_t i = 2; i < lines.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const std::string_view line = Trimmed(lines[i]);
    // Blank lines between rows are skipped.
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    const std::optional<int> value =
        colon == std::string_view::npos ? std::nullopt : Number(Trimmed(line.substr(0, colon)), 1'000'000);
    if (!value) return TableProblem{number, "a row is VALUE:TEXT"};
    // Values come out in ascending order, so a binary search finds them.
    if (!std::binary_search(values.begin(), values.end(), *value))
      return TableProblem{number, "the dice never give " + std::to_string(*value)};
    if (!rows.emplace(*value, RowText(Trimmed(line.substr(colon + 1)))).second)
      return TableProblem{number, "a second row for " + std::to_string(*value)};
  }
  for (const int value : values)
    if (!rows.contains(value)) return TableProblem{2, "no row for " + std::to_string(value) + ", which the dice can give"};
  // The map hands its rows over sorted by value, which the lower_bound in RollOriginalTable needs.
  table.rows.assign(rows.begin(), rows.end());
  return table;
}

std::string RollOriginalTable(const OriginalTable& table, zr2::Dice& dice) {
  int value = 0;
  if (table.dice.d66) {
    int tens = dice.Random(6) + 1, units = dice.Random(6) + 1;
    // Under D66A a roll of 5 and 2 becomes 25; under D66D, 2 and 5 becomes 52.
    if ((table.dice.order < 0 && tens > units) || (table.dice.order > 0 && tens < units)) std::swap(tens, units);
    value = tens * 10 + units;
  } else {
    for (int i = 0; i < table.dice.count; ++i) value += dice.Random(table.dice.sides) + 1;
  }
  // Every value the dice give has a row, so this lands on that value's own row.
  const auto row = std::lower_bound(table.rows.begin(), table.rows.end(), value,
                                    [](const auto& row, int v) { return row.first < v; });
  return table.title + "(" + std::to_string(value) + ") ＞ " + row->second;
}

}  // namespace zr2chat::http
