// zr2chat --irc: the console's routing on a real IRC network.
#pragma once
#include "chathost/ChatHost.h"
#include "irc/IrcSession.h"

namespace zr2chat::irc {

// Stays connected (reconnecting with backoff) until SIGINT or SIGTERM, then quits cleanly.
// Returns the process exit status.
int RunBot(const Options& options, const Library& library);

// What the bot sends for a chat line: the library's answer, or, for a line whose names are too
// long to pass on (NameRefusal), why, to the speaker alone; the refusal is also logged.
std::vector<std::string> BotReplies(const Library& library, const ChatLine& line, const Log& log);

}  // namespace zr2chat::irc
