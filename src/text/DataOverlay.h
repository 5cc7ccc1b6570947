// Table rows a game master keeps in a folder beside the library, in the format of the built-in data
// files: a row given there takes the place of the built-in row with the same key; a row that does not
// fit its table is reported and left out, so the built-in row stays.
//
// A call sees the folder through a DataView of its own: within one call every file is looked at (one
// stat) at most once, and the rows it saw stay the call's; a changed file is parsed once for every
// call after it, and a missing folder costs one stat per call.
#pragma once
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace zr2 {

// The longest text a data file may put in one field; longer texts are cut and end in kCutMark, so
// that a row still fits a reply.
constexpr size_t kDataTextLimit = 120;
constexpr std::u16string_view kCutMark = u"…";

struct DataProblem {
  std::string file;
  int line = 0;  // 0: the file as a whole
  std::string what;
};

class DataTableBase;

// One call's view of a game master's folder: the rows of each table as the call first saw them.
class DataView {
 public:
  // No folder: every table has its built-in rows.
  DataView() = default;
  // folder lives longer than the view (it is the Engine's, or the caller's).
  explicit DataView(const std::filesystem::path& folder) : folder_(&folder) {}
  DataView(const DataView&) = delete;
  DataView& operator=(const DataView&) = delete;

 private:
  friend class DataTableBase;
  const std::filesystem::path* folder_ = nullptr;
  int folderState_ = -1;  // -1 not looked at yet, 0 missing or none, 1 present
  // The rows handed out (null: the built-in ones), alive until the call ends.
  std::vector<std::pair<const DataTableBase*, std::shared_ptr<const void>>> seen_;
};

// The layout of a table's data file: name, column kinds (s text, i number, n number whose "none" is
// -1) and how many leading columns are the key of a row.
struct TableShape {
  std::string_view file;
  std::string_view types;
  size_t keys = 0;
};

// Rows read from a data file, with the built-in position each one replaces.
struct DataFileRows {
  struct Row {
    size_t position = 0;
    int line = 0;
    bool known = true;
    std::vector<std::u16string> fields;  // texts cleaned and cut; "?" fields empty
  };
  std::vector<Row> rows;
  std::vector<DataProblem> problems;
};

// Reads a data file against its table; rowKeys are the built-in rows' keys (key fields joined by tabs).
DataFileRows ParseDataFile(std::string_view content, const TableShape& shape,
                           const std::unordered_map<std::u16string_view, size_t>& rowKeys);

class DataTableBase {
 public:
  DataTableBase(TableShape shape, std::initializer_list<std::u16string_view> rowKeys);
  virtual ~DataTableBase() = default;
  DataTableBase(const DataTableBase&) = delete;
  DataTableBase& operator=(const DataTableBase&) = delete;

  const TableShape& Shape() const { return shape_; }
  // Every problem of this table's file in folder (none when there is no such file).
  std::vector<DataProblem> Check(const std::filesystem::path& folder) const;

 protected:
  // The rows a call sees: null for the built-in ones.
  const void* Current(DataView& view) const;
  // The table's rows with the file's rows in place; problems of rows left out are added.
  virtual std::shared_ptr<const void> Build(std::shared_ptr<DataFileRows> file, std::vector<DataProblem>& problems) const = 0;

 private:
  std::shared_ptr<DataFileRows> Read(const std::string& content, std::vector<DataProblem>& problems) const;
  // The rows of the file in folder, built again only when the file changed.
  std::shared_ptr<const void> RowsIn(const std::filesystem::path& folder) const;

  TableShape shape_;
  std::unordered_map<std::u16string_view, size_t> rowKeys_;
  // The rows last built from each folder's file, for every call after: calls on several folders
  // may run at once.
  struct FolderRows {
    std::filesystem::path folder;
    platform::FileIdentity identity;
    std::shared_ptr<const void> rows;
  };
  mutable std::mutex mutex_;
  mutable std::vector<FolderRows> folders_;
};

// Every table that reads a data file, in the order they were made.
std::span<const DataTableBase* const> DataTables();

// Converts a field to the member it initialises.
class DataFieldValue {
 public:
  DataFieldValue(const std::u16string& text, char type) : text_(text), type_(type) {}
  operator std::u16string_view() const { return text_; }
  operator int() const;

 private:
  const std::u16string& text_;
  char type_;
};

// A table of Columns columns whose row type is {bool known, field...}, as the generated includes
// make it. Check, when given, tells what is wrong with a row the table's rules do not allow.
template <class Row, size_t Columns>
class DataTable final : public DataTableBase {
 public:
  using RowCheck = std::string (*)(const Row&);

  template <size_t N>
  DataTable(const Row (&builtIn)[N], TableShape shape, std::initializer_list<std::u16string_view> rowKeys,
            RowCheck check = nullptr)
      : DataTableBase(shape, rowKeys), builtIn_(builtIn), check_(check) {}

  std::span<const Row> Rows(DataView& view) const {
    const void* rows = Current(view);
    return rows ? std::span<const Row>(static_cast<const Built*>(rows)->rows) : builtIn_;
  }
  std::span<const Row> BuiltIn() const { return builtIn_; }

 private:
  struct Built {
    std::shared_ptr<DataFileRows> file;  // owns the texts the rows point at
    std::vector<Row> rows;
  };

  template <size_t... I>
  static Row Make(const DataFileRows::Row& r, const TableShape& shape, std::index_sequence<I...>) {
    return Row{r.known, DataFieldValue(r.fields[I], shape.types[I])...};
  }

  std::shared_ptr<const void> Build(std::shared_ptr<DataFileRows> file, std::vector<DataProblem>& problems) const override {
    auto built = std::make_shared<Built>();
    built->rows.assign(builtIn_.begin(), builtIn_.end());
    for (const DataFileRows::Row& r : file->rows) {
      if (r.fields.size() != Columns || r.position >= built->rows.size()) continue;
      Row row = Make(r, Shape(), std::make_index_sequence<Columns>());
      if (check_ != nullptr) {
        std::string wrong = check_(row);
        if (!wrong.empty()) {
          problems.push_back({std::string(Shape().file), r.line, wrong});
          continue;
        }
      }
      built->rows[r.position] = row;
    }
    built->file = std::move(file);
    return built;
  }

  std::span<const Row> builtIn_;
  RowCheck check_;
};

}  // namespace zr2
