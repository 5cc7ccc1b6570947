// Short help for players, per game mode: what to type for a roll, the mode's common tables,
// counters and links, one example each. Every example answers in its mode.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zr2chat {

// The help (UTF-8, lines ending in "\n") for a game mode number 1..27; nothing for any other.
std::optional<std::string> ModeHelp(int mode);

// The same for a mode alias as typed after #mode (zr2, ZR25, dx, CoC, ...; compared as the library
// compares aliases; the empty text is zr2); nothing for an alias that no mode knows.
std::optional<std::string> ModeHelpForAlias(std::string_view aliasUtf8);

}  // namespace zr2chat
