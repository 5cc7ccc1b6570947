// zr2chat --http: the dice API and the page over HTTP, until SIGINT or SIGTERM.
#pragma once
#include <filesystem>
#include <string>

#include "Console.h"

namespace zr2chat::http {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;        // 0: any free port (the one taken is printed)
  std::string cors;    // an origin allowed to call from its pages; empty: none
  bool scriptedDice = false;  // requests may name their dice (X-ZR2-Test-Dice): test builds only
};

// "[HOST:]PORT", with IPv6 hosts as [ADDRESS]:PORT.
bool ReadAddress(const std::string& text, Options& options);

// Serves the entries of the library, run in this process, until a signal stops it; the exit status
// of the program.
int Serve(const Options& options, const InProcessLibrary& library);

}  // namespace zr2chat::http
