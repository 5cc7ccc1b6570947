// Per-nick default counters and the per-channel link list with its display.
//
// Counters live in Vellum.ini; defaults and link lists in RA2ZOV.ini. A link list is a text of
// character keys, each followed by one "@", in joining order (TARO@HANAKO@). Every change below is a
// plan the entry makes as one settings transaction, on the files as they are when it is made.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/EntryFrame.h"
#include "host/GameSystems.h"
#include "host/SettingsValues.h"
#include "text/DataOverlay.h"

namespace zr2 {

// A channel that can keep settings, counters and links: its name can be stored as it is, and it has
// a section of its own (IsChannelSection).
bool IsUsableChannel(std::u16string_view channel);
// Whether a nick's counter can be stored in the channel: a usable channel and a non-empty key.
bool CanHoldCounter(std::u16string_view channel, std::u16string_view nick);

struct CounterChange {
  std::int32_t before = 0;
  std::int32_t after = 0;
};
// Adds delta to the nick's counter; the counter stops at the 32-bit limits instead of wrapping.
// answer says what the change did.
PlannedAnswer AddToCounterSaturated(std::u16string_view channel, std::u16string_view nick, std::int64_t delta,
                                    std::function<std::optional<Answer>(CounterChange change)> answer);

// Defaults are keyed by the nick exactly as it came, not by its character key.
std::optional<std::int32_t> ReadDefaultCounter(const SettingsReader& settings, std::u16string_view nick);
std::u16string ReadLinks(const SettingsReader& settings, std::u16string_view channel);

// The whole entries of a list, in order; a trailing text without its "@" and empty entries are
// not entries.
std::vector<std::u16string> LinkEntries(std::u16string_view links);
// Membership compares whole entries: TARO is not a member of MOMOTARO@.
bool IsLinkMember(std::u16string_view links, std::u16string_view key);
// A key that can stand in a list: not empty and without "@".
bool IsLinkableKey(std::u16string_view key);
// Appends key when it is linkable, not yet a member and the list still fits the store; true when
// the key is a member afterwards.
bool JoinLinks(std::u16string& links, std::u16string_view key);
void RemoveLink(std::u16string& links, std::u16string_view key);

// The one-line display of the linked players with their counters, formatted by game mode; data
// gives the urge table's experience values.
std::u16string LinkDisplay(const SettingsReader& settings, DataView& data, std::u16string_view channel,
                           std::u16string_view links, GameSystemId mode);

// The work of the six entries: the change and its answer, or nothing when the entry stays silent.
std::optional<PlannedAnswer> SetCounterDefault(std::u16string_view speaker, std::u16string_view channel,
                                               std::u16string message);
std::optional<PlannedAnswer> PutCounterDefault(std::u16string_view speaker, std::u16string_view channel);
std::optional<PlannedAnswer> StartLinks(std::u16string_view channel);
std::optional<PlannedAnswer> ClearLinks(std::u16string_view channel);
// The list is shown as the channel's game mode shows it.
std::optional<PlannedAnswer> JoinAndShowLinks(DataView& data, std::u16string_view speaker, std::u16string_view channel,
                                              GameSystemId mode);
// Both files change together or not at all; a speaker who would not fit the list takes nothing over.
std::optional<PlannedAnswer> MoveLink(DataView& data, std::u16string_view speaker, std::u16string_view channel,
                                      std::u16string_view message, GameSystemId mode);

}  // namespace zr2
