// The console: chat lines typed in a terminal or piped in, the library's replies printed as the
// channel would show them.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

#include "chathost/ChatHost.h"

namespace zr2chat {

// A line as the channel shows it, with bold shown as the terminal can.
std::string Readable(const std::string& text, bool terminal);

// Who speaks where, and how the output is shown.
struct ConsoleSession {
  std::string nick = "taro";
  std::string channel = "#table";
  bool raw = false;       // the exact NOTICE lines
  bool terminal = false;  // output is a terminal: bold and dim as escape sequences
};

// One typed line: a console command, or a chat line for the library. Writes what a player sees to
// out: the replies, confirmations, and "(no answer)" with the reason where the console knows it.
// False when the line asks to leave.
bool HandleLine(const Library& library, ConsoleSession& session, const std::string& line, std::ostream& out);

// Reads lines from standard input until its end or /quit. On a terminal: line editing, history
// across runs (HistoryFile) and completion of console commands.
void RunConsole(const Library& library, ConsoleSession& session);

// $XDG_DATA_HOME/zr2chat/history, or ~/.local/share/zr2chat/history; empty when neither is known.
std::filesystem::path HistoryFile();

}  // namespace zr2chat
