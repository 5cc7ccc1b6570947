// Impurity (穢れ) and fairy mischief tables.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/GameCall.h"
#include "host/EntryFrame.h"

namespace zr2 {

std::u16string ImpurityRoll(GameCall& call, int modifier);
std::u16string FairyMischief(GameCall& call, char16_t letter);  // A..E either case; empty otherwise

// The entries' work on their message: "#穢れ表3", "#妖精A" / "#妖精のいたずら表E".
std::optional<Answer> ImpurityCommand(GameCall& call, std::u16string_view message);
std::optional<Answer> FairyCommand(GameCall& call, std::u16string_view message);

}  // namespace zr2
