#include "characters/Races.h"

#include "text/TextSearch.h"

namespace zr2 {
namespace {

// Rule-book codes: 1 rule book I, 2 rule book II, 4 IB, 5 BB; 0 and 3 carry no book.
constexpr int kCodes124[] = {1, 2, 4}, kCodes145[] = {1, 4, 5}, kCodes14[] = {1, 4}, kCodes12[] = {1, 2};
constexpr int kCode0[] = {0}, kCode1[] = {1}, kCode3[] = {3};

// Per race: id, name, name in the birth data, list code, codes; dice of 器用度 敏捷度 筋力 生命力 知力 精神力,
// side; birth rules.
constexpr RaceInfo kRaces[] = {
    {RaceId::Human, u"人間", u"人間", u"hm", {u"hm", u"人間", u"human"},
     {{{2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCodes124, .adventurer = RaceId::Adventurer}},
    {RaceId::Adventurer, u"人間(冒険者)", u"人間(冒険者)", u"", {u"ad", u"冒険者"},
     {{{2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCode0, .search20 = SearchSide::Either, .adventurerBirth = true}},
    {RaceId::Elf, u"エルフ", u"エルフ", u"el", {u"el", u"エルフ"},
     {{{2, 0}, {2, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCodes124}},
    {RaceId::Dwarf, u"ドワーフ", u"ドワーフ", u"dw", {u"dw", u"ドワーフ"},
     {{{2, 6}, {1, 0}, {2, 0}, {2, 0}, {1, 0}, {2, 6}}}, true,
     {.randomCodes20 = kCodes124}},
    {RaceId::Tabit, u"タビット", u"タビット", u"ta", {u"ta", u"tb", u"タビット"},
     {{{1, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 6}, {2, 0}}}, true,
     {.randomCodes20 = kCodes124}},
    {RaceId::RuneFork, u"ルーンフォーク", u"ルーンフォーク", u"ru", {u"ru", u"rf", u"ルーンフォーク"},
     {{{2, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}, {1, 0}}}, true,
     {.randomCodes20 = kCodes124}},
    {RaceId::Nightmare, u"ナイトメア", u"ナイトメア", u"ni", {u"ni", u"nm", u"ナイトメア"},
     {{{2, 0}, {2, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCodes124}},
    {RaceId::RilDraken, u"リルドラケン", u"リルドラケン", u"lr", {u"lr", u"ld", u"rl", u"rd", u"リルドラケン"},
     {{{1, 0}, {2, 0}, {2, 0}, {2, 6}, {1, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCodes124, .label20 = BirthLabel::BookII, .label25 = BirthLabel::BookII}},
    {RaceId::GlassRunner, u"グラスランナー", u"グラスランナー", u"gr", {u"gr", u"gu", u"グラスランナー"},
     {{{2, 0}, {2, 0}, {1, 0}, {2, 6}, {1, 0}, {2, 6}}}, true,
     {.randomCodes20 = kCodes124, .label20 = BirthLabel::BookII, .label25 = BirthLabel::BookII}},
    {RaceId::Drake, u"ドレイク", u"ドレイク", u"dr", {u"dl", u"dr", u"ドレイク", u"ブロークン"},
     {{{1, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 6}, {2, 0}}}, false,
     {.randomCodes20 = kCodes145, .label20 = BirthLabel::NoRuleBook}},
    {RaceId::DarkTroll, u"ダークトロール", u"ダークトロール", u"dt", {u"dt", u"ダークトロール"},
     {{{2, 0}, {1, 0}, {2, 0}, {2, 6}, {1, 0}, {2, 0}}}, false,
     {.randomCodes20 = kCodes145, .label20 = BirthLabel::NoRuleBook}},
    {RaceId::Lamya, u"ラミア", u"ラミア", u"lm", {u"lm", u"la", u"ラミア"},
     {{{1, 0}, {2, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}}}, false,
     {.randomCodes20 = kCodes145, .label20 = BirthLabel::NoRuleBook}},
    {RaceId::Lycanthrope, u"ライカンスロープ", u"ライカンスロープ", u"lt", {u"ls", u"lt", u"ライカンスロープ"},
     {{{2, 0}, {2, 0}, {2, 0}, {2, 6}, {2, 0}, {2, 0}}}, false,
     {.randomCodes20 = kCodes145, .label20 = BirthLabel::NoRuleBook}},
    {RaceId::Kobold, u"コボルト", u"コボルト", u"cb", {u"cb", u"kb", u"コボルト", u"コボルド"},
     {{{2, 0}, {2, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}}}, false,
     {.randomCodes20 = kCodes145, .label20 = BirthLabel::NoRuleBook}},
    {RaceId::Shadow, u"シャドウ", u"シャドウ", u"sh", {u"sh", u"シャドウ"},
     {{{1, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCodes124}},
    {RaceId::Fee, u"フィー", u"フィー", u"fe", {u"fe", u"フィー"},
     {{{2, 0}, {2, 6}, {1, 0}, {1, 0}, {1, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCodes14, .label20 = BirthLabel::NoRuleBook}},
    {RaceId::Flowlight, u"フロウライト", u"フロウライト", u"fl", {u"fl", u"フロウライト"},
     {{{2, 0}, {2, 0}, {2, 6}, {2, 0}, {1, 0}, {2, 6}}}, true,
     {.randomCodes20 = kCodes14, .label20 = BirthLabel::NoRuleBook}},
    {RaceId::Weakling, u"ウィークリング", u"ウィークリング", u"we", {u"we", u"ウィークリング"},
     {{{2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}}, false,
     {.randomCodes20 = kCodes145, .label20 = BirthLabel::NoRuleBook}},
    {RaceId::Ralva, u"ラルヴァ", u"ラルヴァ", u"rv", {u"ra", u"rv", u"ラルヴァ"},
     {{{1, 0}, {2, 0}, {2, 6}, {1, 0}, {2, 0}, {1, 0}}}, false,
     {.randomCodes20 = kCodes145, .label20 = BirthLabel::NoRuleBook}},
    {RaceId::Highman, u"ハイマン", u"ハイマン", u"hi", {u"hi", u"ハイマン", u"high", u"highman"},
     {{{2, 0}, {1, 0}, {2, 0}, {1, 0}, {1, 0}, {1, 0}}}, true,
     {.randomCodes20 = kCodes124, .label20 = BirthLabel::IAsII}},
    {RaceId::Miacis, u"ミアキス", u"ミアキス", u"mi", {u"mi", u"ミアキス", u"miacis", u"mia"},
     {{{1, 0}, {2, 0}, {1, 0}, {2, 0}, {2, 6}, {2, 0}}}, true,
     {.randomCodes20 = kCodes12, .label20 = BirthLabel::NoBook}},
    {RaceId::DarkDwarf, u"ダークドワーフ", u"ダークドワーフ", u"dd", {u"dd", u"ダークドワーフ", u"ddw", u"darkd"},
     {{{2, 6}, {1, 0}, {2, 0}, {1, 0}, {1, 0}, {2, 6}}}, false,
     {.randomCodes20 = kCodes12, .label20 = BirthLabel::NoBook}},
    {RaceId::Balkan, u"バルカン", u"バルカン", u"ba", {u"ba", u"バルカン", u"vu", u"va"},
     {{{2, 0}, {1, 0}, {2, 0}, {2, 6}, {2, 0}, {1, 0}}}, false,
     {.randomCodes20 = kCodes12, .label20 = BirthLabel::NoBook}},
    {RaceId::Valkyrie, u"ヴァルキリー", u"ヴァルキリー", u"vl", {u"vl", u"ヴァルキリー", u"vk"},
     {{{2, 0}, {1, 0}, {2, 0}, {2, 0}, {1, 0}, {1, 6}}}, true,
     {.randomCodes20 = kCode3, .label20 = BirthLabel::NoBook}},
    {RaceId::Soleil, u"ソレイユ", u"ソレイユ", u"", {u"so", u"ソレイユ", u"sol"},
     {{{1, 0}, {2, 0}, {1, 6}, {2, 0}, {1, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCodes12}},
    {RaceId::Leprechaun, u"レプラカーン", u"レプラカーン", u"", {u"le", u"レプラカーン", u"レプラコーン", u"re"},
     {{{2, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCodes12}},
    {RaceId::DreikKnight, u"ドレイク(ナイト)", u"ドレイク(ナイト)", u"dk", {u"dk", u"ドレイクナイト", u"ドレイク(ナイト)", u"ナイト"},
     {{{2, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 6}, {2, 0}}}, false,
     {.randomCodes20 = kCode0, .search20 = SearchSide::Never}},
    {RaceId::Basilisk, u"バジリスク", u"バジリスク", u"bs", {u"bs", u"バジリスク"},
     {{{1, 6}, {2, 0}, {2, 0}, {2, 0}, {1, 0}, {1, 0}}}, false,
     {.randomCodes20 = kCode0, .search20 = SearchSide::Never}},
    {RaceId::LizardMan, u"リザードマン", u"リザードマン", u"li", {u"li", u"リザード", u"リザードマン", u"lz"},
     {{{1, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {1, 0}}}, false,
     {.randomCodes20 = kCode0, .search20 = SearchSide::Never}},
    {RaceId::Centaurus, u"ケンタウロス", u"ケンタウロス", u"ce", {u"ce", u"ケンタロス", u"ケンタウロス"},
     {{{2, 6}, {1, 0}, {2, 0}, {2, 0}, {1, 0}, {2, 0}}}, false,
     {.randomCodes20 = kCode0, .search20 = SearchSide::Never}},
    {RaceId::Sentian1, u"センティアン(ルミエル系列)", u"センティアン", u"se1", {u"se1", u"センティアン1", u"ルミエル", u"ルミエルセンティアン", u"センティアン１"},
     {{{1, 0}, {2, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}}}, true,
     {.randomCodes20 = kCodes12}},
    {RaceId::Sentian2, u"センティアン(イグニス系列)", u"センティアン", u"se2", {u"se2", u"センティアン2", u"イグニス", u"イグニスセンティアン", u"センティアン２"},
     {{{1, 0}, {2, 0}, {2, 0}, {1, 6}, {2, 0}, {2, 0}}}, false,
     {.randomCodes20 = kCodes12}},
    {RaceId::Sentian3, u"センティアン(カルディア系列)", u"センティアン", u"se3", {u"se3", u"センティアン3", u"カルディア", u"カルディアセンティアン", u"センティアン３"},
     {{{1, 0}, {2, 0}, {1, 0}, {1, 0}, {1, 6}, {1, 6}}}, true,
     {.randomCodes20 = kCodes12}},
    {RaceId::Lycant, u"リカント", u"リカント", u"ly", {u"ly", u"リカント"},
     {{{1, 0}, {1, 3}, {2, 0}, {2, 0}, {1, 6}, {1, 0}}}, true,
     {.randomCodes20 = kCode1, .ibMarkerReadsBoth = false}},
    {RaceId::Melia, u"メリア", u"メリア", u"", {u"me", u"メリア"},
     {{{1, 0}, {1, 0}, {1, 0}, {2, 6}, {1, 0}, {1, 0}}}, false,
     {.randomCodes20 = kCode0, .label20 = BirthLabel::BookII, .label25 = BirthLabel::BookII, .search20 = SearchSide::Human, .ibMarkerReadsBoth = false}},
    {RaceId::Tience, u"ティエンス", u"ティエンス", u"", {u"ti", u"ティエンス"},
     {{{2, 0}, {2, 0}, {1, 0}, {1, 3}, {2, 0}, {2, 3}}}, false,
     {.randomCodes20 = kCode0, .label20 = BirthLabel::NoBook, .label25 = BirthLabel::NoBook, .search20 = SearchSide::Human, .ibMarkerReadsBoth = false}},
};
static_assert(std::size(kRaces) == kRaceCount, "a row per race");

constexpr bool InIdOrder() {
  for (std::size_t i = 0; i < std::size(kRaces); ++i)
    if (static_cast<std::size_t>(kRaces[i].id) != i) return false;
  return true;
}
static_assert(InIdOrder(), "each race's row is at its id");

}  // namespace

std::span<const RaceInfo> Races() { return kRaces; }

bool IsRace(RaceId race) { return static_cast<std::size_t>(race) < kRaceCount; }

const RaceInfo& Race(RaceId race) { return kRaces[static_cast<std::size_t>(race)]; }

RaceId FindRace(std::u16string_view code) {
  if (code.empty()) return RaceId::None;
  for (const RaceInfo& race : kRaces)
    for (std::u16string_view accepted : race.codes)
      if (!accepted.empty() && SameIgnoringCase(code, accepted)) return race.id;
  return RaceId::None;
}

}  // namespace zr2
