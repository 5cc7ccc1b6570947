// A fresh library folder for one test, with an Engine on it: settings files and the host library
// live there, and an exception inside an entry fails the test.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/CallContext.h"
#include "host/Settings.h"

namespace zr2::test {

using DiceList = std::vector<std::pair<int, int>>;

class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  const std::filesystem::path& path() const { return path_; }
  Engine& engine() { return *engine_; }
  // Puts the stand-in host library in the folder as the host's own library.
  void InstallHostLibrary() const;
  // Reads a file of the folder (empty when missing).
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
  // A game master's table file in the folder's ZR2data, one row a line as in data/*.tsv: calls on
  // this folder see these rows in place of the built-in ones, whatever the built-in data holds.
  void WriteData(const std::string& file, const std::vector<std::string>& rows) const;

  // A setting as the next call reads it, and one changed as a call changes it.
  std::optional<std::u16string> Setting(SettingsFile file, std::u16string_view section, std::u16string_view key);
  void Set(SettingsFile file, std::u16string_view section, std::u16string_view key, std::u16string_view value);

  // Calls an entry with UTF-8 texts (the request, or Calc's six fields), as a host calls it. The
  // reply as UTF-8, or "(none)" when the buffer was left alone. With dice, exactly those are drawn.
  std::string Call(const std::string& entry, const std::vector<std::string>& fields,
                   const std::optional<DiceList>& dice = std::nullopt);
  // Calc's message from taro in #t unless told otherwise.
  std::string Calc(const std::string& message, const std::optional<DiceList>& dice = std::nullopt,
                   const std::string& speaker = "taro", const std::string& channel = "#t");

 private:
  std::filesystem::path path_;
  std::unique_ptr<Engine> engine_;
};

// Game logic on scripted dice and the built-in table rows, or with the rows a folder's ZR2data
// gives; Problem() says whether exactly the scripted dice were drawn.
class ScriptedCall {
 public:
  explicit ScriptedCall(DiceList dice) : script_(std::move(dice)), call_(script_) {}
  ScriptedCall(DiceList dice, TestFolder& folder) : script_(std::move(dice)), call_(folder.engine(), Scripted(script_)) {}
  GameCall& call() { return call_; }
  operator GameCall&() { return call_; }
  Dice& dice() { return call_.dice; }
  DataView& data() { return call_.data; }
  std::string Problem() const { return script_.Problem(); }

 private:
  static CallOptions Scripted(DiceScript& script) {
    CallOptions options;
    options.script = &script;
    return options;
  }
  DiceScript script_;
  GameCall call_;
};

// UTF-8 <-> UTF-16 for readable test texts.
std::u16string U16(const std::string& utf8);
std::string U8(const std::u16string& text);
// UTF-8 with the bold control character written as "^B", for readable expectations.
std::string Shown(const std::u16string& text);

}  // namespace zr2::test
