#include "text/DataOverlay.h"

#include <gtest/gtest.h>

namespace zr2 {
namespace {

const std::unordered_map<std::u16string_view, size_t> kKeys = {{u"A\t1", 0}, {u"A\t2", 1}};
constexpr TableShape kShape{"t.tsv", "sis", 2};

TEST(DataFile, BadRowsAreReportedWithTheirLineAndLeftOut) {
  const DataFileRows file = ParseDataFile(
      "# header\n"
      "A\t1\tgood\n"
      "A\t2\n"                   // too few fields
      "A\t3\tx\n"                // no such row
      "A\t2\t{a|b\n"             // choice not closed
      "A\t2\t\xFF\n"             // not UTF-8
      "A\t1\tagain\n",           // given twice
      {"t.tsv", "sis", 2}, kKeys);
  ASSERT_EQ(file.rows.size(), 1u);
  EXPECT_EQ(file.rows[0].fields[2], u"good");
  std::vector<int> lines;
  for (const DataProblem& p : file.problems) lines.push_back(p.line);
  EXPECT_EQ(lines, (std::vector<int>{3, 4, 5, 6, 7}));
}

TEST(DataFile, NumbersMustRead) {
  const DataFileRows file = ParseDataFile("A\t1x\tt\nA\t1\t?\n", {"t.tsv", "sis", 2}, kKeys);
  ASSERT_EQ(file.problems.size(), 1u);  // "1x" names no row; the all-? row keeps the built-in one
  EXPECT_TRUE(file.rows.empty());
  const DataFileRows number = ParseDataFile("A\t1\t12a\nA\t2\t-7\n", {"t.tsv", "sii", 2}, kKeys);
  ASSERT_EQ(number.rows.size(), 1u);
  EXPECT_EQ(number.rows[0].line, 2);
}

TEST(DataFile, TextsLoseControlsAndAreCutToTheLimit) {
  const std::string longText(400, 'x');
  const DataFileRows file =
      ParseDataFile("\xEF\xBB\xBF" "A\t1\ta\x01\x1b" "b\\nc\r\nA\t2\t" + longText + "\n", kShape, kKeys);
  ASSERT_EQ(file.rows.size(), 2u);
  EXPECT_EQ(file.rows[0].fields[2], u"ab\r\nc");  // "\n" is the file's own line break
  EXPECT_EQ(file.rows[1].fields[2].size(), kDataTextLimit);
  EXPECT_TRUE(file.rows[1].fields[2].ends_with(kCutMark));
}

}  // namespace
}  // namespace zr2
