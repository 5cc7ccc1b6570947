// What a client of the public v2 dice API sends when it switches servers unchanged: the API's own
// ids of our games, base URLs ending in "/", chat messages of several lines, repeats, the texts
// bots read, POST bodies beside queries, and JSON fields of the wrong type.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "Cases.h"
#include "TestService.h"

namespace {

using Json = nlohmann::json;
using zr2::test::ForEachCase;

struct Reply {
  int status = 0;
  Json body;
};

Reply Read(const httplib::Result& result) {
  if (!result) {
    ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
    return {};
  }
  const Json body = Json::parse(result->body, nullptr, false);
  EXPECT_FALSE(body.is_discarded()) << result->body;
  return {result->status, body};
}

std::string Encode(const std::string& text) { return httplib::detail::encode_query_param(text); }

class DropIn : public httptest::SharedService<DropIn> {
 protected:
  static httplib::Headers Dice(const std::string& dice) {
    return dice.empty() ? httplib::Headers{} : httplib::Headers{{"X-ZR2-Test-Dice", dice}};
  }
  static Reply Get(const std::string& path, const std::string& dice = "") {
    return Read(service_->Client().Get(path, Dice(dice)));
  }
  static Reply Roll(const std::string& system, const std::string& command, const std::string& dice = "",
                    const std::string& extra = "") {
    return Get("/v2/game_system/" + system + "/roll?command=" + Encode(command) + extra, dice);
  }
  // As chat bots send it: a JSON body.
  static Reply Post(const std::string& system, const Json& body, const std::string& dice = "") {
    return Read(service_->Client().Post("/v2/game_system/" + system + "/roll", Dice(dice), body.dump(),
                                        "application/json"));
  }
};

TEST_F(DropIn, TheApisIdsNameOurGamesInAnyCase) {
  struct Case {
    const char* apiId;
    const char* ours;
  };
  const Case cases[] = {
      {"DoubleCross", "DX"},    {"Cthulhu", "CoC"},      {"ShinobiGami", "SNB"},    {"MeikyuKingdom", "MK"},
      {"Nechronica", "nc"},     {"ParasiteBlood", "PB"}, {"DetatokoSaga", "dt"},    {"EmbryoMachine", "EM"},
      {"Alshard", "ALS"},       {"AssaultEngine", "ae"}, {"DarkBlaze", "DBZ"},      {"TenkaRyouran", "TENKA"},
      {"HuntersMoon", "HM"},    {"Gundog", "GD"},        {"Arianrhod", "ARA"},      {"NightWizard", "NW"},
      {"WaresBlade", "WB"},
  };
  ForEachCase(cases, &Case::apiId, [](const Case& c) {
    std::string lower = c.apiId, upper = c.apiId;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const std::string& id : {std::string(c.apiId), lower, upper}) {
      SCOPED_TRACE(id);
      const Reply info = Get("/v2/game_system/" + id);
      EXPECT_EQ(info.status, 200) << info.body;
      EXPECT_EQ(info.body["id"], c.ours);
    }
    // Rolls under the API's id play our game, secret ones too.
    const Reply roll = Roll(c.apiId, "S#1+2");
    EXPECT_EQ(roll.body["text"], "1+2 = 3") << roll.body;
    EXPECT_EQ(roll.body["secret"], true);
  });
  // Other editions are other games; and the list names each game once, by our id.
  for (const char* other : {"Cthulhu7th", "NightWizard3rd", "BeastBindTrinity", "GundogZero", "DoubleCross2"})
    EXPECT_EQ(Get("/v2/game_system/" + std::string(other)).body["reason"], "unsupported game system") << other;
  std::set<std::string> ids;
  const Reply list = Get("/v2/game_system");
  for (const Json& system : list.body["game_system"]) ids.insert(system["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 28u);
  EXPECT_EQ(ids.count("DoubleCross") + ids.count("Cthulhu"), 0u);
  // The rolls of a game under its API id are its own: a pool in the double-cross system.
  EXPECT_EQ(Roll("DoubleCross", "2r10", "10:3 10:5").body["text"], Roll("DX", "2r10", "10:3 10:5").body["text"]);
}

TEST_F(DropIn, RepeatedSlashesReadAsOne) {
  for (const char* path : {"/v2//game_system", "//v2/version", "/v2//game_system//ZR2", "/v2//game_system/ZR2//roll?command=%231%2B2"}) {
    const Reply reply = Get(path);
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
  }
  EXPECT_EQ(Get("/v2/game_system/ZR2//roll?command=%231%2B2").body["text"], "1+2 = 3");
}

TEST_F(DropIn, TheFirstLineIsTheCommandAndTheRestItsComment) {
  struct Case {
    const char* name;
    const char* command;
    int status;
    const char* expected;  // the text, or the refusal's reason
  };
  const Case cases[] = {
      {"LF", "#1+2\nmy attack", 200, "1+2 = 3"},
      {"CR LF, three lines", "#1+2\r\nfirst\r\nsecond", 200, "1+2 = 3"},
      {"a blank comment line", "#1+2\n\n", 200, "1+2 = 3"},
      {"nothing before the break", "\n#1+2", 400, "unsupported command"},
      {"a tab", "#1+2\tx", 400, "unsupported command"},
      {"a CR alone", "#1+2\rx", 400, "unsupported command"},
      {"a control character in the comment", "#1+2\nx\x01", 400, "unsupported command"},
  };
  ForEachCase(cases, &Case::name, [](const Case& c) {
    for (const Reply& reply : {Roll("ZR2", c.command), Post("ZR2", {{"command", c.command}})}) {
      EXPECT_EQ(reply.status, c.status) << reply.body;
      EXPECT_EQ(reply.body[c.status == 200 ? "text" : "reason"], c.expected);
    }
  });
}

TEST_F(DropIn, RepeatsRollOncePerLineInEverySystem) {
  struct Case {
    const char* name;
    const char* system;
    const char* command;
    const char* dice;
    const char* text;
    bool success, failure, secret;
  };
  const Case cases[] = {
      {"x3 in ZR2", "ZR2", "x3 2d6", "6:1 6:2 6:3 6:4 6:5 6:6", "2d6 = [1,2] = 3\n2d6 = [3,4] = 7\n2d6 = [5,6] = 11",
       false, false, false},
      {"rep2 judged apart", "DiceBot", "rep2 2d6>=7", "6:1 6:1 6:6 6:6",
       "(2D6>=7) ＞ 2[1,1] ＞ 2 ＞ 失敗\n(2D6>=7) ＞ 12[6,6] ＞ 12 ＞ 成功", true, true, false},
      {"REPEAT in any case", "DX", "REPEAT2 #1+1", "", "1+1 = 2\n1+1 = 2", false, false, false},
      {"a secret repeat", "DoubleCross", "Sx2 #2+2", "", "2+2 = 4\n2+2 = 4", false, false, true},
      {"x1 for a bot's own table", "DiceBot", "x1 1D6", "6:4", "(1D6) ＞ 4", false, false, false},
  };
  ForEachCase(cases, &Case::name, [](const Case& c) {
    const Reply reply = Roll(c.system, c.command, c.dice);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body["text"], c.text);
    EXPECT_EQ(reply.body["success"], c.success);
    EXPECT_EQ(reply.body["failure"], c.failure);
    EXPECT_EQ(reply.body["secret"], c.secret);
    if (*c.dice != '\0') {
      EXPECT_EQ(reply.body["test_dice_problem"], "");
      // Every die of every roll, in order.
      Json faces = Json::array();
      for (const Json& die : reply.body["rands"]) faces.push_back(die["value"]);
      std::string scripted;
      for (const Json& face : faces) scripted += (scripted.empty() ? "6:" : " 6:") + face.dump();
      EXPECT_EQ(scripted, c.dice);
    }
  });
  // Clients ask the pattern whether a line is for the server.
  const std::regex pattern(Get("/v2/game_system/DX").body["command_pattern"].get<std::string>(), std::regex::icase);
  for (const char* command : {"x3 2d6", "Sx3 2d6", "repeat3 2d10", "REP2 #1"})
    EXPECT_TRUE(std::regex_search(command, pattern)) << command;
  // A hundred at most; a repeat never changes a room, with a room or without.
  EXPECT_EQ(Roll("ZR2", "x100 #1").status, 200);
  EXPECT_EQ(Roll("ZR2", "x101 #1").body["reason"], "unsupported command");
  EXPECT_EQ(Roll("ZR2", "x0 #1").body["reason"], "unsupported command");
  EXPECT_EQ(Roll("ZR2", "x2 #CNT 1").body["reason"], "room required");
  EXPECT_EQ(Roll("ZR2", "x2 #CNT 1", "", "&room=repeats").body["reason"], "unsupported command");
  EXPECT_EQ(Roll("ZR2", "#CNT 1", "", "&room=repeats").body["text"], "1 （カウンタ：0→1）");
}

TEST_F(DropIn, TheGenericSystemAnswersInTheApisUsualForm) {
  struct Case {
    const char* command;
    const char* dice;
    const char* text;
  };
  const Case cases[] = {
      {"2d6+1", "6:3 6:4", "(2D6+1) ＞ 7[3,4]+1 ＞ 8"},
      {"2d6+3>=10", "6:4 6:5", "(2D6+3>=10) ＞ 9[4,5]+3 ＞ 12 ＞ 成功"},
      {"1d100<=70", "100:71", "(1D100<=70) ＞ 71 ＞ 失敗"},
      {"1D6", "6:4", "(1D6) ＞ 4"},
      // The library draws the d4 first.
      {"1d6+1d4-1", "4:3 6:2", "(1D6+1D4-1) ＞ 2+3-1 ＞ 4"},
      // Answers that are no sum of dice keep their own form.
      {"choice[a,b]", "2:2", "[2]b"},
  };
  ForEachCase(cases, &Case::command, [](const Case& c) {
    const Reply reply = Roll("DiceBot", c.command, c.dice);
    EXPECT_EQ(reply.body["text"], c.text) << reply.body;
    EXPECT_EQ(reply.body["test_dice_problem"], "");
  });
  // Our own systems keep their texts.
  EXPECT_EQ(Roll("ZR2", "2d6+1", "6:3 6:4").body["text"], "2d6+1 = [3,4]+1 = 8");
}

TEST_F(DropIn, DrawsReportTheNumbersShown) {
  // Three different numbers out of ten: the script still gives the places drawn, 10, 9 and 8 wide
  // (the third, then the first of the rest, then the last), and rands the numbers they picked.
  const Reply reply = Roll("DiceBot", "3c10", "10:3 9:1 8:8");
  EXPECT_EQ(reply.body["test_dice_problem"], "");
  EXPECT_EQ(reply.body["text"], "3c10 = [2,1,9] = 12");
  EXPECT_EQ(reply.body["rands"], Json::parse(R"([{"kind":"normal","sides":10,"value":2},
      {"kind":"normal","sides":10,"value":1},{"kind":"normal","sides":10,"value":9}])"));
}

TEST_F(DropIn, BodyWinsOverQueryAndTheLastOfEqualKeys) {
  httplib::Client client = service_->Client();
  const std::string path = "/v2/game_system/ZR2/roll";
  EXPECT_EQ(Read(client.Post(path + "?command=%231%2B1", "command=%232%2B2", "application/x-www-form-urlencoded"))
                .body["text"],
            "2+2 = 4");
  EXPECT_EQ(Get(path + "?command=%231%2B1&command=%233%2B3").body["text"], "3+3 = 6");
  EXPECT_EQ(Read(client.Post(path, "command=%231%2B1&command=%234%2B4", "application/x-www-form-urlencoded"))
                .body["text"],
            "4+4 = 8");
}

TEST_F(DropIn, AJsonFieldOfTheWrongTypeIsRefused) {
  struct Case {
    const char* name;
    Json body;
    const char* field;
  };
  const Case cases[] = {
      {"a number for the room", {{"command", "#CNT 1"}, {"room", 5}}, "room"},
      {"null for the room", {{"command", "#CNT 1"}, {"room", nullptr}}, "room"},
      {"a list for the command", {{"command", {"2d6"}}}, "command"},
      {"a number for the nick", {{"command", "2d6"}, {"nick", 7}}, "nick"},
  };
  ForEachCase(cases, &Case::name, [](const Case& c) {
    const Reply reply = Post("ZR2", c.body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body["reason"], "invalid JSON");
    EXPECT_EQ(reply.body["field"], c.field);
  });
  const Reply table = Read(service_->Client().Post("/v2/original_table", Json({{"table", 1}}).dump(), "application/json"));
  EXPECT_EQ(table.status, 400);
  EXPECT_EQ(table.body["field"], "table");
  // Fields nobody reads may be anything.
  EXPECT_EQ(Post("ZR2", {{"command", "#1+1"}, {"extra", 1}}).body["text"], "1+1 = 2");
}

TEST_F(DropIn, AnOriginalTableAnswersWithAWideMarkAndTrimmedRows) {
  const std::string table = "寿司表\n1D2\n1:  マグロ  \n2:\tイカ\t\n";
  const Reply reply =
      Read(service_->Client().Post("/v2/original_table", Dice("2:1"), "table=" + Encode(table), "application/x-www-form-urlencoded"));
  EXPECT_EQ(reply.body["text"], "寿司表(1) ＞ マグロ");
  // A table of 96 KB, as the usual server takes.
  std::string big = "大きな表\n1D100\n";
  for (int value = 1; value <= 100; ++value) big += std::to_string(value) + ":" + std::string(960, 'a') + "\n";
  const Reply large = Read(service_->Client().Post("/v2/original_table", Json({{"table", big}}).dump(), "application/json"));
  EXPECT_EQ(large.status, 200) << large.body;
}

}  // namespace
