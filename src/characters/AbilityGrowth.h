// Ability growth (能力上昇) and the effect of 勇者の証.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/Dice.h"
#include "host/EntryFrame.h"
#include "host/GameSystems.h"

namespace zr2 {

class ReplyFit;

// One trial for 1 or less, up to 10 trials listed in rows of five, above 10 a count per result.
std::u16string GrowthRolls(Dice& dice, int count);
// Single-die results, listed in rows of five while the list fits (fit null: always), otherwise a
// count per ability.
std::u16string HeroProofRolls(Dice& dice, int count, const ReplyFit* fit = nullptr);

// The entry's work on its message: "#Up ZR2 5" in any mode, "#能力上昇3" and "#勇者の証20" in the
// ZR modes; fit measures the reply.
std::optional<Answer> GrowthCommand(Dice& dice, GameSystemId mode, const ReplyFit& fit, std::u16string_view message);

}  // namespace zr2
