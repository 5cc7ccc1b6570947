// zr2chat --http and where its rooms are kept: a database it cannot open, a change the database
// cannot take, and rooms and the service's own channels across a restart.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "IrcTestNetwork.h"
#include "TestService.h"

namespace {

using httptest::Service;
using Json = nlohmann::json;
using namespace std::chrono_literals;

struct Answer {
  int status = 0;
  Json body;
};

Answer Roll(Service& service, const std::string& system, const std::string& query) {
  httplib::Client client = service.Client();
  client.set_read_timeout(30, 0);
  const auto result = client.Get("/v2/game_system/" + system + "/roll?" + query);
  if (!result) return {};
  return {result->status, Json::parse(result->body, nullptr, false)};
}

TEST(RoomStore, ADatabaseThatCannotBeOpenedStopsTheStart) {
  irctest::TempFolder folder;
  const std::filesystem::path log = folder.Path() / "server.log";
  irctest::Process server({ZR2_CHAT_SCRIPTED, "--lib", ZR2_LIBRARY, "--http", "127.0.0.1:0", "--store",
                           "sqlite:" + (folder.Path() / "no-such-folder" / "rooms.sqlite3").string()},
                          log);
  EXPECT_EQ(server.Wait(10s), 1);
  const std::string printed = irctest::ReadFile(log);
  EXPECT_EQ(printed.find("serving"), std::string::npos) << printed;
  EXPECT_NE(printed.find("rooms.sqlite3"), std::string::npos) << printed;
}

// While another program holds the database for writing, a change is 503 (never 200, never counted),
// rolls that change nothing still answer, and all works again once it lets go.
TEST(RoomStore, AChangeTheDatabaseCannotTakeIs503) {
  Service service(ZR2_CHAT_SCRIPTED);
  ASSERT_NE(service.Port(), 0) << service.Log();
  EXPECT_EQ(Roll(service, "ZR2", "command=%23CNT%201&room=t").body["text"], "1 （カウンタ：0→1）");
  EXPECT_EQ(Roll(service, "ZR2", "command=2d6").status, 200);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((service.Library().parent_path() / "zr2rooms.sqlite3").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Answer busy = Roll(service, "ZR2", "command=%23CNT%201&room=t");
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.body["reason"], "store unavailable");
  EXPECT_EQ(Roll(service, "ZR2", "command=2d6").status, 200);
  // A game system's own channel gets its mode when first played: that too waits for the database.
  EXPECT_EQ(Roll(service, "DX", "command=2d").status, 503);
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  EXPECT_EQ(Roll(service, "ZR2", "command=%23CNT%201&room=t").body["text"], "1 （カウンタ：1→2）");
  EXPECT_EQ(Roll(service, "DX", "command=2d").status, 200);
}

// No room reaches the service's own channels, however it is spelt; what rooms change lasts over a
// restart, and the own channels are untouched after it.
TEST(RoomStore, RoomsAndTheServicesChannelsStayApartOverARestart) {
  Service service(ZR2_CHAT_SCRIPTED);
  ASSERT_NE(service.Port(), 0) << service.Log();
  for (const char* room : {"%26web:ZR2", "%26WEB:zr2", "web%3AZR2", "%EF%BC%86%EF%BD%97%EF%BD%85%EF%BD%82%EF%BC%9AZR2"})
    EXPECT_EQ(Roll(service, "ZR2", std::string("command=bot%20!dice_off&room=") + room).body["reason"], "invalid room")
        << room;
  EXPECT_EQ(Roll(service, "ZR2", "command=bot%20!dice_off&room=%26lobby").body["text"],
            "#&lobbyでのダイスボットをOFFにしました。");
  EXPECT_EQ(Roll(service, "ZR2", "command=%23CNT%205&room=table").body["text"], "5 （カウンタ：0→5）");

  service.Restart();
  ASSERT_NE(service.Port(), 0) << service.Log();
  EXPECT_EQ(Roll(service, "ZR2", "command=2d6").status, 200);
  EXPECT_EQ(Roll(service, "ZR2", "command=2d6&room=%26lobby").body["reason"], "unsupported command");
  EXPECT_EQ(Roll(service, "ZR2", "command=%23CNT%201&room=table").body["text"], "1 （カウンタ：5→6）");
}

// A player's character name stands in front of the lines the library writes; the answer's text
// is the roll alone, whatever the name.
TEST(RoomStore, TheCharacterNameIsCutFromTheText) {
  Service service(ZR2_CHAT_SCRIPTED);
  ASSERT_NE(service.Port(), 0) << service.Log();
  const std::filesystem::path folder = service.Folder() / "names", log = service.Folder() / "import.log";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Vellum.ini", std::ios::binary) << "[CharactersName]\r\nKEN=Ken the Bold\r\n";
  irctest::Process importer({ZR2_CHAT, "--lib", service.Library().string(), "--import-ini", folder.string()}, log);
  ASSERT_EQ(importer.Wait(10s), 0) << irctest::ReadFile(log);
  for (const char* room : {"", "&room=table"}) {
    const Answer answer = Roll(service, "ZR2", std::string("command=choice%5Ba%5D&nick=ken") + room);
    EXPECT_EQ(answer.body["text"], "[1]a") << room << answer.body.dump();
  }
  EXPECT_EQ(Roll(service, "ZR2", "command=choice%5Ba%5D&nick=taro").body["text"], "[1]a");
}

}  // namespace
