/*
 * Reads and writes plain decimal integers. ReadDecimal is the shared digit loop, and each caller
 * picks its own rule for digits past the limit. ReadLeadingInteger adds a sign and clamps an
 * oversized run, while ReadPlainInteger adds a sign and rejects anything that is not exactly one
 * int32. FormatInteger writes std::to_string's digits as UTF-16.
 */
#include "text/IntegerText.h"

#include <algorithm>
#include <limits>
#include <string>

#include "text/Tokens.h"

namespace zr2 {

std::u16string FormatInteger(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::int64_t> ReadDecimal(std::u16string_view text, std::size_t& pos, std::int64_t limit, OverLimit rule) {
  std::int64_t value = 0;
  bool over = false;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    // The test below checks value > limit / 10 first, so value * 10 is at most limit when the
    // subtraction is compared; with limit 100, value 10 and digit 1 give 100 > 99, so the run is
    // over.
    const int digit = text[pos] - u'0';
    // value * 10 + digit > limit, asked without overflowing.
    if (over || value > limit / 10 || value * 10 > limit - digit)
      over = true;
    else
      value = value * 10 + digit;
  }
  // Digits after the overflow are still consumed, so pos always ends past the whole run.
  if (!over) return value;
  if (rule == OverLimit::Saturate) return limit + 1;
  return std::nullopt;
}

std::int32_t ReadLeadingInteger(std::u16string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Any run past the 32-bit range clamps to its end.
  const std::int64_t value = *ReadDecimal(text, i, std::int64_t{1} << 32, OverLimit::Saturate);
  // An oversized run reads as 2^32 + 1, which clamps to INT32_MAX or INT32_MIN; a lone sign or no
  // digits reads 0.
  return ClampToInt32(negative ? -value : value);
}

std::optional<std::int32_t> ReadPlainInteger(std::u16string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // A lone sign or empty text is not a number.
  if (i == text.size()) return std::nullopt;
  // 2^31 is read for -2^31.
  const std::optional<std::int64_t> value = ReadDecimal(text, i, std::int64_t{1} << 31, OverLimit::Refuse);
  // Anything after the digits, such as "12a" or a trailing space, rejects the whole text.
  if (!value || i != text.size()) return std::nullopt;
  const std::int64_t signedValue = negative ? -*value : *value;
  // Of the 2^31 readings, only -2^31 survives; +2^31 differs from its clamp and is refused.
  if (signedValue != ClampToInt32(signedValue)) return std::nullopt;
  return static_cast<std::int32_t>(signedValue);
}

}  // namespace zr2
