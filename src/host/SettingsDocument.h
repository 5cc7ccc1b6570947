// One settings file as read from disk: its bytes and an index of its sections and keys.
//
// The file is parsed in one pass over its bytes. Section and key names are decoded from the ANSI
// code page and case-folded once, into one shared buffer, and found through hash tables that point
// back at byte ranges; only the values that are looked up are decoded. A document never changes:
// an edit produces the bytes of a new file.
//
// Windows private-profile rules: a section header is a line whose first non-blank character is
// "[", named by what stands between it and the line's last "]"; an entry is any other line with
// "="; names compare case-insensitively by the locale; blanks around names and values do not
// count. When a section or key appears twice, the first one is the one read.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr2 {

class SettingsDocument {
 public:
  SettingsDocument() = default;
  explicit SettingsDocument(std::string bytes);

  const std::string& Bytes() const { return bytes_; }

  // The raw stored value (blanks around it removed, still in the code page), for names given as
  // stored (escaped) texts.
  std::optional<std::string_view> RawValue(std::u16string_view section, std::u16string_view key) const;
  bool HasSection(std::u16string_view section) const { return FindSection(section) != kNone; }

  // The sections in file order with their entries, names as the file spells them and values still
  // in the code page (blanks around both removed): what another store takes over. A section that
  // stands twice is listed twice.
  struct SpelledEntry {
    std::u16string key;
    std::string_view value;
  };
  struct SpelledSection {
    std::u16string name;
    std::vector<SpelledEntry> entries;
  };
  std::vector<SpelledSection> Spelled() const;

  // The bytes of the file with the change made; nullopt when there is nothing to remove.
  std::string WithValue(std::u16string_view section, std::u16string_view key, std::string_view storedValue) const;
  std::optional<std::string> WithoutKey(std::u16string_view section, std::u16string_view key) const;
  // Every section of that name goes, so that none comes back from behind a removed one.
  std::optional<std::string> WithoutSection(std::u16string_view section) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  struct Name {
    std::uint32_t offset = 0, length = 0;  // in folded_
    std::uint64_t hash = 0;
  };
  struct Section {
    Name name;
    std::uint32_t headerBegin = 0;   // first byte of the header line
    std::uint32_t insertAt = 0;      // after the last entry line (or the header line)
    std::uint32_t end = 0;           // first byte of the next section header, or the file's end
    std::uint32_t firstEntry = 0, entryCount = 0;
  };
  struct Entry {
    Name name;
    std::uint32_t section = 0;
    std::uint32_t lineBegin = 0, lineEnd = 0, next = 0;  // the line without and with its break
    std::uint32_t keyBegin = 0, keyEnd = 0;              // the key, blanks around it removed
    std::uint32_t valueBegin = 0, valueEnd = 0;          // the value, blanks around it removed
  };

  void Parse();
  Name AddName(std::string_view bytes);
  Name AddName(std::u16string_view text);
  // The name folded into folded_ from offset to its end.
  Name NameFrom(size_t offset) const;
  std::uint64_t Hash(std::u16string_view folded) const;
  std::u16string_view Folded(const Name& name) const { return std::u16string_view(folded_).substr(name.offset, name.length); }
  std::uint32_t FindSection(std::u16string_view section) const;
  std::uint32_t FindEntry(std::uint32_t section, std::u16string_view key) const;
  void BuildTables();

  std::string bytes_;
  std::u16string folded_;
  std::vector<Section> sections_;
  std::vector<Entry> entries_;
  // Open addressing, power-of-two sizes; slots hold indices into sections_ / entries_.
  std::vector<std::uint32_t> sectionSlots_, entrySlots_;
};

}  // namespace zr2
