// Short help for players, per game mode: what to type for a roll, the mode's common tables,
// counters and links, one example each. Every example answers in its mode.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/GameSystems.h"

namespace zr2chat {

// The help (UTF-8, lines ending in "\n") for a game system; nothing for Unknown.
std::optional<std::string> ModeHelp(zr2::GameSystemId id);

// The same for a mode alias as typed after #mode (zr2, ZR25, dx, CoC, ...; compared as the library
// compares aliases; the empty text is zr2); nothing for an alias that no mode knows.
std::optional<std::string> ModeHelpForAlias(std::string_view aliasUtf8);

// The alias each system's help shows after #mode, in the catalogue's order.
std::vector<std::string> HelpAliases();

}  // namespace zr2chat
