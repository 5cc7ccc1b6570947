/*
 * Fills a ConsoleSession and the -e lines from the command line, then either says those lines in
 * turn or hands standard input to the interactive console.
 */
#include "console/ConsoleMode.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

namespace zr2chat {

void ConsoleMode::AddOptions(CLI::App& app) {
  app.add_option("--nick", session.nick, "the speaker's nick")->capture_default_str()->type_name("NICK");
  app.add_option("--channel", session.channel, "the channel")->capture_default_str()->type_name("CHANNEL");
  app.add_flag("--raw", session.raw, "print the exact NOTICE lines");
  app.add_option("-e", lines, "say LINE and exit (repeatable); without -e, lines are read from standard input")
      ->type_name("LINE")
      ->allow_extra_args(false);
}

int ConsoleMode::Run(const Library& library) {
  // Checked on standard output, where the replies go, so output piped elsewhere gets no escape
  // sequences.
  session.terminal = isatty(STDOUT_FILENO) != 0;
  if (!lines.empty()) {
    for (const std::string& line : lines)
      if (!HandleLine(library, session, line, std::cout)) break;
    return 0;
  }
  RunConsole(library, session);
  return 0;
}

}  // namespace zr2chat
