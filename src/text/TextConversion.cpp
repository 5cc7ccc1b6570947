/*
 * Rewrites UTF-16 text: replacement with exact, letter-folded or locale case matching, ASCII case
 * mapping, and folding of full-width letters, digits and signs to ASCII. Folding comes as three
 * table maps and as NormaliseRollText, which does them in one pass and also turns '･' into '/'.
 * Every function returns a new string except ReplaceEveryIgnoringLetterCase, which edits text in
 * place.
 */
#include "text/TextConversion.h"

#include <array>

#include "platform/Platform.h"

namespace zr2 {
namespace {

// One-character tables are plain character maps; MultiReplace with them gives the same result.
std::u16string MapCharacters(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
  std::u16string out(text);
  for (char16_t& c : out) {
    // A character found at index k of from becomes to[k], so each pair of tables must be equal in
    // length, as the static_asserts below require.
    const size_t k = from.find(c);
    if (k != std::u16string_view::npos) c = to[k];
  }
  return out;
}

constexpr std::u16string_view kFullWidthLetters =
    u"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ";
constexpr std::u16string_view kAsciiLetters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The digit table also folds －＋／．, which the sign table repeats, so numbers with signs and points
// come out whole.
constexpr std::u16string_view kFullWidthDigits = u"０１２３４５６７８９－＋／．";
constexpr std::u16string_view kAsciiDigits = u"0123456789-+/.";
constexpr std::u16string_view kFullWidthSigns =
    u"！？＄￥％＆＃’”＿（）［］＜＞｛｝－＋／＊＝．，；：＠｜\u3000";
// '\\' here pairs with ￥, and the final space pairs with the ideographic space.
constexpr std::u16string_view kAsciiSigns = u"!?$\\%&#'\"_()[]<>{}-+/*=.,;:@| ";
static_assert(kFullWidthLetters.size() == kAsciiLetters.size());
static_assert(kFullWidthDigits.size() == kAsciiDigits.size());
static_assert(kFullWidthSigns.size() == 30 && kAsciiSigns.size() == 30);

bool MatchesAt(std::u16string_view text, size_t at, std::u16string_view pattern, bool ignoreCase) {
  // MultiReplace only calls this with at < text.size(), so the subtraction never wraps.
  if (pattern.size() > text.size() - at) return false;
  const std::u16string_view part = text.substr(at, pattern.size());
  // Ignoring case folds only ASCII and full-width letters through UpperCaseLetters; all other
  // characters compare exactly.
  return ignoreCase ? UpperCaseLetters(part) == UpperCaseLetters(pattern) : part == pattern;
}

}  // namespace

std::u16string MultiReplace(std::u16string_view text, std::span<const std::u16string_view> from,
                            std::span<const std::u16string_view> to, Occurrences occurrences, LetterCase letterCase) {
  // Lists of different lengths give the text back unchanged.
  if (from.size() != to.size() || text.empty()) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  bool replacing = true;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (replacing) {
      // Patterns are tried in list order and the first match wins, so with from {"a", "ab"}, "ab"
      // never matches.
      for (size_t k = 0; k < from.size(); ++k) {
        if (!from[k].empty() && MatchesAt(text, i, from[k], letterCase == LetterCase::Ignored)) {
          out += to[k];
          // Scanning resumes after the match in the original text, so inserted text is never
          // scanned again.
          i += from[k].size();
          replaced = true;
          // With any Occurrences but All, only the first match is replaced and the rest is copied
          // as is.
          replacing = occurrences == Occurrences::All;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::u16string ReplaceAllExact(std::u16string_view text, std::u16string_view old, std::u16string_view replacement) {
  const std::array<std::u16string_view, 1> from{old}, to{replacement};
  return MultiReplace(text, from, to, Occurrences::All, LetterCase::Exact);
}

std::u16string ReplaceAllIgnoringCase(std::u16string_view text, std::u16string_view old, std::u16string_view replacement) {
  // An empty old would match at every position without advancing i.
  if (old.empty()) return std::u16string(text);
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    // Case here is the platform's locale comparison over a slice of old's length, unlike the
    // letter folding that MultiReplace uses.
    if (old.size() <= text.size() - i && platform::LocaleEqualsNoCase(text.substr(i, old.size()), old)) {
      out += replacement;
      i += old.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

void ReplaceEveryIgnoringLetterCase(std::u16string& text, std::u16string_view old, std::u16string_view replacement) {
  if (old.empty()) return;
  const std::u16string upperOld = UpperCaseLetters(old);
  size_t at = 0;
  while (at < text.size()) {
    // The text is upper-cased afresh each round because replacements change it; positions line up
    // because the folding maps one unit to one unit. Moving at past the replacement keeps a
    // replacement that contains old from being replaced again.
    const size_t p = UpperCaseLetters(text).find(upperOld, at);
    if (p == std::u16string::npos) break;
    text.replace(p, old.size(), replacement);
    at = p + replacement.size();
  }
}

std::u16string AsciiLowerCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = AsciiLower(c);
  return out;
}

std::u16string AsciiUpperCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = AsciiUpper(c);
  return out;
}

std::u16string UpperCaseLetters(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    // ａ..ｚ lie 32 above Ａ..Ｚ, just as in ASCII, so one subtraction covers both.
    if ((c >= u'a' && c <= u'z') || (c >= u'ａ' && c <= u'ｚ')) c -= 32;
  }
  return out;
}

std::u16string FullWidthLettersToAscii(std::u16string_view text) {
  return MapCharacters(text, kFullWidthLetters, kAsciiLetters);
}

std::u16string FullWidthDigitsToAscii(std::u16string_view text) {
  return MapCharacters(text, kFullWidthDigits, kAsciiDigits);
}

std::u16string FullWidthSignsToAscii(std::u16string_view text) {
  return MapCharacters(text, kFullWidthSigns, kAsciiSigns);
}

namespace {

// The character NormaliseRollText makes of c: the three tables above and '･' as '/', worked out by
// arithmetic for the full-width forms, in one step.
constexpr char16_t NarrowRollCharacter(char16_t c) {
  // Everything below U+2019, ASCII included, is returned unchanged.
  if (c < u'\u2019') return c;
  if (c >= u'！' && c <= u'｝') {
    // The full-width forms the tables leave alone: ＂ ＇ ＼ ＾ ｀.
    if (c == u'＂' || c == u'＇' || c == u'＼' || c == u'＾' || c == u'｀') return c;
    // Subtracting 0xFEE0 maps U+FF01 '！' to U+0021 '!'.
    return static_cast<char16_t>(c - 0xFEE0);
  }
  switch (c) {
    case u'’': return u'\'';
    case u'”': return u'"';
    case u'￥': return u'\\';
    case u'\u3000': return u' ';
    case u'･': return u'/';
    default: return c;
  }
}

}  // namespace

std::u16string NormaliseRollText(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = NarrowRollCharacter(c);
  return out;
}

std::u16string DeleteCopy(std::u16string_view text, size_t index, size_t count) {
  std::u16string out(text);
  // An index at or past the end leaves the text unchanged; a count running past the end erases to
  // the end, as std::u16string::erase does.
  if (index < out.size()) out.erase(index, count);
  return out;
}

}  // namespace zr2
