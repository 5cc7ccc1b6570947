#include "live/Feed.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <list>
#include <iostream>
#include <random>
#include <algorithm>

namespace zr2live {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;
using Text = std::shared_ptr<const std::string>;

namespace {

// The time as pages read it: UTC, to the millisecond.
std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char full[40];
  std::snprintf(full, sizeof full, "%s.%03dZ", text, static_cast<int>(ms));
  return full;
}

bool IsModeChange(const std::string& command) {
  if (command.size() < 5 || command[0] != '#') return false;
  std::string word = command.substr(1, 4);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word == "mode";
}

}  // namespace

class Subscriber : public std::enable_shared_from_this<Subscriber> {
  static constexpr size_t kReadPiece = 256;

 public:
  Subscriber(Feed& feed, tcp::socket socket, std::string room, std::int64_t after)
      : feed_(feed), ws_(std::move(socket)), slow_(ws_.get_executor()), room_(std::move(room)), after_(after) {}

  const std::string& Room() const { return room_; }

  void Start(beast::http::request<beast::http::string_body> request) {
    // Idle pages are pinged, and dropped when they answer no ping.
    websocket::stream_base::timeout timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(feed_.limits_.messageBytes);
    ws_.async_accept(request, [self = shared_from_this()](const ErrorCode& error) {
      if (self->closed_) return;
      if (error) return self->Close();
      self->Joined();
    });
  }

  // An entry of the room; before the history is sent it waits with the entries that came meanwhile.
  void Deliver(const Entry& entry, const Text& message) {
    if (closed_) return;
    // Sent with the history already: another instance's notice can come after the history read.
    if (entry.id != 0 && !entry.body.value("revealed", false) &&
        std::binary_search(historyIds_.begin(), historyIds_.end(), entry.id))
      return;
    if (!live_) {
      if (early_.size() >= feed_.limits_.queuedMessages) return Close();
      early_.emplace_back(entry, message);
      return;
    }
    Push(message);
  }

  // Closed with a reason the page can read (it may come back), or at once when reason is empty.
  void Close(websocket::close_code code = websocket::close_code::none) {
    if (closed_) return;
    closed_ = true;
    live_ = false;
    queue_.clear();
    slow_.cancel();
    feed_.Leave(this);
    // A page that is written to (perhaps one that reads nothing) is cut off at once.
    if (code != websocket::close_code::none && !writing_) {
      ws_.async_close(code, [self = shared_from_this()](const ErrorCode&) { self->Shut(); });
      return;
    }
    Shut();
  }

 private:
  void Shut() {
    ErrorCode ignored;
    beast::get_lowest_layer(ws_).shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close(ignored);
  }

  void Joined() {
    ws_.text(true);
    Read();
    // The history is read off this thread; entries that come meanwhile wait in early_.
    net::post(feed_.readers_, [self = shared_from_this(), history = feed_.history_.get(), io = &feed_.io_] {
      Json entries = Json::array();
      std::vector<std::int64_t> ids;
      bool failed = false;
      try {
        for (const Entry& entry : history->Since(self->room_, self->after_)) {
          ids.push_back(entry.id);
          entries.push_back(Feed::Visible(entry));
        }
      } catch (const std::runtime_error& error) {
        std::cerr << "zr2chat: " << error.what() << std::endl;
        failed = true;
      }
      Json message{{"type", "history"}, {"entries", std::move(entries)}};
      if (failed) message["unavailable"] = true;
      auto text = std::make_shared<const std::string>(DumpJson(message));
      net::post(*io, [self, text = std::move(text), ids = std::move(ids)]() mutable {
        self->SendHistory(text, std::move(ids));
      });
    });
  }

  void SendHistory(const Text& history, std::vector<std::int64_t> ids) {
    if (closed_) return;
    live_ = true;
    std::sort(ids.begin(), ids.end());
    historyIds_ = std::move(ids);
    Push(history);
    for (const auto& [entry, message] : early_) Deliver(entry, message);
    early_.clear();
  }

  void Push(const Text& message) {
    if (closed_) return;
    // A page that does not read falls behind alone.
    if (queue_.size() >= feed_.limits_.queuedMessages) return Close();
    queue_.push_back(message);
    if (!writing_) Write();
  }

  void Write() {
    writing_ = true;
    ws_.async_write(net::buffer(*queue_.front()), [self = shared_from_this()](const ErrorCode& error, size_t) {
      self->writing_ = false;
      if (self->closed_) return self->Shut();
      if (error) return self->Close();
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->Write();
    });
  }

  // Pages have nothing to say but are read, for their pings, closes and limits. The read waits
  // with room for a small piece only: a frame's worth for each of thousands of idle pages would be
  // most of their memory.
  void Read() {
    ws_.async_read_some(in_, kReadPiece, [self = shared_from_this()](const ErrorCode& error, size_t) {
      if (self->closed_) return;
      if (error) return self->Close();
      if (!self->ws_.is_message_done()) return self->Read();
      self->in_.clear();
      self->in_.shrink_to_fit();
      self->Received();
    });
  }

  void Received() {
    const Limits& limits = feed_.limits_;
    const Clock::time_point now = Clock::now();
    tokens_ = std::min(limits.burst, tokens_ + std::chrono::duration<double>(now - filled_).count() * limits.messagesPerSecond);
    filled_ = now;
    if (tokens_ >= 1) {
      // Only a page that has kept some allowance back has stopped sending too much; one that was
      // waited for is still slowed.
      if (tokens_ >= 2) slowed_ = 0;
      tokens_ -= 1;
      return Read();
    }
    if (++slowed_ > limits.slowedMessages) return Close(websocket::close_code::policy_error);
    // Over the limit: the next message is read once the page's allowance has come back.
    slow_.expires_after(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>((1 - tokens_) / limits.messagesPerSecond)));
    slow_.async_wait([self = shared_from_this()](const ErrorCode& error) {
      if (!error && !self->closed_) self->Read();
    });
  }

  Feed& feed_;
  websocket::stream<tcp::socket> ws_;
  net::steady_timer slow_;
  std::string room_;
  std::int64_t after_;
  beast::flat_buffer in_;
  std::list<Text> queue_;  // not a deque, which takes half a kilobyte before its first message
  std::vector<std::pair<Entry, Text>> early_;
  std::vector<std::int64_t> historyIds_;  // sorted
  double tokens_ = Limits{}.burst;
  Clock::time_point filled_ = Clock::now();
  int slowed_ = 0;
  bool live_ = false, writing_ = false, closed_ = false;
};

Feed::Feed(net::io_context& io, std::shared_ptr<RoomHistory> history, Limits limits)
    : io_(io), history_(std::move(history)), limits_(limits) {
  history_->Watch([this](Entry entry) { Publish(std::move(entry)); },
                  [this] {
                    // Entries of other instances may have been missed: pages come back and ask
                    // the history for what they lack.
                    net::post(io_, [this] {
                      std::vector<std::shared_ptr<Subscriber>> all;
                      for (const auto& [pointer, weak] : subscribers_)
                        if (auto held = weak.lock()) all.push_back(std::move(held));
                      for (const auto& subscriber : all) subscriber->Close(websocket::close_code::service_restart);
                    });
                  });
}

Feed::~Feed() {
  readers_.join();
  history_->Unwatch();  // its listener stops before the feed goes
}

Json Feed::Visible(const Entry& entry) {
  Json visible{{"id", entry.id}};
  const bool secret = entry.body.value("secret", false);
  for (const auto& [key, value] : entry.body.items())
    if (key != "reveal_key" && (!secret || key == "kind" || key == "nick" || key == "time" || key == "secret"))
      visible[key] = value;
  return visible;
}

Feed::Recorded Feed::Record(const std::string& room, const std::string& nick, const std::string& system,
                            const std::string& command, const Json& answer) {
  Entry entry{0, room, {{"kind", IsModeChange(command) ? "mode" : "roll"}, {"nick", nick}, {"time", Now()},
                        {"system", system}, {"command", command}}};
  for (const char* key : {"text", "bold_text", "secret", "success", "failure", "critical", "fumble", "rands", "full_text",
                          "lines_left_out", "rolls"})
    if (answer.contains(key)) entry.body[key] = answer[key];
  Recorded recorded;
  if (entry.body.value("secret", false)) {
    // 128 random bits: only the roller's page, which got the answer, can guess it.
    std::random_device random;
    char key[33];
    std::snprintf(key, sizeof key, "%08x%08x%08x%08x", random(), random(), random(), random());
    entry.body["reveal_key"] = recorded.revealKey = key;
  }
  try {
    history_->Append(entry);
  } catch (const std::runtime_error& error) {
    std::cerr << "zr2chat: " << error.what() << std::endl;
  }
  recorded.id = entry.id;
  if (entry.id == 0) recorded.revealKey.clear();
  Publish(std::move(entry));
  return recorded;
}

Feed::Revealed Feed::Reveal(const std::string& room, std::int64_t id, const std::string& key) {
  if (id <= 0) return Revealed::NoSuchEntry;
  std::vector<Entry> found = history_->Since(room, id - 1);
  if (found.empty() || found.front().id != id) return Revealed::NoSuchEntry;
  Entry& entry = found.front();
  if (!entry.body.value("secret", false)) return entry.body.value("revealed", false) ? Revealed::Done : Revealed::NoSuchEntry;
  if (key.empty() || entry.body.value("reveal_key", "") != key) return Revealed::WrongKey;
  entry.body.erase("reveal_key");
  entry.body["secret"] = false;
  entry.body["revealed"] = true;
  if (!history_->Replace(entry)) return Revealed::NoSuchEntry;
  Publish(std::move(entry));
  return Revealed::Done;
}

void Feed::Publish(Entry entry) {
  auto message = std::make_shared<const std::string>(DumpJson(Json{{"type", "entry"}, {"entry", Visible(entry)}}));
  net::post(io_, [this, entry = std::move(entry), message = std::move(message)] {
    const auto room = rooms_.find(entry.room);
    if (room == rooms_.end()) return;
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    for (const auto& [pointer, weak] : room->second)
      if (auto held = weak.lock()) subscribers.push_back(std::move(held));
    for (const auto& subscriber : subscribers) subscriber->Deliver(entry, message);
  });
}

bool Feed::Open() const { return !stopping_ && subscribers_.size() < limits_.subscribers; }

void Feed::Join(tcp::socket socket, beast::http::request<beast::http::string_body> request, std::string room,
                std::int64_t after) {
  auto subscriber = std::make_shared<Subscriber>(*this, std::move(socket), std::move(room), after);
  subscribers_.emplace(subscriber.get(), subscriber);
  rooms_[subscriber->Room()].emplace(subscriber.get(), subscriber);
  subscriber->Start(std::move(request));
}

void Feed::Leave(Subscriber* subscriber) {
  subscribers_.erase(subscriber);
  const auto room = rooms_.find(subscriber->Room());
  if (room == rooms_.end()) return;
  room->second.erase(subscriber);
  if (room->second.empty()) rooms_.erase(room);
}

void Feed::Stop() {
  stopping_ = true;
  std::vector<std::shared_ptr<Subscriber>> all;
  for (const auto& [pointer, weak] : subscribers_)
    if (auto held = weak.lock()) all.push_back(std::move(held));
  for (const auto& subscriber : all) subscriber->Close();
}

}  // namespace zr2live
