// Runs the behaviour vectors of tests/vectors/*.vec through the library's entries, in process, on
// an Engine of the test's own folder (the format is described in support/Vectors.h): once on the
// folder's INI files, and once on the tools' database store with the folder's files imported (and
// once more on PostgreSQL when ZR2_POSTGRES_URI names a database, as tests/postgres/ runs it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "stores/IniTransfer.h"
#include "postgres/PostgresSettingsStore.h"
#include "sqlite/SqliteSettingsStore.h"
#include "TestFolder.h"
#include "Vectors.h"
#include "entries/Entries.h"
#include "host/EntryFrame.h"
#include "host/Settings.h"
#include "platform/Platform.h"

namespace {

using zr2::test::U16;
using zr2::test::U8;
using zr2::vectors::Shown;
using zr2::vectors::SplitFields;
using zr2::vectors::Step;
using zr2::vectors::Vector;
using zr2::vectors::Visible;

// A setting from a vector, with the file it belongs to.
struct Setting {
  zr2::SettingsFile file;
  std::u16string section, key, value;
};

Setting ToSetting(const zr2::vectors::SettingText& text) {
  return {text.host() ? zr2::SettingsFile::Host : zr2::SettingsFile::Library, U16(text.section), U16(text.key),
          U16(text.value)};
}

// Vectors are written in UTF-8, while the entries take and return the platform's ANSI bytes.
std::string Ansi(const std::string& utf8) { return zr2::platform::TextToAnsi(U16(utf8)); }

enum class Store { Ini, Sqlite, Postgres };

// A null result leaves the PostgreSQL suite with no vectors at all.
const char* PostgresUri() { return std::getenv("ZR2_POSTGRES_URI"); }

void RunVector(const Vector& v, Store store) {
  zr2::test::TestFolder folder;
  if (v.host) folder.InstallHostLibrary();
  for (const auto& text : v.ini) {
    const Setting s = ToSetting(text);
    folder.Set(s.file, s.section, s.key, s.value);
  }
  // Raw lines are appended with CRLF, after the settings written above, so both end up in the same
  // file.
  for (const auto& [file, line] : v.raw) folder.Write(file, folder.Read(file) + Ansi(Visible(line)) + "\r\n");
  // The same settings in a database: the entries run on it, and the INI files are left behind.
  std::optional<zr2::Engine> database;
  if (store != Store::Ini) {
    std::unique_ptr<zr2::DatabaseSettingsStore> rows;
    if (store == Store::Sqlite) {
      rows = std::make_unique<zr2::SqliteSettingsStore>(folder.path() / "settings.sqlite3");
    } else {
      rows = std::make_unique<zr2::PostgresSettingsStore>(PostgresUri());
      // All vectors share one PostgreSQL database, so it is emptied first to keep earlier vectors'
      // rows out.
      rows->ReplaceAll({});  // one database for all the vectors
    }
    // The import runs only when one of the two INI files exists.
    if (std::filesystem::exists(folder.path() / "RA2ZOV.ini") || std::filesystem::exists(folder.path() / "Vellum.ini"))
      zr2::ImportIni(*rows, folder.path());
    database.emplace(folder.path(), std::move(rows));
    // A store failure is rethrown, so it reaches the test as an exception.
    database->OnFailure([](std::string_view, std::exception_ptr error) { std::rethrow_exception(error); });
  }
  // Every step runs on the database engine when there is one, otherwise on the folder's INI
  // engine.
  zr2::Engine& engine = database ? *database : folder.engine();

  for (const Step& step : v.steps) {
    SCOPED_TRACE(v.file + ":" + std::to_string(step.line));
    for (const auto& [file, line] : step.data) {
      // Data lines are appended, so lines from earlier steps of the same vector stay in the file.
      std::filesystem::create_directories(folder.path() / "ZR2data");
      std::ofstream(folder.path() / "ZR2data" / file, std::ios::binary | std::ios::app) << line << "\n";
    }
    constexpr char kUntouched = '\x7f';
    // The 16 bytes past kReplyCapacity act as a guard, checked for an overrun after the call.
    char buffer[zr2::kReplyCapacity + 16];
    std::memset(buffer, kUntouched, sizeof buffer);
    {
      // The script supplies this step's dice, and its Problem is checked before the block ends.
      zr2::DiceScript script(step.dice);
      std::vector<std::string> ansi;
      // Only Calc gets its request split into several fields; every other entry receives the whole
      // request as one field.
      for (const auto& f : step.entry == "Calc" ? SplitFields(step.request) : std::vector{step.request})
        ansi.push_back(Ansi(f));
      std::vector<const char*> fields;
      for (const auto& f : ansi) fields.push_back(f.c_str());
      ASSERT_TRUE(zr2::CallEntry(engine, {.script = &script}, step.entry, fields, buffer))
          << "no entry " << step.entry << " taking " << fields.size() << " fields";
      EXPECT_EQ(script.Problem(), "") << "dice";
    }
    for (size_t i = zr2::kReplyCapacity; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], kUntouched) << "overrun";
    std::string actual;
    // The untouched marker and the empty reply are shown differently, so a vector can tell no
    // reply from an empty one.
    if (buffer[0] == kUntouched) {
      actual = "(none)";
    } else {
      ASSERT_NE(std::memchr(buffer, '\0', zr2::kReplyCapacity), nullptr) << "reply without NUL in 1024 bytes";
      actual = U8(zr2::platform::AnsiToText(buffer));
      if (actual.empty()) actual = "(empty)";
    }
    EXPECT_EQ(Shown(actual), Shown(zr2::vectors::ExpectedReply(step)));
    // After each step, every listed setting is read back from the active store, and a missing one
    // is shown as (absent).
    for (const auto& text : step.settings) {
      const Setting s = ToSetting(text);
      const auto stored = engine.Store().OpenView()->Value(s.file, s.section, s.key);
      EXPECT_EQ(stored ? U8(*stored) : "(absent)", U8(s.value)) << U8(s.section) << " " << U8(s.key);
    }
  }
}

class VectorTest : public testing::TestWithParam<Vector> {};
TEST_P(VectorTest, Replies) { RunVector(GetParam(), Store::Ini); }

class SqliteVectorTest : public testing::TestWithParam<Vector> {};
TEST_P(SqliteVectorTest, Replies) { RunVector(GetParam(), Store::Sqlite); }

class PostgresVectorTest : public testing::TestWithParam<Vector> {};
TEST_P(PostgresVectorTest, Replies) { RunVector(GetParam(), Store::Postgres); }

std::string VectorName(const testing::TestParamInfo<Vector>& info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.')) + "_" + std::to_string(info.param.line);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(All, VectorTest, testing::ValuesIn(zr2::vectors::LoadVectors(ZR2_VECTOR_DIR)), VectorName);
INSTANTIATE_TEST_SUITE_P(All, SqliteVectorTest, testing::ValuesIn(zr2::vectors::LoadVectors(ZR2_VECTOR_DIR)),
                         VectorName);
INSTANTIATE_TEST_SUITE_P(All, PostgresVectorTest,
                         testing::ValuesIn(PostgresUri() != nullptr ? zr2::vectors::LoadVectors(ZR2_VECTOR_DIR)
                                                                    : std::vector<Vector>{}),
                         VectorName);
// Without a URI this suite has no instances, which GoogleTest would otherwise report.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PostgresVectorTest);

}  // namespace
