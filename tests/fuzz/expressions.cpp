// Dice expressions through the roll command with the dice taken from the input. Input: one byte
// for the game mode, the expression, then a NUL and one byte per die (face = byte + 1, kept within
// the die; past the end every die shows 1). Besides the reply contract, wherever a line shows a
// plain NdM+K roll the total must be the sum of the dice shown plus K, every die within 1..M, and a
// comparison must be judged by those numbers.
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "entries/Entries.h"
#include "FuzzSupport.h"
#include "host/Settings.h"
#include "platform/Platform.h"

namespace {

using zr2::fuzz::Fail;
using zr2::fuzz::Printable;

// One channel per game mode; the first keeps the default mode.
constexpr const char16_t* kModes[] = {u"",   u"ZR2", u"ZR", u"ARA", u"MK",    u"GG",  u"DX", u"PB",  u"ALS", u"DnD",
                                      u"WB", u"EM",  u"GGwk", u"NW", u"DB",   u"tenka", u"ino", u"HM", u"snb", u"bb",
                                      u"GD", u"dh",  u"sf", u"nc",  u"ae",    u"CoC", u"dt", u"ZR25"};
constexpr size_t kModeCount = std::size(kModes);

std::string Channel(size_t mode) { return "#m" + std::to_string(mode); }

long long Number(const std::string& text) { return std::stoll(text); }

// Sum of "+3-2+1".
long long Modifiers(const std::string& text) {
  long long sum = 0;
  static const std::regex kTerm("([+-]\\d{1,9})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kTerm); it != std::sregex_iterator(); ++it)
    sum += Number((*it)[1]);
  return sum;
}

bool Compare(long long left, const std::string& op, long long right) {
  if (op == "<=") return left <= right;
  if (op == ">=") return left >= right;
  if (op == "<") return left < right;
  return left > right;
}

struct Checker {
  std::string success = zr2::platform::TextToAnsi(u"(成功)");
  std::string failure = zr2::platform::TextToAnsi(u"(失敗)");
  // N d M +K = [faces] +K = total, with a comparison on either side.
  std::string roll = "(\\d{1,4})d(\\d{1,9})((?:[+-]\\d{1,9})*) = \\[(\\d{1,9}(?:x\\d{1,4})?(?:,\\d{1,9}(?:x\\d{1,4})?)*)\\]"
                     "((?:[+-]\\d{1,9})*) = (-?\\d{1,12})";
  std::string verdict = "(" + std::regex_replace(success, std::regex("[()]"), "\\$&") + "|" +
                        std::regex_replace(failure, std::regex("[()]"), "\\$&") + ")";
  std::regex rollFirst{"^" + roll + "(?: (<=|>=|<|>) (-?\\d{1,9})" + verdict + ")?$"};
  std::regex rollSecond{"^(-?\\d{1,9}) (<=|>=|<|>) " + roll + verdict + "$"};

  // Empty when the line is right or not one this check reads.
  std::string Problem(const std::string& line) const {
    std::smatch m;
    size_t at = 1;  // first group of the roll
    long long left = 0;
    std::string op, right, said;
    if (std::regex_match(line, m, rollFirst)) {
      op = m[7];
      right = m[8];
      said = m[9];
    } else if (std::regex_match(line, m, rollSecond)) {
      at = 3;
      left = Number(m[1]);
      op = m[2];
      said = m[9];
    } else {
      return {};
    }
    const long long count = Number(m[at]), sides = Number(m[at + 1]);
    if (count == 0 || sides == 0 || sides == 66) return {};  // game defaults and digit dice
    if (m[at + 2] != m[at + 4]) return "the modifiers shown differ from the ones asked";
    long long dice = 0, sum = 0;
    const std::string faces = m[at + 3];
    static const std::regex kFace("(\\d+)(?:x(\\d+))?");
    for (auto it = std::sregex_iterator(faces.begin(), faces.end(), kFace); it != std::sregex_iterator(); ++it) {
      const long long face = Number((*it)[1]);
      const long long times = (*it)[2].matched ? Number((*it)[2]) : 1;
      if (face < 1 || face > sides) return "a die shows " + std::to_string(face);
      dice += times;
      sum += face * times;
    }
    if (dice != count) return std::to_string(dice) + " dice shown for " + std::to_string(count);
    const long long total = Number(m[at + 5]);
    if (total != sum + Modifiers(m[at + 4])) return "the total is not the dice plus the modifiers";
    if (!said.empty()) {
      const bool holds = at == 1 ? Compare(total, op, Number(right)) : Compare(left, op, total);
      if (holds != (said == success)) return "the comparison is judged wrongly";
    }
    return {};
  }
};

struct Run {
  zr2::fuzz::RunFolder folder;
  Checker checker;
  Run() {
    const auto settings = folder.engine().Store().OpenView();
    for (size_t i = 1; i < kModeCount; ++i) {
      const std::string channel = Channel(i);
      if (!zr2::WriteSetting(*settings, zr2::SettingsFile::Library, std::u16string(channel.begin(), channel.end()),
                             u"Mode", kModes[i]))
        Fail("cannot set the game modes");
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static Run run;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t nul = input.find('\0');
  const std::string expression(input.substr(0, nul));
  std::vector<std::pair<int, int>> dice;
  if (nul != std::string_view::npos)
    for (const unsigned char face : input.substr(nul + 1)) dice.emplace_back(0, face + 1);

  const std::string prefix = "NOTICE " + Channel(data[0] % kModeCount) + " :taro -> ";
  const std::string request = "taro " + Channel(data[0] % kModeCount) + " " + expression;
  zr2::fuzz::ReplyBuffer reply;
  {
    // Scripted for any sides: a die takes the next face whatever it has.
    zr2::DiceScript script(std::move(dice));
    const char* const fields[] = {request.c_str()};
    zr2::CallEntry(run.folder.engine(), {.script = &script}, "RollDice", fields, reply.bytes);
  }
  if (const std::string problem = zr2::fuzz::ReplyProblem(reply); !problem.empty())
    Fail("RollDice on \"" + Printable(request) + "\": " + problem);
  if (reply.Untouched()) return 0;

  const std::string text(reply.bytes);
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find("\r\n", start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    if (!line.starts_with(prefix)) continue;
    if (const std::string problem = run.checker.Problem(line.substr(prefix.size())); !problem.empty())
      Fail(problem + ": \"" + Printable(request) + "\" answered " + Printable(line));
  }
  return 0;
}
