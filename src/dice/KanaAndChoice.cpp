/*
 * Turns two kinds of chat message into roll input or a drawn answer. KanaRollMessage keeps the
 * first word and swaps each kana after a leading "。" for the roll symbol at the same index of the
 * second table, so "# 。かの" becomes "# 2d". AnswerChoice strips a case-blind "choice" and one
 * opening bracket, cuts the list at the matching closer, and answers with one comma-separated item
 * and its 1-based place.
 */
#include "dice/KanaAndChoice.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "text/IntegerText.h"
#include "text/TextConversion.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Kana a player can type without leaving the input method's kana mode, and what each stands for.
constexpr std::u16string_view kKana[] = {u"「", u"」", u"の", u"れ", u"と", u"ひ", u"！", u"？", u"く", u"あ",
                                         u"か", u"さ", u"た", u"な", u"は", u"ま", u"や", u"ら", u"わ"};
constexpr std::u16string_view kRollSyntax[] = {u"(", u")", u"d", u"r", u"+", u"-", u"*", u"/", u"@", u"1",
                                               u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0"};

constexpr std::pair<std::u16string_view, std::u16string_view> kBrackets[] = {
    {u"[", u"]"}, {u"(", u")"}, {u"{", u"}"}, {u"「", u"」"}, {u"（", u"）"}, {u"｛", u"｝"}};

}  // namespace

std::optional<std::u16string> KanaRollMessage(std::u16string message) {
  const std::u16string word = NextToken(message);
  if (!message.starts_with(u'。')) return std::nullopt;
  // kKana and kRollSyntax pair up by index, so both tables must keep the same length and order.
  return word + u" " + MultiReplace(std::u16string_view(message).substr(1), kKana, kRollSyntax, Occurrences::All, LetterCase::Exact);
}

std::optional<Answer> AnswerChoice(Dice& dice, std::u16string_view message) {
  std::u16string items = TrimControls(message);
  constexpr std::u16string_view kWord = u"choice";
  if (items.size() < kWord.size() || !SameIgnoringAsciiCase(std::u16string_view(items).substr(0, kWord.size()), kWord))
    return std::nullopt;
  items.erase(0, kWord.size());
  const auto bracket = std::find_if(std::begin(kBrackets), std::end(kBrackets),
                                    [&](const auto& pair) { return items.starts_with(pair.first); });
  if (bracket == std::end(kBrackets)) return std::nullopt;
  items.erase(0, bracket->first.size());
  // Without the matching closer the whole rest of the message is the list.
  if (const size_t close = items.find(bracket->second); close != std::u16string::npos) items.resize(close);
  // Ideographic and full-width commas separate items just as ',' does.
  items = ReplaceAllExact(ReplaceAllExact(items, u"、", u","), u"，", u",");

  const size_t commas = static_cast<size_t>(std::count(items.begin(), items.end(), u','));
  // There is one more item than there are commas; the cap keeps that +1 inside int.
  const int pick = dice.Random(static_cast<int>(std::min<size_t>(commas, INT32_MAX - 1)) + 1);
  size_t start = 0;
  // Each pass moves past one more comma: with "a,b,c" and pick 1, start lands at 2, the item is
  // "b", and the answer is "[2]b".
  for (int i = 0; i < pick; ++i) start = items.find(u',', start) + 1;
  const size_t end = items.find(u',', start);
  const std::u16string item = items.substr(start, end == std::u16string::npos ? end : end - start);
  std::u16string answer = u"[";
  answer += FormatInteger(pick + 1);
  answer += u']';
  answer += item;
  return Answer::Text(std::move(answer));
}

}  // namespace zr2
