/*
 * Turns one game term such as "2d6+3" into dice rolls, a value and two display texts under the
 * dice rule of the chosen game system. RollGameTerm picks the rule, then Expand cuts any trailing
 * "@n", parses the term in the groups grammar, reads its groups, takes their dice from a budget
 * and rolls them last first. While rolling it tallies faces as long as every group uses the rule's
 * standard die, adds per-group marks and ZR re-rolls, splices each rolled list over its term's
 * text and evaluates the arithmetic. The Expansion then gets an ending: the plain total with an
 * optional count mark, or a whole-term rule that reads the face counts. RollPool re-rolls
 * ten-sided pools through RollOrdinaryGroup, and CheckMark judges a low and a high value apart
 * from any term.
 */
#include "dice/GameRules.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <cmath>
#include <optional>

#include "dice/Arithmetic.h"
#include "dice/Expression.h"
#include "text/IntegerText.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Control character that Bold puts on both sides of a text; some marks below add it by hand around
// a longer piece.
constexpr char16_t kBold = u'\x02';

std::u16string Bold(std::u16string_view text) {
  std::u16string out(1, kBold);
  out += text;
  out += kBold;
  return out;
}

std::u16string Num(long double value) { return FormatNumber(value); }

constexpr Outcome kCritical{.critical = true};
constexpr Outcome kFumble{.fumble = true};
// A hit location result from which the attack is a great success.
constexpr long double kGreatSuccess = 11;

// The value of a run of digits, saturated at limit + 1: a larger one fails its check.
long long DigitsValue(std::u16string_view digits, long long limit) {
  // The end position ReadDecimal reports is not needed; with Saturate a value above limit comes
  // back as limit + 1, which callers compare against their own bound.
  size_t end = 0;
  return *ReadDecimal(digits, end, limit, OverLimit::Saturate);
}

// One dice term read from the expression: either digit dice, kept as their digits, or count dice
// of sides faces, with an optional critical that overrides the term-wide one.
struct Group {
  bool digitDice = false;
  std::u16string digits;  // digit dice only
  int count = 0;
  int sides = 0;
  std::optional<long long> critical;  // the group's own "@n" (ZR rule)
};

// One group after rolling: the total that replaces the term in the arithmetic, and the two lists
// that replace its text.
struct Rolled {
  long long total = 0;
  std::u16string full;
  std::u16string compact;
};

// Result of Expand; ok stays false on any failure. standard holds while every counted group has
// the rule's standard die and no digit dice were met, and counts are tallied only while it holds,
// so counting marks and endings must check standard first.
struct Expansion {
  bool ok = false;
  long double value = 0;
  std::u16string full;
  std::u16string compact;
  bool standard = false;
  std::vector<long long> counts;  // face counts, index 1..standard die
  Outcome outcome;                // of the marks in the lists
};

// Faces outside the tally read as zero, e.g. face 7 against a d6 tally of size 7, or any face when
// the rule has no standard die and counts is just one slot.
long long Count(const Expansion& e, int face) {
  return face >= 1 && face < static_cast<int>(e.counts.size()) ? e.counts[face] : 0;
}

// Both bounds are inclusive; NoneOf(e, 2, 6) with some 1s means every tallied die is a 1.
bool NoneOf(const Expansion& e, int first, int last) {
  for (int f = first; f <= last; ++f)
    if (Count(e, f) != 0) return false;
  return true;
}

// Marks after a group of standard dice, from its faces.
Mark ZoroMark(const std::vector<int>& faces) {
  // Only a pair is judged: a total of 2 means both dice show 1 and gives a fumble, 12 means both
  // show 6 and gives a critical.
  if (faces.size() != 2) return {};
  const int total = faces[0] + faces[1];
  if (total == 2) return {Bold(u"(１ゾロ)"), kFumble};
  if (total == 12) return {Bold(u"(６ゾロ)"), kCritical};
  return {};
}

// Order matters: a double 10 is a critical before any single 10 earns A, so [10,10] is critical
// and [10,3] is A; [9,2] is B and [7,2] is C.
Mark HitMark(const std::vector<int>& faces) {
  if (faces.size() != 2) return {};
  const auto has = [&](int f) { return faces[0] == f || faces[1] == f; };
  if (faces[0] == 1 && faces[1] == 1) return {Bold(u"(ファンブル)"), kFumble};
  if (faces[0] == 10 && faces[1] == 10) return {Bold(u"(クリティカル)"), kCritical};
  if (has(10)) return {u"(" + Bold(u"A") + u")"};
  if (has(8) || has(9)) return {u"(" + Bold(u"B") + u")"};
  return {u"(" + Bold(u"C") + u")"};
}

// Of the hands only ヒフミ and ジゴロ settle the check by themselves, so only they are judged.
Mark ChinchiroMark(const std::vector<int>& faces) {
  // Sorting lets each hand be tested by position. Three 1s must be tested before the pair-of-1s
  // case, which a == 1 && b == 1 would also match; for a plain pair the odd die is c when a == b,
  // else a, so [5,2,5] sorts to 2,5,5 and shows 2.
  if (faces.size() != 3) return {};
  std::vector<int> sorted = faces;
  std::sort(sorted.begin(), sorted.end());
  const int a = sorted[0], b = sorted[1], c = sorted[2];
  if (a == 1 && b == 2 && c == 3) return {u"(" + Bold(u"ヒフミ") + u" ×－２/判定自動失敗)", {.failure = true}};
  if (a == 4 && b == 5 && c == 6) return {u"(" + Bold(u"ジゴロ") + u" ×２/判定自動成功)", {.success = true}};
  if (a == 1 && c == 1) return {u"(" + Bold(u"１ゾロ") + u" ×５/判定10倍成功、YP+10)"};
  if (a == 1 && b == 1) return {u"(" + Bold(FormatInteger(c)) + u"の目,YP+1)"};
  if (a == c) return {u"(" + Bold(u"アラシ") + u" ×３/判定" + FormatInteger(a) + u"倍成功)"};
  if (a != b && b != c) return {u"(目なし)"};
  return {u"(" + Bold(FormatInteger(a == b ? c : a)) + u"の目)"};
}

// Marks after the total, from the faces of every group of the term.
Mark SixesAndOnesMark(const Expansion& e) {
  // Two or more sixes win over the fumble test, so [6,6,1] is a critical. The fumble needs at
  // least one 1 and no face from 2 to 6, i.e. every die a 1.
  if (Count(e, 6) >= 2) return {kBold + (u" (6x" + FormatInteger(Count(e, 6)) + u")") + kBold, kCritical};
  if (Count(e, 1) >= 1 && NoneOf(e, 2, 6)) return {Bold(u"(ファンブル)"), kFumble};
  return {};
}

Mark OnesOrSixesMark(const Expansion& e) {
  // The 1s are checked first, so [1,1,6,6] is a fumble, not a critical.
  if (Count(e, 1) >= 2) return {Bold(u"(ファンブル)"), kFumble};
  if (Count(e, 6) >= 2) return {Bold(u"(クリティカル)"), kCritical};
  return {};
}

// A fumble needs every die to be a 1. Otherwise, when no die is below 7, the scan from 7 upward
// finds the smallest face; all 10s give a critical, else the minimum is shown. With no dice at all
// smallest stays 0 and no mark is given.
Mark LowestOfTensMark(const Expansion& e) {
  if (Count(e, 1) >= 1 && NoneOf(e, 2, 10)) return {Bold(u"(ファンブル)"), kFumble};
  if (NoneOf(e, 1, 6)) {
    int smallest = 0;
    for (int f = 7; f <= 10 && smallest == 0; ++f)
      if (Count(e, f) != 0) smallest = f;
    if (smallest == 10) return {Bold(u"(クリティカル)"), kCritical};
    if (smallest >= 7) return {u"(min:" + Bold(FormatInteger(smallest)) + u")"};
  }
  return {};
}

// How a term ends after its dice: the total, or a rule that reads the whole term.
enum class Ending { Total, BestPairs, HighestDie, TopTwo };

// What the dice layer does for a rule of the game systems.
struct RuleCode {
  Ending ending = Ending::Total;
  int standardDie = 0;     // faces tallied, when every group has them; 0 for none
  bool wholeTerm = false;  // reads the whole term, which only makes sense without * / and parentheses
  bool criticals = false;  // "@n" re-rolls two d6 while they reach n
  Mark (*groupMark)(const std::vector<int>& faces) = nullptr;
  Mark (*countMark)(const Expansion& e) = nullptr;
};

// Rules with a whole-term ending set wholeTerm; the return after the switch covers values outside
// the listed rules.
RuleCode CodeOf(DiceRule rule) {
  switch (rule) {
    case DiceRule::Plain: return {};
    case DiceRule::ZR: return {.standardDie = 6, .criticals = true, .groupMark = ZoroMark};
    case DiceRule::SixesAndOnes: return {.standardDie = 6, .countMark = SixesAndOnesMark};
    case DiceRule::OnesOrSixes: return {.standardDie = 6, .countMark = OnesOrSixesMark};
    case DiceRule::LowestOfTens: return {.standardDie = 10, .countMark = LowestOfTensMark};
    case DiceRule::HitMarks: return {.standardDie = 10, .groupMark = HitMark};
    case DiceRule::Chinchiro: return {.standardDie = 6, .groupMark = ChinchiroMark};
    case DiceRule::BestPairs: return {.ending = Ending::BestPairs, .standardDie = 6, .wholeTerm = true};
    case DiceRule::HighestDie: return {.ending = Ending::HighestDie, .standardDie = 10, .wholeTerm = true};
    case DiceRule::TopTwo: return {.ending = Ending::TopTwo, .standardDie = 6, .wholeTerm = true};
  }
  return {};
}

struct RuleChoice {
  RuleCode code;
  DiceTraits traits;  // the system's default dice and its d66
};

// A whole-term rule is kept only in simple mode; otherwise the plain code replaces it, which also
// drops the standard die and so all tallying, while traits still supply the bare "d" count, sides
// and d66 style.
RuleChoice ChooseRule(GameSystemId mode, bool simple) {
  const DiceTraits& traits = SystemOf(mode).dice;
  RuleCode code = CodeOf(traits.rule);
  if (code.wholeTerm && !simple) code = {};
  return {code, traits};
}

// "2d6+3@9": a critical value written after the last group belongs to every group of the term.
// Returns the term without it and the value, when there is one.
std::optional<long long> CutTrailingCritical(std::u16string_view& term) {
  size_t p = term.size();
  size_t leftmostAt = std::u16string_view::npos;
  while (p > 0 && (IsDigit(term[p - 1]) || term[p - 1] == u'@')) {
    --p;
    if (term[p] == u'@') leftmostAt = p;
  }
  if (p == 0 || leftmostAt == std::u16string_view::npos) return std::nullopt;
  if (std::u16string_view(u"%*+-/^").find(term[p - 1]) == std::u16string_view::npos) return std::nullopt;
  const WholeNumber value = ReadWholeNumber(term.substr(leftmostAt + 1));
  term = term.substr(0, leftmostAt);
  return value ? value.value : 10;
}

// The groups of the expression from left to right: counted dice ("2d6", "d" with the system's
// count), digit dice ("d66"), and the "@n" a group may take.
bool ReadGroups(const ExpressionTree& tree, const RuleChoice& rule, std::vector<Group>& groups) {
  if (tree.refused) return false;
  for (const TermText& t : tree.terms) {
    Group group;
    if (!t.options.empty()) {
      // The first character of the options is the "@"; "2d6@" with no digits takes 10.
      const std::u16string_view digits = std::u16string_view(t.options).substr(1);
      group.critical = digits.empty() ? 10 : DigitsValue(digits, INT_MAX);
    }

    // A saturated value INT_MAX + 1 is rejected below.
    const long long sides = DigitsValue(t.right, INT_MAX);
    const bool hasCount = !t.left.empty();
    const bool hasSides = !t.right.empty() && sides != 0;  // a written 0 counts as absent
    // No count but sides makes digit dice: "d66" rolls one die per digit.
    if (!hasCount && hasSides) {
      if (t.right.size() > kMaxDigitDice) return false;
      group.digitDice = true;
      group.digits = t.right;
    } else {
      long long count = 0;
      if (hasCount) {
        count = DigitsValue(t.left, kMaxGroupDice);
      } else if (const std::optional<int> bare = rule.traits.count) {
        count = *bare;
      } else {
        return false;
      }
      // DigitsValue saturates one past its limit, so a count such as "999999d6" lands here as
      // kMaxGroupDice + 1 and fails.
      if (count > kMaxGroupDice || sides > INT_MAX) return false;
      group.count = static_cast<int>(count);
      group.sides = hasSides ? static_cast<int>(sides) : rule.traits.sides;
    }
    groups.push_back(std::move(group));
  }
  return true;
}

// The shared expansion: every group rolled (last first) and the arithmetic evaluated.
Expansion Expand(Dice& dice, std::u16string_view term, const RuleChoice& rule, DiceBudget& budget) {
  Expansion e;
  std::optional<long long> defaultCritical;
  // The trailing critical is cut before parsing so the parser never sees it.
  if (rule.code.criticals) defaultCritical = CutTrailingCritical(term);

  // A term has no bound on its groups but the budget's.
  const ExpressionTree tree = ParseExpression(term, rule.code.criticals ? Grammar::GroupsWithCriticals : Grammar::Groups,
                                              std::numeric_limits<size_t>::max());
  std::vector<Group> groups;
  if (!ReadGroups(tree, rule, groups)) return {};
  long long count = 0;
  for (const Group& g : groups) count += g.count;
  // All counted dice are taken from the budget before any roll; digit dice have count 0 and add
  // nothing here.
  if (!budget.Take(count)) return {};

  const int standardDie = rule.code.standardDie;
  e.standard = standardDie != 0;
  // One slot per face plus slot 0, so a face indexes its own counter directly.
  e.counts.assign(static_cast<size_t>(standardDie) + 1, 0);
  for (const Group& g : groups)
    if (!g.digitDice && g.sides != standardDie) e.standard = false;

  std::vector<Rolled> rolled(groups.size());
  // Rolled from last to first, so a digit-dice group turns tallying off only for the groups
  // written before it.
  for (size_t index = groups.size(); index-- > 0;) {
    const Group& group = groups[index];
    Rolled& out = rolled[index];
    if (group.digitDice) {
      // With the system's sorted d66 the lower die becomes the tens digit: 5 and 2 give 25.
      if (rule.traits.sortedD66 && group.digits == u"66") {
        const int a = dice.D6();
        const int b = dice.D6();
        out.total = 10 * std::min(a, b) + std::max(a, b);
        out.full = u"[" + FormatInteger(a) + u"," + FormatInteger(b) + u"]";
      } else {
        DigitDice digits = RollDigitDice(dice, group.digits);
        out.total = digits.total;
        out.full = std::move(digits.list);
      }
      out.compact = out.full;
      // Groups written before digit dice are rolled after them and no longer judged.
      e.standard = false;
      continue;
    }

    DiceGroup rolledGroup = RollOrdinaryGroup(dice, group.count, group.sides);
    out.total = rolledGroup.total;
    out.full = std::move(rolledGroup.full);
    out.compact = std::move(rolledGroup.compact);
    Mark mark;
    if (e.standard) {
      for (const int face : rolledGroup.faces) ++e.counts[face];
      if (rule.code.groupMark != nullptr) mark = rule.code.groupMark(rolledGroup.faces);
    }
    // A group's own "@n" wins over the one cut from the end of the term.
    const std::optional<long long> critical = group.critical ? group.critical : defaultCritical;
    // Only a 2d6 group under a criticals rule re-rolls, never on a 2 or 12 (ZoroMark judges
    // those), and only for n above 2 so a re-rolled 2 always ends the loop.
    if (rule.code.criticals && critical && group.count == 2 && group.sides == 6 && rolledGroup.total != 2 &&
        rolledGroup.total != 12 && *critical > 2 && rolledGroup.total >= *critical) {
      long long again = 0;
      // Each re-roll takes two dice from the budget and adds on while it still reaches n: with @9,
      // a 10 then 9 then 4 gives 23. A budget that runs out fails the whole term.
      do {
        if (!budget.Take(2)) return {};
        DiceGroup reroll = RollOrdinaryGroup(dice, 2, 6);
        again = reroll.total;
        out.total += again;
        out.full += reroll.full;
        out.compact += reroll.compact;
      } while (again >= *critical);
      out.full += u"(C)";
      out.compact += u"(C)";
      e.outcome.critical = true;
    }
    out.full += mark.text;
    out.compact += mark.text;
    e.outcome |= mark.outcome;
  }

  std::vector<long double> totals(groups.size());
  size_t from = 0;
  // Copies the text between terms and puts each group's list where its term stood: "2d6+3" becomes
  // "[3,4]+3".
  for (size_t index = 0; index < groups.size(); ++index) {
    const std::u16string_view between = term.substr(from, tree.terms[index].start - from);
    totals[index] = static_cast<long double>(rolled[index].total);
    e.full.append(between).append(rolled[index].full);
    e.compact.append(between).append(rolled[index].compact);
    from = tree.terms[index].end;
  }
  const std::u16string_view tail = term.substr(from);
  e.full += tail;
  e.compact += tail;

  // Group totals are fed in term order; a failed evaluation fails the expansion even though the
  // dice were rolled.
  const std::optional<long double> value = EvaluateExpression(tree, totals);
  if (!value) return {};
  e.value = *value;
  e.ok = true;
  return e;
}

// The sum of all tallied dice, used to split the total into dice and modifiers; meaningful only
// while standard.
long long DiceSum(const Expansion& e) {
  long long sum = 0;
  for (size_t f = 1; f < e.counts.size(); ++f) sum += static_cast<long long>(f) * e.counts[f];
  return sum;
}

// When a rule's result differs from the plain total, the result is shown in bold before it.
std::u16string GameResult(long double result, long double value) {
  if (result == value) return u" = " + Num(value);
  return u" = " + Bold(Num(result)) + u" / " + Num(value);
}

// Best pairs: the two highest dice make the result; the lower pairs are listed for re-use.
Mark PairEnding(const Expansion& e) {
  const long double v = e.value;
  if (!e.standard) return {u" = " + Num(v)};
  if (Count(e, 6) >= 2) {
    std::u16string ending = u" = " + Num(v) + kBold + u" (6x" + FormatInteger(Count(e, 6));
    if (Count(e, 5) > 0) ending += u"/5x" + FormatInteger(Count(e, 5));
    return {ending + u")" + kBold, kCritical};
  }
  if (Count(e, 1) >= 2 && NoneOf(e, 2, 6)) return {Bold(u"(ファンブル)") + u" = " + Num(v), kFumble};

  // The modifiers: whatever the total holds beyond the tallied dice.
  const long double rest = v - static_cast<long double>(DiceSum(e));
  std::vector<long long> sums;
  // A single six leads the first pair. Dice then come in from 5 downward; each pair after the
  // first is the previous pair's lower die plus the next one, stored positive when it follows the
  // six and negative otherwise, which selects its label below.
  int a = Count(e, 6) == 1 ? 6 : 0;
  int b = 0;
  const auto feed = [&](int x) {
    if (a == 0) {
      a = x;
      return false;
    }
    if (b == 0) {
      b = x;
      sums.push_back(a + b);
    } else {
      sums.push_back(a == 6 ? b + x : -(b + x));
      a = b;
      b = x;
    }
    return a < 5 && b < 5;
  };
  bool stopped = false;
  for (int face = 5; face >= 1 && !stopped; --face)
    for (long long n = 0; n < Count(e, face) && !stopped; ++n) stopped = feed(face);
  // A last die of 5 or more still gets a pair, with a 0 die; e.g. 5,5,2 gives sums 10, -7, -2 and
  // shows " = 10 / 12(5↓:7,2)".
  if (!stopped && (a >= 5 || b >= 5)) feed(0);

  // Fewer than two pairs, e.g. a lone die, leave only the total.
  if (sums.size() < 2) return {u" = " + Num(v)};
  std::u16string ending = GameResult(sums[0] + rest, v);
  size_t next = 1;
  if (sums[1] > 0) {
    ending += u"(6↓: " + Num(sums[1] + rest) + u" ";
    next = 2;
  } else {
    ending += u"(";
  }
  if (next < sums.size()) {
    ending += u"5↓:";
    for (; next < sums.size(); ++next) ending += Num(-sums[next] + rest) + u",";
  }
  // Replaces the trailing comma or space with the closing parenthesis; the text always ends in one
  // of them here.
  ending.back() = u')';
  return {ending};
}

// Highest die: the highest die plus the modifiers is the result, which names the hit location.
Mark HighestDieEnding(const Expansion& e) {
  constexpr Outcome kGreatFailure{.failure = true, .fumble = true};
  const long double v = e.value;
  if (!e.standard || v != std::trunc(v)) return {u" = " + Num(v)};
  // Starting at 1 keeps a term with no dice from reading a highest face of 0.
  long long highest = 1;
  long long dice = 0;
  for (size_t f = 1; f < e.counts.size(); ++f) {
    dice += e.counts[f];
    if (e.counts[f] != 0) highest = static_cast<long long>(f);
  }
  // Modifiers plus the highest die: dice [1,7] with -1 give r = 6, a hit location; with -6 they
  // give r = 1, a great failure.
  const long double r = v - static_cast<long double>(DiceSum(e)) + static_cast<long double>(highest);
  const long long ones = Count(e, 1);
  Mark ending{GameResult(r, v)};
  // With two or more dice and any 1 among them, the texts also report the number of 1s.
  if (dice >= 2 && r <= 1 && ones >= 1) {
    ending.text += u" (大失敗：非戦闘時は" + FormatInteger(ones) + u"パーツ損壊。戦闘時は味方か自身を1体選び、改めて攻撃判定)";
    ending.outcome = kGreatFailure;
  } else if (dice >= 2 && r <= 5 && ones >= 1) {
    // Whether this fails depends on the scene, which the roll does not know.
    ending.text += u" (失敗：非戦闘時は大失敗となり、" + FormatInteger(ones) + u"パーツ損壊する)";
  } else if (r <= 1) {
    ending.text += u" (大失敗：味方か自身を1体選び、改めて攻撃判定)";
    ending.outcome = kGreatFailure;
  } else if (r <= 5) {
    ending.text += u" (失敗)";
    ending.standalone.failure = true;
  } else {
    ending.text += u" (" + HitLocationText(r) + u")";
    if (r >= kGreatSuccess) ending.outcome = {.success = true, .critical = true};
  }
  return ending;
}

// Top two: only the two highest dice count.
std::u16string TopTwoEnding(const Expansion& e) {
  long long kept = 0;
  long long dropped = 0;
  // Walks faces from high to low, keeping dice until two are kept; the excess of each face is
  // dropped.
  for (int face = static_cast<int>(e.counts.size()) - 1; face >= 1; --face) {
    const long long n = e.counts[face];
    if (kept + n <= 2) {
      kept += n;
    } else {
      // Counts 6:1, 4:2, 2:1 keep the six and one four, dropping 4 + 2 = 6 from the total.
      dropped += (n - (2 - kept)) * face;
      kept = 2;
    }
  }
  if (dropped == 0) return u" = " + Num(e.value);
  return u" = " + Bold(Num(e.value - static_cast<long double>(dropped))) + u" / " + Num(e.value);
}

}  // namespace

GameTermResult RollGameTerm(Dice& dice, std::u16string_view term, GameSystemId mode, bool simple) {
  const RuleChoice rule = ChooseRule(mode, simple);
  // One budget per term, shared by the re-expansion below so it also bounds the extra dice.
  DiceBudget budget;
  Expansion e = Expand(dice, term, rule, budget);
  if (!e.ok) return {};

  Mark ending;
  switch (rule.code.ending) {
    case Ending::Total:
      ending.text = u" = " + Num(e.value);
      // A counting mark needs the full tally, so it is skipped when any group missed the standard
      // die.
      if (rule.code.countMark != nullptr && e.standard) ending.Append(rule.code.countMark(e));
      break;
    case Ending::BestPairs:
      ending = PairEnding(e);
      break;
    case Ending::HighestDie:
      ending = HighestDieEnding(e);
      break;
    case Ending::TopTwo:
      if (!e.standard) {
        ending.text = u" = " + Num(e.value);
      } else if (DiceSum(e) == 0) {
        // No dice at all: the term is rolled again as 3d plus its value, the highest die set aside.
        const long double modifier = e.value;
        // The earlier texts and outcome are replaced; only the first value is carried over and
        // shown after the new lists.
        e = Expand(dice, u"3d", rule, budget);
        if (!e.ok) return {};
        e.value += modifier;
        const std::u16string shown = u"+" + ArithmeticText(modifier);
        e.full += shown;
        e.compact += shown;
        long long highest = 0;
        for (size_t f = 1; f < e.counts.size(); ++f)
          if (e.counts[f] != 0) highest = static_cast<long long>(f);
        ending.text = u" = " + Bold(Num(e.value - static_cast<long double>(highest))) + u" / " + Num(e.value);
      } else {
        ending.text = TopTwoEnding(e);
      }
      break;
  }
  GameTermResult result;
  result.ok = true;
  result.value = e.value;
  result.full = std::move(e.full) + ending.text;
  result.compact = std::move(e.compact) + ending.text;
  result.outcome = e.outcome | ending.outcome;
  result.standalone = ending.standalone;
  return result;
}

DiceGroup RollOrdinaryGroup(Dice& dice, int count, int sides) {
  DiceGroup group;
  // Out-of-range counts are clamped, so a negative count yields the empty list "[]".
  count = std::clamp(count, 0, kMaxGroupDice);
  group.faces.reserve(static_cast<size_t>(count));
  group.full = u"[";
  for (int i = 0; i < count; ++i) {
    const int face = dice.Random(sides) + 1;
    group.faces.push_back(face);
    group.total += face;
    if (i > 0) group.full += u',';
    group.full += FormatInteger(face);
  }
  group.full += u']';
  group.compact = group.full;
  // A single die or none has nothing to group.
  if (count < 2) return group;

  // Sorting works for any die size without a counter per face.
  std::vector<int> sorted = group.faces;
  std::sort(sorted.begin(), sorted.end());
  std::u16string compact = u"[";
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    if (i > 0) compact += u',';
    compact += FormatInteger(sorted[i]);
    if (j - i > 1) compact += u"x" + FormatInteger(static_cast<long long>(j - i));
    i = j;
  }
  compact += u']';
  // Runs of equal faces are written "face x n" in sorted order, kept only when shorter: [3,3,3,5]
  // becomes [3x3,5], while [1,2] keeps its list.
  if (compact.size() < group.full.size()) group.compact = std::move(compact);
  return group;
}

DigitDice RollDigitDice(Dice& dice, std::u16string_view sides) {
  DigitDice digits;
  // Empty, too long or non-digit input leaves ok false and an empty list.
  if (sides.empty() || sides.size() > kMaxDigitDice) return digits;
  if (!std::all_of(sides.begin(), sides.end(), IsDigit)) return digits;
  digits.list = u"[";
  for (size_t i = 0; i < sides.size(); ++i) {
    const int faces = sides[i] - u'0';
    const int result = faces >= 1 ? dice.Random(faces) + 1 : 0;
    // Each digit is a die with that many faces and its result one decimal digit, so results stay
    // below 10 and never spill into the next place; "66" rolling 3 then 5 gives 35, and a 0 digit
    // gives 0.
    digits.total = digits.total * 10 + result;
    if (i > 0) digits.list += u',';
    digits.list += FormatInteger(result);
  }
  digits.list += u']';
  digits.ok = true;
  return digits;
}

Mark CheckMark(CheckRule rule, long double low, long double high, bool tiesSucceed) {
  // The percentile tiers apply only when high is at most 100; a low of 5 or less is then a
  // critical whatever high is, and e.g. low 12 against high 70 is special since 70 > 60.
  if (rule == CheckRule::Percentile && high <= 100) {
    // Both are kinds of success.
    if (low <= 5) return {Bold(u"(クリティカル)"), {.success = true, .critical = true}};
    if (high > 5 * low || (tiesSucceed && high == 5 * low)) return {Bold(u"(スペシャル)"), {.success = true}};
  }
  if (high > low || (tiesSucceed && high == low)) return {u"(成功)", {.success = true}};
  return {u"(失敗)", {.failure = true}};
}

GameTermResult RollPool(Dice& dice, PoolRule rule, int count, long long critical, DiceBudget& budget) {
  GameTermResult pool;
  // Without a die there is no highest face to report: a pool of no dice is no roll.
  if (rule != PoolRule::TenSided || critical < 2 || count <= 0 || count > kMaxGroupDice) return pool;
  int passes = 0;
  int highest = 0;
  while (count > 0) {
    if (!budget.Take(count)) return {};
    DiceGroup pass = RollOrdinaryGroup(dice, count, 10);
    pool.full += pass.full;
    pool.compact += pass.compact;
    ++passes;
    highest = *std::max_element(pass.faces.begin(), pass.faces.end());
    // Dice reaching critical roll again; a critical above 10 can never be reached on a d10, so the
    // pool stops after one pass.
    count = critical > 10 ? 0 : static_cast<int>(std::count_if(pass.faces.begin(), pass.faces.end(),
                                                               [&](int face) { return face >= critical; }));
  }
  // Each extra pass is worth 10 plus the highest die of the last pass: critical 8 with [9,2,8]
  // then [3,1] gives 13 and a critical; a single pass whose highest is 1 is the fumble.
  pool.value = 10.0L * (passes - 1) + highest;
  pool.outcome = {.critical = passes >= 2, .fumble = pool.value == 1};
  const std::u16string_view mark = pool.value == 1 ? u"<ファンブル>" : passes >= 2 ? u"<クリティカル>" : u"";
  pool.compact += mark;
  pool.full += mark;
  pool.ok = true;
  return pool;
}

std::u16string HitLocationText(long double result) {
  // Thresholds fall from the top; a result of 13 gives damage +3, and anything below 6 gives an
  // empty text.
  if (result >= kGreatSuccess) return u"大成功/攻撃側の任意＆ダメージ+" + Num(result - 10);
  if (result >= 10) return u"頭/既に全損なら、攻撃側の任意";
  if (result >= 9) return u"腕/既に全損なら、攻撃側の任意";
  if (result >= 8) return u"胴/既に全損なら、攻撃側の任意";
  if (result >= 7) return u"脚/既に全損なら、攻撃側の任意";
  if (result >= 6) return u"攻撃された側の任意/全損の部位は選択不可";
  return {};
}

}  // namespace zr2
