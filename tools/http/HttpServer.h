// zr2chat --http: the dice API and the page over HTTP, until SIGINT or SIGTERM.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "live/RoomHistory.h"
#include "chathost/ChatHost.h"

namespace zr2chat::http {

class Metrics;

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;        // 0: any free port (the one taken is printed)
  std::string cors = "*";  // the origin whose pages may call the API ("*": any); empty: none
  // Who runs the service (GET /v2/admin); empty when not told.
  std::string adminName, adminUrl, adminEmail;
  bool scriptedDice = false;  // requests may name their dice (X-ZR2-Test-Dice): test builds only

  // Limits. Connections beyond maxConnections wait in the listen backlog until one closes.
  size_t maxConnections = 10000;
  size_t maxHeaderBytes = 16384;  // the header fields, request line aside (431)
  size_t maxHeaderFields = 100;   // (431)
  size_t maxUrlBytes = 16384;     // (414)
  size_t maxBodyBytes = 1 << 20;  // (413); a table brought to roll takes room
  // Request bytes all connections hold at once (503 beyond): 10,000 connections at the limits above
  // would hold gigabytes.
  size_t maxInFlightBytes = 256 << 20;
  double requestSeconds = 10;     // from a request's first byte to its last (408), and for writing an answer
  double keepAliveSeconds = 5;    // a kept-alive connection's wait for its next request

  // What GET /metrics shows (HttpMetrics.h); the server makes its own when none is given.
  std::shared_ptr<Metrics> metrics;
  std::string accessLog;  // a file for a line per answer, "-" for standard output; empty: none
  // Opens where rooms keep their entries for the live feed (/v2/live), after the settings' store;
  // none: this process's memory. It throws std::runtime_error when that cannot be opened.
  std::function<std::unique_ptr<zr2live::RoomHistory>()> openRoomHistory;
};

// Serves the entries of the library, run in this process, until a signal stops it; the exit status
// of the program.
int Serve(const Options& options, const InProcessLibrary& library);

}  // namespace zr2chat::http
