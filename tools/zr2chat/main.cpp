// zr2chat: a console host for the dice-bot library. Each line typed is a chat line in the current
// channel; the library's answers are printed as the channel would show them.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/ConsoleMode.h"
#include "host/IniSettingsStore.h"
#include "http/HttpMetrics.h"
#include "http/HttpMode.h"
#include "irc/IrcMode.h"
#include "stores/IniTransfer.h"
#include "postgres/PostgresSettingsStore.h"
#include "sqlite/SqliteSettingsStore.h"

namespace {

// The library beside the program (a build); else where an installation puts it, when it is there.
std::filesystem::path DefaultLibrary(bool& installed) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  installed = false;
#ifdef ZR2CHAT_INSTALLED_LIBRARY
  const std::filesystem::path beside = folder / "ZR2_DLL.so", elsewhere = folder / ZR2CHAT_INSTALLED_LIBRARY;
  if (!std::filesystem::exists(beside) && std::filesystem::exists(elsewhere)) {
    installed = true;
    return elsewhere.lexically_normal();
  }
#endif
  return folder / "ZR2_DLL.so";
}

// An installed console keeps its settings where the user's state goes: the library's folder is the
// system's.
std::filesystem::path UserStateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
    return std::filesystem::path(state) / "zr2chat";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::filesystem::path(home) / ".local" / "state" / "zr2chat";
  return {};
}

// Where the settings are kept: the INI files beside the library, or a database ("sqlite" alone:
// zr2rooms.sqlite3 beside the library; or a PostgreSQL URI). Nothing when the text names neither.
struct StoreChoice {
  bool sqlite = false;
  std::filesystem::path path;
  std::string postgres;

  bool Database() const { return sqlite || !postgres.empty(); }
  // Throws std::runtime_error when the database cannot be opened.
  std::unique_ptr<zr2::DatabaseSettingsStore> Open() const {
    if (sqlite) return std::make_unique<zr2::SqliteSettingsStore>(path);
    return std::make_unique<zr2::PostgresSettingsStore>(postgres);
  }
};

std::optional<StoreChoice> ReadStore(const std::string& text, const std::filesystem::path& libraryFolder) {
  if (text == "ini") return StoreChoice{};
  if (text == "sqlite" || text == "sqlite:") return StoreChoice{true, libraryFolder / "zr2rooms.sqlite3", {}};
  if (text.starts_with("sqlite:")) return StoreChoice{true, std::filesystem::absolute(text.substr(7)), {}};
  if (zr2::PostgresSettingsStore::IsUri(text)) return StoreChoice{false, {}, text};
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  bool installed = false;
  std::filesystem::path libraryFile = DefaultLibrary(installed), stateFolder;
  zr2chat::ConsoleMode console;
  zr2chat::irc::IrcMode irc;
  zr2chat::http::HttpMode http;
#ifdef ZR2CHAT_SCRIPTED_DICE
  http.options.scriptedDice = true;
#endif

  CLI::App app("zr2chat: a console host for the dice-bot library, its IRC bot and its web service.\n"
               "Each line typed is a chat line in the current channel; the library's answers are printed as\n"
               "the channel would show them.",
               "zr2chat");
  app.get_formatter()->column_width(34);
  app.add_option("--lib", libraryFile, "the library, whose folder holds the settings and tables (default: ZR2_DLL.so beside zr2chat)")->type_name("PATH");
  auto* libOption = app.get_option("--lib");
  app.add_option("--state-dir", stateFolder,
                 "keep the settings (INI files or zr2rooms.sqlite3) and a game master's ZR2data here (default: the\n"
                 "library's folder; for an installed zr2chat ~/.local/state/zr2chat)")
      ->type_name("DIR");
  console.AddOptions(app);
  bool asHost = false;
  app.add_flag("--as-host", asHost,
               "load the library and call its exported entries as a host does (texts in the ANSI code page:\n"
               "a character it lacks arrives as ?; the INI files beside the library)");
  irc.AddOptions(app);
  http.AddOptions(app);

  std::string storeText, exportFolder, importFolder;
  auto* storeGroup = app.add_option_group(
      "Settings store", "where settings are kept; --http, --export-ini and --import-ini default to the database\n"
                        "zr2rooms.sqlite3 beside the library");
  storeGroup->add_option("--store", storeText,
                         "ini: RA2ZOV.ini and Vellum.ini beside the library; sqlite:PATH: a database;\n"
                         "postgresql://USER@HOST:PORT/DB: a PostgreSQL database several instances share")
      ->type_name("ini|sqlite:PATH|URI");
  auto* exportOption =
      storeGroup->add_option("--export-ini", exportFolder, "write the database's settings into DIR as INI files, and exit");
  exportOption->type_name("DIR");
  auto* importOption =
      storeGroup->add_option("--import-ini", importFolder, "replace the database's settings by the INI files of DIR, and exit");
  importOption->type_name("DIR")->excludes(exportOption);
  zr2::ImportLimits importLimits;
  bool importKeepGoing = false;
  storeGroup->add_option("--import-max-file", importLimits.fileBytes, "an INI file larger than this is not imported")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::PositiveNumber.description(""))
      ->needs(importOption);
  storeGroup->add_option("--import-max-line", importLimits.lineBytes, "an INI file with a longer line is not imported")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::PositiveNumber.description(""))
      ->needs(importOption);
  storeGroup->add_flag("--import-keep-going", importKeepGoing,
                       "import what can be kept when a file has lines the import drops or changes (each is told)")
      ->needs(importOption);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& error) {
    std::cerr << "zr2chat: " << error.what() << "\nRun zr2chat --help for the options.\n";
    return 2;
  }

  if (asHost && !stateFolder.empty()) {
    std::cerr << "zr2chat: --as-host keeps the settings beside the library, as a host does; give no --state-dir\n";
    return 2;
  }
  if (stateFolder.empty() && installed && libOption->count() == 0) stateFolder = UserStateFolder();
  if (!stateFolder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(stateFolder, error);
    if (error) {
      std::cerr << "zr2chat: cannot make the state folder " << stateFolder << ": " << error.message() << "\n";
      return 1;
    }
  }
  // The settings, the game master's tables and the host's library are looked up in this folder.
  const std::filesystem::path libraryFolder =
      std::filesystem::absolute(stateFolder.empty() ? libraryFile.parent_path() : stateFolder);
  const bool transfer = !exportFolder.empty() || !importFolder.empty();
  // The web service keeps its rooms in a database unless told otherwise; the console and the IRC bot
  // share the host's files.
  const std::optional<StoreChoice> store =
      ReadStore(!storeText.empty() ? storeText : http.Wanted() || transfer ? "sqlite" : "ini", libraryFolder);
  if (!store) {
    std::cerr << "zr2chat: --store wants ini, sqlite:PATH or postgresql://..., not " << storeText << "\n";
    return 2;
  }
  if (transfer) {
    if (!store->Database()) {
      std::cerr << "zr2chat: --export-ini and --import-ini move settings out of and into a database: "
                   "give --store sqlite:PATH or postgresql://...\n";
      return 2;
    }
    try {
      const std::unique_ptr<zr2::DatabaseSettingsStore> database = store->Open();
      if (!exportFolder.empty()) {
        zr2::ExportIni(*database, exportFolder);
        return 0;
      }
      const zr2::IniFolder read = zr2::ReadIniFolder(importFolder, importLimits);
      for (const zr2::ImportNote& note : read.notes)
        std::cerr << "zr2chat: " << note.file.string() << ":" << note.line << ": " << note.what << "\n";
      if (!read.notes.empty() && !importKeepGoing) {
        std::cerr << "zr2chat: nothing imported; --import-keep-going imports the files as kept above\n";
        return 1;
      }
      database->ReplaceAll(read.files);
    } catch (const std::exception& error) {
      std::cerr << "zr2chat: " << error.what() << "\n";
      return 1;
    }
    return 0;
  }
  // The entries run in this process, on the database or the INI files.
  // The web service counts what its store does (GET /metrics).
  const auto inProcess = [&](const std::shared_ptr<zr2chat::http::Metrics>& metrics)
      -> std::unique_ptr<zr2chat::InProcessLibrary> {
    if (!store->Database() && !metrics) return std::make_unique<zr2chat::InProcessLibrary>(libraryFolder);
    try {
      std::unique_ptr<zr2::SettingsStore> opened;
      if (store->Database())
        opened = store->Open();
      else
        opened = std::make_unique<zr2::IniSettingsStore>(libraryFolder);
      if (metrics) opened = metrics->Counted(std::move(opened));
      return std::make_unique<zr2chat::InProcessLibrary>(libraryFolder, std::move(opened));
    } catch (const std::exception& error) {
      std::cerr << "zr2chat: " << error.what() << "\n";
      return nullptr;
    }
  };

  if (http.Wanted()) {
    if (asHost) {
      std::cerr << "zr2chat: the web service runs the entries in its own process; --as-host is for the console and the bot\n";
      return 2;
    }
    // Rooms' entries live beside their settings; on INI files only in this process's memory.
    if (store->sqlite) http.options.openRoomHistory = [path = store->path] { return zr2live::SqliteHistory(path.string()); };
    if (!store->postgres.empty())
      http.options.openRoomHistory = [uri = store->postgres] { return zr2live::PostgresHistory(uri); };
    return http.Run(inProcess);
  }
  // The entries run in this process with UTF-16 texts, so that a line may hold any character; the
  // library named is where the settings and tables are. As a host, the built library is loaded.
  if (!std::filesystem::is_regular_file(libraryFile)) {
    std::cerr << "zr2chat: cannot load " << libraryFile << ": no such file\n";
    return 1;
  }
  std::unique_ptr<zr2chat::Library> owned;
  if (asHost) {
    if (store->Database()) {
      std::cerr << "zr2chat: --as-host keeps the settings in the INI files beside the library; give no --store\n";
      return 2;
    }
    auto loaded = std::make_unique<zr2chat::LoadedLibrary>(libraryFile);
    if (!loaded->Loaded()) {
      std::cerr << "zr2chat: cannot load " << libraryFile << ": " << loaded->Error() << "\n";
      return 1;
    }
    owned = std::move(loaded);
  } else if (!(owned = inProcess(nullptr))) {
    return 1;
  }
  const zr2chat::Library& library = *owned;
  if (irc.Wanted()) return irc.Run(library);
  return console.Run(library);
}
