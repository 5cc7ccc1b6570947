#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Cases.h"
#include "TestFolder.h"
#include "encounters/Encounters.h"
#include "tables/Hazards.h"

namespace zr2 {
namespace {

using test::DiceList;
using test::ForEachCase;
using test::ScriptedCall;
using test::TestFolder;
using test::U8;

struct Case {
  std::u16string scenario;
  std::u16string category;
  std::u16string rest;
  DiceList dice;
  std::string expected;  // "" when nothing answers
};

// Cells a test fills in, each a monster of its own (IDs from 310) whose page, book 1 page 1, bears
// the cell's name: a roll shows which cells it read, whatever the built-in grids hold.
class Cells {
 public:
  // keys: the cell's key columns as in its data file.
  Cells& Add(const std::string& file, const std::string& keys, const std::string& name) {
    const std::string id = std::to_string(next_++);
    const bool counted = file != "eternal_empire_ruins.tsv";
    rows_[file].push_back(keys + "\t" + id + (counted ? "\t1\t" : "\t") + name);
    pages_.push_back(id + "\t" + name + "\t1\t1\t0");
    return *this;
  }
  void WriteTo(const TestFolder& folder) const {
    for (const auto& [file, rows] : rows_) folder.WriteData(file, rows);
    folder.WriteData("zr2_monster_pages.tsv", pages_);
  }

 private:
  std::map<std::string, std::vector<std::string>> rows_;
  std::vector<std::string> pages_;
  int next_ = 310;
};

void ExpectRolls(TestFolder& folder, const std::vector<Case>& cases) {
  ForEachCase(cases, [](const Case& c) { return U8(c.scenario + u" " + c.category + u" " + c.rest); }, [&](const Case& c) {
    ScriptedCall script(c.dice, folder);
    EXPECT_EQ(U8(RollScenarioEncounter(script, c.scenario, c.category, c.rest)), c.expected);
    EXPECT_EQ(script.Problem(), "");
  });
}

// Row 1 of the Mist Castle 蛮族 grid is known: コボルド, ゴブリン, コボルド x2, レッドキャップ, グレムリン,
// ゴブリン x2, レッドキャップ x2, コボルド x3 (the test gives レッドキャップ an ID and a page).
TEST(ScenarioEncounter, MistCastleGroups) {
  TestFolder folder;
  Cells()
      .Add("mist_castle_encounters.tsv", "蛮族\t1\t4", "レッドキャップ")
      .Add("mist_castle_encounters.tsv", "蛮族\t2\t5", "蛮族Lv2-5")
      .Add("mist_castle_encounters.tsv", "蛮族\t2\t2", "蛮族Lv2-2")
      .Add("mist_castle_encounters.tsv", "人族\t7\t3", "人族Lv7-3")
      .WriteTo(folder);
  const std::string head = "ミストキャッスル 蛮族遭遇表Lv.1 : ";
  ExpectRolls(folder, {
      {u"M", u"蛮族", u"1 2", {{6, 2}}, head + "コボルド x2 (1-340,BT-32)"},
      {u"M", u"蛮族", u"1 1", {{6, 2}}, head + "ゴブリン(1-341,BT-33)"},
      {u"M", u"b", u"1 3", {{6, 6}}, head + "コボルド x3 (1-340,BT-32)"},
      {u"M", u"蛮族", u"1 3", {{6, 2}}, head + "レッドキャップ(1-1)"},
      // Two groups: the second group's die comes first.
      {u"M", u"蛮族", u"1 4", {{6, 2}, {6, 1}}, head + "コボルド(1-340,BT-32) + ゴブリン(1-341,BT-33)"},
      {u"M", u"蛮族", u"1 4", {{6, 1}, {6, 3}}, head + "コボルド x3 (1-340,BT-32)"},
      {u"M", u"蛮族", u"1 4", {{6, 4}, {6, 4}}, head + "レッドキャップ x2 (1-1)"},
      {u"M",
       u"蛮族",
       u"1 6",
       {{6, 1}, {6, 2}},
       head + "レッドキャップ(1-1) + コボルド x2 (1-340,BT-32)"},
      // The boss takes the next row for the first group and is marked only beside a second group.
      {u"M",
       u"蛮族",
       u"1+ 4",
       {{6, 1}, {6, 5}},
       head + "蛮族Lv2-5(1-1)←ボス + コボルド(1-340,BT-32)"},
      {u"M", u"蛮族", u"1 2 BOSS", {{6, 1}}, head + "蛮族Lv2-2(1-1)"},
      {u"M", u"蛮族", u"0+ 2", {{6, 1}}, "ミストキャッスル 蛮族遭遇表Lv.0 : ゴブリン(1-341,BT-33)"},
      {u"M", u"人族", u"9+ 1", {{6, 3}}, "ミストキャッスル 人族遭遇表Lv.9 : 人族Lv7-3(1-1)"},
      {u"xyz", u"蛮族", u"1 2", {{6, 2}}, head + "コボルド x2 (1-340,BT-32)"},
  });
}

// A cell nobody has prints the marker of its place, once for both groups that drew it; a monster
// known by name only marks its missing page.
TEST(ScenarioEncounter, MissingCellsAndPagesShowTheirMarkers) {
  TestFolder folder;
  folder.WriteData("mist_castle_encounters.tsv", {"蛮族\t2\t3\t?\t2\t?", "蛮族\t2\t4\t?\t1\t名だけの魔物"});
  const std::string head = "ミストキャッスル 蛮族遭遇表Lv.2 : ";
  ExpectRolls(folder, {
      {u"M", u"蛮族", u"2 4", {{6, 3}, {6, 3}}, head + "〈未収録:ミストキャッスル 蛮族 Lv2 3〉 x2"},
      {u"M", u"蛮族", u"2 4", {{6, 3}, {6, 4}}, head + "名だけの魔物(〈未収録:魔物ページ 名だけの魔物〉) + 〈未収録:ミストキャッスル 蛮族 Lv2 3〉"},
  });
}

TEST(ScenarioEncounter, PartyLimitsAndRefusals) {
  TestFolder folder;
  Cells()
      .Add("mist_grave_encounters.tsv", "悪党\t3\t3", "悪党Lv3-3")
      .Add("mist_grave_encounters.tsv", "悪党\t3\t8", "悪党Lv3-8")
      .Add("mist_grave_encounters.tsv", "蛮族\t2\t2", "蛮族Lv2-2")
      .WriteTo(folder);
  ExpectRolls(folder, {
      {u"M", u"蛮族", u"1 7", {}, "遭遇表エラー:霧の街は7人での冒険には対応していません。"},
      {u"M", u"蛮族", u"1 0", {}, "遭遇表エラー:霧の街は0人での冒険には対応していません。"},
      {u"C", u"蛮族", u"3 -1", {}, "遭遇表エラー:カースドランドは-1人での冒険には対応していません。"},
      {u"G", u"蛮族", u"3 0", {}, "遭遇表エラー:霧の街は0人での冒険には対応していません。"},
      // Mist Grave rolls a party of seven as six.
      {u"G",
       u"悪党",
       u"3 7",
       {{6, 6}, {6, 1}},
       "ミストグレイヴ 悪党遭遇表Lv.3 : 悪党Lv3-3(1-1) + 悪党Lv3-8(1-1)"},
      // No table row: Mist Castle level 0, Mist Grave below 2 (below 1 with the boss).
      {u"M", u"蛮族", u"0 2", {}, ""},
      {u"M", u"蛮族", u"0+ 4", {}, ""},
      {u"G", u"蛮族", u"1 2", {}, ""},
      {u"G", u"蛮族", u"1+ 2", {{6, 1}}, "ミストグレイヴ 蛮族遭遇表Lv.1 : 蛮族Lv2-2(1-1)"},
      {u"M", u"蛮族", u"-1 2", {}, ""},
      {u"M", u"蛮族", u"x 2", {}, ""},
      {u"M", u"蛮族", u"1 x", {}, ""},
      {u"M", u"蛮族", u"1", {}, ""},
      {u"M", u"蛮族", u"1* 2", {}, ""},
      {u"M", u"ドラゴン", u"1 2", {}, ""},
  });
}

TEST(ScenarioEncounter, ScenarioKeysPickTheirBooks) {
  TestFolder folder;
  Cells()
      .Add("mist_grave_encounters.tsv", "遺跡\t5\t1", "遺跡Lv5-1")
      .Add("cursed_land_encounters.tsv", "魔動機\t2\t4", "魔動機Lv2-4")
      .Add("cursed_land_encounters.tsv", "動物\t15\t2", "動物Lv15-2")
      .Add("eternal_empire_terrain.tsv", "遺跡\t1\t5\t1", "遺跡1Lv5-1")
      .Add("eternal_empire_ruins.tsv", "遺跡の魔神\t3", "遺跡の魔神Lv3")
      .WriteTo(folder);
  ExpectRolls(folder, {
      // The Mist Grave 遺跡 category has a grid of its own.
      {u"G", u"ruin", u"5 1", {{6, 1}}, "ミストグレイヴ 遺跡遭遇表Lv.5 : 遺跡Lv5-1(1-1)"},
      {u"G", u"動物", u"5 1", {}, ""},
      {u"C", u"水辺", u"5 1", {}, ""},
      {u"C", u"MD", u"1 1", {{6, 4}}, "カースドランド 魔動機遭遇表Lv.1 : 魔動機Lv2-4(1-1)"},
      {u"C", u"動物", u"20++ 2", {{6, 1}}, "カースドランド 動物遭遇表Lv.20 : 動物Lv15-2(1-1)"},
      // Scenario keys compare exactly: "g" is not Mist Grave.
      {u"g", u"悪党", u"5 1", {}, ""},
      // Outside G and C the Eternal Empire words follow the Mist Castle categories.
      {u"M",
       u"遺跡",
       u"5 1",
       {{3, 1}},
       "エターナルエンパイア 遺跡遭遇表Lv.5 : 遺跡1Lv5-1(1-1)"},
      {u"M",
       u"魔神",
       u"3 1",
       {},
       "エターナルエンパイア 遺跡の魔神遭遇表Lv.3 : 遺跡の魔神Lv3(1-1)"},
  });
}

TEST(ScenarioEncounter, CursedLandMutationWritesOneGroupAndTheMutations) {
  TestFolder folder;
  Cells().Add("cursed_land_encounters.tsv", "動物\t8\t4", "動物Lv8-4").WriteTo(folder);
  const DiceList mutationDice = {{6, 1}, {6, 1}, {6, 2}, {6, 1}, {6, 3}, {6, 1}};
  std::u16string mutations;
  {
    ScriptedCall script(mutationDice, folder);
    mutations = RollEncounterMutations(script, 3);
  }
  ASSERT_FALSE(mutations.empty());
  DiceList dice = {{6, 1}, {6, 2}};
  dice.insert(dice.end(), mutationDice.begin(), mutationDice.end());
  ScriptedCall script(dice, folder);
  // Level 5 with the mutation mark reads row 7 and writes no boss mark even for six characters.
  EXPECT_EQ(U8(RollScenarioEncounter(script, u"C", u"動物", u"5*+ 6")),
            "カースドランド 動物遭遇表Lv.5 : 動物Lv8-4(1-1)←変異 ↓内容↓\r\n" + U8(mutations));
  EXPECT_EQ(script.Problem(), "");
}

TEST(ScenarioEncounter, EternalEmpireTerrain) {
  TestFolder folder;
  Cells()
      .Add("eternal_empire_terrain.tsv", "山岳\t2\t3\t1", "山岳2Lv3-1")
      .Add("eternal_empire_terrain.tsv", "山岳\t2\t3\t2", "山岳2Lv3-2")
      .Add("eternal_empire_terrain.tsv", "山岳\t2\t3\t3", "山岳2Lv3-3")
      .Add("eternal_empire_terrain.tsv", "荒れ地\t3\t1\t1", "荒れ地3Lv1-1")
      .Add("eternal_empire_terrain.tsv", "湖畔\t1\t14\t1", "湖畔1Lv14-1")
      .WriteTo(folder);
  const std::string head = "エターナルエンパイア 山岳遭遇表Lv.3 : ";
  ExpectRolls(folder, {
      // The party size says how many of the row's three groups come.
      {u"M", u"山岳", u"3 1", {{3, 2}}, head + "山岳2Lv3-1(1-1)"},
      {u"M", u"山岳", u"3 3", {{3, 2}}, head + "山岳2Lv3-1(1-1) + 山岳2Lv3-2(1-1)"},
      {u"M", u"山岳", u"3 4", {{3, 2}}, head + "山岳2Lv3-1(1-1) + 山岳2Lv3-2(1-1) + 山岳2Lv3-3(1-1)"},
      {u"F",
       u"荒地",
       u"0 1",
       {{3, 3}},
       "エターナルエンパイア 荒れ地遭遇表Lv.0 : 荒れ地3Lv1-1(1-1)"},
      {u"M",
       u"湖畔",
       u"99 1",
       {{3, 1}},
       "エターナルエンパイア 湖畔遭遇表Lv.99 : 湖畔1Lv14-1(1-1)"},
      {u"M", u"山岳", u"3+ 4", {}, ""},
      {u"M", u"山岳", u"3", {}, ""},
  });
}

TEST(ScenarioEncounter, EternalEmpireRuins) {
  TestFolder folder;
  Cells()
      .Add("eternal_empire_ruins.tsv", "遺跡の幻獣\t4", "遺跡の幻獣Lv4")
      .Add("eternal_empire_ruins.tsv", "遺跡のアンデッド\t16", "遺跡のアンデッドLv16")
      .Add("eternal_empire_ruins.tsv", "遺跡のアンデッド\t7", "遺跡のアンデッドLv7")
      .Add("eternal_empire_ruins.tsv", "遺跡の蛮族\t3", "遺跡の蛮族Lv3")
      .Add("eternal_empire_ruins.tsv", "遺跡の動植物\t7", "遺跡の動植物Lv7")
      .WriteTo(folder);
  ExpectRolls(folder, {
      // Ruin type 3 (遺跡の幻獣) has nobody at level 3.
      {u"M", u"遺跡Ａ", u"3 2", {{3, 3}}, "エターナルエンパイア 遺跡Ａ遭遇表Lv.3 : 何も起こらなかった。"},
      {u"M",
       u"遺跡a",
       u"4 2",
       {{3, 3}},
       "エターナルエンパイア 遺跡Ａ遭遇表Lv.4 : 遺跡の幻獣Lv4(1-1)"},
      {u"M",
       u"遺跡②",
       u"20+ 4",
       {{3, 1}},
       "エターナルエンパイア 遺跡Ｂ遭遇表Lv.20 : 遺跡のアンデッドLv16 x3 (1-1)"},
      {u"M", u"偶然", u"5 2", {{6, 4}}, "エターナルエンパイア 偶然遭遇表Lv.5 : 何も起こらなかった。"},
      {u"M",
       u"偶然の",
       u"1 2",
       {{6, 5}, {6, 1}},
       "エターナルエンパイア 偶然遭遇表Lv.1 : 遺跡の蛮族Lv3(1-1)"},
      // Ruin rooms by prefix and suffix.
      {u"M", u"遺跡の幻獣の部屋", u"3 4", {}, "エターナルエンパイア 遺跡の幻獣遭遇表Lv.3 : 何も起こらなかった。"},
      {u"M",
       u"EE植物",
       u"7 1",
       {},
       "エターナルエンパイア 遺跡の動植物遭遇表Lv.7 : 遺跡の動植物Lv7(1-1)"},
      {u"M",
       u"undee",
       u"7 1",
       {},
       "エターナルエンパイア 遺跡のアンデッド遭遇表Lv.7 : 遺跡のアンデッドLv7(1-1)"},
      {u"M", u"遺跡の人族", u"7 1", {}, ""},
      {u"M", u"遺跡Ａ", u"x 1", {}, ""},
  });
}

}  // namespace
}  // namespace zr2
