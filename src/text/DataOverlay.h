// Table rows a game master keeps in a folder beside the library, in the format of the built-in data
// files: a row given there takes the place of the built-in row with the same key; a row that does not
// fit its table is reported and left out, so the built-in row stays.
//
// Entries open a DataCall on that folder; tables read through a DataTable see the folder's rows only
// inside a call. Within one call every file is looked at (one stat) at most once, a changed file is
// parsed once, and a missing folder costs one stat per call.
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

// One entry's call: the folder of table files it reads and the files it has touched.
class DataCall {
 public:
  explicit DataCall(std::filesystem::path folder);
  ~DataCall();
  DataCall(const DataCall&) = delete;
  DataCall& operator=(const DataCall&) = delete;

 private:
  friend class DataTableBase;
  DataCall* outer_;
  std::filesystem::path folder_;
  unsigned long long serial_;
  int folderState_ = -1;  // -1 not looked at yet, 0 missing, 1 present
  std::vector<std::shared_ptr<const void>> pinned_;  // rows handed out stay alive until the call ends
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
  // The rows of the current call: null for the built-in ones.
  const void* Current() const;
  // The table's rows with the file's rows in place; problems of rows left out are added.
  virtual std::shared_ptr<const void> Build(std::shared_ptr<DataFileRows> file, std::vector<DataProblem>& problems) const = 0;

 private:
  std::shared_ptr<DataFileRows> Read(const std::string& content, std::vector<DataProblem>& problems) const;

  TableShape shape_;
  std::unordered_map<std::u16string_view, size_t> rowKeys_;
  mutable std::mutex mutex_;
  mutable std::filesystem::path folder_;
  mutable unsigned long long checkedIn_ = 0;
  mutable platform::FileIdentity identity_;
  mutable std::shared_ptr<const void> rows_;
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

  std::span<const Row> Rows() const {
    const void* rows = Current();
    return rows ? std::span<const Row>(static_cast<const Built*>(rows)->rows) : builtIn_;
  }
  const Row& operator[](size_t index) const { return Rows()[index]; }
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
