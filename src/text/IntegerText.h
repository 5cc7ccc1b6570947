// Integers written as plain decimal text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zr2 {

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
