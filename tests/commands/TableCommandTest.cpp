#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Cases.h"
#include "TestFolder.h"
#include "characters/Backgrounds.h"
#include "characters/ImpurityFairy.h"
#include "commands/TableCommand.h"
#include "encounters/Encounters.h"
#include "host/ChannelSettings.h"
#include "host/Settings.h"
#include "tables/Hazards.h"
#include "tables/Treasure.h"

namespace zr2 {
namespace {

using test::ScriptedCall;
using test::TestFolder;
using test::U8;
using Roll = std::function<std::u16string(GameCall&)>;

// The dice roll draws when its generator is seeded with seed, sides and faces as a script takes them.
test::DiceList DrawnBy(TestFolder& folder, const Roll& roll, std::uint32_t seed) {
  TRandom generator(seed);
  test::DiceList dice;
  CallOptions options;
  options.generator = &generator;
  options.observer = [](void* context, int n, int value) { static_cast<test::DiceList*>(context)->emplace_back(n, value + 1); };
  options.observerContext = &dice;
  GameCall call(folder.engine(), options);
  roll(call);
  return dice;
}

void Register(TestFolder& folder, std::u16string_view channel, std::u16string_view rule) {
  folder.Set(SettingsFile::Library, channel, u"SupRule", rule);
  folder.Set(SettingsFile::Library, channel, u"SupNin", u"4");
  // Vice City keeps ten times the level.
  folder.Set(SettingsFile::Library, channel, u"SupLv", rule == u"V" ? u"35" : u"3");
}

struct Route {
  std::u16string text;
  std::u16string channel;  // #m, #c, #g, #v (registered) or #none
  Roll expected;           // the call the text must reach; null: nothing answers
};

// The routing rows in their order, with the consequences of that order.
TEST(TableCommand, RoutesEachWordToItsTable) {
  TestFolder folder;
  Register(folder, u"#m", u"M");
  Register(folder, u"#c", u"C");
  Register(folder, u"#g", u"G");
  Register(folder, u"#v", u"V");
  const std::unique_ptr<SettingsView> settings = folder.engine().Store().OpenView();
  const std::vector<Route> routes = {
      // 1: vanish; "ban" is the vanish table, not the 蛮族 encounter.
      {u"van", u"#m", [](GameCall& call) { return RollVanish(call); }},
      {u"BAN", u"#m", [](GameCall& call) { return RollVanish(call); }},
      // 2: LL treasure with an optional sub-table digit.
      {u"tr A", u"#m", [](GameCall& call) { return RollLLTreasure(call, u'A', 0); }},
      {u"Treasure b2", u"#m", [](GameCall& call) { return RollLLTreasure(call, u'b', 2); }},
      {u"tr A7", u"#m", [](GameCall& call) { return RollLLTreasure(call, u'A', 7); }},
      {u"tr AB", u"#m", nullptr},
      {u"tr A12", u"#m", nullptr},
      {u"tr", u"#m", nullptr},
      // 3: "$" signs follow the registered scenario; Vice City takes a modifier.
      {u"$$", u"#m", [](GameCall& call) { return RollMistCastleTreasure(call, 2); }},
      {u"$$", u"#none", [](GameCall& call) { return RollMistCastleTreasure(call, 2); }},
      {u"$", u"#c", [](GameCall& call) { return RollCursedLandTreasure(call, 1); }},
      {u"$$$$", u"#g", [](GameCall& call) { return RollMistGraveTreasure(call, 4); }},
      {u"$$", u"#v", [](GameCall& call) { return RollViceCityTreasure(call, 1); }},
      {u"$$ 3", u"#v", [](GameCall& call) { return RollViceCityTreasure(call, 3); }},
      {u"$$ 0", u"#v", [](GameCall& call) { return RollViceCityTreasure(call, 1); }},
      {u"$$ x", u"#v", [](GameCall& call) { return RollViceCityTreasure(call, 1); }},
      // 4-7: a scenario letter before the signs wins over the registration.
      {u"m$$$", u"#v", [](GameCall& call) { return RollMistCastleTreasure(call, 3); }},
      {u"C$$", u"#m", [](GameCall& call) { return RollCursedLandTreasure(call, 2); }},
      {u"g$", u"#m", [](GameCall& call) { return RollMistGraveTreasure(call, 1); }},
      {u"v$$$", u"#m", [](GameCall& call) { return RollViceCityTreasure(call, 2); }},
      {u"V$ -2", u"#m", [](GameCall& call) { return RollViceCityTreasure(call, -2); }},
      // 8: "$" and a letter A to L is treasure drop, as typed.
      {u"$c", u"#m", [](GameCall& call) { return RollTreasureDrop(call, u"$c"); }},
      {u"$L", u"#m", [](GameCall& call) { return RollTreasureDrop(call, u"$L"); }},
      {u"$M", u"#m", nullptr},
      // 9: backgrounds, three rows unless told.
      {u"live", u"#m", [](GameCall& call) { return BackgroundRows(call, 3); }},
      {u"BIRTH 2", u"#m", [](GameCall& call) { return BackgroundRows(call, 2); }},
      // 10: traps; without a table letter only a Vice City channel answers.
      {u"trap B", u"#m", [](GameCall& call) { return RollTrap(call, u'B'); }},
      {u"trap V", u"#m", [&](GameCall& call) { return RollViceCityTrap(call, ReadPartyRegistration(*settings, u"#m")); }},
      {u"trap", u"#v", [&](GameCall& call) { return RollViceCityTrap(call, ReadPartyRegistration(*settings, u"#v")); }},
      {u"trap", u"#m", nullptr},
      {u"trap", u"#none", nullptr},
      // 11: encounters by scenario key; the way to Cursed Land.
      {u"en C 動物 3 2", u"#m", [](GameCall& call) { return RollScenarioEncounter(call, u"C", u"動物", u"3 2"); }},
      {u"ENEMY M 蛮族 1 2", u"#c", [](GameCall& call) { return RollScenarioEncounter(call, u"M", u"蛮族", u"1 2"); }},
      // 12: "C" is the check of difficulty C, never a Cursed Land encounter.
      {u"C 3 2d6", u"#m", [&](GameCall& call) { return RollScenarioCheck(call, ReadPartyRegistration(*settings, u"#m"), std::nullopt, u'C', u"3 2d6"); }},
      {u"a", u"#v", [&](GameCall& call) { return RollScenarioCheck(call, ReadPartyRegistration(*settings, u"#v"), std::nullopt, u'A', u""); }},
      // 13: scenario and difficulty in one word.
      {u"mB 5", u"#v", [&](GameCall& call) { return RollScenarioCheck(call, ReadPartyRegistration(*settings, u"#v"), u'M', u'B', u"5"); }},
      {u"vc 5 2d6", u"#m", [&](GameCall& call) { return RollScenarioCheck(call, ReadPartyRegistration(*settings, u"#m"), u'V', u'C', u"5 2d6"); }},
      {u"GA 4", u"#m", [&](GameCall& call) { return RollScenarioCheck(call, ReadPartyRegistration(*settings, u"#m"), u'G', u'A', u"4"); }},
      // 14: "F" and "f" are the damage bonus, never the fairy table.
      {u"f", u"#m", [](GameCall& call) { return RollDamageBonus(call); }},
      // 15: general skills; a word that is no number asks for -1.
      {u"ge", u"#m", [](GameCall& call) { return GeneralSkills(call, 1); }},
      {u"formal 3", u"#m", [](GameCall& call) { return GeneralSkills(call, 3); }},
      {u"ip x", u"#m", [](GameCall& call) { return GeneralSkills(call, -1); }},
      // 16: transformations by scenario and by the second number.
      {u"heni 2", u"#m", [](GameCall& call) { return RollCursedLandMutations(call, 2); }},
      {u"変異 2 1", u"#m", [](GameCall& call) { return RollMutationCount(call, 2, 1); }},
      {u"魔神化 2 1", u"#v", [](GameCall& call) { return RollDemonTraits(call, TraitForm::Character, 2).Result; }},
      {u"heni", u"#none", [](GameCall& call) { return RollCursedLandMutations(call, 0); }},
      // 17-22.
      {u"boost", u"#m", [](GameCall& call) { return RollMonsterBoost(call, 1); }},
      {u"強化 3", u"#m", [](GameCall& call) { return RollMonsterBoost(call, 3); }},
      {u"karami", u"#m", [](GameCall& call) { return RollBindLocation(call, 0); }},
      {u"bind 4", u"#m", [](GameCall& call) { return RollBindLocation(call, 4); }},
      {u"fairy ｃ", u"#m", [](GameCall& call) { return FairyMischief(call, u'c'); }},
      {u"fairy", u"#m", nullptr},
      {u"k", u"#m", [](GameCall& call) { return ImpurityRoll(call, 0); }},
      {u"Kegare 2", u"#m", [](GameCall& call) { return ImpurityRoll(call, 2); }},
      {u"curse", u"#m", [](GameCall& call) { return RollCurse(call); }},
      {u"MGK 3", u"#m", [](GameCall& call) { return RollMedals(call, 3); }},
      {u"kunshou", u"#m", [](GameCall& call) { return RollMedals(call, 0); }},
      // 23: any other word is a scenario key.
      {u"xyz 蛮族 1 2", u"#m", [](GameCall& call) { return RollScenarioEncounter(call, u"xyz", u"蛮族", u"1 2"); }},
      {u"G 水辺 3 2", u"#m", [](GameCall& call) { return RollScenarioEncounter(call, u"G", u"水辺", u"3 2"); }},
      {u"M 山岳 3 4", u"#m", [](GameCall& call) { return RollScenarioEncounter(call, u"M", u"山岳", u"3 4"); }},
      {u"xyz", u"#m", nullptr},
      {u"", u"#m", nullptr},
  };
  // The command must draw exactly the dice the table draws, sides included, and answer alike.
  test::ForEachCase(routes, [](const Route& r) { return U8(r.text + u" in " + r.channel); }, [&](const Route& route) {
    const auto command = [&](GameCall& call) {
      return RunTableCommand(call, route.text, ReadPartyRegistration(*settings, route.channel));
    };
    if (!route.expected) {
      ScriptedCall routed({});
      EXPECT_EQ(U8(command(routed)), "");
      EXPECT_EQ(routed.Problem(), "");
      return;
    }
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
      const test::DiceList dice = DrawnBy(folder, route.expected, seed);
      ScriptedCall routed(dice), direct(dice);
      EXPECT_EQ(U8(command(routed)), U8(route.expected(direct))) << "seed " << seed;
      EXPECT_EQ(routed.Problem(), "") << "seed " << seed;
      EXPECT_EQ(direct.Problem(), "") << "seed " << seed;
    }
  });
}

// The routes above compare with the tables' own answers; these show that the arguments matter.
TEST(TableCommand, ArgumentsReachTheTables) {
  TestFolder folder;
  Register(folder, u"#v", u"V");
  const std::unique_ptr<SettingsView> settings = folder.engine().Store().OpenView();
  const auto rolled = [&](std::u16string_view text, const test::DiceList& dice) {
    ScriptedCall scripted(dice);
    const std::u16string answer = RunTableCommand(scripted, text, ReadPartyRegistration(*settings, u"#v"));
    EXPECT_EQ(scripted.Problem(), "") << U8(std::u16string(text));
    return U8(answer);
  };
  EXPECT_EQ(rolled(u"en M 蛮族 1 2", {{6, 1}}), "ミストキャッスル 蛮族遭遇表Lv.1 : ゴブリン(1-341,BT-33)");
  EXPECT_EQ(rolled(u"xyz 蛮族 1 4", {{6, 1}, {6, 1}}), "ミストキャッスル 蛮族遭遇表Lv.1 : コボルド x2 (1-340,BT-32)");
  EXPECT_EQ(rolled(u"mc 9", {}), "ミストキャッスル Lv.9 C判定 目標値: 21");
  EXPECT_EQ(rolled(u"B", {}), "ヴァイスシティLv.3 B判定 目標値: 12");
  const test::DiceList sixDice(6, {6, 1});
  EXPECT_TRUE(rolled(u"$$", sixDice).starts_with("ヴァイスシティ宝物決定表:[1+1,"));
  EXPECT_TRUE(rolled(u"$$ 3", sixDice).starts_with("ヴァイスシティ宝物決定表:[1+3,"));
}

}  // namespace
}  // namespace zr2
