#include "host/GameSystems.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "host/SettingsValues.h"
#include "platform/Platform.h"

namespace zr2 {
namespace {

using Id = GameSystemId;
using Rule = DiceRule;

constexpr std::u16string_view kPlainD6 =
    u"  2d6+3>=10       dice, arithmetic and a check: (成功) or (失敗)\n"
    u"  2d              a count without sides rolls d6\n";

constexpr std::u16string_view kZRRolls =
    u"  2d6+3>=10       two dice against 10; (１ゾロ) and (６ゾロ) in bold; d alone is 2d6\n"
    u"  2d6@10          re-rolls while two dice reach 10, ending in (C)\n"
    u"  r20+5@10        power table: rate 20, +5, critical at 10; also gr20, k20[10]\n";

constexpr GameSystem kUnknown = {.id = Id::Unknown, .name = u"不明"};

// In the order aliases are matched: of two rows sharing an alias, the earlier one wins.
constexpr GameSystem kSystems[] = {
    {.id = Id::Arianrhod,
     .name = u"アリアンロッド",
     .key = u"ARA",
     .aliases = {u"ARA", u"ARIANRHOD"},
     .helpAlias = u"ara",
     .reading = u"ありあんろっど",
     .helpRolls = u"  3d6+3           two or more 6s show (6x2), only 1s show (ファンブル)\n"
                  u"  2d6+3>=10       dice, arithmetic and a check: (成功) or (失敗)\n",
     .listing = {3, u"[ara]:アリアンロッド(Max:6 6が2個でC 1全部でF)"},
     .dice = {.rule = Rule::SixesAndOnes}},
    {.id = Id::MayoKin,
     .name = u"迷宮キングダム",
     .key = u"MK",
     .aliases = {u"MK", u"MAYOKIN"},
     .helpAlias = u"mk",
     .apiId = u"MeikyuKingdom",
     .reading = u"めいきゅうきんぐだむ",
     .helpRolls = u"  2d6+1           the best pair's sum, then the other pairs (6↓: 5↓:)\n"
                  u"  d66             two d6, the smaller first\n",
     .listing = {4, u"[mk]:迷宮キングダム(Max:6 最大の2個抽出 +d66変化)"},
     .dice = {.rule = Rule::BestPairs, .sortedD66 = true}},
    {.id = Id::GGen,
     .name = u"GジェネTRPG",
     .key = u"GGEN",
     .aliases = {u"GG", u"GGEN", u"G", u"GANDAM", u"ガンダム"},
     .helpAlias = u"gg",
     .reading = u"じいじぇねてぃいああるぴいじい",
     .helpRolls = u"  2d10+3>=10      dice, arithmetic and a check: (成功) or (失敗)\n"
                  u"  2d              a count without sides rolls d10\n",
     .dice = {.sides = 10}},
    {.id = Id::DoubleCross,
     .name = u"ダブルクロス",
     .key = u"DX",
     .aliases = {u"DX", u"DX2", u"DX3"},
     .helpAlias = u"dx",
     .apiId = u"DoubleCross",
     .reading = u"だぶるくろす",
     .helpRolls = u"  10r10+3         dice pool: every 10 rolls again, <クリティカル> (3dx is 3r10)\n"
                  u"  10r8            criticals from 8 up\n"
                  u"  2d              a count without sides rolls d10\n",
     .listing = {5, u"[DX]:ダブルクロス (Max:10)"},
     .dice = {.sides = 10}},
    {.id = Id::ParasiteBlood,
     .name = u"パラサイトブラッド",
     .key = u"PB",
     .aliases = {u"PB", u"PARABLA"},
     .helpAlias = u"pb",
     .apiId = u"ParasiteBlood",
     .reading = u"ぱらさいとぶらっど",
     .helpRolls = u"  2d6+3           two 6s show (クリティカル), two 1s (ファンブル)\n",
     .helpTables = u"  #衝動表2         urge table level 2, kept as experience in your counter\n"
                   u"  #Table pb URGE3  the same by word; #Make pb rolls urge values\n",
     .listing = {6, u"[pb]:パラサイトブラッド (Max:6 6が2個でC 1が2個でF)"},
     .dice = {.rule = Rule::OnesOrSixes},
     .tables = GameTables::Urge,
     .link = LinkStyle::UrgeExperience},
    {.id = Id::ZR,
     .name = u"ゼファーレルム",
     .key = u"ZR",
     .aliases = {u"ZR", u"zephyrrealm"},
     .helpAlias = u"zr",
     .reading = u"ぜふぁあれるむ",
     .helpRolls = u"  2d6+3>=10       two dice against 10; (１ゾロ) and (６ゾロ) in bold; d alone is 2d6\n"
                  u"  2d6@10          re-rolls while two dice reach 10, ending in (C)\n"
                  u"  r20+5@10        power table: rate 20, +5, critical at 10\n",
     .helpTables = u"  #Table zr2 van  the ZR tables answer here when the edition is named (zr2 or zr25)\n",
     .dice = {.rule = Rule::ZR, .count = 2},
     .link = LinkStyle::Total,
     .zrCharacters = true},
    {.id = Id::ZR2,
     .name = u"ゼファーレルム2.0",
     .key = u"ZR2",
     // The empty alias: a channel without a mode plays this system.
     .aliases = {u"ZR2", u"", u"zephyrrealm2"},
     .helpAlias = u"zr2",
     .reading = u"ぜふぁあれるむ2.0",
     .helpRolls = kZRRolls,
     .helpTables = u"  #バニッシュ表    banish table; also #宝物3, #穢れ表3, #経歴表5, #Up ZR2 5, #妖精A\n"
                   u"  #Table zr2 tr A2  the rulebook's tables by word (van, tr, $$, trap, live 3, ...)\n",
     .listing = {1, u"[(設定なし)][zr2]:ゼファーレルム2.0 (Max:6 2dが12でC 2でF)"},
     .dice = {.rule = Rule::ZR, .count = 2, .groupTakesCritical = true},
     .tables = GameTables::ZR20,
     .link = LinkStyle::Total,
     .zrCharacters = true},
    {.id = Id::ZR25,
     .name = u"ゼファーレルム2.5",
     .key = u"ZR25",
     .aliases = {u"ZR25", u"zephyrrealm25", u"zephyrrealm2.5"},
     .helpAlias = u"zr25",
     .reading = u"ぜふぁあれるむ2.5",
     .helpRolls = kZRRolls,
     .helpTables = u"  #バニッシュ表    banish table; also #宝物3, #穢れ表3, #経歴表5, #Up ZR2 5, #妖精A\n"
                   u"  #Table zr25 tr A2  the rulebook's tables by word (van, tr, $$, trap, live 3, ...)\n",
     .listing = {2, u"[zr25]:ゼファーレルム2.5 (Max:6 2dが12でC 2でF)"},
     .dice = {.rule = Rule::ZR, .count = 2, .groupTakesCritical = true},
     .tables = GameTables::ZR25,
     .link = LinkStyle::Total,
     .zrCharacters = true},
    {.id = Id::Alshard,
     .name = u"アルシャード",
     .key = u"ALS",
     .aliases = {u"ALS", u"ALG"},
     .helpAlias = u"als",
     .apiId = u"Alshard",
     .reading = u"あるしゃあど",
     .helpRolls = kPlainD6},
    {.id = Id::DnD,
     .name = u"Ｄ＆Ｄ",
     .key = u"DND",
     .aliases = {u"DnD", u"D&D", u"DD"},
     .helpAlias = u"dd",
     .reading = u"でぃいあんどでぃい",
     .helpRolls = u"  d+5>=15         d alone is 1d20; a check: (成功) or (失敗)\n"
                  u"  2d              a count without sides rolls d20\n",
     .listing = {7, u"[dd][D&D]:D&D (Max:20)"},
     .dice = {.sides = 20, .count = 1}},
    {.id = Id::WaresBlade,
     .name = u"ワースブレイド",
     .key = u"WB",
     .aliases = {u"WB", u"Wares", u"WaresBlade"},
     .helpAlias = u"wb",
     .reading = u"わあすぶれいど",
     .helpRolls = u"  3d10            only 1s show (ファンブル), all 10s (クリティカル), else (min:7) to (min:9)\n"
                  u"  d               one d10\n",
     .dice = {.rule = Rule::LowestOfTens, .sides = 10, .count = 1}},
    {.id = Id::EmbryoMachine,
     .name = u"エムブリオマシン",
     .key = u"EM",
     .aliases = {u"EM", u"Emb"},
     .helpAlias = u"em",
     .apiId = u"EmbryoMachine",
     .reading = u"えむぶりおましん",
     .helpRolls = u"  2d10+3          hit marks (A), (B), (C), (クリティカル), (ファンブル)\n",
     .dice = {.rule = Rule::HitMarks, .sides = 10}},
    {.id = Id::GeishaGirl,
     .name = u"ゲイシャガールwithカタナ",
     .key = u"GGWK",
     .aliases = {u"GGwk", u"Tt", u"Tintiro", u"Chinchiro"},
     .helpAlias = u"ggwk",
     .reading = u"げいしゃがあるうぃずかたな",
     .helpRolls = u"  d               three d6 with the chinchiro marks (ヒフミ, ジゴロ, アラシ, の目)\n",
     .dice = {.rule = Rule::Chinchiro, .count = 3}},
    {.id = Id::NightWizard,
     .name = u"ナイトウィザード！",
     .key = u"NW",
     .aliases = {u"NW", u"NW2", u"NightWizard", u"nw1"},
     .helpAlias = u"nw",
     .reading = u"ないとうぃざあど",
     .helpRolls = kPlainD6},
    {.id = Id::DarkBlaze,
     .name = u"ダークブレイズ",
     .key = u"DBZ",
     .aliases = {u"DB", u"DBZ"},
     .helpAlias = u"db",
     .apiId = u"DarkBlaze",
     .reading = u"だあくぶれいず",
     .helpRolls = kPlainD6},
    {.id = Id::Tenka,
     .name = u"天下繚乱",
     .key = u"TENKA",
     .aliases = {u"tenka", u"ten", u"trr"},
     .helpAlias = u"tenka",
     .apiId = u"TenkaRyouran",
     .reading = u"てんかりょうらん",
     .helpRolls = kPlainD6},
    {.id = Id::HuntersMoon,
     .name = u"ハンターズ・ムーン",
     .key = u"HM",
     .aliases = {u"hmoon", u"HM"},
     .helpAlias = u"hm",
     .apiId = u"HuntersMoon",
     .reading = u"はんたあずむうん",
     .helpRolls = kPlainD6},
    {.id = Id::Inou,
     .name = u"異能使い",
     .key = u"INO",
     .aliases = {u"INO2", u"ino", u"INOU"},
     .helpAlias = u"ino",
     .reading = u"いのうつかい",
     .helpRolls = kPlainD6},
    {.id = Id::Shinobigami,
     .name = u"シノビガミ",
     .key = u"SNB",
     .aliases = {u"SINOBI", u"SHINOBI", u"snb"},
     .helpAlias = u"snb",
     .apiId = u"ShinobiGami",
     .reading = u"しのびがみ",
     .helpRolls = kPlainD6},
    {.id = Id::BeastBind,
     .name = u"ビーストバインド",
     .key = u"BBNT",
     .aliases = {u"bb", u"bbnt"},
     .helpAlias = u"bb",
     .reading = u"びいすとばいんど",
     .helpRolls = kPlainD6},
    {.id = Id::Gundog,
     .name = u"ガンドッグ",
     .key = u"GD",
     .aliases = {u"GD0", u"GD", u"gdz"},
     .helpAlias = u"gd",
     .apiId = u"Gundog",
     .reading = u"がんどっぐ",
     .helpRolls = kPlainD6},
    {.id = Id::DragonHalf,
     .name = u"ドラゴンハーフRPG",
     .key = u"DH",
     .aliases = {u"dh"},
     .helpAlias = u"dh",
     .reading = u"どらごんはあふああるぴいじい",
     .helpRolls = kPlainD6},
    {.id = Id::SevenFortress,
     .name = u"セブン・フォートレス",
     .key = u"SF",
     .aliases = {u"SFM", u"sf", u"s=f"},
     .helpAlias = u"sf",
     .reading = u"せぶんふぉおとれす",
     .helpRolls = kPlainD6},
    {.id = Id::Nechronica,
     .name = u"永い後日談のネクロニカ",
     .aliases = {u"nc", u"nechro"},
     .helpAlias = u"nc",
     .apiId = u"Nechronica",
     .reading = u"ながいごじつだんのねくろにか",
     .helpRolls = u"  2d10+1          the highest die plus 1, then the hit location or the failure; d alone is 1d10\n",
     .dice = {.rule = Rule::HighestDie, .sides = 10, .count = 1}},
    {.id = Id::AssaultEngine,
     .name = u"アサルトエンジン",
     .aliases = {u"ae", u"aeng"},
     .helpAlias = u"ae",
     .apiId = u"AssaultEngine",
     .reading = u"あさるとえんじん",
     .helpRolls = kPlainD6},
    {.id = Id::Cthulhu,
     .name = u"クトゥルフ",
     .aliases = {u"CoC"},
     .helpAlias = u"coc",
     .apiId = u"Cthulhu",
     .reading = u"くとぅるふ",
     .helpRolls = u"  1d100<=65       (成功) or (失敗); (クリティカル) and (スペシャル) in bold\n",
     .dice = {.sides = 100, .check = CheckRule::Percentile}},
    {.id = Id::Detatoko,
     .name = u"でたとこサーガ",
     .aliases = {u"dt", u"detatoko", u"ds"},
     .helpAlias = u"dt",
     .apiId = u"DetatokoSaga",
     .reading = u"でたとこさあが",
     .helpRolls = u"  4d6+3           the best two dice in bold, then the whole sum; d alone is 2d6\n",
     .helpTables = u"  #体力烙印       stamina brand; also #気力烙印, #体力バッドエンド\n"
                   u"  #Table dt hd    the tables by word (hd, md, down hp, be m)\n",
     .dice = {.rule = Rule::TopTwo, .count = 2},
     .tables = GameTables::Detatoko},
};

constexpr std::size_t kNoRow = std::size(kSystems);

// Row of each id; kNoRow for Unknown.
constexpr std::array<std::size_t, kGameSystemIds> kRowOfId = [] {
  std::array<std::size_t, kGameSystemIds> rows{};
  rows.fill(kNoRow);
  for (std::size_t row = 0; row < std::size(kSystems); ++row) rows[static_cast<std::size_t>(kSystems[row].id)] = row;
  return rows;
}();

constexpr bool EverySystemOnce() {
  std::array<int, kGameSystemIds> seen{};
  for (const GameSystem& system : kSystems) ++seen[static_cast<std::size_t>(system.id)];
  return seen[0] == 0 && std::all_of(seen.begin() + 1, seen.end(), [](int n) { return n == 1; });
}
static_assert(EverySystemOnce(), "each system but Unknown has exactly one row");

constexpr bool ListingPlacesInTurn() {
  std::array<int, kGameSystemIds + 1> seen{};
  int last = 0;
  for (const GameSystem& system : kSystems) {
    if (system.listing.place < 0 || system.listing.place > static_cast<int>(kGameSystemIds)) return false;
    ++seen[static_cast<std::size_t>(system.listing.place)];
    last = std::max(last, system.listing.place);
  }
  for (int place = 1; place <= last; ++place)
    if (seen[static_cast<std::size_t>(place)] != 1) return false;
  return true;
}
static_assert(ListingPlacesInTurn(), "listed systems take the places 1, 2, ... once each");

}  // namespace

std::span<const GameSystem> GameSystems() { return kSystems; }

const GameSystem& SystemOf(GameSystemId id) {
  const auto index = static_cast<std::size_t>(id);
  const std::size_t row = index < kRowOfId.size() ? kRowOfId[index] : kNoRow;
  return row == kNoRow ? kUnknown : kSystems[row];
}

GameSystemId ParseModeAlias(std::u16string_view text) {
  // Every alias by its case key, the earlier row keeping a key two rows share: one lookup finds
  // what comparing the text with each alias in turn would.
  static const std::unordered_map<std::u16string, GameSystemId> kByKey = [] {
    std::unordered_map<std::u16string, GameSystemId> byKey;
    for (const GameSystem& system : kSystems) {
      for (const std::u16string_view alias : system.aliases) {
        std::u16string key;
        platform::AppendLocaleCaseKey(alias, key);
        byKey.emplace(std::move(key), system.id);
      }
    }
    return byKey;
  }();
  std::u16string key;
  key.reserve(text.size());
  platform::AppendLocaleCaseKey(text, key);
  const auto found = kByKey.find(key);
  return found == kByKey.end() ? GameSystemId::Unknown : found->second;
}

std::u16string_view ModeListing() {
  static const std::u16string kListing = [] {
    std::u16string listing;
    for (int place = 1;; ++place) {
      const auto listed = std::find_if(std::begin(kSystems), std::end(kSystems),
                                       [&](const GameSystem& system) { return system.listing.place == place; });
      if (listed == std::end(kSystems)) return listing;
      listing += u"\r\n";
      listing += listed->listing.text;
    }
  }();
  return kListing;
}

void SetHostGameMode(SettingsChange& change, std::u16string_view channel, GameSystemId id) {
  change.Set(SettingsFile::Host, u"GameMode", channel, SystemOf(id).key);
}

}  // namespace zr2
