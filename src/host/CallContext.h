// One entry call and what it may use: made where the call comes in and handed down, so that
// nothing a call does is kept anywhere but in it or in what the library keeps on purpose between
// calls (the Engine: its folder, its settings store and its generators).
#pragma once
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/Dice.h"
#include "host/GameCall.h"
#include "host/Outcome.h"
#include "host/Settings.h"

namespace zr2 {

// What an exception says, for a report of a failure.
std::string Described(std::exception_ptr error);

// What the library keeps between calls for one library folder. Any number of calls may run on
// one Engine at once.
class Engine {
 public:
  // What to do with an exception that reached an entry: the entry has answered nothing.
  using FailureHandler = std::function<void(std::string_view entry, std::exception_ptr error)>;

  // The settings files of folder (IniSettingsStore).
  explicit Engine(std::filesystem::path folder);
  Engine(std::filesystem::path folder, std::unique_ptr<SettingsStore> store);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  // A game master's table files, and the host's own library, in the folder.
  const std::filesystem::path& DataFolder() const { return dataFolder_; }
  const std::filesystem::path& HostLibraryFile() const { return hostLibraryFile_; }
  SettingsStore& Store() { return *store_; }
  GeneratorPool& Generators() { return generators_; }

  // By default failures are written to the log (stderr, or the debugger's output on Windows), a few
  // a minute at most (platform::LogLimit); tests and fuzzers make every failure their own.
  void OnFailure(FailureHandler handler) { handler_ = std::move(handler); }
  void Failed(std::string_view entry, std::exception_ptr error);

  // Test builds of the shipped DLL, whose hosts cannot pass CallOptions: every call that asks for
  // no dice of its own draws from script until it is set back to null.
  void ScriptCalls(DiceScript* script) { scripted_ = script; }
  DiceScript* ScriptedCalls() const { return scripted_; }

 private:
  std::filesystem::path folder_, dataFolder_, hostLibraryFile_;
  std::unique_ptr<SettingsStore> store_;
  GeneratorPool generators_;
  FailureHandler handler_;
  std::atomic<DiceScript*> scripted_ = nullptr;
};

// How a caller wants a call's dice: the library's own generators unless one of these is given.
struct CallOptions {
  DiceScript* script = nullptr;     // these faces (tests)
  TRandom* generator = nullptr;     // this generator (fuzzing, with a seed of its own)
  DrawObserver observer = nullptr;  // shown every die drawn
  void* observerContext = nullptr;
  bool* notSaved = nullptr;  // set when the call's settings store failed a change it asked for
  bool* outcomeUnknown = nullptr;  // set, with notSaved, when whether that change was made is unknown
  Outcome* outcome = nullptr;  // set to the judgement of the answer written; all false for none
  // Given, the call changes no settings: a command that would is not run to its end, answers
  // nothing and sets this (a caller without a channel of its own, such as the web service's rolls
  // outside the rooms). Such a call reads the settings without waiting on a slow store.
  bool* changeRefused = nullptr;
  // When the request this call is part of began: a store's deadlines hold for all its calls together.
  std::optional<std::chrono::steady_clock::time_point> began = std::nullopt;
};

// One entry call: the game's part, the library folder and the call's view of the settings.
class CallContext : public GameCall {
 public:
  explicit CallContext(Engine& engine, const CallOptions& options = {});

  Engine& engine;
  bool* const changeRefused;  // from CallOptions

 private:
  std::unique_ptr<SettingsView> view_;

 public:
  SettingsView& settings;
};

}  // namespace zr2
