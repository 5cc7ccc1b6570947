// Finding a monster's page by its ID or its name, and counting what is known, in either
// edition's page table.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "text/DataOverlay.h"
#include "text/TableRowCount.h"

namespace zr2 {

// pages: a table of rows with a Name; usable: whether a row says enough to be shown.
template <class Pages, class Usable>
auto PageById(DataView& data, const Pages& pages, int id, Usable usable) -> decltype(&pages.Rows(data)[0]) {
  const auto rows = pages.Rows(data);
  if (id < 0 || static_cast<std::size_t>(id) >= rows.size() || !usable(rows[static_cast<std::size_t>(id)]))
    return nullptr;
  return &rows[static_cast<std::size_t>(id)];
}

template <class Pages, class Usable>
auto PageByName(DataView& data, const Pages& pages, std::u16string_view name, Usable usable)
    -> decltype(&pages.Rows(data)[0]) {
  if (name.empty()) return nullptr;
  for (const auto& page : pages.Rows(data))
    if (page.Name == name && usable(page)) return &page;
  return nullptr;
}

// A page found by name is complete once its book and page are known; its ID is not needed.
template <class Pages, class Usable>
TableRowCount CountPages(DataView& data, std::u16string_view table, const Pages& pages, Usable usable) {
  TableRowCount count{std::u16string(table)};
  for (const auto& page : pages.Rows(data)) {
    if (page.known || (page.id < 0 && usable(page)))
      ++count.real;
    else if (usable(page) || (!page.Name.empty() && page.Name != u"-"))
      ++count.partial;
    else
      ++count.missing;
  }
  return count;
}

}  // namespace zr2
