// The one random source: MT19937 with its standard seeding, twist and tempering.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zr2 {

class TRandom {
 public:
  // Seeded from the tick count.
  TRandom();
  explicit TRandom(std::uint32_t seed);

  std::uint32_t NextWord() { return static_cast<std::uint32_t>(engine_()); }
  // 0..n-1; 0 without a draw when n is 0.
  std::uint32_t GetInteger(std::uint32_t n);
  // -n..n; 0 without a draw when n is 0.
  std::int64_t GetSignedInteger(std::uint32_t n);
  // [0, 1] times x, and [-x, x].
  double GetReal(double x);
  double GetSignedReal(double x);

  std::uint32_t Seed() const { return seed_; }
  void SetSeed(std::uint32_t seed);
  // Seeds again from tick mixed with this generator's own next words and a count of re-seeds, so
  // that no re-seed (two in one millisecond included) restarts a sequence already drawn from.
  void Reseed(std::uint32_t tick);

 private:
  std::mt19937 engine_;
  std::uint32_t seed_ = 0;
  std::uint32_t reseeds_ = 0;
};

// The shared instance, created when the library loads.
TRandom& SharedRandom();

// 0..n-1 from the shared instance (a die with s faces is Random(s) + 1); 0 without a draw for n <= 0.
int Random(int n);
// One six-sided die.
inline int D6() { return Random(6) + 1; }
// Seeds the shared instance again from the tick count (see TRandom::Reseed).
void Reseed();
// base plus count six-sided dice, kept to 8 bits; base alone for count <= 0.
std::uint8_t RollD6(std::int8_t count, std::uint8_t base);

struct TwoDice {
  int first;
  int second;
  int sum() const { return first + second; }
};
TwoDice Roll2D6();

// Sees every value Random(n) hands out, drawn or scripted: n and the value (0..n-1). A host that
// lists a call's dice sets one around the call; nullptr removes it.
using DrawObserver = void (*)(void* context, int n, int value);
void SetDrawObserver(DrawObserver observer, void* context);

// Test seam: while one lives, Random(n) returns scripted dice instead of drawing. Each entry is
// (sides, face) with face counted from 1; a draw with other sides than scripted, or a draw past
// the end of the script, is recorded as a problem.
class ScopedDiceScript {
 public:
  explicit ScopedDiceScript(std::vector<std::pair<int, int>> dice);
  ~ScopedDiceScript();
  ScopedDiceScript(const ScopedDiceScript&) = delete;
  ScopedDiceScript& operator=(const ScopedDiceScript&) = delete;

  int Draw(int sides);
  // Empty when every die was drawn as scripted; otherwise what went wrong.
  std::string Problem() const;

 private:
  std::vector<std::pair<int, int>> dice_;
  size_t next_ = 0;
  std::string problem_;
  ScopedDiceScript* previous_;
};

}  // namespace zr2
