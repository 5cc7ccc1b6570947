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

// Writes the first form of the answer that fits; when none does, the last one cut to fit, unless
// it may only be sent whole. The judgement of what was written: none when nothing was.
Outcome Send(const Answer& answer, const ReplyTo& to, ReplySink reply) {
  for (const std::u16string& form : answer.forms)
    if (SendReply(form, to, reply)) return answer.outcome;
  if (!answer.whole && !answer.forms.empty() && SendReply(CutToFit(ReplyFit(to), answer.forms.back()), to, reply))
    return answer.outcome;
  return {};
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

  std::optional<ReplyTo> speakerTo;  // made by ToSpeaker

  // Where the answer goes with the speaker's name, looked up at most once.
  const ReplyTo& ToSpeaker() {
    if (!speakerTo) speakerTo = ReplyTo::Speaker(call.settings, request.channel, request.speaker, measure);
    return *speakerTo;
  }
};

// A reply written as text goes to the tools, whose channels may carry any character.
ReplyMeasure MeasureFor(const ReplySink& reply) {
  return reply.text != nullptr ? ReplyMeasure::Utf8BeyondCodePage : ReplyMeasure::CodePage;
}

using RequestWork = std::optional<CommandResult> (*)(RequestCall& r);

Outcome RunRequest(CallContext& call, const std::u16string& requestText, ReplySink reply, RequestWork work) {
  RequestCall r{call, SplitRequest(BlankLineBreaks(requestText)), MeasureFor(reply), true, GameSystemId::Unknown, std::nullopt};
  r.botEnabled = BotEnabled(call.settings, r.request.channel);
  r.mode = ParseModeAlias(ReadModeText(call.settings, r.request.channel));
  const std::optional<Answer> answer = Answered(call, work(r));
  if (!answer) return {};
  return Send(*answer, answer->speaker ? r.ToSpeaker() : ReplyTo::Channel(r.request.channel, r.measure), reply);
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

std::optional<CommandResult> VerInfoWork(RequestCall& r) { return VersionListing(r.request.channel, r.mode); }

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

// Calc: the message's fields as the host received them. What this library does not know goes to
// the host's own library, whose answer is passed on as it wrote it, cut to whole lines that fit.
Outcome RunCalcEntry(CallContext& call, std::span<const std::u16string> fields, ReplySink reply) {
  if (reply.buffer == nullptr && reply.text == nullptr) return {};
  // The words of the line may be echoed in an answer; the names are only ever shown cleaned.
  const std::u16string texts[6] = {fields[0], fields[1], fields[2], BlankLineBreaks(fields[3]),
                                    fields[4], BlankLineBreaks(fields[5])};
  const std::u16string& speaker = texts[0];
  const std::u16string& channel = texts[4];
  CalcCommand command = PrepareCommand(speaker, channel, texts[5]);
  command.settings = ReadChannelSettings(call.settings, channel);
  if (!command.settings.botEnabled) return {};
  command.to = ReplyTo::Speaker(call.settings, channel, speaker, MeasureFor(reply));
  command.seen = &call.settings;
  const std::optional<Answer> answer = Answered(call, Dispatch(call, CalcRoutes(), command));
  if (!answer) return {};
  ReplyTo& to = command.to;
  if (answer->fromHost) {
    if (const std::optional<std::string> host = call.host.Command(texts)) {
      char fitted[kReplyCapacity];
      CopyFitted(*host, reply.buffer != nullptr ? reply.buffer : fitted);
      if (reply.text != nullptr) *reply.text = FromAnsi(fitted);
    }
    return {};
  }
  if (!answer->speaker) to.name.reset();
  return Send(*answer, to, reply);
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

bool CallEntry(Engine& engine, const CallOptions& options, std::string_view name, std::span<const std::u16string> fields,
               ReplySink reply) {
  const EntryRow* entry = FindEntry(name);
  if (entry == nullptr || fields.size() != (entry->work == nullptr ? 6u : 1u)) return false;
  Outcome outcome;
  reply.name = options.speakerName;
  try {
    CallContext call(engine, options);
    outcome = entry->work == nullptr ? RunCalcEntry(call, fields, reply)
                                     : RunRequest(call, fields[0], reply, entry->work);
    if (options.notSaved != nullptr && call.settings.StoreFailed()) *options.notSaved = true;
    if (options.outcomeUnknown != nullptr && call.settings.OutcomeUnknown()) *options.outcomeUnknown = true;
  } catch (...) {
    engine.Failed(name, std::current_exception());
  }
  if (options.outcome != nullptr) *options.outcome = outcome;
  return true;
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
