// The console host: loads the library like a host, routes chat lines, turns replies into text.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "Routing.h"
#include "host/CallContext.h"

namespace zr2chat {

std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

// The library's entries, called with UTF-8 texts.
class Library {
 public:
  virtual ~Library() = default;
  // The library folder, where the settings files live.
  virtual std::filesystem::path Folder() const = 0;
  virtual bool Exports(const std::string& entry) const = 0;
  // A view of the settings the entries use, for what the console reads and writes as the host.
  virtual std::unique_ptr<zr2::SettingsView> OpenSettings() const = 0;
  // Calls one entry; the UTF-8 reply text when it wrote one, nothing when it wrote none. Only a
  // library run in this process takes options.
  virtual std::optional<std::string> Call(const Candidate& candidate, const std::string& nick,
                                          const std::string& mask, const std::string& channel,
                                          const std::string& message, const zr2::CallOptions& options = {}) const = 0;
};

// The built library, loaded with dlopen as a host loads it: texts go through the ANSI code page.
class LoadedLibrary final : public Library {
 public:
  explicit LoadedLibrary(const std::filesystem::path& file);
  ~LoadedLibrary() override;
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  std::string Error() const { return error_; }
  std::filesystem::path Folder() const override { return file_.parent_path(); }
  bool Exports(const std::string& entry) const override;
  std::unique_ptr<zr2::SettingsView> OpenSettings() const override;
  std::optional<std::string> Call(const Candidate& candidate, const std::string& nick, const std::string& mask,
                                  const std::string& channel, const std::string& message,
                                  const zr2::CallOptions& options = {}) const override;

 private:
  std::filesystem::path file_;
  std::unique_ptr<zr2::SettingsStore> settings_;  // the INI files beside it
  void* handle_ = nullptr;
  std::string error_;
};

// The same entries run in this process on an Engine of the folder, reached with UTF-16 texts so that
// a command may hold any character: calls may run side by side, and each call may come with options
// of its own (a log of its dice, scripted dice). The settings are the INI files of the folder, or
// the store given.
class InProcessLibrary final : public Library {
 public:
  explicit InProcessLibrary(const std::filesystem::path& folder) : engine_(folder) {}
  InProcessLibrary(const std::filesystem::path& folder, std::unique_ptr<zr2::SettingsStore> store)
      : engine_(folder, std::move(store)) {}
  std::filesystem::path Folder() const override { return engine_.Folder(); }
  bool Exports(const std::string& entry) const override;
  std::unique_ptr<zr2::SettingsView> OpenSettings() const override { return engine_.Store().OpenView(); }
  zr2::Engine& engine() const { return engine_; }
  std::optional<std::string> Call(const Candidate& candidate, const std::string& nick, const std::string& mask,
                                  const std::string& channel, const std::string& message,
                                  const zr2::CallOptions& options = {}) const override;

 private:
  mutable zr2::Engine engine_;
};

struct Reply {
  std::string entry;          // which entry answered
  std::vector<std::string> lines;  // UTF-8 NOTICE lines, exactly as written
};

// What the console and the IRC bot answer when the settings store failed a read or a change.
constexpr std::string_view kStoreUnavailable = "(the settings store is unavailable; try again later)";

// Routes a UTF-8 chat line through the candidates; nothing when no entry answered, or when one
// would have changed settings the options keep unchanged (changeRefused). When the options watch
// no store failure (notSaved), one gives a reply of kStoreUnavailable instead of the answer.
std::optional<Reply> Dispatch(const Library& library, const std::string& nick, const std::string& mask,
                              const std::string& channel, const std::string& message,
                              const zr2::CallOptions& options = {});

// What a reply line's head, "NOTICE CHANNEL :NAME -> " (NAME the speaker's character name, else
// the nick), may take of the 1023 bytes the library writes, as it measures them: the rest is left
// for the answer, which the library cuts to fit. With a longer head a change could be made and no
// answer carry it, so the console and the bot pass no such line on.
constexpr size_t kLongestReplyHead = 767;
// Why a line of nick in channel is not passed on (nothing when it is); name, when given, stands for
// the speaker's stored character name.
std::optional<std::string> NameRefusal(const Library& library, const std::string& nick, const std::string& channel,
                                       const std::optional<std::string>& name = std::nullopt);

// The text of a NOTICE line after "NOTICE channel :", with bold shown as the terminal can.
std::string Readable(const std::string& noticeLine, bool terminal);

// What the host stores when a player names a character: CharactersName in Vellum.ini. False, and
// nothing stored, when the host's code page cannot hold the name.
bool StoreCharacterName(const Library& library, const std::string& nick, const std::string& name);

// Who speaks where, and how the output is shown.
struct Session {
  std::string nick = "taro";
  std::string channel = "#table";
  bool raw = false;       // the exact NOTICE lines
  bool terminal = false;  // output is a terminal: bold and dim as escape sequences
};

// One typed line: a console command, or a chat line for the library. Writes what a player sees to
// out: the replies, confirmations, and "(no answer)" with the reason where the console knows it.
// False when the line asks to leave.
bool HandleLine(const Library& library, Session& session, const std::string& line, std::ostream& out);

// Reads lines from standard input until its end or /quit. On a terminal: line editing, history
// across runs (HistoryFile) and completion of console commands.
void RunConsole(const Library& library, Session& session);

// $XDG_DATA_HOME/zr2chat/history, or ~/.local/share/zr2chat/history; empty when neither is known.
std::filesystem::path HistoryFile();

}  // namespace zr2chat
