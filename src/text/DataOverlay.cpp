/*
 * Reads game-master data files into rows that replace built-in table rows by key, and caches the
 * built result per folder. ParseDataFile checks each tab-separated line against a TableShape, maps
 * the key columns to a built-in position, and cleans, validates and cuts text fields. Read wraps
 * it, and the subclass's Build turns the result into the table's rows. Current answers each
 * DataView once per table through RowsIn, which reuses a folder's built rows under mutex_ while
 * the file's identity stays the same. Each DataTableBase registers itself at construction, which
 * is how DataTables lists them.
 */
#include "text/DataOverlay.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "text/IntegerText.h"

namespace zr2 {
namespace {

// Tests and tools read a few folders; a server may read one per instance.
constexpr size_t kFoldersKept = 4;

// This is a function-local static, so tables at namespace scope in other files find it already
// constructed when they register during their own static initialisation.
std::vector<const DataTableBase*>& Registry() {
  static std::vector<const DataTableBase*> tables;
  return tables;
}

// Yields one more field than there are tabs: "a\t\tb" gives "a", "", "b", and a line without tabs
// gives one field.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Accepts an optional minus followed by 1 to 9 digits; "-", "+5" and "1234567890" are refused.
bool ReadsAsNumber(std::string_view field) {
  if (!field.empty() && field[0] == '-') field.remove_prefix(1);
  // Nine digits always fit an int.
  return !field.empty() && field.size() <= 9 &&
         std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Control characters would end a reply line or change how the chat shows it; "\n" is the file's own
// way of asking for a line break.
std::u16string CleanText(std::u16string_view text) {
  std::u16string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Drops C0 and C1 controls and the Unicode line and paragraph separators.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'\u2028' || c == u'\u2029') continue;
    // A backslash followed by n becomes CRLF; any other backslash is kept.
    if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
      clean += u"\r\n";
      ++i;
      continue;
    }
    clean += c;
  }
  return clean;
}

// A {x|y} choice needs its closing brace, no brace inside and no empty choice.
bool ChoicesWellFormed(std::u16string_view text) {
  // open holds the unclosed '{', so a second '{' before its '}' fails.
  size_t open = std::u16string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'{') {
      if (open != std::u16string_view::npos) return false;
      open = i;
    } else if (text[i] == u'}') {
      if (open == std::u16string_view::npos) return false;
      const std::u16string_view inside = text.substr(open + 1, i - open - 1);
      // Only braces that contain '|' are choices, so "{c}" passes while "{|a}", "{a|}" and
      // "{a||b}" fail; "{}" has no '|', so front() is never reached for it.
      if (inside.find(u'|') != std::u16string_view::npos &&
          (inside.front() == u'|' || inside.back() == u'|' || inside.find(u"||") != std::u16string_view::npos))
        return false;
      open = std::u16string_view::npos;
    }
  }
  return open == std::u16string_view::npos;
}

// Cuts where no character pair, line break or {…} is split.
std::u16string CutText(std::u16string text) {
  // This is only called on text longer than kDataTextLimit, so end starts at 119 inside the text
  // and the result, mark included, is at most 120 units.
  size_t end = kDataTextLimit - kCutMark.size();
  // A high surrogate just before the cut would lose its pair, so the cut moves back one.
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  const size_t open = text.rfind(u'{', end - 1);
  // If the last '{' before the cut closes only at or after it, the cut moves before that '{'.
  if (open != std::u16string::npos && text.find(u'}', open) >= end) end = open;
  while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n')) --end;
  // The loop above removes trailing CR/LF, so the mark never follows a line break.
  text.resize(end);
  return text + std::u16string(kCutMark);
}

// Joins at most count fields; {"3","5","x"} with count 2 and a tab gives "3\t5", the form rowKeys
// uses.
std::string Joined(const std::vector<std::string_view>& fields, size_t count, std::string_view separator) {
  std::string joined;
  for (size_t i = 0; i < count && i < fields.size(); ++i) {
    if (i) joined += separator;
    joined += fields[i];
  }
  return joined;
}

}  // namespace

DataFileRows ParseDataFile(std::string_view content, const TableShape& shape,
                           const std::unordered_map<std::u16string_view, size_t>& rowKeys) {
  DataFileRows result;
  const std::string file(shape.file);
  // Editors on Windows like to start a UTF-8 file with a byte order mark.
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  std::unordered_map<size_t, int> seen;
  // Counts every physical line, blanks and comments included, so reports match an editor's line
  // numbers.
  int number = 0;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    // A final newline pushes start to content.size(), which ends the loop with no extra empty
    // line.
    start = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const auto problem = [&](std::string what) { result.problems.push_back({file, number, std::move(what)}); };
    // The line is valid UTF-8 from here on; splitting on ASCII tabs keeps each piece valid, which
    // the later dereferenced conversions rely on.
    if (!platform::Utf8ToText(line)) {
      problem("not UTF-8 text (save the file as UTF-8)");
      continue;
    }
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != shape.types.size()) {
      problem(std::to_string(fields.size()) + " fields, expected " + std::to_string(shape.types.size()) +
              " (fields are separated by one tab)");
      continue;
    }
    const std::string key = Joined(fields, shape.keys, "\t");
    const std::u16string key16 = platform::Utf8ToText(key).value_or(u"");
    // A "?" among the key columns leaves found at end, so that line is reported as naming no row.
    const auto found = std::find(fields.begin(), fields.begin() + static_cast<long>(shape.keys), "?") ==
                               fields.begin() + static_cast<long>(shape.keys)
                           ? rowKeys.find(key16)
                           : rowKeys.end();
    if (found == rowKeys.end()) {
      problem("no row " + Joined(fields, shape.keys, " ") + " in this table");
      continue;
    }
    // Such a line is skipped before the duplicate check, so it may repeat an earlier key without a
    // report.
    if (std::all_of(fields.begin() + static_cast<long>(shape.keys), fields.end(),
                    [](std::string_view f) { return f == "?"; }))
      continue;  // nothing given: the built-in row stays
    // seen maps a built-in position to the first line that gave it; a later line for the same
    // position is reported and the first line wins.
    if (const auto [at, fresh] = seen.emplace(found->second, number); !fresh) {
      problem("row " + Joined(fields, shape.keys, " ") + " is already given on line " + std::to_string(at->second));
      continue;
    }
    DataFileRows::Row row;
    row.position = found->second;
    row.line = number;
    // The loop stops at the first bad field and the row is dropped; a text that is only too long
    // is cut and still counts as fitting.
    bool fits = true;
    for (size_t i = 0; i < fields.size() && fits; ++i) {
      const std::string_view field = fields[i];
      const std::string column = "column " + std::to_string(i + 1);
      if (field == "?") {
        // Stores an empty field, which DataFieldValue reads as -1 in an 'n' column and 0
        // otherwise.
        row.known = false;
        row.fields.emplace_back();
      } else if (shape.types[i] != 's') {
        fits = ReadsAsNumber(field);
        if (!fits) problem(column + ": '" + std::string(field) + "' is not a whole number");
        // The number is kept as text and converted when Make builds the row.
        row.fields.push_back(*platform::Utf8ToText(field));
      } else {
        std::u16string text = CleanText(*platform::Utf8ToText(field));
        fits = ChoicesWellFormed(text);
        if (!fits) problem(column + ": a {x|y} choice is broken (every { needs its }, no empty choice)");
        if (fits && text.size() > kDataTextLimit) {
          problem(column + ": longer than " + std::to_string(kDataTextLimit) + " characters, cut");
          text = CutText(std::move(text));
        }
        row.fields.push_back(std::move(text));
      }
    }
    if (fits) result.rows.push_back(std::move(row));
  }
  return result;
}

// Positions follow the order of rowKeys, which must match the built-in rows' order because Build
// writes each file row at that index; a repeated key keeps its first position.
DataTableBase::DataTableBase(TableShape shape, std::initializer_list<std::u16string_view> rowKeys) : shape_(shape) {
  size_t position = 0;
  for (std::u16string_view key : rowKeys) rowKeys_.emplace(key, position++);
  Registry().push_back(this);
}

std::span<const DataTableBase* const> DataTables() { return Registry(); }

// The returned object later owns the texts that the built rows point at.
std::shared_ptr<DataFileRows> DataTableBase::Read(const std::string& content, std::vector<DataProblem>& problems) const {
  auto file = std::make_shared<DataFileRows>(ParseDataFile(content, shape_, rowKeys_));
  problems.insert(problems.end(), file->problems.begin(), file->problems.end());
  return file;
}

std::vector<DataProblem> DataTableBase::Check(const std::filesystem::path& folder) const {
  std::vector<DataProblem> problems;
  const auto version = platform::ReadFileVersion(folder / std::string(shape_.file));
  if (!version) return problems;
  Build(Read(version->content, problems), problems);
  // Sorting by line while staying stable keeps parse problems ahead of Build's problems on the
  // same line.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const DataProblem& a, const DataProblem& b) { return a.line < b.line; });
  return problems;
}

const void* DataTableBase::Current(DataView& view) const {
  // A table already seen in this view gives the same rows again even if the file has changed
  // since, so one call never mixes versions.
  for (const auto& [table, rows] : view.seen_)
    if (table == this) return rows.get();
  // The folder is checked once per view; a missing folder gives every table its built-in rows
  // without touching any file.
  if (view.folderState_ < 0) {
    std::error_code error;
    view.folderState_ = view.folder_ != nullptr && std::filesystem::is_directory(*view.folder_, error) ? 1 : 0;
  }
  std::shared_ptr<const void> rows;
  if (view.folderState_ == 1) rows = RowsIn(*view.folder_);
  // A null entry is stored too, so the built-in answer also holds for the rest of the call.
  view.seen_.emplace_back(this, rows);
  return rows.get();
}

std::shared_ptr<const void> DataTableBase::RowsIn(const std::filesystem::path& folder) const {
  const std::filesystem::path path = folder / std::string(shape_.file);
  const auto identity = platform::IdentifyFile(path);
  std::lock_guard lock(mutex_);
  auto kept = std::find_if(folders_.begin(), folders_.end(), [&](const FolderRows& f) { return f.folder == folder; });
  // A vanished file drops the folder's cached rows and gives the built-in rows.
  if (!identity) {
    if (kept != folders_.end()) folders_.erase(kept);
    return nullptr;
  }
  // An unchanged identity reuses the earlier build without reading or parsing the file.
  if (kept != folders_.end() && kept->identity == *identity) return kept->rows;
  const auto version = platform::ReadFileVersion(path);
  if (!version) return nullptr;
  std::vector<DataProblem> ignored;  // zr2tables --check shows them
  std::shared_ptr<const void> rows = Build(Read(version->content, ignored), ignored);
  if (kept == folders_.end()) {
    // At most kFoldersKept folders are cached; the oldest inserted one goes first, since reuse
    // does not reorder the list.
    if (folders_.size() >= kFoldersKept) folders_.erase(folders_.begin());
    kept = folders_.insert(folders_.end(), FolderRows{folder, {}, {}});
  }
  // Stores the identity read together with the content, so a change made after the earlier stat is
  // seen on the next call.
  kept->identity = version->identity;
  kept->rows = rows;
  return rows;
}

DataFieldValue::operator int() const {
  // An empty field comes from "?", which means none: -1 in 'n' columns and 0 elsewhere.
  if (text_.empty()) return type_ == 'n' ? -1 : 0;
  const bool negative = text_[0] == u'-';
  size_t i = negative ? 1 : 0;
  // ReadsAsNumber let nine digits at most through.
  const int value = static_cast<int>(ReadDecimal(text_, i, INT32_MAX, OverLimit::Refuse).value_or(0));
  // The magnitude is at most 999999999, so negating it stays in range.
  return negative ? -value : value;
}

}  // namespace zr2
