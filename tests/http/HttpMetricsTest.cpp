// What an operator sees of the web service: /healthz, the counters of /metrics as a roll, a refused
// request and a change the store cannot take move them, and the access log.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <sstream>

#include "IrcTestNetwork.h"
#include "TestService.h"

namespace {

using httptest::Service;

// "name{labels} value" lines of the Prometheus text format.
std::map<std::string, double> Metrics(Service& service) {
  httplib::Client client = service.Client();
  const auto result = client.Get("/metrics");
  std::map<std::string, double> values;
  if (!result || result->status != 200) return values;
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  std::istringstream lines(result->body);
  for (std::string line; std::getline(lines, line);) {
    const size_t blank = line.rfind(' ');
    if (line.empty() || line[0] == '#' || blank == std::string::npos) continue;
    values[line.substr(0, blank)] = std::stod(line.substr(blank + 1));
  }
  return values;
}

int Status(Service& service, const std::string& target) {
  httplib::Client client = service.Client();
  client.set_read_timeout(30, 0);
  const auto result = client.Get(target);
  return result ? result->status : 0;
}

TEST(Metrics, ARollARefusalAndAStoreErrorMoveTheirCounters) {
  irctest::TempFolder logs;
  Service service(ZR2_CHAT_SCRIPTED, {"--http-access-log", (logs.Path() / "access.log").string()});
  ASSERT_NE(service.Port(), 0) << service.Log();
  const std::string roll = "/v2/game_system/ZR2/roll";
  EXPECT_EQ(Status(service, "/healthz"), 200);
  EXPECT_EQ(Status(service, roll + "?command=2d6"), 200);
  EXPECT_EQ(Status(service, roll + "?command=%23CNT%201&room=t"), 200);
  EXPECT_EQ(Status(service, roll + "?command="), 400);
  // The clients before have closed their connections; the server may not have seen it yet.
  std::map<std::string, double> before = Metrics(service);
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       before["zr2chat_http_open_connections"] != 1 && std::chrono::steady_clock::now() < deadline;)
    before = Metrics(service);
  EXPECT_EQ(before["zr2chat_rolls_total"], 2);
  EXPECT_EQ(before["zr2chat_store_errors_total"], 0);
  EXPECT_EQ(before["zr2chat_http_requests_total{route=\"/healthz\",status=\"200\"}"], 1);
  EXPECT_EQ(before["zr2chat_http_requests_total{route=\"/v2/game_system/:id/roll\",status=\"200\"}"], 2);
  EXPECT_EQ(before["zr2chat_http_requests_total{route=\"/v2/game_system/:id/roll\",status=\"400\"}"], 1);
  EXPECT_EQ(before["zr2chat_http_request_duration_seconds_count"], 4);
  EXPECT_EQ(before["zr2chat_http_request_duration_seconds_bucket{le=\"+Inf\"}"], 4);
  EXPECT_EQ(before["zr2chat_http_open_connections"], 1);  // the one asking
  // The counter's change (and the room's mode, where it was not the game's already).
  const double changes = before["zr2chat_settings_changes_total"];
  EXPECT_GE(changes, 1);

  // Another program holds the database: the change is 503 and a store error, and no change.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((service.Library().parent_path() / "zr2rooms.sqlite3").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Status(service, roll + "?command=%23CNT%201&room=t"), 503);
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  std::map<std::string, double> after = Metrics(service);
  EXPECT_EQ(after["zr2chat_store_errors_total"], 1);
  EXPECT_EQ(after["zr2chat_settings_changes_total"], changes);
  EXPECT_EQ(after["zr2chat_rolls_total"], 2);
  EXPECT_EQ(after["zr2chat_http_requests_total{route=\"/v2/game_system/:id/roll\",status=\"503\"}"], 1);
  EXPECT_NE(service.Log().find("zr2chat: settings store: a change could not be made"), std::string::npos)
      << service.Log();

  // A line per answer in the access log, the client's target as it came.
  const std::string access = irctest::ReadFile(logs.Path() / "access.log");
  EXPECT_NE(access.find("\"GET /v2/game_system/ZR2/roll?command= HTTP/1.1\" 400 "), std::string::npos) << access;
  EXPECT_NE(access.find("\"GET /healthz HTTP/1.1\" 200 11 "), std::string::npos) << access;
}

}  // namespace
