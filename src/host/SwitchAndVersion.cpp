#include "host/SwitchAndVersion.h"

#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

enum class Switch { Off, On, Limit };

// Switches the bot to on, or with Limit to on only when it is not so already; the answer once it is.
PlannedAnswer SetSwitch(std::u16string_view channel, Switch how, bool on) {
  return PlanWithAnswer<bool>(
      {SettingsFile::Library},
      [channel = std::u16string(channel), how, on](const SettingsReader& current, bool& changed) {
        SettingsChange change;
        changed = how != Switch::Limit || on != BotEnabled(current, channel);
        if (!changed) return std::optional(change);
        if (on)
          change.Remove(SettingsFile::Library, channel, u"UnExecutable");
        else
          change.SetInt(SettingsFile::Library, channel, u"UnExecutable", 1);
        return std::optional(change);
      },
      [channel = std::u16string(channel), on](const SettingsReader&, const bool& changed) -> std::optional<Answer> {
        if (!changed) return std::nullopt;
        return Answer::WithoutSpeaker(channel + u"でのダイスボットを" + (on ? u"ON" : u"OFF") + u"にしました。");
      });
}

}  // namespace

std::optional<PlannedAnswer> SwitchBot(std::u16string_view channel, std::u16string message) {
  // A channel without a section of its own cannot keep a switch; saying it did would be wrong.
  if (!IsChannelSection(channel)) return std::nullopt;
  const std::u16string botName = NextToken(message);
  std::u16string word = NextToken(message);
  if (word.empty()) return std::nullopt;
  word.erase(0, 1);
  // Read the addressed name only once a command word has matched.
  const auto addressesThisBot = [&] {
    const std::u16string target = NextToken(message);
    return target.empty() || SameIgnoringAsciiCase(target, botName);
  };
  if (SameIgnoringAsciiCase(word, u"dice_off") || SameIgnoringAsciiCase(word, u"dicebot_off")) {
    if (addressesThisBot()) return SetSwitch(channel, Switch::Off, false);
  } else if (SameIgnoringAsciiCase(word, u"dice_on") || SameIgnoringAsciiCase(word, u"dicebot_on")) {
    if (addressesThisBot()) return SetSwitch(channel, Switch::On, true);
  } else if (SameIgnoringAsciiCase(word, u"dice_limit") || SameIgnoringAsciiCase(word, u"dicebot_limit")) {
    return SetSwitch(channel, Switch::Limit, addressesThisBot());
  }
  return std::nullopt;
}

Answer VersionListing(std::u16string_view channel, GameSystemId mode) {
  const std::u16string header = u"RA2ZOV ver." + std::u16string(kLibraryVersion) + u" モード一覧(現在：" +
                                std::u16string(channel) + u" = " + std::u16string(SystemOf(mode).name) + u")";
  Answer answer = Answer::WithoutSpeaker(header + std::u16string(ModeListing()));
  answer.version = kLibraryVersion;
  return answer;
}

}  // namespace zr2
