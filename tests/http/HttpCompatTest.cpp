// The web service as the clients of the public v2 dice API call it: their request forms, the
// answers' fields and codes, the generic game system, secret rolls, tables the client brings, and
// what a client switching servers sends unchanged.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "Cases.h"
#include "TestService.h"

namespace {

using Json = nlohmann::json;
using httptest::Service;
using zr2::test::ForEachCase;

struct Reply {
  int status = 0;
  Json body;
  httplib::Headers headers;
};

Reply Read(const httplib::Result& result) {
  if (!result) {
    ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
    return {};
  }
  const Json body = Json::parse(result->body, nullptr, false);
  EXPECT_FALSE(body.is_discarded()) << result->body;
  return {result->status, body, result->headers};
}

std::string Encode(const std::string& text) { return httplib::detail::encode_query_param(text); }

std::set<std::string> Fields(const Json& body) {
  std::set<std::string> fields;
  for (const auto& [key, value] : body.items()) fields.insert(key);
  return fields;
}

class CompatService : public httptest::SharedService<CompatService> {
 protected:
  static httplib::Client Client() { return service_->Client(); }
  static httplib::Headers Dice(const std::string& dice) {
    return dice.empty() ? httplib::Headers{} : httplib::Headers{{"X-ZR2-Test-Dice", dice}};
  }
  static Reply Get(const std::string& path, const std::string& dice = "") { return Read(Client().Get(path, Dice(dice))); }
  static Reply Roll(const std::string& system, const std::string& command, const std::string& dice = "",
                    const std::string& extra = "") {
    return Get("/v2/game_system/" + system + "/roll?command=" + Encode(command) + extra, dice);
  }
  // As chat bots send it: a JSON body.
  static Reply PostJson(const std::string& system, const Json& body, const std::string& dice = "") {
    return Read(Client().Post("/v2/game_system/" + system + "/roll", Dice(dice), body.dump(), "application/json"));
  }
  static Reply Table(const std::string& table, const std::string& dice = "") {
    return Read(Client().Post("/v2/original_table", Dice(dice), "table=" + Encode(table),
                              "application/x-www-form-urlencoded"));
  }
};

TEST_F(CompatService, VersionAdminAndTheGenericSystem) {
  Reply version = Get("/v2/version");
  EXPECT_EQ(Fields(version.body), (std::set<std::string>{"api", "bcdice"}));
  EXPECT_TRUE(std::regex_match(version.body["api"].get<std::string>(), std::regex(R"(\d+\.\d+\.\d+)"))) << version.body;
  // Not told who runs it: every field is there, empty.
  EXPECT_EQ(Get("/v2/admin").body, Json({{"name", ""}, {"url", ""}, {"email", ""}}));

  // DiceBot comes first (its sort key starts with *) and names the generic mode in every form.
  const Json list = Get("/v2/game_system").body["game_system"];
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0], Json({{"id", "DiceBot"}, {"name", "DiceBot"}, {"sort_key", "*たいすほつと"}}));
  Reply info = Get("/v2/game_system/DiceBot");
  EXPECT_EQ(Fields(info.body),
            (std::set<std::string>{"ok", "id", "name", "sort_key", "command_pattern", "help_message"}));
  EXPECT_EQ(info.body["id"], "DiceBot");
  // Only the generic id names the generic mode: an alias no system knows is still refused.
  EXPECT_EQ(Get("/v2/game_system/dicebot").body["id"], "DiceBot");
  EXPECT_EQ(Get("/v2/game_system/NoSuchGame").status, 400);
  EXPECT_EQ(Roll("NoSuchGame", "2d6").body["reason"], "unsupported game system");
}

struct RollCase {
  const char* command;
  const char* dice;
  const char* text;
};

TEST_F(CompatService, TheGenericSystemRollsPlainDiceArithmeticChecksAndChoice) {
  const RollCase cases[] = {
      {"2d6+3>=10", "6:4 6:5", "(2D6+3>=10) ＞ 9[4,5]+3 ＞ 12 ＞ 成功"},
      // Plain dice: two sixes or a d alone mean nothing special here.
      {"2d6", "6:6 6:6", "(2D6) ＞ 12[6,6] ＞ 12"},
      {"1d100<=70", "100:71", "(1D100<=70) ＞ 71 ＞ 失敗"},
      // Sums of dice as the API's clients read them: the total after the last ＞.
      {"2d6+1", "6:3 6:4", "(2D6+1) ＞ 7[3,4]+1 ＞ 8"},
      {"1D6", "6:4", "(1D6) ＞ 4"},
      {"1d6+1d4-1", "4:3 6:2", "(1D6+1D4-1) ＞ 2+3-1 ＞ 4"},  // the library draws the d4 first
      {"choice[a,b,c]", "3:3", "[3]c"},
      {"#1+2*3", "", "1+2*3 = 7"},
  };
  ForEachCase(cases, &RollCase::command, [](const RollCase& c) {
    Reply reply = Roll("DiceBot", c.command, c.dice);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body["text"], c.text);
    if (*c.dice != '\0') {
      EXPECT_EQ(reply.body["test_dice_problem"], "");
    }
  });
  EXPECT_EQ(Roll("DiceBot", "#1+2", "", "&room=generic").body["text"], "1+2 = 3");
  // The game modes keep the library's texts.
  EXPECT_EQ(Roll("ZR2", "2d6+1", "6:3 6:4").body["text"], "2d6+1 = [3,4]+1 = 8");
}

TEST_F(CompatService, EveryRequestFormCarriesTheCommand) {
  const std::string path = "/v2/game_system/DiceBot/roll";
  const httplib::Headers dice = Dice("100:70");
  httplib::MultipartFormDataItems multipart = {{"command", "1d100<=70", "", ""}, {"nick", "ken", "", ""}};
  struct Form {
    const char* name;
    httplib::Result result;
  };
  httplib::Client client = Client();
  Form forms[] = {
      // An "=" in a value need not be encoded: the value runs from the first "=" on.
      {"GET, = unencoded", client.Get(path + "?command=1d100<=70", dice)},
      {"GET, encoded", client.Get(path + "?command=" + Encode("1d100<=70"), dice)},
      {"POST form", client.Post(path, dice, "command=1d100%3C%3D70", "application/x-www-form-urlencoded")},
      {"POST form, = unencoded", client.Post(path, dice, "command=1d100<=70", "application/x-www-form-urlencoded")},
      {"POST multipart", client.Post(path, dice, multipart)},
      {"POST JSON", client.Post(path, dice, R"({"command":"1d100<=70"})", "application/json")},
  };
  ForEachCase(forms, &Form::name, [](const Form& form) {
    Reply reply = Read(form.result);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["text"], "(1D100<=70) ＞ 70 ＞ 成功");
    EXPECT_EQ(reply.body["success"], true);
    EXPECT_EQ(reply.body["rands"], Json::parse(R"([{"kind":"normal","sides":100,"value":70}])"));
  });
}

TEST_F(CompatService, ASecretRollIsTheSameRollMarkedSecret) {
  const RollCase cases[] = {
      {"2d6+1", "6:2 6:3", "2d6+1 = [2,3]+1 = 6"},
      {"choice[🍣,🍜]", "2:1", "[1]🍣"},
      {"r20@10", "6:1 6:2", "Rate20@10 = [1,2:1] = 1"},
  };
  ForEachCase(cases, &RollCase::command, [](const RollCase& c) {
    Reply open = Roll("ZR2", c.command, c.dice);
    EXPECT_EQ(open.body["text"], c.text);
    EXPECT_EQ(open.body["secret"], false);
    for (const char* mark : {"S", "s"}) {
      SCOPED_TRACE(mark);
      Reply secret = Roll("ZR2", mark + std::string(c.command), c.dice);
      EXPECT_EQ(secret.status, 200) << secret.body;
      EXPECT_EQ(secret.body["secret"], true);
      EXPECT_EQ(secret.body["text"], c.text);
      EXPECT_EQ(secret.body["rands"], open.body["rands"]);
      EXPECT_EQ(secret.body["test_dice_problem"], "");
    }
  });
  // S before nothing the library answers is still no command; S alone is not a secret of nothing.
  EXPECT_EQ(Roll("ZR2", "Shello").body["reason"], "unsupported command");
  EXPECT_EQ(Roll("ZR2", "S").body["reason"], "unsupported command");
  // A secret change of a channel still needs a room.
  EXPECT_EQ(Roll("ZR2", "S#CNT 3").body["reason"], "room required");
  EXPECT_EQ(Roll("ZR2", "S#CNT 3", "", "&room=secrets").body["text"], "3 （カウンタ：0→3）");
}

struct TableCase {
  const char* name;
  std::string table;
  const char* dice;
  const char* text;
};

TEST_F(CompatService, AnOriginalTableIsRolledWithItsDice) {
  const std::string drinks = "飲み物表\n1D6\n1:水\n2:緑茶\n3:麦茶\n4:コーラ\n5:オレンジジュース\n6:選ばれし者の知的飲料\n";
  std::string twoDice = "合計表\r\n2D6\r\n", d66 = "D66表\nD66\n", sorted = "昇順表\nD66S\n";
  for (int sum = 2; sum <= 12; ++sum) twoDice += std::to_string(sum) + ":合計" + std::to_string(sum) + "\r\n";
  for (int tens = 1; tens <= 6; ++tens)
    for (int units = 1; units <= 6; ++units) {
      const std::string value = std::to_string(tens * 10 + units);
      d66 += value + ":出目" + value + "\n";
      if (tens <= units) sorted += value + ":出目" + value + "\n";
    }
  const TableCase cases[] = {
      {"1D6", drinks, "6:6", "飲み物表(6) ＞ 選ばれし者の知的飲料"},
      {"2D6 with CR LF", twoDice, "6:3 6:4", "合計表(7) ＞ 合計7"},
      {"D66 as rolled", d66, "6:5 6:2", "D66表(52) ＞ 出目52"},
      {"D66S smaller first", sorted, "6:5 6:2", "昇順表(25) ＞ 出目25"},
      {"a written \\n breaks the line", "絵文字表\n1D2\n1:🍣\\n🍜\n2:café", "2:1", "絵文字表(1) ＞ 🍣\n🍜"},
  };
  ForEachCase(cases, &TableCase::name, [](const TableCase& c) {
    Reply reply = Table(c.table, c.dice);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Fields(reply.body), (std::set<std::string>{"ok", "text", "rands", "test_dice_problem"}));
    EXPECT_EQ(reply.body["ok"], true);
    EXPECT_EQ(reply.body["text"], c.text);
    EXPECT_EQ(reply.body["test_dice_problem"], "");
    EXPECT_EQ(reply.body["rands"].size(), std::string(c.dice).find(' ') == std::string::npos ? 1u : 2u);
  });
  // The same table as JSON and as multipart.
  httplib::Client client = Client();
  EXPECT_EQ(Read(client.Post("/v2/original_table", Dice("6:1"), Json({{"table", drinks}}).dump(), "application/json"))
                .body["text"],
            "飲み物表(1) ＞ 水");
  EXPECT_EQ(Read(client.Post("/v2/original_table", Dice("6:2"), httplib::MultipartFormDataItems{{"table", drinks, "", ""}}))
                .body["text"],
            "飲み物表(2) ＞ 緑茶");
}

TEST_F(CompatService, AMalformedTableIsRefusedNamingItsLine) {
  struct Case {
    const char* name;
    const char* table;
    int line;
  };
  const Case cases[] = {
      {"no title", "\n1D6\n1:a", 1},
      {"no dice line", "表", 2},
      {"dice it cannot roll", "表\n1D0\n1:a", 2},
      {"a row without a value", "表\n1D2\n1:a\nb", 4},
      {"a value the dice never give", "表\n1D2\n1:a\n2:b\n3:c", 5},
      {"a value twice", "表\n1D2\n1:a\n1:b\n2:c", 4},
      {"a value without a row", "表\n1D3\n1:a\n3:c", 2},
      {"nothing at all", "", 1},
  };
  ForEachCase(cases, &Case::name, [](const Case& c) {
    Reply reply = Table(c.table);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body["ok"], false);
    EXPECT_EQ(reply.body["reason"], "unsupported table");
    EXPECT_EQ(reply.body["line"], c.line) << reply.body;
    EXPECT_TRUE(reply.body["detail"].is_string());
  });
  Reply get = Get("/v2/original_table");
  EXPECT_EQ(get.status, 405);
}

TEST_F(CompatService, AnyUnicodeTextRollsButNamesStayInTheStoresCodePage) {
  EXPECT_EQ(Roll("DiceBot", "choice[🍣,🍜]", "2:2").body["text"], "[2]🍜");
  EXPECT_EQ(Roll("ZR2", "choice[café,thé]", "2:1").body["text"], "[1]café");
  // A comment in any script: the roll answers.
  EXPECT_EQ(Roll("ZR2", "2d6 café 🍵 ☕", "6:1 6:2").body["text"], "2d6 = [1,2] = 3");
  // An answer is fitted to the host's line, a character outside its code page counting its UTF-8
  // bytes: 260 four-byte emoji would fit as 260 one-byte substitutes, but not as UTF-8.
  std::string sushi;
  for (int i = 0; i < 260; ++i) sushi += "🍣";
  Reply cut = Roll("ZR2", "choice[" + sushi + ",x]", "2:1", "&room=long&nick=ken");
  const std::string text = cut.body["text"];
  EXPECT_TRUE(text.starts_with("[1]🍣") && text.ends_with("…")) << text;
  const size_t lineBytes = std::string("NOTICE #long :ken -> ").size() + text.size();
  EXPECT_LE(lineBytes, 1023u);
  EXPECT_GT(lineBytes, 1000u);
  // Names go into the settings: outside the code page they are refused, not stored as garbage.
  EXPECT_EQ(Roll("ZR2", "2d6", "", "&nick=" + Encode("🍣")).body["reason"], "invalid nick");
  EXPECT_EQ(Roll("ZR2", "#CNT 1", "", "&room=" + Encode("卓🍣")).body["reason"], "invalid room");
  EXPECT_EQ(Roll("ZR2", "#CNT 1", "", "&room=" + Encode("卓1")).body["text"], "1 （カウンタ：0→1）");
}

TEST_F(CompatService, AnyPageMayCallTheApiByDefault) {
  httplib::Client client = Client();
  const httplib::Headers origin = {{"Origin", "http://127.0.0.1:1"}};
  for (const char* path : {"/v2/version", "/v2/game_system/ZR2/roll?command=2d6", "/v2/game_system/NOPE", "/v2/nothing"}) {
    const auto result = client.Get(path, origin);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), "*") << path;
  }
  const auto preflight = client.Options("/v2/original_table", {{"Origin", "http://127.0.0.1:1"},
                                                               {"Access-Control-Request-Method", "POST"},
                                                               {"Access-Control-Request-Headers", "content-type"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos);
  // The page is no API answer.
  EXPECT_FALSE(client.Get("/")->has_header("Access-Control-Allow-Origin"));
}

TEST(CompatServiceFlags, AdminIsWhatTheFlagsSayAndNoneTakesCorsAway) {
  Service service(ZR2_CHAT, {"--http-admin-name", "Ken", "--http-admin-url", "https://dice.example/terms",
                             "--http-admin-email", "ken@dice.example", "--http-cors", "none"});
  ASSERT_NE(service.Port(), 0) << service.Log();
  httplib::Client client = service.Client();
  const auto admin = client.Get("/v2/admin", {{"Origin", "https://x.example"}});
  EXPECT_EQ(Read(admin).body,
            Json({{"name", "Ken"}, {"url", "https://dice.example/terms"}, {"email", "ken@dice.example"}}));
  EXPECT_FALSE(admin->has_header("Access-Control-Allow-Origin"));
  const auto preflight = client.Options("/v2/version", {{"Origin", "https://x.example"},
                                                        {"Access-Control-Request-Method", "GET"}});
  ASSERT_TRUE(preflight);
  EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin"));
}

// What a client switching servers unchanged sends: the API's own ids of our games, base URLs
// ending in "/", chat messages of several lines, repeats, POST bodies beside queries, JSON
// fields of the wrong type.

TEST_F(CompatService, TheApisIdsNameOurGamesInAnyCase) {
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

TEST_F(CompatService, RepeatedSlashesReadAsOne) {
  for (const char* path : {"/v2//game_system", "//v2/version", "/v2//game_system//ZR2", "/v2//game_system/ZR2//roll?command=%231%2B2"}) {
    const Reply reply = Get(path);
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
  }
  EXPECT_EQ(Get("/v2/game_system/ZR2//roll?command=%231%2B2").body["text"], "1+2 = 3");
}

TEST_F(CompatService, TheFirstLineIsTheCommandAndTheRestItsComment) {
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
    for (const Reply& reply : {Roll("ZR2", c.command), PostJson("ZR2", {{"command", c.command}})}) {
      EXPECT_EQ(reply.status, c.status) << reply.body;
      EXPECT_EQ(reply.body[c.status == 200 ? "text" : "reason"], c.expected);
    }
  });
}

TEST_F(CompatService, RepeatsRollOncePerLineInEverySystem) {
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
  // A repeat as long as a body may be is read in one pass.
  EXPECT_EQ(PostJson("ZR2", {{"command", "Sx2 " + std::string(900000, 'a')}}).body["reason"], "unsupported command");
  EXPECT_EQ(Roll("ZR2", "x2 #CNT 1").body["reason"], "room required");
  EXPECT_EQ(Roll("ZR2", "x2 #CNT 1", "", "&room=repeats").body["reason"], "unsupported command");
  EXPECT_EQ(Roll("ZR2", "#CNT 1", "", "&room=repeats").body["text"], "1 （カウンタ：0→1）");
}

TEST_F(CompatService, DrawsReportTheNumbersShown) {
  // Three different numbers out of ten: the script still gives the places drawn, 10, 9 and 8 wide
  // (the third, then the first of the rest, then the last), and rands the numbers they picked.
  const Reply reply = Roll("DiceBot", "3c10", "10:3 9:1 8:8");
  EXPECT_EQ(reply.body["test_dice_problem"], "");
  EXPECT_EQ(reply.body["text"], "3c10 = [2,1,9] = 12");
  EXPECT_EQ(reply.body["rands"], Json::parse(R"([{"kind":"normal","sides":10,"value":2},
      {"kind":"normal","sides":10,"value":1},{"kind":"normal","sides":10,"value":9}])"));
}

TEST_F(CompatService, BodyWinsOverQueryAndTheLastOfEqualKeys) {
  httplib::Client client = Client();
  const std::string path = "/v2/game_system/ZR2/roll";
  EXPECT_EQ(Read(client.Post(path + "?command=%231%2B1", "command=%232%2B2", "application/x-www-form-urlencoded"))
                .body["text"],
            "2+2 = 4");
  EXPECT_EQ(Get(path + "?command=%231%2B1&command=%233%2B3").body["text"], "3+3 = 6");
  EXPECT_EQ(Read(client.Post(path, "command=%231%2B1&command=%234%2B4", "application/x-www-form-urlencoded"))
                .body["text"],
            "4+4 = 8");
}

TEST_F(CompatService, AJsonFieldOfTheWrongTypeIsRefused) {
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
    const Reply reply = PostJson("ZR2", c.body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body["reason"], "invalid JSON");
    EXPECT_EQ(reply.body["field"], c.field);
  });
  const Reply table = Read(Client().Post("/v2/original_table", Json({{"table", 1}}).dump(), "application/json"));
  EXPECT_EQ(table.status, 400);
  EXPECT_EQ(table.body["field"], "table");
  // Fields nobody reads may be anything.
  EXPECT_EQ(PostJson("ZR2", {{"command", "#1+1"}, {"extra", 1}}).body["text"], "1+1 = 2");
}

TEST_F(CompatService, AnOriginalTableAnswersWithAWideMarkAndTrimmedRows) {
  const std::string table = "寿司表\n1D2\n1:  マグロ  \n2:\tイカ\t\n";
  const Reply reply =
      Read(Client().Post("/v2/original_table", Dice("2:1"), "table=" + Encode(table), "application/x-www-form-urlencoded"));
  EXPECT_EQ(reply.body["text"], "寿司表(1) ＞ マグロ");
  // A table of 96 KB, as the usual server takes.
  std::string big = "大きな表\n1D100\n";
  for (int value = 1; value <= 100; ++value) big += std::to_string(value) + ":" + std::string(960, 'a') + "\n";
  const Reply large = Read(Client().Post("/v2/original_table", Json({{"table", big}}).dump(), "application/json"));
  EXPECT_EQ(large.status, 200) << large.body;
}

}  // namespace
