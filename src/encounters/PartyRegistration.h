// The party registration of a channel (#遭遇表登録), which the scenario encounter tables read.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/EntryFrame.h"

namespace zr2 {

// Registers the party that the message describes ("#遭遇表登録 ヴァイスシティ Lv3.45 3人 F1");
// nothing when it names no level and party size.
std::optional<PlannedAnswer> RegisterParty(std::u16string_view channel, std::u16string message);

}  // namespace zr2
