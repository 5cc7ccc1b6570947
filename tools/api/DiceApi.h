// The web service's dice API: game systems, commands and rolls as JSON, answered by the loaded
// library through the same routing as the console and the IRC bot. No HTTP in here.
#pragma once
#include <filesystem>
#include <array>
#include <mutex>
#include <nlohmann/json.hpp>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chathost/ChatHost.h"
#include "host/GameSystems.h"

namespace zr2chat::http {

// Fields keep the order they are written in.
using Json = nlohmann::ordered_json;

struct ApiGameSystem {
  zr2::GameSystemId mode;
  std::string id;       // the alias clients name it by
  std::string name;     // the Japanese name
  std::string sortKey;  // the name's reading in hiragana
};

// Every game system, sorted by sort key.
const std::vector<ApiGameSystem>& ApiGameSystems();
// The game system an id names: any alias of its mode, compared as the library compares aliases.
const ApiGameSystem* FindGameSystem(std::string_view id);
// A regular expression (matched ignoring case) for the commands a mode answers.
std::string CommandPattern(zr2::GameSystemId mode);

struct ApiAnswer {
  int status = 200;
  Json body;
};

// {"ok": false, "reason": reason}.
ApiAnswer Refusal(const char* reason, int status = 400);

struct RollRequest {
  std::string command;
  std::optional<std::string> room;  // a channel whose settings the command uses
  std::string nick = "guest";
  std::vector<std::pair<int, int>> testDice;  // honoured only by a service started for tests
  // When it came in: the store's deadlines count from then, time spent waiting for the room's
  // earlier requests included.
  std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now();
};

// Answers requests from any number of threads at once; each call logs its own dice. Requests of
// one room must come in order (the server keeps them so).
class DiceService {
 public:
  // scriptedDice: requests may name the dice they draw (test builds of the service only).
  DiceService(const InProcessLibrary& library, bool scriptedDice);
  DiceService(const DiceService&) = delete;
  DiceService& operator=(const DiceService&) = delete;

  ApiAnswer Version() const;
  ApiAnswer List() const;
  ApiAnswer Info(std::string_view id) const;
  ApiAnswer Roll(std::string_view id, const RollRequest& request);
  // A table the request brings (OriginalTable.h), rolled.
  ApiAnswer RollTable(std::string_view table, const std::vector<std::pair<int, int>>& testDice);
  // Whether requests may script their dice (a test build).
  bool Scriptable() const { return scriptedDice_; }

 private:
  const InProcessLibrary& library_;
  bool scriptedDice_;
  std::array<std::once_flag, 64> modesSet_;  // per game system: the service's own channel has its mode
  std::string engineVersion_;
};

// Room and nick as given by a client: blanks inside them, none at their ends, no control characters. A room's channel is "#" + the room unless it
// starts with "#"; a room that reads like one of the service's own channels is refused.
std::optional<std::string> ReadRoom(std::string_view text);
bool ValidNick(std::string_view text);
bool ValidUtf8(std::string_view text);

}  // namespace zr2chat::http
