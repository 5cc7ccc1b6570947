// zr2chat --irc: the bot's options, and its run on the library.
#pragma once
#include <string>
#include <vector>

#include "chathost/ChatHost.h"
#include "irc/IrcSession.h"

namespace CLI {
class App;
}

namespace zr2chat::irc {

struct IrcMode {
  Options options;
  std::string server;  // --irc: the bot runs when given
  std::string passwordFile;
  std::vector<std::string> channels;  // as typed
  bool noVerify = false;

  void AddOptions(CLI::App& app);
  bool Wanted() const { return !server.empty(); }
  // Checks what was typed (2 when it does not do), then runs the bot; the exit status.
  int Run(const Library& library);
};

}  // namespace zr2chat::irc
