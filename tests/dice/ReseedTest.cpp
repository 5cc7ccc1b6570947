// Re-seeding never brings back dice already shown, however close together the re-seeds come.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <regex>

#include "TestFolder.h"
#include "dice/Random.h"
#include "platform/Platform.h"

extern "C" void RollDice(const char* request, char* reply);

namespace zr2 {
namespace {

std::array<std::uint32_t, 8> Words(TRandom& random) {
  std::array<std::uint32_t, 8> words{};
  for (std::uint32_t& word : words) word = random.NextWord();
  return words;
}

TEST(Reseed, TheSameTickNeverRestartsASequence) {
  TRandom random(5489);
  random.Reseed(1000);
  const auto first = Words(random);
  random.Reseed(1000);
  const auto second = Words(random);
  EXPECT_NE(first, second);
  EXPECT_EQ(random.Seed(), 1000u);

  // Two generators in the same state re-seeded alike stay alike: the mix adds no hidden source.
  TRandom a(7), b(7);
  a.Reseed(3);
  b.Reseed(3);
  EXPECT_EQ(Words(a), Words(b));
}

TEST(Reseed, SharedReseedsWithinOneMillisecondDiffer) {
  // Back-to-back calls almost always fall into one tick; retry until a pair does.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint32_t tick = platform::TickCount();
    Reseed();
    const auto first = Words(SharedRandom());
    Reseed();
    const auto second = Words(SharedRandom());
    if (platform::TickCount() != tick) continue;
    EXPECT_NE(first, second);
    return;
  }
  FAIL() << "no two re-seeds fell into one millisecond";
}

// A fumble stops after a pair or two, which agree by chance too often to count.
bool Fumbled(const std::string& roll) { return roll.find('\x02') != std::string::npos; }

TEST(Reseed, RepeatedSuccessCountsRollAfresh) {
  test::TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#table]\r\nMode=dx\r\n");
  const std::regex dice(R"(= \[([^\]]+)\])");
  int calls = 0, equalPairs = 0;
  for (int call = 0; call < 300; ++call) {
    char reply[kReplyCapacity] = {};
    RollDice("taro #table 5s8**4", reply);
    const std::string text = reply;
    std::vector<std::string> rolls;
    for (std::sregex_iterator it(text.begin(), text.end(), dice), end; it != end; ++it) rolls.push_back((*it)[1]);
    ASSERT_EQ(rolls.size(), 4u) << text;
    ++calls;
    for (size_t i = 0; i < rolls.size(); ++i)
      for (size_t j = i + 1; j < rolls.size(); ++j) equalPairs += rolls[i] == rolls[j] && !Fumbled(rolls[i]);
  }
  // Unfumbled rolls show ten dice, which agree by chance once in 6^10 pairs; a restarted sequence makes every pair agree.
  EXPECT_EQ(calls, 300);
  EXPECT_LE(equalPairs, 1);
}

TEST(Reseed, ScriptedDiceStillOverrideTheSource) {
  ScopedDiceScript script({{6, 3}, {6, 4}});
  Reseed();
  EXPECT_EQ(D6(), 3);
  Reseed();
  EXPECT_EQ(D6(), 4);
  EXPECT_EQ(script.Problem(), "");
}

}  // namespace
}  // namespace zr2
