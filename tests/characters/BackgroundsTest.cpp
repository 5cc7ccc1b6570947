/*
 * Runs the background and general-skill draws against scripted dice and small data files written
 * by each test. It also checks that huge counts still give bounded text, and checks the built-in
 * sets' sizes and a d66 fill of every position. Each draw goes through WithDice, and Lines splits
 * the reply for comparison.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Cases.h"
#include "CharacterTestSupport.h"
#include "TableCounts.h"
#include "characters/Backgrounds.h"
#include "characters/BirthTables.h"

namespace zr2::test {
namespace {

// Each background row draws its set, then the two dice of its d66 position.
TEST(Backgrounds, HeadingThenOneDrawnPhrasePerLine) {
  TestFolder folder;
  // Each data row is set, d66 position and phrase, separated by tabs; the phrases appear as
  // written.
  folder.WriteData("backgrounds.tsv", {"3\t45\t経歴3-45", "6\t66\t○経歴6-66"});
  folder.WriteData("general_skills.tsv", {"1\t13\t技能1-13(ギノウ)"});
  struct Case {
    CallText draw;
    DiceList dice;
    std::vector<std::string> lines;
  };
  // In the first case, the draw {4, 3} and the dice 4 and 5 select the row written above at set 3,
  // position 45. Zero and negative background counts print the heading alone, while zero and
  // negative skill counts print nothing. A count of 1 leaves the count out of the skill heading.
  const Case cases[] = {
      {[](GameCall& call) { return BackgroundRows(call, 2); }, Join({{{4, 1}}, D6({1, 1}), {{4, 3}}, D6({4, 5})}),
       {"【ＺＲ２　生まれ表(経歴2個)】", "大恋愛をしたことがある", "経歴3-45"}},
      {[](GameCall& call) { return BackgroundRowsAll(call, 1); }, Join({{{6, 5}}, D6({1, 1})}),
       {"【ＺＲ２　生まれ表(蛮族対応 経歴1個)】", "○人族に拾われた"}},
      {[](GameCall& call) { return BackgroundRowsBarbarian(call, 2); }, Join({{{2, 1}}, D6({1, 1}), {{2, 2}}, D6({6, 6})}),
       {"【ＺＲ２　生まれ表(蛮族のみ 経歴2個)】", "○人族に拾われた", "○経歴6-66"}},
      {[](GameCall& call) { return BackgroundRows(call, 0); }, {}, {"【ＺＲ２　生まれ表(経歴0個)】"}},
      {[](GameCall& call) { return BackgroundRows(call, -3); }, {}, {"【ＺＲ２　生まれ表(経歴-3個)】"}},
      {[](GameCall& call) { return GeneralSkills(call, 1); }, Join({{{2, 2}}, D6({6, 6})}), {"【ＺＲ２　一般技能表】", "蝋燭職人(ワックスチャンドラー)"}},
      {[](GameCall& call) { return GeneralSkills(call, 2); }, Join({{{2, 1}}, D6({1, 2}), {{2, 1}}, D6({1, 3})}),
       {"【ＺＲ２　一般技能表(2個)】", "発明家(インベンター)", "技能1-13(ギノウ)"}},
      {[](GameCall& call) { return GeneralSkills(call, 0); }, {}, {}},
      {[](GameCall& call) { return GeneralSkills(call, -1); }, {}, {}},
  };
  // Each case is named by its first expected line.
  ForEachCase(cases, [](const Case& c) { return c.lines.empty() ? "(empty)" : c.lines[0]; },
              [&](const Case& c) { EXPECT_EQ(Lines(WithDice(folder, c.dice, c.draw)), c.lines); });
}

// No reply can carry a million rows, so a huge count must not hang or exhaust memory.
TEST(Backgrounds, HugeCountsStopDrawingPastAnySendableText) {
  RandomCall call;
  // The heading echoes the count unchanged, and the rows go past 1024 units but stay under 100000.
  const std::u16string rows = BackgroundRows(call, INT_MAX);
  EXPECT_TRUE(rows.starts_with(u"【ＺＲ２　生まれ表(経歴2147483647個)】"));
  EXPECT_GT(rows.size(), 1024u);
  EXPECT_LT(rows.size(), 100'000u);
  EXPECT_LT(GeneralSkills(call, INT_MAX).size(), 100'000u);
}

// Six background sets and two of general skills, 36 rows each; a set filled in d66 order is real
// throughout.
TEST(Backgrounds, SetsKeepTheirSizeAndFillInD66Order) {
  DataView builtIn;
  const std::vector<std::pair<std::string, int>> sizes = {
      {"経歴表 1", 36}, {"経歴表 2", 36}, {"経歴表 3", 36}, {"経歴表 4", 36}, {"経歴表 5", 36}, {"経歴表 6", 36},
      {"一般技能表 1", 36}, {"一般技能表 2", 36}};
  EXPECT_EQ(TableSizes(BackgroundRowCounts(builtIn)), sizes);

  TestFolder folder;
  std::vector<std::string> phrases, skills;
  // Every d66 position of set 2 gets a row, so both set 2 tables should count all 36 rows as real.
  for (int roll : D66Rolls()) {
    phrases.push_back("2\t" + std::to_string(roll) + "\t経歴" + std::to_string(roll));
    skills.push_back("2\t" + std::to_string(roll) + "\t技能" + std::to_string(roll));
  }
  folder.WriteData("backgrounds.tsv", phrases);
  folder.WriteData("general_skills.tsv", skills);
  DataView data(folder.engine().DataFolder());
  const std::vector<TableRowCount> counts = BackgroundRowCounts(data);
  EXPECT_EQ(CountOf(counts, "経歴表 2").real, 36);
  EXPECT_EQ(CountOf(counts, "一般技能表 2").real, 36);
  // Each registered data table's Check must report nothing for these files.
  for (const DataTableBase* table : DataTables()) EXPECT_TRUE(table->Check(folder.engine().DataFolder()).empty());
}

}  // namespace
}  // namespace zr2::test
