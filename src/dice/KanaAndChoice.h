// Rolls typed in kana shorthand, and a random pick among listed items.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/Dice.h"
#include "host/EntryFrame.h"

namespace zr2 {

// The roll a kana message stands for ("# 。かの" is "# 2d"), as a message for the roll command;
// nothing when no "。" follows the first word.
std::optional<std::u16string> KanaRollMessage(std::u16string message);

// choice[a,b,c]: one of the items, drawn.
std::optional<Answer> AnswerChoice(Dice& dice, std::u16string_view message);

}  // namespace zr2
