/*
 * Checks the flood queue by draining it on a simulated clock: Drain asks NextRelease when the next
 * line is due, jumps the clock to that moment, and expects Pop to hand over a line right then. The
 * tests cover three things. The rate is held over any run of lines. Control lines go ahead of
 * replies, and channels, compared without case, take turns. Replies are held back while
 * registration is not done, and a dropped control line never appears.
 */
#include <gtest/gtest.h>

#include <vector>

#include "irc/IrcFloodQueue.h"

namespace zr2chat::irc {
namespace {

using namespace std::chrono_literals;
using Clock = FloodQueue::Clock;

struct Sent {
  std::string line;
  Clock::time_point at;
};

// Drains the queue on a simulated clock that jumps to each release time.
std::vector<Sent> Drain(FloodQueue& queue, Clock::time_point start, bool repliesAllowed = true) {
  std::vector<Sent> sent;
  Clock::time_point now = start;
  // The guard caps the loop at 10000 rounds, so a queue that never runs dry fails the test instead
  // of hanging it.
  for (int guard = 0; guard < 10000; ++guard) {
    const auto release = queue.NextRelease(now, repliesAllowed);
    if (!release) break;
    // A release time earlier than the current clock would mean the queue asked to go back in time.
    EXPECT_GE(*release, now);
    now = *release;
    const auto line = queue.Pop(now, repliesAllowed);
    if (!line) {
      ADD_FAILURE() << "a line due at its release time was not given";
      break;
    }
    sent.push_back({*line, now});
  }
  return sent;
}

TEST(IrcFloodQueue, SendsEverythingInOrderAndNeverMoreThanTheRateInOneSecond) {
  FloodQueue queue(5);
  for (int i = 0; i < 23; ++i) queue.PushReply("#dice", "line " + std::to_string(i));
  const Clock::time_point start{};
  const std::vector<Sent> sent = Drain(queue, start);
  ASSERT_EQ(sent.size(), 23u);
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].line, "line " + std::to_string(i));
  // With a rate of 5, each line and the line five places later must be at least one second apart,
  // so no one-second window holds more than five lines.
  for (size_t i = 0; i + 5 < sent.size(); ++i) EXPECT_GE(sent[i + 5].at - sent[i].at, 1s) << i;
  EXPECT_EQ(sent[4].at, start);           // the first second's lines go at once
  EXPECT_LT(sent.back().at - start, 5s);  // and the rest as fast as the rate allows
  EXPECT_EQ(queue.Waiting(), 0u);
}

TEST(IrcFloodQueue, ProtocolLinesGoFirstAndChannelsTakeTurns) {
  FloodQueue queue(100);
  for (int i = 0; i < 4; ++i) queue.PushReply("#busy", "busy " + std::to_string(i));
  queue.PushReply("#Quiet", "quiet 0");
  queue.PushReply("#quiet", "quiet 1");  // the same channel, whatever the case
  queue.PushControl("PONG :x");
  std::vector<std::string> order;
  for (const Sent& s : Drain(queue, Clock::time_point{})) order.push_back(s.line);
  // Both lines for #Quiet and #quiet count as one channel, so the queue alternates busy and quiet
  // until quiet runs out.
  EXPECT_EQ(order, (std::vector<std::string>{"PONG :x", "busy 0", "quiet 0", "busy 1", "quiet 1", "busy 2", "busy 3"}));
}

TEST(IrcFloodQueue, RepliesWaitForRegistrationAndSurviveAReconnection) {
  FloodQueue queue(10);
  queue.PushReply("#dice", "reply");
  queue.PushControl("NICK old");
  queue.DropControl();  // the connection broke before NICK went out
  queue.PushControl("NICK new");
  // With replies not allowed, only the surviving NICK goes out; the dropped NICK old is gone and
  // the reply stays queued.
  std::vector<Sent> sent = Drain(queue, Clock::time_point{}, false);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].line, "NICK new");
  sent = Drain(queue, Clock::time_point{} + 1s, true);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].line, "reply");
}

}  // namespace
}  // namespace zr2chat::irc
