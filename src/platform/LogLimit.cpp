#include "platform/LogLimit.h"

#include "platform/Platform.h"

namespace zr2::platform {

std::optional<std::string> LogLimit::Admit(std::string line, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!started_ || now - windowStart_ >= window_) {
    started_ = true;
    windowStart_ = now;
    inWindow_ = 0;
  }
  if (inWindow_ >= burst_) {
    ++heldBack_;
    return std::nullopt;
  }
  ++inWindow_;
  if (heldBack_ > 0) {
    line += " (" + std::to_string(heldBack_) + " more not logged before this)";
    heldBack_ = 0;
  }
  return line;
}

void LogLimit::Log(std::string line) {
  if (std::optional<std::string> admitted = Admit(std::move(line))) platform::Log(*admitted);
}

}  // namespace zr2::platform
