#include "characters/AbilityGrowth.h"

#include <algorithm>
#include <array>
#include <random>
#include <utility>
#include <vector>

#include "characters/GrowthAbilities.h"
#include "dice/Arithmetic.h"
#include "host/EntryFrame.h"
#include "host/ReplyPaging.h"
#include "text/IntegerText.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Rolled one by one up to this many trials; above it the counts are drawn at once (see below).
constexpr int kMostRolledTrials = 100'000;
// No listing of more single results fits a reply (each takes at least eight bytes).
constexpr int kMostListed = static_cast<int>(kReplyCapacity / 8);

std::u16string GrowthResult(int lower, int higher) {
  if (lower == higher) return std::u16string(GrowthAbilityName(lower));
  return std::u16string(GrowthAbilityName(lower)) + u" ／ " + std::u16string(GrowthAbilityName(higher));
}

int Lower(TwoDice dice) { return std::min(dice.first, dice.second); }
int Higher(TwoDice dice) { return std::max(dice.first, dice.second); }

// Full 31-bit draws through Random, so that the standard distributions obey scripted dice too.
struct RandomWords {
  using result_type = std::uint32_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return 0x7FFFFFFE; }
  result_type operator()() { return static_cast<result_type>(dice.Random(0x7FFFFFFF)); }
  Dice& dice;
};

// How often each outcome comes up in `trials` draws, the outcomes weighted by `weights`: a
// multinomial draw, one binomial per outcome. It has the same distribution as rolling every
// trial, so a large count answers as quickly as a small one.
template <size_t N>
std::array<long long, N> DrawCounts(Dice& dice, long long trials, const std::array<int, N>& weights) {
  std::array<long long, N> counts{};
  RandomWords words{dice};
  long long left = trials;
  int weightLeft = 0;
  for (int w : weights) weightLeft += w;
  for (size_t i = 0; i < N && left > 0; ++i) {
    if (weights[i] == weightLeft) {
      counts[i] = left;
      break;
    }
    std::binomial_distribution<long long> share(left, static_cast<double>(weights[i]) / weightLeft);
    counts[i] = share(words);
    left -= counts[i];
    weightLeft -= weights[i];
  }
  return counts;
}

std::u16string OneGrowth(Dice& dice) {
  const TwoDice two = dice.Roll2D6();
  return GrowthResult(Lower(two), Higher(two));
}

std::u16string OneHeroProof(Dice& dice) { return std::u16string(GrowthAbilityName(dice.D6())); }

// Results in brackets, five to a line, each line after a line break.
std::u16string ListedResults(const std::vector<std::u16string>& results) {
  std::u16string text;
  for (size_t i = 0; i < results.size(); ++i) text += (i % 5 == 0 ? u"\r\n[" : u"[") + results[i] + u"]";
  return text;
}

// Counted results: "[result]" or "[result x count]" for each that came up, five to a line.
std::u16string CountedResults(std::u16string heading, const std::vector<std::pair<std::u16string, long long>>& tally) {
  std::u16string text = std::move(heading) + u"\r\n";
  int written = 0;
  for (const auto& [result, times] : tally) {
    if (times == 0) continue;
    text += u"[" + result + (times == 1 ? u"" : u" x " + FormatInteger(times)) + u"]";
    if (++written % 5 == 0) text += u"\r\n";
  }
  return TrimBlanks(text);
}

std::u16string CountedGrowth(Dice& dice, int count) {
  std::array<std::array<long long, 7>, 7> tally{};
  if (count <= kMostRolledTrials) {
    for (int i = 0; i < count; ++i) {
      const TwoDice two = dice.Roll2D6();
      ++tally[Lower(two)][Higher(two)];
    }
  } else {
    // 21 outcomes: a double has one way to come up in 36, a pair two.
    std::array<int, 21> weights{};
    size_t k = 0;
    for (int lower = 1; lower <= 6; ++lower)
      for (int higher = lower; higher <= 6; ++higher) weights[k++] = lower == higher ? 1 : 2;
    const auto counts = DrawCounts(dice, count, weights);
    k = 0;
    for (int lower = 1; lower <= 6; ++lower)
      for (int higher = lower; higher <= 6; ++higher) tally[lower][higher] = counts[k++];
  }
  std::vector<std::pair<std::u16string, long long>> results;
  for (int lower = 1; lower <= 6; ++lower)
    for (int higher = lower; higher <= 6; ++higher) results.emplace_back(GrowthResult(lower, higher), tally[lower][higher]);
  return CountedResults(u"【ＺＲ２キャラクター能力上昇 " + FormatInteger(count) + u"回】", results);
}

// 勇者の証 lists every result while the list can fit the reply; a longer one is counted per ability.
std::u16string HeroProofs(Dice& dice, int count, const ReplyFit* fit) {
  const std::u16string heading = u"【ＺＲ２勇者の証効果適用】 試行回数：" + FormatInteger(count) + u"回";
  std::array<long long, 6> tally{};
  if (count <= kMostListed) {
    std::vector<std::u16string> results;
    for (int i = 0; i < count; ++i) {
      const int face = dice.D6();
      ++tally[face - 1];
      results.emplace_back(GrowthAbilityName(face));
    }
    std::u16string listed = heading + ListedResults(results);
    if (fit == nullptr || fit->Fits(listed)) return listed;
  } else {
    tally = DrawCounts(dice, count, std::array<int, 6>{1, 1, 1, 1, 1, 1});
  }
  std::vector<std::pair<std::u16string, long long>> results;
  for (int face = 1; face <= 6; ++face) results.emplace_back(GrowthAbilityName(face), tally[face - 1]);
  return CountedResults(u"【ＺＲ２勇者の証効果適用 " + FormatInteger(count) + u"回】", results);
}

}  // namespace

std::u16string GrowthRolls(Dice& dice, int count) {
  dice.Reseed();
  if (count <= 1) return u"【ＺＲ２キャラクター能力上昇】 上昇する能力：" + OneGrowth(dice);
  if (count > 10) return CountedGrowth(dice, count);
  std::vector<std::u16string> results;
  for (int i = 0; i < count; ++i) results.push_back(OneGrowth(dice));
  return u"【ＺＲ２キャラクター能力上昇】 試行回数：" + FormatInteger(count) + u"回" + ListedResults(results);
}

std::u16string HeroProofRolls(Dice& dice, int count, const ReplyFit* fit) {
  dice.Reseed();
  if (count <= 1) return u"【ＺＲ２勇者の証効果適用】 上昇する能力：" + OneHeroProof(dice);
  return HeroProofs(dice, count, fit);
}

std::optional<Answer> GrowthCommand(Dice& dice, GameSystemId mode, const ReplyFit& fit, std::u16string_view message) {
  constexpr std::u16string_view kUpWord = u"#Up ZR2";
  if (StartsIgnoringCase(kUpWord, message)) {
    std::u16string rest(message.substr(kUpWord.size()));
    if (!rest.empty() && !IsWordSeparator(rest.front())) return std::nullopt;
    rest = TrimBlanks(rest);
    const int count = ReadPlainInteger(NextToken(rest)).value_or(1);
    return Answer::Text(GrowthRolls(dice, count));
  }
  std::u16string rest(message);
  std::u16string word = NextToken(rest);
  if (!SystemOf(mode).zrCharacters) return std::nullopt;
  const bool growth = StartsExact(u"#能力上昇", word) || StartsExact(u"#能力成長", word);
  if (!growth && !StartsExact(u"#勇者の証", word)) return std::nullopt;
  std::u16string count = word.substr(5);
  DropSuffix(count, u"回") || DropSuffix(count, u"個");
  int n = 1;
  if (!count.empty()) {
    const WholeNumber number = ReadWholeNumber(count);
    if (!number) return std::nullopt;
    n = number.value;
  }
  return Answer::Text(growth ? GrowthRolls(dice, n) : HeroProofRolls(dice, n, &fit));
}

}  // namespace zr2
