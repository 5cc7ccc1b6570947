/*
 * Turns dice terms and whole dice expressions into a value and three texts, and answers the roll
 * command with them. EvaluateDiceExpression parses an expression and evaluates its terms from last
 * to first through EvaluateKind, which picks a handler by the term's kind. All terms share one
 * DiceBudget, and options a term does not use are handed to a term on its left. The value is then
 * computed from the term values, and each term's echo, full and compact text is spliced back into
 * the expression. EvaluateTermInMode chooses between that path, game terms, power formulas and
 * plain decimals by the class ClassifyTerm gives. AnswerRoll reads the roll word, a repeat count
 * and a comparison, rolls each side once per repetition through RollSide, judges each pair and
 * builds the answer in full, compact and totals forms.
 */
#include "dice/RollCommand.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dice/Arithmetic.h"
#include "dice/GameRules.h"
#include "dice/PowerRoll.h"
#include "platform/Platform.h"
#include "text/IntegerText.h"
#include "text/TextConversion.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Wraps the fumble and fall marks that SuccessCountKind adds to its dice list.
constexpr char16_t kBold = u'\x02';



// Only the full and compact forms get " = value"; the echo is left as it is.
void AppendValue(TermEvaluation& result) {
  const std::u16string ending = u" = " + FormatNumber(result.value);
  result.compact += ending;
  result.full += ending;
}

// ---- General expressions ----------------------------------------------------------------------

struct KindResult {
  // Stays false when the term cannot be evaluated. EvaluateDiceExpression then fails the whole
  // expression, though it still evaluates the remaining terms.
  bool ok = false;
  std::u16string echo, full, compact;
  long double value = 0;
  // True when the term used the options it was handed, its own or inherited. A consumed inherited
  // entry is removed from the pending stack; own options that are not consumed are pushed for a
  // term further left.
  bool consumed = false;
  // Text the term hands on to a term on its left as if it were that term's options; the expression
  // fails if any of it is left unclaimed at the end.
  std::u16string pending;
  Outcome outcome;
};

// With an empty left part, the right part goes to RollDigitDice and the budget is charged one unit
// per character of it. Otherwise the left part is the count and the right part the sides, or the
// system's default sides when the right part is empty, so "3d" rolls three dice of the system's
// size. A count above kMaxGroupDice, zero or negative sides, or a budget too small for the count
// leaves ok false.
KindResult DiceGroupKind(Dice& dice, const TermText& t, std::u16string_view options, GameSystemId mode, DiceBudget& budget) {
  KindResult k;
  if (t.left.empty()) {
    if (!budget.Take(static_cast<long long>(t.right.size()))) return k;
    DigitDice digits = RollDigitDice(dice, t.right);
    if (!digits.ok) return k;
    k.ok = true;
    k.echo = t.word + t.right;
    k.full = k.compact = std::move(digits.list);
    k.value = static_cast<long double>(digits.total);
    return k;
  }
  const DiceTraits& traits = SystemOf(mode).dice;
  // The critical value of a ZR group belongs to the group, not to a term to its left.
  k.consumed = traits.groupTakesCritical && options.starts_with(u'@');
  const WholeNumber count = ReadWholeNumber(t.left);
  const WholeNumber sides = t.right.empty() ? WholeNumber{true, traits.sides} : ReadWholeNumber(t.right);
  if (!count || !sides || sides.value <= 0 || count.value > kMaxGroupDice) return k;
  if (!budget.Take(count.value)) return k;
  DiceGroup group = RollOrdinaryGroup(dice, count.value, sides.value);
  k.ok = true;
  k.echo = t.left + t.word + t.right;
  k.full = std::move(group.full);
  k.compact = std::move(group.compact);
  k.value = static_cast<long double>(group.total);
  return k;
}

// A decimal number never uses options: whatever it was handed, its own or inherited, goes on as
// pending, and the echo shows it after the number.
KindResult DecimalKind(const TermText& t, std::u16string_view options) {
  KindResult k;
  const std::u16string number = t.left + u"." + t.right;
  const std::optional<long double> value = ReadDecimalNumber(number);
  k.pending = options;
  if (!value) return k;
  k.ok = true;
  k.value = *value;
  k.echo = number + std::u16string(options);
  k.full = k.compact = number;
  return k;
}

// The word, its right part and (unless inherited) the options form a label that is pushed as
// pending, so a labelled number only succeeds when some term on its left consumes that label. The
// value is the left part read as a whole number.
KindResult LabelledKind(const TermText& t, std::u16string_view options, bool inherited) {
  KindResult k;
  const std::u16string label = t.word + t.right + (inherited ? std::u16string() : std::u16string(options));
  k.pending = label;
  const WholeNumber value = ReadWholeNumber(t.left);
  if (!value) return k;
  k.ok = true;
  k.value = value.value;
  k.full = k.compact = t.left;
  k.echo = t.left + label;
  return k;
}

KindResult PowerTableKind(Dice& dice, const TermText& t, std::u16string_view options, bool inherited) {
  KindResult k;
  // Starts true so that an unreadable rate, which returns early, does not leave the options to be
  // passed on. After a roll it reports whether PowerRoll accepted them.
  k.consumed = true;
  std::u16string word = t.word;
  std::u16string normalised(options);
  NormaliseRollWord(word, normalised);
  const WholeNumber rate = ReadWholeNumber(t.right);
  if (!rate) return k;
  PowerRollResult roll = PowerRoll(dice, word, rate.value, normalised, inherited);
  k.consumed = roll.optionsValid;
  // A power roll that produced no text counts as failed.
  k.ok = !roll.text.empty();
  k.full = k.compact = std::move(roll.text);
  k.echo = std::move(roll.label);
  k.value = roll.total;
  k.outcome = roll.outcome;
  return k;
}

// A pool under the system's rule; "@" after it sets the critical value when the word has none.
KindResult PoolKind(Dice& dice, const TermText& t, std::u16string_view options, bool inherited, PoolRule rule,
                    DiceBudget& budget) {
  // The left part must be a plain integer. The critical value comes from the right part when it
  // reads as one, else from "@n" in the options, else stays 10. With left 5 and no right part,
  // options "@8" give 8; with a right part of 8 the options are left untouched and pass on.
  KindResult k;
  const std::optional<std::int32_t> written = ReadPlainInteger(t.left);
  if (!written) return k;
  long long critical = 10;
  if (const std::optional<std::int32_t> right = ReadPlainInteger(t.right)) {
    critical = *right;
  } else if (options.starts_with(u'@')) {
    // The "@" belongs to the pool even when no number follows it; the critical value then stays 10.
    k.consumed = true;
    if (const std::optional<std::int32_t> value = ReadPlainInteger(options.substr(1))) critical = *value;
  }
  GameTermResult pool = RollPool(dice, rule, *written, critical, budget);
  if (!pool.ok) return k;
  // The echo repeats the options only when they were the term's own and were used.
  k.echo = t.left + u"r" + t.right + (!inherited && k.consumed ? std::u16string(options) : std::u16string());
  k.full = std::move(pool.full);
  k.compact = std::move(pool.compact);
  k.value = pool.value;
  k.outcome = pool.outcome;
  k.ok = true;
  return k;
}

// Pairs of d6 against a target; @ stops after that many successes, # sets the fumble level,
// $ names the total that marks a fall.
KindResult SuccessCountKind(Dice& dice, const TermText& t, std::u16string_view options, bool inherited, DiceBudget& budget) {
  KindResult k;
  k.consumed = true;
  const WholeNumber count = ReadWholeNumber(t.left);
  const WholeNumber target = ReadWholeNumber(t.right);
  if (!count || !target) return k;

  long long stopAt = 0, fumbleLevel = 0, fall = 0;
  constexpr std::u16string_view kItemLetters = u"#$=@";
  // Options are items each led by one of # $ = @. An "=" item, or any item whose number cannot be
  // read, clears all three settings. "@" or "#" without a number means 1, while "$" needs one.
  bool unreadable = false;
  for (size_t p = options.find_first_of(kItemLetters); p != std::u16string_view::npos && !unreadable;) {
    const size_t next = options.find_first_of(kItemLetters, p + 1);
    const std::u16string_view item = options.substr(p + 1, next == std::u16string_view::npos ? next : next - p - 1);
    const WholeNumber number = ReadWholeNumber(item);
    switch (options[p]) {
      case u'@': stopAt = item.empty() ? 1 : number.value; unreadable = !item.empty() && !number; break;
      case u'#': fumbleLevel = item.empty() ? 1 : number.value; unreadable = !item.empty() && !number; break;
      case u'$': fall = number.value; unreadable = !number; break;
      default: unreadable = true; break;
    }
    p = next;
  }
  if (unreadable) stopAt = fumbleLevel = fall = 0;
  if (fumbleLevel < 0) fumbleLevel = 0;
  // The target is raised to at least 3. Above 12 it is capped, and the excess becomes the fumble
  // level unless level 1 was asked for: a target of 14 gives needed 12 and fumble level 3.
  long long needed = std::max<long long>(target.value, 3);
  if (needed > 12) {
    if (fumbleLevel != 1) fumbleLevel = needed - 11;
    needed = 12;
  }

  dice.Reseed();
  std::u16string text;
  int successes = 0;
  bool fell = false;
  for (long long pair = 0; pair < count.value; ++pair) {
    // Running out of budget fails the term outright, with no partial list.
    if (!budget.Take(2)) return {};
    const int a = dice.D6();
    const int b = dice.D6();
    text += u"|" + FormatInteger(a) + u"," + FormatInteger(b);
    if (a + b == fall) fell = true;
    // Fumble level 0 fumbles on a total of 2, and level 1 on 3 or less. At any level, doubles
    // whose face is at most the level fumble too, so at level 3 a pair of 1,1, 2,2 or 3,3 fumbles.
    // A fumble wipes the successes and ends the pairs.
    if ((fumbleLevel < 2 && a + b <= fumbleLevel + 2) || (a == b && fumbleLevel >= a)) {
      text += kBold + std::u16string(u"(ファンブル)") + kBold;
      k.outcome.fumble = true;
      successes = 0;
      break;
    }
    if (a + b >= needed) {
      ++successes;
      // With "@n" the pairs stop once n successes are counted, so later pairs are never rolled.
      if (stopAt > 0 && successes >= stopAt) break;
    }
  }
  if (!text.empty()) {
    // Every pair was written with a leading "|", so the first one becomes "[" and the list reads
    // like "[3,4|5,6]".
    text[0] = u'[';
    if (fell) text += kBold + std::u16string(u"<陥落>") + kBold;
    text += u']';
  }
  k.ok = true;
  k.value = successes;
  k.full = k.compact = text;
  // The echo is rebuilt from the numbers read, not copied from the term. The options are shown
  // only when they were the term's own.
  k.echo = FormatInteger(count.value) + u"s" + FormatInteger(target.value);
  if (!inherited) {
    if (stopAt > 0) k.echo += u"@" + FormatInteger(stopAt);
    if (fumbleLevel > 0) k.echo += u"#" + FormatInteger(fumbleLevel);
    if (fall > 0) k.echo += u"$" + FormatInteger(fall);
  }
  return k;
}

// q different numbers out of 1..r.
KindResult DrawKind(Dice& dice, const TermText& t, DiceBudget& budget) {
  // The two numbers may come in either order: the larger is the range and the smaller the count,
  // so 3 and 10 draw three of 1..10 either way. Equal numbers or a count of zero or less fail, and
  // the budget is charged the whole range.
  KindResult k;
  const WholeNumber a = ReadWholeNumber(t.left);
  const WholeNumber b = ReadWholeNumber(t.right);
  if (!a || !b) return k;
  const int r = std::max(a.value, b.value);
  const int q = std::min(a.value, b.value);
  if (a.value == b.value || q <= 0 || !budget.Take(r)) return k;
  std::vector<int> numbers(static_cast<size_t>(r));
  // Position 0 holds r and positions 1..r-1 hold their own index, so the array is a permutation of
  // 1..r with no zero.
  numbers[0] = r;
  for (int i = 1; i < r; ++i) numbers[static_cast<size_t>(i)] = i;
  // A partial Fisher-Yates shuffle: position i takes one of the numbers not yet taken, so every
  // choice of q numbers in every order is equally likely.
  // The observer sees the numbers drawn (1..r), not the positions that picked them.
  for (int i = 0; i < q; ++i)
    std::swap(numbers[static_cast<size_t>(i)], numbers[static_cast<size_t>(i + dice.RandomUnshown(r - i))]);
  // The value is the sum of the drawn numbers, which are listed in drawn order.
  long long sum = 0;
  k.full = u"[";
  for (int i = 0; i < q; ++i) {
    dice.Show(r, numbers[static_cast<size_t>(i)] - 1);
    sum += numbers[static_cast<size_t>(i)];
    if (i > 0) k.full += u',';
    k.full += FormatInteger(numbers[static_cast<size_t>(i)]);
  }
  k.full += u']';
  k.compact = k.full;
  k.value = static_cast<long double>(sum);
  k.echo = t.left + t.word + t.right;
  k.ok = true;
  return k;
}

// The whole term text goes to the host library together with the options; whether those options
// count as used is the host's answer.
KindResult HostKind(HostLibrary& host, const TermText& t, std::u16string_view options, bool inherited) {
  KindResult k;
  HostTerm term = EvaluateByHost(host, t.left + t.word + t.right, options, inherited);
  if (!term.evaluated) return k;
  k.ok = true;
  k.echo = std::move(term.echo);
  k.full = k.compact = std::move(term.detail);
  k.value = term.value;
  k.consumed = term.optionsUsed;
  return k;
}

// A pool term in a system without a pool rule, and any Host term, falls through to the host
// library.
KindResult EvaluateKind(GameCall& call, const TermText& t, std::u16string_view options, bool inherited, GameSystemId mode,
                        DiceBudget& budget) {
  switch (TermKindOf(t)) {
    case TermKind::DiceGroup: return DiceGroupKind(call.dice, t, options, mode, budget);
    case TermKind::Decimal: return DecimalKind(t, options);
    case TermKind::Labelled: return LabelledKind(t, options, inherited);
    case TermKind::PowerRoll: return PowerTableKind(call.dice, t, options, inherited);
    case TermKind::Pool:
      if (const PoolRule pool = SystemOf(mode).dice.pool; pool != PoolRule::None)
        return PoolKind(call.dice, t, options, inherited, pool, budget);
      break;
    case TermKind::SuccessCount: return SuccessCountKind(call.dice, t, options, inherited, budget);
    case TermKind::Draw: return DrawKind(call.dice, t, budget);
    case TermKind::Host: break;
  }
  return HostKind(call.host, t, options, inherited);
}

}  // namespace

// A character of at most 0xFF that the platform calls an ANSI lead byte, anywhere but the last
// place, makes the term no dice term. After the power-table check, any character outside digits, +
// - @ D d and % ( ) * / ^ makes it a general expression at once. Otherwise one of % ( ) * / ^
// makes it class 2 and none makes it class 3: "2d6+1" is 3, "(2d6)*2" is 2, "3r10" is 1.
int ClassifyTerm(std::u16string_view term) {
  for (size_t i = 0; i + 1 < term.size(); ++i)
    if (term[i] <= 0xFF && platform::IsAnsiLeadByte(static_cast<unsigned char>(term[i]))) return 0;
  if (IsPowerRollTerm(term)) return 4;
  bool multiplicative = false;
  for (const char16_t c : term) {
    if (IsDigit(c) || c == u'+' || c == u'-' || c == u'@' || c == u'D' || c == u'd') continue;
    if (std::u16string_view(u"%()*/^").find(c) == std::u16string_view::npos) return 1;
    multiplicative = true;
  }
  return multiplicative ? 2 : 3;
}


TermEvaluation EvaluateTermInMode(GameCall& call, std::u16string_view term, GameSystemId mode, int termClass) {
  TermEvaluation result;
  // A term that reads whole as a decimal number is its own value, whatever its class. A term with
  // a dot that does not read that way goes on as usual.
  if (term.find(u'.') != std::u16string_view::npos) {
    if (const std::optional<long double> number = ReadDecimalNumber(term)) {
      result.ok = true;
      result.value = *number;
      result.full = result.compact = term;
      return result;
    }
  }
  // "d%" or "D%" stands for 1d100, evaluated as a general expression.
  if (SameIgnoringAsciiCase(term, u"d%")) {
    result = EvaluateDiceExpression(call, u"1d100", mode);
    if (!result.ok) return {};
    AppendValue(result);
    return result;
  }
  switch (termClass) {
    case 2:
    case 3: {
      // Game terms are rolled in lower case, with class 3 marked as simple, but the echo keeps the
      // term as written.
      GameTermResult roll = RollGameTerm(call.dice, AsciiLowerCase(term), mode, termClass == 3);
      if (!roll.ok) return {};
      result.ok = true;
      result.echo = term;
      result.full = std::move(roll.full);
      result.compact = std::move(roll.compact);
      result.value = roll.value;
      result.outcome = roll.outcome;
      result.standalone = roll.standalone;
      return result;
    }
    case 1:
      result = EvaluateDiceExpression(call, term, mode);
      if (!result.ok) return {};
      AppendValue(result);
      return result;
    case 4: {
      PowerFormulaResult formula = PowerRollFormula(call.dice, term);
      if (!formula.ok) return {};
      result.ok = true;
      result.echo = std::move(formula.echo);
      result.full = formula.text;
      result.compact = std::move(formula.text);
      result.value = formula.value;
      result.outcome = formula.outcome;
      return result;
    }
    // Class 0, and any class number outside 1..4, gives an empty evaluation.
    default:
      return {};
  }
}

TermEvaluation EvaluateDiceExpression(GameCall& call, std::u16string_view expression, GameSystemId mode) {
  const ExpressionTree tree = ParseExpression(expression, Grammar::Dice);
  if (tree.refused) return {};
  const std::vector<TermText>& terms = tree.terms;
  const int endDepth = tree.endDepth;

  // The terms are rolled from the last to the first; options a term leaves unused pass on to the
  // nearest term to its left at the depth where the expression ends.
  DiceBudget budget(kMaxTermDice);
  // Each pending entry is options text with the depth it waits at. Every entry is pushed at the
  // expression's end depth, so only terms at that depth can inherit. The search from the back
  // finds the entry pushed most recently, which comes from the nearest term on the right.
  std::vector<std::pair<std::u16string, int>> pending;
  std::vector<long double> values(terms.size());
  std::vector<KindResult> kinds(terms.size());
  Outcome outcome;
  bool ok = true;
  // All terms are evaluated even after one fails, and they draw from one budget of kMaxTermDice
  // for the whole expression.
  for (size_t index = terms.size(); index-- > 0;) {
    const TermText& t = terms[index];
    std::u16string_view options = t.options;
    bool inherited = false;
    size_t inheritedEntry = 0;
    if (options.empty()) {
      for (size_t e = pending.size(); e-- > 0;) {
        if (pending[e].second == t.depth) {
          inherited = true;
          inheritedEntry = e;
          options = pending[e].first;
          break;
        }
      }
    }
    const std::u16string inheritedOptions(options);  // the entry may move once the stack changes
    KindResult& kind = kinds[index];
    kind = EvaluateKind(call, t, inheritedOptions, inherited, mode, budget);
    if (!kind.ok) {
      ok = false;
    } else {
      values[index] = kind.value;
      outcome |= kind.outcome;
    }
    // An inherited entry is removed only once consumed; if unused, it stays for a term further
    // left.
    if (inherited && kind.consumed) pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(inheritedEntry));
    if (!kind.pending.empty()) pending.emplace_back(std::move(kind.pending), endDepth);
    if (!inherited && !kind.consumed && !t.options.empty()) pending.emplace_back(t.options, endDepth);
  }
  // Options or labels still pending at the end found no term to take them, and they fail the
  // expression just as a failed term does.
  if (!ok || !pending.empty()) return {};
  const std::optional<long double> value = EvaluateExpression(tree, values);
  if (!value) return {};
  TermEvaluation result;
  result.ok = true;
  result.value = *value;
  result.outcome = outcome;
  // Each form is the expression with every term shown its way; without terms there is nothing to show.
  if (terms.empty()) return result;
  size_t from = 0;
  for (size_t index = 0; index < terms.size(); ++index) {
    // Each term's start..end span is replaced by the term's own text, while the text between terms
    // is kept as written, so operators and parentheses show unchanged in all three forms.
    const std::u16string_view between = expression.substr(from, terms[index].start - from);
    result.echo.append(between).append(kinds[index].echo);
    result.full.append(between).append(kinds[index].full);
    result.compact.append(between).append(kinds[index].compact);
    from = terms[index].end;
  }
  const std::u16string_view tail = expression.substr(from);
  result.echo += tail;
  result.full += tail;
  result.compact += tail;
  return result;
}

// ---- The roll command ---------------------------------------------------------------------------

namespace {

enum class Comparison { None, Greater, Less, AtLeast, AtMost };

struct Side {
  std::u16string echo;
  std::vector<TermEvaluation> rolls;  // one per repetition
};

// A lone "#" turns the hash flag on and is skipped; a second one turns it off and is the word.
std::u16string NextRollWord(std::u16string& message, bool& hash) {
  std::u16string word = NormaliseRollText(NextToken(message));
  // At most one "#" is skipped per call, since the recursion runs only while hash is off. For "# #
  // 2d6", the second "#" is returned as the word and hash is off again.
  if (word == u"#") {
    if (!hash) {
      hash = true;
      return NextRollWord(message, hash);
    }
    hash = false;
  }
  return word;
}

// A plain whole number is repeated without rolling. Anything else is evaluated once per
// repetition, each time with a ShownDice that gathers the dice shown during that evaluation into
// the roll. One failed repetition fails the side.
bool RollSide(GameCall& call, const std::u16string& word, GameSystemId mode, int repeat, Side& side) {
  const int termClass = ClassifyTerm(word);
  const WholeNumber plain = ReadWholeNumber(word);
  side.rolls.reserve(static_cast<size_t>(repeat));
  for (int i = 0; i < repeat; ++i) {
    TermEvaluation roll;
    if (plain) {
      roll.ok = true;
      roll.echo = roll.full = roll.compact = word;
      roll.value = plain.value;
    } else {
      const ShownDice shown(call.dice, ShownDice::kWithin);
      roll = EvaluateTermInMode(call, word, mode, termClass);
      if (!roll.ok) return false;
      roll.dice = shown.list();
    }
    side.rolls.push_back(std::move(roll));
  }
  // The echo is taken from the last repetition, which needs repeat to be at least 1, as AnswerRoll
  // keeps it.
  side.echo = side.rolls.back().echo;
  // Plain arithmetic shows no echo; a side with dice is shown as "term = ".
  if (EvaluateArithmetic(word))
    side.echo.clear();
  else
    side.echo += u" = ";
  return true;
}

std::u16string_view Shown(Comparison kind) {
  switch (kind) {
    case Comparison::Greater: return u" > ";
    case Comparison::Less: return u" < ";
    case Comparison::AtLeast: return u" >= ";
    case Comparison::AtMost: return u" <= ";
    default: return u"";
  }
}

// The side that should be the larger is always passed second, so "a > b" is checked exactly as "b
// < a" would be. "Or equal" is passed for >= and <=.
Mark Label(Comparison kind, long double left, long double right, GameSystemId mode) {
  const bool leftHigh = kind == Comparison::Greater || kind == Comparison::AtLeast;
  return CheckMark(SystemOf(mode).dice.check, leftHigh ? right : left, leftHigh ? left : right,
                   kind == Comparison::AtLeast || kind == Comparison::AtMost);
}

enum class Form { Full, Compact, Totals };

std::u16string Detail(const TermEvaluation& roll, Form form) {
  switch (form) {
    case Form::Full: return roll.full;
    case Form::Compact: return roll.compact;
    // The totals form drops the dice and shows only the value.
    default: return u"(略) = " + FormatNumber(roll.value);
  }
}

// The line of roll i, without its line break.
std::u16string RollLine(Form form, const Side& left, Comparison kind, const Side& right, const std::vector<Mark>& labels,
                        size_t i) {
  std::u16string line = left.echo;
  line += Detail(left.rolls[i], form);
  if (kind != Comparison::None) {
    line += Shown(kind);
    line += right.echo;
    line += Detail(right.rolls[i], form);
    line += labels[i].text;
  }
  return line;
}

std::u16string AnswerText(Form form, const Side& left, Comparison kind, const Side& right,
                      const std::vector<Mark>& labels) {
  std::u16string lines;
  for (size_t i = 0; i < left.rolls.size(); ++i) lines += RollLine(form, left, kind, right, labels, i) + u"\r\n";
  return lines;
}

}  // namespace

std::optional<Answer> AnswerRoll(GameCall& call, GameSystemId mode, std::u16string message) {
  bool hash = false;
  std::u16string word = NextRollWord(message, hash);
  // A leading integer is read only while no "#" has been seen. It moves the roll word on to the
  // next token, and its parity matters below.
  std::int32_t leading = 0;
  if (!hash) {
    if (const std::optional<std::int32_t> number = ReadPlainInteger(word)) {
      leading = *number;
      word = NextRollWord(message, hash);
    }
  }

  int repeat = 1;
  // A "**" followed by a positive number sets the repeat and is cut from the word: "2d6**3" rolls
  // 2d6 three times, and more than kMaxRepeats refuses the message. Any other "**" makes the next
  // word the roll word, and the search starts again in that word.
  for (size_t stars = word.find(u"**"); stars != std::u16string::npos; stars = word.find(u"**")) {
    const WholeNumber count = ReadWholeNumber(std::u16string_view(word).substr(stars + 2));
    if (count && count.value > 0) {
      if (count.value > kMaxRepeats) return std::nullopt;
      repeat = count.value;
      word.resize(stars);
      break;
    }
    // Not a repeat count: the roll is the next word, unless an odd leading number forbids it.
    word = NextRollWord(message, hash);
    if (leading % 2 != 0 && !word.empty()) return std::nullopt;
  }

  Comparison kind = Comparison::None;
  std::u16string rightWord;
  // "<" wins over ">", so a word with both is cut at the "<". An "=" right after the sign makes
  // the comparison inclusive: "2d6>=7" compares 2d6 with 7 as AtLeast.
  const size_t less = word.find(u'<');
  const size_t greater = less == std::u16string::npos ? word.find(u'>') : std::u16string::npos;
  if (const size_t cut = less != std::u16string::npos ? less : greater; cut != std::u16string::npos) {
    rightWord = word.substr(cut + 1);
    word.resize(cut);
    const bool orEqual = rightWord.starts_with(u'=');
    if (orEqual) rightWord.erase(0, 1);
    kind = less != std::u16string::npos ? (orEqual ? Comparison::AtMost : Comparison::Less)
                                        : (orEqual ? Comparison::AtLeast : Comparison::Greater);
  }

  Side left, right;
  if (!RollSide(call, word, mode, repeat, left)) return std::nullopt;
  if (kind != Comparison::None) {
    if (!RollSide(call, rightWord, mode, repeat, right)) return std::nullopt;
    // A message with no dice on either side, such as a plain number or plain arithmetic, alone or
    // in a comparison, is no roll.
    if (left.echo.empty() && right.echo.empty()) return std::nullopt;
  } else if (left.echo.empty()) {
    return std::nullopt;
  }

  // One label per repetition, each judging that repetition's left value against its right value.
  std::vector<Mark> labels;
  if (kind != Comparison::None)
    for (int i = 0; i < repeat; ++i) labels.push_back(Label(kind, left.rolls[i].value, right.rolls[i].value, mode));
  // The answer shrinks until it fits: full lists, compact lists, totals only. Its judgement is the
  // roll's, whichever form shows it.
  // Each roll of a repeat is judged on its own too, with the dice it showed; its line is the full
  // form's.
  Answer answer;
  answer.whole = true;
  std::u16string full;
  for (size_t i = 0; i < left.rolls.size(); ++i) {
    RollItem roll{RollLine(Form::Full, left, kind, right, labels, i), left.rolls[i].dice, left.rolls[i].outcome};
    full += roll.text + u"\r\n";
    if (kind == Comparison::None) {
      // Without a comparison, a roll's standalone judgement counts. With one, it is left out, the
      // right side's outcome and the comparison's mark are added instead, and the right side's
      // dice join the left's.
      roll.outcome |= left.rolls[i].standalone;
    } else {
      roll.outcome |= right.rolls[i].outcome | labels[i].outcome;
      roll.dice.insert(roll.dice.end(), right.rolls[i].dice.begin(), right.rolls[i].dice.end());
    }
    answer.outcome |= roll.outcome;
    answer.rolls.push_back(std::move(roll));
  }
  // Forms are stored in the order full, compact, totals, and every line in them ends with CR LF.
  answer.forms.push_back(std::move(full));
  for (const Form form : {Form::Compact, Form::Totals}) answer.forms.push_back(AnswerText(form, left, kind, right, labels));
  return answer;
}

}  // namespace zr2
