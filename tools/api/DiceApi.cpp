#include "api/DiceApi.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "api/OriginalTable.h"
#include "chathost/ModeHelp.h"
#include "dice/Expression.h"
#include "host/EntryFrame.h"
#include "host/GameSystems.h"
#include "host/Settings.h"
#include "platform/Platform.h"
#include "text/TextConversion.h"

namespace zr2chat::http {
namespace {

// The version of this web API (not of the library, which the answer names separately).
constexpr const char* kApiVersion = "2.0.0";

// The generic system of the clients of this API: the library's mode for an alias it does not know,
// with plain dice, arithmetic, checks and choice.
constexpr std::string_view kGenericId = "DiceBot";
constexpr const char* kGenericHelp =
    "DiceBot (plain dice for any game)\n"
    "Rolls:\n"
    "  2d6+3>=10       dice, arithmetic and a check: (成功) or (失敗)\n"
    "  3r10  3c10      pool, distinct numbers\n"
    "  choice[赤,青,黄] picks one\n"
    "  S2d6            a secret roll: only the roller sees it\n"
    "  x3 2d6          three rolls in one answer (also rep3, repeat3; up to 100)\n";

// Rolls without a room run in a channel of the service's own per game system. Rooms live apart: a
// room's channel always starts with "#", and a room that reads like the service's channels in any
// case or width is refused, so no client can reach their settings.
constexpr std::string_view kOwnChannelPrefix = "&web:";
// How answers name the channel of a roll outside the rooms (#ver), as the page names it.
constexpr std::string_view kNoRoomName = "ルームなし";

using zr2::platform::TextToUtf8;

// Requests are bounded by the server's limits; this bounds what any caller hands in.
std::optional<std::u16string> FromUtf8(std::string_view bytes) {
  if (bytes.size() > 1 << 20) return std::nullopt;
  return zr2::platform::Utf8ToText(bytes);
}

// Names the settings store keeps as they are: every character survives the trip through its code page.
bool FitsLibrary(const std::string& utf8) { return !utf8.empty() && AnsiToUtf8(Utf8ToAnsi(utf8)) == utf8; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool HasControl(std::string_view text) { return std::any_of(text.begin(), text.end(), IsControl); }

// Blanks may stand inside a room or nick, not at its ends, where no one would see them: "a b" and
// "a b " are not two rooms.
bool EdgeBlank(std::string_view text) {
  constexpr std::string_view kWideBlank = "\u3000";
  return text.starts_with(' ') || text.ends_with(' ') || text.starts_with(kWideBlank) || text.ends_with(kWideBlank);
}

// A chat message of several lines (LF or CR LF) is a command and its comment: the first line, or
// nothing when another control character is in it anywhere.
std::optional<std::string> FirstLine(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (IsControl(static_cast<unsigned char>(text[i])) && text[i] != '\n' &&
        !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      return std::nullopt;
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

// "x3 2d6", "rep3 2d6" or "repeat3 2d6" (any case, 1 to 100 times), S in front for a secret one.
struct Repeat {
  int times = 0;
  bool secret = false;
  std::string command;  // empty: the line is no repeat
};

// Read by hand: a command may be as long as a body, too long for a backtracking expression.
Repeat ReadRepeat(std::string_view command) {
  const auto lower = [&](size_t at) { return static_cast<char>(std::tolower(static_cast<unsigned char>(command[at]))); };
  Repeat repeat;
  size_t at = 0;
  if (at < command.size() && lower(at) == 's') {
    repeat.secret = true;
    ++at;
  }
  const auto word = [&](std::string_view name) {
    if (command.size() - at < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (lower(at + i) != name[i]) return false;
    at += name.size();
    return true;
  };
  if (!word("repeat") && !word("rep") && !word("x")) return {};
  const size_t digits = at;
  while (at < command.size() && at - digits < 4 && std::isdigit(static_cast<unsigned char>(command[at]))) ++at;
  if (at == digits || at - digits > 3 || at == command.size() || command[at] != ' ') return {};
  repeat.times = std::stoi(std::string(command.substr(digits, at - digits)));
  const size_t start = command.find_first_not_of(' ', at);
  if (start == std::string_view::npos) return {};
  repeat.command = command.substr(start);
  return repeat;
}

// The generic system's text as the API's clients read it: "2d6+1 = [3,4]+1 = 8" becomes
// "(2D6+1) ＞ 7[3,4]+1 ＞ 8", a check "... = 12 >= 10(成功)" ends in "＞ 12 ＞ 成功". Other answers
// (choice, pools, arithmetic alone) are kept as they are.
std::string ApiText(const std::string& text) {
  // A sum is one line of the host's length; anything longer is no sum and too long for the expression.
  if (text.size() > 1024 || text.find('\n') != std::string::npos) return text;
  static const std::regex kRoll(R"(^(\S*[dD]\S*) = (\S+) = (-?\d+)(?: (<=|>=|<>|<|>|=) (-?\d+)\((成功|失敗)\))?$)");
  std::smatch match;
  if (!std::regex_match(text, match, kRoll)) return text;
  std::string expression = match[1];
  std::replace(expression.begin(), expression.end(), 'd', 'D');
  if (match[4].matched) expression += match[4].str() + match[5].str();
  // Each group of dice as its sum and its faces; a single die as its face.
  static const std::regex kGroup(R"(\[([-\d,]+)\])");
  std::string detail;
  const std::string terms = match[2];
  auto at = terms.cbegin();
  for (std::sregex_iterator group(terms.begin(), terms.end(), kGroup), end; group != end; ++group) {
    detail.append(at, (*group)[0].first);
    const std::string faces = (*group)[1];
    if (faces.find(',') == std::string::npos) {
      detail += faces;
    } else {
      long long sum = 0;
      for (size_t from = 0; from <= faces.size();) {
        const size_t comma = std::min(faces.find(',', from), faces.size());
        sum += std::stoll(faces.substr(from, comma - from));
        from = comma + 1;
      }
      detail += std::to_string(sum) + "[" + faces + "]";
    }
    at = (*group)[0].second;
  }
  detail.append(at, terms.cend());
  std::string api = "(" + expression + ") ＞ ";
  if (detail != match[3].str()) api += detail + " ＞ ";
  api += match[3].str();
  if (match[6].matched) api += " ＞ " + match[6].str();
  return api;
}

// Lines of an answer as one UTF-8 text, one per line.
std::string JoinedUtf8(const std::vector<std::u16string>& lines) { return TextToUtf8(zr2::JoinLines(lines, u"\n")); }

// Text of an answer as the API shows it: no bold marks, the generic system's sums in the API's form.
std::string Shown(std::string text, zr2::GameSystemId mode) {
  std::erase(text, '\x02');
  return mode == zr2::GameSystemId::Unknown ? ApiText(text) : text;
}

Json DieJson(const zr2::ShownDie& die) { return {{"kind", "normal"}, {"sides", die.sides}, {"value", die.face}}; }

void Record(void* context, int n, int value) {
  static_cast<Json*>(context)->push_back({{"kind", "normal"}, {"sides", n}, {"value", value + 1}});
}

}  // namespace

static_assert(zr2::kGameSystemIds <= 64, "a once flag per game system in DiceService");

ApiAnswer Refusal(const char* reason, int status) { return {status, {{"ok", false}, {"reason", reason}}}; }

const std::vector<ApiGameSystem>& ApiGameSystems() {
  static const std::vector<ApiGameSystem> systems = [] {
    std::vector<ApiGameSystem> list;
    list.push_back({zr2::GameSystemId::Unknown, std::string(kGenericId), std::string(kGenericId), "*たいすほつと"});
    for (const zr2::GameSystem& system : zr2::GameSystems())
      list.push_back({system.id, TextToUtf8(zr2::KeyOrFirstAlias(system)), TextToUtf8(system.name), TextToUtf8(system.reading)});
    std::sort(list.begin(), list.end(), [](const ApiGameSystem& a, const ApiGameSystem& b) { return a.sortKey < b.sortKey; });
    return list;
  }();
  return systems;
}

const ApiGameSystem* FindGameSystem(std::string_view id) {
  if (id.empty() || id.size() > 64) return nullptr;
  const std::optional<std::u16string> text = FromUtf8(id);
  if (!text) return nullptr;
  zr2::GameSystemId mode = zr2::ParseModeAlias(*text);
  // The API's own ids of our games name them too, in any case.
  const std::u16string lower = zr2::AsciiLowerCase(*text);
  for (const zr2::GameSystem& system : zr2::GameSystems())
    if (mode == zr2::GameSystemId::Unknown && !system.apiId.empty() && zr2::AsciiLowerCase(system.apiId) == lower)
      mode = system.id;
  // Any alias no system knows plays the generic mode; only the generic id names it here.
  if (mode == zr2::GameSystemId::Unknown && lower != u"dicebot") return nullptr;
  for (const ApiGameSystem& system : ApiGameSystems())
    if (system.mode == mode) return &system;
  return nullptr;
}

std::string CommandPattern(zr2::GameSystemId mode) {
  // Dice terms start with a digit, a power-table word with its rate, or d with sides (a bare d
  // only where the mode gives it a count); any # line is a command; then choice, the kana
  // shorthand and the bot switch. S in front makes any of them secret; a repeat prefix may come
  // before the command.
  return R"(^s?(?:(?:x|rep|repeat)\d+\s+)?(#|choice|\S+\s+(!(dice|dicebot)_(on|off|limit)|。)|)" +
         zr2::RollStartPattern(zr2::SystemOf(mode).dice.count.has_value()) + ")";
}

std::optional<std::string> ReadRoom(std::string_view text) {
  if (text.empty() || text.size() > 50 || text.find(',') != std::string_view::npos || HasControl(text) ||
      EdgeBlank(text))
    return std::nullopt;
  const std::string room = text.starts_with('#') ? std::string(text) : "#" + std::string(text);
  if (!FitsLibrary(room)) return std::nullopt;
  // Channel signs and blanks of any width dropped, full-width letters read as ASCII, case ignored.
  const std::optional<std::u16string> wide = FromUtf8(text);
  std::u16string folded = zr2::AsciiLowerCase(zr2::NormaliseRollText(*wide));
  std::erase_if(folded, [](char16_t c) { return c == u'#' || c == u'&' || c == u'+' || c == u'!' || c == u' ' || c == u'\u3000'; });
  if (folded.starts_with(u"web:")) return std::nullopt;
  return room;
}

bool ValidNick(std::string_view text) {
  return !text.empty() && text.size() <= 32 && text.find(',') == std::string_view::npos && !HasControl(text) &&
         !EdgeBlank(text) && FitsLibrary(std::string(text));
}

bool ValidUtf8(std::string_view text) { return FromUtf8(text).has_value(); }

DiceService::DiceService(const InProcessLibrary& library, bool scriptedDice)
    : library_(library), scriptedDice_(scriptedDice) {
  // The version the library's version answer names.
  const std::string channel = std::string(kOwnChannelPrefix) + "version";
  const std::optional<Reply> reply =
      library_.Call({"VerInfo", EntryKind::Request}, {.nick = "guest", .channel = channel, .message = "#ver"});
  engineVersion_ = reply && !reply->answer.version.empty() ? TextToUtf8(reply->answer.version) : "unknown";
}

ApiAnswer DiceService::Version() const { return {200, {{"api", kApiVersion}, {"bcdice", engineVersion_}}}; }

ApiAnswer DiceService::List() const {
  Json list = Json::array();
  for (const ApiGameSystem& system : ApiGameSystems())
    list.push_back({{"id", system.id}, {"name", system.name}, {"sort_key", system.sortKey}});
  return {200, {{"game_system", list}}};
}

ApiAnswer DiceService::Info(std::string_view id) const {
  const ApiGameSystem* system = FindGameSystem(id);
  if (system == nullptr) return Refusal("unsupported game system");
  return {200,
          {{"ok", true},
           {"id", system->id},
           {"name", system->name},
           {"sort_key", system->sortKey},
           {"command_pattern", CommandPattern(system->mode)},
           {"help_message", ModeHelp(system->mode).value_or(kGenericHelp)}}};
}

ApiAnswer DiceService::Roll(std::string_view id, const RollRequest& request) {
  const ApiGameSystem* system = FindGameSystem(id);
  if (system == nullptr) return Refusal("unsupported game system");
  const std::optional<std::string> firstLine = FirstLine(request.command);
  if (!firstLine || firstLine->empty()) return Refusal("unsupported command");
  const Repeat repeat = ReadRepeat(*firstLine);
  const bool repeated = !repeat.command.empty();
  if (repeated && (repeat.times < 1 || repeat.times > 100)) return Refusal("unsupported command");
  const std::string& command = repeated ? repeat.command : *firstLine;
  const std::string channel = request.room ? *request.room : std::string(kOwnChannelPrefix) + system->id;
  const std::string& nick = request.nick;

  // The game system of the URL is the one played: a room follows it (the server keeps a room's
  // requests in order), the service's own channel gets its mode once, before any roll in it.
  // A change the store could not make is the service's failure, never an answer: 503, and a
  // distinct one when the store lost touch at its commit and cannot tell whether it was made.
  bool notSaved = false;
  bool outcomeUnknown = false;
  // The store's deadlines hold for the request's calls together.
  const auto began = request.received;
  const auto storeFailure = [&] { return Refusal(outcomeUnknown ? "outcome unknown" : "store unavailable", 503); };
  const std::string mask = nick + "!" + nick + "@zr2chat";
  const auto setMode = [&] {
    library_.Call({"Calc", EntryKind::Calc},
                  {.nick = nick, .mask = mask, .channel = channel, .message = "#mode " + system->id},
                  {.notSaved = &notSaved, .outcomeUnknown = &outcomeUnknown, .began = began});
  };
  if (request.room) {
    setMode();
  } else {
    struct NotSaved {};
    try {
      // Thrown, the once is not spent: the next roll tries again.
      std::call_once(modesSet_[static_cast<size_t>(system->mode)], [&] {
        setMode();
        if (notSaved) throw NotSaved{};
      });
    } catch (const NotSaved&) {
    }
  }
  if (notSaved) return storeFailure();
  Json rands = Json::array();
  Json rolls = Json::array();
  // Outside a room nothing may change a channel's settings: the service's channels are everyone's.
  // Nor may a repeat: one request changes a room once or not at all.
  bool changeRefused = false;
  bool* refuseChanges = request.room && !repeated ? nullptr : &changeRefused;
  const bool scripted = scriptedDice_ && !request.testDice.empty();
  // The script runs on through every entry the line is offered to and every roll of a repeat, as
  // one die log does.
  std::optional<zr2::DiceScript> script;
  if (scripted) script.emplace(request.testDice);
  // S in front of a command asks for a secret roll (the router tries the command as it is first);
  // outside a room, answers that name the channel name none.
  const LineRequest line{.nick = nick,
                         .mask = mask,
                         .channel = channel,
                         .message = command,
                         .channelName = request.room ? "" : std::string(kNoRoomName),
                         .secretMark = true};
  bool secret = repeat.secret;
  zr2::Outcome joined;
  std::string plainText, boldText, fullText;
  size_t linesLeftOut = 0;
  for (int roll = 0; roll < (repeated ? repeat.times : 1); ++roll) {
    zr2::CallOptions options{.script = script ? &*script : nullptr,
                             .notSaved = &notSaved,
                             .outcomeUnknown = &outcomeUnknown,
                             .changeRefused = refuseChanges,
                             .began = began};
    const std::optional<Reply> reply = RouteLine(library_, line, options);
    if (notSaved) return storeFailure();
    if (!reply && changeRefused) return Refusal(request.room ? "unsupported command" : "room required");
    if (!reply) return Refusal("unsupported command");
    const zr2::AnswerData& answer = reply->answer;
    const std::string marked = JoinedUtf8(answer.chatLines);
    std::string plain = marked;
    std::erase(plain, '\x02');
    if (plain.empty()) return Refusal("unsupported command");
    secret |= answer.secret;
    // N rolls answer one per line, their judgements joined.
    const char* separator = roll > 0 ? "\n" : "";
    plainText += separator + Shown(marked, system->mode);
    boldText += separator + marked;
    fullText += separator + Shown(JoinedUtf8(answer.lines), system->mode);
    linesLeftOut += answer.linesLeftOut;
    joined |= answer.outcome;
    for (const zr2::ShownDie& die : answer.dice) rands.push_back(DieJson(die));
    for (const zr2::RollItem& item : answer.rolls) {
      Json dice = Json::array();
      for (const zr2::ShownDie& die : item.dice) dice.push_back(DieJson(die));
      rolls.push_back({{"text", Shown(TextToUtf8(item.text), system->mode)},
                       {"success", item.outcome.success},
                       {"failure", item.outcome.failure},
                       {"critical", item.outcome.critical},
                       {"fumble", item.outcome.fumble},
                       {"rands", std::move(dice)}});
    }
  }
  // The entry that answered says its judgement; answers that are no roll judge nothing.
  ApiAnswer answer{200,
                {{"ok", true},
                 {"text", plainText},
                 {"secret", secret},
                 {"success", joined.success},
                 {"failure", joined.failure},
                 {"critical", joined.critical},
                 {"fumble", joined.fumble},
                 {"rands", rands},
                 {"bold_text", boldText},
                 {"full_text", fullText},
                 {"lines_left_out", linesLeftOut},
                 {"rolls", std::move(rolls)}}};
  if (scripted) answer.body["test_dice_problem"] = script->Problem();
  return answer;
}

ApiAnswer DiceService::RollTable(std::string_view text, const std::vector<std::pair<int, int>>& testDice) {
  if (!ValidUtf8(text)) return Refusal("invalid UTF-8");
  const std::variant<OriginalTable, TableProblem> read = ReadOriginalTable(text);
  if (const TableProblem* problem = std::get_if<TableProblem>(&read)) {
    ApiAnswer refusal = Refusal("unsupported table");
    refusal.body["line"] = problem->line;
    refusal.body["detail"] = problem->detail;
    return refusal;
  }
  Json rands = Json::array();
  zr2::CallOptions options{.observer = &Record, .observerContext = &rands};
  const bool scripted = scriptedDice_ && !testDice.empty();
  std::optional<zr2::DiceScript> script;
  if (scripted) options.script = &script.emplace(testDice);
  zr2::GameCall call(library_.engine(), options);
  const std::string result = RollOriginalTable(std::get<OriginalTable>(read), call.dice);
  ApiAnswer answer{200, {{"ok", true}, {"text", result}, {"rands", rands}}};
  if (scripted) answer.body["test_dice_problem"] = script->Problem();
  return answer;
}

}  // namespace zr2chat::http
