// The host interface's own commands: the dice-bot switch and the version listing.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/EntryFrame.h"
#include "host/GameSystems.h"

namespace zr2 {

// "bot !dice_off", "!dice_on", "!dice_limit [NAME]": switches the bot for the channel. Said only
// once it is so.
std::optional<PlannedAnswer> SwitchBot(std::u16string_view channel, std::u16string message);

// The library's version, as the version line names it.
constexpr std::u16string_view kLibraryVersion = u"3";

// The version line with the channel's game mode (the channel as answers name it), and the common
// modes.
Answer VersionListing(std::u16string_view channel, GameSystemId mode);

}  // namespace zr2
