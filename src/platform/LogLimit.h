// Logging failures without flooding the log: a fault hit by every request must not fill the disk,
// and one that comes back after a quiet spell must show again.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace zr2::platform {

class LogLimit {
 public:
  using Clock = std::chrono::steady_clock;
  // At most burst lines in each window; the first line logged after lines were held back counts them.
  explicit LogLimit(unsigned burst = 5, Clock::duration window = std::chrono::minutes(1)) : burst_(burst), window_(window) {}

  // The line to write now (with the count of lines held back before it), or nothing while the limit
  // holds. Any thread.
  std::optional<std::string> Admit(std::string line, Clock::time_point now = Clock::now());
  // Admit, then Log what it lets through.
  void Log(std::string line);

 private:
  const unsigned burst_;
  const Clock::duration window_;
  std::mutex mutex_;
  Clock::time_point windowStart_{};
  unsigned inWindow_ = 0;
  std::uint64_t heldBack_ = 0;
  bool started_ = false;
};

}  // namespace zr2::platform
