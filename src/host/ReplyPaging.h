// Fitting long answers into the host's reply buffer: measuring lines as they will be sent, cutting
// a list into pages whose last line names the command for the rest, and packing short items.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/EntryFrame.h"

namespace zr2 {

// The lines of an answer as a reply carries them (split at CR LF, empty lines dropped).
std::vector<std::u16string> AnswerLines(std::u16string_view answer);

// Measures answers for one channel and speaker.
class ReplyFit {
 public:
  explicit ReplyFit(const ReplyTo& to);
  // Bytes a line takes in the reply, with the line break before it.
  size_t LineBytes(std::u16string_view line) const;
  bool Fits(std::u16string_view answer) const;

 private:
  ReplyMeasure measure_;
  size_t headBytes_;  // "NOTICE <channel> :<name> -> "
};

// Page `page` (counted from 1) of a list: the whole list when it fits; otherwise as many whole lines
// as fit, and, while lines are left, a last line naming rest(page + 1), the command for the next
// page. Empty past the last page.
std::u16string ListPage(const ReplyFit& fit, const std::vector<std::u16string>& lines, int page,
                        const std::function<std::u16string(int)>& rest);

// The line that names the command for the rest of a list.
std::u16string RestLine(std::u16string_view command);

// An answer cut to fit, and how many of its lines it left out.
struct CutAnswer {
  std::u16string text;
  size_t leftOut = 0;
};
// The answer when it fits; otherwise its first lines that fit with a last line that counts the
// lines left out. An answer that already ends with such a line (for lines it never drew) has that
// count added in.
CutAnswer CutToFit(const ReplyFit& fit, std::u16string_view answer);

// What a chat host gets of an answer: the first of its forms that fits, or, when none does and it
// may be cut, the last one cut to fit, with the lines it left out. None when nothing fits.
struct ChatForm {
  std::u16string text;
  size_t leftOut = 0;
};
std::optional<ChatForm> ChatFormOf(const Answer& answer, const ReplyTo& to);

// The last line of a cut answer: "（ほかN行は長すぎるため省略）".
std::u16string LeftOutLine(size_t count);

// SendReply of the answer, cut to fit when it is too long.
bool SendFitted(std::u16string_view answer, const ReplyTo& to, char* buffer);

// Copies an answer already in the code page (the host library's own) into the host's buffer: whole
// lines while they fit, the first line cut at a character when even it does not.
void CopyFitted(std::string_view ansi, char* buffer);

// Items joined by blanks into lines of moderate length, for short forms of long answers.
std::u16string PackItems(const ReplyFit& fit, const std::vector<std::u16string>& items);

}  // namespace zr2
