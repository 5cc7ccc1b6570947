// The web service as the clients of the public v2 dice API call it: their request forms, the
// answers' fields and codes, the generic game system, secret rolls and tables the client brings.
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

}  // namespace
