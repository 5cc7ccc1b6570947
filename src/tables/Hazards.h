// Hazard and transformation tables: traps, curses, vanish, entanglement, demon traits, mutations.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/GameCall.h"
#include "host/ChannelSettings.h"

namespace zr2 {

std::u16string RollTrap(GameCall& call, char16_t table);  // 'A', 'B' or 'C'
std::u16string RollViceCityTrap(GameCall& call, const PartyRegistration& party);
std::u16string RollCurse(GameCall& call);
std::u16string RollVanish(GameCall& call);
std::u16string RollBindLocation(GameCall& call, int location);  // 0 rolls a d6
std::u16string RollMonsterBoost(GameCall& call, int count);     // empty below 1

enum class TraitForm { Character, Monster };
struct BonusAndNote {
  std::u16string Result;  // trait lines, each ending with CR LF
  std::uint8_t Bonus = 0; // 1 when 狂気の肉体 was drawn
};
BonusAndNote RollDemonTraits(GameCall& call, TraitForm form, int count);

std::u16string RollCursedLandMutations(GameCall& call, int trials);
std::u16string RollEncounterMutations(GameCall& call, int count);
std::u16string RollMutationCount(GameCall& call, int rolls, int modifier);

// A demon trait or mutation line of the results above without its effect text, for answers too
// long to show whole; empty for any other line.
std::u16string WithoutEffect(std::u16string_view line);

// A strengthening line whose list of dice is given as how many of each face instead
// ("[1×3,4×2]HP,MP+25/..." for 1,4,1,4,1), for answers too long to show whole; any other line as it is.
std::u16string WithDiceCounted(std::u16string_view line);

}  // namespace zr2
