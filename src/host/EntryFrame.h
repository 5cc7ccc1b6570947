// What every exported entry shares: the request, and the answer as NOTICE lines in the host's buffer.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Outcome.h"
#include "host/Settings.h"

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
// A request as the host hands it: ANSI text, possibly null.
Request ReadRequest(const char* request);
std::u16string FromAnsi(const char* text);

// Where an answer goes: the channel, and the speaker's character name in front of every line
// (none for the answers that carry no speaker).
struct ReplyTo {
  std::u16string channel;
  std::optional<std::u16string> name;

  // The speaker's name as the host's file gives it, looked up once; none for an empty speaker.
  static ReplyTo Speaker(const SettingsReader& settings, std::u16string_view channel, std::u16string_view speaker);
  static ReplyTo Channel(std::u16string_view channel) { return {std::u16string(channel), std::nullopt}; }
};

// Where an entry's reply goes: the host's buffer of kReplyCapacity bytes, or, for the tools, UTF-16
// text in the same framing (set only when a reply is written).
struct ReplySink {
  char* buffer = nullptr;
  std::optional<std::u16string>* text = nullptr;
};

// Writes the answer as NOTICE lines; nothing is written when the result would not fit the buffer.
bool SendReply(std::u16string_view answer, const ReplyTo& to, char* buffer);
bool SendReply(std::u16string_view answer, const ReplyTo& to, ReplySink sink);

// The bytes text takes in the host's buffer. While a call of the tools runs on this thread (a
// ToolCallScope lives), a character the code page lacks counts as its UTF-8 bytes, not as the one
// byte of its substitute, so that what fits is what a UTF-8 channel can carry.
size_t ReplyBytes(std::u16string_view text);
class ToolCallScope {
 public:
  ToolCallScope();
  ~ToolCallScope();
  ToolCallScope(const ToolCallScope&) = delete;
  ToolCallScope& operator=(const ToolCallScope&) = delete;

 private:
  bool outer_;
};

// What an entry says.
struct Answer {
  // Forms of the answer, longest first: the first that fits is sent. When none fits, the last is
  // cut to fit, unless it may only be sent whole.
  std::vector<std::u16string> forms;
  bool speaker = true;     // the speaker's character name in front of each line
  bool whole = false;      // no form is ever cut
  bool fromHost = false;   // the host's own library answers the line instead
  Outcome outcome{};       // a roll's judgement; the same for every form

  static Answer Text(std::u16string text) { return {.forms = {std::move(text)}}; }
  static Answer WithoutSpeaker(std::u16string text) { return {.forms = {std::move(text)}, .speaker = false}; }
  static Answer FromHost() { return {.forms = {}, .fromHost = true}; }
};
// An answer of a table's text; nothing for an empty one (a table that had nothing to say).
std::optional<Answer> AnswerOf(std::u16string text);

}  // namespace zr2
