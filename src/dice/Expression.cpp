#include "dice/Expression.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "dice/Arithmetic.h"
#include "dice/PowerRoll.h"
#include "text/TextConversion.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The one table of operator characters: what they mean, and where a dice term's options stop.
struct OperatorCharacter {
  char16_t c;
  Operator op;
};
constexpr OperatorCharacter kOperators[] = {
    {u'+', Operator::Add},      {u'-', Operator::Subtract}, {u'*', Operator::Multiply},
    {u'/', Operator::Divide},   {u'%', Operator::Remainder}, {u'^', Operator::Power},
};

const OperatorCharacter* FindOperator(char16_t c) {
  for (const OperatorCharacter& o : kOperators)
    if (o.c == c) return &o;
  return nullptr;
}

bool IsOptionsStop(char16_t c) { return c == u')' || FindOperator(c) != nullptr; }

// The end of an options run: the next stop character, where ",*" stays together.
size_t OptionsEnd(std::u16string_view e, size_t p) {
  while (p < e.size()) {
    if (e[p] == u',' && p + 1 < e.size() && e[p + 1] == u'*') {
      p += 2;
    } else if (IsOptionsStop(e[p])) {
      break;
    } else {
      ++p;
    }
  }
  return p;
}

enum class TokenKind : std::uint8_t { End, Number, Operator, Open, Close, Term, Invalid };

struct Token {
  TokenKind kind = TokenKind::End;
  size_t start = 0, end = 0;
  Operator op = Operator::Add;
};

// Reads the text a token at a time; dice terms go into the tree's term list as they are met.
class Lexer {
 public:
  explicit Lexer(ExpressionTree& tree) : tree_(tree), e_(tree.text) {}

  int depth() const { return depth_; }

  Token Next() {
    Token t;
    t.start = pos_;
    if (pos_ >= e_.size()) return t;
    const char16_t c = e_[pos_];
    if (c == u'(' || c == u')') {
      onlyGroups_ = false;
      depth_ += c == u'(' ? 1 : -1;
      t.kind = c == u'(' ? TokenKind::Open : TokenKind::Close;
      t.end = ++pos_;
      return t;
    }
    if (const OperatorCharacter* o = FindOperator(c)) {
      onlyGroups_ = false;
      t.kind = TokenKind::Operator;
      t.op = o->op;
      ++pos_;
      if (o->op == Operator::Divide && pos_ < e_.size() && e_[pos_] == u'/') {
        t.op = Operator::CeilingDivide;
        ++pos_;
      }
      t.end = pos_;
      return t;
    }
    switch (tree_.grammar) {
      case Grammar::Arithmetic: return ArithmeticAtom(t);
      case Grammar::Dice: return DiceAtom(t);
      default: return GroupsAtom(t);
    }
  }

 private:
  size_t Digits(size_t from) const {
    while (from < e_.size() && IsDigit(e_[from])) ++from;
    return from;
  }

  // Digits with an optional point and fraction; blanks may only end the text.
  Token ArithmeticAtom(Token t) {
    if (IsDigit(e_[pos_])) {
      pos_ = Digits(pos_);
      if (pos_ < e_.size() && e_[pos_] == u'.') pos_ = Digits(pos_ + 1);
      t.kind = TokenKind::Number;
    } else if (std::all_of(e_.begin() + static_cast<std::ptrdiff_t>(pos_), e_.end(), [](char16_t c) { return c <= u' '; })) {
      pos_ = e_.size();
      t.kind = TokenKind::End;
    } else {
      t.kind = TokenKind::Invalid;
    }
    t.end = pos_;
    return t;
  }

  Token Refuse(Token t) {
    tree_.refused = true;
    t.kind = TokenKind::Invalid;
    return t;
  }

  // A term's left digits (from pos_), its word and the digits after it.
  TermText BeginTerm(size_t wordStart, size_t wordEnd) const {
    TermText term;
    term.start = pos_;
    term.depth = depth_;
    term.left = e_.substr(pos_, wordStart - pos_);
    term.word = e_.substr(wordStart, wordEnd - wordStart);
    term.right = e_.substr(wordEnd, Digits(wordEnd) - wordEnd);
    return term;
  }

  Token FinishTerm(TermText term, size_t end, Token t) {
    term.end = pos_ = end;
    tree_.terms.push_back(std::move(term));
    t.kind = TokenKind::Term;
    t.end = pos_;
    return t;
  }

  // Digits are a number unless a term's word follows them; any other character starts a term.
  Token DiceAtom(Token t) {
    const size_t wordStart = Digits(pos_);
    if (wordStart == e_.size() || e_[wordStart] == u'(' || e_[wordStart] == u')' || FindOperator(e_[wordStart])) {
      t.kind = TokenKind::Number;
      t.end = pos_ = wordStart;
      return t;
    }
    if (tree_.terms.size() == tree_.maxTerms) return Refuse(t);
    size_t q = wordStart + 1;
    while (q < e_.size() && IsAsciiLetter(e_[q])) ++q;
    TermText term = BeginTerm(wordStart, q);
    const size_t r = q + term.right.size();
    size_t o = OptionsEnd(e_, r);
    while (o < e_.size() && OptionsContinue(term.word, e_.substr(r, o - r), e_.substr(o))) o = OptionsEnd(e_, o + 1);
    term.options = e_.substr(r, o - r);
    return FinishTerm(std::move(term), o, t);
  }

  Token GroupsAtom(Token t) {
    const size_t d = Digits(pos_);
    if (d == e_.size() || e_[d] != u'd') {
      onlyGroups_ = false;
      t.kind = d == pos_ ? TokenKind::Invalid : TokenKind::Number;
      t.end = pos_ = d == pos_ ? pos_ + 1 : d;
      return t;
    }
    if (tree_.terms.size() == tree_.maxTerms) return Refuse(t);
    TermText term = BeginTerm(d, d + 1);
    size_t end = d + 1 + term.right.size();
    if (end < e_.size() && e_[end] == u'd') return Refuse(t);
    if (tree_.grammar == Grammar::GroupsWithCriticals && onlyGroups_ && end < e_.size() && e_[end] == u'@') {
      const size_t r = end;
      end = Digits(end + 1);
      term.options = e_.substr(r, end - r);
    }
    return FinishTerm(std::move(term), end, t);
  }

  ExpressionTree& tree_;
  std::u16string_view e_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool onlyGroups_ = true;  // nothing but groups read so far
};

// Recursive descent with the depth bounded: + - and "//" (ceiling division of the running sum),
// then * / %, then ^ (right-associative), then parentheses, signed numbers and terms.
class Parser {
 public:
  explicit Parser(ExpressionTree& tree) : tree_(tree), lexer_(tree) {
    tree_.nodes.reserve(8);
    Advance();
  }

  void Parse() {
    Expression();
    tree_.parsed = !failed_ && token_.kind == TokenKind::End;
    if (!tree_.parsed) tree_.nodes.clear();
    // Every term is rolled even when the arithmetic around them fails, as the dice show.
    if (tree_.grammar != Grammar::Arithmetic)
      while (token_.kind != TokenKind::End && !tree_.refused) Advance();
    tree_.endDepth = lexer_.depth();
  }

 private:
  void Advance() { token_ = lexer_.Next(); }
  bool AtOperator(Operator op) const { return token_.kind == TokenKind::Operator && token_.op == op; }

  std::int32_t Add(Node node) {
    tree_.nodes.push_back(node);
    return static_cast<std::int32_t>(tree_.nodes.size() - 1);
  }
  std::int32_t Binary(Operator op, std::int32_t left, std::int32_t right) {
    return Add({.kind = NodeKind::Binary, .op = op, .first = left, .second = right});
  }

  std::int32_t Expression() {
    std::int32_t sum = Term();
    while (!failed_) {
      if (AtOperator(Operator::CeilingDivide)) {
        Advance();
        const std::int32_t operand = Power();
        sum = Binary(Operator::CeilingDivide, sum, operand);
      } else if (AtOperator(Operator::Add) || AtOperator(Operator::Subtract)) {
        const Operator op = token_.op;
        Advance();
        const std::int32_t operand = Term();
        sum = Binary(op, sum, operand);
      } else {
        break;
      }
    }
    return sum;
  }

  std::int32_t Term() {
    std::int32_t product = Power();
    while (!failed_ && (AtOperator(Operator::Multiply) || AtOperator(Operator::Divide) || AtOperator(Operator::Remainder))) {
      const Operator op = token_.op;
      Advance();
      const std::int32_t operand = Power();
      product = Binary(op, product, operand);
    }
    return product;
  }

  std::int32_t Power() {
    if (++depth_ > kMaxExpressionDepth) failed_ = true;
    std::int32_t base = failed_ ? -1 : Factor();
    if (!failed_ && AtOperator(Operator::Power)) {
      Advance();
      const std::int32_t exponent = Power();
      base = Binary(Operator::Power, base, exponent);
    }
    --depth_;
    return base;
  }

  std::int32_t Factor() {
    if (token_.kind == TokenKind::Open) {
      Advance();
      const std::int32_t inner = Expression();
      if (failed_ || token_.kind != TokenKind::Close) {
        failed_ = true;
        return -1;
      }
      Advance();
      return Add({.kind = NodeKind::Parentheses, .first = inner});
    }
    return Atom();
  }

  // A number with its sign, or a term with one.
  std::int32_t Atom() {
    const size_t start = token_.start;
    std::optional<Operator> sign;
    if (AtOperator(Operator::Add) || AtOperator(Operator::Subtract)) {
      sign = token_.op;
      Advance();
    }
    if (token_.kind == TokenKind::Number) {
      const std::u16string_view digits = tree_.text.substr(sign ? start + 1 : start, token_.end - start - (sign ? 1 : 0));
      // Out of range leaves the value alone: a number too large for any float fails, one too
      // small to tell from 0 is 0.
      long double value = 0;
      const bool wholePart = std::any_of(digits.begin(), std::find(digits.begin(), digits.end(), u'.'),
                                         [](char16_t c) { return c != u'0'; });
      if (ReadNumberText(tree_.text.substr(start, token_.end - start), value) != std::errc() && wholePart) {
        failed_ = true;
        return -1;
      }
      Advance();
      return Add({.kind = NodeKind::Number, .value = value});
    }
    if (token_.kind == TokenKind::Term) {
      const std::int32_t term = Add({.kind = NodeKind::Term, .first = static_cast<std::int32_t>(tree_.terms.size() - 1)});
      Advance();
      return sign ? Add({.kind = NodeKind::Sign, .op = *sign, .first = term}) : term;
    }
    failed_ = true;
    return -1;
  }

  ExpressionTree& tree_;
  Lexer lexer_;
  Token token_;
  int depth_ = 0;
  bool failed_ = false;
};

// In the order of TermKind.
constexpr std::u16string_view kTermKindNames[] = {u"dice", u"decimal", u"labelled", u"power",
                                                  u"pool", u"successes", u"draw",   u"host"};
static_assert(std::size(kTermKindNames) == static_cast<size_t>(TermKind::Host) + 1);

std::u16string_view OperatorName(Operator op) {
  if (op == Operator::CeilingDivide) return u"//";
  const auto* o = std::find_if(std::begin(kOperators), std::end(kOperators), [op](const OperatorCharacter& c) { return c.op == op; });
  return {&o->c, 1};
}

constexpr std::u16string_view kPowerRollWords[] = {u"zr", u"r",   u"k",   u"gr",  u"gk",  u"gzr",
                                                   u"rc", u"kc",  u"zrc", u"grc", u"gkc", u"gzrc"};

bool IsPowerRollWord(std::u16string_view lowerWord) {
  return std::find(std::begin(kPowerRollWords), std::end(kPowerRollWords), lowerWord) != std::end(kPowerRollWords);
}

// A character as a regular expression would match it literally inside a class.
std::string ClassCharacter(char16_t c) {
  const char ascii = static_cast<char>(c);
  return std::string(std::string_view(R"(\^-[])").find(ascii) != std::string_view::npos ? 1 : 0, '\\') + ascii;
}

}  // namespace

std::string RollStartPattern(bool bareD) {
  std::string signs = "[" + ClassCharacter(u'(');
  std::string followers = R"([\s)";
  for (const OperatorCharacter& o : kOperators) {
    if (o.op == Operator::Add || o.op == Operator::Subtract) signs += ClassCharacter(o.c);
    followers += ClassCharacter(o.c);
  }
  std::string words;
  for (const std::u16string_view word : kPowerRollWords) words += (words.empty() ? "" : "|") + std::string(word.begin(), word.end());
  std::string pattern = signs + "]*(\\d|(" + words + ")\\d|d\\d";
  if (bareD) pattern += "|d(" + followers + "@<>=)]|$)";
  return pattern + ")";
}

TermKind TermKindOf(const TermText& t) {
  const std::u16string word = AsciiLowerCase(t.word);
  const bool left = !t.left.empty();
  const bool right = !t.right.empty();
  if (word == u"d") return TermKind::DiceGroup;
  if (left && right && word == u".") return TermKind::Decimal;
  if (left && word.size() == 1 && !IsAsciiLetter(word[0])) return TermKind::Labelled;
  if (!left && IsPowerRollWord(word)) return TermKind::PowerRoll;
  if (left && (word == u"r" || word == u"dx")) return TermKind::Pool;
  if (left && right && word == u"s") return TermKind::SuccessCount;
  if (left && right && word == u"c") return TermKind::Draw;
  return TermKind::Host;
}

ExpressionTree ParseExpression(std::u16string_view text, Grammar grammar, size_t maxTerms) {
  ExpressionTree tree;
  tree.text = text;
  tree.grammar = grammar;
  tree.maxTerms = maxTerms;
  Parser(tree).Parse();
  return tree;
}

std::u16string DumpExpression(const ExpressionTree& tree) {
  if (!tree.parsed || tree.refused || tree.nodes.empty()) return u"error";
  const auto quoted = [](std::u16string& out, std::u16string_view text) { out.append(u" \"").append(text).append(u"\""); };
  // Written front to back from a stack of nodes and closing texts, so deep trees need no recursion.
  struct Item {
    std::int32_t node;          // -1: text only
    std::u16string_view text;
  };
  std::vector<Item> stack{{static_cast<std::int32_t>(tree.nodes.size() - 1), {}}};
  std::u16string out;
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (item.node < 0) {
      out += item.text;
      continue;
    }
    const Node& n = tree.nodes[static_cast<size_t>(item.node)];
    switch (n.kind) {
      case NodeKind::Number:
        out += FormatNumber(n.value);
        break;
      case NodeKind::Term: {
        const TermText& t = tree.terms[static_cast<size_t>(n.first)];
        out.append(u"(").append(kTermKindNames[static_cast<size_t>(TermKindOf(t))]);
        quoted(out, t.left);
        quoted(out, t.word);
        quoted(out, t.right);
        if (!t.options.empty()) quoted(out, t.options);
        out += u")";
        break;
      }
      case NodeKind::Sign:
        out += n.op == Operator::Subtract ? u"(neg " : u"(pos ";
        stack.push_back({-1, u")"});
        stack.push_back({n.first, {}});
        break;
      case NodeKind::Binary:
        out.append(u"(").append(OperatorName(n.op)).append(u" ");
        stack.push_back({-1, u")"});
        stack.push_back({n.second, {}});
        stack.push_back({-1, u" "});
        stack.push_back({n.first, {}});
        break;
      case NodeKind::Parentheses:
        out += u"(paren ";
        stack.push_back({-1, u")"});
        stack.push_back({n.first, {}});
        break;
    }
  }
  return out;
}

std::optional<long double> EvaluateExpression(const ExpressionTree& tree, std::span<const long double> termValues) {
  if (!tree.parsed || tree.refused || tree.nodes.empty() || termValues.size() != tree.terms.size()) return std::nullopt;
  // Most expressions are a handful of nodes: their values stay on the stack.
  std::array<long double, 32> few;
  std::vector<long double> many(tree.nodes.size() > few.size() ? tree.nodes.size() : 0);
  long double* const values = many.empty() ? few.data() : many.data();
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const Node& n = tree.nodes[i];
    long double& v = values[i];
    switch (n.kind) {
      case NodeKind::Number:
        v = n.value;
        break;
      case NodeKind::Term:
        v = termValues[static_cast<size_t>(n.first)];
        if (!std::isfinite(v)) return std::nullopt;
        if (v == 0) v = 0;  // no negative zero
        break;
      case NodeKind::Sign: {
        // A sign stands only before an unsigned number.
        const long double operand = values[static_cast<size_t>(n.first)];
        if (operand < 0) return std::nullopt;
        v = n.op == Operator::Subtract && operand != 0 ? -operand : operand;
        break;
      }
      case NodeKind::Parentheses:
        v = values[static_cast<size_t>(n.first)];
        break;
      case NodeKind::Binary: {
        const long double a = values[static_cast<size_t>(n.first)];
        const long double b = values[static_cast<size_t>(n.second)];
        switch (n.op) {
          case Operator::Add: v = a + b; break;
          case Operator::Subtract: v = a - b; break;
          case Operator::Multiply: v = a * b; break;
          case Operator::Divide:
            if (b == 0) return std::nullopt;
            v = a / b;
            break;
          case Operator::Remainder:
            if (b == 0) return std::nullopt;
            v = a - b * std::trunc(a / b);
            break;
          case Operator::Power: v = std::pow(a, b); break;
          case Operator::CeilingDivide: {
            const long double quotient = std::ceil(a / b);
            if (b == 0 || !(quotient >= std::numeric_limits<std::int32_t>::min() &&
                            quotient <= std::numeric_limits<std::int32_t>::max()))
              return std::nullopt;
            v = quotient;
            break;
          }
        }
        break;
      }
    }
  }
  const long double result = values[tree.nodes.size() - 1];
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

}  // namespace zr2
