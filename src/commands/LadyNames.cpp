// お嬢様 name tables (surname and given name, d100 each) and the flower-language table (d100).
#include "commands/OtherTables.h"
#include "host/GameCall.h"
#include "text/DataOverlay.h"
#include "text/IntegerText.h"
#include "text/MissingRow.h"

namespace zr2 {
namespace {

struct NameRow {
  bool known;
  std::u16string_view table;
  int roll;
  std::u16string_view name;
  std::u16string_view reading;
};

constexpr NameRow kNames[] = {
#include "ojousama_names.inc"
};
static_assert(std::size(kNames) == 200);

struct FlowerRow {
  bool known;
  int roll;
  std::u16string_view flower;
  std::u16string_view meanings;
  std::u16string_view fortune;
};

constexpr FlowerRow kFlowers[] = {
#include "flower_language.inc"
};
static_assert(std::size(kFlowers) == 100);

const DataTable<NameRow, 4> kNameData(kNames,
#include "ojousama_names.keys.inc"
);
const DataTable<FlowerRow, 4> kFlowerData(kFlowers,
#include "flower_language.keys.inc"
);

struct Name {
  std::u16string text;
  std::u16string reading;
};

// d100 roll 1..100 of the surname (first 100 rows) or the given-name table.
Name NameAt(DataView& data, bool surname, int roll) {
  const NameRow& row = kNameData.Rows(data)[static_cast<size_t>((surname ? 0 : 100) + roll - 1)];
  if (row.name.empty()) return {MissingRow(surname ? u"お嬢様苗字表" : u"お嬢様名前表", FormatInteger(roll)), u""};
  return {std::u16string(row.name), std::u16string(row.reading)};
}


}  // namespace

std::u16string RollLadyName(GameCall& call, LadyName selector) {
  if (selector == LadyName::Full) {
    const int s = call.dice.Random(100) + 1, g = call.dice.Random(100) + 1;
    const Name surname = NameAt(call.data, true, s), given = NameAt(call.data, false, g);
    return u"[" + FormatInteger(s) + u"," + FormatInteger(g) + u"] = " + surname.text + u"　" + given.text + u"（" +
           surname.reading + u"　" + given.reading + u"）";
  }
  const int roll = call.dice.Random(100) + 1;
  const Name name = NameAt(call.data, selector == LadyName::Surname, roll);
  return u"[" + FormatInteger(roll) + u"] = " + name.text + u"（" + name.reading + u"）";
}

std::u16string RollFlowerLanguage(GameCall& call) {
  const int n = call.dice.Random(100) + 1;
  const FlowerRow& row = kFlowerData.Rows(call.data)[static_cast<size_t>(n - 1)];
  const std::u16string missing = MissingRow(u"花言葉表", FormatInteger(n));
  const std::u16string head = u"[" + FormatInteger(n) + u"]";
  if (row.flower.empty()) return head + missing;
  return head + std::u16string(row.flower) + u":" + std::u16string(row.meanings) + u"\r\n" +
         (row.fortune.empty() ? missing : std::u16string(row.fortune));
}

std::vector<TableRowCount> LadyNameRowCounts(DataView& data) {
  std::vector<TableRowCount> counts;
  for (const NameRow& row : kNameData.Rows(data)) CountTableRow(counts, row.table == u"苗字" ? u"お嬢様苗字表" : u"お嬢様名前表", row.known);
  for (const FlowerRow& row : kFlowerData.Rows(data)) CountTableRow(counts, u"花言葉表", row.known);
  return counts;
}

}  // namespace zr2
