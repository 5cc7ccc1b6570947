// zr2tables: how much of every rulebook table the data files hold, for a game master filling
// them in: rows entered, rows partly known, rows nobody here has yet.
//
//   zr2tables                 the counts of the built-in rows
//   zr2tables FOLDER          the counts with the rows of FOLDER (a ZR2data folder) in place
//   zr2tables --check FOLDER  every row of FOLDER that cannot be used, as FILE:LINE: what is wrong,
//                             and every file of FOLDER that is not read; exit status 1 for any, and
//                             for a folder without a single table (the wrong folder, most likely)
#include <unicode/ustring.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "characters/BirthTables.h"
#include "characters/ImpurityFairyTables.h"
#include "commands/OtherTables.h"
#include "encounters/EncounterGrids.h"
#include "encounters/MonsterPages20.h"
#include "encounters/MonsterPages25.h"
#include "tables/RowCounts.h"
#include "tables/UrgeRows.h"
#include "text/DataOverlay.h"

namespace {

using zr2::TableRowCount;

std::string Utf8(const std::u16string& text) {
  std::string out(text.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(), static_cast<int32_t>(text.size()),
              &error);
  out.resize(U_SUCCESS(error) ? length : 0);
  return out;
}

// The rows data gives each table: the built-in ones, or those of a game master's folder.
std::vector<TableRowCount> AllCounts(zr2::DataView& data) {
  std::vector<TableRowCount> all;
  for (const auto& group : {zr2::BirthTableRowCounts(data), zr2::BackgroundRowCounts(data),
                            zr2::ImpurityFairyRowCounts(data), zr2::ContentTableRowCounts(data),
                            zr2::EncounterTableRowCounts(data), zr2::ViceCityTableRowCounts(data),
                            zr2::OtherTableRowCounts(data),
                            std::vector<TableRowCount>{zr2::UrgeTableRowCount(data), zr2::ZR2EnemyPageRowCount(data),
                                                       zr2::ZR25EnemyPageRowCount(data)}})
    all.insert(all.end(), group.begin(), group.end());
  return all;
}

void Add(TableRowCount& total, const TableRowCount& count) {
  total.real += count.real;
  total.partial += count.partial;
  total.missing += count.missing;
}

void PrintCounts(const std::vector<TableRowCount>& counts, const std::vector<TableRowCount>* builtIn) {
  std::cout << "table\treal\tpartial\tmissing" << (builtIn ? "\tbuilt-in real\tbuilt-in partial\tbuilt-in missing" : "")
            << "\n";
  TableRowCount total{u"total"}, builtInTotal{u"total"};
  for (size_t i = 0; i < counts.size(); ++i) {
    const TableRowCount& count = counts[i];
    std::cout << Utf8(count.table) << "\t" << count.real << "\t" << count.partial << "\t" << count.missing;
    Add(total, count);
    if (builtIn && i < builtIn->size()) {
      const TableRowCount& b = (*builtIn)[i];
      std::cout << "\t" << b.real << "\t" << b.partial << "\t" << b.missing;
      Add(builtInTotal, b);
    }
    std::cout << "\n";
  }
  std::cout << "total\t" << total.real << "\t" << total.partial << "\t" << total.missing;
  if (builtIn) std::cout << "\t" << builtInTotal.real << "\t" << builtInTotal.partial << "\t" << builtInTotal.missing;
  std::cout << "\n";
}

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Why the library leaves a file of the folder unread, with the name it would read where one is near.
std::string WhyUnread(const std::filesystem::directory_entry& entry, const std::vector<std::string>& known) {
  if (entry.is_directory()) return "a folder: tables are read from the folder itself, not from folders in it";
  const std::string name = entry.path().filename().string();
  const std::string lower = AsciiLower(name);
  for (const std::string& table : known) {
    // What editors do to a name: a second extension (Windows hides the .txt it adds), capitals.
    if (lower.starts_with(table) && lower.size() > table.size() && lower[table.size()] == '.')
      return "not a table name it reads (rename it to " + table + ": the editor added " +
             name.substr(table.size()) + ")";
    if (lower == table) return "not a table name it reads (names are exact: rename it to " + table + ")";
  }
  return "not a table name it reads (the names are those of the data files, such as ll_treasure.tsv)";
}

int Check(const std::filesystem::path& folder) {
  std::vector<zr2::DataProblem> problems;
  std::vector<std::string> known;
  for (const zr2::DataTableBase* table : zr2::DataTables()) {
    known.emplace_back(table->Shape().file);
    for (zr2::DataProblem& problem : table->Check(folder)) problems.push_back(std::move(problem));
  }
  std::error_code error;
  size_t tables = 0;
  std::vector<std::filesystem::directory_entry> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) entries.push_back(entry);
  if (error) {
    std::cerr << "zr2tables: cannot list " << folder.string() << ": " << error.message() << "\n";
    return 2;
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) != known.end() && !entry.is_directory())
      ++tables;
    else
      problems.push_back({name, 0, WhyUnread(entry, known)});
  }
  for (const zr2::DataProblem& problem : problems)
    std::cout << problem.file << ":" << (problem.line > 0 ? std::to_string(problem.line) + ":" : "") << " "
              << problem.what << "\n";
  if (tables == 0) {
    std::cout << "no table in " << folder.string() << ": the built-in rows are used (is it the right folder?)\n";
    return 1;
  }
  if (problems.empty()) std::cout << "no problems\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  constexpr std::string_view kUsage = "usage: zr2tables [FOLDER]\n       zr2tables --check FOLDER\n";
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage
              << "Counts the rows of every table: built in, or with the rows of FOLDER (a ZR2data folder) in place.\n"
                 "--check lists every row of FOLDER that cannot be used and every file it will not read;\n"
                 "exit status 1 for any, and for a folder that holds no table at all.\n";
    return 0;
  }
  const bool check = !args.empty() && args[0] == "--check";
  const size_t folders = args.size() - (check ? 1 : 0);
  if (folders > 1 || (check && folders == 0) || (!check && !args.empty() && args[0].starts_with("-"))) {
    std::cerr << kUsage;
    return 2;
  }
  zr2::DataView builtInRows;
  if (folders == 0) {
    PrintCounts(AllCounts(builtInRows), nullptr);
    return 0;
  }
  const std::filesystem::path folder(args.back());
  if (!std::filesystem::is_directory(folder)) {
    std::cerr << "zr2tables: " << folder.string() << " is not a folder\n";
    return 2;
  }
  if (check) return Check(folder);
  const std::vector<TableRowCount> builtIn = AllCounts(builtInRows);
  zr2::DataView folderRows(folder);
  PrintCounts(AllCounts(folderRows), &builtIn);
  return 0;
}
