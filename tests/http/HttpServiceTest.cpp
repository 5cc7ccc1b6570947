// zr2chat --http over loopback: the server runs as a child on a copy of the library in a folder of
// the test's own. Most tests use a test build of the program whose requests can script their dice
// (header X-ZR2-Test-Dice); one server runs as shipped.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "Cases.h"
#include "IrcTestNetwork.h"
#include "TestService.h"

namespace {

using zr2::test::ForEachCase;
using irctest::Clock;
using irctest::Process;
using irctest::TempFolder;
using Json = nlohmann::json;
using namespace std::chrono_literals;

using httptest::Connection;
using httptest::Service;

// The body as JSON; a failure when it is not.
Json Body(const httplib::Result& result) {
  // A false result means no HTTP answer came at all. It is reported as a failure, and a null JSON
  // goes back in place of a body.
  if (!result) {
    ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
    return Json();
  }
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
  // With allow_exceptions set to false, malformed text gives a discarded value instead of a throw,
  // so the failure can print the body that came.
  Json body = Json::parse(result->body, nullptr, false);
  EXPECT_FALSE(body.is_discarded()) << result->body;
  return body;
}

// Percent-encodes text for a query value or a path segment, so signs such as +, # and @ reach the
// server as typed.
std::string Encode(const std::string& text) { return httplib::detail::encode_query_param(text); }

// The fixture's tests reach a server of the scripted build through service_, which comes from
// SharedService.
class ScriptedService : public httptest::SharedService<ScriptedService> {
 protected:

  // The dice header is sent only when dice is not empty; without it the server draws its own dice.
  // extra is appended as it stands, so it must already be encoded and begin with &. For example,
  // Roll("ZR2", "2d6+3") asks for /v2/game_system/ZR2/roll?command=2d6%2B3.
  static httplib::Result Roll(const std::string& system, const std::string& command, const std::string& dice = "",
                              const std::string& extra = "") {
    httplib::Headers headers;
    if (!dice.empty()) headers.emplace("X-ZR2-Test-Dice", dice);
    return service_->Client().Get("/v2/game_system/" + system + "/roll?command=" + Encode(command) + extra, headers);
  }

};

TEST_F(ScriptedService, VersionAndGameSystemsHaveTheirShape) {
  httplib::Client client = service_->Client();
  const Json version = Body(client.Get("/v2/version"));
  ASSERT_TRUE(version.is_object());
  EXPECT_TRUE(version["api"].is_string());
  EXPECT_EQ(version["bcdice"], "3");  // the library's own version line says ver.3

  const Json list = Body(client.Get("/v2/game_system"));
  ASSERT_TRUE(list["game_system"].is_array());
  const Json& systems = list["game_system"];
  ASSERT_EQ(systems.size(), 28u);  // the library's and the generic DiceBot
  std::set<std::string> ids;
  for (size_t i = 0; i < systems.size(); ++i) {
    const Json& system = systems[i];
    ASSERT_EQ(system.size(), 3u) << system;
    ASSERT_TRUE(system["id"].is_string() && system["name"].is_string() && system["sort_key"].is_string()) << system;
    EXPECT_TRUE(ids.insert(system["id"]).second) << system;
    if (i > 0) {
      // The comparison is strict, so two systems with equal sort keys also fail here.
      EXPECT_LT(systems[i - 1]["sort_key"].get<std::string>(), system["sort_key"].get<std::string>());
    }
    // Readings are hiragana (digits and the point of an edition aside).
    // (DiceBot's key starts with * to come first, as clients expect.)
    const icu::UnicodeString key = icu::UnicodeString::fromUTF8(system["sort_key"].get<std::string>());
    // For DiceBot the check starts at index 1 to skip its leading *. Every other key is checked
    // from its first UTF-16 unit, and each unit must be a hiragana from ぁ to ゖ, a digit 0 to 9, or
    // a point.
    for (int32_t k = system["id"] == "DiceBot" ? 1 : 0; k < key.length(); ++k)
      EXPECT_TRUE([](char16_t c) { return (c >= u'ぁ' && c <= u'ゖ') || (c >= u'0' && c <= u'9') || c == u'.'; }(key[k]))
          << system;

    // Each listed id is fetched on its own, and its info must repeat the id, name and sort_key
    // that the list gave.
    const Json info = Body(client.Get("/v2/game_system/" + Encode(system["id"])));
    EXPECT_EQ(info["ok"], true);
    EXPECT_EQ(info["id"], system["id"]);
    EXPECT_EQ(info["name"], system["name"]);
    EXPECT_EQ(info["sort_key"], system["sort_key"]);
    EXPECT_TRUE(info["command_pattern"].is_string());
    EXPECT_FALSE(info["help_message"].get<std::string>().empty()) << system;
  }
  EXPECT_TRUE(ids.contains("ZR2") && ids.contains("ZR25") && ids.contains("DX") && ids.contains("CoC"));
  // Any alias names its game system; the answer gives the id.
  EXPECT_EQ(Body(client.Get("/v2/game_system/dx3"))["id"], "DX");
}

TEST_F(ScriptedService, CommandPatternsMatchWhatTheModeAnswers) {
  httplib::Client client = service_->Client();
  // The pattern is compiled case-insensitive. regex_search below finds a match anywhere in the
  // text, so the pattern itself must hold its anchors; "x2d6" is the test of that.
  const auto pattern = [&](const std::string& id) {
    return std::regex(Body(client.Get("/v2/game_system/" + id))["command_pattern"].get<std::string>(),
                      std::regex::ECMAScript | std::regex::icase);
  };
  const std::regex zr2 = pattern("ZR2"), dx = pattern("DX");
  for (const char* command : {"2d6+3>=10", "r20+5@10", "R20", "gr10", "k20[10]", "3r10", "d", "d66", "#ver", "#CNT 3",
                              "choice[a,b]", "# 。かのはとさ", "bot !dice_off", "(1+2)d6", "1d100<=65"})
    EXPECT_TRUE(std::regex_search(command, zr2)) << command;
  for (const char* command : {"hello", "dice please", "ok", "ready?", "x2d6"})
    EXPECT_FALSE(std::regex_search(command, zr2)) << command;
  EXPECT_FALSE(std::regex_search("d+3", dx));  // no count for a bare d in this mode
  EXPECT_TRUE(std::regex_search("2d10", dx));
  // Every example of a mode's help ("  COMMAND  what it does") is a command of the mode.
  const Json systems = Body(client.Get("/v2/game_system"));
  // Every system in the list is checked, not only the ones named above.
  for (const Json& system : systems["game_system"]) {
    const Json info = Body(client.Get("/v2/game_system/" + Encode(system["id"])));
    const std::regex mode(info["command_pattern"].get<std::string>(), std::regex::ECMAScript | std::regex::icase);
    std::istringstream help(info["help_message"].get<std::string>());
    for (std::string line; std::getline(help, line);) {
      if (!line.starts_with("  ")) continue;
      // The example runs from after the two-space indent up to the next double blank. If no double
      // blank follows, find gives npos, npos - 2 still exceeds the length, and substr takes the
      // rest of the line. For example, "  2D6  roll two" gives "2D6".
      const std::string example = line.substr(2, line.find("  ", 2) - 2);
      EXPECT_TRUE(std::regex_search(example, mode)) << system["id"] << ": " << example;
    }
  }
}

// dice is both the script that is sent and the rands expected back, as sides:value pairs separated
// by blanks. text is the exact text answer expected.
struct FlagCase {
  const char* system;
  const char* command;
  const char* dice;
  const char* text;
  bool success, failure, critical, fumble;
};

TEST_F(ScriptedService, FlagsFollowTheLibrarysJudgementAndRandsListEveryDie) {
  // A critical pair in the rate and @10 rolls calls for a further pair, so those cases script four
  // dice. A roll can be critical or a fumble with or without success or failure, as the flags
  // show.
  const FlagCase cases[] = {
      {"ZR2", "2d6+3>=10", "6:4 6:5", "2d6+3 = [4,5]+3 = 12 >= 10(成功)", true, false, false, false},
      {"ZR2", "2d6+3>=10", "6:1 6:3", "2d6+3 = [1,3]+3 = 7 >= 10(失敗)", false, true, false, false},
      {"ZR2", "2d6+3", "6:6 6:6", "2d6+3 = [6,6](６ゾロ)+3 = 15", false, false, true, false},
      {"ZR2", "2d6+3>=10", "6:1 6:1", "2d6+3 = [1,1](１ゾロ)+3 = 5 >= 10(失敗)", false, true, false, true},
      {"ZR2", "r20+5@10", "6:1 6:1", "Rate20+5@10 = [1,1]<自動的失敗>", false, true, false, true},
      {"ZR2", "r20@10", "6:5 6:6 6:3 6:2", "Rate20@10 = [5,6:9][3,2:3]<クリティカル> = 12", false, false, true, false},
      {"ZR2", "2d6@10", "6:5 6:6 6:4 6:2", "2d6@10 = [5,6][4,2](C) = 17", false, false, true, false},
      {"CoC", "1d100<=50", "100:3", "1d100 = [3] = 3 <= 50(クリティカル)", true, false, true, false},
      {"PB", "2d6", "6:1 6:1", "2d6 = [1,1] = 2(ファンブル)", false, false, false, true},
  };
  // The middle lambda labels each case with its system and command.
  ForEachCase(cases, [](const FlagCase& c) { return std::string(c.system) + " " + c.command; }, [&](const FlagCase& c) {
    const Json body = Body(Roll(c.system, c.command, c.dice));
    ASSERT_EQ(body["ok"], true) << body;
    std::set<std::string> fields;
    for (const auto& [key, value] : body.items()) fields.insert(key);
    // The scripted build answers with exactly these fields, test_dice_problem included; the
    // shipped build leaves that field out.
    EXPECT_EQ(fields, (std::set<std::string>{"ok", "text", "secret", "success", "failure", "critical", "fumble",
                                             "rands", "bold_text", "full_text", "lines_left_out", "rolls",
                                             "test_dice_problem"}));
    EXPECT_EQ(body["test_dice_problem"], "");
    EXPECT_EQ(body["text"], c.text);
    EXPECT_EQ(body["secret"], false);
    EXPECT_EQ(body["success"], c.success);
    EXPECT_EQ(body["failure"], c.failure);
    EXPECT_EQ(body["critical"], c.critical);
    EXPECT_EQ(body["fumble"], c.fumble);
    std::string dice;
    // The script is rebuilt from rands in the same sides:value form. Equality shows that every
    // scripted die was drawn and listed, in order, and that no other die was.
    for (const Json& rand : body["rands"]) {
      EXPECT_EQ(rand.size(), 3u);
      EXPECT_EQ(rand["kind"], "normal");
      dice += (dice.empty() ? "" : " ") + std::to_string(rand["sides"].get<int>()) + ":" +
              std::to_string(rand["value"].get<int>());
    }
    EXPECT_EQ(dice, c.dice);
  });
}

TEST_F(ScriptedService, RandsAreTheDiceOfTheText) {
  for (int i = 0; i < 20; ++i) {
    const Json body = Body(Roll("ZR2", "2d6+3>=10"));
    std::smatch match;
    const std::string text = body["text"];
    // The two faces are read from the text's first bracket. The regex takes only 1 to 6, so a face
    // outside that range fails here.
    ASSERT_TRUE(std::regex_search(text, match, std::regex(R"(^2d6\+3 = \[([1-6]),([1-6])\])"))) << text;
    ASSERT_EQ(body["rands"].size(), 2u) << body;
    EXPECT_EQ(body["rands"][0]["value"], std::stoi(match[1]));
    EXPECT_EQ(body["rands"][1]["value"], std::stoi(match[2]));
    // With a >= target every roll is judged one way or the other, so success is the opposite of
    // failure.
    EXPECT_EQ(body["success"], !body["failure"].get<bool>());
  }
}

TEST_F(ScriptedService, TextDropsTheFrameAndJoinsLines) {
  // 2d6**2 repeats the roll twice, and text puts each result on a line of its own.
  const Json two = Body(Roll("ZR2", "2d6**2", "6:1 6:2 6:3 6:4"));
  EXPECT_EQ(two["text"], "2d6 = [1,2] = 3\n2d6 = [3,4] = 7");
  // Bold stays in the page's field only.
  const Json bold = Body(Roll("ZR2", "2d6", "6:6 6:6"));
  EXPECT_EQ(bold["text"], "2d6 = [6,6](６ゾロ) = 12");
  // \x02 is the IRC bold control character. It is stripped from text and kept only in bold_text.
  EXPECT_EQ(bold["bold_text"], "2d6 = [6,6]\x02(６ゾロ)\x02 = 12");
  // Several entries: a table through Calc, the choice.
  EXPECT_EQ(Body(Roll("ZR2", "choice[赤,青,黄]", "3:2"))["text"], "[2]青");
  EXPECT_EQ(Body(Roll("ZR2", "#1+2"))["text"], "1+2 = 3");
}

// Each roll of a repeat carries its own dice and judgement, and an answer its full text beside the
// form a chat gets, with the count of lines that form left out.
TEST_F(ScriptedService, AnswersCarryEachRollAndTheFullText) {
  const Json kOneOne = Json::parse(R"([{"kind":"normal","sides":6,"value":1},{"kind":"normal","sides":6,"value":1}])");
  const Json kThreeFour = Json::parse(R"([{"kind":"normal","sides":6,"value":3},{"kind":"normal","sides":6,"value":4}])");
  std::string dice;
  // Ten pairs are scripted, the one at index 3 a pair of ones, so only that roll fumbles.
  // substr(1) drops the leading blank of the joined script.
  for (int i = 0; i < 10; ++i) dice += i == 3 ? " 6:1 6:1" : " 6:3 6:4";
  const Json ten = Body(Roll("ZR2", "2d6**10", dice.substr(1)));
  ASSERT_EQ(ten["rolls"].size(), 10u) << ten;
  EXPECT_EQ(ten["fumble"], true);  // the whole keeps the judgement of any of its rolls
  for (size_t i = 0; i < 10; ++i) {
    const Json& roll = ten["rolls"][i];
    EXPECT_EQ(roll["text"], i == 3 ? "2d6 = [1,1](１ゾロ) = 2" : "2d6 = [3,4] = 7") << i;
    EXPECT_EQ(roll["fumble"], i == 3) << i;
    EXPECT_EQ(roll["rands"], i == 3 ? kOneOne : kThreeFour) << i;
  }
  // Ten short lines fit what a chat line holds, so full_text equals text and nothing is left out.
  EXPECT_EQ(ten["full_text"], ten["text"]);
  EXPECT_EQ(ten["lines_left_out"], 0);

  // The API's own repeat: one roll each, judged apart; a plain answer is one roll of its own.
  const Json three = Body(Roll("ZR2", "x3 2d6", "6:1 6:1 6:3 6:4 6:6 6:6"));
  ASSERT_EQ(three["rolls"].size(), 3u) << three;
  EXPECT_EQ(three["rolls"][0]["fumble"], true);
  EXPECT_FALSE(three["rolls"][1]["fumble"].get<bool>() || three["rolls"][1]["critical"].get<bool>());
  EXPECT_EQ(three["rolls"][2]["critical"], true);
  EXPECT_EQ(three["rolls"][1]["rands"], kThreeFour);
  // A plain answer's rolls is a single entry holding its own text, flags and rands.
  const Json choice = Body(Roll("ZR2", "choice[赤,青,黄]", "3:2"));
  EXPECT_EQ(choice["rolls"], Json::parse(R"([{"text":"[2]青","success":false,"failure":false,"critical":false,
      "fumble":false,"rands":[{"kind":"normal","sides":3,"value":2}]}])"));

  // A draw's roll shows the faces the player sees, ten-sided, as the answer's rands do.
  const Json draw = Body(Roll("DiceBot", "3c10", "10:3 9:1 8:8"));
  ASSERT_EQ(draw["rolls"].size(), 1u);
  EXPECT_EQ(draw["rolls"][0]["rands"], Json::parse(R"([{"kind":"normal","sides":10,"value":2},
      {"kind":"normal","sides":10,"value":1},{"kind":"normal","sides":10,"value":9}])"));
  EXPECT_EQ(draw["rolls"][0]["text"], draw["text"]);

  // Splits a JSON string into its lines, with no line breaks kept.
  const auto lines = [](const Json& text) {
    std::vector<std::string> list;
    std::istringstream in(text.get<std::string>());
    for (std::string line; std::getline(in, line);) list.push_back(line);
    return list;
  };
  // Rows past what a chat line holds: the chat form counts them, the full text has every one.
  const Json rows = Body(Roll("ZR2", "#経歴表100"));
  const std::vector<std::string> chat = lines(rows["text"]), full = lines(rows["full_text"]);
  ASSERT_EQ(full.size(), 101u) << rows;
  const int leftOut = rows["lines_left_out"];
  EXPECT_GT(leftOut, 0);
  // The lines before the notice are the first lines of full_text, so chat lines minus one, plus
  // leftOut, gives the full count. For example, 20 chat lines and 101 full lines mean leftOut is
  // 82.
  EXPECT_EQ(chat.back(), "（ほか" + std::to_string(leftOut) + "行は長すぎるため省略）");
  EXPECT_EQ(chat.size() - 1 + static_cast<size_t>(leftOut), full.size());
  EXPECT_EQ(std::vector<std::string>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(chat.size() - 1)),
            std::vector<std::string>(chat.begin(), chat.end() - 1));
  // Effects the chat form drops for their length are in the full text.
  const Json boost = Body(Roll("ZR2", "#Table zr2 boost 30"));
  // This table shortens within its text instead: the chat form ends with a notice that all 18
  // effects were dropped, lines_left_out stays 0, and full_text has more lines and no 省略.
  EXPECT_TRUE(boost["text"].get<std::string>().ends_with("（効果は長すぎるため18件とも省略）")) << boost;
  EXPECT_EQ(boost["full_text"].get<std::string>().find("省略"), std::string::npos) << boost;
  EXPECT_GT(lines(boost["full_text"]).size(), lines(boost["text"]).size());
  EXPECT_EQ(boost["lines_left_out"], 0);
}

// Rooms and nicks are fields of their own down to the entries, so blanks in them are kept.
TEST_F(ScriptedService, RoomsAndNicksMayHoldBlanks) {
  // A counter belongs to a room and a nick together. "my table" with "taro yamada" goes from 0 to
  // 3 to 5, while a change of nick or of room starts another counter at 0.
  EXPECT_EQ(Body(Roll("ZR2", "#CNT 3", "", "&room=my%20table&nick=taro%20yamada"))["text"], "3 （カウンタ：0→3）");
  EXPECT_EQ(Body(Roll("ZR2", "#CNT 2", "", "&room=my%20table&nick=taro%20yamada"))["text"], "2 （カウンタ：3→5）");
  EXPECT_EQ(Body(Roll("ZR2", "#CNT 1", "", "&room=my%20table&nick=taro"))["text"], "1 （カウンタ：0→1）");
  EXPECT_EQ(Body(Roll("ZR2", "#CNT 1", "", "&room=my&nick=taro%20yamada"))["text"], "1 （カウンタ：0→1）");
  // #ver names the room as a # channel, blank included.
  const std::string inRoom = Body(Roll("ZR2", "#ver", "", "&room=my%20table"))["text"];
  EXPECT_NE(inRoom.find("(現在：#my table = "), std::string::npos) << inRoom;
  // Outside the rooms, the answer names no channel of the service's own.
  const std::string outside = Body(Roll("ZR2", "#ver"))["text"];
  EXPECT_NE(outside.find("(現在：ルームなし = "), std::string::npos) << outside;
  // Without a room the answer reads ルームなし and shows no web: channel.
  EXPECT_EQ(outside.find("web:"), std::string::npos) << outside;
}

TEST_F(ScriptedService, ErrorsAreJsonWithTheirCodes) {
  httplib::Client client = service_->Client();
  // Checks the status and the JSON error body together: ok must be false and reason a fixed
  // string.
  const auto expect = [](const httplib::Result& result, int status, const std::string& reason) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, status) << result->body;
    const Json body = Body(result);
    EXPECT_EQ(body["ok"], false);
    EXPECT_EQ(body["reason"], reason);
  };
  expect(Roll("NOPE", "2d6"), 400, "unsupported game system");
  expect(client.Get("/v2/game_system/NOPE"), 400, "unsupported game system");
  expect(Roll("ZR2", "hello"), 400, "unsupported command");
  expect(Roll("ZR2", ""), 400, "unsupported command");
  expect(client.Get("/v2/game_system/ZR2/roll"), 400, "unsupported command");
  // A control character in the command is refused as an unsupported command, not as invalid input.
  expect(Roll("ZR2", "2d6\x02"), 400, "unsupported command");
  // Without a room, nothing may change a channel's settings.
  for (const char* command : {"#mode dx", "#ｍｏｄｅ dx", "#CNT 3", "#count 3", "#cdef 10", "#cput", "#link",
                              "#link_start", "#move taro", "#遭遇表登録 3 4", "bot !dice_off"})
    expect(Roll("ZR2", command), 400, "room required");
  // The urge table keeps its results in the player's counter.
  for (const char* command : {"#衝動表2", "#Table pb URGE3"}) expect(Roll("PB", command), 400, "room required");
  // Blanks may stand inside a room or nick, not at its ends.
  expect(Roll("ZR2", "2d6", "", "&room=a%20"), 400, "invalid room");
  expect(Roll("ZR2", "2d6", "", "&room=%E3%80%80a"), 400, "invalid room");
  expect(Roll("ZR2", "2d6", "", "&nick=%20a"), 400, "invalid nick");
  // The service's own channels, in any case, width or sign.
  for (const char* room : {"%26web:ZR2", "%26WEB:ZR2", "%26Web%3Azr2", "web:ZR2", "%23%26web:ZR2", "!web:DX",
                           "%EF%BC%86%EF%BD%97%EF%BD%85%EF%BD%82%EF%BC%9AZR2", "%26%E3%80%80web:ZR2"})
    expect(Roll("ZR2", "2d6", "", std::string("&room=") + room), 400, "invalid room");
  // A line break inside a nick is refused.
  expect(Roll("ZR2", "2d6", "", "&nick=a%0Ab"), 400, "invalid nick");
  // Bytes that are not valid UTF-8 are refused both in a GET query and in a POST form body.
  expect(client.Get("/v2/game_system/ZR2/roll?command=2d6%FF"), 400, "invalid UTF-8");
  expect(client.Post("/v2/game_system/ZR2/roll", "command=%C3%28", "application/x-www-form-urlencoded"), 400,
         "invalid UTF-8");
  expect(client.Post("/v2/game_system/ZR2/roll", "{\"command\":", "application/json"), 400, "invalid JSON");
  // A body one byte over 1 MiB (1 << 20 is 1048576) draws 413.
  expect(client.Post("/v2/game_system/ZR2/roll", std::string((1 << 20) + 1, 'a'), "text/plain"), 413, "request too large");
  // A request target of more than 16400 bytes draws 414, with the same JSON body as the other
  // errors.
  expect(client.Get("/v2/game_system/ZR2/roll?command=" + std::string(16400, 'a')), 414, "request URI too long");
  // A path that matches no route answers 404, in JSON too.
  expect(client.Get("/v3/anything"), 404, "not found");
}

// %2B in the form body is a plus, while the JSON body carries it raw. Both reach the same command,
// and the dice header works for POST as it does for GET.
TEST_F(ScriptedService, PostTakesFormsAndJson) {
  httplib::Client client = service_->Client();
  httplib::Headers dice = {{"X-ZR2-Test-Dice", "6:2 6:3"}};
  const Json form = Body(client.Post("/v2/game_system/ZR2/roll", dice, "command=2d6%2B1", "application/x-www-form-urlencoded"));
  EXPECT_EQ(form["text"], "2d6+1 = [2,3]+1 = 6");
  const Json json = Body(client.Post("/v2/game_system/ZR2/roll", dice, R"({"command":"2d6+1"})", "application/json"));
  EXPECT_EQ(json["text"], "2d6+1 = [2,3]+1 = 6");
}

// Settings last from one request to the next: table1's counter goes from 0 to 3 to 5, and a nick
// in the same room starts its own counter.
TEST_F(ScriptedService, ARoomKeepsItsSettingsAcrossRequests) {
  EXPECT_EQ(Body(Roll("ZR2", "#CNT 3", "", "&room=table1"))["text"], "3 （カウンタ：0→3）");
  EXPECT_EQ(Body(Roll("ZR2", "#CNT 2", "", "&room=table1"))["text"], "2 （カウンタ：3→5）");
  EXPECT_EQ(Body(Roll("ZR2", "#CNT 2", "", "&room=table1&nick=hanako"))["text"], "2 （カウンタ：0→2）");
  EXPECT_EQ(Body(Roll("ZR2", "#CNT 1", "", "&room=%23table2"))["text"], "1 （カウンタ：0→1）");
  // The game system of the URL is the one played in the room.
  EXPECT_EQ(Body(Roll("ZR2", "#mode dx", "", "&room=table1"))["text"],
            "モードを[ゼファーレルム2.0()] から [ダブルクロス(dx)]に変更しました。");
  // After #mode dx the URL still decides the game. Under DX "2d" rolls ten-sided dice, and under
  // ZR2 the same command rolls six-sided ones, each summing 3 and 4 to 7.
  EXPECT_EQ(Body(Roll("DX", "2d", "10:3 10:4", "&room=table1"))["text"], "2d = [3,4] = 7");
  EXPECT_EQ(Body(Roll("ZR2", "2d", "6:3 6:4", "&room=table1"))["text"], "2d = [3,4] = 7");
  // Every room is a "#" channel, whatever sign it starts with.
  EXPECT_EQ(Body(Roll("ZR2", "bot !dice_off", "", "&room=%26lobby"))["text"], "#&lobbyでのダイスボットをOFFにしました。");
  // A room can switch its bot off and on; off, nothing answers.
  EXPECT_EQ(Body(Roll("ZR2", "bot !dice_off", "", "&room=table3"))["text"], "#table3でのダイスボットをOFFにしました。");
  // While the bot is off in a room, even a plain roll is refused as an unsupported command.
  EXPECT_EQ(Body(Roll("ZR2", "2d6", "", "&room=table3"))["reason"], "unsupported command");
  EXPECT_EQ(Body(Roll("ZR2", "bot !dice_on", "", "&room=table3"))["ok"], true);
  // The rooms' settings are written to the exported Vellum.ini, where table1 appears as the
  // section [#table1].
  EXPECT_NE(service_->Exported("Vellum.ini").find("[#table1]"), std::string::npos);
}

// Eight clients each send 25 rolls on threads of their own, so all 200 must come back ok.
TEST_F(ScriptedService, ConcurrentClientsAllGetAnswers) {
  std::atomic<int> answered = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&] {
      httplib::Client client = service_->Client();
      for (int i = 0; i < 25; ++i) {
        // %2B and %40 encode the + and @ of r20+5@10.
        const auto result = client.Get("/v2/game_system/ZR2/roll?command=r20%2B5%4010");
        if (result && result->status == 200 && Json::parse(result->body)["ok"] == true) ++answered;
      }
    });
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(answered, 200);
}

// The page must load nothing from elsewhere: there are no absolute http or https links, and its
// CSP allows connections only to its own origin.
TEST_F(ScriptedService, ThePageIsSelfContained) {
  const auto result = service_->Client().Get("/");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(result->get_header_value("Content-Security-Policy").find("connect-src 'self'"), std::string::npos);
  EXPECT_EQ(result->body.find("http://"), std::string::npos);
  EXPECT_EQ(result->body.find("https://"), std::string::npos);
  EXPECT_NE(result->body.find("/v2/game_system"), std::string::npos);
}

TEST(SlowService, ASlowClientIsCutAfterTheRequestTimeout) {
  Service service(ZR2_CHAT_SCRIPTED, {"--http-request-timeout", "1"});
  ASSERT_NE(service.Port(), 0) << service.Log();
  Connection slow(service.Port());
  ASSERT_TRUE(slow.Connected());
  ASSERT_TRUE(slow.Send("GET /v2/version HTTP/1.1\r\nHost: x\r\n"));  // and never the blank line
  // With a one-second request timeout the header is never finished, so the server must answer 408
  // with a JSON body and close. 15s leaves room well beyond that.
  EXPECT_TRUE(slow.Closes(15s)) << "the server kept the connection open";
  const std::string& answer = slow.Unread();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 408")) << answer;
  EXPECT_NE(answer.find(R"({"ok":false,"reason":"request timeout"})"), std::string::npos) << answer;
  // Meanwhile others were served.
  EXPECT_EQ(Body(service.Client().Get("/v2/version"))["bcdice"], "3");
}

// The shipped build ignores X-ZR2-Test-Dice and omits test_dice_problem. With no --http-cors,
// Access-Control-Allow-Origin is *.
TEST(ShippedService, IgnoresTestDiceAndAllowsAnyOriginOrTheGivenOneOnly) {
  Service plain(ZR2_CHAT);
  ASSERT_NE(plain.Port(), 0) << plain.Log();
  httplib::Client client = plain.Client();
  const auto roll = client.Get("/v2/game_system/ZR2/roll?command=2d6", {{"X-ZR2-Test-Dice", "6:6 6:6"}, {"Origin", "https://x.example"}});
  const Json body = Body(roll);
  EXPECT_FALSE(body.contains("test_dice_problem"));
  EXPECT_EQ(body["rands"].size(), 2u);  // the shipped service logs its draws too
  EXPECT_EQ(roll->get_header_value("Access-Control-Allow-Origin"), "*");

  // With --http-cors set, the given origin is echoed back, and a preflight OPTIONS answers 204
  // with POST among the allowed methods.
  Service cors(ZR2_CHAT, {"--http-cors", "https://table.example"});
  ASSERT_NE(cors.Port(), 0) << cors.Log();
  httplib::Client other = cors.Client();
  const auto answer = other.Get("/v2/version", {{"Origin", "https://table.example"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), "https://table.example");
  const auto preflight = other.Options("/v2/game_system/ZR2/roll", {{"Origin", "https://table.example"},
                                                                     {"Access-Control-Request-Method", "POST"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
}

TEST(StoppingService, FinishesTheRequestInFlightThenExits) {
  Service service(ZR2_CHAT_SCRIPTED);
  ASSERT_NE(service.Port(), 0) << service.Log();
  Connection client(service.Port());
  ASSERT_TRUE(client.Connected());
  const std::string body = "command=2d6%2B1";
  // The 100 Continue shows the server holds the request, its header read, before the stop begins.
  ASSERT_TRUE(client.Send("POST /v2/game_system/ZR2/roll HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                          "Expect: 100-continue\r\nX-ZR2-Test-Dice: 6:1 6:2\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 5)));
  // The server has read the header and asked for the body, so the request is in flight before the
  // stop.
  ASSERT_EQ(client.Read().status, 100);
  // Stop runs on a thread of its own because it waits up to 10s for the child to exit. It must
  // return 0 while this thread goes on feeding the request.
  std::thread stop([&] { EXPECT_EQ(service.Server().Stop(SIGTERM, 10s), 0); });
  // The rest of the body comes once the server is stopping.
  EXPECT_TRUE(service.WaitForLog("zr2chat: stopping")) << service.Log();
  EXPECT_TRUE(client.Send(body.substr(5)));
  // The request asked for Connection: close, so the server closes once it has sent the answer.
  EXPECT_TRUE(client.Closes(15s));
  const std::string answer = client.Unread();
  stop.join();
  EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
  EXPECT_NE(answer.find("2d6+1 = [1,2]+1 = 4"), std::string::npos) << answer;
  // The stopped line shows the process reached its own end after serving the request.
  EXPECT_NE(service.Log().find("zr2chat: stopped"), std::string::npos) << service.Log();
}

}  // namespace
