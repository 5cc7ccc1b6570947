// Shared helpers of the character tests: scripted dice and reply lines.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TestFolder.h"
#include "host/CallContext.h"
#include "host/Dice.h"

namespace zr2::test {

// n six-sided dice all showing face.
inline DiceList Sixes(int n, int face) { return DiceList(static_cast<size_t>(n), {6, face}); }

// Six-sided dice with the given faces.
inline DiceList D6(std::initializer_list<int> faces) {
  DiceList dice;
  for (int face : faces) dice.push_back({6, face});
  return dice;
}

inline DiceList Join(std::initializer_list<DiceList> parts) {
  DiceList all;
  for (const DiceList& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A birth-table row for a folder, named after its table and band (人間 II 8 is the birth 人間II-8),
// teaching ファイター: a made character's birth line shows which row was read.
inline std::string BirthRow(const std::string& race, const std::string& book, const std::string& band) {
  return race + "\t" + book + "\t" + band + "\t" + race + book + "-" + band + "\tファイター Lv1\t7\t7\t7\t2000\ttest";
}

using CallText = std::function<std::u16string(GameCall&)>;

// Runs fn on a call with exactly these dice (a die too many or too few fails the test).
inline std::string WithDice(const DiceList& dice, const CallText& fn) {
  ScriptedCall scripted(dice);
  const std::u16string result = fn(scripted);
  EXPECT_EQ(scripted.Problem(), "");
  return U8(result);
}

// The same with the rows of folder's ZR2data in place.
inline std::string WithDice(TestFolder& folder, const DiceList& dice, const CallText& fn) {
  ScriptedCall scripted(dice, folder);
  const std::u16string result = fn(scripted);
  EXPECT_EQ(scripted.Problem(), "");
  return U8(result);
}

// A call on the library's own dice and the built-in rows.
class RandomCall {
 public:
  RandomCall() : call_(folder_.engine(), CallOptions{}) {}
  GameCall& call() { return call_; }
  operator GameCall&() { return call_; }

 private:
  TestFolder folder_;  // empty: no data folder, no host library
  GameCall call_;
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

}  // namespace zr2::test
