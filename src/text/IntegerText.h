// Integers written as plain decimal text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zr2 {

// What a run of digits larger than its use's limit reads as: each use names its own rule.
enum class OverLimit : std::uint8_t {
  Saturate,  // limit + 1, which the caller takes as "too large" or clamps
  Refuse,    // nothing
};

// The one decimal reader: the run of ASCII digits at pos (perhaps none, which reads as 0), its
// value up to limit (0 <= limit < INT64_MAX) and past it as rule says. pos moves past every digit
// of the run either way; a sign is the caller's.
std::optional<std::int64_t> ReadDecimal(std::u16string_view text, std::size_t& pos, std::int64_t limit, OverLimit rule);

// How the Windows profile reader turns a stored text into an integer: an optionally signed leading
// decimal number, 0 when there is none (clamped to 32 bits rather than wrapped).
std::int32_t ReadLeadingInteger(std::u16string_view text);
// The whole text as a signed 32-bit decimal integer.
std::optional<std::int32_t> ReadPlainInteger(std::u16string_view text);
// The one way integers are shown to players.
std::u16string FormatInteger(std::int64_t value);
// A 64-bit value brought into the 32-bit range.
std::int32_t ClampToInt32(std::int64_t value);

}  // namespace zr2
