// A room's live feed: every entry played in a room goes to its history and, within a moment, to
// every page subscribed to the room over a WebSocket on the web service's own server.
//
// Sockets live on the server's I/O thread; entries come from the rooms' worker threads (and, on
// PostgreSQL, from the history's listener for entries made through other instances). Each socket
// has a bounded queue: one whose page does not read is dropped and never holds up the others. A
// page that sends faster than its limit is read more slowly, then closed.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <string>
#include <unordered_map>

#include "live/RoomHistory.h"

namespace zr2live {

class Subscriber;

struct Limits {
  size_t subscribers = 10000;   // sockets open at once; more are refused before the upgrade
  size_t queuedMessages = 256;  // a socket's unsent messages; past that it is dropped
  double messagesPerSecond = 5;  // what a page may send, on average
  double burst = 20;             // and at once
  int slowedMessages = 50;       // messages in a row over the limit before the socket is closed
  size_t messageBytes = 4096;    // a message from a page larger than this closes the socket
};

class Feed {
 public:
  Feed(boost::asio::io_context& io, std::shared_ptr<RoomHistory> history, Limits limits = {});
  ~Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  // An answer in a room (the dice API's answer body), kept and sent to the room's pages. Any
  // thread; the room's entries in the order they were answered. A history that fails is logged:
  // the entry is still sent, without an id. A kept secret roll comes with the key that reveals it
  // (revealKey; empty for others).
  struct Recorded {
    std::int64_t id = 0;
    std::string revealKey;
  };
  Recorded Record(const std::string& room, const std::string& nick, const std::string& system,
                  const std::string& command, const Json& answer);
  // Shows a secret roll to the room, for whoever holds its key: the entry in full, under its id, to
  // the room's pages and in its history. Throws std::runtime_error when the store fails.
  enum class Revealed { Done, NoSuchEntry /* or no secret roll */, WrongKey };
  Revealed Reveal(const std::string& room, std::int64_t id, const std::string& key);

  // Whether another socket may join now (I/O thread).
  bool Open() const;
  // Takes over a connection whose request asks for a WebSocket: after the room's history past the
  // entry `after`, every new entry of room (I/O thread).
  void Join(boost::asio::ip::tcp::socket socket, boost::beast::http::request<boost::beast::http::string_body> request,
            std::string room, std::int64_t after);
  // Closes every socket, and lets none join (I/O thread).
  void Stop();

  size_t Subscribers() const { return subscribers_.size(); }
  const RoomHistory& History() const { return *history_; }

  // An entry as pages see it: a secret roll shows who rolled, not what; no one sees its key.
  static Json Visible(const Entry& entry);

 private:
  friend class Subscriber;
  void Publish(Entry entry);
  void Leave(Subscriber* subscriber);

  boost::asio::io_context& io_;
  std::shared_ptr<RoomHistory> history_;
  Limits limits_;
  // Reads of the history for joining sockets, off the I/O thread.
  boost::asio::thread_pool readers_{1};
  std::unordered_map<Subscriber*, std::weak_ptr<Subscriber>> subscribers_;
  std::unordered_map<std::string, std::unordered_map<Subscriber*, std::weak_ptr<Subscriber>>> rooms_;
  bool stopping_ = false;
};

}  // namespace zr2live
