#include "host/CallContext.h"

#include <string>

#include "host/IniSettingsStore.h"
#include "platform/LogLimit.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

Dice DiceFor(std::optional<GeneratorPool::Lease>& lease, const CallOptions& options, Engine& engine) {
  if (options.script != nullptr) return Dice(*options.script);
  if (options.generator != nullptr) return Dice(*options.generator);
  if (DiceScript* script = engine.ScriptedCalls()) return Dice(*script);
  lease.emplace(engine.Generators().Borrow());
  return Dice(lease->generator());
}

}  // namespace

std::string Described(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is no std::exception";
  }
}

Engine::Engine(std::filesystem::path folder) : Engine(folder, std::make_unique<IniSettingsStore>(folder)) {}

Engine::Engine(std::filesystem::path folder, std::unique_ptr<SettingsStore> store)
    : folder_(std::move(folder)),
      dataFolder_(folder_ / "ZR2data"),
      hostLibraryFile_(folder_ / platform::kHostLibraryName),
      store_(std::move(store)) {
  handler_ = [limit = std::make_shared<platform::LogLimit>()](std::string_view entry, std::exception_ptr error) {
    limit->Log("ZR2_DLL: " + std::string(entry) + " failed: " + Described(error));
  };
}

Engine::~Engine() = default;

void Engine::Failed(std::string_view entry, std::exception_ptr error) {
  if (handler_) handler_(entry, std::move(error));
}

GameCall::GameCall(DiceScript& script) : dice(script) {}

GameCall::GameCall(Engine& engine, const CallOptions& options)
    : dice(DiceFor(lease_, options, engine)),
      data(engine.DataFolder()),
      host(engine.HostLibraryFile()) {
  if (options.observer != nullptr) dice.Observe(options.observer, options.observerContext);
}

CallContext::CallContext(Engine& engine, const CallOptions& options)
    : GameCall(engine, options),
      engine(engine),
      changeRefused(options.changeRefused),
      view_(engine.Store().OpenViewFor({.began = options.began.value_or(std::chrono::steady_clock::now()),
                                        .quick = options.changeRefused != nullptr})),
      settings(*view_) {}

}  // namespace zr2
