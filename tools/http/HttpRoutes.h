// The web service's routes: a table of method, path pattern and handler. A handler reads a request
// that has arrived whole and gives its answer, without a socket; the server carries the bytes.
#pragma once
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "live/Feed.h"
#include "api/DiceApi.h"
#include "http/HttpServer.h"

namespace zr2chat::http {

using Message = boost::beast::http::request<boost::beast::http::string_body>;
// A request's parameters in order: the query's, then a form body's.
using Params = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";

// What the handlers answer from.
struct RouteContext {
  DiceService& service;
  const Options& options;
  Metrics& metrics;
  const InProcessLibrary& library;
  zr2live::Feed& feed;  // rooms' live feeds
};

struct RouteRequest {
  const Message& message;
  const Params& params;
  std::string_view id;  // what the pattern's {id} stood for
};

// An answer now, or a job whose answer the server waits for on its workers: on the room's strand
// when there is a room, so that the requests of one room run in order.
struct RouteAnswer {
  int status = 200;
  std::string body{};
  std::string_view type = kJsonType;
  bool page = false;        // the page: no CORS headers, a content policy of its own
  bool lengthKnown = true;  // false: an answer to HEAD that cannot know its length without the work
  std::function<ApiAnswer()> job{};
  std::optional<std::string> room{};
};

struct HttpRoute {
  std::string_view methods;  // as the Allow header lists them
  std::string_view pattern;  // a path; "{id}" stands for one segment, not empty
  RouteAnswer (*handle)(const RouteContext& context, const RouteRequest& request);
};

// In the order they are tried.
const std::vector<HttpRoute>& HttpRoutes();
// The route for a decoded path and what its {id} stood for; nothing when no route has the path.
const HttpRoute* FindRoute(std::string_view path, std::string_view& id);
bool Allows(const HttpRoute& route, std::string_view method);

// The last value of key: a form body's (read after the query) wins over the query's.
const std::string* Param(const Params& params, std::string_view key);
// JSON as the service writes it: a text that is not UTF-8 is replaced rather than refused.
std::string Dump(const Json& body);
// The reason a refusal gives for a status.
const char* ReasonFor(int status);
RouteAnswer JsonAnswer(const ApiAnswer& answer);

}  // namespace zr2chat::http
