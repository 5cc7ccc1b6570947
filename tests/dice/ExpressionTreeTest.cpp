// The expression tree without dice: what the parser reads, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "TestFolder.h"
#include "dice/Expression.h"

namespace zr2 {
namespace {

using test::U8;

std::string Dump(const std::u16string& text, Grammar grammar) { return U8(DumpExpression(ParseExpression(text, grammar))); }

TEST(ExpressionTree, Dumps) {
  constexpr Grammar A = Grammar::Arithmetic, D = Grammar::Dice, G = Grammar::Groups, Z = Grammar::GroupsWithCriticals;
  const struct {
    Grammar grammar;
    const char16_t* text;
    const char* dump;
  } cases[] = {
      // Precedence: "//" divides the running sum; ^ binds right; signs belong to numbers.
      {A, u"1+2*3", "(+ 1 (* 2 3))"},
      {A, u"2^3^2", "(^ 2 (^ 3 2))"},
      {A, u"1+2//3-4", "(- (// (+ 1 2) 3) 4)"},
      {A, u"1+2//3*4", "error"},
      {A, u"7-3%2/4", "(- 7 (/ (% 3 2) 4))"},
      {A, u"2*-3++1.50 ", "(+ (* 2 -3) 1.5)"},
      {A, u"((5))", "(paren (paren 5))"},
      {A, u"5.", "5"},
      {A, u"0.0000001", "1E-7"},
      // Refused: a sign before a parenthesis or a sign, inner blanks, decimals without a whole part,
      // unbalanced parentheses, numbers too large for any float, a term in plain arithmetic.
      {A, u"-(2)", "error"},
      {A, u"--3", "error"},
      {A, u"1 +2", "error"},
      {A, u".5", "error"},
      {A, u"(1+2", "error"},
      {A, u"1+2)", "error"},
      {A, u"", "error"},

      {A, u"2d6", "error"},
      // Dice terms by kind, with the options they carry to the next operator or ")".
      {D, u"2d6+3", "(+ (dice \"2\" \"d\" \"6\") 3)"},
      {D, u"d66*1.5", "(* (dice \"\" \"d\" \"66\") (decimal \"1\" \".\" \"5\"))"},
      {D, u"(2d6+3d6@10)*2", "(* (paren (+ (dice \"2\" \"d\" \"6\") (dice \"3\" \"d\" \"6\" \"@10\"))) 2)"},
      {D, u"3r10@8+1r10", "(+ (pool \"3\" \"r\" \"10\" \"@8\") (pool \"1\" \"r\" \"10\"))"},
      {D, u"1r10+5#", "(+ (pool \"1\" \"r\" \"10\") (labelled \"5\" \"#\" \"\"))"},
      {D, u"4s8@2#1$5-2c10", "(- (successes \"4\" \"s\" \"8\" \"@2#1$5\") (draw \"2\" \"c\" \"10\"))"},
      {D, u"r20@10,*+k20$+3", "(+ (power \"\" \"r\" \"20\" \"@10,*\") (power \"\" \"k\" \"20\" \"$+3\"))"},
      {D, u"-1B6^2", "(^ (neg (host \"1\" \"B\" \"6\")) 2)"},
      {D, u"10//3", "(// 10 3)"},
      // Parentheses inside options are the options' own; the text must still close.
      {D, u"(2d6[(x)]", "error"},
      {D, u"(2d6)3d6", "error"},
      {D, u"2d6+", "error"},
      // Groups alone: every d starts one; "@n" only after groups that nothing else precedes.
      {G, u"(2d10+1)*d", "(* (paren (+ (dice \"2\" \"d\" \"10\") 1)) (dice \"\" \"d\" \"\"))"},
      {Z, u"2d6@9+d66", "(+ (dice \"2\" \"d\" \"6\" \"@9\") (dice \"\" \"d\" \"66\"))"},
      {G, u"2d6@9", "error"},
      {Z, u"1+2d6@9", "error"},
      {Z, u"2d6x", "error"},
      {Z, u"2d6d", "error"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dump(c.text, c.grammar), c.dump) << U8(c.text);
}

TEST(ExpressionTree, OptionsPassOnFromTheEndDepth) {
  const ExpressionTree tree = ParseExpression(u"((1r10)+2d6)+(3d6@9", Grammar::Dice);
  EXPECT_FALSE(tree.parsed);  // still every term is read, for the dice they roll
  ASSERT_EQ(tree.terms.size(), 3u);
  EXPECT_EQ(tree.terms[0].depth, 2);
  EXPECT_EQ(tree.terms[1].depth, 1);
  EXPECT_EQ(tree.terms[2].depth, 1);
  EXPECT_EQ(tree.terms[2].options, u"@9");
  EXPECT_EQ(tree.endDepth, 1);
}

TEST(ExpressionTree, DeepNestingAndManyTerms) {
  // Nesting stops at its limit without exhausting the stack, both ways it nests.
  std::u16string nested = std::u16string(kMaxExpressionDepth - 1, u'(') + u"1" + std::u16string(kMaxExpressionDepth - 1, u')');
  EXPECT_NE(Dump(nested, Grammar::Arithmetic), "error");
  EXPECT_EQ(Dump(u"(" + nested + u")", Grammar::Arithmetic), "error");
  EXPECT_EQ(Dump(std::u16string(1000000, u'('), Grammar::Dice), "error");
  std::u16string powers = u"1";
  for (int i = 1; i < kMaxExpressionDepth; ++i) powers += u"^1";
  EXPECT_NE(Dump(powers, Grammar::Arithmetic), "error");
  EXPECT_EQ(Dump(powers + u"^1", Grammar::Arithmetic), "error");
  // A long flat sum is no deep nesting: it parses, dumps and evaluates without recursion.
  std::u16string sum = u"1";
  for (int i = 0; i < 200000; ++i) sum += u"+1";
  const ExpressionTree flat = ParseExpression(sum, Grammar::Arithmetic);
  EXPECT_EQ(EvaluateExpression(flat, {}), 200001);
  EXPECT_EQ(DumpExpression(flat).size(), 1200001u);

  std::u16string terms = u"1r10";
  for (size_t i = 1; i < kMaxExpressionTerms; ++i) terms += u"+1r10";
  EXPECT_FALSE(ParseExpression(terms, Grammar::Dice).refused);
  EXPECT_TRUE(ParseExpression(terms + u"+(1r10", Grammar::Dice).refused);
  // The groups around a stray character are still read, for the dice they roll; a d right after a
  // group refuses the whole.
  const ExpressionTree stray = ParseExpression(u"1@2d6+3d6", Grammar::Groups);
  EXPECT_FALSE(stray.parsed);
  EXPECT_FALSE(stray.refused);
  ASSERT_EQ(stray.terms.size(), 2u);
  EXPECT_EQ(stray.terms[0].left, u"2");
  EXPECT_TRUE(ParseExpression(u"2d6+2d6d", Grammar::Groups).refused);
}

TEST(ExpressionTree, EvaluatesTermValues) {
  const ExpressionTree tree = ParseExpression(u"(2d6+1)*-1r10-3d6", Grammar::Dice);
  const long double values[] = {7, 2, -1};
  EXPECT_EQ(EvaluateExpression(tree, values), (7 + 1) * -2 + 1);
  // A sign before a negative term, a term that is no number, a division by zero: no value.
  const long double negative[] = {7, -2, 1};
  EXPECT_EQ(EvaluateExpression(tree, negative), std::nullopt);
  const long double infinite[] = {7, 2, HUGE_VALL};
  EXPECT_EQ(EvaluateExpression(tree, infinite), std::nullopt);
  EXPECT_EQ(EvaluateExpression(ParseExpression(u"1d6/0", Grammar::Dice), std::vector<long double>{3}), std::nullopt);
  EXPECT_EQ(EvaluateExpression(ParseExpression(u"1d6//0", Grammar::Dice), std::vector<long double>{3}), std::nullopt);
  EXPECT_EQ(EvaluateExpression(ParseExpression(u"7//2", Grammar::Dice), {}), 4);
}

TEST(ExpressionTree, RollStartPattern) {
  for (const bool bareD : {false, true}) {
    const std::regex start("^(?:" + RollStartPattern(bareD) + ")", std::regex::ECMAScript | std::regex::icase);
    for (const char* roll : {"2d6+3", "(-1d6)*2", "r20@10", "GZRC5", "k20[10]", "d66", "+3", "((3r10"})
      EXPECT_TRUE(std::regex_search(roll, start)) << roll;
    for (const char* other : {"x", "r", "rx5", "dd", "dx10", "gzz5", ")2d6"})
      EXPECT_FALSE(std::regex_search(other, start)) << other;
    for (const char* bare : {"d", "d+1", "d@10", "d>=5", "d)", "d^2", "d 3"})
      EXPECT_EQ(std::regex_search(bare, start), bareD) << bare;
  }
}

}  // namespace
}  // namespace zr2
