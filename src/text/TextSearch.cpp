/*
 * Finds, compares and looks up UTF-16 texts in three ways: code unit by code unit, after
 * UpperCaseLetters on both sides, and through the platform's LocaleEqualsNoCase. FindText does the
 * searching, and the Contains helpers only call it from position 0. The Starts and Ends helpers
 * first check the lengths, then cut the text to the other string's length before comparing. The
 * list lookups return the first matching index or -1, and their initializer_list overloads forward
 * to the span versions.
 */
#include "text/TextSearch.h"

#include <algorithm>

#include "platform/Platform.h"
#include "text/TextConversion.h"

namespace zr2 {

size_t FindText(std::u16string_view pattern, std::u16string_view text, size_t start, bool ignoreCase) {
  // An empty pattern gives kNotFound, never position 0 as std::u16string_view::find would. A start
  // at or past the end also gives kNotFound.
  if (pattern.empty() || text.empty() || start >= text.size()) return kNotFound;
  if (!ignoreCase) return text.find(pattern, start);
  // Both whole texts are upper-cased, so the index comes from the copies; UpperCaseLetters changes
  // only letters, one code unit for one. Example: pattern "ab" in "xAB" gives "AB" in "XAB", which
  // is 1.
  const std::u16string upperPattern = UpperCaseLetters(pattern);
  const std::u16string upperText = UpperCaseLetters(text);
  return upperText.find(upperPattern, start);
}

bool ContainsExact(std::u16string_view pattern, std::u16string_view text) {
  return FindText(pattern, text, 0, false) != kNotFound;
}

bool ContainsIgnoringLetterCase(std::u16string_view pattern, std::u16string_view text) {
  return FindText(pattern, text, 0, true) != kNotFound;
}

bool StartsIgnoringLetterCase(std::u16string_view prefix, std::u16string_view text) {
  // The size check makes a text shorter than the prefix false outright. Only the first
  // prefix.size() code units are upper-cased and compared.
  return text.size() >= prefix.size() && UpperCaseLetters(text.substr(0, prefix.size())) == UpperCaseLetters(prefix);
}

bool EndsIgnoringLetterCase(std::u16string_view suffix, std::u16string_view text) {
  // The size check has to come first: without it, text.size() - suffix.size() would wrap around
  // and substr would throw std::out_of_range.
  return text.size() >= suffix.size() &&
         UpperCaseLetters(text.substr(text.size() - suffix.size())) == UpperCaseLetters(suffix);
}

bool EndsExact(std::u16string_view suffix, std::u16string_view text) { return text.ends_with(suffix); }

bool StartsExact(std::u16string_view prefix, std::u16string_view text) { return text.starts_with(prefix); }

bool StartsIgnoringCase(std::u16string_view prefix, std::u16string_view text) {
  // The text is cut at prefix.size() code units, and the locale comparison decides on that piece
  // only.
  return text.size() >= prefix.size() && platform::LocaleEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsIgnoringCase(std::u16string_view suffix, std::u16string_view text) {
  return text.size() >= suffix.size() &&
         platform::LocaleEqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) { return platform::LocaleEqualsNoCase(a, b); }

// Scans in list order, so with duplicate entries the earliest index wins. An empty list gives -1.
int IndexOfIgnoringCase(std::u16string_view text, std::span<const std::u16string_view> list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (platform::LocaleEqualsNoCase(text, list[i])) return static_cast<int>(i);
  return -1;
}

int IndexOfIgnoringCase(std::u16string_view text, std::initializer_list<std::u16string_view> list) {
  return IndexOfIgnoringCase(text, std::span<const std::u16string_view>(list.begin(), list.size()));
}

int IndexOfExact(std::u16string_view text, std::span<const std::u16string_view> list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (text == list[i]) return static_cast<int>(i);
  return -1;
}

int IndexOfExact(std::u16string_view text, std::initializer_list<std::u16string_view> list) {
  return IndexOfExact(text, std::span<const std::u16string_view>(list.begin(), list.size()));
}

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  // The four-iterator std::equal makes texts of different lengths unequal. Only a-z and A-Z fold,
  // so "Ab" equals "aB" but full-width letters must match exactly.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

int CountOccurrences(std::u16string_view pattern, std::u16string_view text, bool skip) {
  // An empty pattern returns 0 at once; otherwise, with skip, the loop would advance by 0 and
  // never end.
  if (pattern.empty()) return 0;
  int count = 0;
  // With skip, matches do not overlap; without it, the search resumes one unit later. Example:
  // "aa" in "aaaa" counts 2 (at 0 and 2) with skip and 3 (at 0, 1 and 2) without.
  for (size_t p = text.find(pattern); p != kNotFound; p = text.find(pattern, p + (skip ? pattern.size() : 1)))
    ++count;
  return count;
}

}  // namespace zr2
