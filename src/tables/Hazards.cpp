#include "tables/Hazards.h"

#include <algorithm>
#include <array>
#include <vector>

#include "dice/Arithmetic.h"
#include "host/GameCall.h"
#include "host/ChannelSettings.h"
#include "tables/HazardTables.h"
#include "tables/ScenarioCheckTargets.h"
#include "tables/TextTemplate.h"
#include "tables/Treasure.h"
#include "tables/ViceCityTables.h"
#include "text/IntegerText.h"
#include "text/MissingRow.h"
#include "text/TextConversion.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Bounds that keep huge counts from spinning: a boost list this long never fits a reply, and long
// before this many trials or redraws every first die and cell has turned up.
constexpr int kMaxBoosts = 1000;
constexpr int kMaxTrials = 10000;
constexpr int kMaxCountRolls = 10000;
constexpr int kMaxRedraws = 10000;

int SumD6(GameCall& call, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += call.dice.D6();
  return sum;
}


long long CeilDiv10(long long n) { return n >= 0 ? (n + 9) / 10 : -((-n) / 10); }

// Rolls the terms of a trap row, such as "2d6+8,2d6", in order.
std::vector<long long> RollNumbers(GameCall& call, std::u16string_view terms) {
  std::vector<long long> numbers;
  std::u16string rest(terms);
  while (!rest.empty()) {
    std::u16string term = Cut(rest, u",");
    const size_t d = term.find(u'd');
    if (d == std::u16string::npos) continue;
    const int dice = ReadWholeNumber(term.substr(0, d)).value;
    const size_t plus = term.find(u'+', d);
    const long long bonus = plus == std::u16string::npos ? 0 : ReadWholeNumber(term.substr(plus + 1)).value;
    numbers.push_back(SumD6(call, std::clamp(dice, 0, 100)) + bonus);
  }
  return numbers;
}

std::u16string JoinNumbers(const std::vector<long long>& numbers, std::u16string_view separator) {
  std::u16string text;
  for (size_t i = 0; i < numbers.size(); ++i) text += (i ? std::u16string(separator) : u"") + FormatInteger(numbers[i]);
  return text;
}

// One mutation line; a row that names a magic blade rolls it even when the rest of its text is missing.
std::u16string MutationLine(GameCall& call, int d66) {
  const Mutation row = MutationRow(call.data, d66);
  std::u16string effect(row.effect);
  const bool blade = row.holdsBlade || ContainsExact(u"[Level4]", effect);
  std::u16string bladeText;
  if (blade) {
    const int listDie = call.dice.D6();
    const int roll = SumD6(call, 2);
    bladeText = MagicBlade(call, listDie, roll);
  }
  const std::u16string marker = MissingRow(u"カースドランド変異表", FormatInteger(d66));
  if (row.name.empty()) return marker + u"\r\n";
  if (effect.empty()) {
    effect = marker + (blade ? u"[" + bladeText + u"]" : u"");
  } else if (blade) {
    ReplaceEveryIgnoringLetterCase(effect, u"Level4", bladeText);
  }
  return std::u16string(row.name) + u" : " + effect + u"\r\n";
}

int MutationsForRoll(long long roll) { return roll <= 5 ? 0 : roll <= 11 ? 1 : roll <= 15 ? 2 : 3; }

}  // namespace

std::u16string RollTrap(GameCall& call, char16_t table) {
  const char16_t upper = AsciiUpper(table);
  if (upper != u'A' && upper != u'B' && upper != u'C') return {};
  const int d6 = call.dice.D6();
  const TrapRow row = TrapTableRow(call.data, upper, d6);
  const std::vector<long long> numbers = RollNumbers(call, row.numbers);
  if (row.known) return FillNumbers(row.text, numbers);
  std::u16string text = MissingRow(u"トラップ表" + std::u16string(1, upper), FormatInteger(d6));
  if (!numbers.empty()) text += u"(" + JoinNumbers(numbers, u", ") + u")";
  return text;
}

std::u16string RollViceCityTrap(GameCall& call, const PartyRegistration& party) {
  const long long level = party.level;  // ten times the average level
  const long long power = CeilDiv10(level);
  const long long checkLevel = CeilDiv10(level - 5);
  // The difficulty-A targets of the scenario check, up to check level 6.
  const long long c = checkLevel < 1 ? 0 : kMistCastleTargets[std::min(checkLevel, 6LL) - kMistCastleFirstTargetLevel];
  const long long f = c + 2;
  const long long h = c + 4;

  const int kind = call.dice.D6();
  std::u16string text(ViceCityTrapText(call.data, kind, 0));
  long long number = 0;
  long long hours = 0;
  switch (kind) {
    case 1:
      number = call.dice.D6() + power;
      break;
    case 2:
      text = FillNamed(text, {{u"x", ViceCityTrapText(call.data, 2, call.dice.D6())}});
      number = power + 3;
      break;
    case 3:
      number = SumD6(call, 2) + power;
      break;
    case 4: {
      const int gas = call.dice.D6();
      text = FillNamed(text, {{u"x", ViceCityTrapText(call.data, 4, gas)}});
      number = gas == 6 ? SumD6(call, 3) + 2 * power : SumD6(call, 2) + power;
      if (gas <= 4) hours = call.dice.D6();
      break;
    }
    case 5: {
      int roll = SumD6(call, 2);
      if (roll >= 11) roll += 8;
      number = roll + 2 * power;
      break;
    }
    default: {
      int roll = SumD6(call, 2);
      if (roll >= 10) roll += 4;
      number = roll + power;
      break;
    }
  }
  return FillNamed(text, {{u"c", FormatInteger(c)}, {u"f", FormatInteger(f)}, {u"h", FormatInteger(h)}, {u"n", FormatInteger(number)}, {u"t", FormatInteger(hours)}});
}

std::u16string RollCurse(GameCall& call) {
  const int first = call.dice.D6();
  const int second = call.dice.D6();
  const int cell = GridCell(first, second);
  const KnownText curse = CurseText(call.data, cell);
  return u"[" + FormatInteger(first) + u"," + FormatInteger(second) + u"] -> " +
         (curse.known ? std::u16string(curse.text) : MissingRow(u"呪い表", GridCellName(cell)));
}

std::u16string RollVanish(GameCall& call) {
  const int roll = SumD6(call, 2);
  return u"バニッシュ表：[" + std::u16string(roll < 10 ? u" " : u"") + FormatInteger(roll) + u"] " +
         std::u16string(VanishText(call.data, roll));
}

std::u16string RollBindLocation(GameCall& call, int location) {
  if (location == 0) location = call.dice.D6();
  return u"[" + FormatInteger(location) + u"] " + std::u16string(BindLocationText(call.data, location));
}

BonusAndNote RollDemonTraits(GameCall& call, TraitForm form, int count) {
  const int wanted = std::min<int>(static_cast<std::uint8_t>(count), 18);
  std::array<bool, 18> taken{};
  BonusAndNote memo;
  int drawn = 0;
  for (int draw = 0; drawn < wanted && draw < kMaxRedraws; ++draw) {
    const int first = call.dice.D6();
    const int second = call.dice.D6();
    const int cell = GridCell(first, second);
    if (taken[cell]) continue;
    taken[cell] = true;
    ++drawn;
    const DemonTrait trait = DemonTraitCell(call.data, cell);
    std::u16string line = u"[" + FormatInteger(first) + u"," + FormatInteger(second) + u"]" + std::u16string(trait.name);
    if (trait.withPart) {
      const int partFirst = call.dice.D6();
      const int partSecond = call.dice.D6();
      line += u":" + std::u16string(BodyPart(call.data, GridCell(partFirst, partSecond)));
    }
    const std::u16string_view effect = form == TraitForm::Character ? trait.characterForm : trait.monsterForm;
    line += effect.empty()
                ? MissingRow(form == TraitForm::Character ? u"魔神化表" : u"魔神化表(魔物)", GridCellName(cell))
                : std::u16string(effect);
    memo.Result += line + u"\r\n";
  }
  memo.Bonus = taken[1] ? 1 : 0;  // 狂気の肉体
  return memo;
}

std::u16string RollMonsterBoost(GameCall& call, int count) {
  if (count < 1 || count > kMaxBoosts) return {};
  const BonusAndNote traits = RollDemonTraits(call, TraitForm::Monster, count);
  int hit = traits.Bonus, damage = traits.Bonus, evasion = traits.Bonus;
  int weakPoint = 0, resistance = 0, armour = 0;
  std::vector<long long> rolls;
  for (int i = 0; i < count; ++i) {
    const int roll = call.dice.D6();
    rolls.push_back(roll);
    hit += roll == 3 ? 2 : 1;
    if (roll == 1) weakPoint += 3;
    if (roll == 2) resistance += 2;
    if (roll == 4) damage += 3;
    if (roll == 5) evasion += 1;
    if (roll == 6) armour += 3;
  }
  std::u16string text = u"[" + JoinNumbers(rolls, u",") + u"]HP,MP+" + FormatInteger(5LL * count) + u"/命中+" + FormatInteger(hit);
  if (weakPoint != 0) text += u"/弱点値+" + FormatInteger(weakPoint);
  if (resistance != 0) text += u"/生命・精神抵抗+" + FormatInteger(resistance);
  if (damage != 0) text += u"/打撃点+" + FormatInteger(damage);
  if (evasion != 0) text += u"/回避力+" + FormatInteger(evasion);
  if (armour != 0) text += u"/防護点+" + FormatInteger(armour);
  return TrimControls(text + u"\r\n" + traits.Result);
}

std::u16string RollCursedLandMutations(GameCall& call, int trials) {
  std::array<bool, 7> taken{};
  std::u16string lines;
  int found = 0;
  for (int trial = 0; trial < std::min(trials, kMaxTrials); ++trial) {
    const int first = call.dice.D6();
    if (taken[first]) continue;  // a repeated first die wastes the trial
    taken[first] = true;
    ++found;
    lines += MutationLine(call, first * 10 + call.dice.D6());
  }
  const std::u16string heading = u"【カースドランド変異表】";
  if (found == 0) return heading + u"変異は発生しませんでした。";
  if (found == 1) return heading + TrimControls(lines);
  return heading + u"試行回数：" + FormatInteger(trials) + u"回\r\n" + TrimControls(lines);
}

std::u16string RollEncounterMutations(GameCall& call, int count) {
  std::array<bool, 7> taken{};
  std::u16string lines;
  for (int i = 0; i < std::min(count, 6); ++i) {
    int first = call.dice.D6();
    for (int redraw = 0; taken[first] && redraw < kMaxRedraws; ++redraw) first = call.dice.D6();
    if (taken[first]) break;
    taken[first] = true;
    lines += MutationLine(call, first * 10 + call.dice.D6());
  }
  return TrimControls(lines);
}

std::u16string RollMutationCount(GameCall& call, int rolls, int modifier) {
  int trials = 0;
  for (int i = 0; i < std::min(rolls, kMaxCountRolls); ++i) trials += MutationsForRoll(SumD6(call, 2) + std::int64_t{modifier});
  return RollCursedLandMutations(call, trials);
}

std::u16string WithoutEffect(std::u16string_view line) {
  // Trait lines: "[x,y]" + name (":" + part) + effect, the effect in parentheses or a missing-row mark.
  if (line.size() > 5 && line[0] == u'[' && line[2] == u',' && line[4] == u']' && IsDigit(line[1]) && IsDigit(line[3])) {
    const size_t effect = line.find_first_of(u"(〈", 6);
    return effect == std::u16string_view::npos ? std::u16string() : std::u16string(line.substr(0, effect));
  }
  // Mutation lines: name + " : " + effect.
  const size_t colon = line.find(u" : ");
  return colon == std::u16string_view::npos ? std::u16string() : std::u16string(line.substr(0, colon));
}

std::u16string WithDiceCounted(std::u16string_view line) {
  const size_t close = line.find(u']');
  if (line.empty() || line[0] != u'[' || close == std::u16string_view::npos || !line.substr(close + 1).starts_with(u"HP,MP+"))
    return std::u16string(line);
  std::array<long long, 7> faces{};
  for (size_t i = 1; i < close; i += 2) {
    if (line[i] < u'1' || line[i] > u'6' || (i + 1 < close && line[i + 1] != u',')) return std::u16string(line);
    ++faces[line[i] - u'0'];
  }
  std::u16string counted;
  for (int face = 1; face <= 6; ++face)
    if (faces[face] > 0) counted += (counted.empty() ? u"[" : u",") + FormatInteger(face) + u"×" + FormatInteger(faces[face]);
  return counted + std::u16string(line.substr(close));
}

}  // namespace zr2
