// The urge table of パラサイトブラッド: rolling an urge level and the experience it is worth.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/EntryFrame.h"
#include "host/GameCall.h"
#include "host/SettingsValues.h"

namespace zr2 {

// command: "URGE3", "3R" ...; the results live in the speaker's counter of the channel, which
// seen gives as the call found it. The roll changes the counter.
CommandResult RollUrge(GameCall& call, const SettingsReader& seen, std::u16string_view command,
                       std::u16string_view speaker, std::u16string_view channel);

// Experience of a 2d6 result (2..12) at urge level 1..5; 0 for anything else.
int UrgeExperience(DataView& data, int level, int result);
// Urge experience of a counter: five 4-bit urge results, level 1 lowest.
int UrgeExperienceOfCounter(DataView& data, std::int32_t counter);

}  // namespace zr2
