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

RouteOutcome Table(GameCall& call, const CalcCommand& command);
RouteOutcome Birth(GameCall& call, const CalcCommand& command);
RouteOutcome Make(GameCall& call, const CalcCommand& command);
RouteOutcome Vanish(GameCall& call, const CalcCommand& command);
RouteOutcome GeneralSkill(GameCall& call, const CalcCommand& command);
RouteOutcome Bind(GameCall& call, const CalcCommand& command);
RouteOutcome Boost(GameCall& call, const CalcCommand& command);
RouteOutcome Mutation(GameCall& call, const CalcCommand& command);
RouteOutcome Curse(GameCall& call, const CalcCommand& command);
RouteOutcome Treasure(GameCall& call, const CalcCommand& command);
RouteOutcome Medal(GameCall& call, const CalcCommand& command);
RouteOutcome Target(GameCall& call, const CalcCommand& command);
RouteOutcome Urge(GameCall& call, const CalcCommand& command);
RouteOutcome Divination(GameCall& call, const CalcCommand& command);
RouteOutcome FlowerLanguage(GameCall& call, const CalcCommand& command);
RouteOutcome LadyNames(GameCall& call, const CalcCommand& command);
RouteOutcome BrandHP(GameCall& call, const CalcCommand& command);
RouteOutcome BrandMP(GameCall& call, const CalcCommand& command);
RouteOutcome BadEndHP(GameCall& call, const CalcCommand& command);
RouteOutcome BadEndMP(GameCall& call, const CalcCommand& command);
RouteOutcome CharacterShorthand(GameCall& call, const CalcCommand& command);

}  // namespace zr2::table_routes
