// The urge table of パラサイトブラッド: rolling an urge level and the experience it is worth.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/CallContext.h"

namespace zr2 {

// command: "URGE3", "3R" ...; the results live in the speaker's counter of the channel.
// Changes the counter in one transaction; empty when it could not be written.
std::u16string RollUrge(CallContext& call, std::u16string_view command, std::u16string_view speaker,
                        std::u16string_view channel);

// Experience of a 2d6 result (2..12) at urge level 1..5; 0 for anything else.
int UrgeExperience(DataView& data, int level, int result);
// Urge experience of a counter: five 4-bit urge results, level 1 lowest.
int UrgeExperienceOfCounter(DataView& data, std::int32_t counter);

}  // namespace zr2
