#include "host/ChannelSettings.h"

namespace zr2 {

PartyRegistration ReadPartyRegistration(const SettingsReader& settings, std::u16string_view channel) {
  PartyRegistration party;
  party.rule = ReadSetting(settings, SettingsFile::Library, channel, u"SupRule", u"");
  party.members = ReadIntSetting(settings, SettingsFile::Library, channel, u"SupNin", 0);
  party.level = ReadIntSetting(settings, SettingsFile::Library, channel, u"SupLv", 0);
  party.fellows = ReadIntSetting(settings, SettingsFile::Library, channel, u"SupFellow", 0);
  return party;
}

ChannelSettings ReadChannelSettings(const SettingsReader& settings, std::u16string_view channel) {
  ChannelSettings read;
  read.modeText = ReadModeText(settings, channel);
  read.mode = ParseModeAlias(read.modeText);
  read.botEnabled = BotEnabled(settings, channel);
  read.party = ReadPartyRegistration(settings, channel);
  return read;
}

}  // namespace zr2
