#include "ModeHelp.h"

#include <unicode/unistr.h>

#include <array>

#include "host/GameModes.h"

namespace zr2chat {
namespace {

// What differs between modes: the roll lines and the tables that answer in the mode.
struct ModeText {
  const char* alias;  // shown after #mode
  const char* rolls;
  const char* tables;  // empty: none beyond the ones every mode has
};

constexpr const char* kPlainD6 =
    "  2d6+3>=10       dice, arithmetic and a check: (成功) or (失敗)\n"
    "  2d              a count without sides rolls d6\n";

// Indexed by mode; 0 is unused.
const std::array<ModeText, 28> kTexts = {{
    {"", "", ""},
    {"zr2",
     "  2d6+3>=10       two dice against 10; (１ゾロ) and (６ゾロ) in bold; d alone is 2d6\n"
     "  2d6@10          re-rolls while two dice reach 10, ending in (C)\n"
     "  r20+5@10        power table: rate 20, +5, critical at 10; also gr20, k20[10]\n",
     "  #バニッシュ表    banish table; also #宝物3, #穢れ表3, #経歴表5, #Up ZR2 5, #妖精A\n"
     "  #Table zr2 tr A2  the rulebook's tables by word (van, tr, $$, trap, live 3, ...)\n"},
    {"zr",
     "  2d6+3>=10       two dice against 10; (１ゾロ) and (６ゾロ) in bold; d alone is 2d6\n"
     "  2d6@10          re-rolls while two dice reach 10, ending in (C)\n"
     "  r20+5@10        power table: rate 20, +5, critical at 10\n",
     "  #Table zr2 van  the ZR tables answer here when the edition is named (zr2 or zr25)\n"},
    {"ara",
     "  3d6+3           two or more 6s show (6x2), only 1s show (ファンブル)\n"
     "  2d6+3>=10       dice, arithmetic and a check: (成功) or (失敗)\n",
     ""},
    {"mk",
     "  2d6+1           the best pair's sum, then the other pairs (6↓: 5↓:)\n"
     "  d66             two d6, the smaller first\n",
     ""},
    {"gg",
     "  2d10+3>=10      dice, arithmetic and a check: (成功) or (失敗)\n"
     "  2d              a count without sides rolls d10\n",
     ""},
    {"dx",
     "  10r10+3         dice pool: every 10 rolls again, <クリティカル> (3dx is 3r10)\n"
     "  10r8            criticals from 8 up\n"
     "  2d              a count without sides rolls d10\n",
     ""},
    {"pb",
     "  2d6+3           two 6s show (クリティカル), two 1s (ファンブル)\n",
     "  #衝動表2         urge table level 2, kept as experience in your counter\n"
     "  #Table pb URGE3  the same by word; #Make pb rolls urge values\n"},
    {"als", kPlainD6, ""},
    {"dd",
     "  d+5>=15         d alone is 1d20; a check: (成功) or (失敗)\n"
     "  2d              a count without sides rolls d20\n",
     ""},
    {"wb",
     "  3d10            only 1s show (ファンブル), all 10s (クリティカル), else (min:7) to (min:9)\n"
     "  d               one d10\n",
     ""},
    {"em",
     "  2d10+3          hit marks (A), (B), (C), (クリティカル), (ファンブル)\n",
     ""},
    {"ggwk",
     "  d               three d6 with the chinchiro marks (ヒフミ, ジゴロ, アラシ, の目)\n",
     ""},
    {"nw", kPlainD6, ""},
    {"db", kPlainD6, ""},
    {"tenka", kPlainD6, ""},
    {"ino", kPlainD6, ""},
    {"hm", kPlainD6, ""},
    {"snb", kPlainD6, ""},
    {"bb", kPlainD6, ""},
    {"gd", kPlainD6, ""},
    {"dh", kPlainD6, ""},
    {"sf", kPlainD6, ""},
    {"nc",
     "  2d10+1          the highest die plus 1, then the hit location or the failure; d alone is 1d10\n",
     ""},
    {"ae", kPlainD6, ""},
    {"coc",
     "  1d100<=65       (成功) or (失敗); (クリティカル) and (スペシャル) in bold\n",
     ""},
    {"dt",
     "  4d6+3           the best two dice in bold, then the whole sum; d alone is 2d6\n",
     "  #体力烙印       stamina brand; also #気力烙印, #体力バッドエンド\n"
     "  #Table dt hd    the tables by word (hd, md, down hp, be m)\n"},
    {"zr25",
     "  2d6+3>=10       two dice against 10; (１ゾロ) and (６ゾロ) in bold; d alone is 2d6\n"
     "  2d6@10          re-rolls while two dice reach 10, ending in (C)\n"
     "  r20+5@10        power table: rate 20, +5, critical at 10; also gr20, k20[10]\n",
     "  #バニッシュ表    banish table; also #宝物3, #穢れ表3, #経歴表5, #Up ZR2 5, #妖精A\n"
     "  #Table zr25 tr A2  the rulebook's tables by word (van, tr, $$, trap, live 3, ...)\n"},
}};

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
  return out;
}

// How #link shows a player's counter in the mode.
const char* LinkExample(int mode) {
  if (zr2::IsZRFamily(mode)) return "アリス(10), TARO(3) 合計：13";
  if (mode == zr2::kModeParasiteBlood) return "アリス(30Exp)";
  return "アリス(10%), TARO(3%)";
}

}  // namespace

std::optional<std::string> ModeHelp(int mode) {
  if (mode < 1 || mode >= static_cast<int>(kTexts.size())) return std::nullopt;
  const ModeText& text = kTexts[mode];
  std::string help = ToUtf8(zr2::ModeName(mode)) + " (#mode " + text.alias + ")\n";
  help += "Rolls:\n";
  help += text.rolls;
  help += "  3r10  3c10  4s8#1  2d6**3  any mode: pool, distinct numbers, pairs, three rolls\n";
  help += "Tables:\n";
  help += text.tables;
  help += "  #お嬢様         any mode; choice[赤,青,黄] picks one, # 。かのはとさ is # 2d6+3 in kana\n";
  help += "Counters and links:\n";
  help += "  #CNT 3          add to your counter (#cdef 10 sets your default, #cput applies it)\n";
  help += std::string("  #link           join the channel's list and show it: ") + LinkExample(mode) + "\n";
  help += "  #move NAME      take over NAME's link; #link_start resets the list and the counters\n";
  return help;
}

std::optional<std::string> ModeHelpForAlias(std::string_view aliasUtf8) {
  const icu::UnicodeString alias = icu::UnicodeString::fromUTF8(
      icu::StringPiece(aliasUtf8.data(), static_cast<int32_t>(aliasUtf8.size())));
  const std::u16string text(alias.getBuffer(), static_cast<size_t>(alias.length()));
  return ModeHelp(zr2::ParseModeAlias(text));
}

}  // namespace zr2chat
