// zr2chat's console: its options, and its run on the library.
#pragma once
#include <string>
#include <vector>

#include "console/Console.h"

namespace CLI {
class App;
}

namespace zr2chat {

struct ConsoleMode {
  ConsoleSession session;
  std::vector<std::string> lines;  // -e: said in turn, then the program ends

  void AddOptions(CLI::App& app);
  // The lines given, or standard input's; the exit status.
  int Run(const Library& library);
};

}  // namespace zr2chat
