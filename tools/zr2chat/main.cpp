// zr2chat: a console host for the dice-bot library. Each line typed is a chat line in the current
// channel; the library's answers are printed as the channel would show them.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Console.h"
#include "HttpMetrics.h"
#include "HttpServer.h"
#include "IniTransfer.h"
#include "IrcBot.h"
#include "PostgresSettingsStore.h"
#include "host/IniSettingsStore.h"
#include "SqliteSettingsStore.h"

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

// "host", "host:port", "[v6address]:port" or a bare IPv6 address; the port stays empty when not given.
bool ReadServer(const std::string& text, std::string& host, std::string& port) {
  std::string rest;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    rest = text.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
  } else if (const size_t colon = text.find(':');
             colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    host = text.substr(0, colon);
    rest = text.substr(colon);
  } else {
    host = text;
  }
  if (!rest.empty()) {
    port = rest.substr(1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) < 1 || std::stoi(port) > 65535)
      return false;
  }
  return !host.empty();
}

// Channels as typed: comma-separated, "#" added when missing (an unquoted # starts a shell comment).
// False when the text names no channel (an empty variable must not start a bot in no channel).
bool AddChannels(std::vector<std::string>& channels, const std::string& text) {
  bool any = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(start, end - start);
    if (!name.empty()) {
      const bool prefixed = std::string("#&+!").find(name[0]) != std::string::npos;
      if (prefixed && name.size() == 1) return false;
      channels.push_back(prefixed ? name : "#" + name);
      any = true;
    }
    start = end + 1;
  }
  return any;
}

// Nothing typed on the command line may end an IRC line early; nicks and channels are single words.
bool FitsIrcLine(const std::string& text, bool oneWord) {
  const std::string_view forbidden = oneWord ? std::string_view("\r\n\0 ,", 5) : std::string_view("\r\n\0", 3);
  return !text.empty() && text.find_first_of(forbidden) == std::string::npos;
}

bool ReadPasswordFile(const std::string& file, std::string& password) {
  std::ifstream in(file);
  if (!in || !std::getline(in, password)) return false;
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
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
  zr2chat::Session session;
  bool installed = false;
  std::filesystem::path libraryFile = DefaultLibrary(installed), stateFolder;
  std::vector<std::string> lines;
  std::string ircServer, ircPasswordFile, httpAddress, httpCors;
  std::vector<std::string> ircChannels;
  zr2chat::irc::Options irc;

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
  app.add_option("--nick", session.nick, "the speaker's nick")->capture_default_str()->type_name("NICK");
  app.add_option("--channel", session.channel, "the channel")->capture_default_str()->type_name("CHANNEL");
  app.add_flag("--raw", session.raw, "print the exact NOTICE lines");
  bool asHost = false;
  app.add_flag("--as-host", asHost,
               "load the library and call its exported entries as a host does (texts in the ANSI code page:\n"
               "a character it lacks arrives as ?; the INI files beside the library)");
  app.add_option("-e", lines, "say LINE and exit (repeatable); without -e, lines are read from standard input")
      ->type_name("LINE")
      ->allow_extra_args(false);

  auto* ircGroup = app.add_option_group("IRC bot", "runs until SIGINT or SIGTERM, reconnecting when the server drops");
  ircGroup->add_option("--irc", ircServer, "the server (port 6667, or 6697 with --irc-tls; IPv6 as [ADDRESS]:PORT)")
      ->type_name("HOST[:PORT]");
  ircGroup->add_option("--irc-nick", irc.nick, "the bot's nick (taken nicks get _ or a number)")
      ->capture_default_str()
      ->type_name("NICK");
  ircGroup->add_option("--irc-channel", ircChannels,
                       "a channel to join, # optional (repeatable or comma-separated; default: #table)")
      ->type_name("CHANNEL")
      ->allow_extra_args(false);
  ircGroup->add_option("--irc-password", irc.password, "the server password (PASS)")->type_name("PASSWORD");
  ircGroup->add_option("--irc-password-file", ircPasswordFile, "the server password, read from the first line of FILE")
      ->type_name("FILE");
  ircGroup->add_option("--irc-encoding", irc.encoding, "UTF-8 (default), ISO-2022-JP or CP932")->type_name("NAME");
  ircGroup->add_option("--irc-rate", irc.linesPerSecond, "at most N lines per second to the server")
      ->capture_default_str()
      ->type_name("N")
      ->check(CLI::Range(1, 9999).description(""));
  ircGroup->add_flag("--irc-tls", irc.tls, "connect with TLS");
  ircGroup->add_option("--irc-tls-ca", irc.tlsCaFile, "trust the certificates in FILE instead of the system's")
      ->type_name("FILE");
  bool noVerify = false;
  ircGroup->add_flag("--irc-tls-no-verify", noVerify, "accept any server certificate");
  ircGroup->add_flag("--irc-verbose", irc.verbose, "log every line sent and received");

  auto* httpGroup = app.add_option_group("Web service", "the dice API and a page to roll in; runs until SIGINT or SIGTERM");
  httpGroup->add_option("--http", httpAddress, "listen there (host 127.0.0.1 unless given; IPv6 as [ADDRESS]:PORT)")
      ->type_name("[HOST:]PORT");
  zr2chat::http::Options http;
  httpGroup->add_option("--http-cors", httpCors, "only pages of ORIGIN may call the API (default: any, *; none: no page)")
      ->type_name("ORIGIN");
  httpGroup->add_option("--http-access-log", http.accessLog, "a line per answer in FILE (-: standard output)")
      ->type_name("FILE|-");
  httpGroup->add_option("--http-admin-name", http.adminName, "who runs the service, for GET /v2/admin")->type_name("NAME");
  httpGroup->add_option("--http-admin-url", http.adminUrl, "a page of the service's terms, for GET /v2/admin")
      ->type_name("URL");
  httpGroup->add_option("--http-admin-email", http.adminEmail, "where to write to, for GET /v2/admin")
      ->type_name("ADDRESS");
  httpGroup->add_option("--http-max-connections", http.maxConnections, "connections open at once; more wait to be accepted")
      ->capture_default_str()
      ->type_name("N")
      ->check(CLI::Range(size_t{1}, size_t{1'000'000}).description(""));
  httpGroup->add_option("--http-max-header", http.maxHeaderBytes, "bytes of header fields in a request (else 431)")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::Range(size_t{256}, size_t{1} << 24).description(""));
  httpGroup->add_option("--http-max-fields", http.maxHeaderFields, "header fields in a request (else 431)")
      ->capture_default_str()
      ->type_name("N")
      ->check(CLI::Range(size_t{1}, size_t{100'000}).description(""));
  httpGroup->add_option("--http-max-url", http.maxUrlBytes, "bytes of a request's URL (else 414)")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::Range(size_t{16}, size_t{1} << 24).description(""));
  httpGroup->add_option("--http-max-body", http.maxBodyBytes, "bytes of a request's body (else 413)")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::Range(size_t{0}, size_t{1} << 26).description(""));
  httpGroup->add_option("--http-max-in-flight", http.maxInFlightBytes,
                        "bytes of requests all connections hold at once (else 503)")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::Range(size_t{1} << 20, size_t{1} << 40).description(""));
  httpGroup->add_option("--http-request-timeout", http.requestSeconds,
                        "a request must arrive whole within this from its first byte (else 408)")
      ->capture_default_str()
      ->type_name("SECONDS")
      ->check(CLI::Range(0.01, 86400.0).description(""));
  httpGroup->add_option("--http-keep-alive", http.keepAliveSeconds, "an idle connection is closed after this")
      ->capture_default_str()
      ->type_name("SECONDS")
      ->check(CLI::Range(0.01, 86400.0).description(""));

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
      ReadStore(!storeText.empty() ? storeText : !httpAddress.empty() || transfer ? "sqlite" : "ini", libraryFolder);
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
  std::shared_ptr<zr2chat::http::Metrics> metrics;
  const auto inProcess = [&]() -> std::unique_ptr<zr2chat::InProcessLibrary> {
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

  irc.tlsVerify = !noVerify;
  if (!httpAddress.empty()) {
    if (asHost) {
      std::cerr << "zr2chat: the web service runs the entries in its own process; --as-host is for the console and the bot\n";
      return 2;
    }
    if (!zr2chat::http::ReadAddress(httpAddress, http)) {
      std::cerr << "zr2chat: --http wants [HOST:]PORT, not " << httpAddress << "\n";
      return 2;
    }
    if (!httpCors.empty()) http.cors = httpCors == "none" ? "" : httpCors;
#ifdef ZR2CHAT_SCRIPTED_DICE
    http.scriptedDice = true;
#endif
    http.metrics = metrics = std::make_shared<zr2chat::http::Metrics>();
    if (!http.accessLog.empty() && !metrics->OpenAccessLog(http.accessLog)) {
      std::cerr << "zr2chat: cannot open the access log " << http.accessLog << "\n";
      return 1;
    }
    // The service runs the library's entries in this process.
    const auto library = inProcess();
    if (!library) return 1;
    // Rooms' entries live beside their settings; on INI files only in this process's memory.
    try {
      if (store->sqlite) http.roomHistory = zr2live::SqliteHistory(store->path.string());
      if (!store->postgres.empty()) http.roomHistory = zr2live::PostgresHistory(store->postgres);
    } catch (const std::exception& error) {
      std::cerr << "zr2chat: " << error.what() << "\n";
      return 1;
    }
    return zr2chat::http::Serve(http, *library);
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
  } else if (!(owned = inProcess())) {
    return 1;
  }
  const zr2chat::Library& library = *owned;
  if (!ircServer.empty()) {
    if (!ReadServer(ircServer, irc.host, irc.port)) {
      std::cerr << "zr2chat: --irc wants HOST[:PORT], not " << ircServer << "\n";
      return 2;
    }
    for (const std::string& channels : ircChannels) {
      if (!AddChannels(irc.channels, channels)) {
        std::cerr << "zr2chat: --irc-channel wants a channel name such as table or '#table', not '" << channels << "'\n";
        return 2;
      }
    }
    if (!ircPasswordFile.empty() && !ReadPasswordFile(ircPasswordFile, irc.password)) {
      std::cerr << "zr2chat: cannot read a password from " << ircPasswordFile << "\n";
      return 2;
    }
    if (irc.port.empty()) irc.port = irc.tls ? "6697" : "6667";
    if (irc.channels.empty()) irc.channels.push_back("#table");
    bool usable = FitsIrcLine(irc.nick, true) && (irc.password.empty() || FitsIrcLine(irc.password, false));
    for (const std::string& channel : irc.channels) usable = usable && FitsIrcLine(channel, true);
    if (!usable) {
      std::cerr << "zr2chat: nick, channels and password must be single words without line breaks\n";
      return 2;
    }
    return zr2chat::irc::RunBot(irc, library);
  }
  session.terminal = isatty(STDOUT_FILENO) != 0;
  if (!lines.empty()) {
    for (const std::string& line : lines)
      if (!zr2chat::HandleLine(library, session, line, std::cout)) break;
    return 0;
  }
  zr2chat::RunConsole(library, session);
  return 0;
}
