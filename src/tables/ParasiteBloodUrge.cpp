// The urge table: five urge levels whose 2d6 results live in 4-bit fields of the player's counter.
#include <array>
#include <cstdint>
#include <optional>

#include "host/Settings.h"
#include "tables/ParasiteBloodUrge.h"
#include "tables/UrgeRows.h"
#include "text/IntegerText.h"
#include "text/MissingRow.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

constexpr int kUrgeLevels = 5;
constexpr char16_t kBold = u'\x02';

using UrgeFields = std::array<int, kUrgeLevels>;

UrgeFields SplitFields(std::int32_t counter) {
  const auto bits = static_cast<std::uint32_t>(counter);
  UrgeFields fields{};
  for (int i = 0; i < kUrgeLevels; ++i) fields[i] = static_cast<int>((bits >> (4 * i)) & 0xF);
  return fields;
}

std::int32_t JoinFields(const UrgeFields& fields) {
  std::int32_t counter = 0;
  for (int i = 0; i < kUrgeLevels; ++i) counter |= (fields[i] & 0xF) << (4 * i);
  return counter;
}

int TotalExperience(DataView& data, const UrgeFields& fields) {
  int total = 0;
  for (int i = 0; i < kUrgeLevels; ++i) total += UrgeExperience(data, i + 1, fields[i]);
  return total;
}

std::u16string AlreadyRolled(int level) {
  return u"その衝動は既に振っています。振り直す時は #table pb " + FormatInteger(level) + u"R と入力してください。";
}

struct UrgeWord {
  int level = 0;
  bool reroll = false;
};

// "URGE3R", "3r", "2": the level, and whether a stored result may be rolled again.
std::optional<UrgeWord> ReadUrgeWord(std::u16string word) {
  if (word.size() >= 4 && SameIgnoringAsciiCase(std::u16string_view(word).substr(0, 4), u"URGE")) word.erase(0, 4);
  UrgeWord result;
  std::u16string digits;
  for (const char16_t c : word) {
    if (c == u'R' || c == u'r')
      result.reroll = true;
    else
      digits += c;
  }
  const std::optional<std::int32_t> level = ReadPlainInteger(digits);
  if (!level || *level < 1 || *level > kUrgeLevels) return std::nullopt;
  result.level = *level;
  return result;
}

}  // namespace

int UrgeExperience(DataView& data, int level, int result) {
  const UrgeRow* row = FindUrgeRow(data, level, result);
  return row ? row->experience : 0;
}

int UrgeExperienceOfCounter(DataView& data, std::int32_t counter) {
  return TotalExperience(data, SplitFields(counter));
}

std::u16string RollUrge(CallContext& call, std::u16string_view command, std::u16string_view speaker,
                        std::u16string_view channel) {
  std::u16string text(command);
  const std::optional<UrgeWord> word = ReadUrgeWord(NextToken(text));
  if (!word) return {};
  const int k = word->level;

  // The call's view decides whether to roll; whether the level was rolled meanwhile is asked again
  // where the counter is changed.
  if (SplitFields(CounterOrZero(call.settings, channel, speaker))[k - 1] != 0 && !word->reroll) return AlreadyRolled(k);
  const TwoDice dice = call.dice.Roll2D6();
  const int result = dice.sum();
  bool rolledMeanwhile = false;
  int before = 0, after = 0;
  const bool written = call.settings.Apply({SettingsFile::Host}, [&](const SettingsReader& current) -> std::optional<SettingsChange> {
    if (!IsChannelSection(channel)) return std::nullopt;
    UrgeFields fields = SplitFields(CounterOrZero(current, channel, speaker));
    SettingsChange change;
    rolledMeanwhile = fields[k - 1] != 0 && !word->reroll;
    if (rolledMeanwhile) return change;
    before = TotalExperience(call.data, fields);
    after = before - UrgeExperience(call.data, k, fields[k - 1]) + UrgeExperience(call.data, k, result);
    fields[k - 1] = result;
    SetCounter(change, channel, speaker, JoinFields(fields));
    return change;
  });
  if (!written) return {};
  if (rolledMeanwhile) return AlreadyRolled(k);

  std::u16string answer = u"[" + FormatInteger(dice.first) + u"," + FormatInteger(dice.second) + u"]:";
  const UrgeRow& row = *FindUrgeRow(call.data, k, result);
  if (!row.known) return answer + MissingRow(u"衝動表", FormatInteger(k) + u"-" + FormatInteger(result));
  answer += row.name;
  answer += u"(" + std::u16string(1, kBold) + FormatInteger(row.experience) + kBold + u"Exp:" + FormatInteger(before);
  if (after != before) answer += u" → " + FormatInteger(after);
  answer += u")";
  answer += row.effect;
  return answer;
}

}  // namespace zr2
