// Roll expressions as a tree: read once into nodes, dumped for tests, evaluated into numbers.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zr2 {

// What the text holds between operators and parentheses.
enum class Grammar : std::uint8_t {
  Arithmetic,  // signed decimal numbers only; blanks may end the text
  Dice,        // whole numbers and dice terms ("2d6", "3r10", "1.5", "5#", "r20@10", host words)
  // Whole numbers and groups only ("2d6", "d66", "d"): every "d" starts a group, its count the
  // digits before it; any other character fails the expression, yet the groups around it are read.
  Groups,
  GroupsWithCriticals,  // and a group with nothing but groups before it takes "@n" after it
};

enum class Operator : std::uint8_t { Add, Subtract, Multiply, Divide, Remainder, Power, CeilingDivide };

// A dice term as written: left digits, a word (one character, then ASCII letters), right digits,
// then its options up to the next operator or ")". What kind of term it is follows from these
// (see TermKindOf); a term without options takes those another term to its right passes on.
struct TermText {
  size_t start = 0;  // in the expression, left digits included
  size_t end = 0;    // past the options
  int depth = 0;     // parentheses open before it, counted in the text
  std::u16string left, word, right, options;
};

enum class TermKind : std::uint8_t {
  DiceGroup,     // 2d6, d66
  Decimal,       // 1.5: its options pass on to a term to its left
  Labelled,      // 5#: the label passes on
  PowerRoll,     // r20, k20, gzr20 ...
  Pool,          // 3r10, 3dx10, under the game system's pool rule (a host term without one)
  SuccessCount,  // 4s8
  Draw,          // 3c10
  Host,          // any other word, evaluated by the host's library
};
TermKind TermKindOf(const TermText& term);

enum class NodeKind : std::uint8_t { Number, Term, Sign, Binary, Parentheses };

struct Node {
  NodeKind kind = NodeKind::Number;
  Operator op = Operator::Add;  // Binary; Sign: Add or Subtract
  std::int32_t first = -1;      // operand (Sign, Parentheses) or left operand (Binary); Term: its index
  std::int32_t second = -1;     // right operand (Binary)
  long double value = 0;        // Number
};

// Nodes follow their operands, so one pass in order evaluates the tree without recursion.
struct ExpressionTree {
  std::u16string_view text;
  Grammar grammar = Grammar::Arithmetic;
  std::vector<Node> nodes;
  std::vector<TermText> terms;  // left to right
  bool parsed = false;          // the text is an expression of its grammar
  size_t maxTerms = 0;
  // Nothing may be rolled: more terms than maxTerms, or a "d" right after a group. Nothing after
  // the term that refused was read.
  bool refused = false;
  int endDepth = 0;             // parentheses left open at the end (dice grammar)
};

// An expression with more dice terms than this fails before anything is rolled (each unknown
// word costs up to two loads of the host's library).
constexpr size_t kMaxExpressionTerms = 100;
// Parentheses and "^" nested deeper than this make no expression (the parser's stack stays small).
constexpr int kMaxExpressionDepth = 256;

// A dice expression with more than maxTerms terms is refused as soon as the next one is met.
ExpressionTree ParseExpression(std::u16string_view text, Grammar grammar, size_t maxTerms = kMaxExpressionTerms);

// The tree as an S-expression: (+ 1 (* (dice "2" "d" "6") 3)); "error" when it did not parse.
std::u16string DumpExpression(const ExpressionTree& tree);

// The value with each term's value given in order of tree.terms. Fails for a tree that did not
// parse, a term value that is no finite number, a sign before a negative term, a division by zero,
// a "//" quotient outside 32 bits or a result that is no finite number.
std::optional<long double> EvaluateExpression(const ExpressionTree& tree, std::span<const long double> termValues);

// A regular expression (ECMAScript, to be matched ignoring case) for the start of a roll, built from
// the tokenizer's own tables: signs and parentheses, then a digit, a power-table word with its rate
// or d with sides; with bareD (a mode where "d" alone has a count) also a "d" that an operator,
// "@", a comparison, ")" or the end follows.
std::string RollStartPattern(bool bareD);

}  // namespace zr2
