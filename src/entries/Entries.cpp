#include "entries/Entries.h"

#include <algorithm>
#include <array>
#include <vector>

#include "characters/AbilityGrowth.h"
#include "characters/Backgrounds.h"
#include "characters/ImpurityFairy.h"
#include "commands/CalcDispatcher.h"
#include "commands/EncounterCommand.h"
#include "counters/CounterLinks.h"
#include "dice/KanaAndChoice.h"
#include "dice/RollCommand.h"
#include "encounters/PartyRegistration.h"
#include "host/ChannelSettings.h"
#include "host/EntryFrame.h"
#include "host/ReplyPaging.h"
#include "host/SwitchAndVersion.h"
#include "platform/LogLimit.h"
#include "platform/Platform.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Every line of an answer cleaned as replies carry it.
std::vector<std::u16string> CleanLines(std::u16string_view text) {
  std::vector<std::u16string> lines = AnswerLines(text);
  for (std::u16string& line : lines) line = CleanLine(line);
  return lines;
}

// Writes the first form of the answer that fits; when none does, the last one cut to fit, unless
// it may only be sent whole. The judgement of what was written: none when nothing was. The tools
// get the answer as data: its forms in full beside what a host would get, and its rolls.
Outcome Send(const Answer& answer, const ReplyTo& to, ReplySink reply, const std::vector<ShownDie>& dice = {}) {
  if (reply.data == nullptr) {
    for (const std::u16string& form : answer.forms)
      if (SendReply(form, to, reply.buffer)) return answer.outcome;
    if (!answer.whole && !answer.forms.empty() &&
        SendReply(CutToFit(ReplyFit(to), answer.forms.back()).text, to, reply.buffer))
      return answer.outcome;
    return {};
  }
  const std::optional<ChatForm> chat = ChatFormOf(answer, to);
  if (!chat) return {};
  AnswerData& data = reply.data->emplace();
  data.channel = to.channel;
  data.name = to.name;
  data.lines = CleanLines(answer.forms.empty() ? std::u16string_view() : answer.forms.front());
  data.chatLines = CleanLines(chat->text);
  data.linesLeftOut = chat->leftOut;
  data.mayCut = !answer.whole;
  data.version = answer.version;
  data.outcome = answer.outcome;
  data.dice = dice;
  data.rolls = answer.rolls;
  for (RollItem& roll : data.rolls) roll.text = CleanLine(roll.text);
  if (data.rolls.empty()) data.rolls.push_back({JoinLines(data.lines, u"\n"), dice, answer.outcome});
  return answer.outcome;
}

// What a command says on this call: a change it planned is made first, unless the caller refused
// changes.
std::optional<Answer> Answered(CallContext& call, std::optional<CommandResult> result) {
  if (call.changeRefused != nullptr && result && std::holds_alternative<PlannedAnswer>(*result)) {
    *call.changeRefused = true;
    return std::nullopt;
  }
  return MakeAndAnswer(call.settings, std::move(result));
}

// The frame of the entries that take one request: the request split, the channel's switch and mode
// read once, and the answer sent to the channel with the speaker's name when it has one.
struct RequestCall {
  CallContext& call;
  Request request;
  ReplyMeasure measure;
  bool botEnabled = true;
  GameSystemId mode = GameSystemId::Unknown;
  std::u16string replyTo;      // where the answer goes: the channel unless the tools say otherwise
  std::u16string channelName;  // the channel as answers name it

  std::optional<ReplyTo> speakerTo;  // made by ToSpeaker

  // Where the answer goes with the speaker's name, looked up at most once.
  const ReplyTo& ToSpeaker() {
    if (!speakerTo) speakerTo = ReplyTo::Speaker(call.settings, replyTo, request.speaker, measure);
    return *speakerTo;
  }
};

// A reply as data goes to the tools, whose channels may carry any character.
ReplyMeasure MeasureFor(const ReplySink& reply) {
  return reply.data != nullptr ? ReplyMeasure::Utf8BeyondCodePage : ReplyMeasure::CodePage;
}

using RequestWork = std::optional<CommandResult> (*)(RequestCall& r);

// The dice a call shows, kept only for an answer as data.
struct CallDice {
  std::optional<ShownDice> shown;
  CallDice(Dice& dice, const ReplySink& reply) {
    if (reply.data != nullptr) shown.emplace(dice);
  }
  const std::vector<ShownDie>& list() const {
    static const std::vector<ShownDie> kNone;
    return shown ? shown->list() : kNone;
  }
};

Outcome RunRequest(CallContext& call, Request request, std::u16string replyTo, std::u16string channelName,
                   ReplySink reply, RequestWork work) {
  const CallDice dice(call.dice, reply);
  RequestCall r{call, std::move(request), MeasureFor(reply), true, GameSystemId::Unknown, std::move(replyTo),
                std::move(channelName), std::nullopt};
  if (r.replyTo.empty()) r.replyTo = r.request.channel;
  if (r.channelName.empty()) r.channelName = r.request.channel;
  r.botEnabled = BotEnabled(call.settings, r.request.channel);
  r.mode = ParseModeAlias(ReadModeText(call.settings, r.request.channel));
  const std::optional<Answer> answer = Answered(call, work(r));
  if (!answer) return {};
  return Send(*answer, answer->speaker ? r.ToSpeaker() : ReplyTo::Channel(r.replyTo, r.measure), reply, dice.list());
}

// Entries that stay silent while the bot is off in the channel.
template <RequestWork Work>
std::optional<CommandResult> WhenOn(RequestCall& r) {
  return r.botEnabled ? Work(r) : std::nullopt;
}

// Entries of the ZR character tables, which answer only in a game of ZR characters.
template <RequestWork Work>
std::optional<CommandResult> WhenZR(RequestCall& r) {
  return r.botEnabled && SystemOf(r.mode).zrCharacters ? Work(r) : std::nullopt;
}

std::optional<CommandResult> RollDiceWork(RequestCall& r) { return AnswerRoll(r.call, r.mode, r.request.message); }

std::optional<CommandResult> AsciiCalcWork(RequestCall& r) {
  std::optional<std::u16string> roll = KanaRollMessage(r.request.message);
  if (!roll) return std::nullopt;
  return AnswerRoll(r.call, r.mode, std::move(*roll));
}

std::optional<CommandResult> ChoiceWork(RequestCall& r) { return AnswerChoice(r.call.dice, r.request.message); }

// The switch works whether the bot is on or off.
std::optional<CommandResult> LimitationWork(RequestCall& r) {
  return SwitchBot(r.request.channel, r.request.message);
}

std::optional<CommandResult> VerInfoWork(RequestCall& r) { return VersionListing(r.channelName, r.mode); }

std::optional<CommandResult> RegMistEEWork(RequestCall& r) {
  return RegisterParty(r.request.channel, r.request.message);
}

std::optional<CommandResult> GetMistEEWork(RequestCall& r) {
  return RollRegisteredEncounter(r.call, ReadPartyRegistration(r.call.settings, r.request.channel), r.request.message);
}

std::optional<CommandResult> SetCounterDefWork(RequestCall& r) {
  return SetCounterDefault(r.request.speaker, r.request.channel, r.request.message);
}

std::optional<CommandResult> PutCounterDefWork(RequestCall& r) {
  return PutCounterDefault(r.request.speaker, r.request.channel);
}

std::optional<CommandResult> StartLinkShellWork(RequestCall& r) { return StartLinks(r.request.channel); }

std::optional<CommandResult> ClearLinkShellWork(RequestCall& r) { return ClearLinks(r.request.channel); }

std::optional<CommandResult> GetLinkShellWork(RequestCall& r) {
  return JoinAndShowLinks(r.call.data, r.request.speaker, r.request.channel, r.mode);
}

std::optional<CommandResult> MoveLinkShellWork(RequestCall& r) {
  return MoveLink(r.call.data, r.request.speaker, r.request.channel, r.request.message, r.mode);
}

std::optional<CommandResult> KegareWork(RequestCall& r) { return ImpurityCommand(r.call, r.request.message); }

std::optional<CommandResult> FairyWork(RequestCall& r) { return FairyCommand(r.call, r.request.message); }

std::optional<CommandResult> UpStatusWork(RequestCall& r) {
  const ReplyFit fit(r.ToSpeaker());
  return GrowthCommand(r.call.dice, r.mode, fit, r.request.message);
}

std::optional<CommandResult> MakeBirthWork(RequestCall& r) { return BackgroundCommand(r.call, r.request.message); }

// The host library's own reply as data: its lines as it wrote them, in full and as fitted.
void HostWritten(const std::string& whole, const char* fitted, std::u16string_view channel,
                 const std::vector<ShownDie>& dice, AnswerData& data) {
  const auto split = [](const std::u16string& text) {
    std::vector<std::u16string> lines;
    for (size_t start = 0; start < text.size();) {
      const size_t end = std::min(text.find(u"\r\n", start), text.size());
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  };
  data.channel = channel;
  data.hostWritten = true;
  data.lines = split(FromAnsi(whole.c_str()));
  data.chatLines = split(FromAnsi(fitted));
  data.linesLeftOut = data.lines.size() - std::min(data.lines.size(), data.chatLines.size());
  data.dice = dice;
  data.rolls.push_back({JoinLines(data.lines, u"\n"), dice, {}});
}

// Calc: the message's fields as the host received them. What this library does not know goes to
// the host's own library, whose answer is passed on as it wrote it, cut to whole lines that fit.
Outcome RunCalcEntry(CallContext& call, std::span<const std::u16string> fields, ReplySink reply,
                     std::u16string_view replyTo = {}) {
  if (reply.buffer == nullptr && reply.data == nullptr) return {};
  const CallDice dice(call.dice, reply);
  // The words of the line may be echoed in an answer; the names are only ever shown cleaned.
  const std::u16string texts[6] = {fields[0], fields[1], fields[2], BlankLineBreaks(fields[3]),
                                    fields[4], BlankLineBreaks(fields[5])};
  const std::u16string& speaker = texts[0];
  const std::u16string& channel = texts[4];
  CalcCommand command = PrepareCommand(speaker, channel, texts[5]);
  command.settings = ReadChannelSettings(call.settings, channel);
  if (!command.settings.botEnabled) return {};
  command.to = ReplyTo::Speaker(call.settings, replyTo.empty() ? channel : replyTo, speaker, MeasureFor(reply));
  command.seen = &call.settings;
  const std::optional<Answer> answer = Answered(call, Dispatch(call, CalcRoutes(), command));
  if (!answer) return {};
  ReplyTo& to = command.to;
  if (answer->fromHost) {
    if (const std::optional<std::string> host = call.host.Command(texts)) {
      char fitted[kReplyCapacity];
      CopyFitted(*host, reply.buffer != nullptr ? reply.buffer : fitted);
      if (reply.data != nullptr) HostWritten(*host, fitted, to.channel, dice.list(), reply.data->emplace());
    }
    return {};
  }
  if (!answer->speaker) to.name.reset();
  return Send(*answer, to, reply, dice.list());
}

struct EntryRow {
  std::string_view name;
  RequestWork work;  // null for Calc
};

// In the order of the host's export table.
constexpr EntryRow kEntries[] = {
    {"AsciiCalc", WhenOn<AsciiCalcWork>},
    {"Calc", nullptr},
    {"RollDice", WhenOn<RollDiceWork>},
    {"GetMistEE", WhenOn<GetMistEEWork>},
    {"RegMistEE", WhenOn<RegMistEEWork>},
    {"Choice", WhenOn<ChoiceWork>},
    {"Limitation", LimitationWork},
    {"VerInfo", WhenOn<VerInfoWork>},
    {"MoveLinkShell", WhenOn<MoveLinkShellWork>},
    {"GetLinkShell", WhenOn<GetLinkShellWork>},
    {"ClearLinkShell", WhenOn<ClearLinkShellWork>},
    {"StartLinkShell", WhenOn<StartLinkShellWork>},
    {"PutCounterDef", WhenOn<PutCounterDefWork>},
    {"SetCounterDef", WhenOn<SetCounterDefWork>},
    {"ZR2_Kegare", WhenZR<KegareWork>},
    {"ZR2_Fairy", WhenZR<FairyWork>},
    {"ZR2_UpStatus", WhenOn<UpStatusWork>},
    {"ZR2_MakeBirth", WhenZR<MakeBirthWork>},
};

constexpr auto kNames = [] {
  std::array<std::string_view, std::size(kEntries)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = kEntries[i].name;
  return names;
}();

const EntryRow* FindEntry(std::string_view name) {
  const auto found = std::find_if(std::begin(kEntries), std::end(kEntries), [&](const EntryRow& e) { return e.name == name; });
  return found == std::end(kEntries) ? nullptr : found;
}

// The exported entries: nothing they do may reach the host as an exception.
void Exported(std::string_view name, std::span<const char* const> fields, char* reply) noexcept {
  try {
    CallEntry(ModuleEngine(), {}, name, fields, reply);
  } catch (...) {
    // The library could not be set up (its folder, its store) or the request not be read: the host
    // gets no answer, the log says why.
    static platform::LogLimit limit;
    try {
      limit.Log("ZR2_DLL: " + std::string(name) + " failed: " + Described(std::current_exception()));
    } catch (const std::exception&) {
      // Not even the line could be made (out of memory): the host still must not see an exception.
      platform::Log("ZR2_DLL: an entry failed");
    }
  }
}

}  // namespace

std::optional<Answer> MakeAndAnswer(SettingsView& settings, std::optional<CommandResult> result) {
  if (!result) return std::nullopt;
  if (Answer* answer = std::get_if<Answer>(&*result)) return std::move(*answer);
  const PlannedAnswer& planned = std::get<PlannedAnswer>(*result);
  const bool made = planned.files.size() == 1 ? settings.Apply({planned.files[0]}, planned.plan)
                                              : settings.Apply({planned.files.at(0), planned.files.at(1)}, planned.plan);
  if (!made) return std::nullopt;
  return planned.answer(settings);
}

Engine& ModuleEngine() {
  static Engine engine(platform::ModuleFolder());
  return engine;
}

std::span<const std::string_view> EntryNames() { return kNames; }

bool CallEntry(Engine& engine, const CallOptions& options, std::string_view name, std::span<const char* const> fields,
               char* reply) {
  std::vector<std::u16string> texts;
  for (const char* field : fields) texts.push_back(FromAnsi(field));
  return CallEntry(engine, options, name, texts, ReplySink{.buffer = reply});
}

namespace {

// Runs work on a call of its own: what the settings store said goes to the options, an exception
// to the engine's failure handler.
template <class Work>
void RunCall(Engine& engine, const CallOptions& options, std::string_view name, Work work) {
  Outcome outcome;
  try {
    CallContext call(engine, options);
    outcome = work(call);
    if (options.notSaved != nullptr && call.settings.StoreFailed()) *options.notSaved = true;
    if (options.outcomeUnknown != nullptr && call.settings.OutcomeUnknown()) *options.outcomeUnknown = true;
  } catch (...) {
    engine.Failed(name, std::current_exception());
  }
  if (options.outcome != nullptr) *options.outcome = outcome;
}

// A tools' field as a request's field is: line breaks blanked.
std::u16string Field(std::u16string_view text) { return BlankLineBreaks(std::u16string(text)); }

}  // namespace

bool CallEntry(Engine& engine, const CallOptions& options, std::string_view name, std::span<const std::u16string> fields,
               ReplySink reply) {
  const EntryRow* entry = FindEntry(name);
  if (entry == nullptr || fields.size() != (entry->work == nullptr ? 6u : 1u)) return false;
  RunCall(engine, options, name, [&](CallContext& call) {
    return entry->work == nullptr ? RunCalcEntry(call, fields, reply)
                                  : RunRequest(call, SplitRequest(BlankLineBreaks(fields[0])), {}, {}, reply, entry->work);
  });
  return true;
}

std::optional<AnswerData> CallEntry(Engine& engine, const CallOptions& options, std::string_view name,
                                    const ChatRequest& request) {
  const EntryRow* entry = FindEntry(name);
  if (entry == nullptr) return std::nullopt;
  std::optional<AnswerData> answer;
  const ReplySink reply{.data = &answer};
  RunCall(engine, options, name, [&](CallContext& call) {
    if (entry->work == nullptr) {
      const std::u16string fields[6] = {request.speaker, request.channel, request.mask, u"PRIVMSG", request.channel,
                                        request.message};
      return RunCalcEntry(call, fields, reply, request.replyTo);
    }
    // As the request's split leaves it: blanks in front of the message dropped.
    std::u16string message = Field(request.message);
    message.erase(message.begin(), std::find_if_not(message.begin(), message.end(), IsWordSeparator));
    return RunRequest(call, {Field(request.speaker), Field(request.channel), std::move(message)}, Field(request.replyTo),
                      Field(request.channelName), reply, entry->work);
  });
  return answer;
}

}  // namespace zr2

// Every entry but Calc takes the request and the reply buffer.
ZR2_ENTRY void ZR2_CALL AsciiCalc(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("AsciiCalc", fields, reply);
}

ZR2_ENTRY void ZR2_CALL RollDice(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("RollDice", fields, reply);
}

ZR2_ENTRY void ZR2_CALL GetMistEE(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("GetMistEE", fields, reply);
}

ZR2_ENTRY void ZR2_CALL RegMistEE(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("RegMistEE", fields, reply);
}

ZR2_ENTRY void ZR2_CALL Choice(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("Choice", fields, reply);
}

ZR2_ENTRY void ZR2_CALL Limitation(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("Limitation", fields, reply);
}

ZR2_ENTRY void ZR2_CALL VerInfo(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("VerInfo", fields, reply);
}

ZR2_ENTRY void ZR2_CALL MoveLinkShell(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("MoveLinkShell", fields, reply);
}

ZR2_ENTRY void ZR2_CALL GetLinkShell(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("GetLinkShell", fields, reply);
}

ZR2_ENTRY void ZR2_CALL ClearLinkShell(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("ClearLinkShell", fields, reply);
}

ZR2_ENTRY void ZR2_CALL StartLinkShell(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("StartLinkShell", fields, reply);
}

ZR2_ENTRY void ZR2_CALL PutCounterDef(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("PutCounterDef", fields, reply);
}

ZR2_ENTRY void ZR2_CALL SetCounterDef(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("SetCounterDef", fields, reply);
}

ZR2_ENTRY void ZR2_CALL ZR2_Kegare(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("ZR2_Kegare", fields, reply);
}

ZR2_ENTRY void ZR2_CALL ZR2_Fairy(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("ZR2_Fairy", fields, reply);
}

ZR2_ENTRY void ZR2_CALL ZR2_UpStatus(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("ZR2_UpStatus", fields, reply);
}

ZR2_ENTRY void ZR2_CALL ZR2_MakeBirth(const char* request, char* reply) {
  const char* const fields[] = {request};
  zr2::Exported("ZR2_MakeBirth", fields, reply);
}

ZR2_ENTRY void ZR2_CALL Calc(const char* speaker, const char* hostChannel, const char* mask, const char* command,
                             const char* channel, const char* message, char* reply) {
  const char* const fields[] = {speaker, hostChannel, mask, command, channel, message};
  zr2::Exported("Calc", fields, reply);
}
