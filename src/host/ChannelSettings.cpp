#include "host/ChannelSettings.h"

#include "host/Settings.h"

namespace zr2 {

PartyRegistration ReadPartyRegistration(std::u16string_view channel) {
  PartyRegistration party;
  party.rule = ReadSetting(SettingsFile::Library, channel, u"SupRule", u"");
  party.members = ReadIntSetting(SettingsFile::Library, channel, u"SupNin", 0);
  party.level = ReadIntSetting(SettingsFile::Library, channel, u"SupLv", 0);
  party.fellows = ReadIntSetting(SettingsFile::Library, channel, u"SupFellow", 0);
  return party;
}

ChannelSettings ReadChannelSettings(std::u16string_view channel) {
  ChannelSettings settings;
  settings.modeText = ReadModeText(channel);
  settings.mode = ParseModeAlias(settings.modeText);
  settings.botEnabled = BotEnabled(channel);
  settings.party = ReadPartyRegistration(channel);
  return settings;
}

}  // namespace zr2
