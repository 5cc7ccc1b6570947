// The encounter entry: a word like #蛮族ボス遭遇表 rolls the registered party's encounter table.
#pragma once
#include <optional>
#include <string>

#include "host/GameCall.h"
#include "host/ChannelSettings.h"
#include "host/EntryFrame.h"

namespace zr2 {

// Nothing without a registered party, or for a word the party's scenario has no table for.
std::optional<Answer> RollRegisteredEncounter(GameCall& call, const PartyRegistration& party, std::u16string message);

}  // namespace zr2
