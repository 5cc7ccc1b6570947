// The game systems a channel can play, one row each: names, aliases, the texts that show them, the
// dice they default to and the rules and tables they bring. A channel stores the alias a user typed
// (and Vellum.ini the system's key), never its number.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace zr2 {

class SettingsChange;

// Unknown is an alias that no system knows.
enum class GameSystemId : std::uint8_t {
  Unknown,
  ZR2,
  ZR,
  Arianrhod,
  MayoKin,
  GGen,
  DoubleCross,
  ParasiteBlood,
  Alshard,
  DnD,
  WaresBlade,
  EmbryoMachine,
  GeishaGirl,
  NightWizard,
  DarkBlaze,
  Tenka,
  Inou,
  HuntersMoon,
  Shinobigami,
  BeastBind,
  Gundog,
  DragonHalf,
  SevenFortress,
  Nechronica,
  AssaultEngine,
  Cthulhu,
  Detatoko,
  ZR25,
};
constexpr std::size_t kGameSystemIds = static_cast<std::size_t>(GameSystemId::ZR25) + 1;

// How the dice layer reads a term of plain dice and arithmetic (2d6+3, d66) in a system. Each is a
// rule of dice/GameRules.cpp, where a new one gets its code.
enum class DiceRule : std::uint8_t {
  Plain,           // the total alone
  ZR,              // (１ゾロ) / (６ゾロ) on two d6, and re-rolls from a critical value "@n"
  SixesAndOnes,    // two or more 6s (6xN); nothing but 1s is a fumble
  OnesOrSixes,     // two 1s a fumble, two 6s a critical
  LowestOfTens,    // d10s: nothing but 1s a fumble, all 10s a critical, else the lowest of 7-9
  HitMarks,        // two d10: hit marks A, B, C, critical and fumble
  Chinchiro,       // three d6: chinchiro hands
  BestPairs,       // the best pair of d6, then the lower pairs
  HighestDie,      // the highest d10 plus the modifiers, and the hit location it names
  TopTwo,          // only the two highest d6 count
};

// How a comparison (2d6>=10, 1d100<=65) is labelled; each is a rule of dice/GameRules.cpp.
enum class CheckRule : std::uint8_t {
  Plain,       // (成功) or (失敗)
  Percentile,  // against at most 100 also bold (クリティカル) and (スペシャル)
};

// What a pool word ("3r10", "3dx") rolls; each is a rule of dice/GameRules.cpp.
enum class PoolRule : std::uint8_t {
  None,      // no pool: the word goes to the host's library
  TenSided,  // d10s, every die at the critical value or more rolled again; <クリティカル>, <ファンブル>
};

struct DiceTraits {
  DiceRule rule = DiceRule::Plain;
  int sides = 6;                  // of a group written without sides ("2d")
  std::optional<int> count = {};  // of a bare "d"; none: a bare d is no roll
  // In an expression with other words (2d6@8+3r10), a group takes the "@n" after it as its own.
  bool groupTakesCritical = false;
  bool sortedD66 = false;  // d66 reads the smaller die first
  CheckRule check = CheckRule::Plain;
  PoolRule pool = PoolRule::TenSided;  // every system rolls the ten-sided pool
};

// The game's own tables this library answers: #Table MODE, #Make MODE and their table words.
enum class GameTables : std::uint8_t { None, ZR20, ZR25, Urge, Detatoko };

// How #link shows the linked players' counters.
enum class LinkStyle : std::uint8_t {
  Percent,         // "NAME(10%)"
  Total,           // "NAME(10)" and the sum of all
  UrgeExperience,  // the urge experience a counter stands for: "NAME(30Exp)"
};

// Up to five aliases, as written in a row.
class Aliases {
 public:
  constexpr Aliases() = default;
  constexpr Aliases(std::initializer_list<std::u16string_view> aliases) {
    for (const std::u16string_view alias : aliases) items_[count_++] = alias;
  }
  constexpr const std::u16string_view* begin() const { return items_.data(); }
  constexpr const std::u16string_view* end() const { return items_.data() + count_; }
  constexpr std::size_t size() const { return count_; }
  constexpr std::u16string_view operator[](std::size_t i) const { return items_[i]; }

 private:
  std::array<std::u16string_view, 5> items_{};
  std::size_t count_ = 0;
};

// The system's line in the #ver listing: its place (1 first; 0 for systems not listed) and text.
struct ListingLine {
  int place = 0;
  std::u16string_view text{};
};

struct GameSystem {
  GameSystemId id = GameSystemId::Unknown;
  std::u16string_view name{};        // as replies show it
  std::u16string_view key{};         // Vellum.ini's GameMode for the host; may be empty
  Aliases aliases{};                 // what #mode takes, compared as the locale compares case
  std::u16string_view helpAlias{};   // the alias help texts show after #mode
  // The id the public dice API's clients know this game by; #mode does not take it.
  std::u16string_view apiId{};
  std::u16string_view reading{};     // the name in hiragana, long vowels spelt out, to sort by
  std::u16string_view helpRolls{};   // help lines of the rolls, each "  EXAMPLE  what it does\n"
  std::u16string_view helpTables{};  // help lines of its own tables; empty for none
  ListingLine listing{};
  DiceTraits dice{};
  GameTables tables = GameTables::None;
  LinkStyle link = LinkStyle::Percent;
  bool zrCharacters = false;  // growth, #XのY characters and the ZR character entries answer
};

// The system whose dice roll inside the ZR books' own checks and tables (a scenario check's 2d6,
// a divination's dice), whatever the channel plays.
constexpr GameSystemId kZRBookRolls = GameSystemId::ZR2;

// Every system but Unknown, in the order aliases are matched.
std::span<const GameSystem> GameSystems();
// The row of an id; Unknown (and any number outside the ids) has a row of its own.
const GameSystem& SystemOf(GameSystemId id);
// The system an alias names (the whole text, ignoring case), or Unknown. Of two systems sharing an
// alias the earlier row wins.
GameSystemId ParseModeAlias(std::u16string_view text);
// The listed systems' lines of #ver, each after a line break.
std::u16string_view ModeListing();
// Records the channel's system in Vellum.ini for the host.
void SetHostGameMode(SettingsChange& change, std::u16string_view channel, GameSystemId id);

// The name a system goes by outside the settings (the web service's id): its key, or its first
// alias when it has none.
constexpr std::u16string_view KeyOrFirstAlias(const GameSystem& system) {
  return system.key.empty() ? system.aliases[0] : system.key;
}

constexpr bool HasZRTables(const GameSystem& system) {
  return system.tables == GameTables::ZR20 || system.tables == GameTables::ZR25;
}
constexpr bool HasUrgeTables(const GameSystem& system) { return system.tables == GameTables::Urge; }
constexpr bool HasDetatokoTables(const GameSystem& system) { return system.tables == GameTables::Detatoko; }
constexpr bool PlaysZRCharacters(const GameSystem& system) { return system.zrCharacters; }

}  // namespace zr2
