// The dispatcher's routes to the content tables: Table, Birth and Make with their mode words, the
// Japanese table words, the divination check, and the other games' tables. Each route is a test
// on the command word and an action; CalcDispatcher.cpp lists them in its route list.
#pragma once
#include <string_view>

#include "commands/CalcDispatcher.h"

namespace zr2::table_routes {

bool IsTable(std::u16string_view word);
bool IsBirth(std::u16string_view word);
bool IsMake(std::u16string_view word);
bool IsVanish(std::u16string_view word);
bool IsGeneralSkill(std::u16string_view word);
bool IsBind(std::u16string_view word);
bool IsBoost(std::u16string_view word);
bool IsMutation(std::u16string_view word);
bool IsCurse(std::u16string_view word);
bool IsTreasure(std::u16string_view word);
bool IsMedal(std::u16string_view word);
bool IsTarget(std::u16string_view word);
bool IsUrge(std::u16string_view word);
bool IsDivination(std::u16string_view word);
bool IsFlowerLanguage(std::u16string_view word);
bool IsLadyNameWord(std::u16string_view word);
bool IsBrandHP(std::u16string_view word);
bool IsBrandMP(std::u16string_view word);
bool IsBadEndHP(std::u16string_view word);
bool IsBadEndMP(std::u16string_view word);
bool IsCharacterShorthand(std::u16string_view word);

RouteOutcome Table(CallContext& call, const CalcCommand& command);
RouteOutcome Birth(CallContext& call, const CalcCommand& command);
RouteOutcome Make(CallContext& call, const CalcCommand& command);
RouteOutcome Vanish(CallContext& call, const CalcCommand& command);
RouteOutcome GeneralSkill(CallContext& call, const CalcCommand& command);
RouteOutcome Bind(CallContext& call, const CalcCommand& command);
RouteOutcome Boost(CallContext& call, const CalcCommand& command);
RouteOutcome Mutation(CallContext& call, const CalcCommand& command);
RouteOutcome Curse(CallContext& call, const CalcCommand& command);
RouteOutcome Treasure(CallContext& call, const CalcCommand& command);
RouteOutcome Medal(CallContext& call, const CalcCommand& command);
RouteOutcome Target(CallContext& call, const CalcCommand& command);
RouteOutcome Urge(CallContext& call, const CalcCommand& command);
RouteOutcome Divination(CallContext& call, const CalcCommand& command);
RouteOutcome FlowerLanguage(CallContext& call, const CalcCommand& command);
RouteOutcome LadyNames(CallContext& call, const CalcCommand& command);
RouteOutcome BrandHP(CallContext& call, const CalcCommand& command);
RouteOutcome BrandMP(CallContext& call, const CalcCommand& command);
RouteOutcome BadEndHP(CallContext& call, const CalcCommand& command);
RouteOutcome BadEndMP(CallContext& call, const CalcCommand& command);
RouteOutcome CharacterShorthand(CallContext& call, const CalcCommand& command);

}  // namespace zr2::table_routes
