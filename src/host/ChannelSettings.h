// What a call needs to know of its channel, read once where the call comes in and handed down as
// values, so that game logic never looks into the settings files in the middle of its work.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/GameSystems.h"
#include "host/SettingsValues.h"

namespace zr2 {

// The party registered for a channel's encounter tables (RA2ZOV.ini: SupRule, SupNin, SupLv, SupFellow).
struct PartyRegistration {
  std::u16string rule;        // scenario letter: C, F, G, V, M or empty
  std::int32_t members = 0;   // SupNin (for V: twice the characters)
  std::int32_t level = 0;     // SupLv (for V: ten times the average level)
  std::int32_t fellows = 0;   // SupFellow (V only)
  bool present() const { return members > 0 && level > 0; }
};

struct ChannelSettings {
  std::u16string modeText;  // the alias as stored
  GameSystemId mode = GameSystemId::Unknown;
  bool botEnabled = true;
  PartyRegistration party;
};

PartyRegistration ReadPartyRegistration(const SettingsReader& settings, std::u16string_view channel);
ChannelSettings ReadChannelSettings(const SettingsReader& settings, std::u16string_view channel);

}  // namespace zr2
