// Scenario encounter tables and the scenario check.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/GameCall.h"
#include "host/ChannelSettings.h"

namespace zr2 {

// scenario: "G" Mist Grave, "C" Cursed Land, anything else Mist Castle and Eternal Empire.
// rest: level word (with its marks), party word, optional "Boss". Empty when nothing matches.
std::u16string RollScenarioEncounter(GameCall& call, std::u16string_view scenario, std::u16string_view category,
                                     std::u16string_view rest);
// word: category with optional plus signs; level: SupLv (ten times the average level); members:
// SupNin (twice the characters); fellows: SupFellow.
std::u16string RollViceCityEncounter(GameCall& call, std::u16string_view word, int level, int members, int fellows, bool strongEnemy,
                                     bool boss);
// scenario empty: the party's registered letter. rest: level word, dice expression.
std::u16string RollScenarioCheck(GameCall& call, const PartyRegistration& party, std::optional<char16_t> scenario, char16_t difficulty,
                                 std::u16string_view rest);
}  // namespace zr2
