// The races of ZR character making: names, the codes that select them, ability dice, side, and
// how their births are drawn, labelled and searched.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zr2 {

// In the order codes are looked up and races drawn; None stands for an unrecognised code.
enum class RaceId : std::uint8_t {
  Human,
  Adventurer,
  Elf,
  Dwarf,
  Tabit,
  RuneFork,
  Nightmare,
  RilDraken,
  GlassRunner,
  Drake,
  DarkTroll,
  Lamya,
  Lycanthrope,
  Kobold,
  Shadow,
  Fee,
  Flowlight,
  Weakling,
  Ralva,
  Highman,
  Miacis,
  DarkDwarf,
  Balkan,
  Valkyrie,
  Soleil,
  Leprechaun,
  DreikKnight,
  Basilisk,
  LizardMan,
  Centaurus,
  Sentian1,
  Sentian2,
  Sentian3,
  Lycant,
  Melia,
  Tience,
  None,
};
constexpr std::size_t kRaceCount = static_cast<std::size_t>(RaceId::None);

// One ability's dice: count six-sided dice plus a fixed bonus.
struct AbilityDice {
  std::int8_t count;
  std::uint8_t plus;
};

// Die order: 器用度, 敏捷度, 筋力, 生命力, 知力, 精神力.
constexpr int kAbilityCount = 6;

// The book a birth line names for a rule-book code (1 I, 2 II, 4 IB; any other names none).
enum class BirthLabel : std::uint8_t {
  AsCode,      // the code's own book
  BookII,      // always II
  NoBook,      // never a book
  IAsII,       // I is named II
  NoRuleBook,  // I and II name no book
};

// Where a 2.0 search by group (人族 or 蛮族) looks for the race's births.
enum class SearchSide : std::uint8_t {
  BySide,  // in the group of its side
  Human,   // among the 人族 whatever its side
  Either,  // in both groups
  Never,   // in neither
};

struct BirthRules {
  std::span<const int> randomCodes20{};  // the rule-book codes a random 2.0 birth draws from
  BirthLabel label20 = BirthLabel::AsCode;
  BirthLabel label25 = BirthLabel::AsCode;
  SearchSide search20 = SearchSide::BySide;
  bool ibMarkerReadsBoth = true;         // a name ending in the marker IB also searches the books I and II
  std::optional<RaceId> adventurer{};    // the race of one born an adventurer ("人間の冒険者")
  bool adventurerBirth = false;          // born an adventurer: a birth of its own, no tables
};

struct RaceInfo {
  RaceId id;
  std::u16string_view name;       // as shown
  std::u16string_view tableName;  // race column of the birth data (the three センティアン share one)
  std::u16string_view listCode;   // code printed in birth lists; empty for races without a list
  std::array<std::u16string_view, 5> codes;  // accepted codes, compared ignoring case
  std::array<AbilityDice, kAbilityCount> dice;
  bool humanSide;  // 人族; every other race is 蛮族
  BirthRules birth;
};

// Every race, in id order.
std::span<const RaceInfo> Races();
bool IsRace(RaceId race);
// Requires IsRace(race).
const RaceInfo& Race(RaceId race);
// The race a code names (whole text, ignoring case), or RaceId::None.
RaceId FindRace(std::u16string_view code);

}  // namespace zr2
