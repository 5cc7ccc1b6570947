/*
 * Decides which library entries a chat line may go to. Routes holds a fixed table of entry name,
 * calling form, display words and a match test, and CandidatesFor collects every route whose test
 * accepts the line, in table order, for the caller to try until one answers. The last route
 * accepts anything, so every line gets at least RollDice, and any line starting with "#" gets Calc
 * just before it: "#link" yields GetLinkShell, Calc, RollDice.
 */
#include "chathost/Routing.h"

#include <algorithm>
#include <cctype>

namespace zr2chat {
namespace {

// Only an ASCII space ends a word; with none, the whole text is the word.
std::string_view FirstWord(std::string_view text) {
  const size_t blank = text.find(' ');
  return blank == std::string_view::npos ? text : text.substr(0, blank);
}

// Empty when the text has one word; the blanks after the first are skipped, so "bot   !dice_on"
// gives "!dice_on".
std::string_view AfterFirstWord(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {};
  text.remove_prefix(blank);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps tolower's argument in range for UTF-8 bytes above 0x7f.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  // Only the prefix's length of text is compared, so "CHOICE[a,b]" and "choices" both match
  // "choice".
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

bool StartsAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  // Exact, case-sensitive byte prefixes.
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

bool IsWord(std::string_view message, std::initializer_list<std::string_view> words) {
  // Only the line's first word is lowered, so the words must be given in lower case: "#VER"
  // matches "#ver", while "#ver2" matches neither word.
  const std::string first = Lower(FirstWord(message));
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return first == w; });
}

bool BotSwitch(std::string_view message) {
  // "bot !dice_off": a sign, then one of the switch words, as the second word.
  const std::string_view word = FirstWord(AfterFirstWord(message));
  // Fewer than two bytes cannot hold a sign and a word, and substr(1) of an empty view would
  // throw.
  if (word.size() < 2) return false;
  const std::string name = Lower(word.substr(1));
  for (std::string_view w : {"dice_off", "dicebot_off", "dice_on", "dicebot_on", "dice_limit", "dicebot_limit"})
    if (name == w) return true;
  return false;
}

bool Version(std::string_view m) { return IsWord(m, {"#ver", "#version"}); }
bool ChoiceWord(std::string_view m) { return StartsNoCase(m, "choice"); }
// Told by the second word starting with "。", so a line "# 。" followed by kana also matches Command
// and gets Calc after this entry.
bool KanaRoll(std::string_view m) { return AfterFirstWord(m).starts_with("。"); }
bool Backgrounds(std::string_view m) { return StartsAny(m, {"#経歴表", "#蛮族経歴表", "#蛮族用経歴", "#全経歴表"}); }
// "#up zr2" matches in any case but only with one space; the Japanese forms are exact prefixes.
bool Growth(std::string_view m) { return StartsNoCase(m, "#up zr2") || StartsAny(m, {"#能力上昇", "#能力成長", "#勇者の証"}); }
bool Impurity(std::string_view m) { return m.starts_with("#穢れ表"); }
bool Fairy(std::string_view m) { return m.starts_with("#妖精"); }
bool Registration(std::string_view m) {
  const std::string_view w = FirstWord(m);
  // A registration word contains 遭遇表 and ends in 登録 or 設定, so it never ends in 遭遇表 or 遭遇 and does
  // not also match Encounter.
  return w.find("遭遇表") != std::string_view::npos && (w.ends_with("登録") || w.ends_with("設定"));
}
bool Encounter(std::string_view m) {
  const std::string_view w = FirstWord(m);
  // Neither this test nor Registration requires a leading "#".
  return w.ends_with("遭遇表") || w.ends_with("遭遇");
}
bool CounterDefault(std::string_view m) { return IsWord(m, {"#cdef", "#counter_def"}); }
bool CounterPut(std::string_view m) { return IsWord(m, {"#cput", "#counter_put"}); }
bool LinkShow(std::string_view m) { return IsWord(m, {"#link"}); }
bool LinkMove(std::string_view m) { return IsWord(m, {"#move", "#link_move"}); }
bool LinkClear(std::string_view m) { return IsWord(m, {"#link_clear"}); }
bool LinkStart(std::string_view m) { return IsWord(m, {"#link_start"}); }
// Matches every "#" line, including those the routes above took, so Calc is tried next when they
// give no answer.
bool Command(std::string_view m) { return m.starts_with("#"); }
bool Anything(std::string_view) { return true; }

}  // namespace

const std::vector<Route>& Routes() {
  // Built once, on the first call; the order here is the order in which candidates are tried, so a
  // route placed after Calc or RollDice would come after them among a line's candidates.
  static const std::vector<Route> routes = {
      {"Limitation", EntryKind::Request, "NAME !dice_off | !dice_on | !dice_limit [NAME]", BotSwitch},
      {"VerInfo", EntryKind::Request, "#ver, #version", Version},
      {"Choice", EntryKind::Request, "choice[a,b,c]", ChoiceWord},
      {"AsciiCalc", EntryKind::Request, "WORD 。kana roll", KanaRoll},
      {"ZR2_MakeBirth", EntryKind::Request, "#経歴表, #蛮族経歴表, #蛮族用経歴, #全経歴表", Backgrounds},
      {"ZR2_UpStatus", EntryKind::Request, "#Up ZR2, #能力上昇, #能力成長, #勇者の証", Growth},
      {"ZR2_Kegare", EntryKind::Request, "#穢れ表", Impurity},
      {"ZR2_Fairy", EntryKind::Request, "#妖精…", Fairy},
      {"RegMistEE", EntryKind::Request, "#…遭遇表登録, #…遭遇表設定", Registration},
      {"GetMistEE", EntryKind::Request, "#…遭遇表", Encounter},
      {"SetCounterDef", EntryKind::Request, "#cdef VALUE", CounterDefault},
      {"PutCounterDef", EntryKind::Request, "#cput", CounterPut},
      {"GetLinkShell", EntryKind::Request, "#link", LinkShow},
      {"MoveLinkShell", EntryKind::Request, "#move NAME", LinkMove},
      {"ClearLinkShell", EntryKind::Request, "#link_clear", LinkClear},
      {"StartLinkShell", EntryKind::Request, "#link_start", LinkStart},
      {"Calc", EntryKind::Calc, "any other line starting with #", Command},
      {"RollDice", EntryKind::Request, "everything else (and whatever the routes above left unanswered)", Anything},
  };
  return routes;
}

std::vector<Candidate> CandidatesFor(std::string_view message) {
  std::vector<Candidate> candidates;
  for (const Route& route : Routes())
    if (route.matches(message)) candidates.push_back({route.entry, route.kind});
  return candidates;
}

}  // namespace zr2chat
