#include "dice/Arithmetic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "text/IntegerText.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// A number text its caller has checked (sign, digits, ".", exponent). Most numbers in a roll are
// short whole numbers: those are read exactly without the general (and much slower) floating-point
// reader. Out of range leaves value alone.
std::errc ReadNumberText(std::u16string_view text, long double& value) {
  const bool negative = text.starts_with(u'-');
  const size_t digits = negative || text.starts_with(u'+') ? 1 : 0;
  if (text.size() - digits <= 18) {
    size_t end = digits;
    // Eighteen digits always fit.
    const std::optional<std::int64_t> whole = ReadDecimal(text, end, INT64_MAX - 1, OverLimit::Refuse);
    if (whole && end == text.size()) {
      value = static_cast<long double>(negative ? -*whole : *whole);
      return std::errc();
    }
  }
  std::string ascii;
  for (const char16_t c : text.substr(text.starts_with(u'+') ? 1 : 0)) ascii += static_cast<char>(c);
  return std::from_chars(ascii.data(), ascii.data() + ascii.size(), value).ec;
}

// Deep nesting fails instead of exhausting the stack.
constexpr int kMaxDepth = 256;

class Parser {
 public:
  explicit Parser(std::u16string_view text) : text_(text) {}

  std::optional<long double> Evaluate() {
    const long double value = Expression();
    while (pos_ < text_.size() && text_[pos_] <= u' ') ++pos_;
    if (failed_ || pos_ != text_.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  }

 private:
  bool At(char16_t c, size_t offset = 0) const { return pos_ + offset < text_.size() && text_[pos_ + offset] == c; }

  long double Expression() {
    long double sum = Term();
    while (!failed_) {
      if (At(u'/') && At(u'/', 1)) {
        pos_ += 2;
        const long double operand = Power();
        const long double quotient = std::ceil(sum / operand);
        if (operand == 0 || !(quotient >= std::numeric_limits<std::int32_t>::min() &&
                              quotient <= std::numeric_limits<std::int32_t>::max())) {
          failed_ = true;
        } else {
          sum = quotient;
        }
      } else if (At(u'+')) {
        ++pos_;
        sum += Term();
      } else if (At(u'-')) {
        ++pos_;
        sum -= Term();
      } else {
        break;
      }
    }
    return sum;
  }

  long double Term() {
    long double product = Power();
    while (!failed_) {
      if (At(u'*')) {
        ++pos_;
        product *= Power();
      } else if (At(u'/') && !At(u'/', 1)) {
        ++pos_;
        const long double divisor = Power();
        if (divisor == 0)
          failed_ = true;
        else
          product /= divisor;
      } else if (At(u'%')) {
        ++pos_;
        const long double divisor = Power();
        if (divisor == 0)
          failed_ = true;
        else
          product -= divisor * std::trunc(product / divisor);
      } else {
        break;
      }
    }
    return product;
  }

  long double Power() {
    if (++depth_ > kMaxDepth) failed_ = true;
    long double base = failed_ ? 0 : Factor();
    if (!failed_ && At(u'^')) {
      ++pos_;
      base = std::pow(base, Power());
    }
    --depth_;
    return base;
  }

  long double Factor() {
    if (At(u'(')) {
      ++pos_;
      const long double value = Expression();
      if (!At(u')')) {
        failed_ = true;
        return 0;
      }
      ++pos_;
      return value;
    }
    return Number();
  }

  long double Number() {
    const size_t start = pos_;
    if (At(u'+') || At(u'-')) ++pos_;
    const size_t digitsStart = pos_;
    bool wholePart = false;  // a non-zero digit before the point
    for (; pos_ < text_.size() && IsDigit(text_[pos_]); ++pos_) wholePart = wholePart || text_[pos_] != u'0';
    if (pos_ == digitsStart) {
      failed_ = true;
      return 0;
    }
    if (At(u'.')) {
      ++pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    long double value = 0;
    // Out of range leaves value alone: a number too large for any float must fail, not read as 0;
    // one too small to tell from 0 is 0.
    if (ReadNumberText(text_.substr(start, pos_ - start), value) != std::errc() && wholePart) failed_ = true;
    return value;
  }

  std::u16string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool failed_ = false;
};

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

std::optional<long double> EvaluateArithmetic(std::u16string_view text) { return Parser(text).Evaluate(); }

std::optional<long double> ReadDecimalNumber(std::u16string_view text) {
  size_t i = 0, digits = 0;
  const auto digitRun = [&] {
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  digits += digitRun();
  if (i < text.size() && text[i] == u'.') {
    ++i;
    digits += digitRun();
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (digitRun() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  long double value = 0;
  if (ReadNumberText(text, value) != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

WholeNumber ReadWholeNumber(std::u16string_view text) {
  if (const std::optional<std::int32_t> plain = ReadPlainInteger(text)) return {true, *plain};
  const std::optional<long double> value = EvaluateArithmetic(text);
  if (!value) return {};
  const long double truncated = std::trunc(*value);
  if (truncated < std::numeric_limits<std::int32_t>::min() || truncated > std::numeric_limits<std::int32_t>::max())
    return {};
  return {truncated == *value, static_cast<std::int32_t>(truncated)};
}

std::u16string FormatNumber(long double value) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  if (value == 0) return u"0";
  char buffer[64];
  // Whole numbers of up to 15 digits print as they are, as the general form below would print them.
  if (std::abs(value) < 1e15L && value == std::trunc(value)) {
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value)).ptr;
    return std::u16string(buffer, end);
  }
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  // buffer reads [-]d.ddddddddddddddde[+-]x..., locale-independent.
  std::string text(buffer, written.ptr);
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= -5 && exponent < 15) {
    if (exponent >= 0) {
      const size_t integerDigits = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= integerDigits) {
        out += digits + std::string(integerDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
      }
    } else {
      out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  }
  return Widen(out);
}

std::u16string ArithmeticText(long double value) {
  std::u16string text = FormatNumber(value);
  if (text.find(u'E') == std::u16string::npos || !std::isfinite(value)) return text;
  // The shortest fixed form that reads back as the same value; the widest long double takes
  // under 5,000 digits either side of the point.
  std::string digits(5200, '\0');
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  if (error != std::errc()) return text;
  digits.resize(static_cast<size_t>(end - digits.data()));
  return Widen(digits);
}

}  // namespace zr2
