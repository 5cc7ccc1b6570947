#include "host/Dice.h"

#include <algorithm>

#include "platform/Platform.h"

namespace zr2 {

TRandom::TRandom() : TRandom(platform::TickCount()) {}

TRandom::TRandom(std::uint32_t seed) { SetSeed(seed); }

void TRandom::SetSeed(std::uint32_t seed) {
  seed_ = seed;
  engine_.seed(seed);
}

void TRandom::Reseed(std::uint32_t tick) {
  ++reseeds_;
  std::seed_seq mixed{tick, reseeds_, NextWord(), NextWord(), NextWord(), NextWord()};
  engine_.seed(mixed);
  seed_ = tick;
}

void TRandom::SeedFrom(std::seed_seq& words) { engine_.seed(words); }

std::uint32_t TRandom::GetInteger(std::uint32_t n) {
  return n == 0 ? 0 : UniformBelow(n, [this] { return NextWord(); });
}

std::int64_t TRandom::GetSignedInteger(std::uint32_t n) {
  if (n == 0) return 0;
  const std::uint64_t range = std::uint64_t{n} * 2 + 1;
  // A range past 32 bits cannot be drawn from one word; it is kept as word modulo range.
  if (range > UINT32_MAX) return static_cast<std::int64_t>(NextWord() % range) - n;
  return static_cast<std::int64_t>(GetInteger(static_cast<std::uint32_t>(range))) - n;
}

double TRandom::GetReal(double x) {
  // The extended-precision value of 1 / (2^32 - 1).
  constexpr long double kScale = 0x1p-32L + 0x1p-64L + 0x1p-95L;
  return static_cast<double>(NextWord() * kScale * x);
}

double TRandom::GetSignedReal(double x) { return GetReal(2 * x) - x; }

int DiceScript::Draw(int sides) {
  if (next_ >= dice_.size()) {
    if (problem_.empty()) problem_ = "a d" + std::to_string(sides) + " was drawn after the script ended";
    return 0;
  }
  const auto [scriptedSides, face] = dice_[next_++];
  if (scriptedSides != sides && problem_.empty())
    problem_ = "die " + std::to_string(next_) + " was drawn as d" + std::to_string(sides) + ", scripted as d" +
               std::to_string(scriptedSides);
  return std::clamp(face - 1, 0, sides - 1);
}

std::string DiceScript::Problem() const {
  if (!problem_.empty()) return problem_;
  if (next_ < dice_.size()) return std::to_string(dice_.size() - next_) + " scripted dice were not drawn";
  return {};
}

int Dice::Random(int n) {
  const int value = RandomUnshown(n);
  if (n > 0) Show(n, value);
  return value;
}

int Dice::RandomUnshown(int n) {
  if (n <= 0) return 0;
  return script_ != nullptr ? script_->Draw(n) : static_cast<int>(generator_->GetInteger(static_cast<std::uint32_t>(n)));
}

TwoDice Dice::Roll2D6() {
  const int first = D6();
  const int second = D6();
  return {first, second};
}

std::uint8_t Dice::RollD6(std::int8_t count, std::uint8_t base) {
  std::uint8_t sum = base;
  for (int i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + D6());
  return sum;
}

void Dice::Reseed() {
  if (generator_ != nullptr) generator_->Reseed(platform::TickCount());
}

GeneratorPool::GeneratorPool() {
  auto first = std::make_unique<TRandom>();
  first->Reseed(platform::TickCount());
  idle_.Give(std::move(first));
  made_ = 1;
}

GeneratorPool::Lease GeneratorPool::Borrow() {
  if (std::unique_ptr<TRandom> generator = idle_.Take()) return Lease(*this, std::move(generator));
  // Every generator is busy with another call: one more, seeded from the clocks and its own number,
  // so that no two generators start alike however close together they are made.
  const std::uint32_t serial = ++made_;
  auto generator = std::make_unique<TRandom>();
  const auto nanoseconds = static_cast<std::uint64_t>(platform::FileClockNow());
  std::seed_seq words{platform::TickCount(), serial, static_cast<std::uint32_t>(nanoseconds),
                      static_cast<std::uint32_t>(nanoseconds >> 32)};
  generator->SeedFrom(words);
  return Lease(*this, std::move(generator));
}

GeneratorPool::Lease::~Lease() {
  if (generator_ != nullptr) pool_->idle_.Give(std::move(generator_));
}

}  // namespace zr2
