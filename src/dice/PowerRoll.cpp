/*
 * Rolls on a power table, where a rate row 0..100 and a 2d6 total 3..12 pick a value from data
 * that is checked and packed into a byte table at compile time. A term such as r20+5@10//2+3
 * passes IsPowerRollTerm. SplitFormula then cuts it into word, rate, arithmetic prefix, options,
 * divisor and suffix, and NormaliseRollWord brings the k-form into the r-form. PowerRoll parses
 * the options and rolls, chaining further rolls from a preset list or from criticals.
 * PowerRollFormula combines its totals with the evaluated prefix and suffix.
 */
#include "dice/PowerRoll.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>

#include "dice/Arithmetic.h"
#include "text/IntegerText.h"
#include "text/TextConversion.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// ---- The table -------------------------------------------------------------------------------

constexpr int kRates = 101;
constexpr int kColumns = 10;  // roll totals 3..12
constexpr int kLowestTotal = 3;
constexpr int kHighestTotal = 12;

// One data line: known marks a row that is present, and rate must equal the row's index.
struct PowerTableRow {
  bool known;
  int rate;
  int values[kColumns];
};

constexpr PowerTableRow kRows[] = {
#include "power_table.inc"
};
static_assert(std::size(kRows) == kRates, "the power table has one row per rate 0..100");

// The data is checked while building: rows in rate order, all present, each non-decreasing and
// small enough for a byte. Rate 36 keeps its stored 2 at total 3; nothing here smooths it.
constexpr bool RowsAreSound() {
  for (int rate = 0; rate < kRates; ++rate) {
    const PowerTableRow& row = kRows[rate];
    if (!row.known || row.rate != rate) return false;
    for (int c = 0; c < kColumns; ++c) {
      if (row.values[c] < 0 || row.values[c] > 255) return false;
      if (c > 0 && row.values[c] < row.values[c - 1]) return false;
    }
  }
  return true;
}
static_assert(RowsAreSound(), "data/power_table.tsv must hold rates 0..100 in order, rows non-decreasing");

// Rows are flattened row-major into bytes, so rate 20 at total 11 sits at 20*10 + (11-3) = 208.
constexpr std::array<std::uint8_t, kRates * kColumns> BuildTable() {
  std::array<std::uint8_t, kRates * kColumns> table{};
  for (int rate = 0; rate < kRates; ++rate)
    for (int c = 0; c < kColumns; ++c) table[rate * kColumns + c] = static_cast<std::uint8_t>(kRows[rate].values[c]);
  return table;
}
constexpr std::array<std::uint8_t, kRates * kColumns> kTable = BuildTable();

// ---- Small text helpers ------------------------------------------------------------------------

constexpr bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// lower must already be lower-case, since only the word's characters are lowered before the
// compare.
bool HasLetter(std::u16string_view word, char16_t lower) {
  return std::any_of(word.begin(), word.end(), [lower](char16_t c) { return AsciiLower(c) == lower; });
}


// Digits as a non-negative int, or nothing when they do not fit.
std::optional<int> ReadDigits(std::u16string_view digits) {
  size_t end = 0;
  const std::optional<std::int64_t> value = ReadDecimal(digits, end, INT32_MAX, OverLimit::Refuse);
  // An empty run gives nothing, so a term with no rate digits fails.
  if (digits.empty() || !value) return std::nullopt;
  return static_cast<int>(*value);
}

// ---- Options ----------------------------------------------------------------------------------

constexpr bool IsOptionLetter(char16_t c) {
  return c == u'@' || c == u'#' || c == u'$' || c == u'=' || c == u'!' || c == u'B' || c == u'b' || c == u'C' ||
         c == u'c';
}

struct RollOptions {
  // The threshold that the roll plus modifier plus bonus must reach; values of 2 or below never
  // trigger.
  int critical = 0;
  // Lowers the critical threshold until the first critical, and is cleared after it.
  int reduction = 0;
  int modifier = 0;  // first roll only
  // Counts toward the critical test and is shown after the dice, but never moves the table column.
  int bonus = 0;
  // Added to the rate after every roll, clamped to 0..100.
  int step = 0;
  // Comma-separated tokens after "=": a number is a fixed roll, "?" or "*" a rolled one.
  std::u16string presets;
};

std::optional<int> ReadOptionNumber(std::u16string_view text) {
  const WholeNumber n = ReadWholeNumber(text);
  if (!n) return std::nullopt;
  return n.value;
}

// A number, or one of the ranks B, A, S, SS (any case).
std::optional<int> ReadModifier(std::u16string_view text) {
  const std::u16string lower = AsciiLowerCase(text);
  if (lower == u"b") return 1;
  if (lower == u"a") return 2;
  if (lower == u"s") return 3;
  if (lower == u"ss") return 6;
  return ReadOptionNumber(text);
}

// Length of a rank ("B", "A", "S", "SS", any case) at the start of text; 0 when there is none.
size_t RankLength(std::u16string_view text) {
  if (text.size() >= 2 && AsciiLower(text[0]) == u's' && AsciiLower(text[1]) == u's') return 2;
  if (!text.empty() && (AsciiLower(text[0]) == u'b' || AsciiLower(text[0]) == u'a' || AsciiLower(text[0]) == u's')) return 1;
  return 0;
}

// A bare letter takes a default: "@" gives 10, "!" or "B" gives 1, "C" gives 10; "$" and "#"
// always read their body. False when the body does not read.
bool ReadItem(char16_t letter, std::u16string_view body, RollOptions& o) {
  std::optional<int> n;
  switch (letter) {
    case u'@':
      n = body.empty() ? std::optional<int>(10) : ReadOptionNumber(body);
      if (n) o.critical = *n;
      break;
    case u'#':
      n = ReadOptionNumber(body);
      if (n) o.reduction = *n;
      break;
    case u'$':
      n = ReadModifier(body);
      if (n) o.modifier = *n;
      break;
    case u'!':
    case u'B':
    case u'b':
      n = body.empty() ? std::optional<int>(1) : ReadOptionNumber(body);
      if (n) o.bonus = *n;
      break;
    case u'C':
    case u'c':
      n = body.empty() ? std::optional<int>(10) : ReadOptionNumber(body);
      if (n) o.step = *n;
      break;
    case u'=':
      o.presets = std::u16string(body);  // tokens are checked as they are used
      return true;
  }
  return n.has_value();
}

// Nothing when any item cannot be read or text stands before the first option letter.
std::optional<RollOptions> ParseOptions(std::u16string_view options) {
  RollOptions o;
  size_t i = 0;
  while (i < options.size()) {
    const char16_t letter = options[i];
    if (!IsOptionLetter(letter)) return std::nullopt;
    size_t end = i + 1;
    // A rank after "$" belongs to it, although B is an option letter of its own.
    if (letter == u'$') end += RankLength(options.substr(end));
    while (end < options.size() && !IsOptionLetter(options[end])) ++end;
    // The body runs from after the letter to the next option letter: "@10$B" gives "10" for "@",
    // and "B" as the rank of "$", which is modifier 1.
    if (!ReadItem(letter, options.substr(i + 1, end - i - 1), o)) return std::nullopt;
    i = end;
  }
  return o;
}

// ---- The roll ---------------------------------------------------------------------------------

std::u16string TakeToken(std::u16string& list) {
  // Pops the first token: "3,*" yields "3" and leaves "*"; without a comma the list is emptied.
  const size_t comma = list.find(u',');
  std::u16string token = list.substr(0, comma);
  list.erase(0, comma == std::u16string::npos ? list.size() : comma + 1);
  return token;
}

struct TableRoll {
  int roll = 0;    // the dice (or preset) before modifiers
  int result = 0;  // the table value
};

// One roll at rate with the first-roll modifier and the bonus; preset is a fixed roll, 0 for none.
TableRoll RollOnce(Dice& dice, std::u16string& text, int rate, std::int64_t modifier, std::int64_t bonus, bool halfDie,
                   int preset) {
  TableRoll r;
  text += u'[';
  // Presets outside 2..12 and -12..-2 are ignored and dice are rolled instead.
  if (preset >= 2 && preset <= 12) {
    r.roll = preset;
    text += FormatInteger(r.roll);
  } else if (preset >= -12 && preset <= -2) {
    // A negative preset shows and counts as 14 minus the token, so it always reaches the last column.
    r.roll = 14 - preset;
    text += FormatInteger(r.roll);
  } else if (halfDie) {
    const int d = dice.D6();
    r.roll = 2 * d;
    text += FormatInteger(d) + u"*2";
  } else {
    const int a = dice.D6();
    const int b = dice.D6();
    r.roll = a + b;
    text += FormatInteger(a) + u"," + FormatInteger(b);
    if (modifier + bonus > 0) text += u"+" + FormatInteger(modifier + bonus);
  }
  // A roll of 2 keeps result 0 and is never looked up; PowerRoll treats a rolled 2 from an empty
  // token as an automatic failure.
  if (r.roll != 2) {
    // The modifier shifts the column and the ends clamp: 5+6 with modifier 2 reads column 12, not
    // 13.
    const std::int64_t column = std::clamp<std::int64_t>(r.roll + modifier, kLowestTotal, kHighestTotal);
    r.result = PowerTableValue(rate, static_cast<int>(column));
  }
  text += u":" + FormatInteger(r.result) + u"]";
  return r;
}

int ClampRate(std::int64_t rate) { return static_cast<int>(std::clamp<std::int64_t>(rate, 0, kRates - 1)); }

}  // namespace

int PowerTableValue(int rate, int total) {
  rate = std::clamp(rate, 0, kRates - 1);
  total = std::clamp(total, kLowestTotal, kHighestTotal);
  return kTable[rate * kColumns + (total - kLowestTotal)];
}

PowerTableRows CountPowerTableRows() {
  PowerTableRows rows;
  // RowsAreSound requires every row to be known, so missing always stays 0.
  for (const PowerTableRow& row : kRows) ++(row.known ? rows.known : rows.missing);
  return rows;
}

bool IsPowerRollTerm(std::u16string_view term) {
  size_t i = 0;
  // Only a lower-case 'g' marks the half-die form here; the r, k and zr letters match in any case.
  if (i < term.size() && term[i] == u'g') ++i;
  bool kForm = false;
  if (i + 1 < term.size() && AsciiLower(term[i]) == u'z' && AsciiLower(term[i + 1]) == u'r') {
    i += 2;
  } else if (i < term.size() && (AsciiLower(term[i]) == u'k' || AsciiLower(term[i]) == u'r')) {
    kForm = AsciiLower(term[i]) == u'k';
    ++i;
  } else {
    return false;
  }
  const size_t digits = i;
  // A rate above 100 makes no power-table term.
  if (!ReadDecimal(term, i, 100, OverLimit::Refuse) || i == digits) return false;
  constexpr std::u16string_view kAllowed = u"!#$*+,-/0123456789=@BC^bc";
  for (; i < term.size(); ++i) {
    const char16_t c = term[i];
    // ':' is the r-form modifier and brackets hold the k-form critical, so each form refuses the
    // other's marks: "k20:3" is no power-roll term.
    const bool allowed = kAllowed.find(c) != std::u16string_view::npos || (c == u':' && !kForm) ||
                         ((c == u'[' || c == u']') && kForm);
    if (!allowed) return false;
  }
  return true;
}

// Example: word "k" with options "[10]$5" becomes word "r" with options "@10=5", since the bracket
// turns into a leading "@10" and the unsigned "$5" into a preset.
void NormaliseRollWord(std::u16string& word, std::u16string& options) {
  if (!HasLetter(word, u'k')) {
    // The r-form writes its modifier as ':', while ParseOptions reads modifiers after '$'.
    std::replace(options.begin(), options.end(), u':', u'$');
    return;
  }
  for (char16_t& c : word)
    if (AsciiLower(c) == u'k') c = u'r';

  // [n] is the critical value.
  const size_t open = options.find(u'[');
  const size_t close = open == std::u16string::npos ? open : options.find(u']', open + 1);
  if (close != std::u16string::npos) {
    const WholeNumber n = ReadWholeNumber(std::u16string_view(options).substr(open + 1, close - open - 1));
    if (!n) {
      // A bracket that does not hold a whole number drops the options up to and including ']', and
      // nothing else is rewritten.
      options.erase(0, close + 1);
      return;
    }
    options = u"@" + FormatInteger(n.value) + options.substr(0, open) + options.substr(close + 1);
  }
  // "$" is a preset roll unless it is a signed modifier.
  const size_t dollar = options.find(u'$');
  if (dollar != std::u16string::npos &&
      !(dollar + 1 < options.size() && (options[dollar + 1] == u'+' || options[dollar + 1] == u'-')))
    options[dollar] = u'=';
  // In the k-form an 'r' asks for a rate step, which ParseOptions reads after 'c'.
  for (char16_t& c : options)
    if (AsciiLower(c) == u'r') c = u'c';
  // A trailing "gf" moves into the word as the 'g' of the half-die form.
  if (options.size() >= 2 && AsciiLower(options[options.size() - 2]) == u'g' && AsciiLower(options.back()) == u'f') {
    options.resize(options.size() - 2);
    if (!HasLetter(word, u'g')) word.insert(word.begin(), u'g');
  }
}

bool OptionsContinue(std::u16string_view word, std::u16string_view options, std::u16string_view rest) {
  // Only a bare "r" or "k" word whose options end in its modifier mark takes the following "+":
  // word "r" with options "@10:" and rest "+3" continues.
  if (options.empty() || rest.empty() || rest.front() != u'+') return false;
  if (SameIgnoringAsciiCase(word, u"r")) return options.back() == u':';
  if (SameIgnoringAsciiCase(word, u"k")) return options.back() == u'$';
  return false;
}

PowerRollResult PowerRoll(Dice& dice, std::u16string_view word, int rate, std::u16string_view options, bool plainLabel) {
  PowerRollResult out;
  const std::optional<RollOptions> parsed = ParseOptions(options);
  // Unreadable options do not stop the roll: defaults are used, and optionsValid tells the caller.
  out.optionsValid = parsed.has_value();
  const RollOptions o = parsed.value_or(RollOptions{});

  // Rates outside the table (a step below 0, or a rate above 100 from an expression) are clamped.
  std::int64_t currentRate = ClampRate(rate);
  out.label = u"Rate" + FormatInteger(currentRate);
  if (!plainLabel) {
    // Only a threshold above 2 can ever trigger, so only such a threshold is shown.
    if (o.critical > 2) out.label += u"@" + FormatInteger(o.critical);
    if (o.reduction > 0) out.label += u"#" + FormatInteger(o.reduction);
  }

  const bool halfDie = HasLetter(word, u'g');
  const bool manual = HasLetter(word, u'c');
  std::u16string list = o.presets;
  std::int64_t modifier = o.modifier;
  std::int64_t reduction = o.reduction;
  bool criticalSeen = false;

  // An empty list gives an empty token, which is a plainly rolled die that can fumble and can
  // start a critical.
  for (int rolls = 1; rolls <= kMaxPowerRolls; ++rolls) {
    const std::u16string token = TakeToken(list);
    const int rateNow = static_cast<int>(currentRate);
    const bool testCritical = token.empty() || token == u"*";
    TableRoll r;
    if (token.empty()) {
      r = RollOnce(dice, out.text, rateNow, modifier, o.bonus, halfDie, 0);
      if (r.roll == 2) {
        // An automatic failure voids the whole roll; nothing after it counts.
        out.text = std::u16string(halfDie ? u"[1*2]" : u"[1,1]") + u"<自動的失敗>";
        out.outcome = {.failure = true, .fumble = true};
        out.total = -1;
        // A fumble on a later roll leaves first at the earlier total.
        if (rolls == 1) out.first = -1;
        out.ok = true;
        return out;
      }
      // Added, not set: equal on the first roll, and an empty token later in a preset list then
      // keeps the rolls before it in the total as the text shows them.
      out.total += r.result;
    } else if (token == u"?" || token == u"*") {
      r = RollOnce(dice, out.text, rateNow, modifier, o.bonus, halfDie, 0);
      out.total += r.result;
    } else {
      const WholeNumber preset = ReadWholeNumber(token);
      // A token that is no number fails the whole roll: ok stays false, but the label is kept.
      if (!preset) return PowerRollResult{.label = out.label, .optionsValid = out.optionsValid};
      r = RollOnce(dice, out.text, rateNow, modifier, o.bonus, halfDie, preset.value);
      out.total += r.result;
    }

    if (testCritical) {
      const std::int64_t threshold = static_cast<std::int64_t>(o.critical) - reduction;
      // Example: "@10" with 5+6 and no modifier or bonus gives 11 >= 10, so the roll is critical.
      if (threshold > 2 && threshold <= r.roll + modifier + o.bonus) {
        criticalSeen = true;
        reduction = 0;
        // Without a 'c' in the word, a critical queues one more "*" roll; with it, the critical is
        // only marked and nothing more is rolled.
        if (!manual) list = token.empty() ? u"*" : u"*," + list;
      }
    }

    if (rolls == 1) out.first = out.total;
    // The modifier counts for the first roll only, while the step takes effect from the second
    // roll on.
    modifier = 0;
    currentRate = ClampRate(currentRate + o.step);
    if (list.empty()) break;
  }
  if (criticalSeen) {
    out.text += manual ? u"<クリティカル(もう一度)>" : u"<クリティカル>";
    out.outcome.critical = true;
  }
  out.ok = !out.text.empty();
  return out;
}

namespace {

struct FormulaParts {
  std::u16string word;
  int rate = 0;
  std::u16string prefix;
  std::u16string options;
  std::u16string suffix;
  int divisor = 0;
};

// Position of a "//" directly followed by a digit, or npos.
size_t FindDivisor(std::u16string_view text) {
  for (size_t p = text.find(u"//"); p != std::u16string_view::npos; p = text.find(u"//", p + 1))
    if (p + 2 < text.size() && IsDigit(text[p + 2])) return p;
  return std::u16string_view::npos;
}

size_t DigitRun(std::u16string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - from;
}

// word takes the leading ASCII letters and rate the digits after them; missing rate digits fail
// the split.
std::optional<FormulaParts> SplitFormula(std::u16string_view term) {
  FormulaParts parts;
  size_t i = 0;
  while (i < term.size() && IsAsciiLetter(term[i])) ++i;
  parts.word = term.substr(0, i);
  const size_t rateDigits = DigitRun(term, i);
  const std::optional<int> rate = ReadDigits(term.substr(i, rateDigits));
  if (!rate) return std::nullopt;
  parts.rate = *rate;
  i += rateDigits;

  constexpr std::u16string_view kPrefixCharacters = u"*+-/0123456789^";
  const size_t prefixStart = i;
  while (i < term.size() && kPrefixCharacters.find(term[i]) != std::u16string_view::npos) ++i;
  parts.prefix = term.substr(prefixStart, i - prefixStart);

  if (i == term.size()) {
    // A term without options may still hold "//n" in its prefix: "r20+5//2+3" gives prefix "+5",
    // divisor 2 and suffix "+3".
    const size_t slash = FindDivisor(parts.prefix);
    if (slash != std::u16string::npos) {
      const size_t digits = DigitRun(parts.prefix, slash + 2);
      const std::optional<int> d = ReadDigits(std::u16string_view(parts.prefix).substr(slash + 2, digits));
      if (!d) return std::nullopt;
      parts.divisor = *d;
      parts.suffix = parts.prefix.substr(slash + 2 + digits);
      parts.prefix.resize(slash);
    }
    return parts;
  }

  // Options run to the first operator; ",*" "=*" "$+" ":+" stay inside, "//n" sets the divisor.
  while (i < term.size()) {
    const char16_t c = term[i];
    const char16_t before = parts.options.empty() ? u'\0' : parts.options.back();
    if (c == u'/') {
      // A single '/' ends the options as a division.
      if (i + 1 >= term.size() || term[i + 1] != u'/') break;
      const size_t digits = DigitRun(term, i + 2);
      // A "//" with no digits after it stays part of the options.
      if (digits == 0) {
        parts.options += u"//";
        i += 2;
        continue;
      }
      const std::optional<int> d = ReadDigits(term.substr(i + 2, digits));
      if (!d) return std::nullopt;
      parts.divisor = *d;
      i += 2 + digits;
      continue;
    }
    // Example: "@10//2+3" gives options "@10", divisor 2, and suffix "+3" from the '+' after '0'.
    if (c == u'*' && before != u',' && before != u'=') break;
    if (c == u'+' && before != u'$' && before != u':') break;
    if (c == u'-' || c == u'^') break;
    parts.options += c;
    ++i;
  }
  parts.suffix = term.substr(i);
  return parts;
}

// The options as shown: preset lists are left out.
std::u16string WithoutPresets(std::u16string_view options) {
  constexpr std::u16string_view kPresetCharacters = u"0123456789,*?";
  std::u16string shown;
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i] != u'=') {
      shown += options[i];
      continue;
    }
    while (i + 1 < options.size() && kPresetCharacters.find(options[i + 1]) != std::u16string_view::npos) ++i;
  }
  return shown;
}

std::optional<long double> EvaluatePart(std::u16string_view text) {
  // A missing prefix or suffix counts as 0.
  if (text.empty()) return 0.0L;
  return EvaluateArithmetic(text);
}

}  // namespace

PowerFormulaResult PowerRollFormula(Dice& dice, std::u16string_view term) {
  PowerFormulaResult out;
  if (!IsPowerRollTerm(term)) return out;
  std::optional<FormulaParts> parts = SplitFormula(term);
  if (!parts) return out;
  NormaliseRollWord(parts->word, parts->options);
  const std::optional<long double> p = EvaluatePart(parts->prefix);
  const std::optional<long double> q = EvaluatePart(parts->suffix);
  if (!p || !q) return out;

  // plainLabel keeps the critical and reduction out of the label, since echo appends the options
  // itself.
  const PowerRollResult roll = PowerRoll(dice, parts->word, parts->rate, parts->options, true);
  if (!roll.ok) return out;
  const int d = parts->divisor;
  out.ok = true;
  out.outcome = roll.outcome;
  // The echo shows any divisor above 0, while the text below shows it only above 1.
  out.echo = roll.label + parts->prefix + WithoutPresets(parts->options) + (d > 0 ? u"//" + FormatInteger(d) : u"") +
             parts->suffix;
  // After a fumble, the answer is the failure text with value 0.
  if (roll.total < 0) {
    out.text = roll.text;
    out.value = 0;
    return out;
  }
  // A divisor of 1 or less leaves the first roll undivided; "r20+5//2+3" with a first value of 8
  // gives ceil(13/2) + 3 = 10.
  const long double divided = d > 1 ? std::ceil((roll.first + *p) / d) + *q : roll.first + *p + *q;
  // With options, value sums every roll plus prefix and suffix, and the divided first roll is
  // shown in parentheses; without options there is exactly one roll, so first and total agree.
  if (!parts->options.empty()) {
    const bool both = !parts->prefix.empty() && !parts->suffix.empty();
    out.value = roll.total + *p + *q;
    out.text = (both ? u"(" : u"") + roll.text + parts->prefix + (both ? u")" : u"") + parts->suffix + u" = " +
               FormatNumber(out.value);
    if (d > 0) out.text += u" (" + FormatNumber(divided) + u")";
  } else {
    out.value = divided;
    out.text = roll.text + parts->prefix + (d > 1 ? u"//" + FormatInteger(d) : u"") + parts->suffix + u" = " +
               FormatNumber(out.value);
  }
  return out;
}

}  // namespace zr2
