#include "host/SettingsDocument.h"

#include <bit>
#include <cstring>
#include <functional>

#include "platform/Platform.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpaceOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpaceOrTab(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// The name a caller asks for, folded the way names in the file are.
std::u16string FoldName(std::u16string_view name) {
  std::u16string folded;
  platform::AppendLocaleCaseKey(name, folded);
  return folded;
}

size_t TableSize(size_t count) { return std::bit_ceil(count * 2 + 2); }

}  // namespace

SettingsDocument::SettingsDocument(std::string bytes) : bytes_(std::move(bytes)) { Parse(); }

SettingsDocument::Name SettingsDocument::AddName(std::string_view bytes) {
  if (!IsAsciiText(bytes)) return AddName(platform::AnsiToText(bytes));
  const size_t offset = folded_.size();
  platform::AppendAsciiCaseKey(Trim(bytes), folded_);
  return NameFrom(offset);
}

SettingsDocument::Name SettingsDocument::AddName(std::u16string_view text) {
  const size_t offset = folded_.size();
  platform::AppendLocaleCaseKey(Trim(text), folded_);
  return NameFrom(offset);
}

SettingsDocument::Name SettingsDocument::NameFrom(size_t offset) const {
  Name name;
  name.offset = static_cast<std::uint32_t>(offset);
  name.length = static_cast<std::uint32_t>(folded_.size() - offset);
  name.hash = Hash(Folded(name));
  return name;
}

std::uint64_t SettingsDocument::Hash(std::u16string_view folded) const { return std::hash<std::u16string_view>{}(folded); }

void SettingsDocument::Parse() {
  // Files of 4 GiB and more are not settings files; positions are kept in 32 bits.
  if (bytes_.size() >= 0xFFFFFFF0u) bytes_.clear();
  const char* const data = bytes_.data();
  const size_t size = bytes_.size();
  folded_.reserve(size / 2);
  entries_.reserve(size / 24);
  // A byte-order mark is not part of the first line.
  size_t start = bytes_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::uint32_t current = kNone;
  while (start < size) {
    const void* found = std::memchr(data + start, '\n', size - start);
    const size_t newline = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
    size_t end = newline;
    if (found && end > start && data[end - 1] == '\r') --end;
    const size_t next = found ? newline + 1 : size;
    const std::string_view line(data + start, end - start);
    size_t first = 0;
    while (first < line.size() && IsSpaceOrTab(line[first])) ++first;
    if (first < line.size() && line[first] == '[') {
      // A header names what stands between "[" and the line's last "]"; "]" may be the second
      // byte of a double-byte character, so a line that is not ASCII is decoded to find it.
      const std::string_view trimmed = Trim(line);
      std::optional<Name> name;
      if (IsAsciiText(trimmed)) {
        const size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos) name = AddName(trimmed.substr(1, close - 1));
      } else {
        const std::u16string text = platform::AnsiToText(trimmed);
        const size_t close = text.rfind(u']');
        if (close != std::u16string::npos) name = AddName(std::u16string_view(text).substr(1, close - 1));
      }
      if (name) {
        if (current != kNone) sections_[current].end = static_cast<std::uint32_t>(start);
        Section section;
        section.name = *name;
        section.headerBegin = static_cast<std::uint32_t>(start);
        section.insertAt = static_cast<std::uint32_t>(next);
        section.firstEntry = static_cast<std::uint32_t>(entries_.size());
        current = static_cast<std::uint32_t>(sections_.size());
        sections_.push_back(section);
      }
    } else if (current != kNone) {
      const void* equals = std::memchr(line.data(), '=', line.size());
      if (equals != nullptr) {
        const size_t at = static_cast<size_t>(static_cast<const char*>(equals) - line.data());
        Entry entry;
        const std::string_view key = Trim(line.substr(0, at));
        const std::string_view value = Trim(line.substr(at + 1));
        entry.name = AddName(key);
        entry.section = current;
        entry.lineBegin = static_cast<std::uint32_t>(start);
        entry.lineEnd = static_cast<std::uint32_t>(end);
        entry.next = static_cast<std::uint32_t>(next);
        entry.keyBegin = static_cast<std::uint32_t>(key.data() - data);
        entry.keyEnd = static_cast<std::uint32_t>(entry.keyBegin + key.size());
        entry.valueBegin = static_cast<std::uint32_t>(value.data() - data);
        entry.valueEnd = static_cast<std::uint32_t>(entry.valueBegin + value.size());
        entries_.push_back(entry);
        Section& section = sections_[current];
        ++section.entryCount;
        section.insertAt = entry.next;
      }
    }
    start = next;
  }
  if (current != kNone) sections_[current].end = static_cast<std::uint32_t>(size);
  BuildTables();
}

void SettingsDocument::BuildTables() {
  // The first section or key of a name wins, so later ones never take a slot.
  sectionSlots_.assign(TableSize(sections_.size()), kNone);
  const size_t sectionMask = sectionSlots_.size() - 1;
  for (std::uint32_t i = 0; i < sections_.size(); ++i) {
    for (size_t slot = sections_[i].name.hash & sectionMask;; slot = (slot + 1) & sectionMask) {
      const std::uint32_t held = sectionSlots_[slot];
      if (held == kNone) {
        sectionSlots_[slot] = i;
        break;
      }
      if (sections_[held].name.hash == sections_[i].name.hash && Folded(sections_[held].name) == Folded(sections_[i].name))
        break;
    }
  }
  entrySlots_.assign(TableSize(entries_.size()), kNone);
  const size_t entryMask = entrySlots_.size() - 1;
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    const std::uint64_t hash = entry.name.hash ^ (entry.section * 0x9E3779B97F4A7C15ull);
    for (size_t slot = hash & entryMask;; slot = (slot + 1) & entryMask) {
      const std::uint32_t held = entrySlots_[slot];
      if (held == kNone) {
        entrySlots_[slot] = i;
        break;
      }
      const Entry& other = entries_[held];
      if (other.section == entry.section && other.name.hash == entry.name.hash && Folded(other.name) == Folded(entry.name))
        break;
    }
  }
}

std::uint32_t SettingsDocument::FindSection(std::u16string_view section) const {
  if (sections_.empty()) return kNone;
  const std::u16string folded = FoldName(section);
  const std::uint64_t hash = Hash(folded);
  const size_t mask = sectionSlots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = sectionSlots_[slot];
    if (held == kNone) return kNone;
    if (sections_[held].name.hash == hash && Folded(sections_[held].name) == folded) return held;
  }
}

std::uint32_t SettingsDocument::FindEntry(std::uint32_t section, std::u16string_view key) const {
  if (section == kNone || sections_[section].entryCount == 0) return kNone;
  const std::u16string folded = FoldName(key);
  const std::uint64_t nameHash = Hash(folded);
  const std::uint64_t hash = nameHash ^ (section * 0x9E3779B97F4A7C15ull);
  const size_t mask = entrySlots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = entrySlots_[slot];
    if (held == kNone) return kNone;
    const Entry& entry = entries_[held];
    if (entry.section == section && entry.name.hash == nameHash && Folded(entry.name) == folded) return held;
  }
}

std::optional<std::string_view> SettingsDocument::RawValue(std::u16string_view section, std::u16string_view key) const {
  const std::uint32_t entry = FindEntry(FindSection(section), key);
  if (entry == kNone) return std::nullopt;
  return std::string_view(bytes_).substr(entries_[entry].valueBegin, entries_[entry].valueEnd - entries_[entry].valueBegin);
}

std::vector<SettingsDocument::SpelledSection> SettingsDocument::Spelled() const {
  std::vector<SpelledSection> spelled;
  spelled.reserve(sections_.size());
  for (const Section& section : sections_) {
    // The header line again, read as Parse reads it: the name ends at the line's last "]".
    const size_t newline = bytes_.find('\n', section.headerBegin);
    std::string_view line = std::string_view(bytes_).substr(section.headerBegin, newline == std::string::npos
                                                                                   ? std::string::npos
                                                                                   : newline - section.headerBegin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::u16string text = platform::AnsiToText(Trim(line));
    const size_t close = text.rfind(u']');
    SpelledSection out{std::u16string(Trim(std::u16string_view(text).substr(1, close - 1))), {}};
    out.entries.reserve(section.entryCount);
    for (std::uint32_t i = section.firstEntry; i < section.firstEntry + section.entryCount; ++i) {
      const Entry& entry = entries_[i];
      const std::string_view key = std::string_view(bytes_).substr(entry.keyBegin, entry.keyEnd - entry.keyBegin);
      out.entries.push_back({platform::AnsiToText(key),
                             std::string_view(bytes_).substr(entry.valueBegin, entry.valueEnd - entry.valueBegin)});
    }
    spelled.push_back(std::move(out));
  }
  return spelled;
}

std::string SettingsDocument::WithValue(std::u16string_view section, std::u16string_view key,
                                        std::string_view storedValue) const {
  const std::uint32_t found = FindSection(section);
  const auto lineBreakBefore = [&](size_t at) {
    // A last line without a break gets one before anything follows it.
    return at == bytes_.size() && !bytes_.empty() && bytes_.back() != '\n' ? "\r\n" : "";
  };
  const std::string keyBytes = platform::TextToAnsi(key);
  if (found == kNone) {
    return bytes_ + lineBreakBefore(bytes_.size()) + "[" + platform::TextToAnsi(section) + "]\r\n" + keyBytes + "=" +
           std::string(storedValue) + "\r\n";
  }
  const std::uint32_t entry = FindEntry(found, key);
  std::string result;
  if (entry != kNone) {
    // In place, keeping the key as it was spelt, without blanks around it.
    const Entry& line = entries_[entry];
    result.reserve(bytes_.size() + storedValue.size() + 2);
    result.append(bytes_, 0, line.lineBegin);
    result.append(bytes_, line.keyBegin, line.keyEnd - line.keyBegin);
    result += '=';
    result += storedValue;
    if (line.next == line.lineEnd) result += "\r\n";
    result.append(bytes_, line.lineEnd, std::string::npos);
    return result;
  }
  // After the section's last entry, so blank lines between sections stay where they are.
  const size_t at = sections_[found].insertAt;
  result.reserve(bytes_.size() + keyBytes.size() + storedValue.size() + 5);
  result.append(bytes_, 0, at);
  result += lineBreakBefore(at);
  result += keyBytes;
  result += '=';
  result += storedValue;
  result += "\r\n";
  result.append(bytes_, at, std::string::npos);
  return result;
}

std::optional<std::string> SettingsDocument::WithoutKey(std::u16string_view section, std::u16string_view key) const {
  const std::uint32_t entry = FindEntry(FindSection(section), key);
  if (entry == kNone) return std::nullopt;
  std::string result = bytes_;
  result.erase(entries_[entry].lineBegin, entries_[entry].next - entries_[entry].lineBegin);
  return result;
}

std::optional<std::string> SettingsDocument::WithoutSection(std::u16string_view section) const {
  const std::uint32_t first = FindSection(section);
  if (first == kNone) return std::nullopt;
  const std::u16string_view folded = Folded(sections_[first].name);
  std::string result;
  result.reserve(bytes_.size());
  size_t copied = 0;
  for (std::uint32_t i = first; i < sections_.size(); ++i) {
    if (Folded(sections_[i].name) != folded) continue;
    result.append(bytes_, copied, sections_[i].headerBegin - copied);
    copied = sections_[i].end;
  }
  result.append(bytes_, copied, std::string::npos);
  return result;
}

}  // namespace zr2
