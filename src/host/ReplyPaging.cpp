/*
 * Makes answers fit the host's reply buffer. Each line is measured as its own NOTICE, counting the
 * head and a line break. ListPage lays out lines as pages, each ending with a rest line that names
 * the next page's command. CutToFit keeps leading lines and adds a left-out line with the count of
 * the rest. Shortened cuts a line that cannot fit even alone and adds an ellipsis. CopyFitted cuts
 * ready ANSI bytes, and PackItems joins items into lines of bounded size.
 */
#include "host/ReplyPaging.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "host/EntryFrame.h"
#include "platform/Platform.h"
#include "text/IntegerText.h"

namespace zr2 {
namespace {

// One byte of the buffer is left for the terminating zero.
constexpr size_t kRoom = kReplyCapacity - 1;
// Every LineBytes result counts one CRLF, but the last line needs none, so totals are compared
// with kRoom + kLineBreak.
constexpr size_t kLineBreak = 2;
// Packed lines stay well under an IRC line (512 bytes) so that no host has to split them.
constexpr size_t kPackedLineBytes = 400;

// A line that cannot fit even alone is cut to its longest beginning that fits with the mark. Every
// character takes at least a byte, so no more characters than bytes can fit; the rest is a binary
// search, so that a line of any length costs a few measurements.
std::u16string Shortened(const ReplyFit& fit, std::u16string line, size_t room) {
  const auto fits = [&](size_t length) {
    // Subtracting the line break turns the test into head, prefix and ellipsis within room.
    return fit.LineBytes(std::u16string_view(line).substr(0, length)) + ReplyBytes(u"…", ReplyMeasure::CodePage) - kLineBreak <= room;
  };
  // A character takes at least one byte, so no more than room characters can fit.
  size_t low = 0, high = std::min(line.size(), room);
  while (low < high) {
    // Rounding up makes middle greater than low, so the loop always ends. With low 3 and high 4,
    // middle is 4.
    const size_t middle = (low + high + 1) / 2;
    if (fits(middle))
      low = middle;
    else
      high = middle - 1;
  }
  // Never end on the first half of a surrogate pair.
  if (low > 0 && line[low - 1] >= 0xD800 && line[low - 1] <= 0xDBFF) --low;
  line.resize(low);
  return line + u"…";
}

}  // namespace

std::vector<std::u16string> AnswerLines(std::u16string_view answer) {
  std::vector<std::u16string> lines;
  // Empty lines are dropped, so "a\r\n\r\nb" gives "a" and "b".
  size_t start = 0;
  while (start <= answer.size()) {
    size_t end = answer.find(u"\r\n", start);
    if (end == std::u16string_view::npos) end = answer.size();
    if (end > start) lines.emplace_back(answer.substr(start, end - start));
    // After the last piece, end is the size, so start passes the size and the loop stops.
    start = end + kLineBreak;
  }
  return lines;
}

ReplyFit::ReplyFit(const ReplyTo& to) : measure_(to.measure) {
  std::u16string head = u"NOTICE " + to.channel + u" :";
  // A named reply puts the name and an arrow in every line's head, which makes every line cost
  // more.
  if (to.name) head += *to.name + u" -> ";
  headBytes_ = ReplyBytes(head, measure_);
}

size_t ReplyFit::LineBytes(std::u16string_view line) const { return kLineBreak + headBytes_ + ReplyBytes(line, measure_); }

bool ReplyFit::Fits(std::u16string_view answer) const {
  size_t total = 0;
  for (const std::u16string& line : AnswerLines(answer)) total += LineBytes(line);
  return total <= kRoom + kLineBreak;
}

std::u16string RestLine(std::u16string_view command) { return u"（続きは " + std::u16string(command) + u" ）"; }

std::u16string ListPage(const ReplyFit& fit, const std::vector<std::u16string>& lines, int page,
                        const std::function<std::u16string(int)>& rest) {
  size_t start = 0;
  // Each call lays out pages from the first one. The rest line names the next page, so its size is
  // worked out again for each page.
  for (int current = 1; start < lines.size(); ++current) {
    const std::u16string restLine = RestLine(rest(current + 1));
    const size_t restBytes = fit.LineBytes(restLine);
    size_t used = 0, end = start;
    for (; end < lines.size(); ++end) {
      // Room for the rest line is kept only when lines follow this one.
      const size_t more = fit.LineBytes(lines[end]) + (end + 1 < lines.size() ? restBytes : 0);
      if (used + more > kRoom + kLineBreak) break;
      used += fit.LineBytes(lines[end]);
    }
    std::u16string text;
    // A line too long even for a page of its own is shortened to fit with the rest line, and it
    // still takes one page.
    if (end == start) {
      text = Shortened(fit, lines[start], kRoom - restBytes);
      end = start + 1;
    } else {
      for (size_t i = start; i < end; ++i) text += (i == start ? u"" : u"\r\n") + lines[i];
    }
    // The last page has no rest line. A page number past the last one returns empty.
    if (current == page) return end < lines.size() ? text + u"\r\n" + restLine : text;
    start = end;
  }
  return {};
}

constexpr std::u16string_view kLeftOutStart = u"（ほか";
constexpr std::u16string_view kLeftOutEnd = u"行は長すぎるため省略）";

std::u16string LeftOutLine(size_t count) {
  return std::u16string(kLeftOutStart) + FormatInteger(static_cast<std::int64_t>(count)) + std::u16string(kLeftOutEnd);
}

// The count of a left-out line; 0 for any other line.
size_t LeftOutCount(std::u16string_view line) {
  if (!line.starts_with(kLeftOutStart) || !line.ends_with(kLeftOutEnd)) return 0;
  const std::u16string_view digits = line.substr(kLeftOutStart.size(), line.size() - kLeftOutStart.size() - kLeftOutEnd.size());
  if (digits.empty() || digits.size() > 18) return 0;
  size_t end = 0;
  // Eighteen digits always fit.
  const std::optional<std::int64_t> count = ReadDecimal(digits, end, INT64_MAX - 1, OverLimit::Refuse);
  return count && end == digits.size() ? static_cast<size_t>(*count) : 0;
}

CutAnswer CutToFit(const ReplyFit& fit, std::u16string_view answer) {
  if (fit.Fits(answer)) return {std::u16string(answer), 0};
  std::vector<std::u16string> lines = AnswerLines(answer);
  // A left-out line from an earlier cut is removed and its count carried over. For example, 3 left
  // out before and 2 lines dropped now gives a count of 5.
  const size_t notDrawn = lines.size() > 1 ? LeftOutCount(lines.back()) : 0;
  if (notDrawn > 0) lines.pop_back();
  const auto leftOut = [&](size_t count) { return LeftOutLine(count + notDrawn); };
  std::u16string text;
  size_t used = 0, kept = 0;
  for (; kept < lines.size(); ++kept) {
    // Each kept line must leave room for a left-out line that counts the lines after it.
    const size_t more = fit.LineBytes(lines[kept]) + fit.LineBytes(leftOut(lines.size() - kept - 1));
    if (used + more > kRoom + kLineBreak) break;
    used += fit.LineBytes(lines[kept]);
    text += (text.empty() ? u"" : u"\r\n") + lines[kept];
  }
  // When not even the first line fits, it is shortened and no left-out line is added, but the
  // count covers all other lines.
  if (kept == 0) return {Shortened(fit, lines[0], kRoom), lines.size() - 1 + notDrawn};
  return {text + u"\r\n" + leftOut(lines.size() - kept), lines.size() - kept + notDrawn};
}

std::optional<ChatForm> ChatFormOf(const Answer& answer, const ReplyTo& to) {
  for (const std::u16string& form : answer.forms)
    if (FramedReply(form, to)) return ChatForm{form, 0};
  // A whole answer is never cut. Otherwise only the last form is cut.
  if (answer.whole || answer.forms.empty()) return std::nullopt;
  CutAnswer cut = CutToFit(ReplyFit(to), answer.forms.back());
  if (!FramedReply(cut.text, to)) return std::nullopt;
  return ChatForm{std::move(cut.text), cut.leftOut};
}

bool SendFitted(std::u16string_view answer, const ReplyTo& to, char* buffer) {
  return SendReply(answer, to, buffer) || SendReply(CutToFit(ReplyFit(to), answer).text, to, buffer);
}

void CopyFitted(std::string_view ansi, char* buffer) {
  size_t end = ansi.size();
  if (end > kRoom) {
    // The search covers kRoom + 1 bytes, so a CRLF whose CR is at most at kRoom - 1 ends the text
    // before the CR.
    const size_t lineEnd = ansi.substr(0, kRoom + 1).rfind("\r\n");
    if (lineEnd != std::string_view::npos && lineEnd > 0) {
      end = lineEnd;
    } else {
      end = 0;
      while (end < ansi.size()) {
        // A lead byte and its trail byte are kept or dropped together, so a double-byte character
        // is never split.
        const size_t step = platform::IsAnsiLeadByte(static_cast<unsigned char>(ansi[end])) ? 2 : 1;
        if (end + step > kRoom) break;
        end += step;
      }
    }
  }
  std::memcpy(buffer, ansi.data(), end);
  buffer[end] = '\0';
}

std::u16string PackItems(const ReplyFit& fit, const std::vector<std::u16string>& items) {
  std::u16string text, line;
  for (const std::u16string& item : items) {
    // An item goes on a new line only when the current one is not empty. An item longer than the
    // limit still gets a line of its own.
    if (!line.empty() && fit.LineBytes(line + u" " + item) > kPackedLineBytes) {
      text += (text.empty() ? u"" : u"\r\n") + line;
      line.clear();
    }
    line += (line.empty() ? u"" : u" ") + item;
  }
  if (!line.empty()) text += (text.empty() ? u"" : u"\r\n") + line;
  return text;
}

}  // namespace zr2
