#include "HttpServer.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

#include "HttpApi.h"
#include "HttpPage.h"

namespace zr2chat::http {
namespace {

constexpr size_t kMaxBody = 8192;  // larger bodies get 413; longer request lines get 414 from the library
constexpr time_t kReadTimeoutSeconds = 5;
// An idle kept-alive connection holds a worker; a client cut by the read timeout waits this too.
constexpr time_t kKeepAliveSeconds = 2;
// Each open connection holds a worker while it is kept alive, so there are more workers than cores.
constexpr size_t kWorkers = 32;

std::string Dump(const Json& body) {
  // Replaces rather than fails on a text that is not UTF-8: every answer stays valid JSON.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Send(httplib::Response& res, const Answer& answer) {
  res.status = answer.status;
  res.set_content(Dump(answer.body), "application/json; charset=utf-8");
}

const char* ReasonFor(int status) {
  switch (status) {
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "request timeout";
    case 413: return "request too large";
    case 414: return "request URI too long";
    case 500: return "internal error";
    default: return status >= 500 ? "server error" : "bad request";
  }
}

bool ValidRequestText(const httplib::Request& req) {
  if (!ValidUtf8(req.path)) return false;
  for (const auto& [key, value] : req.params)
    if (!ValidUtf8(key) || !ValidUtf8(value)) return false;
  return true;
}

// The roll's parameters from the query, a form body or a JSON body.
std::optional<RollRequest> ReadRoll(const httplib::Request& req, Answer& error) {
  std::string command, room, nick;
  bool hasRoom = false, hasNick = false;
  if (req.get_header_value("Content-Type").starts_with("application/json")) {
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
      error = Refusal("invalid JSON");
      return std::nullopt;
    }
    const auto text = [&](const char* key, std::string& out, bool* present) {
      const auto found = body.find(key);
      if (found == body.end() || !found->is_string()) return;
      out = found->get<std::string>();
      if (present != nullptr) *present = true;
    };
    text("command", command, nullptr);
    text("room", room, &hasRoom);
    text("nick", nick, &hasNick);
  } else {
    command = req.get_param_value("command");
    hasRoom = req.has_param("room") && !req.get_param_value("room").empty();
    room = req.get_param_value("room");
    hasNick = req.has_param("nick") && !req.get_param_value("nick").empty();
    nick = req.get_param_value("nick");
  }
  // A form body is read after the path and query were checked.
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

}  // namespace

bool ReadAddress(const std::string& text, Options& options) {
  std::string host = options.host, port = text;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) > 65535)
    return false;
  options.host = host;
  options.port = std::stoi(port);
  return true;
}

int Serve(const Options& options, const InProcessLibrary& library) {
  // One thread takes the signals; the server's threads never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  DiceService service(library, options.scriptedDice);
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_payload_max_length(kMaxBody);
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_write_timeout(kReadTimeoutSeconds, 0);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_keep_alive_max_count(1000);
  // Headers and body go out in separate writes; without this, delayed ACKs hold each answer ~40 ms.
  server.set_tcp_nodelay(true);

  httplib::Headers headers = {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}};
  if (!options.cors.empty()) {
    headers.emplace("Access-Control-Allow-Origin", options.cors);
    headers.emplace("Vary", "Origin");
  }
  server.set_default_headers(headers);

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (!ValidRequestText(req)) {
      Send(res, Refusal("invalid UTF-8"));
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "OPTIONS" && !options.cors.empty()) {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) Send(res, Refusal(ReasonFor(res.status), res.status));
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    Send(res, Refusal(ReasonFor(500), 500));
  });

  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
                   "form-action 'none'; base-uri 'none'; frame-ancestors 'none'");
    const std::string_view page = PageHtml();
    res.set_content(page.data(), page.size(), "text/html; charset=utf-8");
  });
  server.Get("/v2/version", [&](const httplib::Request&, httplib::Response& res) { Send(res, service.Version()); });
  server.Get("/v2/game_system", [&](const httplib::Request&, httplib::Response& res) { Send(res, service.List()); });
  server.Get(R"(/v2/game_system/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
    Send(res, service.Info(req.matches[1].str()));
  });
  const auto roll = [&](const httplib::Request& req, httplib::Response& res) {
    Answer error;
    std::optional<RollRequest> request = ReadRoll(req, error);
    if (!request) return Send(res, error);
    if (service.Scriptable()) request->testDice = ReadTestDice(req.get_header_value("X-ZR2-Test-Dice"));
    Send(res, service.Roll(req.matches[1].str(), *request));
  };
  server.Get(R"(/v2/game_system/([^/]+)/roll)", roll);
  server.Post(R"(/v2/game_system/([^/]+)/roll)", roll);

  int port = options.port;
  if (port == 0)
    port = server.bind_to_any_port(options.host);
  else if (!server.bind_to_port(options.host, port))
    port = -1;
  if (port <= 0) {
    std::cerr << "zr2chat: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  std::atomic<bool> finished = false;
  std::thread stopper([&] {
    const timespec pause{0, 200'000'000};
    while (!finished) {
      if (sigtimedwait(&stopSignals, nullptr, &pause) <= 0) continue;
      // Stops accepting; the requests in flight are answered before listen returns.
      while (!finished) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  });
  const bool v6 = options.host.find(':') != std::string::npos;
  std::cout << "zr2chat: serving http://" << (v6 ? "[" + options.host + "]" : options.host) << ":" << port << "/"
            << std::endl;
  server.listen_after_bind();
  finished = true;
  stopper.join();
  std::cout << "zr2chat: stopped" << std::endl;
  return 0;
}

}  // namespace zr2chat::http
