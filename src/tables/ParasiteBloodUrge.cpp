// The urge table: five urge levels whose 2d6 results live in 4-bit fields of the player's counter.
#include <array>
#include <cstdint>
#include <optional>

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

CommandResult RollUrge(GameCall& call, const SettingsReader& seen, std::u16string_view command,
                       std::u16string_view speaker, std::u16string_view channel) {
  std::u16string text(command);
  const std::optional<UrgeWord> word = ReadUrgeWord(NextToken(text));
  if (!word) return Answer::Text({});
  const int k = word->level;

  // What the call saw decides whether to roll; whether the level was rolled meanwhile is asked
  // again where the counter is changed.
  if (SplitFields(CounterOrZero(seen, channel, speaker))[k - 1] != 0 && !word->reroll) return Answer::Text(AlreadyRolled(k));
  const TwoDice dice = call.dice.Roll2D6();
  const int result = dice.sum();
  struct Seen {
    bool rolledMeanwhile = false;
    int before = 0, after = 0;
  };
  return PlanWithAnswer<Seen>(
      {SettingsFile::Host},
      [&data = call.data, speaker = std::u16string(speaker), channel = std::u16string(channel), k, result,
       reroll = word->reroll](const SettingsReader& current, Seen& seen) -> std::optional<SettingsChange> {
        if (!IsChannelSection(channel)) return std::nullopt;
        UrgeFields fields = SplitFields(CounterOrZero(current, channel, speaker));
        SettingsChange change;
        seen.rolledMeanwhile = fields[k - 1] != 0 && !reroll;
        if (seen.rolledMeanwhile) return change;
        seen.before = TotalExperience(data, fields);
        seen.after = seen.before - UrgeExperience(data, k, fields[k - 1]) + UrgeExperience(data, k, result);
        fields[k - 1] = result;
        SetCounter(change, channel, speaker, JoinFields(fields));
        return change;
      },
      [&data = call.data, dice, k, result](const SettingsReader&, const Seen& seen) {
        if (seen.rolledMeanwhile) return std::optional(Answer::Text(AlreadyRolled(k)));
        std::u16string answer = u"[" + FormatInteger(dice.first) + u"," + FormatInteger(dice.second) + u"]:";
        const UrgeRow& row = *FindUrgeRow(data, k, result);
        if (!row.known) return std::optional(Answer::Text(answer + MissingRow(u"衝動表", FormatInteger(k) + u"-" + FormatInteger(result))));
        answer += row.name;
        answer += u"(" + std::u16string(1, kBold) + FormatInteger(row.experience) + kBold + u"Exp:" + FormatInteger(seen.before);
        if (seen.after != seen.before) answer += u" → " + FormatInteger(seen.after);
        answer += u")";
        answer += row.effect;
        return std::optional(Answer::Text(std::move(answer)));
      });
}

}  // namespace zr2
