// Built into test builds of the Windows DLL only: lets the vector host, which calls the exported
// entries as a host does, script the dice of the calls it makes next and hear of an exception
// inside an entry, as the in-process vector runner does through CallOptions.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entries/Entries.h"

namespace {

struct Seam {
  std::unique_ptr<zr2::DiceScript> script;
  std::string failure;
};

Seam& TheSeam() {
  static Seam seam;
  return seam;
}

}  // namespace

// dice holds count pairs (sides, face counted from 1).
ZR2_ENTRY int ZR2_CALL ZR2Test_BeginDice(const int* dice, int count) noexcept {
  try {
    Seam& seam = TheSeam();
    if (seam.script || count < 0 || (count > 0 && dice == nullptr)) return 0;
    std::vector<std::pair<int, int>> script;
    for (int i = 0; i < count; ++i) script.emplace_back(dice[2 * i], dice[2 * i + 1]);
    seam.script = std::make_unique<zr2::DiceScript>(std::move(script));
    seam.failure.clear();
    zr2::Engine& engine = zr2::ModuleEngine();
    engine.OnFailure([](std::string_view entry, std::exception_ptr error) {
      TheSeam().failure = std::string(entry) + " failed: " + zr2::Described(error);
    });
    engine.ScriptCalls(seam.script.get());
    return 1;
  } catch (...) {
    return 0;
  }
}

// Ends the script; problem receives what went wrong (empty when exactly the scripted dice were drawn
// and no entry failed).
ZR2_ENTRY int ZR2_CALL ZR2Test_EndDice(char* problem, int capacity) noexcept {
  try {
    Seam& seam = TheSeam();
    if (!seam.script || problem == nullptr || capacity <= 0) return 0;
    const std::string text = seam.failure.empty() ? seam.script->Problem() : seam.failure;
    zr2::ModuleEngine().ScriptCalls(nullptr);
    seam.script.reset();
    const size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(problem, text.data(), length);
    problem[length] = '\0';
    return 1;
  } catch (...) {
    return 0;
  }
}
