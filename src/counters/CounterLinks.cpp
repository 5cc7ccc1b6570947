#include "counters/CounterLinks.h"

#include <algorithm>
#include <array>
#include <limits>

#include "dice/Arithmetic.h"
#include "platform/Platform.h"
#include "tables/ParasiteBloodUrge.h"
#include "text/IntegerText.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

constexpr std::u16string_view kDefaultsSection = u"DefaultCounters";
constexpr std::u16string_view kLinksKey = u"LinkShell";
// The store reads back at most this many characters; a longer list would come back cut.
constexpr size_t kLinksCapacity = 511;

// Names and values that the settings store keeps as they are (it drops what the code page lacks).
bool Storable(std::u16string_view text) { return !text.empty() && platform::IsAnsiRepresentable(text); }

std::u16string JoinEntries(const std::vector<std::u16string>& entries) {
  std::u16string links;
  for (const std::u16string& entry : entries) links += entry + u"@";
  return links;
}

}  // namespace

bool IsUsableChannel(std::u16string_view channel) { return Storable(channel) && IsChannelSection(channel); }

bool CanHoldCounter(std::u16string_view channel, std::u16string_view nick) {
  return IsUsableChannel(channel) && Storable(CharacterKey(nick));
}

PlannedAnswer AddToCounterSaturated(std::u16string_view channel, std::u16string_view nick, std::int64_t delta,
                                    std::function<std::optional<Answer>(CounterChange change)> answer) {
  return PlanWithAnswer<CounterChange>(
      {SettingsFile::Host},
      [channel = std::u16string(channel), nick = std::u16string(nick), delta](
          const SettingsReader& current, CounterChange& seen) -> std::optional<SettingsChange> {
        if (!IsChannelSection(channel)) return std::nullopt;
        seen.before = CounterOrZero(current, channel, nick);
        seen.after = ClampToInt32(std::int64_t{seen.before} + delta);
        SettingsChange change;
        SetCounter(change, channel, nick, seen.before + delta);
        return change;
      },
      [answer = std::move(answer)](const SettingsReader&, const CounterChange& seen) { return answer(seen); });
}

std::optional<std::int32_t> ReadDefaultCounter(const SettingsReader& settings, std::u16string_view nick) {
  const std::optional<std::u16string> text = settings.Value(SettingsFile::Library, kDefaultsSection, nick);
  return text ? ReadPlainInteger(*text) : std::nullopt;
}

std::u16string ReadLinks(const SettingsReader& settings, std::u16string_view channel) {
  return ReadSetting(settings, SettingsFile::Library, channel, kLinksKey, u"");
}

std::vector<std::u16string> LinkEntries(std::u16string_view links) {
  std::vector<std::u16string> entries;
  size_t start = 0;
  for (size_t at = links.find(u'@'); at != std::u16string_view::npos; at = links.find(u'@', start)) {
    if (at > start) entries.emplace_back(links.substr(start, at - start));
    start = at + 1;
  }
  return entries;
}

bool IsLinkMember(std::u16string_view links, std::u16string_view key) {
  if (!IsLinkableKey(key)) return false;
  const std::vector<std::u16string> entries = LinkEntries(links);
  return std::find(entries.begin(), entries.end(), key) != entries.end();
}

bool IsLinkableKey(std::u16string_view key) { return !key.empty() && key.find(u'@') == std::u16string_view::npos; }

bool JoinLinks(std::u16string& links, std::u16string_view key) {
  if (IsLinkMember(links, key)) return true;
  // A key the code page cannot hold would be stored as another player's.
  if (!IsLinkableKey(key) || !Storable(key)) return false;
  // Rebuilt from whole entries, so a list cut short by the store never glues a fragment to the key.
  std::u16string joined = JoinEntries(LinkEntries(links)) + std::u16string(key) + u"@";
  if (joined.size() > kLinksCapacity) return false;
  links = std::move(joined);
  return true;
}

void RemoveLink(std::u16string& links, std::u16string_view key) {
  std::vector<std::u16string> entries = LinkEntries(links);
  std::erase(entries, key);
  links = JoinEntries(entries);
}

std::u16string LinkDisplay(const SettingsReader& settings, DataView& data, std::u16string_view channel,
                           std::u16string_view links, GameSystemId mode) {
  if (channel.empty() || links.empty()) return {};
  struct Linked {
    std::u16string name;
    std::optional<std::int32_t> counter;
  };
  std::vector<Linked> linked;
  for (const std::u16string& entry : LinkEntries(links)) {
    std::u16string name = CharacterName(settings, entry);
    linked.push_back({name.empty() ? BlankLineBreaks(entry) : std::move(name), ReadCounter(settings, channel, entry)});
  }
  const bool anyCounter = std::any_of(linked.begin(), linked.end(), [](const Linked& l) { return l.counter; });

  std::u16string display;
  const auto separate = [&] {
    if (!display.empty()) display += u", ";
  };
  if (!anyCounter) {
    for (size_t i = 0; i < linked.size(); ++i) {
      separate();
      display += u"[" + FormatInteger(static_cast<std::int64_t>(i)) + u"]" + linked[i].name;
    }
    return display;
  }
  const LinkStyle style = SystemOf(mode).link;
  std::int64_t sum = 0;
  for (const Linked& l : linked) {
    if (!l.counter) continue;
    separate();
    const std::int32_t v = *l.counter;
    sum += v;
    switch (style) {
      case LinkStyle::Total:
        display += l.name + u"(" + FormatInteger(v) + u")";
        break;
      case LinkStyle::UrgeExperience:
        display += l.name + u"(" + FormatInteger(UrgeExperienceOfCounter(data, v)) + u"Exp)";
        break;
      case LinkStyle::Percent:
        display += l.name + u"(" + FormatInteger(v) + u"%)";
        break;
    }
  }
  if (style == LinkStyle::Total) display += u" 合計：" + FormatInteger(sum);
  return display;
}

std::optional<PlannedAnswer> SetCounterDefault(std::u16string_view speaker, std::u16string_view channel,
                                               std::u16string message) {
  if (!IsUsableChannel(channel) || !Storable(speaker)) return std::nullopt;
  NextToken(message);
  const std::u16string valueText = NextToken(message);
  const WholeNumber value = ReadWholeNumber(valueText);
  SettingsChange change;
  if (value)
    change.SetInt(SettingsFile::Library, kDefaultsSection, speaker, value.value);
  else
    change.Remove(SettingsFile::Library, kDefaultsSection, speaker);
  const Answer answer = value ? Answer::Text(u"カウンタのデフォルト値を[" + valueText + u"]にセットしました。")
                              : Answer::Text(u"カウンタのデフォルト値を削除しました。");
  return PlannedAnswer{{SettingsFile::Library},
                       [change](const SettingsReader&) { return std::optional(change); },
                       [answer](const SettingsReader&) { return std::optional(answer); }};
}

std::optional<PlannedAnswer> PutCounterDefault(std::u16string_view speaker, std::u16string_view channel) {
  if (!IsUsableChannel(channel)) return std::nullopt;
  using Default = std::optional<std::int32_t>;
  return PlanWithAnswer<Default>(
      {SettingsFile::Library, SettingsFile::Host},
      [speaker = std::u16string(speaker), channel = std::u16string(channel)](
          const SettingsReader& current, Default& value) -> std::optional<SettingsChange> {
        value = Storable(speaker) ? ReadDefaultCounter(current, speaker) : std::nullopt;
        if (!value) return SettingsChange();
        // A nick without a key (digits and underscores only) has nowhere to keep a counter.
        if (!CanHoldCounter(channel, speaker)) return std::nullopt;
        SettingsChange change;
        SetCounter(change, channel, speaker, *value);
        return change;
      },
      [](const SettingsReader&, const Default& value) {
        if (!value) return std::optional(Answer::Text(u"カウンタのデフォルト値がセットされていません。"));
        return std::optional(Answer::Text(u"カウンタをデフォルト値( " + FormatInteger(*value) + u" )に定義しました。"));
      });
}

std::optional<PlannedAnswer> StartLinks(std::u16string_view channel) {
  if (!IsUsableChannel(channel)) return std::nullopt;
  const SettingsChange change = SettingsChange()
                                    .Remove(SettingsFile::Library, channel, kLinksKey)
                                    .RemoveSection(SettingsFile::Host, channel);
  return PlannedAnswer{{SettingsFile::Library, SettingsFile::Host},
                       [change](const SettingsReader&) { return std::optional(change); },
                       [](const SettingsReader&) { return std::optional(Answer::Text(u"リンクと全てのカウンタを初期化しました。")); }};
}

std::optional<PlannedAnswer> ClearLinks(std::u16string_view channel) {
  if (!IsUsableChannel(channel)) return std::nullopt;
  const SettingsChange change = SettingsChange().Remove(SettingsFile::Library, channel, kLinksKey);
  return PlannedAnswer{{SettingsFile::Library},
                       [change](const SettingsReader&) { return std::optional(change); },
                       [](const SettingsReader&) { return std::optional(Answer::Text(u"リンクを初期化しました。")); }};
}

std::optional<PlannedAnswer> JoinAndShowLinks(DataView& data, std::u16string_view speaker, std::u16string_view channel,
                                              GameSystemId mode) {
  if (!IsUsableChannel(channel)) return std::nullopt;
  return PlanWithAnswer<std::u16string>(
      {SettingsFile::Library},
      [key = CharacterKey(speaker), channel = std::u16string(channel)](const SettingsReader& current,
                                                                       std::u16string& links) {
        links = ReadLinks(current, channel);
        SettingsChange change;
        // A list with no room left is shown as it is.
        if (!IsLinkMember(links, key) && JoinLinks(links, key)) change.Set(SettingsFile::Library, channel, kLinksKey, links);
        return std::optional(change);
      },
      [&data, channel = std::u16string(channel), mode](const SettingsReader& after, const std::u16string& links) {
        return std::optional(Answer::Text(LinkDisplay(after, data, channel, links, mode)));
      });
}

std::optional<PlannedAnswer> MoveLink(DataView& data, std::u16string_view speaker, std::u16string_view channel,
                                      std::u16string_view message, GameSystemId mode) {
  if (!IsUsableChannel(channel)) return std::nullopt;
  // The target is the second word between ASCII blanks (quotes and full-width blanks are kept).
  size_t start = message.find(u' ');
  start = start == std::u16string_view::npos ? message.size() : message.find_first_not_of(u' ', start);
  if (start == std::u16string_view::npos) start = message.size();
  const std::u16string target(message.substr(start, message.find(u' ', start) - start));

  const std::u16string speakerKey = CharacterKey(speaker);
  // Without a key of its own the speaker could not take the link over: the target's link and
  // counter would simply be lost.
  if (!IsLinkableKey(speakerKey) || !CanHoldCounter(channel, speaker)) return std::nullopt;
  struct Move {
    bool registered = true;
    std::u16string links;
  };
  return PlanWithAnswer<Move>(
      {SettingsFile::Library, SettingsFile::Host},
      [speaker = std::u16string(speaker), speakerKey, channel = std::u16string(channel), target,
       targetKey = CharacterKey(target)](const SettingsReader& current, Move& seen) -> std::optional<SettingsChange> {
        std::u16string& links = seen.links;
        links = ReadLinks(current, channel);
        std::int32_t carried = 0;
        if (IsLinkMember(links, targetKey)) {
          carried = CounterOrZero(current, channel, targetKey);
        } else if (const std::optional<std::int32_t> counter = ReadCounter(current, channel, target)) {
          carried = *counter;
        } else {
          seen.registered = false;
          return SettingsChange();
        }
        SettingsChange change;
        if (targetKey == speakerKey) {
          // Taking over oneself changes no counter; it only makes sure the speaker is linked.
          if (!IsLinkMember(links, speakerKey) && JoinLinks(links, speakerKey))
            change.Set(SettingsFile::Library, channel, kLinksKey, links);
          return change;
        }
        RemoveLink(links, targetKey);
        // A full list has no room for the speaker: taking the counter without the link would lose it.
        if (!JoinLinks(links, speakerKey)) return std::nullopt;
        // The counter moves: left in place it would be counted again if the target joined later.
        const std::int64_t moved = std::int64_t{CounterOrZero(current, channel, speaker)} + carried;
        change.Set(SettingsFile::Library, channel, kLinksKey, links).Remove(SettingsFile::Host, channel, targetKey);
        SetCounter(change, channel, speaker, moved);
        return change;
      },
      [&data, channel = std::u16string(channel), target, mode](const SettingsReader& after, const Move& seen) {
        if (!seen.registered) return std::optional(Answer::Text(u"キャラクター[" + target + u"]は登録されていません。"));
        return std::optional(Answer::Text(LinkDisplay(after, data, channel, seen.links, mode)));
      });
}

}  // namespace zr2
