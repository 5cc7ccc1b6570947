#include "commands/EncounterCommand.h"

#include "commands/TableCommand.h"
#include "encounters/Encounters.h"
#include "text/IntegerText.h"
#include "text/TextConversion.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

bool RemoveEvery(std::u16string& word, std::u16string_view mark) {
  if (word.find(mark) == std::u16string::npos) return false;
  word = ReplaceAllExact(word, mark, u"");
  return true;
}

}  // namespace

std::optional<Answer> RollRegisteredEncounter(GameCall& call, const PartyRegistration& party, std::u16string message) {
  std::u16string word = NextToken(message);
  DropSuffix(word, u"表");
  if (!DropSuffix(word, u"遭遇")) return std::nullopt;
  // The command prefix, normally "#".
  if (!word.empty()) word.erase(0, 1);
  const bool boss = DropSuffix(word, u"ボス");
  const bool mutation = RemoveEvery(word, u"変異");
  const bool strongEnemy = RemoveEvery(word, u"強敵");

  if (party.members <= 0 || party.level <= 0) return std::nullopt;
  if ((mutation && party.rule != u"C") || (strongEnemy && party.rule != u"V")) return std::nullopt;

  std::u16string answer;
  if (party.rule != u"V") {
    // A registration without a scenario word confirms Mist Castle, so it rolls Mist Castle; an empty
    // key would shift the category word into its place and nothing would answer.
    const std::u16string scenario = party.rule.empty() ? u"M" : party.rule;
    std::u16string line = u"en " + scenario + u" " + word + u" " + FormatInteger(party.level);
    if (boss) line += u"+";
    if (mutation) line += u"*";
    if (strongEnemy) line += u"*";
    line += u" " + FormatInteger(party.members);
    answer = RunTableCommand(call, line, party);
  } else {
    answer = RollViceCityEncounter(call, word, party.level, party.members, party.fellows, strongEnemy, boss);
  }
  return Answer::Text(std::move(answer));
}

}  // namespace zr2
