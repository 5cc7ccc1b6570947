// Dice terms and expressions: classification and evaluation, and the roll command.
#pragma once
#include <string>
#include <string_view>

#include <optional>
#include <vector>

#include "dice/Expression.h"
#include "host/GameCall.h"
#include "host/EntryFrame.h"
#include "host/GameSystems.h"
#include "host/Outcome.h"

namespace zr2 {

struct TermEvaluation {
  bool ok = false;
  std::u16string echo;     // the term as understood
  std::u16string full;     // every die listed
  std::u16string compact;  // shortened lists
  long double value = 0;
  Outcome outcome;         // what the marks in the lists judge
  Outcome standalone;      // judged only when no comparison follows (see Mark in dice/GameRules.h)
  std::vector<ShownDie> dice;  // the dice the roll showed (kept by the roll command)
};

// A roll repeated more often than this is neither rolled nor answered: every answer line takes at
// least 21 bytes and CR LF, so no answer of more than 44 lines fits the reply buffer.
constexpr int kMaxRepeats = 50;

// 0 not a dice term, 1 general expression, 2 dice term with * / % ^ or parentheses,
// 3 simple dice term, 4 power-table formula.
int ClassifyTerm(std::u16string_view term);
TermEvaluation EvaluateTermInMode(GameCall& call, std::u16string_view term, GameSystemId mode, int termClass);
TermEvaluation EvaluateDiceExpression(GameCall& call, std::u16string_view expression, GameSystemId mode);

// The roll command behind the RollDice entry, on the message as it came (the roll word first), in
// the channel's game mode: the answer in its full form, then with compact dice lists, then with
// totals only; nothing when the message is no roll.
std::optional<Answer> AnswerRoll(GameCall& call, GameSystemId mode, std::u16string message);

}  // namespace zr2
