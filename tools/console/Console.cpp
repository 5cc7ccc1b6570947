/*
 * Runs the chat console over a Library. RunConsole reads lines, through editline with completion
 * and a saved history on a terminal and with getline otherwise, and hands each one to HandleLine.
 * A slash command may change the session's nick or channel or store a character name; any other
 * line goes to Say, which checks the reply head with NameRefusal, routes the line with RouteLine
 * and prints the reply, as NOTICE lines in raw mode and as shown lines with bold made readable
 * otherwise.
 */
#include "console/Console.h"

#include <editline/readline.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "chathost/ModeHelp.h"
#include "platform/Platform.h"
#include "host/GameSystems.h"
#include "host/Settings.h"

namespace zr2chat {

// Byte 0x02 toggles bold: on a terminal each toggle becomes SGR 1 or 22, elsewhere it is shown as
// "^B"; "\x02A\x02B" on a terminal gives ESC[1m, A, ESC[22m, B.
std::string Readable(const std::string& text, bool terminal) {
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
  // Bold left open by the reply is closed here so that the terminal does not stay bold for what
  // follows.
  if (bold) out += "\x1b[22m";
  return out;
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
void Note(const ConsoleSession& session, std::ostream& out, const std::string& text) {
  // Dim (SGR 2) marks the note, and SGR 22 ends dim as well as bold.
  if (session.terminal)
    out << "\x1b[2m" << text << "\x1b[22m\n";
  else
    out << text << "\n";
}

// The channel as the entries get it.
std::u16string Text16(const std::string& utf8) { return zr2::platform::Utf8ToText(utf8).value_or(u""); }

// Why nothing answered, where the console can tell.
std::string Silence(const Library& library, const ConsoleSession& session) {
  // Only the bot being off in the channel is told apart; any other silence is a plain "(no
  // answer)".
  if (!zr2::BotEnabled(*library.OpenSettings(), Text16(session.channel)))
    return "(no answer: the dice bot is off in " + session.channel + "; bot !dice_on turns it on)";
  return "(no answer)";
}

void Say(const Library& library, const ConsoleSession& session, const std::string& line, std::ostream& out) {
  // The head is checked before routing, so a line whose answer could not carry "NOTICE CHANNEL
  // :NAME -> " is never offered to an entry and changes nothing.
  if (const std::optional<std::string> refusal = NameRefusal(library, session.nick, session.channel)) {
    Note(session, session.raw ? std::cerr : out, "(not passed on: " + *refusal + ")");
    return;
  }
  // The mask is made from the nick alone; replyTo and channelName stay empty, so answers go to the
  // channel and name it, and secretMark stays off.
  const std::string mask = session.nick + "!" + session.nick + "@zr2chat";
  const auto reply = RouteLine(library, {.nick = session.nick, .mask = mask, .channel = session.channel, .message = line});
  // An entry that wrote an empty answer took the line but said nothing, which the player sees as
  // no answer too.
  if (!reply || reply->lines.empty()) {
    // The raw form is for scripts that read NOTICE lines; the note goes beside it.
    Note(session, session.raw ? std::cerr : out, Silence(library, session));
    return;
  }
  // Raw output is the NOTICE lines exactly as a host gets them; otherwise ShownLines adds the
  // "NAME -> " head where it applies.
  if (session.raw)
    for (const std::string& notice : reply->lines) out << notice << "\n";
  else
    for (const std::string& shown : ShownLines(*reply)) out << Readable(shown, session.terminal) << "\n";
}

// With a mode named, only that mode's help is printed; with none, the console commands come first,
// then the help for the mode stored for the current channel.
void Help(const Library& library, const ConsoleSession& session, const std::string& mode, std::ostream& out) {
  if (!mode.empty()) {
    const auto help = ModeHelpForAlias(mode);
    if (help)
      out << *help;
    else
      Note(session, out, "(no game mode is called " + mode + "; /help lists the console commands, #ver the common modes)");
    return;
  }
  out << kConsoleHelp;
  // The channel's stored mode text is parsed as an alias, and a result ModeHelp has no help for
  // gets the note below.
  const zr2::GameSystemId channelMode =
      zr2::ParseModeAlias(zr2::ReadModeText(*library.OpenSettings(), Text16(session.channel)));
  out << "\nIn " << session.channel << ": ";
  if (const auto help = ModeHelp(channelMode))
    out << *help;
  else
    out << "a game mode that no alias names (#mode zr2 sets one)\n";
}

}  // namespace

// Returns false only for /quit or /exit, which ends the reading loop; every other line, whether
// handled or refused, returns true.
bool HandleLine(const Library& library, ConsoleSession& session, const std::string& line, std::ostream& out) {
  if (line.find_first_not_of(" \t") == std::string::npos) return true;  // an empty line says nothing
  // Only a slash in the very first byte makes a command, so "  /nick x" is passed on as a chat
  // line.
  if (line[0] != '/') {
    Say(library, session, line, out);
    return true;
  }
  // The command word runs to the first space; the argument is the rest with leading and trailing
  // spaces dropped, so "/join   #t  " joins "#t".
  const size_t blank = line.find(' ');
  const std::string word = line.substr(0, blank);
  const size_t start = blank == std::string::npos ? std::string::npos : line.find_first_not_of(' ', blank);
  std::string argument = start == std::string::npos ? "" : line.substr(start);
  while (!argument.empty() && argument.back() == ' ') argument.pop_back();
  // /exit is accepted though neither the help text nor completion offers it.
  if (word == "/quit" || word == "/exit") return false;
  if (word == "/nick" || word == "/join") {
    const bool nick = word == "/nick";
    // An empty argument changes nothing; otherwise the would-be nick or channel is checked with
    // NameRefusal together with the one kept, and the session changes only when no refusal comes
    // back.
    if (argument.empty()) {
      Note(session, out, nick ? "(/nick needs a nick: /nick hanako)" : "(/join needs a channel: /join #table)");
    } else if (const std::optional<std::string> refusal =
                   NameRefusal(library, nick ? argument : session.nick, nick ? session.channel : argument)) {
      Note(session, out, (nick ? "(not changed: " : "(not joined: ") + *refusal + ")");
    } else {
      (nick ? session.nick : session.channel) = argument;
    }
  } else if (word == "/name") {
    // Clearing the name makes replies show the nick, so the nick is what gets measured then;
    // StoreCharacterName may still return false, reported as a name the code page cannot hold.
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
    // Every route is listed in trying order with its words, and "(not built)" marks an entry the
    // library does not export.
    for (const auto& route : Routes())
      out << route.entry << (library.Exports(route.entry) ? "" : " (not built)") << ": " << route.words << "\n";
  } else if (word == "/help") {
    Help(library, session, argument, out);
  } else {
    Note(session, out, "(" + word + " is not a console command; /help lists them)");
  }
  return true;
}

// XDG_DATA_HOME is used only when it is absolute, then HOME/.local/share; an empty path means no
// history is kept.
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
  // Readline calls this with state 0 for the first match and a higher state for each later one, so
  // the cursor and the choice between modes and commands live in statics reset at state 0; each
  // match is a strdup copy for readline to free, and nullptr ends the list.
  static size_t index;
  static bool modes;
  if (state == 0) {
    index = 0;
    modes = std::strncmp(rl_line_buffer, "/help ", 6) == 0;
  }
  const size_t length = std::strlen(text);
  if (modes) {
    // The aliases are built once, on the first completion after "/help ".
    static const std::vector<std::string> kModeAliases = HelpAliases();
    while (index < kModeAliases.size()) {
      const std::string& alias = kModeAliases[index++];
      // Matches are byte prefixes, case included.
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
  // Commands complete only in the first word, and aliases only in the word straight after "/help
  // "; since only a space breaks words, start is exactly 6 there.
  const bool command = start == 0 && text[0] == '/';
  const bool mode = std::strncmp(rl_line_buffer, "/help ", 6) == 0 && start == 6;
  return command || mode ? rl_completion_matches(text, NextCompletion) : nullptr;
}

void ReadPlain(const Library& library, ConsoleSession& session) {
  std::string line;
  while (std::getline(std::cin, line)) {
    // A trailing CR is dropped so that CRLF input reads like LF input.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool more = HandleLine(library, session, line, std::cout);
    // Flushing after each line lets a program reading the piped output see each reply before it
    // sends the next line.
    std::cout.flush();
    if (!more) break;
  }
}

}  // namespace

void RunConsole(const Library& library, ConsoleSession& session) {
  // Without a terminal on stdin, input is read plainly, with no prompt, history or locale change.
  if (isatty(STDIN_FILENO) == 0) return ReadPlain(library, session);

  // Line editing of UTF-8 needs a UTF-8 character type; the library itself does not use the C locale.
  const char* ctype = std::setlocale(LC_CTYPE, "");
  // Falls back to C.UTF-8 when the environment gives no locale or only C or POSIX, which are
  // single-byte.
  if (ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  rl_readline_name = "zr2chat";
  rl_attempted_completion_function = Complete;
  // Only a space separates words, so "#" and "/" stay part of the word being completed.
  rl_basic_word_break_characters = " ";
  stifle_history(1000);
  const std::filesystem::path history = HistoryFile();
  bool keepHistory = !history.empty();
  if (keepHistory) {
    std::error_code error;
    // A directory that cannot be created turns history off for the session with a note;
    // read_history's result is not checked, so a first run without the file starts with an empty
    // history.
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
    // readline gives nullptr at end of input (Ctrl-D on an empty line), which ends the session as
    // /quit does.
    if (typed == nullptr) break;
    const std::string line = typed;
    // The line is copied before the malloc'd buffer readline returned is freed.
    std::free(typed);
    // Empty lines and a repeat of the line before are kept out of history, and each new entry
    // rewrites the whole history file.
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
