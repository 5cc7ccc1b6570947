#include "http/HttpRoutes.h"

#include <algorithm>
#include <boost/beast/http/field.hpp>
#include <charconv>
#include <iostream>
#include <sstream>

#include "http/HttpMetrics.h"
#include "http/HttpPage.h"

namespace zr2chat::http {
namespace {

namespace web = boost::beast::http;

// The strand key of health checks, which no room's channel can be.
constexpr std::string_view kHealthStrand = "&healthz";

// The string fields of a JSON object body, as parameters; a refusal when the body is no JSON
// object or one of the fields the request reads (keys) is not a string: never rolled without it.
std::optional<ApiAnswer> ReadJsonFields(std::string_view body, std::initializer_list<std::string_view> keys,
                                     Params& fields) {
  const Json json = Json::parse(body, nullptr, false);
  if (!json.is_object()) return Refusal("invalid JSON");
  for (const auto& [key, value] : json.items()) {
    if (value.is_string()) {
      fields.emplace_back(key, value.get<std::string>());
    } else if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      ApiAnswer refusal = Refusal("invalid JSON");
      refusal.body["field"] = key;
      refusal.body["detail"] = key + " must be a string";
      return refusal;
    }
  }
  return std::nullopt;
}

bool IsJson(const Message& message) { return message[web::field::content_type].starts_with("application/json"); }

// The roll's parameters from the query, a form body or a JSON body.
std::optional<RollRequest> ReadRoll(const Message& message, const Params& params, ApiAnswer& error) {
  const bool json = IsJson(message);
  Params fields;
  if (std::optional<ApiAnswer> refusal; json && (refusal = ReadJsonFields(message.body(), {"command", "room", "nick"}, fields))) {
    error = std::move(*refusal);
    return std::nullopt;
  }
  // A JSON body's fields are the request's; there an empty room or nick is one given.
  const auto text = [&, &from = json ? fields : params](const char* key, std::string& out, bool* present) {
    const std::string* value = Param(from, key);
    if (value == nullptr) return;
    out = *value;
    if (present != nullptr) *present = json || !value->empty();
  };
  std::string command, room, nick;
  bool hasRoom = false, hasNick = false;
  text("command", command, nullptr);
  text("room", room, &hasRoom);
  text("nick", nick, &hasNick);
  if (!ValidUtf8(command) || !ValidUtf8(room) || !ValidUtf8(nick)) {
    error = Refusal("invalid UTF-8");
    return std::nullopt;
  }
  RollRequest roll;
  roll.command = command;
  if (hasRoom) {
    roll.room = ReadRoom(room);
    if (!roll.room) {
      error = Refusal("invalid room");
      return std::nullopt;
    }
  }
  if (hasNick) {
    if (!ValidNick(nick)) {
      error = Refusal("invalid nick");
      return std::nullopt;
    }
    roll.nick = nick;
  }
  return roll;
}

// "SIDES:FACE ..." for a library built with the dice seam.
std::vector<std::pair<int, int>> ReadTestDice(const std::string& text) {
  std::vector<std::pair<int, int>> dice;
  std::istringstream in(text);
  for (std::string item; in >> item;) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) break;
    dice.emplace_back(std::atoi(item.substr(0, colon).c_str()), std::atoi(item.substr(colon + 1).c_str()));
  }
  return dice;
}

RouteAnswer Page(const RouteContext&, const RouteRequest&) {
  return {.body = std::string(PageHtml()), .type = "text/html; charset=utf-8", .page = true};
}

// The catalogue's answers are constant data: answered at once, without a trip to the workers.
RouteAnswer Version(const RouteContext& context, const RouteRequest&) { return JsonAnswer(context.service.Version()); }

RouteAnswer Admin(const RouteContext& context, const RouteRequest&) {
  const Options& options = context.options;
  return JsonAnswer({200, {{"name", options.adminName}, {"url", options.adminUrl}, {"email", options.adminEmail}}});
}

RouteAnswer OriginalTable(const RouteContext& context, const RouteRequest& request) {
  const bool json = IsJson(request.message);
  Params fields;
  if (std::optional<ApiAnswer> refusal; json && (refusal = ReadJsonFields(request.message.body(), {"table"}, fields)))
    return JsonAnswer(*refusal);
  std::string table;
  if (const std::string* value = Param(json ? fields : request.params, "table")) table = *value;
  std::vector<std::pair<int, int>> testDice;
  DiceService* service = &context.service;
  if (service->Scriptable()) testDice = ReadTestDice(std::string(request.message["X-ZR2-Test-Dice"]));
  return {.job = [service, table = std::move(table), testDice = std::move(testDice)] {
    return service->RollTable(table, testDice);
  }};
}

// For an operator: whether the store answers. It waits on the store as a change does: on a strand
// of the rooms' threads, never holding up rolls.
RouteAnswer Healthz(const RouteContext& context, const RouteRequest&) {
  return {.job = [library = &context.library] { return Health(*library); }, .room = std::string(kHealthStrand)};
}

RouteAnswer MetricsText(const RouteContext& context, const RouteRequest&) {
  return {.body = context.metrics.Text(), .type = "text/plain; version=0.0.4; charset=utf-8"};
}

RouteAnswer List(const RouteContext& context, const RouteRequest&) { return JsonAnswer(context.service.List()); }

RouteAnswer Info(const RouteContext& context, const RouteRequest& request) {
  return JsonAnswer(context.service.Info(request.id));
}

RouteAnswer Roll(const RouteContext& context, const RouteRequest& request) {
  ApiAnswer error;
  std::optional<RollRequest> roll = ReadRoll(request.message, request.params, error);
  if (!roll) return JsonAnswer(error);
  // A roll changes a room's settings and draws dice: HEAD gets the headers of an answer only.
  if (request.message.method() == web::verb::head) return {.lengthKnown = false};
  DiceService* service = &context.service;
  if (service->Scriptable()) roll->testDice = ReadTestDice(std::string(request.message["X-ZR2-Test-Dice"]));
  std::optional<std::string> room = roll->room;
  return {.job =
              [service, feed = &context.feed, id = std::string(request.id), roll = std::move(*roll)] {
                ApiAnswer answer = service->Roll(id, roll);
                if (roll.room && answer.status == 200) {
                  // A secret roll in a room: the roller's page may show it to the room later.
                  const zr2live::Feed::Recorded recorded =
                      feed->Record(*roll.room, roll.nick, id, roll.command, answer.body);
                  if (!recorded.revealKey.empty())
                    answer.body["reveal"] = {{"id", recorded.id}, {"key", recorded.revealKey}};
                }
                return answer;
              },
          .room = std::move(room)};
}

// A secret roll of a room shown to the room by whoever holds its key.
RouteAnswer Reveal(const RouteContext& context, const RouteRequest& request) {
  const std::string* roomText = Param(request.params, "room");
  std::optional<std::string> room = roomText ? ReadRoom(*roomText) : std::nullopt;
  if (!room) return JsonAnswer(Refusal(roomText ? "invalid room" : "room required"));
  const std::string* idText = Param(request.params, "id");
  const std::string* key = Param(request.params, "key");
  std::int64_t id = 0;
  if (!idText || std::from_chars(idText->data(), idText->data() + idText->size(), id).ec != std::errc())
    return JsonAnswer(Refusal("invalid id"));
  return {.job =
              [feed = &context.feed, room = *room, id, key = key ? *key : std::string()] {
                zr2live::Feed::Revealed revealed;
                try {
                  revealed = feed->Reveal(room, id, key);
                } catch (const std::runtime_error& error) {
                  std::cerr << "zr2chat: " << error.what() << std::endl;
                  return Refusal("store unavailable", 503);
                }
                switch (revealed) {
                  case zr2live::Feed::Revealed::Done: return ApiAnswer{200, {{"ok", true}}};
                  case zr2live::Feed::Revealed::NoSuchEntry: return Refusal("no such secret roll", 404);
                  case zr2live::Feed::Revealed::WrongKey: break;
                }
                return Refusal("wrong key", 403);
              },
          .room = std::move(room)};
}

}  // namespace

const std::string* Param(const Params& params, std::string_view key) {
  for (auto item = params.rbegin(); item != params.rend(); ++item)
    if (item->first == key) return &item->second;
  return nullptr;
}

std::string Dump(const Json& body) {
  // Replaces rather than fails on a text that is not UTF-8: every answer stays valid JSON.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* ReasonFor(int status) {
  switch (status) {
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "request timeout";
    case 413: return "request too large";
    case 414: return "request URI too long";
    case 431: return "request header fields too large";
    case 500: return "internal error";
    case 503: return "server busy";
    default: return status >= 500 ? "server error" : "bad request";
  }
}


RouteAnswer JsonAnswer(const ApiAnswer& answer) { return {.status = answer.status, .body = Dump(answer.body)}; }

const std::vector<HttpRoute>& HttpRoutes() {
  static const std::vector<HttpRoute> routes = {
      {"GET, HEAD", "/", Page},
      {"GET, HEAD", "/v2/version", Version},
      {"GET, HEAD", "/v2/admin", Admin},
      {"POST", "/v2/original_table", OriginalTable},
      {"GET, HEAD", "/healthz", Healthz},
      {"GET, HEAD", "/metrics", MetricsText},
      {"GET, HEAD", "/v2/game_system", List},
      {"GET, HEAD", "/v2/game_system/{id}", Info},
      {"GET, HEAD, POST", "/v2/game_system/{id}/roll", Roll},
      {"POST", "/v2/live/reveal", Reveal},
  };
  return routes;
}

const HttpRoute* FindRoute(std::string_view path, std::string_view& id) {
  constexpr std::string_view kId = "{id}";
  for (const HttpRoute& route : HttpRoutes()) {
    const size_t at = route.pattern.find(kId);
    if (at == std::string_view::npos) {
      if (path == route.pattern) return &route;
      continue;
    }
    const std::string_view before = route.pattern.substr(0, at), after = route.pattern.substr(at + kId.size());
    if (path.size() <= before.size() + after.size() || !path.starts_with(before) || !path.ends_with(after)) continue;
    const std::string_view segment = path.substr(before.size(), path.size() - before.size() - after.size());
    if (segment.find('/') != std::string_view::npos) continue;
    id = segment;
    return &route;
  }
  return nullptr;
}

bool Allows(const HttpRoute& route, std::string_view method) {
  for (std::string_view rest = route.methods; !rest.empty();) {
    const size_t comma = rest.find(", ");
    if (rest.substr(0, comma) == method) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
  }
  return false;
}

}  // namespace zr2chat::http
