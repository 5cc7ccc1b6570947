// The library as the chat tools host it: loaded as a host loads it, or run in this process; a chat
// line routed to its entries.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "chathost/Routing.h"
#include "host/CallContext.h"
#include "host/EntryFrame.h"

namespace zr2chat {

std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

// A chat line for the entries, each field on its own (UTF-8): a nick or room may hold blanks.
struct LineRequest {
  std::string nick{};
  std::string mask{};     // nick!user@host
  std::string channel{};  // the channel or room whose settings the line uses
  std::string message{};
  std::string replyTo{};      // where the answer goes; the channel when empty
  std::string channelName{};  // how answers name the channel (#ver); the channel when empty
  // "S" in front asks for a secret answer: the line is offered as it is first, and only when no
  // entry answers it, without the S, the answer then marked secret.
  bool secretMark = false;
};

// What an entry answered: the answer as data, and the NOTICE lines a host receives for it.
struct Reply {
  std::string entry;               // which entry answered
  zr2::AnswerData answer;
  std::vector<std::string> lines;  // UTF-8 NOTICE lines, exactly as a host gets them
};

// The chat lines of a reply as a channel shows them ("NAME -> text"), UTF-8, bold marks kept.
std::vector<std::string> ShownLines(const Reply& reply);

// The library's entries, called with UTF-8 texts.
class Library {
 public:
  virtual ~Library() = default;
  // The library folder, where the settings files live.
  virtual std::filesystem::path Folder() const = 0;
  virtual bool Exports(const std::string& entry) const = 0;
  // A view of the settings the entries use, for what the console reads and writes as the host.
  virtual std::unique_ptr<zr2::SettingsView> OpenSettings() const = 0;
  // Calls one entry (request.secretMark aside); its reply when it wrote one, nothing when it wrote
  // none. Only a library run in this process takes options.
  virtual std::optional<Reply> Call(const Candidate& candidate, const LineRequest& request,
                                    const zr2::CallOptions& options = {}) const = 0;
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
  // A host's entry writes NOTICE lines only: the answer is read back out of them, here alone.
  std::optional<Reply> Call(const Candidate& candidate, const LineRequest& request,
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
  // The answer as the entry gives it, as data: nothing is read back out of text.
  std::optional<Reply> Call(const Candidate& candidate, const LineRequest& request,
                            const zr2::CallOptions& options = {}) const override;

 private:
  mutable zr2::Engine engine_;
};

// What the console and the IRC bot answer when the settings store failed a read or a change.
constexpr std::string_view kStoreUnavailable = "(the settings store is unavailable; try again later)";

// Routes a UTF-8 chat line through the candidates; nothing when no entry answered, or when one
// would have changed settings the options keep unchanged (changeRefused). When the options watch
// no store failure (notSaved), one gives a reply of kStoreUnavailable instead of the answer.
std::optional<Reply> RouteLine(const Library& library, const LineRequest& request, const zr2::CallOptions& options = {});

// What a reply line's head, "NOTICE CHANNEL :NAME -> " (NAME the speaker's character name, else
// the nick), may take of the 1023 bytes the library writes, as it measures them: the rest is left
// for the answer, which the library cuts to fit. With a longer head a change could be made and no
// answer carry it, so the console and the bot pass no such line on.
constexpr size_t kLongestReplyHead = 767;
// Why a line of nick in channel is not passed on (nothing when it is); name, when given, stands for
// the speaker's stored character name.
std::optional<std::string> NameRefusal(const Library& library, const std::string& nick, const std::string& channel,
                                       const std::optional<std::string>& name = std::nullopt);

// What the host stores when a player names a character: CharactersName in Vellum.ini. False, and
// nothing stored, when the host's code page cannot hold the name.
bool StoreCharacterName(const Library& library, const std::string& nick, const std::string& name);

}  // namespace zr2chat
