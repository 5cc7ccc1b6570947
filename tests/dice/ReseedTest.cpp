// Re-seeding never brings back dice already shown, however close together the re-seeds come.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Cases.h"
#include "TestFolder.h"
#include "entries/Entries.h"
#include "host/Dice.h"
#include "host/EntryFrame.h"
#include "platform/Platform.h"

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

// Back-to-back re-seeds almost always fall into one tick; retries until a pair does.
void ExpectReseedsInOneTickDiffer(Dice& dice, TRandom& generator) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint32_t tick = platform::TickCount();
    dice.Reseed();
    const auto first = Words(generator);
    dice.Reseed();
    const auto second = Words(generator);
    if (platform::TickCount() != tick) continue;
    EXPECT_NE(first, second);
    return;
  }
  FAIL() << "no two re-seeds fell into one millisecond";
}

TEST(Reseed, ReseedsWithinOneMillisecondDiffer) {
  TRandom random;
  Dice dice(random);
  ExpectReseedsInOneTickDiffer(dice, random);

  // The library's generators, lent to calls one after another, do the same.
  GeneratorPool pool;
  for (int call = 0; call < 2; ++call) {
    const GeneratorPool::Lease lease = pool.Borrow();
    Dice leased(lease.generator());
    ExpectReseedsInOneTickDiffer(leased, lease.generator());
  }
}

// A fumble stops after a pair or two, which agree by chance too often to count.
bool Fumbled(const std::string& roll) { return roll.find('\x02') != std::string::npos; }

TEST(Reseed, RepeatedSuccessCountsRollAfresh) {
  test::TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#table]\r\nMode=dx\r\n");
  const std::regex dice(R"(= \[([^\]]+)\])");
  int equalPairs = 0;
  for (int call = 0; call < 300; ++call) {
    const std::string text = folder.Call("RollDice", {"taro #table 5s8**4"});
    std::vector<std::string> rolls;
    for (std::sregex_iterator it(text.begin(), text.end(), dice), end; it != end; ++it) rolls.push_back((*it)[1]);
    ASSERT_EQ(rolls.size(), 4u) << text;
    for (size_t i = 0; i < rolls.size(); ++i)
      for (size_t j = i + 1; j < rolls.size(); ++j) equalPairs += rolls[i] == rolls[j] && !Fumbled(rolls[i]);
  }
  // Unfumbled rolls show ten dice, which agree by chance once in 6^10 pairs; a restarted sequence makes every pair agree.
  EXPECT_LE(equalPairs, 1);
}

// Calls one at a time draw from one sequence; only the rolls that re-seed by design leave it. Seen
// through the dice: a twin of the call's generator that draws what the call drew goes on alike
// unless the call re-seeded its generator (a re-seed also mixes in the generator's next words).
bool CallReseeds(test::TestFolder& folder, const std::string& entry, const std::vector<std::string>& fields) {
  constexpr std::uint32_t kSeed = 20240501;
  TRandom generator(kSeed);
  std::vector<std::pair<int, int>> draws;
  CallOptions options;
  options.generator = &generator;
  options.observer = [](void* context, int n, int value) {
    static_cast<std::vector<std::pair<int, int>>*>(context)->emplace_back(n, value);
  };
  options.observerContext = &draws;
  std::vector<std::string> ansi;
  for (const std::string& field : fields) ansi.push_back(platform::TextToAnsi(test::U16(field)));
  std::vector<const char*> texts;
  for (const std::string& field : ansi) texts.push_back(field.c_str());
  char reply[kReplyCapacity] = {};
  EXPECT_TRUE(CallEntry(folder.engine(), options, entry, texts, reply));
  EXPECT_NE(reply[0], '\0') << "no answer";
  TRandom twin(kSeed);
  for (const auto& [n, value] : draws) twin.GetInteger(static_cast<std::uint32_t>(n));
  return Words(generator) != Words(twin);
}

TEST(Reseed, OnlyTheRollsThatReseedByDesignDoSo) {
  test::TestFolder folder;
  folder.Write("RA2ZOV.ini", "[#table]\r\nMode=dx\r\n[#zr]\r\nMode=zr2\r\n");
  const struct {
    const char* entry;
    std::vector<std::string> fields;
    bool reseeds;
  } cases[] = {
      {"RollDice", {"taro #table 5s8"}, true},
      {"RollDice", {"taro #table 2d6+3>=10"}, false},
      {"RollDice", {"taro #table 3r10"}, false},
      {"RollDice", {"taro #zr r20+5@10"}, false},
      {"Choice", {"taro #table choice[赤,青,黄]"}, false},
      {"ZR2_MakeBirth", {"taro #zr #経歴表"}, true},
      {"ZR2_UpStatus", {"taro #zr #能力上昇3"}, true},
      {"ZR2_UpStatus", {"taro #zr #勇者の証2"}, true},
      {"ZR2_Kegare", {"taro #zr #穢れ表"}, true},
      {"ZR2_Fairy", {"taro #zr #妖精A"}, true},
      {"Calc", {"taro", "#zr", "t@h", "PRIVMSG", "#zr", "#Birth zr2 el"}, true},
      {"Calc", {"taro", "#zr", "t@h", "PRIVMSG", "#zr", "#Make zr2 el"}, false},
      {"Calc", {"taro", "#zr", "t@h", "PRIVMSG", "#zr", "#Table zr2 van"}, false},
  };
  test::ForEachCase(cases, [](const auto& c) { return c.fields.back(); },
                    [&](const auto& c) { EXPECT_EQ(CallReseeds(folder, c.entry, c.fields), c.reseeds); });
}

TEST(Reseed, ScriptedDiceStillOverrideTheSource) {
  test::ScriptedCall scripted({{6, 3}, {6, 4}});
  Dice& dice = scripted.dice();
  dice.Reseed();
  EXPECT_EQ(dice.D6(), 3);
  dice.Reseed();
  EXPECT_EQ(dice.D6(), 4);
  EXPECT_EQ(scripted.Problem(), "");
}

}  // namespace
}  // namespace zr2
