// The tools' database stores: the same reads, refusals and bytes as the INI store, one snapshot per
// view, changes that add up between threads and processes, and a database it must not open. The
// PostgreSQL cases run where ZR2_POSTGRES_URI names a database (tests/postgres/with-postgres.sh).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "stores/IniTransfer.h"
#include "postgres/PostgresSettingsStore.h"
#include "sqlite/SqliteSettingsStore.h"
#include "TestFolder.h"
#include "entries/Entries.h"
#include "host/EntryFrame.h"
#include "host/IniSettingsStore.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

using test::U16;
using test::U8;
namespace fs = std::filesystem;

constexpr SettingsFile kLib = SettingsFile::Library;
constexpr SettingsFile kHost = SettingsFile::Host;

std::string Ansi(const std::string& utf8) { return platform::TextToAnsi(U16(utf8)); }

std::optional<std::string> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The test database emptied, or nothing when none is given.
std::unique_ptr<PostgresSettingsStore> EmptyPostgres() {
  const char* uri = std::getenv("ZR2_POSTGRES_URI");
  if (uri == nullptr) return nullptr;
  auto store = std::make_unique<PostgresSettingsStore>(uri);
  store->ReplaceAll({});
  return store;
}

#define POSTGRES_OR_SKIP(store)                                             \
  const std::unique_ptr<PostgresSettingsStore> store = EmptyPostgres();     \
  if (!store) GTEST_SKIP() << "ZR2_POSTGRES_URI names no database"

std::string Shown(const std::optional<std::u16string>& value) { return value ? "\"" + U8(*value) + "\"" : "(absent)"; }

// A folder of its own, removed afterwards.
class Scratch {
 public:
  Scratch() : path_(fs::temp_directory_path() / ("zr2-stores-" + std::to_string(getpid()) + "-" + std::to_string(next_++))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  static inline std::atomic<int> next_ = 0;
  fs::path path_;
};

// --- The same behaviour as the INI store ----------------------------------------------------------

struct Step {
  SettingsChange::Kind kind;
  SettingsFile file;
  std::string section, key, value;
};
struct Change {
  std::vector<Step> steps;
  bool made;  // what Apply answers on both stores
};

constexpr auto kSet = SettingsChange::Kind::Set;
constexpr auto kRemove = SettingsChange::Kind::Remove;
constexpr auto kRemoveSection = SettingsChange::Kind::RemoveSection;

bool Make(SettingsView& view, const Change& change) {
  return view.Apply({kLib, kHost}, [&](const SettingsReader&) {
    SettingsChange made;
    for (const Step& step : change.steps) {
      if (step.kind == kSet) made.Set(step.file, U16(step.section), U16(step.key), U16(step.value));
      if (step.kind == kRemove) made.Remove(step.file, U16(step.section), U16(step.key));
      if (step.kind == kRemoveSection) made.RemoveSection(step.file, U16(step.section));
    }
    return std::optional<SettingsChange>(std::move(made));
  });
}

// Starting from the same files, each change answers alike on both stores; after it, every name reads
// alike (in the changing view and in a new one), and the export is byte for byte the INI file.
void ChangesReadsAndBytesMatch(DatabaseSettingsStore& sqlite) {
  Scratch ini, exported;
  // A byte-order mark and a key that stands twice, as a host may leave them; no Vellum.ini yet.
  WriteBytes(ini.path() / "RA2ZOV.ini", "\xEF\xBB\xBF[S]\r\nk=1\r\nk=2\r\nother=x\r\n" + Ansi("[#卓]\r\nMode=ZR2\r\n"));
  IniSettingsStore iniStore(ini.path());
  ImportIni(sqlite, ini.path());

  std::string longValue;  // more than a read returns
  for (int i = 0; i < 600; ++i) longValue += "あ";
  const std::vector<Change> changes = {
      {{{kSet, kLib, "#卓", "Mode", "DX"}}, true},
      {{{kSet, kLib, "#卓", "MODE", "coc"}}, true},  // in place, keeping the key's spelling
      {{{kSet, kLib, "#ａｂＣ", "Mode", "sw"}, {kSet, kLib, "#ＡＢｃ", "x", "1"}}, true},  // folded by the locale
      {{{kSet, kHost, "CharactersName", "[GM]TARO", "アリス"}}, true},  // Vellum.ini comes to exist
      {{{kSet, kLib, "a]b[", "k=v", " padded\t"}, {kSet, kLib, "#x", "quoted", "\"q\""}}, true},
      {{{kSet, kLib, "#x", "crlf", "a\r\nQUIT :x"}, {kSet, kLib, "#x", "percent", "100%"}}, true},
      {{{kSet, kLib, "#x", "long", longValue}, {kSet, kLib, "#x", "euro", "5€"}, {kSet, kLib, "#x", "empty", ""}}, true},
      // A name the code page cannot hold: refused, and the step before it is not made either.
      {{{kSet, kLib, "#x", "before", "1"}, {kSet, kLib, "#😀", "k", "v"}}, false},
      {{{kSet, kLib, "#x", "😀", "v"}}, false},
      {{{kRemove, kLib, "S", "K", ""}}, true},  // the first k goes, the second shows
      {{{kRemove, kLib, "s", "k", ""}}, true},
      {{{kRemove, kLib, "nosuch", "k", ""}, {kRemove, kHost, "CharactersName", "nobody", ""}}, true},
      {{{kRemoveSection, kLib, "#卓", "", ""}}, true},
      {{{kSet, kLib, "#卓", "Mode", "ZR2"}}, true},  // a new last section
      {{{kSet, kHost, "#m", "B", "2"}, {kRemoveSection, kHost, "#M", "", ""}, {kSet, kHost, "#m", "c", "3"}}, true},
      {{{kRemoveSection, kLib, "S", "", ""}, {kSet, kLib, "s", "new", "n"}, {kRemove, kLib, "#x", "crlf", ""}}, true},
  };
  // Every name the changes use, and other spellings of some.
  std::vector<std::tuple<SettingsFile, std::string, std::string>> names = {
      {kLib, "s", "K"}, {kLib, "S", "OTHER"}, {kLib, "#ＡＢＣ", "mode"}, {kHost, "charactersname", "[gm]taro"}};
  for (const Change& change : changes)
    for (const Step& step : change.steps) names.emplace_back(step.file, step.section, step.key);

  const auto compareReads = [&](const SettingsReader& a, const SettingsReader& b, const std::string& when) {
    for (const auto& [file, section, key] : names)
      EXPECT_EQ(Shown(a.Value(file, U16(section), U16(key))), Shown(b.Value(file, U16(section), U16(key))))
          << when << ": [" << section << "] " << key;
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE("change " + std::to_string(i));
    const auto iniView = iniStore.OpenView();
    const auto sqliteView = sqlite.OpenView();
    EXPECT_EQ(Make(*iniView, changes[i]), changes[i].made);
    EXPECT_EQ(Make(*sqliteView, changes[i]), changes[i].made);
    compareReads(*iniView, *sqliteView, "in the changing view");
    compareReads(*iniStore.OpenView(), *sqlite.OpenView(), "in a new view");
    ExportIni(sqlite, exported.path());
    for (const char* file : {"RA2ZOV.ini", "Vellum.ini"})
      EXPECT_EQ(FileBytes(exported.path() / file), FileBytes(ini.path() / file)) << file;
  }
}

TEST(SqliteStoreLikeIni, ChangesReadsAndBytesMatch) {
  Scratch db;
  SqliteSettingsStore sqlite(db.path() / "settings.sqlite3");
  ChangesReadsAndBytesMatch(sqlite);
}

TEST(PostgresStoreLikeIni, ChangesReadsAndBytesMatch) {
  POSTGRES_OR_SKIP(postgres);
  ChangesReadsAndBytesMatch(*postgres);
}

// --- One snapshot per view, on both stores --------------------------------------------------------

struct StoreKind {
  std::string name;
  std::function<std::unique_ptr<SettingsStore>(const fs::path& folder)> make;
};

void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

class ViewSnapshot : public testing::TestWithParam<StoreKind> {};

TEST_P(ViewSnapshot, AViewSeesItsFirstVersionAndItsOwnChange) {
  Scratch folder;
  const std::unique_ptr<SettingsStore> store = GetParam().make(folder.path());
  ASSERT_TRUE(WriteSetting(*store->OpenView(), kLib, u"#c", u"X", u"1"));
  ASSERT_TRUE(WriteSetting(*store->OpenView(), kHost, u"#c", u"H", u"1"));

  const auto view = store->OpenView();
  EXPECT_EQ(Shown(view->Value(kLib, u"#c", u"X")), "\"1\"");
  EXPECT_EQ(Shown(view->Value(kHost, u"#c", u"H")), "\"1\"");
  // Another call changes both files: this call keeps the versions it read.
  ASSERT_TRUE(WriteSetting(*store->OpenView(), kLib, u"#c", u"X", u"2"));
  ASSERT_TRUE(WriteSetting(*store->OpenView(), kLib, u"#c", u"Z", u"z"));
  ASSERT_TRUE(WriteSetting(*store->OpenView(), kHost, u"#c", u"H", u"2"));
  EXPECT_EQ(Shown(view->Value(kLib, u"#c", u"X")), "\"1\"");
  EXPECT_EQ(Shown(view->Value(kLib, u"#c", u"Z")), "(absent)");

  // Its own change starts from the current rows, and it then reads the file as the change left it.
  std::optional<std::u16string> seen;
  ASSERT_TRUE(view->Apply({kLib}, [&](const SettingsReader& current) {
    seen = current.Value(kLib, u"#c", u"X");
    return std::optional(SettingsChange().Set(kLib, u"#c", u"X", *seen + u"+a"));
  }));
  EXPECT_EQ(Shown(seen), "\"2\"");
  EXPECT_EQ(Shown(view->Value(kLib, u"#c", u"X")), "\"2+a\"");
  EXPECT_EQ(Shown(view->Value(kLib, u"#c", u"Z")), "\"z\"");
  EXPECT_EQ(Shown(view->Value(kHost, u"#c", u"H")), "\"1\"");  // not changed by it: still its version

  // A change after its own is not seen by it.
  ASSERT_TRUE(WriteSetting(*store->OpenView(), kLib, u"#c", u"X", u"3"));
  EXPECT_EQ(Shown(view->Value(kLib, u"#c", u"X")), "\"2+a\"");
  EXPECT_EQ(Shown(store->OpenView()->Value(kLib, u"#c", u"X")), "\"3\"");

  // A plan that gives nothing writes nothing.
  EXPECT_FALSE(view->Apply({kLib}, [](const SettingsReader&) { return std::optional<SettingsChange>(); }));
  EXPECT_EQ(Shown(store->OpenView()->Value(kLib, u"#c", u"X")), "\"3\"");
}

std::vector<StoreKind> StoreKinds() {
  std::vector<StoreKind> kinds = {
      {"ini", [](const fs::path& folder) { return std::make_unique<IniSettingsStore>(folder); }},
      {"sqlite",
       [](const fs::path& folder) { return std::make_unique<SqliteSettingsStore>(folder / "settings.sqlite3"); }}};
  if (std::getenv("ZR2_POSTGRES_URI") != nullptr)
    kinds.push_back({"postgres", [](const fs::path&) -> std::unique_ptr<SettingsStore> { return EmptyPostgres(); }});
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(Stores, ViewSnapshot, testing::ValuesIn(StoreKinds()),
                         [](const testing::TestParamInfo<StoreKind>& info) { return info.param.name; });

// --- Changes side by side -------------------------------------------------------------------------

// Increments of one counter from threads of this process and of another, each with a store of its
// own, add up exactly; so do those of rooms each thread makes meanwhile (new sections side by side).
void CounterUpdatesAddUp(const std::function<std::unique_ptr<SettingsStore>()>& open) {
  constexpr int kThreads = 2, kEach = 100, kRooms = 10;
  const auto room = [](int process, int thread, int i) {
    return U16("#r" + std::to_string(process) + std::to_string(thread) + "-" + std::to_string(i % kRooms));
  };
  const auto addOne = [](SettingsStore& store, const std::u16string& channel) {
    return UpdateCounter(*store.OpenView(), channel, u"taro", [](std::int32_t v) { return std::int64_t{v} + 1; });
  };
  // Failed updates, counted; no test macros in the child.
  const auto run = [&](int process) {
    const std::unique_ptr<SettingsStore> opened = open();
    SettingsStore& store = *opened;
    std::atomic<int> failed = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          if (!addOne(store, u"#c")) ++failed;
          if (!addOne(store, room(process, t, i))) ++failed;
        }
      });
    for (std::thread& thread : threads) thread.join();
    return failed.load();
  };
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) _exit(run(1) == 0 ? 0 : 1);
  EXPECT_EQ(run(0), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process lost updates";
  const std::unique_ptr<SettingsStore> store = open();
  const std::unique_ptr<SettingsView> view = store->OpenView();
  EXPECT_EQ(ReadCounter(*view, u"#c", u"taro"), 2 * kThreads * kEach);
  for (int process = 0; process < 2; ++process)
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kRooms; ++i)
        EXPECT_EQ(ReadCounter(*view, room(process, t, i), u"taro"), kEach / kRooms) << U8(room(process, t, i));
}

TEST(SqliteStore, CounterUpdatesAddUpAcrossThreadsAndProcesses) {
  Scratch folder;
  const fs::path path = folder.path() / "settings.sqlite3";
  CounterUpdatesAddUp([&] { return std::make_unique<SqliteSettingsStore>(path); });
}

TEST(PostgresStore, CounterUpdatesAddUpAcrossThreadsAndProcesses) {
  POSTGRES_OR_SKIP(emptied);
  CounterUpdatesAddUp([] { return std::make_unique<PostgresSettingsStore>(std::getenv("ZR2_POSTGRES_URI")); });
}

// Changes that wait while one is made share its commit: a refused one (after a step it wrote)
// leaves the others made and answered, and two increments of one room both count, in between
// fewestCommits and mostCommits commits.
void ChangesArrivingTogetherShareACommit(DatabaseSettingsStore& store, std::int64_t fewestCommits,
                                         std::int64_t mostCommits) {
  ASSERT_TRUE(WriteSetting(*store.OpenView(), kLib, u"#c", u"n", u"0"));
  const DatabaseSettingsStore::Commits before = store.CommitsMade();

  const auto increment = [&] {
    return UpdateCounter(*store.OpenView(), u"#c", u"n", [](std::int32_t v) { return std::int64_t{v} + 1; })
        .has_value();
  };
  std::atomic<bool> refused = true, hostMade = false;
  std::atomic<int> made = 0;
  std::vector<std::thread> others;
  // The first change waits, holding its turn, until the others wait for it.
  const bool firstMade = store.OpenView()->Apply({kLib}, [&](const SettingsReader&) {
    if (others.empty()) {
      others.emplace_back([&] {
        refused = store.OpenView()->Apply({kLib}, [](const SettingsReader&) {
          return std::optional(SettingsChange().Set(kLib, u"#b", u"K", u"v").Set(kLib, u"#b", u"", u"x"));
        });
      });
      for (int i = 0; i < 2; ++i)
        others.emplace_back([&] {
          if (increment()) ++made;
        });
      others.emplace_back([&] { hostMade = WriteSetting(*store.OpenView(), kHost, u"#d", u"K", u"d"); });
    }
    while (store.WaitingChanges() < 4) std::this_thread::yield();
    return std::optional(SettingsChange().Set(kLib, u"#a", u"K", u"a"));
  });
  for (std::thread& thread : others) thread.join();

  EXPECT_TRUE(firstMade);
  EXPECT_FALSE(refused);
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(hostMade);
  const auto view = store.OpenView();
  EXPECT_EQ(Shown(view->Value(kLib, u"#a", u"K")), "\"a\"");
  EXPECT_EQ(Shown(view->Value(kLib, u"#b", u"K")), "(absent)");
  EXPECT_EQ(ReadCounter(*view, u"#c", u"n"), 2);
  EXPECT_EQ(Shown(view->Value(kHost, u"#d", u"K")), "\"d\"");
  const DatabaseSettingsStore::Commits after = store.CommitsMade();
  EXPECT_EQ(after.changes - before.changes, 4);
  EXPECT_GE(after.commits - before.commits, fewestCommits);
  EXPECT_LE(after.commits - before.commits, mostCommits);
}

// The first change's commit holds others; the second increment of #c waits for the first's.
TEST(SqliteStore, ChangesThatArriveTogetherShareOneCommit) {
  Scratch folder;
  SqliteSettingsStore store(folder.path() / "settings.sqlite3");
  ChangesArrivingTogetherShareACommit(store, 2, 3);
}

// With one batch open at a time, all five in one transaction: the second increment reads the
// first's row inside it.
TEST(PostgresStore, ChangesThatArriveTogetherShareOneCommit) {
  POSTGRES_OR_SKIP(emptied);
  PostgresSettingsStore store(std::getenv("ZR2_POSTGRES_URI"), 1);
  ChangesArrivingTogetherShareACommit(store, 1, 1);
}

// A process killed while its threads' changes are being committed together loses none it answered:
// each counter holds at least the increments answered, and at most one more (committed, not yet
// answered). Each thread counts in rooms of its own in turn, so that its changes join one batch.
TEST(SqliteStore, AKilledProcessLosesNoAnsweredChange) {
  constexpr int kThreads = 4, kRooms = 25, kAnswers = 1000;
  Scratch folder;
  const fs::path path = folder.path() / "settings.sqlite3";
  { SqliteSettingsStore made(path); }
  const auto room = [](int index) { return U16("#k" + std::to_string(index)); };
  int answers[2];
  ASSERT_EQ(pipe(answers), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(answers[0]);
    SqliteSettingsStore store(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0;; i = (i + 1) % kRooms) {
          const auto answer = static_cast<unsigned char>(t * kRooms + i);
          if (UpdateCounter(*store.OpenView(), room(answer), u"n", [](std::int32_t v) { return std::int64_t{v} + 1; }) &&
              write(answers[1], &answer, 1) != 1)
            _exit(1);
        }
      });
    for (std::thread& thread : threads) thread.join();
    _exit(0);
  }
  close(answers[1]);
  int answered[kThreads * kRooms] = {};
  int total = 0;
  unsigned char answer = 0;
  while (total < kAnswers && read(answers[0], &answer, 1) == 1) {
    ++answered[answer];
    ++total;
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // What was answered before the kill is still in the pipe.
  while (read(answers[0], &answer, 1) == 1) ++answered[answer];
  close(answers[0]);
  ASSERT_GE(total, kAnswers);

  SqliteSettingsStore store(path);
  const auto view = store.OpenView();
  for (int index = 0; index < kThreads * kRooms; ++index) {
    const std::int32_t counter = ReadCounter(*view, room(index), u"n").value_or(0);
    EXPECT_GE(counter, answered[index]) << U8(room(index));
    EXPECT_LE(counter, answered[index] + 1) << U8(room(index));
  }
}

// Changes from two processes on one file, each call reading first as a command does (so its
// snapshot is open while it changes): the write-ahead log stays under the store's bound throughout.
TEST(SqliteStore, TheLogStaysBoundedUnderChangesFromTwoProcesses) {
  constexpr int kEach = 25'000;
  // In memory where there is a tmpfs: the bound is about the log, not the disk's speed of syncing.
  const fs::path shm = "/dev/shm";
  std::optional<Scratch> scratch;
  const fs::path folder = fs::is_directory(shm) ? shm / ("zr2-wal-" + std::to_string(getpid())) : scratch.emplace().path();
  fs::create_directories(folder);
  const fs::path path = folder / "settings.sqlite3";
  const fs::path log = folder / "settings.sqlite3-wal";
  // The largest log seen, or -1 when a change failed; no test macros in the child.
  const auto run = [&](int process) -> std::int64_t {
    SqliteSettingsStore store(path);
    const std::u16string channel = u"#c" + U16(std::to_string(process));
    std::int64_t largest = 0;
    for (int i = 0; i < kEach; ++i) {
      const auto view = store.OpenView();
      (void)view->Value(kLib, channel, u"Mode");
      if (!UpdateCounter(*view, channel, u"taro", [](std::int32_t v) { return std::int64_t{v} + 1; })) return -1;
      if (i % 64 == 0) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(log, error);
        if (!error) largest = std::max<std::int64_t>(largest, static_cast<std::int64_t>(size));
      }
    }
    return largest;
  };
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  { SqliteSettingsStore made(path); }
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const std::int64_t largest = run(1);
    _exit(write(report[1], &largest, sizeof largest) == sizeof largest ? 0 : 1);
  }
  const std::int64_t ours = run(0);
  std::int64_t theirs = -1;
  EXPECT_EQ(read(report[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
  close(report[0]);
  close(report[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_GE(ours, 0) << "a change failed";
  EXPECT_GE(theirs, 0) << "a change of the other process failed";
  EXPECT_LE(ours, SqliteSettingsStore::kLogBound);
  EXPECT_LE(theirs, SqliteSettingsStore::kLogBound);
  SqliteSettingsStore store(path);
  const auto view = store.OpenView();
  EXPECT_EQ(ReadCounter(*view, u"#c0", u"taro"), kEach);
  EXPECT_EQ(ReadCounter(*view, u"#c1", u"taro"), kEach);
  std::error_code error;
  fs::remove_all(folder, error);
}

// --- Databases it must not open -------------------------------------------------------------------

std::string OpenError(const fs::path& path) {
  try {
    SqliteSettingsStore store(path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(opened)";
}

void Execute(const fs::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Values the store keeps between calls follow every change of the database, whoever makes it (the
// store's own changes, another store on it, another program), and a call keeps its snapshot.
void KeptReadsFollowChanges(SettingsStore& store, SettingsStore& other, const std::function<void()>& setXTo3) {
  const auto read = [&] { return Shown(store.OpenView()->Value(kLib, u"#c", u"X")); };
  ASSERT_TRUE(WriteSetting(*store.OpenView(), kLib, u"#c", u"X", u"1"));
  EXPECT_EQ(read(), "\"1\"");
  EXPECT_EQ(read(), "\"1\"");
  const auto call = store.OpenView();
  EXPECT_EQ(Shown(call->Value(kLib, u"#c", u"X")), "\"1\"");

  ASSERT_TRUE(WriteSetting(*other.OpenView(), kLib, u"#c", u"X", u"2"));
  EXPECT_EQ(read(), "\"2\"");
  ASSERT_TRUE(WriteSetting(*store.OpenView(), kLib, u"#c", u"Y", u"y"));
  EXPECT_EQ(Shown(store.OpenView()->Value(kLib, u"#c", u"Y")), "\"y\"");
  setXTo3();
  EXPECT_EQ(read(), "\"3\"");
  ASSERT_TRUE(DeleteSetting(*other.OpenView(), kLib, u"#c", u"X"));
  EXPECT_EQ(read(), "(absent)");

  // The call began before all of these: it reads its own version of the names others read since.
  EXPECT_EQ(Shown(call->Value(kLib, u"#c", u"Y")), "(absent)");
  EXPECT_EQ(Shown(call->Value(kLib, u"#c", u"X")), "\"1\"");
}

TEST(SqliteStore, KeptReadsFollowChangesFromAnywhere) {
  Scratch folder;
  const fs::path path = folder.path() / "settings.sqlite3";
  SqliteSettingsStore store(path), other(path);
  KeptReadsFollowChanges(store, other, [&] { Execute(path, "UPDATE entries SET value = '3' WHERE key = 'X'"); });
}

TEST(SqliteStore, RefusesWhatItCannotUse) {
  Scratch folder;
  const fs::path newer = folder.path() / "newer.sqlite3";
  { SqliteSettingsStore made(newer); }
  Execute(newer, "UPDATE zr2_schema SET version = 7");
  const std::optional<std::string> before = FileBytes(newer);
  EXPECT_EQ(OpenError(newer), newer.string() + " was written by a newer zr2chat (schema 7); this one reads up to 1");
  EXPECT_EQ(FileBytes(newer), before) << "a database of a newer program was changed";

  const fs::path missingFolder = folder.path() / "no such folder" / "settings.sqlite3";
  EXPECT_EQ(OpenError(missingFolder),
            "cannot open the settings database " + missingFolder.string() + ": unable to open database file");

  const fs::path text = folder.path() / "notes.txt";
  WriteBytes(text, "not a database, but long enough to look at its header: " + std::string(100, 'x'));
  EXPECT_EQ(OpenError(text), "cannot open the settings database " + text.string() + ": file is not a database");

  const fs::path foreign = folder.path() / "other.sqlite3";
  Execute(foreign, "CREATE TABLE accounts(id INTEGER)");
  EXPECT_EQ(OpenError(foreign), foreign.string() + " is no zr2chat settings database: it holds tables of another program");

  // Importing a folder with neither file would empty the database.
  SqliteSettingsStore store(folder.path() / "settings.sqlite3");
  EXPECT_THROW(ImportIni(store, folder.path() / "no such folder"), std::runtime_error);
}

// Statements on the test database from a connection of the test's own.
class Psql {
 public:
  Psql() : connection_(PQconnectdb(std::getenv("ZR2_POSTGRES_URI"))) {}
  ~Psql() { PQfinish(connection_); }
  Psql(const Psql&) = delete;
  Psql& operator=(const Psql&) = delete;
  void Run(const char* sql) {
    PGresult* result = PQexec(connection_, sql);
    EXPECT_TRUE(PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(connection_);
    PQclear(result);
  }

 private:
  PGconn* connection_;
};

// A change that cannot get to its rows within 2 s is given up as the store's failure (the web
// service's 503); reads go on meanwhile, and changes work again once the rows are free.
TEST(PostgresStore, AChangeOverItsTimeIsTheStoresFailure) {
  POSTGRES_OR_SKIP(store);
  ASSERT_TRUE(WriteSetting(*store->OpenView(), kLib, u"#c", u"X", u"1"));
  Psql other;
  other.Run("BEGIN; LOCK TABLE zr2_entries IN EXCLUSIVE MODE");
  const auto view = store->OpenView();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteSetting(*view, kLib, u"#c", u"X", u"2"));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(view->StoreFailed());
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(Shown(store->OpenView()->Value(kLib, u"#c", u"X")), "\"1\"");
  other.Run("ROLLBACK");
  EXPECT_TRUE(WriteSetting(*store->OpenView(), kLib, u"#c", u"X", u"3"));
  EXPECT_EQ(Shown(store->OpenView()->Value(kLib, u"#c", u"X")), "\"3\"");
}

// Two changes on two instances that read the same two sections in opposite orders, each holding
// its first when it asks for its second, both end made: their locks are never waited for crosswise
// (the server would otherwise end one of them as a deadlock).
TEST(PostgresStore, ChangesTakingSectionsInOppositeOrdersAreBothMade) {
  POSTGRES_OR_SKIP(store);
  PostgresSettingsStore other(std::getenv("ZR2_POSTGRES_URI"));
  std::atomic<int> holding = 0;
  const auto change = [&](SettingsStore& instance, std::u16string first, std::u16string second, bool& made) {
    bool waited = false;  // the plan may run again: it meets the other change once
    made = instance.OpenView()->Apply({kLib}, [&](const SettingsReader& current) -> std::optional<SettingsChange> {
      current.Value(kLib, first, u"N");
      if (!std::exchange(waited, true)) {
        ++holding;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (holding < 2 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
      }
      current.Value(kLib, second, u"N");
      return SettingsChange().Set(kLib, first, u"N", u"1").Set(kLib, second, u"N", u"1");
    });
  };
  bool madeA = false, madeB = false;
  std::thread a([&] { change(*store, u"#left", u"#right", madeA); });
  std::thread b([&] { change(other, u"#right", u"#left", madeB); });
  a.join();
  b.join();
  EXPECT_TRUE(madeA);
  EXPECT_TRUE(madeB);
}

// While the server is away: a name read before reads as it was, any other read and every change
// are the store's failure (never an absent value), and all works again once it is back.
TEST(PostgresStore, WhileTheServerIsAwayNothingReadsAsAbsent) {
  POSTGRES_OR_SKIP(store);
  const char* control = std::getenv("ZR2_POSTGRES_CTL");
  if (control == nullptr) GTEST_SKIP() << "ZR2_POSTGRES_CTL cannot stop the server";
  ASSERT_TRUE(WriteSetting(*store->OpenView(), kLib, u"#c", u"Mode", u"DX"));
  EXPECT_EQ(Shown(store->OpenView()->Value(kLib, u"#c", u"Mode")), "\"DX\"");

  ASSERT_EQ(std::system((std::string(control) + " stop").c_str()), 0);
  const auto remembered = store->OpenView();
  EXPECT_EQ(Shown(remembered->Value(kLib, u"#C", u"MODE")), "\"DX\"");
  EXPECT_FALSE(remembered->StoreFailed());
  const auto unknown = store->OpenView();
  EXPECT_EQ(Shown(unknown->Value(kLib, u"#c", u"Other")), "(absent)");
  EXPECT_TRUE(unknown->StoreFailed());
  const auto change = store->OpenView();
  EXPECT_FALSE(WriteSetting(*change, kLib, u"#c", u"Mode", u"coc"));
  EXPECT_TRUE(change->StoreFailed());

  ASSERT_EQ(std::system((std::string(control) + " start").c_str()), 0);
  EXPECT_TRUE(WriteSetting(*store->OpenView(), kLib, u"#c", u"Mode", u"coc"));
  const auto after = store->OpenView();
  EXPECT_EQ(Shown(after->Value(kLib, u"#c", u"Mode")), "\"coc\"");
  EXPECT_FALSE(after->StoreFailed());
}

// A call's reads of one section come from one read of the section when it is short, and key by key
// when it is long; either way a key that stands twice reads its first entry, in any case.
TEST(PostgresStore, ReadsOfShortAndLongSectionsMatchTheFiles) {
  POSTGRES_OR_SKIP(store);
  StoredFiles files;
  StoredFile& library = files[0].emplace();
  for (const int size : {3, 70}) {
    StoredFile::Section section{U16("#s" + std::to_string(size)), {}};
    for (int i = 0; i < size; ++i) section.entries.push_back({U16("K" + std::to_string(i)), U16(std::to_string(i))});
    section.entries.push_back({u"k1", u"second"});
    library.sections.push_back(std::move(section));
  }
  store->ReplaceAll(files);
  const auto view = store->OpenView();
  for (const auto& [section, key, shown] : std::vector<std::tuple<std::u16string, std::u16string, std::string>>{
           {u"#s3", u"k2", "\"2\""},
           {u"#S3", u"K1", "\"1\""},
           {u"#s3", u"K9", "(absent)"},
           {u"#s70", u"K69", "\"69\""},
           {u"#s70", u"k1", "\"1\""},
           {u"#s70", u"K70", "(absent)"},
           {u"#none", u"K1", "(absent)"},
       })
    EXPECT_EQ(Shown(view->Value(kLib, section, key)), shown) << U8(section) << " " << U8(key);
}

TEST(PostgresStore, KeptReadsFollowChangesFromAnywhere) {
  POSTGRES_OR_SKIP(store);
  PostgresSettingsStore other(std::getenv("ZR2_POSTGRES_URI"));
  KeptReadsFollowChanges(*store, other, [] { Psql().Run("UPDATE zr2_entries SET value = '3' WHERE key = 'X'"); });
}

TEST(PostgresStore, RefusesWhatItCannotUse) {
  POSTGRES_OR_SKIP(store);
  const std::string uri = std::getenv("ZR2_POSTGRES_URI");
  const auto openError = [](const std::string& where) -> std::string {
    try {
      PostgresSettingsStore opened(where);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "(opened)";
  };
  {
    Psql other;
    other.Run("UPDATE zr2_schema SET version = 7");
    EXPECT_EQ(openError(uri), uri + " was written by a newer zr2chat (schema 7); this one reads up to 1");
    other.Run("UPDATE zr2_schema SET version = 1");
  }
  // A server that is not there stops the start, and the message shows no password.
  const std::string message = openError("postgresql://zr2:secret@127.0.0.1:1/zr2rooms");
  EXPECT_TRUE(message.starts_with("cannot open the settings database postgresql://zr2:***@127.0.0.1:1/zr2rooms: "))
      << message;
  EXPECT_EQ(message.find("secret"), std::string::npos) << message;
}

// --- Export and import ----------------------------------------------------------------------------

// Calc as a host calls it; no dice.
void Calc(Engine& engine, const std::string& nick, const std::string& channel, const std::string& message) {
  std::vector<std::string> ansi;
  for (const std::string& field : {nick, channel, nick + "!u@h", std::string("PRIVMSG"), channel, message})
    ansi.push_back(Ansi(field));
  std::vector<const char*> fields;
  for (const std::string& field : ansi) fields.push_back(field.c_str());
  char reply[kReplyCapacity];
  DiceScript noDice({});
  ASSERT_TRUE(CallEntry(engine, {.script = &noDice}, "Calc", fields, reply));
}

void PlaySession(Engine& engine) {
  // A nick and channels the files must escape, Japanese names, both files and every kind of change.
  ASSERT_TRUE(WriteSetting(*engine.Store().OpenView(), kHost, u"CharactersName", CharacterKey(u"[GM]Taro"), u"アリス"));
  const std::vector<std::tuple<std::string, std::string, std::string>> lines = {
      {"[GM]Taro", "#卓[1]", "#mode dx"},        {"[GM]Taro", "#卓[1]", "#CNT 3"},
      {"[GM]Taro", "#卓[1]", "#cdef 10"},        {"hanako", "#卓[1]", "#cdef 4"},
      {"hanako", "#卓[1]", "#cput"},             {"[GM]Taro", "#卓[1]", "#link"},
      {"hanako", "#卓[1]", "#link"},             {"jiro", "#テーブル", "#mode coc"},
      {"jiro", "#テーブル", "#CNT 5"},           {"jiro", "#卓[1]", "#move hanako"},
      {"taro", "#テーブル", "#遭遇表登録 ヴァイスシティ Lv3.45 3人 F1"}, {"jiro", "#テーブル", "#link_start"},
  };
  for (const auto& [nick, channel, message] : lines) Calc(engine, nick, channel, message);
}

TEST(IniTransfer, FilesTheLibraryWroteComeBackByteForByte) {
  test::TestFolder ini;
  PlaySession(ini.engine());
  Scratch db, exported;
  {
    SqliteSettingsStore store(db.path() / "imported.sqlite3");
    ImportIni(store, ini.path());
    ExportIni(store, exported.path());
  }
  for (const char* file : {"RA2ZOV.ini", "Vellum.ini"}) {
    ASSERT_TRUE(FileBytes(ini.path() / file)) << file;
    EXPECT_EQ(FileBytes(exported.path() / file), FileBytes(ini.path() / file)) << file;
  }
  EXPECT_NE(FileBytes(ini.path() / "Vellum.ini")->find("%5BGM]TARO="), std::string::npos) << "an escaped name";

  // The same session played on the database from nothing leaves what the INI store left.
  Scratch played;
  {
    Engine engine(played.path(), std::make_unique<SqliteSettingsStore>(db.path() / "played.sqlite3"));
    engine.OnFailure([](std::string_view, std::exception_ptr error) { std::rethrow_exception(error); });
    PlaySession(engine);
    ExportIni(dynamic_cast<SqliteSettingsStore&>(engine.Store()), played.path());
  }
  for (const char* file : {"RA2ZOV.ini", "Vellum.ini"})
    EXPECT_EQ(FileBytes(played.path() / file), FileBytes(ini.path() / file)) << file;
}

}  // namespace
}  // namespace zr2
