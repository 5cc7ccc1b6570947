/*
 * Holds the shared random source and the draws taken from it. For n above 0, Random takes each
 * draw from the innermost ScopedDiceScript if there is one, and from SharedRandom otherwise, then
 * reports it to the draw observer. Scripts stack: each one remembers the script it replaced and
 * restores it when destroyed, so scripts must end in the reverse order of their creation.
 */
#include "dice/Random.h"

#include <algorithm>

#include "platform/Platform.h"

namespace zr2 {
namespace {

ScopedDiceScript* gScript = nullptr;
DrawObserver gObserver = nullptr;
void* gObserverContext = nullptr;

// The library's start-up: create the shared source (seeded from the tick count), then seed it
// once more as the last step. It is released when the library unloads.
const bool kStarted = [] {
  Reseed();
  return true;
}();

}  // namespace

TRandom::TRandom() : TRandom(platform::TickCount()) {}

TRandom::TRandom(std::uint32_t seed) { SetSeed(seed); }

void TRandom::SetSeed(std::uint32_t seed) {
  seed_ = seed;
  engine_.seed(seed);
}

void TRandom::Reseed(std::uint32_t tick) {
  ++reseeds_;
  // The reseed count and four words of the current state are mixed in, so two reseeds within one
  // tick still give different streams.
  std::seed_seq mixed{tick, reseeds_, NextWord(), NextWord(), NextWord(), NextWord()};
  engine_.seed(mixed);
  seed_ = tick;
}

std::uint32_t TRandom::GetInteger(std::uint32_t n) { return n == 0 ? 0 : NextWord() % n; }

std::int64_t TRandom::GetSignedInteger(std::uint32_t n) {
  if (n == 0) return 0;
  // The range is computed in 64 bits, so 2n+1 cannot wrap; n = 3 gives 7 values, which are shifted
  // to -3..3.
  const std::uint64_t range = std::uint64_t{n} * 2 + 1;
  return static_cast<std::int64_t>(NextWord() % range) - n;
}

double TRandom::GetReal(double x) {
  // The extended-precision value of 1 / (2^32 - 1).
  constexpr long double kScale = 0x1p-32L + 0x1p-64L + 0x1p-95L;
  return static_cast<double>(NextWord() * kScale * x);
}

double TRandom::GetSignedReal(double x) { return GetReal(2 * x) - x; }

TRandom& SharedRandom() {
  static TRandom shared;
  return shared;
}

int Random(int n) {
  // For n of 0 or below nothing is drawn and the observer is not told.
  if (n <= 0) return 0;
  const int value = gScript != nullptr ? gScript->Draw(n)
                                       : static_cast<int>(SharedRandom().GetInteger(static_cast<std::uint32_t>(n)));
  if (gObserver != nullptr) gObserver(gObserverContext, n, value);
  return value;
}

void SetDrawObserver(DrawObserver observer, void* context) {
  gObserver = observer;
  gObserverContext = context;
}

void Reseed() { SharedRandom().Reseed(platform::TickCount()); }

std::uint8_t RollD6(std::int8_t count, std::uint8_t base) {
  std::uint8_t sum = base;
  // The sum wraps modulo 256, and a count of 0 or below adds nothing.
  for (int i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + D6());
  return sum;
}

TwoDice Roll2D6() {
  const int first = D6();
  const int second = D6();
  return {first, second};
}

ScopedDiceScript::ScopedDiceScript(std::vector<std::pair<int, int>> dice)
    : dice_(std::move(dice)), previous_(gScript) {
  gScript = this;
}

ScopedDiceScript::~ScopedDiceScript() { gScript = previous_; }

int ScopedDiceScript::Draw(int sides) {
  if (next_ >= dice_.size()) {
    // Only the first problem is kept; every draw past the end returns 0.
    if (problem_.empty()) problem_ = "a d" + std::to_string(sides) + " was drawn after the script ended";
    return 0;
  }
  const auto [scriptedSides, face] = dice_[next_++];
  if (scriptedSides != sides && problem_.empty())
    problem_ = "die " + std::to_string(next_) + " was drawn as d" + std::to_string(sides) + ", scripted as d" +
               std::to_string(scriptedSides);
  // Scripted faces count from 1 and draws from 0; a face outside the die is clamped to 0..sides-1.
  return std::clamp(face - 1, 0, sides - 1);
}

std::string ScopedDiceScript::Problem() const {
  if (!problem_.empty()) return problem_;
  if (next_ < dice_.size())
    return std::to_string(dice_.size() - next_) + " scripted dice were not drawn";
  return {};
}

}  // namespace zr2
