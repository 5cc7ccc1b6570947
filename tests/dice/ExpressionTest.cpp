// Term classes, term evaluation and general dice expressions with scripted dice.
#include <gtest/gtest.h>

#include <map>

#include "Cases.h"
#include "TestFolder.h"
#include "dice/RollCommand.h"
#include "host/ChannelSettings.h"

namespace zr2 {
namespace {

using test::ForEachCase;
using test::ScriptedCall;
using test::Shown;
using test::U16;
using test::U8;
using enum GameSystemId;

// Scripted dice on a call of the folder's engine, which reaches the folder's host library.
class FolderCall {
 public:
  FolderCall(test::TestFolder& folder, std::vector<std::pair<int, int>> dice)
      : script_(std::move(dice)), call_(folder.engine(), CallOptions{.script = &script_}) {}
  GameCall& call() { return call_; }
  std::string Problem() const { return script_.Problem(); }

 private:
  DiceScript script_;
  GameCall call_;
};

TEST(ClassifyTerm, Classes) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"2d6", 3},     {u"2d6+3", 3},  {u"2d6@10", 3}, {u"", 3},      {u"(2d6)*2", 2}, {u"d%", 2},
      {u"2d6^2", 2},   {u"3r10", 1},   {u"2d6+1.5", 1}, {u"4s8", 1},  {u"2d6x", 1},    {u"r20", 4},
      {u"r20+5@10", 4}, {u"k20[10]", 4}, {u"\u00812d6", 0}, {u"2d6\u0081", 1}, {u"\u00e0d", 0}, {u"\u00ffd", 1},
  };
  for (const auto& [term, expected] : cases) EXPECT_EQ(ClassifyTerm(term), expected) << U8(term);
}

struct Case {
  GameSystemId mode;
  const char* expression;
  std::vector<std::pair<int, int>> dice;
  const char* echo;  // nullptr: the expression fails
  const char* full = "";
  long double value = 0;
  const char* compact = nullptr;  // nullptr: same as full
};

// On the folder's engine when given one, else on built-in rows without a host library.
void Check(const Case& c, test::TestFolder* folder = nullptr) {
  SCOPED_TRACE(std::string("mode ") + U8(std::u16string(SystemOf(c.mode).name)) + " " + c.expression);
  TermEvaluation r;
  if (folder != nullptr) {
    FolderCall scripted(*folder, c.dice);
    r = EvaluateDiceExpression(scripted.call(), U16(c.expression), c.mode);
    EXPECT_EQ(scripted.Problem(), "");
  } else {
    ScriptedCall scripted(c.dice);
    r = EvaluateDiceExpression(scripted, U16(c.expression), c.mode);
    EXPECT_EQ(scripted.Problem(), "");
  }
  if (c.echo == nullptr) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.full, u"");
    return;
  }
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Shown(r.echo), c.echo);
  EXPECT_EQ(Shown(r.full), c.full);
  EXPECT_EQ(Shown(r.compact), c.compact ? c.compact : c.full);
  EXPECT_EQ(r.value, c.value);
}

TEST(DiceExpression, GroupsDecimalsAndOrder) {
  const Case cases[] = {
      // Terms roll from the last to the first.
      {GGen, "2d6+1r10", {{10, 7}, {6, 3}, {6, 4}}, "2d6+1r10", "[3,4]+[7]", 14},
      {GGen, "(2d6+1)*1r10", {{10, 2}, {6, 3}, {6, 4}}, "(2d6+1)*1r10", "([3,4]+1)*[2]", 16},
      {GGen, "2d+1r10", {{10, 2}, {10, 3}, {10, 4}}, "2d+1r10", "[3,4]+[2]", 9},
      {GGen, "d66+1r10", {{10, 2}, {6, 3}, {6, 4}}, "d66+1r10", "[3,4]+[2]", 36},
      {MayoKin, "d66+1r10", {{10, 2}, {6, 4}, {6, 3}}, "d66+1r10", "[4,3]+[2]", 45},
      {GGen, "4d6+1r10", {{10, 2}, {6, 3}, {6, 3}, {6, 3}, {6, 3}}, "4d6+1r10", "[3,3,3,3]+[2]", 14, "[3x4]+[2]"},
      {GGen, "1.5+2d6x", {{6, 1}, {6, 1}}, nullptr},
      {GGen, "1.5*1r10", {{10, 4}}, "1.5*1r10", "1.5*[4]", 6},
      // A decimal keeps every digit it was written with, however small or long.
      {GGen, "1r10+0.000001", {{10, 4}}, "1r10+0.000001", "[4]+0.000001", 4.000001L},
      {GGen, "1.23456789012345678*1r10", {{10, 4}}, "1.23456789012345678*1r10", "1.23456789012345678*[4]",
       1.23456789012345678L * 4},
      {GGen, "d+1r10", {{10, 4}}, nullptr},
      {GGen, "2d0+1r10", {{10, 4}}, nullptr},
      {GGen, "1001d6+1r10", {{10, 4}}, nullptr},
      // A critical value after a ZR group is the group's; elsewhere it is left pending and fails.
      {ZR2, "2d6+3d6@10", {{6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}}, "2d6+3d6", "[4,5]+[1,2,3]", 15},
      {ZR25, "2d6@10+1r10", {{10, 4}, {6, 5}, {6, 6}}, "2d6+1r10", "[5,6]+[4]", 15},
      {GGen, "2d6+3d6@10", {{6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}}, nullptr},
      // A labelled number leaves its label for a term to its left; nobody takes it here.
      {GGen, "5#", {}, nullptr},
      {GGen, "1r10+5#", {{10, 3}}, nullptr},
  };
  for (const Case& c : cases) Check(c);
}

TEST(DiceExpression, Pools) {
  const Case cases[] = {
      {GGen, "3r8", {{10, 9}, {10, 2}, {10, 8}, {10, 8}, {10, 1}, {10, 5}}, "3r8", "[9,2,8][8,1][5]<クリティカル>", 25},
      {GGen, "1r10", {{10, 1}}, "1r10", "[1]<ファンブル>", 1},
      {GGen, "2r10", {{10, 1}, {10, 1}}, "2r10", "[1,1]<ファンブル>", 1},
      {GGen, "1r@5", {{10, 5}, {10, 3}}, "1r@5", "[5][3]<クリティカル>", 13},
      {GGen, "1dx11", {{10, 10}}, "1r11", "[10]", 10},
      // An "@" without a number still belongs to the pool, which keeps the critical value 10.
      {GGen, "2r@", {{10, 10}, {10, 3}, {10, 4}}, "2r@", "[10,3][4]<クリティカル>", 14},
      {GGen, "1r@x", {{10, 9}}, "1r@x", "[9]", 9},
      {GGen, "1R10@3", {{10, 3}}, nullptr},
      {GGen, "3r8@7", {{10, 1}, {10, 2}, {10, 3}}, nullptr},
      {GGen, "1r1", {}, nullptr},
      {GGen, "0r10", {}, nullptr},
      {GGen, "1001r10", {}, nullptr},
  };
  for (const Case& c : cases) Check(c);
}

TEST(DiceExpression, SuccessCountsAndDraws) {
  const Case cases[] = {
      {GGen, "3s8#1", {{6, 5}, {6, 4}, {6, 2}, {6, 1}}, "3s8#1", "[5,4|2,1^B(ファンブル)^B]", 0},
      {GGen, "5s7@2", {{6, 4}, {6, 4}, {6, 3}, {6, 5}}, "5s7@2", "[4,4|3,5]", 2},
      {GGen, "2s7$7", {{6, 3}, {6, 4}, {6, 1}, {6, 2}}, "2s7$7", "[3,4|1,2^B<陥落>^B]", 1},
      {GGen, "2s7@", {{6, 3}, {6, 4}}, "2s7@1", "[3,4]", 1},
      {GGen, "3s14", {{6, 6}, {6, 6}, {6, 2}, {6, 2}}, "3s14#3", "[6,6|2,2^B(ファンブル)^B]", 0},
      {GGen, "2s8@1=3", {{6, 1}, {6, 1}}, "2s8", "[1,1^B(ファンブル)^B]", 0},
      {GGen, "2s8$", {{6, 6}, {6, 6}, {6, 6}, {6, 2}}, "2s8", "[6,6|6,2]", 2},
      {GGen, "0s8", {}, "0s8", "", 0},
      {GGen, "2s8+0s8", {{6, 3}, {6, 3}, {6, 3}, {6, 3}}, "2s8+0s8", "[3,3|3,3]+", 0},
      // r, 1, 2, ... r-1; position i takes the one at i + a draw of r - i: 10,1,2 -> 2,1,10 -> 2,5,10.
      {GGen, "3c10", {{10, 3}, {9, 5}, {8, 1}}, "3c10", "[2,5,10]", 17},
      {GGen, "10c3", {{10, 3}, {9, 5}, {8, 1}}, "10c3", "[2,5,10]", 17},
      {GGen, "5c5", {}, nullptr},
      {GGen, "0c4", {}, nullptr},
      {GGen, "3c99999", {}, nullptr},
      {GGen, "2000000000s8", std::vector<std::pair<int, int>>(10000, {6, 3}), nullptr},
  };
  for (const Case& c : cases) Check(c);
}

// Every sequence of dice a draw can use, each once: every result comes out equally often.
TEST(DiceExpression, DrawsGiveEveryResultEquallyOften) {
  struct Case {
    const char* expression;
    int r, q;
    size_t results;  // r! / (r - q)!
  };
  for (const Case& c : {Case{"1c3", 3, 1, 3}, Case{"2c4", 4, 2, 12}, Case{"3c5", 5, 3, 60}}) {
    SCOPED_TRACE(c.expression);
    std::map<std::u16string, int> seen;
    std::vector<int> faces(static_cast<size_t>(c.q), 1);
    for (;;) {
      std::vector<std::pair<int, int>> dice;
      for (int i = 0; i < c.q; ++i) dice.emplace_back(c.r - i, faces[static_cast<size_t>(i)]);
      ScriptedCall scripted(dice);
      const TermEvaluation r = EvaluateDiceExpression(scripted, U16(c.expression), GGen);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(scripted.Problem(), "");
      ++seen[r.full];
      // The next sequence, as an odometer whose wheel i has r - i faces.
      int i = c.q - 1;
      while (i >= 0 && faces[static_cast<size_t>(i)] == c.r - i) faces[static_cast<size_t>(i--)] = 1;
      if (i < 0) break;
      ++faces[static_cast<size_t>(i)];
    }
    EXPECT_EQ(seen.size(), c.results);
    for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << U8(text);
  }
}

TEST(DiceExpression, HostTerms) {
  test::TestFolder folder;
  Check({GGen, "3B6+1", {}, nullptr}, &folder);
  folder.InstallHostLibrary();
  const Case cases[] = {
      {GGen, "3B6+1", {}, "3B6+1", "[2,5,6]+1", 14},
      {GGen, "2B6@3", {}, "2B6@3", "[2,5]", 7},
      // The host takes the label left pending by the number on its right.
      {GGen, "2B6+3@4", {}, "2B6+3@4", "[2,5]+3", 10},
      {GGen, "2B6+3#4", {}, nullptr},
      {GGen, "2Q6", {}, nullptr},
  };
  for (const Case& c : cases) Check(c, &folder);
}

TEST(DiceExpression, HostileInput) {
  test::TestFolder folder;  // no host library: unknown words fail
  // As many terms as allowed are rolled; one more fails before a die is drawn.
  std::u16string many = u"1r10";
  for (size_t i = 1; i < kMaxExpressionTerms; ++i) many += u"+1r10";
  {
    FolderCall twos(folder, std::vector<std::pair<int, int>>(kMaxExpressionTerms, {10, 2}));
    EXPECT_EQ(EvaluateDiceExpression(twos.call(), many, GGen).value, 2 * kMaxExpressionTerms);
    EXPECT_EQ(twos.Problem(), "");
    FolderCall none(folder, {});
    EXPECT_FALSE(EvaluateDiceExpression(none.call(), many + u"+1r10", GGen).ok);
    EXPECT_EQ(none.Problem(), "");
  }
  TRandom random(1);
  GameCall call(folder.engine(), CallOptions{.generator = &random});
  std::u16string garbage;
  for (int i = 0; i < 100000; ++i) garbage += static_cast<char16_t>(u"d0123456789+-*/()@^%x,#$=:.rsck"[i * 7919 % 31]);
  for (GameSystemId mode : {ZR2, GGen}) {
    EXPECT_FALSE(EvaluateDiceExpression(call, garbage, mode).ok);
    EXPECT_FALSE(EvaluateTermInMode(call, garbage, mode, ClassifyTerm(garbage)).ok);
  }
  EXPECT_FALSE(EvaluateDiceExpression(call, std::u16string(100000, u'(') + u"1r10", GGen).ok);
  EXPECT_FALSE(EvaluateDiceExpression(call, u"99999999999999999999r10", GGen).ok);
}

TEST(EvaluateTerm, Paths) {
  struct TermCase {
    GameSystemId mode;
    const char* term;
    std::vector<std::pair<int, int>> dice;
    bool ok;
    const char* echo;
    const char* full;
    long double value;
  };
  const TermCase cases[] = {
      {GGen, "2.5", {}, true, "", "2.5", 2.5},
      {GGen, "-.5", {}, true, "", "-.5", -0.5},
      {GGen, "d%", {{100, 42}}, true, "1d100", "[42] = 42", 42},
      {GGen, "D%", {{100, 7}}, true, "1d100", "[7] = 7", 7},
      {GGen, "2D6+3", {{6, 4}, {6, 5}}, true, "2D6+3", "[4,5]+3 = 12", 12},
      {GGen, "(2d6+1)*2", {{6, 4}, {6, 5}}, true, "(2d6+1)*2", "([4,5]+1)*2 = 20", 20},
      {GGen, "2d6+1r10", {{10, 7}, {6, 3}, {6, 4}}, true, "2d6+1r10", "[3,4]+[7] = 14", 14},
      {ZR2, "2d6@10", {{6, 5}, {6, 6}, {6, 4}, {6, 2}}, true, "2d6@10", "[5,6][4,2](C) = 17", 17},
      {GGen, "3r8@7", {{10, 1}, {10, 2}, {10, 3}}, false, "", "", 0},
      {GGen, "\u00812d6", {}, false, "", "", 0},
  };
  ForEachCase(cases, &TermCase::term, [&](const TermCase& c) {
    ScriptedCall scripted(c.dice);
    const std::u16string term = U16(c.term);
    const TermEvaluation r = EvaluateTermInMode(scripted, term, c.mode, ClassifyTerm(term));
    EXPECT_EQ(scripted.Problem(), "");
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(U8(r.echo), c.echo);
    EXPECT_EQ(Shown(r.full), c.full);
    EXPECT_EQ(r.value, c.value);
  });
}

TEST(EvaluateTerm, PowerFormulaAndChannelMode) {
  test::TestFolder folder;
  const GameSystemId mode = ReadChannelSettings(*folder.engine().Store().OpenView(), u"#table").mode;
  {
    ScriptedCall scripted({{6, 5}, {6, 6}});
    const TermEvaluation r = EvaluateTermInMode(scripted, u"r20", mode, 4);
    EXPECT_EQ(scripted.Problem(), "");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, 9);
    EXPECT_EQ(r.full, r.compact);
    EXPECT_NE(r.full.find(u"[5,6:9]"), std::u16string::npos) << U8(r.full);
  }
  // A channel without a mode plays mode 1, where 2d6@10 re-rolls.
  ScriptedCall scripted({{6, 5}, {6, 6}, {6, 1}, {6, 2}});
  EXPECT_EQ(EvaluateTermInMode(scripted, u"2d6@10", mode, 3).full, u"[5,6][1,2](C) = 14");
  EXPECT_EQ(scripted.Problem(), "");
}

}  // namespace
}  // namespace zr2
