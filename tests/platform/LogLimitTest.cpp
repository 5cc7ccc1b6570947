#include "platform/LogLimit.h"

#include <gtest/gtest.h>

namespace zr2::platform {
namespace {

using namespace std::chrono_literals;

// A burst is logged, the rest of the window held back, and the next line logged says how many were.
TEST(LogLimit, HoldsBackPastTheBurstAndCountsWhatItHeldBack) {
  LogLimit limit(2, 60s);
  const LogLimit::Clock::time_point start{};
  EXPECT_EQ(limit.Admit("a", start), "a");
  EXPECT_EQ(limit.Admit("b", start + 1s), "b");
  EXPECT_EQ(limit.Admit("c", start + 2s), std::nullopt);
  EXPECT_EQ(limit.Admit("d", start + 59s), std::nullopt);
  EXPECT_EQ(limit.Admit("e", start + 60s), "e (2 more not logged before this)");
  EXPECT_EQ(limit.Admit("f", start + 61s), "f");
  EXPECT_EQ(limit.Admit("g", start + 62s), std::nullopt);
  // A failure that comes back after a quiet spell is logged again.
  EXPECT_EQ(limit.Admit("h", start + 1h), "h (1 more not logged before this)");
}

}  // namespace
}  // namespace zr2::platform
