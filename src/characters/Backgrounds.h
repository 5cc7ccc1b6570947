// Background (経歴) and general skill tables.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/GameCall.h"
#include "host/EntryFrame.h"

namespace zr2 {

// Each writes its heading, then count rows, one per line. No text can carry more rows than the
// reply buffer has bytes, so no more than that many are drawn.
std::u16string BackgroundRows(GameCall& call, int count);           // sets 1-4
std::u16string BackgroundRowsAll(GameCall& call, int count);        // sets 1-6
std::u16string BackgroundRowsBarbarian(GameCall& call, int count);  // sets 5-6
std::u16string GeneralSkills(GameCall& call, int count);            // empty below 1

// The entry's work on its message: "#経歴表5", "#蛮族経歴表", "#全経歴表".
std::optional<Answer> BackgroundCommand(GameCall& call, std::u16string_view message);

}  // namespace zr2
