// A page's side of a room's live feed, for the tests: a WebSocket client whose reads end at a
// deadline.
#pragma once
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace livetest {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using namespace std::chrono_literals;

class LiveClient {
 public:
  // Connects and asks for target ("/v2/live?room=..."); Open() tells whether the server agreed.
  LiveClient(int port, const std::string& target) : ws_(io_) {
    boost::system::error_code error;
    ws_.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
                             error);
    if (!error) ws_.handshake(response_, "127.0.0.1:" + std::to_string(port), target, error);
    open_ = !error;
  }

  bool Open() const { return open_; }
  tcp::socket& Socket() { return ws_.next_layer(); }

  // The next message, or nothing when none came within patience or the feed closed.
  std::optional<Json> Next(std::chrono::steady_clock::duration patience = 5s) {
    if (!open_) return std::nullopt;
    if (!done_) {
      ReadOn();
      io_.restart();
      io_.run_for(patience);
      if (!done_) return std::nullopt;
    }
    done_ = false;
    if (error_) {
      open_ = false;
      return std::nullopt;
    }
    Json message = Json::parse(boost::beast::buffers_to_string(buffer_.data()), nullptr, false);
    buffer_.clear();
    return message;
  }

  // The next message of type "entry", its entry.
  std::optional<Json> NextEntry(std::chrono::steady_clock::duration patience = 5s) {
    for (auto message = Next(patience); message; message = Next(patience))
      if ((*message)["type"] == "entry") return (*message)["entry"];
    return std::nullopt;
  }

  // Sends a text; false once the feed has closed.
  bool Send(const std::string& text) {
    boost::system::error_code error;
    ws_.write(net::buffer(text), error);
    return !error;
  }

  // Sends a ping and waits for its pong: the feed has read all that was sent before. False when
  // the feed closed first or did not answer within patience; a message that came meanwhile waits
  // for Next.
  bool Ping(std::chrono::steady_clock::duration patience = 5s) {
    bool ponged = false;
    ws_.control_callback([&ponged](websocket::frame_type kind, boost::beast::string_view) {
      if (kind == websocket::frame_type::pong) ponged = true;
    });
    boost::system::error_code error;
    ws_.ping({}, error);
    if (!error && !done_) {
      ReadOn();
      io_.restart();
      const auto deadline = std::chrono::steady_clock::now() + patience;
      while (!ponged && !done_ && io_.run_one_until(deadline)) {
      }
    }
    ws_.control_callback();
    return ponged;
  }

  // Why the feed closed, once a read has found it closed.
  websocket::close_code CloseCode() const { return static_cast<websocket::close_code>(ws_.reason().code); }
  bool Closed() const { return error_ == websocket::error::closed || (!open_ && error_); }

 private:
  void ReadOn() {
    if (reading_) return;
    reading_ = true;
    ws_.async_read(buffer_, [this](const boost::system::error_code& error, size_t) {
      reading_ = false;
      error_ = error;
      done_ = true;
    });
  }

  net::io_context io_;
  websocket::stream<tcp::socket> ws_;
  websocket::response_type response_;
  boost::beast::flat_buffer buffer_;
  boost::system::error_code error_;
  bool open_ = false, reading_ = false, done_ = false;
};

}  // namespace livetest
