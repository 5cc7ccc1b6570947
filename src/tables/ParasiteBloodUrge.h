// The urge table of パラサイトブラッド: rolling an urge level and the experience it is worth.
#pragma once
#include <string>
#include <string_view>

namespace zr2 {

// command: "URGE3", "3R" ...; the results live in the speaker's counter of the channel.
std::u16string RollUrge(std::u16string_view command, std::u16string_view speaker, std::u16string_view channel);

// Experience of a 2d6 result (2..12) at urge level 1..5; 0 for anything else.
int UrgeExperience(int level, int result);

}  // namespace zr2
