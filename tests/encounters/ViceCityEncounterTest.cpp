#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Cases.h"
#include "TestFolder.h"
#include "encounters/Encounters.h"

namespace zr2 {
namespace {

using test::U8;

struct Case {
  std::u16string word;
  int level;
  int members;
  int fellows;
  bool strongEnemy;
  bool boss;
  std::vector<std::pair<int, int>> dice;
  std::string expected;
};

// Cells filled in for the test, each a monster of its own whose page (book 1, page 1) bears the
// cell's name; ボルグ x2 (1-441) of band 2 at d6 = 1 is the built-in one.
void WriteCells(const test::TestFolder& folder) {
  const struct {
    const char* place;  // category, band, cell
    int id;
    int count;
    const char* name;
  } cells[] = {
      {"蛮族\t0\t1", 40, 2, "ダガーフッド"},      {"蛮族\t0\t3", 41, 1, "ゴブリン"},
      {"蛮族\t1\t1", 42, 1, "蛮族帯1-1"},         {"蛮族\t1\t3", 43, 1, "蛮族帯1-3"},
      {"蛮族\t2\t3", 44, 1, "蛮族帯2-3"},         {"蛮族\t3\t1", 45, 1, "蛮族帯3-1"},
      {"蛮族\t5\t2", 46, 1, "蛮族帯5-2"},         {"蛮族\t5\t6", 47, 1, "蛮族帯5-6"},
      {"アンデッド\t0\t2", 48, 1, "アンデッド帯0-2"}, {"魔動機\t3\t3", 49, 1, "魔動機帯3-3"},
  };
  std::vector<std::string> rows, pages;
  for (const auto& cell : cells) {
    const std::string id = std::to_string(cell.id);
    rows.push_back(std::string(cell.place) + "\t" + id + "\t" + std::to_string(cell.count) + "\t0\t" + cell.name);
    pages.push_back(id + "\t" + cell.name + "\t1\t1");
  }
  folder.WriteData("vice_city_encounters.tsv", rows);
  folder.WriteData("vice_city_monster_pages.tsv", pages);
}

TEST(ViceCityEncounter, ThreatBandsGroupsAndMarks) {
  test::TestFolder folder;
  WriteCells(folder);
  const std::string dagger = "ダガーフッド x2 (1-1)";
  const std::string goblin = "ゴブリン(1-1)";
  const std::vector<Case> cases = {
      {u"蛮族+", 35, 1, 0, false, false, {{6, 1}}, "ヴァイスシティ 蛮族遭遇表 脅威度4 : ボルグ x2 (1-441)"},
      {u"ba", 20, 1, 0, false, false, {{6, 1}}, "ヴァイスシティ 蛮族遭遇表 脅威度2 : " + dagger},
      {u"蛮族",
       21,
       1,
       0,
       false,
       false,
       {{6, 1}},
       "ヴァイスシティ 蛮族遭遇表 脅威度2.1 : 蛮族帯1-1(1-1)"},
      {u"蛮族",
       71,
       1,
       0,
       false,
       false,
       {{6, 6}},
       "ヴァイスシティ 蛮族遭遇表 脅威度7.1 : 蛮族帯5-6(1-1)"},
      {u"蛮族",
       500,
       1,
       0,
       false,
       false,
       {{6, 2}},
       "ヴァイスシティ 蛮族遭遇表 脅威度50 : 蛮族帯5-2(1-1)"},
      // Plus signs: "++" two, "+3" three; the marks raise only the first group's band.
      {u"蛮族++", 10, 1, 0, false, false, {{6, 1}}, "ヴァイスシティ 蛮族遭遇表 脅威度2 : " + dagger},
      {u"蛮族+3",
       30,
       1,
       0,
       false,
       false,
       {{6, 1}},
       "ヴァイスシティ 蛮族遭遇表 脅威度4.5 : 蛮族帯3-1(1-1)"},
      {u"蛮族", 30, 1, 0, true, false, {{6, 1}}, "ヴァイスシティ 蛮族遭遇表 脅威度3 : ボルグ x2 (1-441)"},
      {u"蛮族", 1, 1, 0, false, true, {{6, 3}}, "ヴァイスシティ 蛮族遭遇表 脅威度0.1 : " + goblin + " ←ボス "},
      // Two groups from 2 characters; equal cells add up.
      {u"蛮族", 40, 2, 0, false, false, {{6, 1}, {6, 1}}, "ヴァイスシティ 蛮族遭遇表 脅威度4 : ボルグ x4 (1-441)"},
      {u"蛮族",
       40,
       2,
       0,
       false,
       true,
       {{6, 1}, {6, 3}},
       "ヴァイスシティ 蛮族遭遇表 脅威度4 : 蛮族帯3-1(1-1) ←ボス 、蛮族帯2-3(1-1)"},
      // Size 7 (3 characters, 1 fellow) adds 5 to the threat of the further group.
      {u"蛮族",
       16,
       3,
       1,
       false,
       false,
       {{6, 3}, {6, 3}},
       "ヴァイスシティ 蛮族遭遇表 脅威度1.6 : " + goblin + "、蛮族帯1-3(1-1)"},
      // Size 10: three groups.
      {u"蛮族",
       0,
       5,
       0,
       false,
       false,
       {{6, 3}, {6, 1}, {6, 3}},
       "ヴァイスシティ 蛮族遭遇表 脅威度0 : ゴブリン x2 (1-1)、" + dagger},
      // The other categories pick one of three cells.
      {u"UNDEAD",
       0,
       1,
       0,
       false,
       false,
       {{3, 2}},
       "ヴァイスシティ アンデッド遭遇表 脅威度0 : アンデッド帯0-2(1-1)"},
      {u"mc+",
       40,
       1,
       0,
       false,
       false,
       {{3, 3}},
       "ヴァイスシティ 魔動機遭遇表 脅威度4.5 : 魔動機帯3-3(1-1)"},
      // Nothing answers: no category list, or a threat below every band.
      {u"妖精", 40, 1, 0, false, false, {}, ""},
      {u"水辺", 40, 1, 0, false, false, {}, ""},
      {u"蛮族+-5", 10, 1, 0, false, true, {}, ""},
      {u"蛮族", -5, 2, 0, false, true, {}, ""},
  };
  test::ForEachCase(cases, [](const Case& c) { return U8(c.word) + " " + std::to_string(c.level); }, [&](const Case& c) {
    test::ScriptedCall script(c.dice, folder);
    EXPECT_EQ(U8(RollViceCityEncounter(script, c.word, c.level, c.members, c.fellows, c.strongEnemy, c.boss)), c.expected);
    EXPECT_EQ(script.Problem(), "");
  });
}

// A cell nobody has prints the marker of its place; a monster known by name only, or by an ID
// without a page, marks its missing page.
TEST(ViceCityEncounter, MissingCellsAndPagesShowTheirMarkers) {
  test::TestFolder folder;
  folder.WriteData("vice_city_encounters.tsv", {"蛮族\t1\t1\t?\t1\t0\t?", "蛮族\t1\t2\t?\t2\t0\t名だけの魔物",
                                                "蛮族\t1\t3\t50\t1\t0\t-"});
  folder.WriteData("vice_city_monster_pages.tsv", {"50\t?\t1\t?"});
  const auto roll = [&](int cell) {
    test::ScriptedCall script({{6, cell}}, folder);
    const std::string text = U8(RollViceCityEncounter(script, u"蛮族", 21, 1, 0, false, false));
    EXPECT_EQ(script.Problem(), "");
    return text;
  };
  const std::string head = "ヴァイスシティ 蛮族遭遇表 脅威度2.1 : ";
  EXPECT_EQ(roll(1), head + "〈未収録:ヴァイスシティ 蛮族 帯1 1〉");
  EXPECT_EQ(roll(2), head + "名だけの魔物 x2 (〈未収録:ヴァイスシティ 魔物ページ 名だけの魔物〉)");
  EXPECT_EQ(roll(3), head + "〈未収録:ヴァイスシティ 魔物ページ ID50〉");
}

}  // namespace
}  // namespace zr2
