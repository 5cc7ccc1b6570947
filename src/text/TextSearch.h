// Searching and comparing texts. Positions are 0-based; npos means "not found".
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zr2 {

constexpr size_t kNotFound = std::u16string_view::npos;

// Each name says how it compares: Exact (code unit by code unit), IgnoringLetterCase (ASCII and
// full-width letters upper-cased, UpperCaseLetters), IgnoringCase (the locale's full case folding)
// and IgnoringAsciiCase (ASCII letters only).

// First occurrence of pattern at or after start; ignoring case means after UpperCaseLetters.
size_t FindText(std::u16string_view pattern, std::u16string_view text, size_t start, bool ignoreCase);

bool ContainsExact(std::u16string_view pattern, std::u16string_view text);
bool StartsExact(std::u16string_view prefix, std::u16string_view text);
bool EndsExact(std::u16string_view suffix, std::u16string_view text);
int IndexOfExact(std::u16string_view text, std::span<const std::u16string_view> list);
int IndexOfExact(std::u16string_view text, std::initializer_list<std::u16string_view> list);

bool ContainsIgnoringLetterCase(std::u16string_view pattern, std::u16string_view text);
bool StartsIgnoringLetterCase(std::u16string_view prefix, std::u16string_view text);
bool EndsIgnoringLetterCase(std::u16string_view suffix, std::u16string_view text);

bool StartsIgnoringCase(std::u16string_view prefix, std::u16string_view text);
bool EndsIgnoringCase(std::u16string_view suffix, std::u16string_view text);
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b);
// The index of the first list entry equal to the text, or -1.
int IndexOfIgnoringCase(std::u16string_view text, std::span<const std::u16string_view> list);
int IndexOfIgnoringCase(std::u16string_view text, std::initializer_list<std::u16string_view> list);

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

int CountOccurrences(std::u16string_view pattern, std::u16string_view text, bool skip);

}  // namespace zr2
