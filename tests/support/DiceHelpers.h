// Runs a table operation on scripted dice and checks that exactly those dice were drawn.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TestFolder.h"

namespace zr2::test {

// Six-sided dice, the usual case.
inline DiceList D6s(std::initializer_list<int> faces) {
  DiceList dice;
  for (int face : faces) dice.emplace_back(6, face);
  return dice;
}

inline DiceList Join(DiceList a, const DiceList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// roll(GameCall&) on these dice; the text as UTF-8.
template <class Roll>
std::string Rolled(const DiceList& dice, Roll roll) {
  ScriptedCall scripted(dice);
  const std::u16string text = roll(scripted.call());
  EXPECT_EQ(scripted.Problem(), "") << "dice";
  return U8(text);
}

// The same with the rows of folder's ZR2data in place.
template <class Roll>
std::string Rolled(TestFolder& folder, const DiceList& dice, Roll roll) {
  ScriptedCall scripted(dice, folder);
  const std::u16string text = roll(scripted.call());
  EXPECT_EQ(scripted.Problem(), "") << "dice";
  return U8(text);
}

}  // namespace zr2::test
