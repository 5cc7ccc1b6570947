// What a roll judged, beside the text that shows it: callers read these flags instead of the marks.
#pragma once

namespace zr2 {

struct Outcome {
  bool success = false;
  bool failure = false;
  bool critical = false;
  bool fumble = false;

  // Several lines or terms: any of them with a flag sets it.
  Outcome& operator|=(const Outcome& other) {
    success |= other.success;
    failure |= other.failure;
    critical |= other.critical;
    fumble |= other.fumble;
    return *this;
  }
  friend Outcome operator|(Outcome a, const Outcome& b) { return a |= b; }
  bool operator==(const Outcome&) const = default;
};

}  // namespace zr2
