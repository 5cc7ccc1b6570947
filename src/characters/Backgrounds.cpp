#include "characters/Backgrounds.h"

#include <algorithm>
#include <string_view>

#include "characters/BirthTables.h"
#include "dice/Arithmetic.h"
#include "host/EntryFrame.h"
#include "host/ReplyPaging.h"
#include "text/IntegerText.h"
#include "text/TextSearch.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// No reply shows more rows than this; rows past it are not drawn but counted in a last line, which
// the reply's cut adds to its own count of rows left out.
constexpr int kMostRowsDrawn = static_cast<int>(kReplyCapacity);

std::u16string NotDrawn(int count) {
  return count > kMostRowsDrawn ? u"\r\n" + LeftOutLine(static_cast<size_t>(count - kMostRowsDrawn)) : u"";
}

int DrawD66Position(GameCall& call) {
  const int tens = call.dice.Random(6);
  return 6 * tens + call.dice.Random(6);
}

std::u16string DrawBackgrounds(GameCall& call, std::u16string_view label, int count, int firstSet, int sets) {
  call.dice.Reseed();
  std::u16string text = u"【ＺＲ２　生まれ表(" + std::u16string(label) + FormatInteger(count) + u"個)】";
  for (int i = 0; i < std::min(count, kMostRowsDrawn); ++i) {
    const int set = firstSet + call.dice.Random(sets);
    text += u"\r\n" + BackgroundPhrase(call.data, set, DrawD66Position(call));
  }
  return text + NotDrawn(count);
}

}  // namespace

std::u16string BackgroundRows(GameCall& call, int count) { return DrawBackgrounds(call, u"経歴", count, 1, 4); }

std::u16string BackgroundRowsAll(GameCall& call, int count) { return DrawBackgrounds(call, u"蛮族対応 経歴", count, 1, 6); }

std::u16string BackgroundRowsBarbarian(GameCall& call, int count) { return DrawBackgrounds(call, u"蛮族のみ 経歴", count, 5, 2); }

std::u16string GeneralSkills(GameCall& call, int count) {
  if (count < 1) return {};
  std::u16string text = u"【ＺＲ２　一般技能表" + (count == 1 ? u"】" : u"(" + FormatInteger(count) + u"個)】");
  for (int i = 0; i < std::min(count, kMostRowsDrawn); ++i) {
    const int set = 1 + call.dice.Random(2);
    text += u"\r\n" + GeneralSkill(call.data, set, DrawD66Position(call));
  }
  return text + NotDrawn(count);
}

std::optional<Answer> BackgroundCommand(GameCall& call, std::u16string_view message) {
  struct Word {
    std::u16string_view word;
    std::u16string (*draw)(GameCall&, int);
  };
  static constexpr Word kWords[] = {{u"#経歴表", BackgroundRows},
                                    {u"#蛮族経歴表", BackgroundRowsAll},
                                    {u"#蛮族用経歴", BackgroundRowsAll},
                                    {u"#全経歴表", BackgroundRowsBarbarian}};
  for (const Word& word : kWords) {
    if (!StartsIgnoringCase(word.word, message)) continue;
    std::u16string rest(message);
    std::u16string count = NextToken(rest);
    count.erase(0, std::min(count.size(), word.word.size()));
    DropSuffix(count, u"回") || DropSuffix(count, u"個");
    if (count.empty()) return Answer::Text(word.draw(call, 3));
    if (const WholeNumber n = ReadWholeNumber(count)) return Answer::Text(word.draw(call, n.value));
  }
  return std::nullopt;
}

}  // namespace zr2
