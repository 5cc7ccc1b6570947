// Ability growth (能力上昇) and the effect of 勇者の証.
#pragma once
#include <string>

namespace zr2 {

class ReplyFit;

// One trial for 1 or less, up to 10 trials listed in rows of five, above 10 a count per result.
std::u16string GrowthRolls(int count);
// Single-die results, listed in rows of five while the list fits (fit null: always), otherwise a
// count per ability.
std::u16string HeroProofRolls(int count, const ReplyFit* fit = nullptr);

}  // namespace zr2
