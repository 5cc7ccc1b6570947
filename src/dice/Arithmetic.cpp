#include "dice/Arithmetic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "dice/Expression.h"
#include "text/IntegerText.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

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

std::optional<long double> EvaluateArithmetic(std::u16string_view text) {
  return EvaluateExpression(ParseExpression(text, Grammar::Arithmetic), {});
}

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
