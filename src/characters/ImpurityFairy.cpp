#include "characters/ImpurityFairy.h"

#include <algorithm>

#include "characters/ImpurityFairyTables.h"
#include "dice/Arithmetic.h"
#include "text/IntegerText.h"
#include "text/TextConversion.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Draws each "{x|y|z}" part of a row with one die of as many faces as it has choices.
std::u16string DrawChoices(GameCall& call, std::u16string_view text) {
  std::u16string result;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find(u'{', at);
    const size_t close = open == std::u16string_view::npos ? open : text.find(u'}', open);
    if (close == std::u16string_view::npos) break;
    result += text.substr(at, open - at);
    std::vector<std::u16string_view> choices;
    for (size_t start = open + 1;;) {
      const size_t bar = std::min(text.find(u'|', start), close);
      choices.push_back(text.substr(start, bar - start));
      if (bar == close) break;
      start = bar + 1;
    }
    result += choices[call.dice.Random(static_cast<int>(choices.size()))];
    at = close + 1;
  }
  return result + std::u16string(text.substr(std::min(at, text.size())));
}

}  // namespace

std::u16string ImpurityRoll(GameCall& call, int modifier) {
  call.dice.Reseed();
  const TwoDice dice = call.dice.Roll2D6();
  const std::u16string shown = modifier > 0 ? u"+" + FormatInteger(modifier) : u"";
  const std::int64_t total = std::int64_t{dice.sum()} + std::max(modifier, 0);
  return u"2d" + shown + u" = [" + FormatInteger(dice.first) + u"," + FormatInteger(dice.second) + u"]" + shown +
         u" = " + FormatInteger(total) + u" (" + ImpurityResult(call.data, total) + u")";
}

std::u16string FairyMischief(GameCall& call, char16_t letter) {
  call.dice.Reseed();
  const int roll = call.dice.Roll2D6().sum();
  letter = AsciiUpper(letter);
  if (letter < u'A' || letter > u'E') return {};
  return DrawChoices(call, FairyRowText(call.data, letter, roll));
}

std::optional<Answer> ImpurityCommand(GameCall& call, std::u16string_view message) {
  constexpr std::u16string_view kWord = u"#穢れ表";
  if (!StartsIgnoringCase(kWord, message)) return std::nullopt;
  std::u16string rest(message);
  std::u16string modifier = NextToken(rest);
  modifier.erase(0, std::min(modifier.size(), kWord.size()));
  if (modifier.empty()) return Answer::Text(ImpurityRoll(call, 0));
  if (const WholeNumber m = ReadWholeNumber(modifier)) return Answer::Text(ImpurityRoll(call, m.value));
  // An unreadable modifier still answers, with nothing in it.
  return Answer::Text({});
}

std::optional<Answer> FairyCommand(GameCall& call, std::u16string_view message) {
  constexpr std::u16string_view kLongWord = u"#妖精のいたずら表", kShortWord = u"#妖精";
  std::u16string rest;
  if (StartsExact(kLongWord, message)) {
    rest = message.substr(kLongWord.size());
  } else if (StartsIgnoringCase(kShortWord, message)) {
    rest = message.substr(kShortWord.size());
  } else {
    return std::nullopt;
  }
  const std::u16string letter = FullWidthLettersToAscii(NextToken(rest));
  if (letter.size() != 1 && letter.size() != 2) return std::nullopt;
  return Answer::Text(FairyMischief(call, letter[0]));
}

}  // namespace zr2
