#include "commands/CalcDispatcher.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "commands/TableRoutes.h"
#include "counters/CounterLinks.h"
#include "dice/Arithmetic.h"
#include "dice/RollCommand.h"
#include "text/IntegerText.h"
#include "text/TextConversion.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

std::int32_t FloorToCounter(long double value) {
  const long double floored = std::floor(value);
  if (floored <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (floored >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(floored);
}

// The largest integer not above a plain decimal number (sign, digits, optional fraction), read
// from its digits so that no length or precision can distort it; nothing for any other text.
std::optional<std::int32_t> FloorOfDecimal(std::u16string_view text) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  const size_t wholeStart = i;
  // Far past the 32-bit range a whole part only needs to stay there.
  const std::int64_t whole = *ReadDecimal(text, i, std::int64_t{1} << 40, OverLimit::Saturate);
  bool digits = i > wholeStart, fraction = false;
  if (i < text.size() && text[i] == u'.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i, digits = true) fraction |= text[i] != u'0';
  }
  if (!digits || i != text.size()) return std::nullopt;
  return ClampToInt32(negative ? -whole - (fraction ? 1 : 0) : whole);
}

// Switches the channel's game mode. Its answers carry no speaker.
bool IsModeWord(std::u16string_view word) { return SameIgnoringCase(word, u"mode"); }

RouteOutcome ModeCommand(GameCall&, const CalcCommand& command) {
  if (!IsUsableChannel(command.channel)) return std::nullopt;
  std::u16string rest = command.rest;
  const std::u16string alias = NextToken(rest);
  const GameSystemId to = ParseModeAlias(alias);
  const auto shown = [](GameSystemId mode, const std::u16string& typed) {
    return std::u16string(SystemOf(mode).name) + u"(" + typed + u")";
  };
  const auto already = [shown](GameSystemId mode, const std::u16string& typed) {
    return Answer::WithoutSpeaker(u"このチャンネルのモードは既に[" + shown(mode, typed) + u"]にセットされています。");
  };
  // A mode the call already found set needs no change, and so holds no file for others to wait on.
  if (command.settings.mode == to) return already(to, command.settings.modeText);
  struct Seen {
    std::u16string old;
    GameSystemId from = GameSystemId::Unknown;
  };
  // Both files, for the library and for the host, change together.
  return PlanWithAnswer<Seen>(
      {SettingsFile::Library, SettingsFile::Host},
      [channel = command.channel, alias, to](const SettingsReader& current, Seen& seen) {
        seen.old = ReadModeText(current, channel);
        seen.from = ParseModeAlias(seen.old);
        SettingsChange change;
        if (seen.from == to) return std::optional(change);
        change.Set(SettingsFile::Library, channel, u"Mode", StoredModeText(alias));
        SetHostGameMode(change, channel, to);
        return std::optional(change);
      },
      [alias, to, shown, already](const SettingsReader&, const Seen& seen) {
        if (seen.from == to) return std::optional(already(seen.from, seen.old));
        return std::optional(Answer::WithoutSpeaker(u"モードを[" + shown(seen.from, seen.old) + u"] から [" + shown(to, alias) + u"]に変更しました。"));
      });
}

// Adds a number or a roll, floored, to the speaker's counter.
bool IsCounterWord(std::u16string_view word) { return SameIgnoringCase(word, u"CNT") || SameIgnoringCase(word, u"Count"); }

RouteOutcome CounterCommand(GameCall& call, const CalcCommand& command) {
  // Answering "0→5" for a counter that cannot be stored would report a failure as success.
  if (!CanHoldCounter(command.channel, command.speaker)) return std::nullopt;
  std::u16string rest = command.rest;
  const std::u16string term = TrimBlanks(NextToken(rest));
  if (term.empty()) return std::nullopt;
  std::int32_t delta = 0;
  std::u16string shown;
  if (const std::optional<std::int32_t> number = FloorOfDecimal(term)) {
    delta = *number;
    shown = FormatInteger(delta);
  } else if (const std::optional<long double> scaled = ReadDecimalNumber(term)) {
    // A number with an exponent (1e2) is still a plain number, not a roll.
    delta = FloorToCounter(*scaled);
    shown = FormatInteger(delta);
  } else {
    const TermEvaluation rolled = EvaluateTermInMode(call, term, command.settings.mode, ClassifyTerm(term));
    if (!rolled.ok || !std::isfinite(rolled.value)) return std::nullopt;
    delta = FloorToCounter(rolled.value);
    shown = rolled.full;
  }
  return AddToCounterSaturated(command.channel, command.speaker, delta, [shown](CounterChange change) {
    return std::optional(Answer::Text(shown + u" （カウンタ：" + FormatInteger(change.before) + u"→" +
                                      FormatInteger(change.after) + u"）"));
  });
}

// Arithmetic, or the host's library for anything this library does not understand; always last.
bool AnyWord(std::u16string_view) { return true; }

RouteOutcome ArithmeticFallback(GameCall&, const CalcCommand& command) {
  const bool restIsExpression = !command.rest.empty() && !SameIgnoringCase(command.rest, u"calc");
  const std::u16string& expression = restIsExpression ? command.rest : command.word;
  if (const std::optional<long double> value = EvaluateArithmetic(expression))
    return Answer::Text(expression + u" = " + FormatNumber(*value));
  return Answer::FromHost();
}

// The route list, in test order; the content tables' routes are declared in TableRoutes.h.
constexpr CalcRoute kRoutes[] = {
    {IsModeWord, nullptr, ModeCommand},
    // Table, Birth, Make (the mode word after the command word picks the game).
    {table_routes::IsTable, nullptr, table_routes::Table},
    {table_routes::IsBirth, nullptr, table_routes::Birth},
    {table_routes::IsMake, nullptr, table_routes::Make},
    {IsCounterWord, nullptr, CounterCommand},
    // The Japanese table words, the divination names, お嬢様 and 花言葉, the でたとこサーガ
    // brand and bad-end words, and X の Y character making.
    {table_routes::IsVanish, HasZRTables, table_routes::Vanish},
    {table_routes::IsGeneralSkill, HasZRTables, table_routes::GeneralSkill},
    {table_routes::IsBind, HasZRTables, table_routes::Bind},
    {table_routes::IsBoost, HasZRTables, table_routes::Boost},
    {table_routes::IsMutation, HasZRTables, table_routes::Mutation},
    {table_routes::IsCurse, HasZRTables, table_routes::Curse},
    {table_routes::IsTreasure, HasZRTables, table_routes::Treasure},
    {table_routes::IsMedal, HasZRTables, table_routes::Medal},
    {table_routes::IsTarget, HasZRTables, table_routes::Target},
    {table_routes::IsUrge, HasUrgeTables, table_routes::Urge},
    {table_routes::IsDivination, nullptr, table_routes::Divination},
    {table_routes::IsFlowerLanguage, nullptr, table_routes::FlowerLanguage},
    {table_routes::IsLadyNameWord, nullptr, table_routes::LadyNames},
    {table_routes::IsBrandHP, HasDetatokoTables, table_routes::BrandHP},
    {table_routes::IsBrandMP, HasDetatokoTables, table_routes::BrandMP},
    {table_routes::IsBadEndHP, HasDetatokoTables, table_routes::BadEndHP},
    {table_routes::IsBadEndMP, HasDetatokoTables, table_routes::BadEndMP},
    {table_routes::IsCharacterShorthand, PlaysZRCharacters, table_routes::CharacterShorthand},
    {AnyWord, nullptr, ArithmeticFallback},
};

static_assert(kRoutes[std::size(kRoutes) - 1].test == AnyWord, "the arithmetic fallback comes last");

}  // namespace

std::span<const CalcRoute> CalcRoutes() { return kRoutes; }

RouteOutcome Dispatch(GameCall& call, std::span<const CalcRoute> routes, const CalcCommand& command) {
  for (const CalcRoute& route : routes) {
    if (!route.test(command.word)) continue;
    if (route.modes != nullptr && !route.modes(SystemOf(command.settings.mode))) return std::nullopt;
    return route.action(call, command);
  }
  return std::nullopt;
}

CalcCommand PrepareCommand(std::u16string speaker, std::u16string channel, std::u16string_view message) {
  CalcCommand command{std::move(speaker), std::move(channel), {}, NormaliseRollText(message), {}, {}};
  // The host's command sign, whatever it is.
  if (!command.rest.empty()) command.rest.erase(0, 1);
  command.word = NextToken(command.rest);
  return command;
}

}  // namespace zr2
