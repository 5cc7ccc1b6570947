/*
 * Reads command text a word at a time from the front, shortening the caller's string so that
 * repeated NextToken calls walk through the words in order. Cut does the same around a separator.
 * DropLeadingBlanks removes a consumed word together with the separators after it, so the next
 * call starts on a word. The trim helpers return copies, while DropPrefix and DropSuffix change
 * the text in place and report whether they did.
 */
#include "text/Tokens.h"

#include <algorithm>

namespace zr2 {
namespace {

void DropLeadingBlanks(std::u16string& text, size_t from) {
  while (from < text.size() && IsWordSeparator(text[from])) ++from;
  // One erase removes the consumed part and the blanks after it.
  text.erase(0, from);
}

bool EndsWordAt(const std::u16string& text, size_t i) {
  // A closing quote or parenthesis ends the word only at the end of the text or before a
  // separator.
  return i + 1 == text.size() || IsWordSeparator(text[i + 1]);
}

}  // namespace

std::u16string NextToken(std::u16string& text) {
  if (text.empty()) return {};
  const char16_t first = text[0];
  if (first == u'"') {
    // The scan starts at the opening quote itself. A lone " closes at once and gives an empty
    // token. For "ab" c, p is 3, the token is ab and the text becomes c.
    for (size_t p = 0; p < text.size(); ++p) {
      if (text[p] == u'"' && EndsWordAt(text, p)) {
        std::u16string token = p >= 2 ? text.substr(1, p - 1) : std::u16string();
        DropLeadingBlanks(text, p + 1);
        return token;
      }
    }
  } else if (first == u'(' || first == u'（') {
    // ASCII and full-width brackets count alike, so ( can pair with ）. Example: (a(b)) c reaches
    // depth 0 at p 5 and gives a(b).
    int depth = 0;
    for (size_t p = 0; p < text.size(); ++p) {
      const char16_t c = text[p];
      if (c == u'(' || c == u'（') {
        ++depth;
      } else if (c == u')' || c == u'）') {
        --depth;
        if (depth <= 0 && EndsWordAt(text, p)) {
          // Each bracket is one code unit, so substr(1, p - 1) drops exactly the outer pair.
          std::u16string token = text.substr(1, p - 1);
          DropLeadingBlanks(text, p + 1);
          return token;
        }
      }
    }
  } else {
    size_t end = 0;
    while (end < text.size() && !IsWordSeparator(text[end])) ++end;
    std::u16string token = text.substr(0, end);
    DropLeadingBlanks(text, end);
    return token;
  }
  // An unclosed quote or parenthesis: the whole text is the word.
  std::u16string token;
  // The swap hands the whole text to the token and leaves the text empty, so a caller that loops
  // until the text is empty stops.
  token.swap(text);
  return token;
}

std::u16string Cut(std::u16string& text, std::u16string_view separator) {
  // An empty separator counts as absent; find would otherwise match at 0 every time and return
  // nothing.
  const size_t p = separator.empty() ? std::u16string::npos : text.find(separator);
  if (p == std::u16string::npos) {
    std::u16string all;
    all.swap(text);
    return all;
  }
  std::u16string before = text.substr(0, p);
  // The separator goes too. Example: Cut("a=b=c", "=") returns a and leaves b=c.
  text.erase(0, p + separator.size());
  return before;
}

std::u16string TrimBlanks(std::u16string_view text) {
  // Uses IsWordSeparator, so the ideographic space is trimmed here but not by TrimControls.
  size_t begin = 0, end = text.size();
  while (begin < end && IsWordSeparator(text[begin])) ++begin;
  while (end > begin && IsWordSeparator(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

bool DropPrefix(std::u16string& text, std::u16string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.erase(0, prefix.size());
  return true;
}

bool DropSuffix(std::u16string& text, std::u16string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.resize(text.size() - suffix.size());
  return true;
}

std::u16string TrimControls(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  return std::u16string(text.substr(begin, end - begin));
}

bool IsAsciiText(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

bool IsAsciiText(std::string_view bytes) {
  // The cast matters where char is signed: bytes of 0x80 and above would be negative and pass the
  // < 0x80 test.
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text is taken by value, so the caller's string stays as it was and the changed copy is
// returned.
std::u16string BlankLineBreaks(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n') c = u' ';
  return text;
}

}  // namespace zr2
