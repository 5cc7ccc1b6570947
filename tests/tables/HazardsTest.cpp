/*
 * Checks the hazard and mutation rolls by giving each one scripted dice and comparing the reply
 * text, usually one table per test. Most tests pass Rolled the draws a case expects, and sometimes
 * a TestFolder whose data files replace or fill rows. ForEachCase runs each row of a case table,
 * labelled by its expected text or its input. The demon trait tests drive a ScriptedCall directly
 * so they can read both the text and the Bonus. Several tests split replies of many lines with
 * Lines to count the CR LF separated entries.
 */
#include "tables/Hazards.h"

#include <set>

#include "Cases.h"
#include "DiceHelpers.h"
#include "host/ChannelSettings.h"

namespace zr2 {
namespace {

using test::D6s;
using test::ForEachCase;
using test::Join;
using test::Rolled;
using test::ScriptedCall;
using test::U8;

// The draws the roll should take, as sides and face pairs, and the reply expected from them.
struct Case {
  std::vector<std::pair<int, int>> dice;
  std::string expected;
};

// Splits at each CR LF. A text ending in CR LF yields a trailing empty entry and an empty text
// yields one empty entry; the line counts below rely on both.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

TEST(Trap, RowsRollTheirNumbers) {
  test::TestFolder folder;
  // These rows replace B-1 and C-6 and add a B-5 row whose text is ?; the C-6 text has a {} slot
  // that its 2d6+4 roll fills.
  folder.WriteData("traps.tsv", {"B\t1\t-\tB-1の罠", "C\t6\t2d6+4\tC-6の罠、{} 点", "B\t5\t2d6+8,2d6+8\t?"});
  struct TrapCase {
    char16_t table;
    Case c;
  };
  // The first die picks the row. For the folder's C-6 row, 3 + 4 + 4 = 11 fills the slot. For B-5
  // each 2d6+8 is still rolled: 1 + 2 + 8 = 11 and 3 + 4 + 8 = 15. A lowercase letter is accepted,
  // and D gives an empty text without a draw.
  const TrapCase cases[] = {
      {u'A', {D6s({1, 3, 4}), "毒針が突き出る、解除挑戦者が 7 点の毒属性魔法ダメージを受ける。"}},
      {u'a', {D6s({4}), "落とし穴に落ちる。深さ5m。15点の落下ダメージを受ける。"}},
      {u'C', {D6s({5, 1, 1, 6, 6, 2, 3, 4, 5}),
              "毒矢が２本飛んでくる。解除挑戦者に 10 点と、その他誰か一人に 20 点の物理ダメージ。さらに生命抵抗を行い、"
              "解除目標値に届かない場合は解除挑戦者なら 5 点、もう一人なら 9 点の毒ダメージを追加で与える。"}},
      {u'B', {D6s({1}), "B-1の罠"}},
      {u'C', {D6s({6, 3, 4}), "C-6の罠、11 点"}},
      // A row whose text nobody has still rolls its numbers, shown after the marker.
      {u'B', {D6s({5, 1, 2, 3, 4}), "〈未収録:トラップ表B 5〉(11, 15)"}},
      {u'D', {{}, ""}},
  };
  ForEachCase(cases, [](const TrapCase& c) { return c.c.expected; }, [&](const TrapCase& c) {
    EXPECT_EQ(Rolled(folder, c.c.dice, [&](GameCall& call) { return RollTrap(call, c.table); }), c.c.expected);
  });
}

class ViceCityTrap : public testing::Test {
 protected:
  // Stores the level as SupLv in the #vc section of the library settings, where
  // ReadPartyRegistration in Roll reads it back.
  void Register(int level) { folder_.Set(SettingsFile::Library, u"#vc", u"SupLv", test::U16(std::to_string(level))); }
  // Each face becomes a six-sided draw. The registration is read again on every call, so a level
  // set just before takes effect.
  std::string Roll(const std::vector<int>& faces) {
    std::vector<std::pair<int, int>> dice;
    for (int face : faces) dice.emplace_back(6, face);
    const PartyRegistration party = ReadPartyRegistration(*folder_.engine().Store().OpenView(), u"#vc");
    return Rolled(dice, [&](GameCall& call) { return RollViceCityTrap(call, party); });
  }
  test::TestFolder folder_;
};

TEST_F(ViceCityTrap, PowerAndTargetsFollowTheRegisteredLevel) {
  // 大岩 with a 2 shows the targets c and f and 2 + twice the power.
  const struct {
    int level;
    std::string expected;
  } cases[] = {
      {35, "大岩[探索目標10/解除目標12]10点の物理ダメージ"},
      {0, "大岩[探索目標0/解除目標2]2点の物理ダメージ"},
      {36, "大岩[探索目標12/解除目標14]10点の物理ダメージ"},
      {25, "大岩[探索目標9/解除目標11]8点の物理ダメージ"},
      {10, "大岩[探索目標8/解除目標10]4点の物理ダメージ"},
      {5, "大岩[探索目標0/解除目標2]4点の物理ダメージ"},
      {100, "大岩[探索目標14/解除目標16]22点の物理ダメージ"},
      {-7, "大岩[探索目標0/解除目標2]2点の物理ダメージ"},
  };
  // Level 100 gives 2 + 2 × 10 = 22, so its power is 10. Levels 5 and 10 share power 1 but not
  // their targets, and -7 reads like 0.
  ForEachCase(cases, [](const auto& c) { return c.level; }, [&](const auto& c) {
    Register(c.level);
    // The 5 picks 大岩 and 1 + 1 = 2 is its roll.
    EXPECT_EQ(Roll({5, 1, 1}), c.expected);
  });
}

TEST_F(ViceCityTrap, KindsAtLevelThreeAndAHalf) {
  // Level 35 gives power 4, as 2 + 2 × 4 = 10 for 大岩 shows. The pushed rolls below build on it: 大岩
  // 19 + 8 = 27, 仕掛け矢 14 + 4 = 18, and an unpushed 9 + 4 = 13.
  Register(35);
  EXPECT_EQ(Roll({1, 2}), "落とし穴[探索目標14/発見すれば自動的に避けられる]6m落下。　脱出に1時間かかる");
  EXPECT_EQ(Roll({2, 4}), "魔法攻撃[探索目標12/解除目標14]魔力7のポイズンクラウド(毒属性/6Rの間手番終了時3ダメージ/抵抗消滅)が飛んでくる");
  EXPECT_EQ(Roll({3, 3, 4}), "酸噴射[探索目標12/解除目標12]11点の毒ダメージと鎧の防護点-1 修理は基本取引価格の1割+7日、売却価格は4割になる");
  EXPECT_EQ(Roll({4, 1, 3, 4, 5}), "麻痺ガス[探索目標12/解除目標12]11点の毒ダメージ(達成値12)と5時間の間命中回避-2");
  EXPECT_EQ(Roll({4, 5, 1, 1}),
            "昏倒ガス[探索目標12/解除目標12]6点の毒ダメージ(達成値12)を受けて生命抵抗(目標12)を行い失敗すると1時間昏倒して起きない");
  EXPECT_EQ(Roll({4, 6, 1, 2, 3}), "出血ガス[探索目標12/解除目標12]14点の毒ダメージ(達成値12)");
  // Big rolls are pushed further: 11 counts 19, 10 counts 14.
  EXPECT_EQ(Roll({5, 5, 6}), "大岩[探索目標10/解除目標12]27点の物理ダメージ");
  EXPECT_EQ(Roll({6, 4, 6}), "仕掛け矢[探索目標10/解除目標10]18点の物理ダメージ");
  EXPECT_EQ(Roll({6, 4, 5}), "仕掛け矢[探索目標10/解除目標10]13点の物理ダメージ");
}

TEST(Curse, FirstDiePicksTheGroupSecondTheCell) {
  test::TestFolder folder;
  // The folder gives cells 3-4/2 and 5-6/1; the other cells keep their built-in text.
  folder.WriteData("curses.tsv", {"3-4\t2\t[呪い3-4/2]", "5-6\t1\t[呪い5-6/1]"});
  // A first die of 3 or 4 lands in group 3-4, so [3,2] and [4,2] read the same folder row.
  const Case cases[] = {
      {D6s({1, 1}), "[1,1] -> [睡眠障害]睡眠可能時間が3時間になる"},
      {D6s({2, 6}), "[2,6] -> [穢れ]1点の穢れを一時的に得る"},
      {D6s({6, 6}), "[6,6] -> [風呂に入る機会を逃さない]"},
      {D6s({3, 2}), "[3,2] -> [呪い3-4/2]"},
      {D6s({4, 2}), "[4,2] -> [呪い3-4/2]"},
      {D6s({5, 1}), "[5,1] -> [呪い5-6/1]"},
  };
  ForEachCase(cases, &Case::expected,
              [&](const Case& c) { EXPECT_EQ(Rolled(folder, c.dice, [](GameCall& call) { return RollCurse(call); }), c.expected); });
}

TEST(Vanish, RollIsRightAlignedInTwoCharacters) {
  // The two dice are summed and right-aligned in two characters: 1 + 1 shows as [ 2] and 4 + 6 as
  // [10]. Sums of 7 and 9 share one text, as do 10 and 12.
  const Case cases[] = {
      {D6s({1, 1}), "バニッシュ表：[ 2] バーサークする。命中+2/回避-2"},
      {D6s({3, 4}), "バニッシュ表：[ 7] 18Rの間、命中/回避/行使判定に-1"},
      {D6s({4, 5}), "バニッシュ表：[ 9] 18Rの間、命中/回避/行使判定に-1"},
      {D6s({4, 6}), "バニッシュ表：[10] 逃げ去る。不可能なら1R一切行動不能"},
      {D6s({6, 6}), "バニッシュ表：[12] 逃げ去る。不可能なら1R一切行動不能"},
  };
  ForEachCase(cases, &Case::expected,
              [](const Case& c) { EXPECT_EQ(Rolled(c.dice, [](GameCall& call) { return RollVanish(call); }), c.expected); });
}

TEST(BindLocation, UnlistedNumbersMeanTheArm) {
  const std::string arm = "腕や手：武器側の手なら命中が-2/盾側の手なら盾が使用不能になる。";
  // A location of 0 draws one die and shows it. Any other number, even 9 or -2, is used as given
  // with no draw.
  EXPECT_EQ(Rolled(D6s({4}), [](GameCall& call) { return RollBindLocation(call, 0); }), "[4] 足：(絡み武器が手放されても)移動ができなくなり、回避に-2。");
  EXPECT_EQ(Rolled({}, [](GameCall& call) { return RollBindLocation(call, 1); }), "[1] 頭や顔：「牙」や「噛みつき」、「魔法の行使」「ブレス」に-2の修正");
  EXPECT_EQ(Rolled({}, [](GameCall& call) { return RollBindLocation(call, 3); }), "[3] " + arm);
  EXPECT_EQ(Rolled({}, [](GameCall& call) { return RollBindLocation(call, 9); }), "[9] " + arm);
  EXPECT_EQ(Rolled({}, [](GameCall& call) { return RollBindLocation(call, -2); }), "[-2] " + arm);
}

TEST(DemonTraits, RepeatedCellsAreRedrawnAndPartsNamed) {
  // Ten faces for two traits; the test expects Problem() to report nothing after the roll.
  ScriptedCall script(D6s({1, 2, 3, 1, 1, 2, 2, 1, 6, 6}));
  // Monster form marks 狂気の肉体 as calculated and returns a Bonus of 1, where the character form test
  // below returns 0.
  const BonusAndNote memo = RollDemonTraits(script, TraitForm::Monster, 2);
  EXPECT_EQ(script.Problem(), "");
  EXPECT_EQ(U8(memo.Result),
            "[1,2]狂気の肉体:背中(計算済)\r\n[2,1]腕が生える:左足の甲(腕が生えた部位の主動作回数に+1)\r\n");
  EXPECT_EQ(memo.Bonus, 1);
}

// 魔神の影 complete, 魔神の再生 known by its name only.
void WriteDemonTraits(const test::TestFolder& folder) {
  // Row 3-4/3 has every field. Row 3-4/4 has only its name, with ? for both effect columns, so
  // rolls show a marker for it.
  folder.WriteData("demon_traits.tsv",
                   {"3-4\t3\t魔神の影\t0\t(魔神化+1/影が伸びる)\t(影が伸びる)", "3-4\t4\t魔神の再生\t0\t?\t?"});
}

TEST(DemonTraits, CharacterFormAndMissingEffect) {
  test::TestFolder folder;
  WriteDemonTraits(folder);
  // The character form shows the first effect column, 魔神化 part included. MonsterBoost shows the
  // second, which has no 魔神化 part for 魔神の影.
  ScriptedCall script(D6s({4, 1, 3, 3, 3, 4}), folder);
  const BonusAndNote memo = RollDemonTraits(script, TraitForm::Character, 3);
  EXPECT_EQ(script.Problem(), "");
  EXPECT_EQ(U8(memo.Result),
            "[4,1]羽根が生える(魔神化+2/飛行を得る)\r\n[3,3]魔神の影(魔神化+1/影が伸びる)\r\n"
            "[3,4]魔神の再生〈未収録:魔神化表 3-4/4〉\r\n");
  EXPECT_EQ(memo.Bonus, 0);
}

TEST(DemonTraits, CountIsLimitedToEighteenDistinctCells) {
  test::TestFolder folder;
  // 18, 30 and -1 all give 18 lines on distinct cells; -1 keeps its low byte 255, which is more
  // than the 18 cells allow. Counts 0 and 256 both have a low byte of 0 and give an empty text.
  for (int count : {18, 30, -1}) {
    GameCall call(folder.engine(), {});
    const std::vector<std::string> lines = Lines(U8(RollDemonTraits(call, TraitForm::Monster, count).Result));
    ASSERT_EQ(lines.size(), 19u) << count;  // 18 lines and the empty text after the last break
    std::set<std::string> cells;
    // The key is the text before the first ], such as [1,2, so two lines on one cell would
    // collapse into one set entry.
    for (size_t i = 0; i < 18; ++i) cells.insert(lines[i].substr(0, lines[i].find(']')));
    EXPECT_EQ(cells.size(), 18u);
  }
  // Only the low 8 bits of the count are used.
  for (int count : {0, 256}) EXPECT_EQ(Rolled({}, [&](GameCall& call) { return RollDemonTraits(call, TraitForm::Monster, count).Result; }), "");
}

TEST(MonsterBoost, CountersFromRollsAndTraits) {
  test::TestFolder folder;
  WriteDemonTraits(folder);
  // Each case joins the trait faces before the count dice, yet the reply lists the count dice line
  // first. A count of 0 or below draws nothing.
  const struct {
    int count;
    Case c;
  } cases[] = {
      {2, {Join(D6s({4, 1, 6, 6}), D6s({3, 5})),
           "[3,5]HP,MP+10/命中+3/回避力+1\r\n[4,1]羽根が生える(飛行を得る。該当部位のHPがなくなったら失われる)\r\n"
           "[6,6]魔神の指先(魔神化+1/[補]MPlvの半分消費/射程10m/起点・lv点の呪い属性ダメージ/R1回まで)"}},
      // 狂気の肉体 adds one to hit, damage and evasion.
      {1, {Join(D6s({2, 2, 1, 1}), D6s({1})), "[1]HP,MP+5/命中+2/弱点値+3/打撃点+1/回避力+1\r\n[2,2]狂気の肉体:頭頂部(計算済)"}},
      {3, {Join(D6s({4, 1, 6, 6, 3, 3}), D6s({2, 4, 6})),
           "[2,4,6]HP,MP+15/命中+3/生命・精神抵抗+2/打撃点+3/防護点+3\r\n"
           "[4,1]羽根が生える(飛行を得る。該当部位のHPがなくなったら失われる)\r\n"
           "[6,6]魔神の指先(魔神化+1/[補]MPlvの半分消費/射程10m/起点・lv点の呪い属性ダメージ/R1回まで)\r\n"
           "[3,3]魔神の影(影が伸びる)"}},
      // The monster form has markers of its own.
      {1, {Join(D6s({3, 4}), D6s({1})), "[1]HP,MP+5/命中+1/弱点値+3\r\n[3,4]魔神の再生〈未収録:魔神化表(魔物) 3-4/4〉"}},
      {0, {{}, ""}},
      {-3, {{}, ""}},
  };
  ForEachCase(cases, [](const auto& c) { return c.count; }, [&](const auto& c) {
    EXPECT_EQ(Rolled(folder, c.c.dice, [&](GameCall& call) { return RollMonsterBoost(call, c.count); }), c.c.expected);
  });
}

TEST(CursedLandMutations, HeadingsWastedTrialsAndBlades) {
  test::TestFolder folder;
  // Row 22 replaces a built-in mutation. Row 13 is a blade row, and the blade rolled for it fills
  // its [Level4] slot.
  folder.WriteData("mutations.tsv", {"22\t変異22\t変異22の効果\t0", "13\t魔剣封入・腕\t腕に[Level4]を封じる\t1"});
  const std::string blackArm = "黒い腕 : 片腕が変異。その腕に装備した「用法：1H」の武器で近接攻撃を行う時、命中力判定に+1。隠すのは難しい";
  const std::string fullBelly = "完腹主義 : 全ての能力値に+1、ただし空腹のペナルティ修正が3TBごとに蓄積。隠すのは簡単。";
  // Three trials use five dice: 6,6 and 1,1 give two mutations, and the lone 6 between them
  // repeats a first die already taken, so that trial adds nothing. Likewise 2,2,2 gives one
  // mutation for two trials.
  const struct {
    int trials;
    Case c;
  } cases[] = {
      {1, {D6s({1, 1}), "【カースドランド変異表】" + blackArm}},
      {3, {D6s({6, 6, 6, 1, 1}), "【カースドランド変異表】試行回数：3回\r\n" + fullBelly + "\r\n" + blackArm}},
      {2, {D6s({2, 2, 2}), "【カースドランド変異表】変異22 : 変異22の効果"}},
      // The blade row rolls its blade: list die, then 2d6.
      {1, {D6s({1, 3, 5, 1, 1}), "【カースドランド変異表】魔剣封入・腕 : 腕に[デスサイズ]を封じる"}},
      {0, {{}, "【カースドランド変異表】変異は発生しませんでした。"}},
      {-4, {{}, "【カースドランド変異表】変異は発生しませんでした。"}},
  };
  ForEachCase(cases, [](const auto& c) { return c.c.expected; }, [&](const auto& c) {
    EXPECT_EQ(Rolled(folder, c.c.dice, [&](GameCall& call) { return RollCursedLandMutations(call, c.trials); }), c.c.expected);
  });
  // Ten trials on unscripted dice, so only an upper bound on the lines can be checked.
  GameCall call(folder.engine(), {});
  const std::vector<std::string> lines = Lines(U8(RollCursedLandMutations(call, 10)));
  EXPECT_LE(lines.size(), 7u);  // heading line and at most six mutations
}

// Rows whose name or effect nobody has print their marker; a blade row still rolls its blade, so the
// dice after it are the same whatever the row holds.
TEST(CursedLandMutations, MissingPartsShowTheirMarkers) {
  test::TestFolder folder;
  // Row 22 has neither name nor effect; the blade row has its name but no effect.
  folder.WriteData("mutations.tsv", {"22\t?\t?\t0", "13\t魔剣封入・腕\t?\t1"});
  EXPECT_EQ(Rolled(folder, D6s({2, 2}), [](GameCall& call) { return RollCursedLandMutations(call, 1); }),
            "【カースドランド変異表】〈未収録:カースドランド変異表 22〉");
  EXPECT_EQ(Rolled(folder, D6s({1, 3, 5, 1, 1}), [](GameCall& call) { return RollCursedLandMutations(call, 1); }),
            "【カースドランド変異表】魔剣封入・腕 : 〈未収録:カースドランド変異表 13〉[デスサイズ]");
}

TEST(EncounterMutations, TakenFirstDiceAreRolledAgain) {
  // The second mutation's first die, 1, is already taken, so it is drawn again as 6 and 6,6
  // follows. Unlike the cursed land roll, there is no heading.
  EXPECT_EQ(Rolled(D6s({1, 1, 1, 6, 6}), [](GameCall& call) { return RollEncounterMutations(call, 2); }),
            "黒い腕 : 片腕が変異。その腕に装備した「用法：1H」の武器で近接攻撃を行う時、命中力判定に+1。隠すのは難しい\r\n"
            "完腹主義 : 全ての能力値に+1、ただし空腹のペナルティ修正が3TBごとに蓄積。隠すのは簡単。");
  EXPECT_EQ(Rolled({}, [](GameCall& call) { return RollEncounterMutations(call, 0); }), "");
  test::TestFolder folder;
  GameCall call(folder.engine(), {});
  // Nine requested on free dice give six lines.
  EXPECT_EQ(Lines(U8(RollEncounterMutations(call, 9))).size(), 6u);
}

TEST(MutationCount, RollsGiveTrials) {
  // 6+6+4 = 16 gives three trials; the second repeats its first die.
  EXPECT_EQ(Rolled(D6s({6, 6, 1, 1, 1, 6, 6}), [](GameCall& call) { return RollMutationCount(call, 1, 4); }),
            "【カースドランド変異表】試行回数：3回\r\n"
            "黒い腕 : 片腕が変異。その腕に装備した「用法：1H」の武器で近接攻撃を行う時、命中力判定に+1。隠すのは難しい\r\n"
            "完腹主義 : 全ての能力値に+1、ただし空腹のペナルティ修正が3TBごとに蓄積。隠すのは簡単。");
  // With arguments 3 and -10, even six sixes give the no-mutation text.
  EXPECT_EQ(Rolled(D6s({6, 6, 6, 6, 6, 6}), [](GameCall& call) { return RollMutationCount(call, 3, -10); }),
            "【カースドランド変異表】変異は発生しませんでした。");
}

}  // namespace
}  // namespace zr2
