// The party registration written by the entry decides what the table words mean.
#include <gtest/gtest.h>

#include <string>

#include "DiceHelpers.h"
#include "commands/TableCommand.h"
#include "host/ChannelSettings.h"

namespace zr2 {
namespace {

using test::D6s;
using test::Rolled;

// A fresh view of the store is opened for each read, so it sees what an earlier command wrote for
// that channel.
PartyRegistration Party(test::TestFolder& folder, std::u16string_view channel) {
  return ReadPartyRegistration(*folder.engine().Store().OpenView(), channel);
}

TEST(RegisteredScenario, ViceCityPartyMakesDollarAndTrapWordsViceCity) {
  test::TestFolder folder;
  // The registration names ヴァイスシティ, so "$" and "trap" on #t then mean Vice City tables.
  const std::string reply = folder.Call("RegMistEE", {"taro #t #遭遇表登録 ヴァイスシティ Lv3.45 3人 F1"});
  // Both "(none)" and an empty reply mean nothing was answered, so either would mean the
  // registration was not made.
  ASSERT_NE(reply, "(none)");
  ASSERT_NE(reply, "");

  const PartyRegistration party = Party(folder, u"#t");
  // Under the Vice City registration, "$" takes six dice and answers from the Vice City treasure
  // table.
  EXPECT_EQ(Rolled(D6s({3, 2, 1, 2, 5, 6}), [&](GameCall& call) { return RunTableCommand(call, u"$", party); }),
            "ヴァイスシティ宝物決定表:[3,2,1,2,5+6]醜い劣化品の宝石(220G、精神抵抗Bに成功しないと入手できない)");
  EXPECT_EQ(Rolled(D6s({1, 2}), [&](GameCall& call) { return RunTableCommand(call, u"trap", party); }),
            "落とし穴[探索目標14/発見すれば自動的に避けられる]6m落下。　脱出に1時間かかる");
}

// With nothing registered, "$" falls back to Mist Castle. A bare "trap" answers nothing and takes
// no dice.
TEST(RegisteredScenario, UnregisteredChannelMeansMistCastle) {
  test::TestFolder folder;
  const PartyRegistration party = Party(folder, u"#t");
  EXPECT_EQ(Rolled(D6s({6, 1, 1}), [&](GameCall& call) { return RunTableCommand(call, u"$", party); }),
            "[ミストキャッスル 宝物 $] : 10G");
  EXPECT_EQ(Rolled({}, [&](GameCall& call) { return RunTableCommand(call, u"trap", party); }), "");
}

}  // namespace
}  // namespace zr2
