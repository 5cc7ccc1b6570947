// Dice terms rolled under the rule of a game system: groups, marks, critical re-rolls.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/Dice.h"
#include "host/GameSystems.h"
#include "host/Outcome.h"

namespace zr2 {

// Bounds that keep any input from costing unbounded time or memory. A group of more dice fails
// its term; so does a term (or a whole expression) that would draw more dice than the budget,
// counting critical re-rolls, pool passes and draw shuffles.
constexpr int kMaxGroupDice = 1000;
constexpr long long kMaxTermDice = 10000;
// Digit dice (d66, d10, ...) longer than this would not fit a 64-bit total.
constexpr size_t kMaxDigitDice = 18;

// Counts the dice one term or expression may still draw.
class DiceBudget {
 public:
  explicit DiceBudget(long long dice = kMaxTermDice) : left_(dice) {}
  // False (and nothing taken) when fewer than count dice are left.
  bool Take(long long count) {
    if (count < 0 || count > left_) return false;
    left_ -= count;
    return true;
  }

 private:
  long long left_;
};

// Text a rule writes and what it judges.
struct Mark {
  std::u16string text;
  Outcome outcome{};     // wherever the mark stands
  Outcome standalone{};  // only when no comparison follows: a comparison's own label judges instead
  void Append(const Mark& other) {
    text += other.text;
    outcome |= other.outcome;
    standalone |= other.standalone;
  }
};

struct GameTermResult {
  bool ok = false;
  long double value = 0;
  std::u16string full;     // every die in roll order, then the rule's ending
  std::u16string compact;  // shortened dice lists, same ending
  Outcome outcome;         // what the marks of either list judge
  Outcome standalone;      // see Mark
};

// term is lower-cased; simple means it holds only 0-9 + - @ d D (class 3 of ClassifyTerm).
GameTermResult RollGameTerm(Dice& dice, std::u16string_view term, GameSystemId mode, bool simple);

// An ordinary group of count dice with sides faces, without any game rule.
// count is clamped to 0..kMaxGroupDice; callers check the bound (and their budget) first.
struct DiceGroup {
  long long total = 0;
  std::u16string full;     // "[3,4]"
  std::u16string compact;  // "[3x4]" when strictly shorter, else the full list
  std::vector<int> faces;  // in roll order
};
DiceGroup RollOrdinaryGroup(Dice& dice, int count, int sides);

// Digit dice (d66, d10, ...) in the plain form: the total and the one list. Fails for no digits
// or more than kMaxDigitDice of them.
struct DigitDice {
  bool ok = false;
  long long total = 0;
  std::u16string list;
};
DigitDice RollDigitDice(Dice& dice, std::u16string_view sides);

// The label of a check that succeeds when high is above low, or equal to it when ties succeed.
Mark CheckMark(CheckRule rule, long double low, long double high, bool tiesSucceed);

// A pool of count dice under rule ("3r10": count 3, critical 10): each pass listed, the value and
// its marks. Fails for no pool rule, a critical value below 2, no dice, more than a group's dice
// or the budget.
GameTermResult RollPool(Dice& dice, PoolRule rule, int count, long long critical, DiceBudget& budget);

// Where a hit with the given result lands (results 6 and up); empty below 6.
std::u16string HitLocationText(long double result);

}  // namespace zr2
