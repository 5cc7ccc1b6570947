#include "tables/TreasureTables.h"

#include <array>
#include <iterator>

#include "tables/RowCounts.h"
#include "text/DataOverlay.h"

namespace zr2 {
namespace {

struct DropLine {
  bool known;
  std::u16string_view table;
  int position;
  std::u16string_view name;
  int price;
  std::u16string_view rule;
  int et;
};

constexpr DropLine kDropLines[] = {
#include "treasure_drop.inc"
};

struct DropTableShape {
  char16_t letter;
  int rows;
};
constexpr std::array<DropTableShape, 12> kDropShapes = {{{u'A', 72}, {u'B', 36}, {u'C', 36}, {u'D', 36}, {u'E', 36},
                                                         {u'F', 36}, {u'G', 12}, {u'H', 12}, {u'I', 12}, {u'J', 12},
                                                         {u'K', 12}, {u'L', 24}}};
constexpr int kDropRows = 336;

constexpr int FirstBadDropLine() {
  if (std::size(kDropLines) != kDropRows) return static_cast<int>(std::size(kDropLines));
  int line = 0;
  for (const DropTableShape& shape : kDropShapes)
    for (int position = 1; position <= shape.rows; ++position, ++line) {
      const DropLine& l = kDropLines[line];
      if (l.table.size() != 1 || l.table[0] != shape.letter || l.position != position) return line;
    }
  return -1;
}
static_assert(FirstBadDropLine() == -1, "data/treasure_drop.tsv breaks the table layout");

const DataTable<DropLine, 6> kDropData(kDropLines,
#include "treasure_drop.keys.inc"
);

constexpr DropOption kStats[] = {{u"器用", -1}, {u"敏捷", -1}, {u"筋力", -1}, {u"知力", -1}};
constexpr DropOption kFiveColours[] = {{u"赤", -1}, {u"緑", -1}, {u"黒", -1}, {u"白", -1}, {u"金", -1}};
constexpr DropOption kFourColours[] = {{u"赤", -1}, {u"緑", -1}, {u"黒", -1}, {u"白", -1}};
constexpr DropOption kArmourSizes[] = {{u"6", 6120}, {u"3", 2120}};

const DropExtraRoll kExtras[] = {
    {u'A', 6, kStats},
    {u'A', 19, kStats},
    {u'A', 44, {}, 1, u"x", u"", 400},
    {u'B', 12, kFiveColours},
    {u'B', 13, kFourColours},
    {u'C', 35, {}, 2, u"", u"回", 500},
    {u'D', 12, kArmourSizes},
    {u'J', 2, kFiveColours},
    {u'J', 11, {}, 1, u"", u"回", 6000},
};

struct ScenarioLine {
  bool known;
  std::u16string_view list;
  int roll;
  std::u16string_view text;
};
constexpr ScenarioLine kScenarioLines[] = {
#include "scenario_treasure.inc"
};

struct ArenaLine {
  bool known;
  int d6;
  int multiplier;
  std::u16string_view text;
};
constexpr ArenaLine kArenaLines[] = {
#include "arena_prizes.inc"
};
static_assert(std::size(kArenaLines) == 6, "data/arena_prizes.tsv needs six rows");

struct MedalLine {
  bool known;
  int highest;  // -1: no limit
  std::u16string_view text;
};
constexpr MedalLine kMedalLines[] = {
#include "medals.inc"
};
static_assert(std::size(kMedalLines) > 0 && kMedalLines[std::size(kMedalLines) - 1].highest == -1,
              "data/medals.tsv must end with an open row");

struct BonusLine {
  bool known;
  int number;
  std::u16string_view effect;
};
constexpr BonusLine kBonusLines[] = {
#include "damage_bonus.inc"
};

const DataTable<ScenarioLine, 3> kScenarioData(kScenarioLines,
#include "scenario_treasure.keys.inc"
);
const DataTable<ArenaLine, 3> kArenaData(kArenaLines,
#include "arena_prizes.keys.inc"
);
const DataTable<MedalLine, 2> kMedalData(kMedalLines,
#include "medals.keys.inc"
);
const DataTable<BonusLine, 2> kBonusData(kBonusLines,
#include "damage_bonus.keys.inc"
);

}  // namespace

std::vector<TreasureDropRow> TreasureDropTable(DataView& data, char16_t letter) {
  size_t start = 0;
  for (const DropTableShape& shape : kDropShapes) {
    if (shape.letter == letter) {
      std::vector<TreasureDropRow> rows;
      for (const DropLine& l : kDropData.Rows(data).subspan(start, static_cast<size_t>(shape.rows)))
        rows.push_back({l.known, {l.name, l.price, l.rule == u"-" ? std::u16string_view() : l.rule, l.et}});
      return rows;
    }
    start += static_cast<size_t>(shape.rows);
  }
  return {};
}

const DropExtraRoll* TreasureDropExtra(char16_t table, int position) {
  for (const DropExtraRoll& extra : kExtras)
    if (extra.table == table && extra.position == position) return &extra;
  return nullptr;
}

std::optional<ScenarioTreasureRow> ScenarioTreasure(DataView& data, std::u16string_view list, int roll) {
  for (const ScenarioLine& line : kScenarioData.Rows(data))
    if (line.list == list && line.roll == roll) return ScenarioTreasureRow{line.known, line.text};
  return std::nullopt;
}

ArenaPrize ArenaPrizeRow(DataView& data, int d6) {
  for (const ArenaLine& line : kArenaData.Rows(data))
    if (line.d6 == d6) return {line.multiplier, line.text};
  return {0, {}};
}

std::u16string_view MedalText(DataView& data, long long sum) {
  for (const MedalLine& line : kMedalData.Rows(data))
    if (line.highest < 0 || sum <= line.highest) return line.text;
  return {};
}

std::u16string_view DamageBonusEffect(DataView& data, int number) {
  for (const BonusLine& line : kBonusData.Rows(data))
    if (line.number == number && line.effect != u"-") return line.effect;
  return {};
}

std::vector<TableRowCount> TreasureDropRowCounts(DataView& data) {
  std::vector<TableRowCount> counts;
  for (const DropLine& line : kDropData.Rows(data))
    CountTableRow(counts, u"トレジャードロップ表" + std::u16string(line.table), line.known, !line.name.empty());
  for (const ScenarioLine& line : kScenarioData.Rows(data)) CountTableRow(counts, line.list, line.known);
  for (const ArenaLine& line : kArenaData.Rows(data)) CountTableRow(counts, u"ミストキャッスル闘技場の宝物", line.known);
  for (const MedalLine& line : kMedalData.Rows(data)) CountTableRow(counts, u"勲章表", line.known);
  for (const BonusLine& line : kBonusData.Rows(data)) CountTableRow(counts, u"ダメージボーナス表", line.known);
  return counts;
}

}  // namespace zr2
