/*
 * Builds a game system's player help as UTF-8 text: the roll and table lines come from the
 * system's catalogue entry, and the rest are lines shared by every mode, with the #link example
 * picked by the system's LinkStyle. ModeHelpForAlias parses a typed alias and hands the result to
 * ModeHelp, and HelpAliases feeds the console's completion.
 */
#include "chathost/ModeHelp.h"

#include "platform/Platform.h"


namespace zr2chat {
namespace {

// How #link shows a player's counter in the system.
const char* LinkExample(zr2::LinkStyle style) {
  // Percent, and any value the switch does not name, falls through to the percent example after
  // it.
  switch (style) {
    case zr2::LinkStyle::Total: return "アリス(10), TARO(3) 合計：13";
    case zr2::LinkStyle::UrgeExperience: return "アリス(30Exp)";
    case zr2::LinkStyle::Percent: break;
  }
  return "アリス(10%), TARO(3%)";
}

}  // namespace

std::optional<std::string> ModeHelp(zr2::GameSystemId id) {
  const zr2::GameSystem& system = zr2::SystemOf(id);
  // Unknown gets no help, so an alias the parser does not know yields nothing here.
  if (system.id == zr2::GameSystemId::Unknown) return std::nullopt;
  std::string help = zr2::platform::TextToUtf8(system.name) + " (#mode " + zr2::platform::TextToUtf8(system.helpAlias) + ")\n";
  help += "Rolls:\n";
  help += zr2::platform::TextToUtf8(system.helpRolls);
  help += "  3r10  3c10  4s8#1  2d6**3  any mode: pool, distinct numbers, pairs, three rolls\n";
  help += "Tables:\n";
  help += zr2::platform::TextToUtf8(system.helpTables);
  help += "  #お嬢様         any mode; choice[赤,青,黄] picks one, # 。かのはとさ is # 2d6+3 in kana\n";
  help += "Counters and links:\n";
  help += "  #CNT 3          add to your counter (#cdef 10 sets your default, #cput applies it)\n";
  help += std::string("  #link           join the channel's list and show it: ") + LinkExample(system.link) + "\n";
  help += "  #move NAME      take over NAME's link; #link_start resets the list and the counters\n";
  return help;
}

std::vector<std::string> HelpAliases() {
  std::vector<std::string> aliases;
  for (const zr2::GameSystem& system : zr2::GameSystems()) aliases.push_back(zr2::platform::TextToUtf8(system.helpAlias));
  return aliases;
}

std::optional<std::string> ModeHelpForAlias(std::string_view aliasUtf8) {
  // Text that is not valid UTF-8 is parsed as the empty alias.
  return ModeHelp(zr2::ParseModeAlias(zr2::platform::Utf8ToText(aliasUtf8).value_or(u"")));
}

}  // namespace zr2chat
