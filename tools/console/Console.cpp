#include "Console.h"

#include <dlfcn.h>
#include <editline/readline.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "ModeHelp.h"
#include "entries/Entries.h"
#include "entries/TextEntries.h"
#include "platform/Platform.h"
#include "host/EntryFrame.h"
#include "host/GameSystems.h"
#include "host/IniSettingsStore.h"
#include "host/Settings.h"

namespace zr2chat {
namespace {

std::string Convert(const char* to, const char* from, const std::string& text) {
  if (text.empty()) return {};
  std::string out(text.size() * 4 + 4, '\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                      static_cast<int32_t>(text.size()), &error);
  if (U_FAILURE(error)) return {};
  out.resize(length);
  return out;
}

using RequestEntry = void (*)(const char*, char*);
using CalcEntry = void (*)(const char*, const char*, const char*, const char*, const char*, const char*, char*);

constexpr char kUntouched = '\x7f';

}  // namespace

std::string Utf8ToAnsi(const std::string& utf8) { return Convert("windows-31j", "UTF-8", utf8); }
std::string AnsiToUtf8(const std::string& ansi) { return Convert("UTF-8", "windows-31j", ansi); }

LoadedLibrary::LoadedLibrary(const std::filesystem::path& file)
    : file_(std::filesystem::absolute(file)), settings_(std::make_unique<zr2::IniSettingsStore>(file_.parent_path())) {
  handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = dlerror();
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool LoadedLibrary::Exports(const std::string& entry) const {
  return handle_ != nullptr && dlsym(handle_, entry.c_str()) != nullptr;
}

std::unique_ptr<zr2::SettingsView> LoadedLibrary::OpenSettings() const { return settings_->OpenView(); }

std::optional<std::string> LoadedLibrary::Call(const Candidate& candidate, const std::string& nick,
                                               const std::string& mask, const std::string& channel,
                                               const std::string& message, const zr2::CallOptions&) const {
  void* symbol = handle_ == nullptr ? nullptr : dlsym(handle_, candidate.entry.c_str());
  if (symbol == nullptr) return std::nullopt;
  char buffer[zr2::kReplyCapacity];
  std::memset(buffer, kUntouched, sizeof buffer);
  const std::string ansiNick = Utf8ToAnsi(nick), ansiChannel = Utf8ToAnsi(channel), ansiMessage = Utf8ToAnsi(message);
  if (candidate.kind == EntryKind::Calc) {
    const std::string ansiMask = Utf8ToAnsi(mask);
    reinterpret_cast<CalcEntry>(symbol)(ansiNick.c_str(), ansiChannel.c_str(), ansiMask.c_str(), "PRIVMSG",
                                        ansiChannel.c_str(), ansiMessage.c_str(), buffer);
  } else {
    const std::string request = ansiNick + " " + ansiChannel + " " + ansiMessage;
    reinterpret_cast<RequestEntry>(symbol)(request.c_str(), buffer);
  }
  if (buffer[0] == kUntouched) return std::nullopt;
  buffer[sizeof buffer - 1] = '\0';
  return AnsiToUtf8(buffer);
}

bool InProcessLibrary::Exports(const std::string& entry) const {
  const auto names = zr2::EntryNames();
  return std::find(names.begin(), names.end(), entry) != names.end();
}

std::optional<std::string> InProcessLibrary::Call(const Candidate& candidate, const std::string& nick,
                                                  const std::string& mask, const std::string& channel,
                                                  const std::string& message, const zr2::CallOptions& options) const {
  const auto text = [](const std::string& utf8) { return zr2::platform::Utf8ToText(utf8).value_or(u""); };
  std::vector<std::u16string> fields;
  if (candidate.kind == EntryKind::Calc)
    fields = {text(nick), text(channel), text(mask), u"PRIVMSG", text(channel), text(message)};
  else
    fields = {text(nick + " " + channel + " " + message)};
  const std::optional<std::u16string> reply = zr2::CallTextEntry(engine_, options, candidate.entry, fields);
  if (!reply) return std::nullopt;
  return zr2::platform::TextToUtf8(*reply);
}

std::optional<Reply> Dispatch(const Library& library, const std::string& nick, const std::string& mask,
                              const std::string& channel, const std::string& message,
                              const zr2::CallOptions& options) {
  // A caller that does not watch the store itself gets a reply saying it is unavailable: an answer
  // made on a settings read that failed would be one in the default game, the bot on.
  bool storeFailed = false;
  zr2::CallOptions watched = options;
  if (watched.notSaved == nullptr) watched.notSaved = &storeFailed;
  for (const Candidate& candidate : CandidatesFor(message)) {
    const std::optional<std::string> answer = library.Call(candidate, nick, mask, channel, message, watched);
    if (storeFailed) return Reply{"", {"NOTICE " + channel + " :" + std::string(kStoreUnavailable)}};
    // A line whose entry would change what the caller keeps unchanged is not another entry's.
    if (!answer && options.changeRefused != nullptr && *options.changeRefused) return std::nullopt;
    if (!answer) continue;
    Reply reply{candidate.entry, {}};
    const std::string& text = *answer;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      reply.lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return reply;
  }
  return std::nullopt;
}

std::optional<std::string> NameRefusal(const Library& library, const std::string& nick, const std::string& channel,
                                       const std::optional<std::string>& name) {
  const auto text = [](const std::string& utf8) { return zr2::platform::Utf8ToText(utf8).value_or(u""); };
  const std::u16string shown = name ? text(*name) : zr2::CharacterName(*library.OpenSettings(), text(nick));
  const size_t head =
      zr2::ReplyBytes(u"NOTICE " + text(channel) + u" :" + shown + u" -> ", zr2::ReplyMeasure::Utf8BeyondCodePage);
  if (head <= kLongestReplyHead) return std::nullopt;
  return "the channel and the speaker's name take " + std::to_string(head) + " bytes of an answer's 1023, over " +
         std::to_string(kLongestReplyHead) + ": too long for an answer to carry";
}

std::string Readable(const std::string& noticeLine, bool terminal) {
  const size_t colon = noticeLine.find(" :");
  std::string text = colon == std::string::npos ? noticeLine : noticeLine.substr(colon + 2);
  std::string out;
  bool bold = false;
  for (char c : text) {
    if (c != '\x02') {
      out += c;
    } else if (terminal) {
      bold = !bold;
      out += bold ? "\x1b[1m" : "\x1b[22m";
    } else {
      out += "^B";
    }
  }
  if (bold) out += "\x1b[22m";
  return out;
}

bool StoreCharacterName(const Library& library, const std::string& nick, const std::string& name) {
  // The converter substitutes what the code page lacks; storing that would name someone else.
  if (AnsiToUtf8(Utf8ToAnsi(name)) != name) return false;
  const std::u16string nickText = zr2::FromAnsi(Utf8ToAnsi(nick).c_str());
  const std::u16string nameText = zr2::FromAnsi(Utf8ToAnsi(name).c_str());
  const std::u16string key = zr2::CharacterKey(nickText);
  const auto settings = library.OpenSettings();
  // No name at all, rather than an empty one that replies would show in place of the nick.
  return nameText.empty() ? zr2::DeleteSetting(*settings, zr2::SettingsFile::Host, u"CharactersName", key)
                          : zr2::WriteSetting(*settings, zr2::SettingsFile::Host, u"CharactersName", key, nameText);
}

namespace {

constexpr const char* kConsoleHelp =
    "/nick NICK      speak as NICK\n"
    "/join CHANNEL   speak in CHANNEL\n"
    "/name NAME      name your character (stored in Vellum.ini as the host does; /name alone clears it)\n"
    "/routes         show which words go to which entry\n"
    "/help [MODE]    this text and the channel's game (or MODE's: /help dx, /help coc, ...)\n"
    "/quit           leave (also Ctrl-D)\n"
    "Anything else is a chat line for the dice bot.\n";

constexpr const char* kCommands[] = {"/nick", "/join", "/name", "/routes", "/help", "/quit"};

// A line of the console's own, set apart from the channel's replies.
void Note(const Session& session, std::ostream& out, const std::string& text) {
  if (session.terminal)
    out << "\x1b[2m" << text << "\x1b[22m\n";
  else
    out << text << "\n";
}

// The channel as the entries get it.
std::u16string Text16(const std::string& utf8) { return zr2::platform::Utf8ToText(utf8).value_or(u""); }

// Why nothing answered, where the console can tell.
std::string Silence(const Library& library, const Session& session) {
  if (!zr2::BotEnabled(*library.OpenSettings(), Text16(session.channel)))
    return "(no answer: the dice bot is off in " + session.channel + "; bot !dice_on turns it on)";
  return "(no answer)";
}

void Say(const Library& library, const Session& session, const std::string& line, std::ostream& out) {
  if (const std::optional<std::string> refusal = NameRefusal(library, session.nick, session.channel)) {
    Note(session, session.raw ? std::cerr : out, "(not passed on: " + *refusal + ")");
    return;
  }
  const std::string mask = session.nick + "!" + session.nick + "@zr2chat";
  const auto reply = Dispatch(library, session.nick, mask, session.channel, line);
  // An entry that wrote an empty answer took the line but said nothing, which the player sees as
  // no answer too.
  if (!reply || reply->lines.empty()) {
    // The raw form is for scripts that read NOTICE lines; the note goes beside it.
    Note(session, session.raw ? std::cerr : out, Silence(library, session));
    return;
  }
  for (const std::string& notice : reply->lines) out << (session.raw ? notice : Readable(notice, session.terminal)) << "\n";
}

void Help(const Library& library, const Session& session, const std::string& mode, std::ostream& out) {
  if (!mode.empty()) {
    const auto help = ModeHelpForAlias(mode);
    if (help)
      out << *help;
    else
      Note(session, out, "(no game mode is called " + mode + "; /help lists the console commands, #ver the common modes)");
    return;
  }
  out << kConsoleHelp;
  const zr2::GameSystemId channelMode =
      zr2::ParseModeAlias(zr2::ReadModeText(*library.OpenSettings(), Text16(session.channel)));
  out << "\nIn " << session.channel << ": ";
  if (const auto help = ModeHelp(channelMode))
    out << *help;
  else
    out << "a game mode that no alias names (#mode zr2 sets one)\n";
}

}  // namespace

bool HandleLine(const Library& library, Session& session, const std::string& line, std::ostream& out) {
  if (line.find_first_not_of(" \t") == std::string::npos) return true;  // an empty line says nothing
  if (line[0] != '/') {
    Say(library, session, line, out);
    return true;
  }
  const size_t blank = line.find(' ');
  const std::string word = line.substr(0, blank);
  const size_t start = blank == std::string::npos ? std::string::npos : line.find_first_not_of(' ', blank);
  std::string argument = start == std::string::npos ? "" : line.substr(start);
  while (!argument.empty() && argument.back() == ' ') argument.pop_back();
  if (word == "/quit" || word == "/exit") return false;
  if (word == "/nick" || word == "/join") {
    const bool nick = word == "/nick";
    if (argument.empty()) {
      Note(session, out, nick ? "(/nick needs a nick: /nick hanako)" : "(/join needs a channel: /join #table)");
    } else if (const std::optional<std::string> refusal =
                   NameRefusal(library, nick ? argument : session.nick, nick ? session.channel : argument)) {
      Note(session, out, (nick ? "(not changed: " : "(not joined: ") + *refusal + ")");
    } else {
      (nick ? session.nick : session.channel) = argument;
    }
  } else if (word == "/name") {
    const std::optional<std::string> refusal =
        NameRefusal(library, session.nick, session.channel, argument.empty() ? session.nick : argument);
    if (refusal)
      Note(session, out, "(not stored: " + *refusal + ")");
    else if (!StoreCharacterName(library, session.nick, argument))
      Note(session, out, "(not stored: the host's code page cannot hold " + argument + ")");
    else if (argument.empty())
      Note(session, out, "(" + session.nick + " has no character name now)");
    else
      Note(session, out, "(" + session.nick + " plays " + argument + ")");
  } else if (word == "/routes") {
    for (const auto& route : Routes())
      out << route.entry << (library.Exports(route.entry) ? "" : " (not built)") << ": " << route.words << "\n";
  } else if (word == "/help") {
    Help(library, session, argument, out);
  } else {
    Note(session, out, "(" + word + " is not a console command; /help lists them)");
  }
  return true;
}

std::filesystem::path HistoryFile() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::filesystem::path(data) / "zr2chat" / "history";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".local" / "share" / "zr2chat" / "history";
  return {};
}

namespace {

// Console commands at the start of the line, mode aliases after /help.
char* NextCompletion(const char* text, int state) {
  static size_t index;
  static bool modes;
  if (state == 0) {
    index = 0;
    modes = std::strncmp(rl_line_buffer, "/help ", 6) == 0;
  }
  const size_t length = std::strlen(text);
  if (modes) {
    static const std::vector<std::string> kModeAliases = HelpAliases();
    while (index < kModeAliases.size()) {
      const std::string& alias = kModeAliases[index++];
      if (alias.compare(0, length, text) == 0) return strdup(alias.c_str());
    }
  } else {
    while (index < std::size(kCommands)) {
      const char* command = kCommands[index++];
      if (std::strncmp(command, text, length) == 0) return strdup(command);
    }
  }
  return nullptr;
}

char** Complete(const char* text, int start, int) {
  rl_attempted_completion_over = 1;  // never file names: chat lines are no paths
  const bool command = start == 0 && text[0] == '/';
  const bool mode = std::strncmp(rl_line_buffer, "/help ", 6) == 0 && start == 6;
  return command || mode ? rl_completion_matches(text, NextCompletion) : nullptr;
}

void ReadPlain(const Library& library, Session& session) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool more = HandleLine(library, session, line, std::cout);
    std::cout.flush();
    if (!more) break;
  }
}

}  // namespace

void RunConsole(const Library& library, Session& session) {
  if (isatty(STDIN_FILENO) == 0) return ReadPlain(library, session);

  // Line editing of UTF-8 needs a UTF-8 character type; the library itself does not use the C locale.
  const char* ctype = std::setlocale(LC_CTYPE, "");
  if (ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  rl_readline_name = "zr2chat";
  rl_attempted_completion_function = Complete;
  rl_basic_word_break_characters = " ";
  stifle_history(1000);
  const std::filesystem::path history = HistoryFile();
  bool keepHistory = !history.empty();
  if (keepHistory) {
    std::error_code error;
    std::filesystem::create_directories(history.parent_path(), error);
    if (error) {
      keepHistory = false;
      Note(session, std::cout, "(no history: cannot create " + history.parent_path().string() + ": " + error.message() + ")");
    } else {
      read_history(history.c_str());
    }
  }
  std::cout << "zr2chat: " << session.nick << " in " << session.channel << " (/help for commands and dice)\n";
  std::string previous;
  for (;;) {
    const std::string prompt = session.nick + "@" + session.channel + "> ";
    char* typed = readline(prompt.c_str());
    if (typed == nullptr) break;
    const std::string line = typed;
    std::free(typed);
    if (!line.empty() && line != previous) {
      add_history(line.c_str());
      if (keepHistory) write_history(history.c_str());
      previous = line;
    }
    const bool more = HandleLine(library, session, line, std::cout);
    std::cout.flush();
    if (!more) break;
  }
}

}  // namespace zr2chat
