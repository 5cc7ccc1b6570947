#include "host/EntryFrame.h"

#include <cstring>

#include "platform/Platform.h"
#include "text/Tokens.h"

namespace zr2 {

Request SplitRequest(std::u16string text) {
  Request request;
  request.speaker = NextToken(text);
  request.channel = NextToken(text);
  request.message = std::move(text);
  return request;
}

std::u16string FromAnsi(const char* text) {
  return text == nullptr ? std::u16string() : platform::AnsiToText(text);
}

Request ReadRequest(const char* request) { return SplitRequest(BlankLineBreaks(FromAnsi(request))); }

ReplyTo ReplyTo::Speaker(const SettingsReader& settings, std::u16string_view channel, std::u16string_view speaker,
                         ReplyMeasure measure) {
  ReplyTo to = Channel(channel, measure);
  if (!speaker.empty()) to.name = CharacterName(settings, speaker);
  return to;
}

namespace {

// Appends text with every control character but bold as a blank: a CR or LF from a name, a channel
// or an echoed message would otherwise end the line and let the rest reach the server as a command.
void AppendClean(std::u16string& out, std::u16string_view text) {
  for (const char16_t c : text) out += (c < u' ' && c != u'\x02') || c == 0x7F ? u' ' : c;
}

size_t Utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

size_t ReplyBytes(std::u16string_view text, ReplyMeasure measure) {
  if (measure == ReplyMeasure::CodePage || platform::IsAnsiRepresentable(text)) return platform::TextToAnsi(text).size();
  size_t bytes = 0;
  for (size_t i = 0; i < text.size();) {
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    const std::u16string_view one = text.substr(i, pair ? 2 : 1);
    if (one[0] < 0x80)
      bytes += 1;
    else if (!pair && platform::IsAnsiRepresentable(one))
      bytes += platform::TextToAnsi(one).size();
    else
      bytes += pair ? 4 : Utf8Bytes(one[0]);
    i += one.size();
  }
  return bytes;
}

namespace {

// "NOTICE CHANNEL :" and the name in front of each line, cleaned.
std::u16string NoticeHead(std::u16string_view channel, const std::optional<std::u16string>& name) {
  std::u16string head = u"NOTICE ";
  AppendClean(head, channel);
  head += u" :";
  if (name) AppendClean(head, *name + u" -> ");
  return head;
}

// The answer's lines, each with the head.
std::u16string Framed(std::u16string_view answer, const ReplyTo& to) {
  const std::u16string head = NoticeHead(to.channel, to.name);
  std::u16string reply;
  size_t start = 0;
  while (start <= answer.size()) {
    size_t end = answer.find(u"\r\n", start);
    if (end == std::u16string_view::npos) end = answer.size();
    const std::u16string_view line = answer.substr(start, end - start);
    if (!line.empty()) {
      if (!reply.empty()) reply += u"\r\n";
      reply += head;
      AppendClean(reply, line);
    }
    start = end + 2;
  }
  return reply;
}

}  // namespace

std::u16string CleanLine(std::u16string_view line) {
  std::u16string clean;
  AppendClean(clean, line);
  return clean;
}

std::optional<std::u16string> FramedReply(std::u16string_view answer, const ReplyTo& to) {
  std::u16string reply = Framed(answer, to);
  if (ReplyBytes(reply, to.measure) >= kReplyCapacity) return std::nullopt;
  return reply;
}

bool SendReply(std::u16string_view answer, const ReplyTo& to, char* buffer) {
  if (buffer == nullptr) return false;
  const std::string bytes = platform::TextToAnsi(Framed(answer, to));
  if (bytes.size() >= kReplyCapacity) return false;
  std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
  return true;
}

std::u16string JoinLines(const std::vector<std::u16string>& lines, std::u16string_view separator) {
  std::u16string text;
  for (const std::u16string& line : lines) {
    if (&line != &lines.front()) text += separator;
    text += line;
  }
  return text;
}

std::vector<std::u16string> NoticeLines(const AnswerData& answer) {
  if (answer.hostWritten) return answer.chatLines;
  const std::u16string head = NoticeHead(answer.channel, answer.name);
  std::vector<std::u16string> lines;
  for (const std::u16string& line : answer.chatLines) lines.push_back(head + line);
  return lines;
}

std::optional<Answer> AnswerOf(std::u16string text) {
  if (text.empty()) return std::nullopt;
  return Answer::Text(std::move(text));
}

}  // namespace zr2
