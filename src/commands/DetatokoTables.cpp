// でたとこサーガ: brands (烙印) and bad ends, and the small command language that reaches them.
#include <array>

#include "commands/OtherTables.h"
#include "host/GameCall.h"
#include "text/DataOverlay.h"
#include "text/IntegerText.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Indexed by 2d6 total 3..11.
constexpr std::array<std::u16string_view, 9> kBrandsHP = {u"痛手", u"流血", u"衰弱", u"苦悶", u"衝撃",
                                                         u"疲労", u"怒号", u"負傷", u"軽傷"};
constexpr std::array<std::u16string_view, 9> kBrandsMP = {u"絶望", u"号泣", u"後悔", u"恐怖", u"葛藤",
                                                         u"憎悪", u"呆然", u"迷い", u"悪夢"};

struct BadEndRow {
  bool known;
  std::u16string_view side;
  int total;
  std::u16string_view name;
  std::u16string_view effect;
};

constexpr BadEndRow kBadEnds[] = {
#include "detatoko_badend.inc"
};
const DataTable<BadEndRow, 4> kBadEndData(kBadEnds,
#include "detatoko_badend.keys.inc"
);

std::u16string_view Brand(DetatokoSide side, int total) {
  return (side == DetatokoSide::HP ? kBrandsHP : kBrandsMP)[total - 3];
}

bool NoBrand(int total) { return total == 2 || total == 12; }

std::u16string DicePair(int a, int b) { return u"[" + FormatInteger(a) + u"," + FormatInteger(b) + u"]"; }

}  // namespace

std::u16string RollBrand(GameCall& call, DetatokoSide side) {
  const int a = call.dice.D6(), b = call.dice.D6();
  std::u16string text = DicePair(a, b);
  const int total = a + b;
  if (total == 12) return text + u"【烙印】を受けなかった";
  if (total != 2) return text + u" -> " + std::u16string(Brand(side, total));
  // A double one rolls twice more.
  const int c = call.dice.D6(), d = call.dice.D6(), e = call.dice.D6(), f = call.dice.D6();
  text += DicePair(c, d) + DicePair(e, f) + u" -> ";
  const int x = c + d, y = e + f;
  if (NoBrand(x)) return text + (NoBrand(y) ? u"【烙印】を受けなかった" : std::u16string(Brand(side, y)));
  if (NoBrand(y)) return text + std::u16string(Brand(side, x));
  return text + std::u16string(Brand(side, x)) + u"," + std::u16string(Brand(side, y));
}

std::u16string RollBadEnd(GameCall& call, DetatokoSide side) {
  const int a = call.dice.D6(), b = call.dice.D6();
  const std::u16string_view sideName = side == DetatokoSide::HP ? u"HP" : u"MP";
  for (const BadEndRow& row : kBadEndData.Rows(call.data)) {
    if (row.side != sideName || row.total != a + b) continue;
    const std::u16string name = row.name.empty() ? u"" : u"【" + std::u16string(row.name) + u"】";
    return DicePair(a, b) + name + std::u16string(row.effect);
  }
  return {};
}

std::u16string DetatokoTableCommand(GameCall& call, std::u16string_view argument) {
  std::u16string rest(argument);
  const std::u16string word = NextToken(rest);
  const auto is = [&](std::initializer_list<std::u16string_view> words) { return IndexOfIgnoringCase(word, words) >= 0; };
  const auto sideOfNext = [&]() -> int {
    const std::u16string next = NextToken(rest);
    if (StartsIgnoringLetterCase(u"H", next)) return 0;
    if (StartsIgnoringLetterCase(u"M", next)) return 1;
    return -1;
  };
  if (is({u"HPD", u"hd"})) return RollBrand(call, DetatokoSide::HP);
  if (is({u"MPD", u"md"})) return RollBrand(call, DetatokoSide::MP);
  if (is({u"down"})) {
    const int side = sideOfNext();
    return side < 0 ? u"" : RollBrand(call, side == 0 ? DetatokoSide::HP : DetatokoSide::MP);
  }
  if (is({u"HPe", u"he"})) return RollBadEnd(call, DetatokoSide::HP);
  if (is({u"MPe", u"me"})) return RollBadEnd(call, DetatokoSide::MP);
  if (is({u"badend", u"be", u"dead", u"end", u"e"})) {
    const int side = sideOfNext();
    return side < 0 ? u"" : RollBadEnd(call, side == 0 ? DetatokoSide::HP : DetatokoSide::MP);
  }
  return {};
}

}  // namespace zr2
