// Pages following rooms' live feeds of a running web service, as many as a busy service holds, in
// one thread (bench/live-load.sh starts the service and judges the figures). Prints one figure a
// line, "NAME VALUE".
//   live_load rolls PORT ROOMS PAGES ROLLS RATE
//     PAGES pages on each of ROOMS rooms; ROLLS rolls posted into the rooms in turn, RATE a second
//     on a schedule of their own (a roll that waits for a free connection waits on its clock):
//     the time from each roll's send to its entry on every page of its room.
//   live_load idle PORT PID PAGES
//     the service's (PID) resident memory before and after PAGES pages (10 a room) have joined
//     and got their history, whether one more page is refused (503), and whether a roll is still
//     answered then.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

// Joins at once at most this many pages: the service's listen backlog is not the subject here.
constexpr size_t kJoining = 200;

void Figure(const std::string& name, double value, int decimals = 0) {
  std::printf("%s %.*f\n", name.c_str(), decimals, value);
  std::fflush(stdout);
}

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// One page's socket on a room. Calls ready once with the history (true) or the refusal (false),
// then message with every message after it.
class Page : public std::enable_shared_from_this<Page> {
 public:
  using Ready = std::function<void(bool joined, unsigned status)>;
  using Message = std::function<void(const std::string&)>;

  Page(net::io_context& io, tcp::endpoint server, std::string room) : ws_(io), server_(server), room_(std::move(room)) {}

  void Open(Ready ready, Message message) {
    ready_ = std::move(ready);
    message_ = std::move(message);
    ws_.next_layer().async_connect(server_, [self = shared_from_this()](const ErrorCode& error) {
      if (error) return self->Fail("connect", error);
      const std::string host = "127.0.0.1:" + std::to_string(self->server_.port());
      self->ws_.async_handshake(self->refusal_, host, "/v2/live?room=" + self->room_,
                                [self](const ErrorCode& error) {
                                  if (error == websocket::error::upgrade_declined)
                                    return self->Settle(false, self->refusal_.result_int());
                                  if (error) return self->Fail("upgrade", error);
                                  self->Read();
                                });
    });
  }

  void Close() {
    closing_ = true;
    ErrorCode ignored;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    ws_.next_layer().close(ignored);
  }

  // Whether the service closed the socket while it was wanted.
  bool Lost() const { return lost_; }

 private:
  void Settle(bool joined, unsigned status) {
    if (ready_) std::exchange(ready_, nullptr)(joined, status);
  }

  void Fail(const char* what, const ErrorCode& error) {
    std::cerr << "live_load: " << what << " " << room_ << ": " << error.message() << std::endl;
    lost_ = true;
    Settle(false, 0);
  }

  void Read() {
    ws_.async_read(in_, [self = shared_from_this()](const ErrorCode& error, size_t) {
      if (error) {
        if (!self->closing_) self->Fail("read", error);
        return;
      }
      if (self->ready_) {
        self->Settle(true, 101);
      } else {
        self->message_(beast::buffers_to_string(self->in_.data()));
      }
      self->in_.clear();
      self->Read();
    });
  }

  websocket::stream<tcp::socket> ws_;
  tcp::endpoint server_;
  std::string room_;
  http::response<http::string_body> refusal_;
  beast::flat_buffer in_;
  Ready ready_;
  Message message_;
  bool closing_ = false, lost_ = false;
};

// Opens pages, kJoining at a time; done once every page has its history (or failed).
class Joiner {
 public:
  Joiner(std::vector<std::shared_ptr<Page>>& pages, Page::Message message, std::function<void()> done)
      : pages_(pages), message_(std::move(message)), done_(std::move(done)) {}

  void Start() {
    for (size_t i = 0; i < kJoining && next_ < pages_.size(); ++i) OpenNext();
    if (pages_.empty()) done_();
  }
  size_t Failed() const { return failed_; }

 private:
  void OpenNext() {
    pages_[next_++]->Open(
        [this](bool joined, unsigned) {
          if (!joined) ++failed_;
          if (next_ < pages_.size()) OpenNext();
          if (++settled_ == pages_.size()) done_();
        },
        message_);
  }

  std::vector<std::shared_ptr<Page>>& pages_;
  Page::Message message_;
  std::function<void()> done_;
  size_t next_ = 0, settled_ = 0, failed_ = 0;
};

std::string RoomName(const char* prefix, size_t i) { return prefix + std::to_string(i); }

// Posts rolls into rooms on keep-alive connections, each roll when a connection is free.
class Roller : public std::enable_shared_from_this<Roller> {
 public:
  Roller(net::io_context& io, tcp::endpoint server, std::function<std::string()> next,
         std::function<void(bool ok, const std::string& body)> answered)
      : stream_(io), server_(server), next_(std::move(next)), answered_(std::move(answered)) {}

  // Whether it can take a roll now.
  bool Idle() const { return !busy_; }
  // Sends the next roll there is, if any.
  void Send() {
    std::string body = next_();
    if (body.empty()) return;
    busy_ = true;
    request_ = {http::verb::post, "/v2/game_system/ZR2/roll", 11};
    request_.set(http::field::host, "127.0.0.1");
    request_.set(http::field::content_type, "application/x-www-form-urlencoded");
    request_.body() = std::move(body);
    request_.prepare_payload();
    // The service closes a connection idle for its keep-alive time (5 s by default); one idle
    // for a while is not raced with that but opened anew.
    if (connected_ && Clock::now() - answeredAt_ > std::chrono::seconds(2)) Disconnect();
    if (!connected_) {
      stream_.async_connect(server_, [self = shared_from_this()](const ErrorCode& error) {
        if (error) {
          std::cerr << "live_load: connect: " << error.message() << std::endl;
          return self->Done(false);
        }
        self->connected_ = true;
        self->Write();
      });
      return;
    }
    Write();
  }

 private:
  void Write() {
    http::async_write(stream_, request_, [self = shared_from_this()](const ErrorCode& error, size_t) {
      if (error) return self->Done(false);
      self->response_ = {};
      http::async_read(self->stream_, self->buffer_, self->response_,
                       [self](const ErrorCode& error, size_t) {
                         const bool ok = !error && self->response_.result_int() == 200;
                         if (!ok)
                           std::cerr << "live_load: roll: " << (error ? error.message() : self->response_.body())
                                     << std::endl;
                         // A connection the service ends is opened again for the next roll.
                         if (ok && self->response_.need_eof()) self->Disconnect();
                         self->Done(ok);
                       });
    });
  }

  void Disconnect() {
    ErrorCode ignored;
    stream_.socket().close(ignored);
    connected_ = false;
    buffer_.clear();
  }

  void Done(bool ok) {
    if (!ok) Disconnect();
    answeredAt_ = Clock::now();
    busy_ = false;
    answered_(ok, request_.body());
  }

  beast::tcp_stream stream_;
  tcp::endpoint server_;
  std::function<std::string()> next_;
  std::function<void(bool, const std::string&)> answered_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
  beast::flat_buffer buffer_;
  Clock::time_point answeredAt_;
  bool busy_ = false, connected_ = false;
};

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
  return values[at];
}

void Latencies(const std::string& name, const std::vector<double>& values) {
  Figure(name + "_count", static_cast<double>(values.size()));
  Figure(name + "_p50", Percentile(values, 0.5), 2);
  Figure(name + "_p99", Percentile(values, 0.99), 2);
  Figure(name + "_max", values.empty() ? 0 : *std::max_element(values.begin(), values.end()), 2);
}

int Rolls(const tcp::endpoint& server, size_t rooms, size_t perRoom, size_t rolls, double rate) {
  net::io_context io;
  std::vector<std::shared_ptr<Page>> pages;
  for (size_t room = 0; room < rooms; ++room)
    for (size_t i = 0; i < perRoom; ++i) pages.push_back(std::make_shared<Page>(io, server, RoomName("load", room)));

  // Roll i goes to room i % rooms under the nick "nI"; warm-up rolls (one a room, first) as "warm".
  std::vector<Clock::time_point> due(rolls);
  std::vector<size_t> delivered(rolls, 0);
  std::vector<double> each, whole, answers;  // ms to each page; to the last page of the room; to the answer
  size_t warmDelivered = 0, unkept = 0, failedRolls = 0, strays = 0, sent = 0, answered = 0;
  bool measuring = false;
  Clock::time_point started;
  net::steady_timer clock(io), patience(io);
  std::deque<std::string> waiting;  // form bodies due but not yet sent
  std::vector<std::shared_ptr<Roller>> rollers;

  // Free connections take the rolls due, in their order.
  const auto dispatch = [&] {
    for (auto& roller : rollers)
      if (roller->Idle() && !waiting.empty()) roller->Send();
  };
  std::function<void(const ErrorCode&)> tick;
  const auto finish = [&] {
    clock.cancel();
    patience.cancel();
    for (auto& page : pages) page->Close();
    io.stop();
  };
  const auto message = [&](const std::string& text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || json.value("type", "") != "entry") return ++strays, void();
    const auto& entry = json["entry"];
    const std::string nick = entry.value("nick", "");
    if (entry.value("id", 0) == 0) ++unkept;
    if (nick == "warm") {
      if (++warmDelivered == rooms * perRoom) {
        measuring = true;
        started = Clock::now();
        for (size_t i = 0; i < rolls; ++i)
          due[i] = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / rate));
        clock.expires_at(started);
        clock.async_wait(tick);
      }
      return;
    }
    if (nick.size() < 2 || nick[0] != 'n') return ++strays, void();
    const size_t i = std::stoul(nick.substr(1));
    if (i >= rolls) return ++strays, void();
    const double ms = Milliseconds(Clock::now() - due[i]);
    each.push_back(ms);
    if (++delivered[i] == perRoom) whole.push_back(ms);
    if (each.size() == rolls * perRoom) finish();
  };

  tick = [&](const ErrorCode& error) {
    if (error) return;
    const auto now = Clock::now();
    for (; sent < rolls && due[sent] <= now; ++sent)
      waiting.push_back("command=2d6&room=" + RoomName("load", sent % rooms) + "&nick=n" + std::to_string(sent));
    dispatch();
    if (sent < rolls) {
      clock.expires_at(due[sent]);
      clock.async_wait(tick);
    }
  };
  const auto next = [&]() -> std::string {
    if (waiting.empty()) return {};
    std::string body = std::move(waiting.front());
    waiting.pop_front();
    return body;
  };
  const auto onAnswer = [&](bool ok, const std::string& body) {
    if (!ok) ++failedRolls;
    if (const size_t at = body.find("&nick=n"); ok && at != std::string::npos)
      answers.push_back(Milliseconds(Clock::now() - due[std::stoul(body.substr(at + 7))]));
    ++answered;
    dispatch();
    if (measuring && answered == rooms + rolls) {
      // Every roll is answered: what is still to come gets a moment, then counts as lost.
      patience.expires_after(std::chrono::seconds(10));
      patience.async_wait([&](const ErrorCode& error) {
        if (!error) finish();
      });
    }
  };
  for (int i = 0; i < 16; ++i) rollers.push_back(std::make_shared<Roller>(io, server, next, onAnswer));

  Joiner joiner(pages, message, [&] {
    if (joiner.Failed() != 0) return finish();
    for (size_t room = 0; room < rooms; ++room)
      waiting.push_back("command=2d6&room=" + RoomName("load", room) + "&nick=warm");
    dispatch();
  });
  joiner.Start();
  // However the service behaves, the run ends.
  net::steady_timer deadline(io, std::chrono::seconds(60) + std::chrono::duration_cast<Clock::duration>(
                                                                  std::chrono::duration<double>(rolls / rate)));
  deadline.async_wait([&](const ErrorCode& error) {
    if (!error) finish();
  });
  io.run();

  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  Figure("pages", static_cast<double>(pages.size()));
  Figure("pages_failed", static_cast<double>(joiner.Failed()));
  Figure("pages_lost", static_cast<double>(std::count_if(pages.begin(), pages.end(), [](auto& p) { return p->Lost(); })));
  Figure("rolls", static_cast<double>(rolls));
  Figure("rolls_failed", static_cast<double>(failedRolls));
  Figure("rolls_a_second", static_cast<double>(rolls) / std::max(seconds, 1e-9), 1);
  Figure("entries_unkept", static_cast<double>(unkept));
  Figure("entries_missing", static_cast<double>(rolls * perRoom - each.size()));
  Figure("entries_stray", static_cast<double>(strays));
  Latencies("each", each);
  Latencies("whole", whole);
  Latencies("answer", answers);
  return 0;
}

// The resident memory of a process, in kB.
long Resident(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int Idle(const tcp::endpoint& server, int pid, size_t count) {
  net::io_context io;
  net::steady_timer deadline(io, std::chrono::seconds(120));  // however the service behaves
  // A few pages first, so that what the first socket sets up once is not counted per page.
  constexpr size_t kFirst = 20;
  std::vector<std::shared_ptr<Page>> first, pages;
  for (size_t i = 0; i < std::min(kFirst, count); ++i) first.push_back(std::make_shared<Page>(io, server, RoomName("idle", i / 10)));
  for (size_t i = first.size(); i < count; ++i) pages.push_back(std::make_shared<Page>(io, server, RoomName("idle", i / 10)));
  const auto message = [](const std::string&) {};
  long before = 0, after = 0;
  unsigned refusal = 0;
  std::shared_ptr<Page> extra;
  net::steady_timer patience(io);
  int rolled = -1;  // a roll's answer while the pages are open: 1 ok, 0 failed, -1 none within patience
  const auto end = [&] {
    for (auto& page : first) page->Close();
    for (auto& page : pages) page->Close();
    deadline.cancel();
    patience.cancel();
    io.stop();
  };
  bool rollSent = false;
  auto roller = std::make_shared<Roller>(
      io, server, [&]() -> std::string { return std::exchange(rollSent, true) ? "" : "command=2d6&room=idle0&nick=idle"; },
      [&](bool ok, const std::string&) {
        rolled = ok;
        end();
      });

  Joiner rest(pages, message, [&] {
    after = Resident(pid);
    extra = std::make_shared<Page>(io, server, "idle0");
    extra->Open(
        [&](bool joined, unsigned status) {
          refusal = joined ? 101 : status;
          extra->Close();
          // The pages take sockets, not the connections of those who roll.
          roller->Send();
          patience.expires_after(std::chrono::seconds(10));
          patience.async_wait([&](const ErrorCode& error) {
            if (!error) end();
          });
        },
        message);
  });
  Joiner warm(first, message, [&] {
    before = Resident(pid);
    rest.Start();
  });
  warm.Start();
  deadline.async_wait([&](const ErrorCode& error) {
    if (!error) io.stop();
  });
  io.run();
  const size_t lost = std::count_if(pages.begin(), pages.end(), [](auto& p) { return p->Lost(); });

  Figure("pages", static_cast<double>(count));
  Figure("pages_failed", static_cast<double>(warm.Failed() + rest.Failed()));
  Figure("pages_lost", static_cast<double>(lost));
  Figure("resident_before_kb", static_cast<double>(before));
  Figure("resident_after_kb", static_cast<double>(after));
  Figure("per_page_bytes", 1024.0 * static_cast<double>(after - before) / static_cast<double>(std::max<size_t>(1, pages.size())));
  Figure("one_more_status", refusal);
  Figure("roll_with_pages", rolled);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto usage = [] {
    std::cerr << "usage: live_load rolls PORT ROOMS PAGES ROLLS RATE | live_load idle PORT PID PAGES\n";
    return 2;
  };
  try {
    if (args.size() == 6 && args[0] == "rolls")
      return Rolls({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(args[1]))},
                   std::stoul(args[2]), std::stoul(args[3]), std::stoul(args[4]), std::stod(args[5]));
    if (args.size() == 4 && args[0] == "idle")
      return Idle({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(args[1]))},
                  std::stoi(args[2]), std::stoul(args[3]));
  } catch (const std::exception& error) {
    std::cerr << "live_load: " << error.what() << "\n";
    return 1;
  }
  return usage();
}
