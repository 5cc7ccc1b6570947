#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "TestFolder.h"
#include "text/IntegerText.h"
#include "text/TextConversion.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

using test::U16;
using test::U8;

struct TokenCase {
  const char* text;
  const char* token;
  const char* rest;
};

// The one decimal reader under each rule, at the limit and past it; the run always ends after its
// last digit, and the signed readers built on it keep their own edges.
TEST(ReadDecimal, RulesAtTheLimit) {
  struct Case {
    const char* text;
    std::int64_t limit;
    OverLimit rule;
    std::optional<std::int64_t> value;
    size_t end;
  };
  constexpr std::int64_t kBig = INT64_MAX - 1;
  const Case cases[] = {
      {"", 10, OverLimit::Refuse, 0, 0},
      {"x5", 10, OverLimit::Refuse, 0, 0},
      {"10x", 10, OverLimit::Refuse, 10, 2},
      {"11x", 10, OverLimit::Refuse, std::nullopt, 2},
      {"11x", 10, OverLimit::Saturate, 11, 2},
      {"99999", 10, OverLimit::Saturate, 11, 5},
      {"7", 5, OverLimit::Saturate, 6, 1},
      {"007", 7, OverLimit::Refuse, 7, 3},
      {"0", 0, OverLimit::Refuse, 0, 1},
      {"1", 0, OverLimit::Refuse, std::nullopt, 1},
      {"9223372036854775806", kBig, OverLimit::Refuse, kBig, 19},
      {"9223372036854775807", kBig, OverLimit::Saturate, kBig + 1, 19},
      {"99999999999999999999999999", kBig, OverLimit::Refuse, std::nullopt, 26},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(ReadDecimal(U16(c.text), pos, c.limit, c.rule), c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
  size_t pos = 2;
  EXPECT_EQ(ReadDecimal(u"ab42", pos, 100, OverLimit::Refuse), 42);

  EXPECT_EQ(ReadPlainInteger(u"-2147483648"), INT32_MIN);
  EXPECT_EQ(ReadPlainInteger(u"2147483648"), std::nullopt);
  EXPECT_EQ(ReadPlainInteger(u"+2147483647"), INT32_MAX);
  for (const char16_t* bad : {u"", u"-", u"+", u"1x", u"-2147483649", u"99999999999999999999"})
    EXPECT_EQ(ReadPlainInteger(bad), std::nullopt) << U8(bad);
  EXPECT_EQ(ReadLeadingInteger(u"99999999999999999999abc"), INT32_MAX);
  EXPECT_EQ(ReadLeadingInteger(u"-99999999999999999999"), INT32_MIN);
  EXPECT_EQ(ReadLeadingInteger(u"+12x3"), 12);
  EXPECT_EQ(ReadLeadingInteger(u"x"), 0);
}

TEST(NextToken, QuotesParenthesesAndBlanks) {
  const TokenCase cases[] = {
      {"taro #table 2d6", "taro", "#table 2d6"},
      {"\"two words\" rest", "two words", "rest"},
      {"\"abc\"", "abc", ""},
      {"\"abc", "\"abc", ""},        // no closing quote: the whole text
      {"\" abc", "", "abc"},         // the opening quote closes at once
      {"\"a\"b c\" d", "a\"b c", "d"},  // only a quote before a blank closes
      {"(a b) c", "a b", "c"},
      {"(a)b c", "(a)b c", ""},      // ")" not followed by a blank closes nothing
      {"((1+2)*3) x", "(1+2)*3", "x"},
      {"（1+2） x", "1+2", "x"},
      {"(1+2)", "1+2", ""},
      {"2d6　攻撃", "2d6", "攻撃"},
      {"  abc", "", "abc"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::u16string text = U16(c.text);
    EXPECT_EQ(U8(NextToken(text)), c.token) << c.text;
    EXPECT_EQ(U8(text), c.rest) << c.text;
  }
}

TEST(Cut, SplitsAtTheFirstSeparator) {
  std::u16string text = u"a -> b -> c";
  EXPECT_EQ(Cut(text, u" -> "), u"a");
  EXPECT_EQ(text, u"b -> c");
  text = u"abc";
  EXPECT_EQ(Cut(text, u"x"), u"abc");
  EXPECT_EQ(text, u"");
  text = u"abc";
  EXPECT_EQ(Cut(text, u""), u"abc");
}

TEST(Trim, BlanksIncludeControlsAndTheIdeographicSpace) {
  EXPECT_EQ(TrimBlanks(u"\u3000\t a b \r\n"), u"a b");
  EXPECT_EQ(TrimBlanks(u" \u3000 "), u"");
  EXPECT_EQ(TrimControls(u"\u3000a "), u"\u3000a");
}

TEST(Search, PositionsAndCase) {
  EXPECT_EQ(FindText(u"b", u"abcb", 2, false), 3u);
  EXPECT_EQ(FindText(u"B", u"abcb", 0, false), kNotFound);
  EXPECT_EQ(FindText(u"B", u"abcb", 0, true), 1u);
  EXPECT_EQ(FindText(u"ｂ", u"aＢ", 0, true), 1u);  // full-width letters fold too
  EXPECT_EQ(FindText(u"", u"abc", 0, false), kNotFound);
  EXPECT_EQ(FindText(u"a", u"abc", 3, false), kNotFound);
  EXPECT_EQ(CountOccurrences(u"aa", u"aaaa", false), 3);
  EXPECT_EQ(CountOccurrences(u"aa", u"aaaa", true), 2);
  EXPECT_TRUE(StartsIgnoringCase(u"ＺＲ", u"ｚｒ2"));  // locale comparison folds full-width Latin
  EXPECT_FALSE(StartsIgnoringCase(u"abc", u"ab"));
  EXPECT_TRUE(EndsIgnoringCase(u"ZR2", u"mode zr2"));
  EXPECT_TRUE(StartsExact(u"衝動", u"衝動表"));
  EXPECT_FALSE(StartsExact(u"A", u"abc"));
  EXPECT_EQ(IndexOfIgnoringCase(u"zr2", {u"ZR", u"ZR2"}), 1);
  EXPECT_EQ(IndexOfIgnoringCase(u"ＺＲ２", {u"ZR2"}), -1);  // width is not folded
  EXPECT_EQ(IndexOfExact(u"zr2", {u"ZR2", u"zr2"}), 1);
  EXPECT_TRUE(SameIgnoringAsciiCase(u"DICE_ON", u"dice_on"));
  EXPECT_FALSE(SameIgnoringAsciiCase(u"ｄ", u"Ｄ"));
}

TEST(MultiReplace, EarlierEntriesWinAndReplacedTextIsNotRescanned) {
  const std::array<std::u16string_view, 2> from{u"aa", u"a"}, to{u"x", u"y"};
  EXPECT_EQ(MultiReplace(u"aaa", from, to, Occurrences::All, LetterCase::Exact), u"xy");
  EXPECT_EQ(MultiReplace(u"aaa", from, to, Occurrences::First, LetterCase::Exact), u"xa");
  const std::array<std::u16string_view, 1> a{u"a"}, aa{u"aa"};
  EXPECT_EQ(MultiReplace(u"aa", a, aa, Occurrences::All, LetterCase::Exact), u"aaaa");
  const std::array<std::u16string_view, 1> upper{u"A"};
  const std::array<std::u16string_view, 1> y{u"y"};
  EXPECT_EQ(MultiReplace(u"abA", upper, y, Occurrences::All, LetterCase::Ignored), u"yby");
  const std::array<std::u16string_view, 2> mismatched{u"a", u"b"};
  EXPECT_EQ(MultiReplace(u"ab", mismatched, a, Occurrences::All, LetterCase::Exact), u"ab");
  EXPECT_EQ(ReplaceAllIgnoringCase(u"Abcabc", u"ABC", u"x"), u"xx");
  std::u16string every = u"aXbxc";
  ReplaceEveryIgnoringLetterCase(every, u"x", u"xx");
  EXPECT_EQ(every, u"axxbxxc");
}

TEST(Normalise, FullWidthRollText) {
  EXPECT_EQ(NormaliseRollText(u"２ｄ６＋３"), u"2d6+3");
  EXPECT_EQ(NormaliseRollText(u"1･2"), u"1/2");
  EXPECT_EQ(NormaliseRollText(u"ＲＡＴＥ２０＠１０！＃＄％＆’”＿（）［］＜＞｛｝－＊＝．，；：｜￥\u3000"),
            u"RATE20@10!#$%&'\"_()[]<>{}-*=.,;:|\\ ");
  EXPECT_EQ(UpperCaseLetters(u"abｚé"), u"ABＺé");
  EXPECT_EQ(DeleteCopy(u"abcdef", 1, 2), u"adef");
}

// The one-pass narrowing does for every character what the letter, digit and sign tables do in turn.
TEST(Normalise, EveryCharacterAsTheTablesMapIt) {
  std::u16string all;
  for (char32_t c = 1; c <= 0xFFFF; ++c) all += static_cast<char16_t>(c);
  std::u16string expected = FullWidthSignsToAscii(FullWidthDigitsToAscii(FullWidthLettersToAscii(all)));
  for (char16_t& c : expected)
    if (c == u'･') c = u'/';
  const std::u16string actual = NormaliseRollText(all);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(static_cast<int>(actual[i]), static_cast<int>(expected[i])) << "U+" << std::hex << static_cast<int>(all[i]);
}

}  // namespace
}  // namespace zr2
