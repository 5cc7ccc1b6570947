/*
 * Checks the route table through FindRoute and Allows. Each decoded path either yields a route
 * whose pattern, captured id and method list match the table, or yields null. A single segment
 * after /v2/game_system is taken as the id whatever it reads, even "roll". An empty or extra
 * trailing segment finds no route.
 */
#include <gtest/gtest.h>

#include "http/HttpRoutes.h"

namespace zr2chat::http {
namespace {

// Which route a decoded path takes, what its {id} stands for, and which methods it allows.
TEST(HttpRoutesTest, PathsFindTheirRouteAndItsId) {
  // An empty pattern marks a path that must find no route; its id and methods are then not looked
  // at.
  struct Case {
    std::string_view path, pattern, id, methods;
  };
  const Case cases[] = {
      {"/", "/", "", "GET, HEAD"},
      {"/v2/version", "/v2/version", "", "GET, HEAD"},
      {"/v2/original_table", "/v2/original_table", "", "POST"},
      {"/v2/game_system", "/v2/game_system", "", "GET, HEAD"},
      {"/v2/game_system/ZR2", "/v2/game_system/{id}", "ZR2", "GET, HEAD"},
      {"/v2/game_system/roll", "/v2/game_system/{id}", "roll", "GET, HEAD"},
      {"/v2/game_system/ZR2/roll", "/v2/game_system/{id}/roll", "ZR2", "GET, HEAD, POST"},
      {"/v2/game_system/", "", "", ""},
      {"/v2/game_system/ZR2/roll/x", "", "", ""},
      {"/v2/game_system/ZR2/info", "", "", ""},
      {"/v2/versions", "", "", ""},
      {"/index.html", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string_view id;
    // id is an out parameter, so it is compared only after a route came back.
    const HttpRoute* route = FindRoute(c.path, id);
    if (c.pattern.empty()) {
      EXPECT_EQ(route, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(route, nullptr) << c.path;
    EXPECT_EQ(route->pattern, c.pattern) << c.path;
    EXPECT_EQ(id, c.id) << c.path;
    EXPECT_EQ(route->methods, c.methods) << c.path;
  }
}

// A method must equal one whole entry of the route's list, with case kept: "get", the prefix "GE",
// the empty string and the list text "GET, HEAD" itself are all refused.
TEST(HttpRoutesTest, AMethodIsAllowedOnlyWhenListedWhole) {
  std::string_view id;
  const HttpRoute& roll = *FindRoute("/v2/game_system/ZR2/roll", id);
  for (std::string_view method : {"GET", "HEAD", "POST"}) EXPECT_TRUE(Allows(roll, method)) << method;
  for (std::string_view method : {"PUT", "OPTIONS", "get", "GE", "", "GET, HEAD"}) EXPECT_FALSE(Allows(roll, method)) << method;
}

}  // namespace
}  // namespace zr2chat::http
