// What every exported entry shares: the request, and the answer as NOTICE lines in the host's buffer.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/Dice.h"
#include "host/Outcome.h"
#include "host/SettingsValues.h"

namespace zr2 {

// The host's buffer takes at most this many bytes, terminating NUL included.
constexpr size_t kReplyCapacity = 1024;

struct Request {
  std::u16string speaker;
  std::u16string channel;
  std::u16string message;
};

// Speaker and channel are the first two words; the message is what is left.
Request SplitRequest(std::u16string text);

// A chat line as the tools hand it to an entry, each field on its own: a nick or a room may hold
// blanks, since nothing joins them into one text to be split again.
struct ChatRequest {
  std::u16string speaker{};  // the nick
  std::u16string mask{};     // nick!user@host
  std::u16string channel{};  // the channel or room whose settings the line uses
  std::u16string message{};
  std::u16string replyTo{};  // where the answer goes; the channel when empty
  // How answers that name the channel show it (#ver); the channel when empty.
  std::u16string channelName{};
};
// A request as the host hands it: ANSI text, possibly null.
Request ReadRequest(const char* request);
std::u16string FromAnsi(const char* text);

// How a reply's bytes are counted: as the host's code page has them, or, for the tools, whose
// channels may carry any character, with a character the code page lacks as its UTF-8 bytes rather
// than the one byte of its substitute, so that what fits is what a UTF-8 channel can carry.
enum class ReplyMeasure { CodePage, Utf8BeyondCodePage };

// The bytes text takes in a reply.
size_t ReplyBytes(std::u16string_view text, ReplyMeasure measure);

// Where an answer goes: the channel, and the speaker's character name in front of every line
// (none for the answers that carry no speaker).
struct ReplyTo {
  std::u16string channel;
  std::optional<std::u16string> name;
  ReplyMeasure measure = ReplyMeasure::CodePage;

  // The speaker's name as the host's file gives it, looked up once; none for an empty speaker.
  static ReplyTo Speaker(const SettingsReader& settings, std::u16string_view channel, std::u16string_view speaker,
                         ReplyMeasure measure = ReplyMeasure::CodePage);
  static ReplyTo Channel(std::u16string_view channel, ReplyMeasure measure = ReplyMeasure::CodePage) {
    return {std::u16string(channel), std::nullopt, measure};
  }
};

// One roll of an answer: each roll of a repeated roll ("2d6**10"), or the whole of any other answer.
struct RollItem {
  std::u16string text;          // its line (the whole answer's lines, joined by LF, for one that is no roll)
  std::vector<ShownDie> dice;   // the faces shown, in the order drawn
  Outcome outcome;              // its own judgement
};

// An entry's answer as data, for the tools: no host's framing in it, nothing to be read back out of
// text. The lines hold no control character but bold.
struct AnswerData {
  std::u16string channel;               // where it goes
  std::optional<std::u16string> name;   // the speaker's character name, in front of every chat line
  std::vector<std::u16string> lines;    // the answer in full: its longest form, never cut
  std::vector<std::u16string> chatLines;  // as a chat host gets it: the form that fits 1023 bytes
  size_t linesLeftOut = 0;              // lines of the answer that chatLines leaves out
  bool mayCut = true;                   // a form may be cut to fit (else only whole forms are sent)
  bool secret = false;                  // only the speaker sees it (the tools' "S" in front)
  // chatLines are the host library's own reply, already framed as it wrote them.
  bool hostWritten = false;
  std::u16string version;               // the library's version, in the answer that names it
  Outcome outcome;                      // the judgement of the whole
  std::vector<ShownDie> dice;           // every die of the call shown, in order
  std::vector<RollItem> rolls;          // one per roll of a repeated roll, else one for the whole
};

// The chat lines as a host receives them: "NOTICE CHANNEL :NAME -> line" (as written for an
// answer of the host library).
std::vector<std::u16string> NoticeLines(const AnswerData& answer);

// Where an entry's reply goes: the host's buffer of kReplyCapacity bytes, or, for the tools, the
// answer as data (set only when an answer is given).
struct ReplySink {
  char* buffer = nullptr;
  std::optional<AnswerData>* data = nullptr;
};

// Writes the answer as NOTICE lines; nothing is written when the result would not fit the buffer.
bool SendReply(std::u16string_view answer, const ReplyTo& to, char* buffer);
// The answer framed as SendReply writes it; nothing when it would not fit the buffer.
std::optional<std::u16string> FramedReply(std::u16string_view answer, const ReplyTo& to);
// A line as replies carry it: every control character but bold as a blank.
std::u16string CleanLine(std::u16string_view line);
// Lines joined into one text by separator.
std::u16string JoinLines(const std::vector<std::u16string>& lines, std::u16string_view separator);

// What an entry says.
struct Answer {
  // Forms of the answer, longest first: the first that fits is sent. When none fits, the last is
  // cut to fit, unless it may only be sent whole.
  std::vector<std::u16string> forms;
  bool speaker = true;     // the speaker's character name in front of each line
  bool whole = false;      // no form is ever cut
  bool fromHost = false;   // the host's own library answers the line instead
  Outcome outcome{};       // a roll's judgement; the same for every form
  std::vector<RollItem> rolls{};  // a roll's: each repetition with its dice and judgement
  std::u16string version{};  // the library's version, when the answer names it

  static Answer Text(std::u16string text) { return {.forms = {std::move(text)}}; }
  static Answer WithoutSpeaker(std::u16string text) { return {.forms = {std::move(text)}, .speaker = false}; }
  static Answer FromHost() { return {.forms = {}, .fromHost = true}; }
};
// An answer of a table's text; nothing for an empty one (a table that had nothing to say).
std::optional<Answer> AnswerOf(std::u16string text);

// A change of the settings that a command asks for, and what it says once the change is made. The
// entry makes the change on its call's view; answer reads the settings as the change left them and
// gives nothing for a silent end. When the change cannot be made the command says nothing: a
// change is never answered as made.
struct PlannedAnswer {
  std::vector<SettingsFile> files;  // one or both, as the plan reads and changes them
  SettingsPlan plan;
  std::function<std::optional<Answer>(const SettingsReader& after)> answer;
};

// A plan and its answer that share what the plan saw: plan(current, seen) starts from a fresh
// Seen each time it runs, answer(after, seen) gets what the run that was made left in it.
template <class Seen>
PlannedAnswer PlanWithAnswer(
    std::vector<SettingsFile> files,
    std::function<std::optional<SettingsChange>(const SettingsReader& current, Seen& seen)> plan,
    std::function<std::optional<Answer>(const SettingsReader& after, const Seen& seen)> answer) {
  auto seen = std::make_shared<Seen>();
  return {std::move(files),
          [seen, plan = std::move(plan)](const SettingsReader& current) {
            *seen = Seen{};
            return plan(current, *seen);
          },
          [seen, answer = std::move(answer)](const SettingsReader& after) { return answer(after, *seen); }};
}

// What a command gives: an answer, or a change to make before it answers.
using CommandResult = std::variant<Answer, PlannedAnswer>;

}  // namespace zr2
