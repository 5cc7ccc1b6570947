#include "commands/TableRoutes.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "characters/Backgrounds.h"
#include "characters/CharacterMaking.h"
#include "commands/OtherTables.h"
#include "commands/TableCommand.h"
#include "dice/Arithmetic.h"
#include "dice/RollCommand.h"
#include "host/ChannelSettings.h"
#include "host/ReplyPaging.h"
#include "tables/Hazards.h"
#include "tables/ParasiteBloodUrge.h"
#include "text/IntegerText.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2::table_routes {
namespace {

RouteOutcome ReplyOf(std::u16string text) { return Answer::Text(std::move(text)); }

// Trait and mutation results too long for the reply drop their effect texts: the names are packed
// onto a few lines, followed by a count of the effects left out. When that is still too long, a
// strengthening's list of dice gives way to the count of each face; the names and totals stay.
RouteOutcome TraitsReply(const CalcCommand& command, std::u16string text) {
  const ReplyFit fit(command.to);
  if (fit.Fits(text)) return ReplyOf(std::move(text));
  std::vector<std::u16string> kept;
  std::vector<std::u16string> names;
  for (std::u16string& line : AnswerLines(text)) {
    std::u16string name = WithoutEffect(line);
    if (!name.empty()) names.push_back(std::move(name));
    else if (names.empty()) kept.push_back(std::move(line));
    else names.push_back(std::move(line));
  }
  if (names.empty()) return ReplyOf(std::move(text));
  const std::u16string rest = PackItems(fit, names) + u"\r\n（効果は長すぎるため" +
                              FormatInteger(static_cast<int>(names.size())) + u"件とも省略）";
  const auto joined = [&] {
    std::u16string answer;
    for (const std::u16string& line : kept) answer += line + u"\r\n";
    return answer + rest;
  };
  // The whole text stays the answer's first form, for the tools that show it in full.
  Answer answer = Answer::Text(std::move(text));
  answer.forms.push_back(joined());
  if (fit.Fits(answer.forms.back())) return answer;
  for (std::u16string& line : kept) line = WithDiceCounted(line);
  answer.forms.push_back(joined());
  return answer;
}

// The game a Table, Birth or Make line names: "-" for the channel's own, else an alias.
GameSystemId ModeWord(std::u16string& rest, const CalcCommand& command) {
  const std::u16string word = NextToken(rest);
  return word == u"-" ? command.settings.mode : ParseModeAlias(word);
}

// What is left of the command word after its leading word and the given prefixes and suffixes,
// each removed once when present, in order.
std::u16string Remainder(std::u16string_view word, size_t leading, std::initializer_list<std::u16string_view> prefixes,
                         std::initializer_list<std::u16string_view> suffixes) {
  std::u16string text(word.substr(std::min(leading, word.size())));
  for (std::u16string_view p : prefixes) DropPrefix(text, p);
  for (std::u16string_view s : suffixes) DropSuffix(text, s);
  return text;
}

// Empty means one; anything else must be a whole number, or the line stays silent.
std::optional<int> CountWord(const std::u16string& text) {
  if (text.empty()) return 1;
  const WholeNumber n = ReadWholeNumber(text);
  if (!n) return std::nullopt;
  return n.value;
}

constexpr size_t kTwo = 2;  // the two characters of 一般, 絡み, 強化, 変異, 呪い, 宝物, 勲章, 目標, 衝動

}  // namespace

bool IsTable(std::u16string_view word) { return SameIgnoringCase(word, u"Table"); }
bool IsBirth(std::u16string_view word) { return SameIgnoringCase(word, u"Birth"); }
bool IsMake(std::u16string_view word) { return SameIgnoringCase(word, u"Make"); }
bool IsVanish(std::u16string_view word) { return SameIgnoringCase(word, u"バニッシュ表"); }
bool IsGeneralSkill(std::u16string_view word) { return StartsIgnoringCase(u"一般", word); }
bool IsBind(std::u16string_view word) { return StartsIgnoringCase(u"絡み", word); }
bool IsBoost(std::u16string_view word) { return StartsIgnoringCase(u"強化", word); }
bool IsMutation(std::u16string_view word) { return StartsIgnoringCase(u"変異", word) || StartsIgnoringCase(u"魔神化", word); }
bool IsCurse(std::u16string_view word) { return StartsIgnoringCase(u"呪い", word); }
bool IsTreasure(std::u16string_view word) { return StartsIgnoringCase(u"宝物", word) || StartsIgnoringCase(u"宝箱", word); }
bool IsMedal(std::u16string_view word) { return StartsIgnoringCase(u"勲章", word); }
bool IsTarget(std::u16string_view word) { return StartsIgnoringCase(u"目標", word); }
bool IsUrge(std::u16string_view word) { return StartsExact(u"衝動", word); }
bool IsDivination(std::u16string_view word) { return DivinationIndex(word) >= 0; }
bool IsFlowerLanguage(std::u16string_view word) { return StartsIgnoringCase(u"花言葉", word); }
bool IsLadyNameWord(std::u16string_view word) { return StartsIgnoringCase(u"お嬢様", word); }
bool IsBrandHP(std::u16string_view word) { return StartsExact(u"体力烙印", word); }
bool IsBrandMP(std::u16string_view word) { return StartsExact(u"気力烙印", word); }
bool IsBadEndHP(std::u16string_view word) { return StartsExact(u"体力バッドエンド", word); }
bool IsBadEndMP(std::u16string_view word) { return StartsExact(u"気力バッドエンド", word); }
bool IsCharacterShorthand(std::u16string_view word) { return ContainsExact(u"の", word); }

RouteOutcome Table(GameCall& call, const CalcCommand& command) {
  std::u16string rest = command.rest;
  switch (SystemOf(ModeWord(rest, command)).tables) {
    case GameTables::ZR20:
    case GameTables::ZR25: return TraitsReply(command, RunTableCommand(call, rest, command.settings.party));
    case GameTables::Urge: return RollUrge(call, *command.seen, rest, command.speaker, command.channel);
    case GameTables::Detatoko: return ReplyOf(DetatokoTableCommand(call, rest));
    case GameTables::None: break;
  }
  return Answer::FromHost();
}

RouteOutcome Birth(GameCall& call, const CalcCommand& command) {
  std::u16string rest = command.rest;
  std::u16string typed = rest;
  const std::u16string mode = NextToken(typed);
  if (!HasZRTables(SystemOf(ModeWord(rest, command)))) return std::nullopt;
  const std::u16string code = TrimBlanks(NextToken(rest));
  const WholeNumber pageWord = ReadWholeNumber(NextToken(rest));
  const int page = pageWord && pageWord.value > 1 ? pageWord.value : 1;
  // The next page is asked for with the race word as typed; any word that names no race lists the codes.
  std::u16string race = code.substr(0, code.find(u'\u3000'));
  if (race.empty()) race = u"list";
  const std::u16string text =
      ListPage(ReplyFit(command.to), AnswerLines(ListBirths(call, code)), page,
               [&](int next) { return u"#Birth " + mode + u" " + race + u" " + FormatInteger(next); });
  return text.empty() ? std::nullopt : ReplyOf(text);
}

RouteOutcome Make(GameCall& call, const CalcCommand& command) {
  std::u16string rest = command.rest;
  const GameSystem& system = SystemOf(ModeWord(rest, command));
  if (HasUrgeTables(system)) return ReplyOf(RollUrgeValues(call));
  if (!HasZRTables(system)) return Answer::FromHost();
  const std::u16string token = NextToken(rest);
  const bool v25 = system.tables == GameTables::ZR25;
  if (ContainsExact(u"の", token)) return ReplyOf(v25 ? MakeCharacterFrom25(call, token) : MakeCharacterFrom20(call, token));
  const std::u16string argument = TrimBlanks(token + u" " + rest);
  return ReplyOf(v25 ? MakeCharacter25(call, argument) : MakeCharacter20(call, argument));
}

RouteOutcome Vanish(GameCall& call, const CalcCommand& command) { return ReplyOf(RunTableCommand(call, u"van", command.settings.party)); }

RouteOutcome GeneralSkill(GameCall& call, const CalcCommand& command) {
  const auto count = CountWord(Remainder(command.word, kTwo, {u"技能", u"表"}, {u"個", u"つ"}));
  return count ? ReplyOf(GeneralSkills(call, *count)) : std::nullopt;
}

RouteOutcome Bind(GameCall& call, const CalcCommand& command) {
  if (!Remainder(command.word, kTwo, {u"部位", u"表"}, {}).empty()) return std::nullopt;
  return ReplyOf(RunTableCommand(call, u"bind", command.settings.party));
}

RouteOutcome Boost(GameCall& call, const CalcCommand& command) {
  const auto count = CountWord(Remainder(command.word, kTwo, {u"表"}, {u"個", u"つ", u"回"}));
  return count ? TraitsReply(command, RollMonsterBoost(call, *count)) : std::nullopt;
}

RouteOutcome Mutation(GameCall& call, const CalcCommand& command) {
  const auto count = CountWord(Remainder(command.word, kTwo, {u"化", u"表"}, {u"個", u"つ", u"回"}));
  if (!count) return std::nullopt;
  if (command.settings.party.rule == u"V")
    return TraitsReply(command, RollDemonTraits(call, TraitForm::Character, *count & 0xFF).Result);
  return TraitsReply(command, RollCursedLandMutations(call, *count));
}

RouteOutcome Curse(GameCall& call, const CalcCommand&) { return ReplyOf(RollCurse(call)); }

RouteOutcome Treasure(GameCall& call, const CalcCommand& command) {
  const std::u16string remainder = Remainder(command.word, kTwo, {u"表"}, {});
  if (const WholeNumber n = ReadWholeNumber(remainder)) {
    // More than four signs names no table; stop there rather than build a long word.
    const int signs = std::clamp(n.value, 0, 5);
    return ReplyOf(RunTableCommand(call, std::u16string(static_cast<size_t>(signs), u'$'), command.settings.party));
  }
  if (remainder.starts_with(u'$')) return ReplyOf(RunTableCommand(call, remainder, command.settings.party));
  return std::nullopt;
}

RouteOutcome Medal(GameCall& call, const CalcCommand& command) {
  const WholeNumber n = ReadWholeNumber(Remainder(command.word, kTwo, {u"表"}, {}));
  if (!n) return std::nullopt;
  return ReplyOf(RunTableCommand(call, u"MGK " + FormatInteger(n.value), command.settings.party));
}

RouteOutcome Target(GameCall& call, const CalcCommand& command) {
  const std::u16string remainder = Remainder(command.word, kTwo, {u"値", u"表"}, {});
  return ReplyOf(RunTableCommand(call, remainder + u" " + command.rest, command.settings.party));
}

RouteOutcome Urge(GameCall& call, const CalcCommand& command) {
  std::u16string remainder = Remainder(command.word, kTwo, {u"表"}, {});
  const std::u16string level = NextToken(remainder);
  return RollUrge(call, *command.seen, u"URGE" + level, command.speaker, command.channel);
}

RouteOutcome Divination(GameCall& call, const CalcCommand& command) {
  const int index = DivinationIndex(command.word);
  std::u16string rest = command.rest;
  const std::u16string t = NextToken(rest);
  const auto truncated = [](long double v) {
    return static_cast<long long>(std::clamp<long double>(std::trunc(v), -1e15L, 1e15L));
  };
  if (const auto v = ReadDecimalNumber(t)) return ReplyOf(t + u" " + DivinationResult(call.data, index, u"", truncated(*v)));
  if (const auto v = EvaluateArithmetic(t))
    return ReplyOf(t + u" = " + FormatNumber(*v) + u" " + DivinationResult(call.data, index, u"", truncated(*v)));
  const TermEvaluation roll = EvaluateTermInMode(call, t, kZRBookRolls, 2);
  if (roll.ok && std::isfinite(roll.value))
    return ReplyOf(roll.echo + u" = " + roll.full + u" " + DivinationResult(call.data, index, roll.full, truncated(roll.value)));
  if (SameIgnoringAsciiCase(t, u"C") || SameIgnoringAsciiCase(t, u"F")) return ReplyOf(t + u" = " + DivinationResult(call.data, index, t, 0));
  return std::nullopt;
}

RouteOutcome FlowerLanguage(GameCall& call, const CalcCommand&) { return ReplyOf(RollFlowerLanguage(call)); }

RouteOutcome LadyNames(GameCall& call, const CalcCommand& command) {
  const std::u16string remainder = Remainder(command.word, 3, {}, {});
  if (StartsExact(u"苗字", remainder)) return ReplyOf(RollLadyName(call, LadyName::Surname));
  if (StartsExact(u"名前", remainder)) return ReplyOf(RollLadyName(call, LadyName::GivenName));
  return ReplyOf(RollLadyName(call, LadyName::Full));
}

RouteOutcome BrandHP(GameCall& call, const CalcCommand&) { return ReplyOf(DetatokoTableCommand(call, u"down hp")); }
RouteOutcome BrandMP(GameCall& call, const CalcCommand&) { return ReplyOf(DetatokoTableCommand(call, u"down mp")); }
RouteOutcome BadEndHP(GameCall& call, const CalcCommand&) { return ReplyOf(DetatokoTableCommand(call, u"dead hp")); }
RouteOutcome BadEndMP(GameCall& call, const CalcCommand&) { return ReplyOf(DetatokoTableCommand(call, u"dead mp")); }

RouteOutcome CharacterShorthand(GameCall& call, const CalcCommand& command) { return ReplyOf(MakeCharacterFrom20(call, command.word)); }

}  // namespace zr2::table_routes
