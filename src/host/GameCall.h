// The part of an entry call that game logic sees.
#pragma once
#include <optional>

#include "host/Dice.h"
#include "host/HostLibrary.h"
#include "text/DataOverlay.h"

namespace zr2 {

class Engine;
struct CallOptions;

// What game logic may use of the call it runs in: its dice, the game master's table rows and the
// host's library. The settings are not here: game logic gets their values from its entry.
class GameCall {
 public:
  // Scripted dice, the built-in rows and no host library: game logic on its own, in tests.
  explicit GameCall(DiceScript& script);
  GameCall(Engine& engine, const CallOptions& options);
  GameCall(const GameCall&) = delete;
  GameCall& operator=(const GameCall&) = delete;

 private:
  std::optional<GeneratorPool::Lease> lease_;  // the generator lent to this call

 public:
  Dice dice;
  DataView data;
  HostLibrary host;
};

}  // namespace zr2
