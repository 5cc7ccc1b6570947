// No answer vanishes for its length: lists page, trait results shorten, counts stay quick, for a
// speaker whose character name is twenty full-width characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cases.h"
#include "TestFolder.h"
#include "characters/AbilityGrowth.h"
#include "characters/CharacterMaking.h"
#include "characters/Races.h"
#include "host/EntryFrame.h"
#include "host/ReplyPaging.h"
#include "host/Settings.h"
#include "platform/Platform.h"
#include "text/IntegerText.h"

namespace zr2 {
namespace {

using test::ForEachCase;
using test::U16;
using test::U8;

// A case named by the message it sends.
template <class Case>
std::string Message(const Case& c) {
  return U8(c.message);
}

const std::u16string kLongName = u"ながいなまえのきゃらくたーでございますわ";

class LongAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kLongName.size(), 20u);
    folder_.Set(SettingsFile::Host, u"CharactersName", u"TARO", kLongName);
    folder_.Set(SettingsFile::Library, u"#table", u"Mode", u"zr2");
    folder_.Set(SettingsFile::Library, u"#vc", u"Mode", u"zr25");
    folder_.Set(SettingsFile::Library, u"#vc", u"SupRule", u"V");
  }

  // The reply's lines without their NOTICE heads; checks the reply is non-empty and fits.
  std::vector<std::u16string> Lines(const std::string& reply, const std::string& asked, const char* channel = "#table") {
    const std::u16string text = reply == "(none)" ? u"" : U16(reply);
    EXPECT_FALSE(text.empty()) << asked;
    EXPECT_LE(platform::TextToAnsi(text).size(), kReplyCapacity - 1) << asked;
    std::vector<std::u16string> lines;
    for (const std::u16string& line : AnswerLines(text)) {
      const size_t arrow = line.find(u" -> ");
      EXPECT_NE(arrow, std::u16string::npos) << asked;
      EXPECT_EQ(line.substr(0, arrow), u"NOTICE " + U16(channel) + u" :" + kLongName) << asked;
      lines.push_back(line.substr(arrow + 4));
    }
    return lines;
  }

  std::vector<std::u16string> CallCalc(const std::u16string& message, const char* channel = "#table") {
    return Lines(folder_.Calc(U8(message), std::nullopt, "taro", channel), U8(message), channel);
  }

  std::vector<std::u16string> CallEntry(const std::string& entry, const std::u16string& message) {
    return Lines(folder_.Call(entry, {"taro #table " + U8(message)}), U8(message));
  }

  // Every page, following the command each page names for the rest.
  std::vector<std::u16string> AllPages(std::u16string command) {
    std::vector<std::u16string> seen;
    for (int pages = 0; pages < 20; ++pages) {
      std::vector<std::u16string> lines = CallCalc(command);
      if (lines.empty()) break;
      const std::u16string& last = lines.back();
      if (!last.starts_with(u"（続きは ")) {
        seen.insert(seen.end(), lines.begin(), lines.end());
        return seen;
      }
      command = last.substr(5, last.size() - 7);
      seen.insert(seen.end(), lines.begin(), lines.end() - 1);
    }
    ADD_FAILURE() << "no last page for " << U8(command);
    return seen;
  }

  test::TestFolder folder_;
};

TEST_F(LongAnswers, EveryBirthListArrivesWholeOverItsPages) {
  std::vector<std::u16string> codes = {u"xx", u""};
  for (const RaceInfo& race : Races())
    for (std::u16string_view code : race.codes)
      if (!code.empty()) codes.emplace_back(code);
  for (const char16_t* mode : {u"zr2", u"zr25", u"-"}) {
    for (const std::u16string& code : codes) {
      SCOPED_TRACE(U8(std::u16string(mode) + u" " + code));
      test::ScriptedCall scripted(test::DiceList{});
      const std::vector<std::u16string> whole = AnswerLines(ListBirths(scripted, code));
      EXPECT_EQ(scripted.Problem(), "");
      const std::vector<std::u16string> shown = AllPages(u"#Birth " + std::u16string(mode) + u" " + code);
      EXPECT_EQ(shown, whole);
    }
  }
  // The pages of a short list end with the first; a page past the end answers nothing.
  EXPECT_EQ(CallCalc(u"#Birth zr2 ad").size(), 2u);
  EXPECT_EQ(folder_.Calc("#Birth zr2 el 9", std::nullopt, "taro", "#table"), "(none)");
}

TEST_F(LongAnswers, ElfListNamesTheCommandForTheSecondPage) {
  const std::vector<std::u16string> first = CallCalc(u"#Birth zr2 el");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), u"【ＺＲ２キャラクター職業リスト】 種族：エルフ");
  EXPECT_EQ(first.back(), u"（続きは #Birth zr2 el 2 ）");
}

TEST_F(LongAnswers, LongRandomResultsShortenInsteadOfVanishing) {
  struct Case {
    const char* channel;
    const char16_t* message;
    const char16_t* marker;  // a text the shortened answer shows, or null
  };
  const Case cases[] = {
      {"#vc", u"#Table zr2 heni 30", u"（効果は長すぎるため18件とも省略）"},
      {"#vc", u"#Table zr2 heni 2147483647", u"18件とも省略"},
      {"#vc", u"#変異255", u"18件とも省略"},
      {"#table", u"#Table zr2 boost 30", u"18件とも省略"},
      {"#table", u"#強化100", nullptr},
      {"#table", u"#Table zr2 heni 2147483647 2147483647", nullptr},
      {"#table", u"#変異2147483647", nullptr},
      {"#table", u"#一般技能表1024", u"行は長すぎるため省略）"},
      {"#table", u"#宝物4", nullptr},
  };
  ForEachCase(cases, Message<Case>, [&](const Case& c) {
    const std::vector<std::u16string> lines = CallCalc(c.message, c.channel);
    if (c.marker != nullptr && !lines.empty()) {
      EXPECT_NE(lines.back().find(c.marker), std::u16string::npos);
    }
  });
}

// The names of the traits and the totals are what the game needs; the list of dice gives way.
TEST_F(LongAnswers, StrengtheningKeepsEveryTraitNameAndTheTotals) {
  static const char16_t* const kTraits[] = {
      u"腕が生える", u"狂気の肉体", u"強靭な皮膚", u"生気の吸収", u"毒を宿す",   u"這いずる触手",
      u"羽根が生える", u"武器の肥大化", u"魔神の影", u"魔神の再生", u"魔神の囁き", u"魂の吸収",
      u"炎の噴出",   u"魔神の召喚", u"瘴気の領域", u"魔神の咆哮", u"魔神の眼",   u"魔神の指先"};
  for (const char16_t* message : {u"#Table zr2 boost 255", u"#強化255", u"#Table zr2 boost 1000", u"#強化1000"}) {
    SCOPED_TRACE(U8(message));
    const std::vector<std::u16string> lines = CallCalc(message);
    ASSERT_GE(lines.size(), 3u);
    const std::u16string boosts = std::u16string(message).ends_with(u"255") ? u"1275" : u"5000";
    EXPECT_TRUE(lines.front().starts_with(u"[1×")) << U8(lines.front());
    EXPECT_NE(lines.front().find(u"]HP,MP+" + boosts + u"/命中+"), std::u16string::npos) << U8(lines.front());
    EXPECT_NE(lines.front().find(u"/防護点+"), std::u16string::npos) << U8(lines.front());
    EXPECT_EQ(lines.back(), u"（効果は長すぎるため18件とも省略）");
    std::u16string names;
    for (size_t i = 1; i + 1 < lines.size(); ++i) names += lines[i];
    for (const char16_t* trait : kTraits) EXPECT_NE(names.find(trait), std::u16string::npos) << U8(trait);
  }
}

// Rows past those a reply could ever show are not drawn, yet the count of rows left out is true.
TEST_F(LongAnswers, RowsLeftOutAreCountedWhetherDrawnOrNot) {
  struct Case {
    const char* entry;  // null: through Calc
    const char16_t* message;
    long long rows;
  };
  const Case cases[] = {
      {"ZR2_MakeBirth", u"#経歴表1024", 1024},
      {"ZR2_MakeBirth", u"#経歴表5000", 5000},
      {"ZR2_MakeBirth", u"#全経歴表2147483647", 2147483647},
      {nullptr, u"#一般技能表5000", 5000},
      {nullptr, u"#Table zr2 live 3000", 3000},
  };
  ForEachCase(cases, Message<Case>, [&](const Case& c) {
    const std::vector<std::u16string> lines = c.entry ? CallEntry(c.entry, c.message) : CallCalc(c.message);
    ASSERT_GE(lines.size(), 3u);
    const long long shown = static_cast<long long>(lines.size()) - 2;  // less the heading and the count
    EXPECT_EQ(lines.back(), u"（ほか" + FormatInteger(c.rows - shown) + u"行は長すぎるため省略）");
  });
}

TEST_F(LongAnswers, LargestCountsAnswerAtOnce) {
  struct Case {
    const char* entry;
    const char16_t* message;
    const char16_t* first;
  };
  const Case cases[] = {
      {"ZR2_UpStatus", u"#Up ZR2 99999999", u"【ＺＲ２キャラクター能力上昇 99999999回】"},
      {"ZR2_UpStatus", u"#能力成長9999*9999", u"【ＺＲ２キャラクター能力上昇 99980001回】"},
      {"ZR2_UpStatus", u"#能力上昇2147483647", u"【ＺＲ２キャラクター能力上昇 2147483647回】"},
      {"ZR2_UpStatus", u"#勇者の証2147483647", u"【ＺＲ２勇者の証効果適用 2147483647回】"},
      {"ZR2_UpStatus", u"#勇者の証100", u"【ＺＲ２勇者の証効果適用 100回】"},
      {"ZR2_UpStatus", u"#勇者の証20", u"【ＺＲ２勇者の証効果適用】 試行回数：20回"},
      {"ZR2_MakeBirth", u"#経歴表2147483647", u"【ＺＲ２　生まれ表(経歴2147483647個)】"},
  };
  ForEachCase(cases, Message<Case>, [&](const Case& c) {
    const std::vector<std::u16string> lines = CallEntry(c.entry, c.message);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.first);
  });
}

// A large growth count is drawn at once, yet each result keeps its chance: a double 1 in 36, a
// pair 2 in 36, and the counts add up to the trials.
TEST(GrowthCounts, LargeCountsFollowTheDice) {
  TRandom generator;
  Dice dice(generator);
  const std::u16string text = GrowthRolls(dice, 36'000'000);
  long long total = 0;
  for (size_t open = text.find(u'[', 1); open != std::u16string::npos; open = text.find(u'[', open + 1)) {
    const size_t close = text.find(u']', open);
    const std::u16string item = text.substr(open + 1, close - open - 1);
    const size_t times = item.find(u" x ");
    ASSERT_NE(times, std::u16string::npos) << U8(item);
    const long long count = std::stoll(U8(item.substr(times + 3)));
    const long long expected = item.find(u'／') == std::u16string::npos ? 1'000'000 : 2'000'000;
    EXPECT_NEAR(count, expected, 10'000) << U8(item);  // ten standard deviations
    total += count;
  }
  EXPECT_EQ(total, 36'000'000);
}

}  // namespace
}  // namespace zr2
