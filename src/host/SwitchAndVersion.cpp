#include "host/SwitchAndVersion.h"

#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

enum class Switch { Off, On, Limit };

// Switches the bot to on, or with Limit to on only when it is not so already; the answer once it is.
std::optional<Answer> SetSwitch(SettingsView& settings, std::u16string_view channel, Switch how, bool on) {
  bool changed = true;
  const bool written = settings.Apply({SettingsFile::Library}, [&](const SettingsReader& current) {
    SettingsChange change;
    changed = how != Switch::Limit || on != BotEnabled(current, channel);
    if (!changed) return change;
    if (on)
      change.Remove(SettingsFile::Library, channel, u"UnExecutable");
    else
      change.SetInt(SettingsFile::Library, channel, u"UnExecutable", 1);
    return change;
  });
  if (!written || !changed) return std::nullopt;
  return Answer::WithoutSpeaker(std::u16string(channel) + u"でのダイスボットを" + (on ? u"ON" : u"OFF") + u"にしました。");
}

}  // namespace

std::optional<Answer> SwitchBot(SettingsView& settings, std::u16string_view channel, std::u16string message) {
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
    if (addressesThisBot()) return SetSwitch(settings, channel, Switch::Off, false);
  } else if (SameIgnoringAsciiCase(word, u"dice_on") || SameIgnoringAsciiCase(word, u"dicebot_on")) {
    if (addressesThisBot()) return SetSwitch(settings, channel, Switch::On, true);
  } else if (SameIgnoringAsciiCase(word, u"dice_limit") || SameIgnoringAsciiCase(word, u"dicebot_limit")) {
    return SetSwitch(settings, channel, Switch::Limit, addressesThisBot());
  }
  return std::nullopt;
}

Answer VersionListing(std::u16string_view channel, GameSystemId mode) {
  const std::u16string header =
      u"RA2ZOV ver.3 モード一覧(現在：" + std::u16string(channel) + u" = " + std::u16string(SystemOf(mode).name) + u")";
  return Answer::WithoutSpeaker(header + std::u16string(ModeListing()));
}

}  // namespace zr2
