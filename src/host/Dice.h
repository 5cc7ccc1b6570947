// Where a call's dice come from: MT19937 generators that the library keeps between calls, lent
// to one call at a time, or a script of faces in tests. Every die of a call is drawn through the
// call's Dice, which also shows each draw to an observer when the caller asked for one.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/Pool.h"

namespace zr2 {

// 0..n-1 from 32-bit words, every value equally likely: a word from the last, incomplete block of n
// values below 2^32 is drawn again, so an accepted word gives exactly word modulo n. n is not 0.
template <class NextWord>
std::uint32_t UniformBelow(std::uint32_t n, NextWord&& nextWord) {
  for (;;) {
    const std::uint32_t word = nextWord();
    const std::uint32_t value = word % n;
    // The block of word starts at word - value; it is complete when its last value fits 32 bits.
    if (word - value <= UINT32_MAX - (n - 1)) return value;
  }
}

// MT19937 with its standard seeding, twist and tempering.
class TRandom {
 public:
  // Seeded from the tick count.
  TRandom();
  explicit TRandom(std::uint32_t seed);

  std::uint32_t NextWord() { return static_cast<std::uint32_t>(engine_()); }
  // 0..n-1, uniform (UniformBelow); 0 without a draw when n is 0.
  std::uint32_t GetInteger(std::uint32_t n);
  // -n..n, uniform for n below 2^31; 0 without a draw when n is 0.
  std::int64_t GetSignedInteger(std::uint32_t n);
  // [0, 1] times x, and [-x, x].
  double GetReal(double x);
  double GetSignedReal(double x);

  std::uint32_t Seed() const { return seed_; }
  void SetSeed(std::uint32_t seed);
  // Seeds again from tick mixed with this generator's own next words and a count of re-seeds, so
  // that no re-seed (two in one millisecond included) restarts a sequence already drawn from.
  void Reseed(std::uint32_t tick);
  // Seeds from several words at once (a generator made beside others).
  void SeedFrom(std::seed_seq& words);

 private:
  std::mt19937 engine_;
  std::uint32_t seed_ = 0;
  std::uint32_t reseeds_ = 0;
};

// Faces for a test: each entry is (sides, face) with face counted from 1. A draw with other sides
// than scripted, or past the end of the script, is recorded as a problem.
class DiceScript {
 public:
  explicit DiceScript(std::vector<std::pair<int, int>> dice) : dice_(std::move(dice)) {}
  int Draw(int sides);
  // Empty when every die was drawn as scripted; otherwise what went wrong.
  std::string Problem() const;

 private:
  std::vector<std::pair<int, int>> dice_;
  size_t next_ = 0;
  std::string problem_;
};

// Sees every value a call's Random(n) hands out, drawn or scripted: n and the value (0..n-1).
using DrawObserver = void (*)(void* context, int n, int value);

// A die as the player sees it: its sides and the face shown, from 1.
struct ShownDie {
  int sides = 0;
  int face = 0;
  bool operator==(const ShownDie&) const = default;
};

struct TwoDice {
  int first;
  int second;
  int sum() const { return first + second; }
};

// The dice of one call.
class Dice {
 public:
  explicit Dice(TRandom& generator) : generator_(&generator) {}
  explicit Dice(DiceScript& script) : script_(&script) {}
  Dice(const Dice&) = delete;
  Dice& operator=(const Dice&) = delete;

  // 0..n-1; 0 without a draw for n <= 0. A die with s faces is Random(s) + 1.
  int Random(int n);
  // Random(n) that the observer does not see: the caller shows it what the draws decided.
  int RandomUnshown(int n);
  // Shows the observer value (0..n-1), decided by draws it did not see.
  void Show(int n, int value) const {
    if (observer_ != nullptr) observer_(observerContext_, n, value);
    if (shown_ != nullptr) shown_->push_back({n, value + 1});
  }
  int D6() { return Random(6) + 1; }
  TwoDice Roll2D6();
  // base plus count six-sided dice, kept to 8 bits; base alone for count <= 0.
  std::uint8_t RollD6(std::int8_t count, std::uint8_t base);
  // Seeds the generator again from the tick count (see TRandom::Reseed); a script stays as it is.
  void Reseed();

  void Observe(DrawObserver observer, void* context) {
    observer_ = observer;
    observerContext_ = context;
  }

 private:
  friend class ShownDice;
  TRandom* generator_ = nullptr;
  DiceScript* script_ = nullptr;
  DrawObserver observer_ = nullptr;
  void* observerContext_ = nullptr;
  std::vector<ShownDie>* shown_ = nullptr;
};

// Keeps the dice shown while it lives (as the observer sees them), for an answer that tells which
// dice belong to which of its rolls; an enclosing ShownDice gets them too, in order. One made
// kWithin keeps dice only inside another, so a call that wants no answer as data records nothing.
class ShownDice {
 public:
  enum Scope { kAlways, kWithin };
  explicit ShownDice(Dice& dice, Scope scope = kAlways)
      : dice_(dice), outer_(dice.shown_), active_(scope == kAlways || outer_ != nullptr) {
    if (active_) dice.shown_ = &list_;
  }
  ~ShownDice() {
    if (!active_) return;
    dice_.shown_ = outer_;
    if (outer_ != nullptr) outer_->insert(outer_->end(), list_.begin(), list_.end());
  }
  ShownDice(const ShownDice&) = delete;
  ShownDice& operator=(const ShownDice&) = delete;
  const std::vector<ShownDie>& list() const { return list_; }

 private:
  Dice& dice_;
  std::vector<ShownDie>* outer_;
  const bool active_;
  std::vector<ShownDie> list_;
};

// The library's generators. A call borrows one for its whole span and gives it back at its end, so
// that calls made one at a time draw from one sequence, as from a single generator, and a call
// running beside another gets one of its own (made at that moment, seeded apart from the others).
// Borrowing never waits for another call.
class GeneratorPool {
 public:
  // The first generator is seeded from the tick count and then once more, as the library starts.
  GeneratorPool();
  GeneratorPool(const GeneratorPool&) = delete;
  GeneratorPool& operator=(const GeneratorPool&) = delete;

  class Lease {
   public:
    Lease(GeneratorPool& pool, std::unique_ptr<TRandom> generator) : pool_(&pool), generator_(std::move(generator)) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    TRandom& generator() const { return *generator_; }

   private:
    GeneratorPool* pool_;
    std::unique_ptr<TRandom> generator_;
  };
  Lease Borrow();

 private:
  platform::Pool<TRandom> idle_;
  std::atomic<std::uint32_t> made_ = 0;
};

}  // namespace zr2
