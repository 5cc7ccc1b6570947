// The table command: one line of words routed to the content tables.
#pragma once
#include <string>
#include <string_view>

#include "host/GameCall.h"
#include "host/ChannelSettings.h"

namespace zr2 {

// The table's result, or empty when nothing answers; the party registered for the channel chooses
// the scenario book.
std::u16string RunTableCommand(GameCall& call, std::u16string_view text, const PartyRegistration& party);

}  // namespace zr2
