#include "encounters/MonsterPages20.h"

#include <iterator>

#include "encounters/MonsterPageLookup.h"
#include "text/DataOverlay.h"
#include "text/IntegerText.h"

namespace zr2 {
namespace {

constexpr MonsterPage20 kPages[] = {
#include "zr2_monster_pages.inc"
};

constexpr bool IndexedInOrder() {
  int index = 0;
  for (const MonsterPage20& page : kPages)
    if (page.id >= 0 && page.id != index++) return false;
  return index == kZR2EnemyPageCount;
}
static_assert(IndexedInOrder(), "zr2_monster_pages.tsv must number its rows 0-374 in order");

constexpr std::u16string_view kBookLetters[] = {u"", u"1", u"2", u"3", u"M", u"F", u"E", u"P", u"W", u"C", u"G"};

constexpr bool BooksKnown() {
  for (const MonsterPage20& page : kPages)
    if (page.RB < -1 || page.RB >= static_cast<int>(std::size(kBookLetters))) return false;
  return true;
}
static_assert(BooksKnown(), "zr2_monster_pages.tsv names a book code without a letter");

std::string CheckPage(const MonsterPage20& page) {
  if (page.RB < -1 || page.RB >= static_cast<int>(std::size(kBookLetters))) return "column 3: a book code 0-10";
  return {};
}

const DataTable<MonsterPage20, 5> kPageData(kPages,
#include "zr2_monster_pages.keys.inc"
, CheckPage);

bool Usable(const MonsterPage20& page) { return page.RB >= 0 && page.Page >= 0 && page.BT >= 0 && !page.Name.empty(); }

}  // namespace

const MonsterPage20* ZR2EnemyPage(DataView& data, int id) { return PageById(data, kPageData, id, Usable); }

const MonsterPage20* ZR2EnemyPageByName(DataView& data, std::u16string_view name) { return PageByName(data, kPageData, name, Usable); }

std::u16string_view EnemyPageName(std::u16string_view name) { return name == u"-" ? std::u16string_view() : name; }

std::u16string ZR2BookReference(const MonsterPage20& page) {
  std::u16string reference;
  if (page.RB > 0) {
    reference = std::u16string(kBookLetters[page.RB]) + u"-" + FormatInteger(page.Page);
  }
  if (page.BT > 0) {
    if (!reference.empty()) reference += u",";
    reference += u"BT-" + FormatInteger(page.BT);
  }
  return reference;
}

TableRowCount ZR2EnemyPageRowCount(DataView& data) { return CountPages(data, u"魔物ページ", kPageData, Usable); }

}  // namespace zr2
