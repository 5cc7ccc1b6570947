// How often each result comes up, for dice where an unfair procedure shows: a draw of one number
// out of three, three out of ten, and a die so large that "word modulo n" would favour its low
// faces. Prints each share beside the fair one and how many standard errors apart they are, and
// fails when one is more than six apart (by chance about once in a hundred million runs).
//   dice_shares [DRAWS]   (default 1,000,000 of each)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "dice/RollCommand.h"
#include "host/CallContext.h"

namespace {

struct Tally {
  std::map<long long, long long> counts;
  long long draws = 0;

  void Add(long long outcome) { ++counts[outcome]; }

  // Each outcome's share against the fair one; returns the largest distance in standard errors.
  double Print(const char* title, double fair) const {
    std::printf("%s (fair share %.6f each)\n", title, fair);
    const double error = std::sqrt(fair * (1 - fair) / static_cast<double>(draws));
    double worst = 0;
    for (const auto& [outcome, count] : counts) {
      const double share = static_cast<double>(count) / static_cast<double>(draws);
      const double apart = (share - fair) / error;
      worst = std::max(worst, std::fabs(apart));
      std::printf("  %-24lld %.6f  %+6.2f\n", outcome, share, apart);
    }
    return worst;
  }
};

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) out += static_cast<char>(c);  // digits, brackets and commas only
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const long long draws = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  if (draws <= 0) {
    std::fprintf(stderr, "usage: dice_shares [DRAWS]\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  zr2::Engine engine(folder);
  zr2::TRandom generator;
  zr2::GameCall call(engine, zr2::CallOptions{.generator = &generator});
  const auto roll = [&](const char16_t* expression) {
    const zr2::TermEvaluation result = zr2::EvaluateDiceExpression(call, expression, zr2::GameSystemId::GGen);
    if (!result.ok) {
      std::fprintf(stderr, "the expression failed\n");
      std::exit(1);
    }
    return result;
  };

  Tally oneOfThree, firstOfTen, anyOfTen;
  oneOfThree.draws = firstOfTen.draws = anyOfTen.draws = draws;
  long long lowFaces = 0;
  for (long long i = 0; i < draws; ++i) {
    oneOfThree.Add(static_cast<long long>(roll(u"1c3").value));
    // "[a,b,c]": the first number by its place, and each number by being among the three.
    const std::string three = Utf8(roll(u"3c10").full);
    const std::string inner = three.substr(1, three.size() - 2);
    firstOfTen.Add(std::stoll(inner));
    for (size_t start = 0, comma; start <= inner.size(); start = comma + 1) {
      comma = inner.find(',', start);
      if (comma == std::string::npos) comma = inner.size();
      anyOfTen.Add(std::stoll(inner.substr(start, comma - start)));
    }
    if (roll(u"1d1610612736").value <= 1'073'741'824) ++lowFaces;
  }

  double worst = oneOfThree.Print("1c3: the number drawn", 1.0 / 3);
  worst = std::max(worst, firstOfTen.Print("3c10: the first number", 1.0 / 10));
  worst = std::max(worst, anyOfTen.Print("3c10: among the three", 3.0 / 10));
  std::printf("1d1610612736: faces up to 1073741824 (fair share 0.666667)\n");
  const double low = static_cast<double>(lowFaces) / static_cast<double>(draws);
  const double lowError = std::sqrt(2.0 / 9 / static_cast<double>(draws));
  std::printf("  %-24s %.6f  %+6.2f\n", "1 to 1073741824", low, (low - 2.0 / 3) / lowError);
  worst = std::max(worst, std::fabs(low - 2.0 / 3) / lowError);
  std::printf("largest distance from a fair share: %.2f standard errors\n", worst);
  return worst > 6 ? 1 : 0;
}
