#include "http/HttpServer.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <charconv>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

#include "live/Feed.h"
#include "api/DiceApi.h"
#include "http/HttpMetrics.h"
#include "http/HttpRoutes.h"
#include "platform/Platform.h"

namespace zr2chat::http {
namespace {

namespace net = boost::asio;
namespace web = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;
using Response = web::response<web::string_body>;

constexpr int kListenBacklog = 4096;
// On SIGINT or SIGTERM every connection is closed by then, whatever its client does.
constexpr auto kStopGrace = std::chrono::seconds(2);
// After an answer that ends a connection, what the client still sends is read and dropped for a
// while: closing with unread bytes would reset the connection and could lose the answer.
constexpr auto kLinger = std::chrono::seconds(1);
// Requests of one room run in order on one of these; different rooms mostly on different ones.
constexpr size_t kRoomStrands = 64;
constexpr size_t kReadChunk = 8192;
// Freed request buffers go back to the system a while after this much has been let go: after a
// storm of connections the process shrinks to what it held before, without a trim on every close.
constexpr size_t kTrimStep = 4 << 20;
constexpr auto kTrimDelay = std::chrono::seconds(1);
// A request line beyond its target: method, spaces, version and line end.
constexpr size_t kRequestLineExtra = 64;
constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "form-action 'none'; base-uri 'none'; frame-ancestors 'none'";

Clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; a % not followed by two hex digits stays as it is.
std::string Decode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// "a=1&b=2" of a query or a form; a key without "=" has an empty value.
void ReadParams(std::string_view text, Params& params) {
  while (!text.empty()) {
    const size_t amp = text.find('&');
    const std::string_view item = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (item.empty()) continue;
    const size_t equals = item.find('=');
    params.emplace_back(Decode(item.substr(0, equals), true),
                        equals == std::string_view::npos ? std::string() : Decode(item.substr(equals + 1), true));
  }
}

// The fields of a multipart/form-data body; parts that are files or not fields are passed over.
void ReadMultipart(std::string_view contentType, std::string_view body, Params& params) {
  const size_t at = contentType.find("boundary=");
  if (at == std::string_view::npos) return;
  std::string_view boundary = contentType.substr(at + 9);
  boundary = boundary.substr(0, boundary.find(';'));
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') boundary = boundary.substr(1, boundary.size() - 2);
  if (boundary.empty()) return;
  const std::string delimiter = "--" + std::string(boundary);
  size_t start = body.find(delimiter);
  while (start != std::string_view::npos) {
    start += delimiter.size();
    if (body.substr(start, 2) == "--") return;  // the closing delimiter
    const size_t headEnd = body.find("\r\n\r\n", start);
    const size_t next = body.find("\r\n" + delimiter, start);
    if (headEnd == std::string_view::npos || next == std::string_view::npos || headEnd > next) return;
    const std::string_view head = body.substr(start, headEnd - start);
    const size_t nameAt = head.find("name=\"");
    const bool file = head.find("filename=") != std::string_view::npos;
    if (nameAt != std::string_view::npos && !file) {
      const size_t nameEnd = head.find('"', nameAt + 6);
      if (nameEnd != std::string_view::npos)
        params.emplace_back(std::string(head.substr(nameAt + 6, nameEnd - nameAt - 6)),
                            std::string(body.substr(headEnd + 4, next - headEnd - 4)));
    }
    start = next + 2;
  }
}

// The target's length in a request line ("METHOD TARGET VERSION"), or all the line after the
// method when it has not ended yet.
size_t TargetLength(std::string_view line, bool ended) {
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return line.size();
  const size_t last = line.rfind(' ');
  return ended && last > first ? last - first - 1 : line.size() - first - 1;
}

// Rooms the library takes for one channel (it ignores case) share a strand.
size_t RoomHash(const std::string& room) {
  const std::optional<std::u16string> text = zr2::platform::Utf8ToText(room);
  if (!text) return std::hash<std::string>{}(room);
  std::u16string key;
  zr2::platform::AppendLocaleCaseKey(*text, key);
  return std::hash<std::u16string>{}(key);
}

class Server;

// One connection: reads a request, has it answered, writes the answer, and so on, one request at a
// time, so pipelined requests are answered in order. Everything but the library calls runs on the
// I/O thread.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Server& server, tcp::socket socket);
  void Start();
  // The server stops: an idle connection closes now, a request under way is finished first.
  void Stop();

 private:
  enum class State { Reading, Working, Writing, Idle, Draining, Closed };

  std::string_view Buffered() const {
    return {static_cast<const char*>(buffer_.data().data()), buffer_.size()};
  }
  bool GotSome() const { return buffer_.size() > 0 || (parser_ && parser_->got_some()); }
  void SetDeadline(Clock::time_point deadline);
  void WatchTimer();
  void Expire();

  void ReadHeader();
  void ParseHeader(std::string_view header);
  void ReadBody();
  void ReadFailed(const ErrorCode& error);
  void Route();
  void Offload(const std::optional<std::string>& room, std::function<ApiAnswer()> job);

  // Holds bytes of the server's budget for this connection's request; false when over it.
  bool Charge(size_t bytes);
  void Refuse(int status);
  void Reply(int status, std::string body, std::string_view type, bool lengthKnown = true);
  void Send(Response response, bool lengthKnown = true);
  void Record(const Response& response);
  void Next();
  void Linger();
  void Drain();
  void Close();
  void JoinFeed();

  Server& server_;
  tcp::socket socket_;
  net::steady_timer timer_;
  boost::beast::flat_buffer buffer_;
  std::optional<web::request_parser<web::string_body>> parser_;
  Message request_;
  Response response_;
  Params params_;
  State state_ = State::Reading;
  size_t scanned_ = 0;     // where the search for the header's end goes on
  size_t charged_ = 0;     // of the server's budget
  unsigned version_ = 11;  // of the request being answered
  bool head_ = false;
  bool keepAlive_ = false;
  bool timedOut_ = false;
  Clock::time_point started_{};  // the request was read whole
  std::string remote_;  // the peer's address, asked once: a system call per answer cost 3 % of a roll
  std::string_view route_ = "-";  // Metrics::Route of the request answered
};

class Server {
 public:
  Server(const Options& options, const InProcessLibrary& library, std::shared_ptr<zr2live::RoomHistory> history)
      : options_(options),
        metrics_(options.metrics ? options.metrics : std::make_shared<Metrics>()),
        library_(library),
        service_(library, options.scriptedDice),
        pool_(std::max(1u, std::thread::hardware_concurrency())),
        roomPool_(kRoomStrands),
        headerCap_(options.maxUrlBytes + kRequestLineExtra + options.maxHeaderBytes + 4),
        requestTime_(Seconds(options.requestSeconds)),
        keepAlive_(Seconds(options.keepAliveSeconds)),
        feed_(ioc_, std::move(history),
              {.subscribers = options.maxConnections}) {
    for (size_t i = 0; i < kRoomStrands; ++i) strands_.push_back(net::make_strand(roomPool_.get_executor()));
    library.engine().OnFailure([metrics = metrics_](std::string_view entry, std::exception_ptr error) {
      metrics->Failed(std::string(entry) + " failed: " + zr2::Described(error));
    });
  }

  // Serves until a signal; the exit status.
  int Run() {
    ErrorCode error;
    const tcp::endpoint endpoint = Endpoint(error);
    if (!error) Listen(endpoint, error);
    if (error) {
      std::cerr << "zr2chat: cannot listen on " << options_.host << ":" << options_.port << ": " << error.message()
                << "\n";
      return 1;
    }
    signals_.async_wait([this](const ErrorCode& error, int) {
      if (!error) Stop();
    });
    const bool v6 = options_.host.find(':') != std::string::npos;
    std::cout << "zr2chat: serving http://" << (v6 ? "[" + options_.host + "]" : options_.host) << ":"
              << acceptor_.local_endpoint().port() << "/" << std::endl;
    Accept();
    ioc_.run();
    pool_.join();
    roomPool_.join();
    std::cout << "zr2chat: stopped" << std::endl;
    return 0;
  }

 private:
  friend class HttpSession;

  tcp::endpoint Endpoint(ErrorCode& error) {
    const auto port = static_cast<unsigned short>(options_.port);
    const net::ip::address address = net::ip::make_address(options_.host, error);
    if (!error) return {address, port};
    tcp::resolver resolver(ioc_);
    const auto found = resolver.resolve(options_.host, std::to_string(port), tcp::resolver::passive, error);
    if (error) return {};
    if (found.empty()) error = net::error::host_not_found;
    return error ? tcp::endpoint() : found.begin()->endpoint();
  }

  void Listen(const tcp::endpoint& endpoint, ErrorCode& error) {
    if (acceptor_.open(endpoint.protocol(), error)) return;
    // Only lets a restart bind while old connections linger in TIME_WAIT: on Linux a port with a
    // listening socket stays refused (and there is no SO_REUSEPORT).
    if (acceptor_.set_option(tcp::acceptor::reuse_address(true), error)) return;
    if (acceptor_.bind(endpoint, error)) return;
    acceptor_.listen(kListenBacklog, error);
  }

  void Accept() {
    if (stopping_) return;
    // At the limit, new connections wait in the listen backlog until one closes.
    if (open_ >= options_.maxConnections) {
      acceptPaused_ = true;
      return;
    }
    acceptor_.async_accept([this](const ErrorCode& error, tcp::socket socket) {
      if (stopping_ || error == net::error::operation_aborted) return;
      if (error == net::error::no_descriptors || error == net::error::no_buffer_space ||
          error == net::error::no_memory || error.value() == ENFILE) {
        // Out of descriptors: the waiting connections stay in the backlog a moment.
        retry_.expires_after(std::chrono::milliseconds(100));
        retry_.async_wait([this](const ErrorCode& error) {
          if (!error) Accept();
        });
        return;
      }
      if (!error) {
        ErrorCode ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto session = std::make_shared<HttpSession>(*this, std::move(socket));
        sessions_.emplace(session.get(), session);
        ++open_;
        metrics_->Opened();
        session->Start();
      }
      Accept();
    });
  }

  void Stop() {
    if (stopping_) return;
    stopping_ = true;
    stopDeadline_ = Clock::now() + kStopGrace;
    std::cout << "zr2chat: stopping" << std::endl;
    ErrorCode ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    trim_.cancel();
    std::vector<std::shared_ptr<HttpSession>> open;
    for (const auto& [session, weak] : sessions_)
      if (auto held = weak.lock()) open.push_back(std::move(held));
    for (const auto& session : open) session->Stop();
    feed_.Stop();
  }

  // One connection's bytes in flight go from before to after; false when the budget has no room.
  bool Charge(size_t before, size_t after) {
    if (after > before && inFlight_ - before + after > options_.maxInFlightBytes) return false;
    inFlight_ = inFlight_ - before + after;
    if (after < before) released_ += before - after;
    if (released_ >= kTrimStep || storming_) TrimLater();
    return true;
  }

  // Later, when the connections closing now have let their buffers go.
  void TrimLater() {
    if (released_ > 0 && !trimPending_ && !stopping_) {
      trimPending_ = true;
      trim_.expires_after(kTrimDelay);
      trim_.async_wait([this](const ErrorCode& error) {
        trimPending_ = false;
        if (error) return;
        // While a storm's connections still close, their last buffers get a trim of their own too,
        // however few they are.
        storming_ = released_ >= kTrimStep / 16;
        released_ = 0;
        malloc_trim(0);
      });
    }
  }

  void Closed(HttpSession* session) {
    sessions_.erase(session);
    --open_;
    metrics_->Closed();
    if (open_ == 0) TrimLater();  // a storm's last buffers, however few, once all are gone
    if (acceptPaused_ && !stopping_) {
      acceptPaused_ = false;
      Accept();
    }
  }

  net::strand<net::thread_pool::executor_type>& RoomStrand(const std::string& room) {
    return strands_[RoomHash(room) % strands_.size()];
  }

  // cors: an answer of the API, which pages of the allowed origin may read.
  void AddHeaders(Response& response, bool cors = true) const {
    response.set("X-Content-Type-Options", "nosniff");
    response.set(web::field::cache_control, "no-store");
    if (cors && !options_.cors.empty()) {
      response.set(web::field::access_control_allow_origin, options_.cors);
      if (options_.cors != "*") response.set(web::field::vary, "Origin");
    }
  }

  const Options& options_;
  std::shared_ptr<Metrics> metrics_;
  const InProcessLibrary& library_;
  DiceService service_;
  net::io_context ioc_{1};
  tcp::acceptor acceptor_{ioc_};
  net::steady_timer retry_{ioc_};
  net::signal_set signals_{ioc_, SIGINT, SIGTERM};
  // Calls without a room never wait on the store. A room's call may (up to the store's deadline):
  // each strand has a thread of its own, so that a waiting call holds up no other strand's rooms.
  net::thread_pool pool_;
  net::thread_pool roomPool_;
  std::vector<net::strand<net::thread_pool::executor_type>> strands_;
  std::unordered_map<HttpSession*, std::weak_ptr<HttpSession>> sessions_;
  size_t open_ = 0;
  size_t inFlight_ = 0;  // request bytes the connections hold
  size_t released_ = 0;  // of them let go since the last trim
  net::steady_timer trim_{ioc_};
  bool trimPending_ = false;
  bool storming_ = false;  // the last trim's second let much go
  bool acceptPaused_ = false;
  bool stopping_ = false;
  Clock::time_point stopDeadline_ = Clock::time_point::max();
  const size_t headerCap_;  // request line and fields
  const Clock::duration requestTime_, keepAlive_;
  zr2live::Feed feed_;  // after the I/O context, which its sockets use
};

HttpSession::HttpSession(Server& server, tcp::socket socket)
    : server_(server), socket_(std::move(socket)), timer_(server.ioc_), buffer_(server.headerCap_ + kReadChunk) {}

void HttpSession::Start() {
  ErrorCode error;
  const tcp::endpoint remote = socket_.remote_endpoint(error);
  if (!error) remote_ = remote.address().to_string();
  state_ = State::Reading;
  SetDeadline(Clock::now() + server_.requestTime_);
  WatchTimer();
  ReadHeader();
}

void HttpSession::Stop() {
  if (state_ == State::Idle || (state_ == State::Reading && !GotSome())) return Close();
  SetDeadline(timer_.expiry());
}

void HttpSession::SetDeadline(Clock::time_point deadline) {
  if (server_.stopping_) deadline = std::min(deadline, server_.stopDeadline_);
  timer_.expires_at(deadline);  // a wait under way ends early and watches the new deadline
}

void HttpSession::WatchTimer() {
  timer_.async_wait([self = shared_from_this()](const ErrorCode&) {
    if (self->state_ == State::Closed) return;
    if (self->timer_.expiry() <= Clock::now()) self->Expire();
    if (self->state_ != State::Closed) self->WatchTimer();
  });
}

void HttpSession::Expire() {
  if (server_.stopping_ && Clock::now() >= server_.stopDeadline_) return Close();
  if (state_ == State::Reading && GotSome() && !timedOut_) {
    // The read under way ends with the request unfinished; its handler answers 408.
    timedOut_ = true;
    SetDeadline(Clock::time_point::max());
    ErrorCode ignored;
    socket_.cancel(ignored);
    return;
  }
  // Nothing sent yet, an idle keep-alive, a client that reads no answer: closed without a word.
  Close();
}

void HttpSession::ReadHeader() {
  // Blank lines before a request line are allowed.
  while (Buffered().starts_with("\r\n")) buffer_.consume(2);
  const std::string_view data = Buffered();
  const size_t end = data.find("\r\n\r\n", scanned_);
  // A line ended by LF alone would leave the header without its end until the timeout: refused now.
  const std::string_view head = data.substr(0, end == std::string_view::npos ? data.size() : end + 4);
  for (size_t at = head.find('\n', scanned_); at != std::string_view::npos; at = head.find('\n', at + 1))
    if (at == 0 || head[at - 1] != '\r') return Refuse(400);
  if (end != std::string_view::npos) {
    scanned_ = 0;
    return ParseHeader(data.substr(0, end + 4));
  }
  if (data.size() >= server_.headerCap_) {
    // The header has not ended within the limits: it is the line or the fields that is too long.
    const size_t lineEnd = data.find("\r\n");
    const bool longTarget = TargetLength(data.substr(0, lineEnd), lineEnd != std::string_view::npos) >
                            server_.options_.maxUrlBytes;
    return Refuse(longTarget ? 414 : 431);
  }
  scanned_ = data.size() < 3 ? 0 : data.size() - 3;
  const auto space = buffer_.prepare(kReadChunk);
  if (!Charge(buffer_.capacity())) return Refuse(503);
  socket_.async_read_some(space, [self = shared_from_this()](const ErrorCode& error, size_t n) {
    if (self->state_ == State::Closed) return;
    if (self->timedOut_) return self->Refuse(408);
    if (error) return self->Close();  // the client left before its header ended
    self->buffer_.commit(n);
    self->ReadHeader();
  });
}

void HttpSession::ParseHeader(std::string_view header) {
  const Options& options = server_.options_;
  const size_t lineEnd = header.find("\r\n");
  if (TargetLength(header.substr(0, lineEnd), true) > options.maxUrlBytes) return Refuse(414);
  const size_t fieldBytes = header.size() - lineEnd - 4;
  const size_t fields = static_cast<size_t>(std::count(header.begin(), header.end(), '\n')) - 2;
  if (fieldBytes > options.maxHeaderBytes || fields > options.maxHeaderFields) return Refuse(431);

  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(server_.headerCap_));
  parser_->body_limit(options.maxBodyBytes);
  ErrorCode error;
  const size_t used = parser_->put(net::buffer(header.data(), header.size()), error);
  if (!error && !parser_->is_header_done()) error = web::error::need_more;
  if (error) return Refuse(error == web::error::body_limit ? 413 : 400);  // conflicting lengths among them
  buffer_.consume(used);
  // The body to come is held until the answer is written: chunks may take up to the limit.
  const auto length = parser_->content_length();
  if (!Charge(buffer_.max_size() + (length ? *length : parser_->chunked() ? options.maxBodyBytes : 0)))
    return Refuse(503);

  const Message& message = parser_->get();
  version_ = message.version();
  // One Host in HTTP/1.1; a transfer coding other than chunked leaves the body's end unknown.
  const size_t hosts = message.count(web::field::host);
  if (hosts > 1 || (version_ == 11 && hosts == 0) ||
      (message.count(web::field::transfer_encoding) > 0 && !parser_->chunked()))
    return Refuse(400);
  if (parser_->is_done()) return Route();
  if (boost::beast::iequals(message[web::field::expect], "100-continue")) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    net::async_write(socket_, net::buffer(kContinue.data(), kContinue.size()),
                     [self = shared_from_this()](const ErrorCode& error, size_t) {
                       if (self->state_ == State::Closed) return;
                       if (self->timedOut_) return self->Refuse(408);
                       if (error) return self->Close();
                       self->ReadBody();
                     });
    return;
  }
  ReadBody();
}

void HttpSession::ReadBody() {
  web::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](const ErrorCode& error, size_t) {
    if (self->state_ == State::Closed) return;
    if (self->timedOut_) return self->Refuse(408);
    if (error) return self->ReadFailed(error);
    self->Route();
  });
}

void HttpSession::ReadFailed(const ErrorCode& error) {
  if (error == web::error::body_limit) return Refuse(413);
  // A client that left in the middle gets no answer; a body that breaks the protocol does.
  if (error.category() != web::make_error_code(web::error::end_of_stream).category() ||
      error == web::error::end_of_stream || error == web::error::partial_message)
    return Close();
  Refuse(400);
}

void HttpSession::Route() {
  state_ = State::Working;
  request_ = parser_->release();
  parser_.reset();
  keepAlive_ = request_.keep_alive();
  head_ = request_.method() == web::verb::head;

  std::string_view target = request_.target();
  // An absolute target names this server; its path is what counts.
  if (target.starts_with("http://") || target.starts_with("https://")) {
    const size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  const size_t question = target.find('?');
  // A client's base URL ending in "/" makes "/v2//game_system": runs of slashes read as one.
  std::string rawPath(target.substr(0, question));
  rawPath.erase(std::unique(rawPath.begin(), rawPath.end(), [](char a, char b) { return a == '/' && b == '/'; }),
                rawPath.end());
  const std::string path = Decode(rawPath, false);
  params_.clear();
  if (question != std::string_view::npos) ReadParams(target.substr(question + 1), params_);
  started_ = Clock::now();
  route_ = Metrics::Route(path);
  const std::string_view contentType = request_[web::field::content_type];
  if (contentType.starts_with("application/x-www-form-urlencoded")) ReadParams(request_.body(), params_);
  if (contentType.starts_with("multipart/form-data")) ReadMultipart(contentType, request_.body(), params_);
  bool valid = ValidUtf8(path);
  for (const auto& [key, value] : params_) valid = valid && ValidUtf8(key) && ValidUtf8(value);
  if (!valid) return Reply(400, Dump(Refusal("invalid UTF-8").body), kJsonType);

  const web::verb method = request_.method();
  const bool cors = !server_.options_.cors.empty();
  if (method == web::verb::options && cors) {
    Response preflight{web::status::no_content, version_};
    server_.AddHeaders(preflight);
    preflight.set(web::field::access_control_allow_methods, "GET, POST, OPTIONS");
    preflight.set(web::field::access_control_allow_headers, "Content-Type");
    preflight.set(web::field::access_control_max_age, "600");
    return Send(std::move(preflight));
  }
  const auto notAllowed = [&](std::string_view allow) {
    Response refusal{web::status::method_not_allowed, version_};
    server_.AddHeaders(refusal);
    refusal.set(web::field::allow, cors ? std::string(allow) + ", OPTIONS" : std::string(allow));
    refusal.set(web::field::content_type, kJsonType);
    refusal.body() = Dump(Refusal(ReasonFor(405), 405).body);
    Send(std::move(refusal));
  };
  // A room's live feed: the connection becomes a WebSocket.
  if (path == "/v2/live") {
    if (method != web::verb::get) return notAllowed("GET");
    return JoinFeed();
  }
  std::string_view id;
  const HttpRoute* route = FindRoute(path, id);
  if (route == nullptr) return Reply(404, Dump(Refusal(ReasonFor(404), 404).body), kJsonType);
  if (!Allows(*route, request_.method_string())) return notAllowed(route->methods);
  RouteAnswer answer = route->handle(
      {server_.service_, server_.options_, *server_.metrics_, server_.library_, server_.feed_}, {request_, params_, id});
  if (answer.job) return Offload(answer.room, std::move(answer.job));
  if (!answer.page) return Reply(answer.status, std::move(answer.body), answer.type, answer.lengthKnown);
  Response page{static_cast<web::status>(answer.status), version_};
  server_.AddHeaders(page, false);
  page.set(web::field::content_type, answer.type);
  page.set("Content-Security-Policy", kPagePolicy);
  page.body() = std::move(answer.body);
  Send(std::move(page));
}

// Runs job on the worker pool (on its room's strand when it has a room) and answers with its result.
void HttpSession::Offload(const std::optional<std::string>& room, std::function<ApiAnswer()> job) {
  state_ = State::Working;
  SetDeadline(Clock::time_point::max());
  // The I/O loop runs until every job has handed its answer back.
  auto back = net::require(server_.ioc_.get_executor(), net::execution::outstanding_work.tracked);
  auto task = [self = shared_from_this(), job = std::move(job), back]() mutable {
    ApiAnswer answer;
    try {
      answer = job();
    } catch (...) {
      self->server_.metrics_->Failed("a request failed: " + zr2::Described(std::current_exception()));
      answer = Refusal(ReasonFor(500), 500);
    }
    std::string body = Dump(answer.body);
    // The session is released on the I/O thread, which alone touches it.
    net::post(back, [self = std::move(self), status = answer.status, body = std::move(body)]() mutable {
      if (self->state_ == State::Working) self->Reply(status, std::move(body), kJsonType);
    });
  };
  if (room)
    net::post(server_.RoomStrand(*room), std::move(task));
  else
    net::post(server_.pool_, std::move(task));
}

bool HttpSession::Charge(size_t bytes) {
  if (!server_.Charge(charged_, bytes)) return false;
  charged_ = bytes;
  return true;
}

void HttpSession::Refuse(int status) {
  // The request's end is unknown or its rest unread: the connection ends after the answer.
  head_ = false;
  keepAlive_ = false;
  Reply(status, Dump(Refusal(ReasonFor(status), status).body), kJsonType);
}

void HttpSession::Reply(int status, std::string body, std::string_view type, bool lengthKnown) {
  Response response{static_cast<web::status>(status), version_};
  server_.AddHeaders(response);
  response.set(web::field::content_type, type);
  response.body() = std::move(body);
  Send(std::move(response), lengthKnown);
}

void HttpSession::Send(Response response, bool lengthKnown) {
  if (server_.stopping_) keepAlive_ = false;
  response.keep_alive(keepAlive_);
  if (!head_) {
    if (response.result() != web::status::no_content) response.prepare_payload();
  } else {
    if (lengthKnown) response.content_length(response.body().size());
    response.body().clear();
  }
  Record(response);
  response_ = std::move(response);
  state_ = State::Writing;
  SetDeadline(Clock::now() + server_.requestTime_);
  web::async_write(socket_, response_, [self = shared_from_this()](const ErrorCode& error, size_t) {
    if (self->state_ != State::Writing) return;
    if (error) return self->Close();
    if (!self->keepAlive_) return self->Linger();
    self->Next();
  });
}

void HttpSession::Record(const Response& response) {
  const bool read = route_ != "-";
  server_.metrics_->Answered({.remote = remote_,
                              .method = read ? request_.method_string() : std::string_view(),
                              .target = read ? request_.target() : std::string_view(),
                              .version = version_,
                              .route = route_,
                              .status = static_cast<int>(response.result_int()),
                              .bytes = response.body().size(),
                              .took = read ? Clock::now() - started_ : Clock::duration::zero(),
                              .head = head_});
}

void HttpSession::Next() {
  route_ = "-";
  response_ = {};
  request_ = {};
  version_ = 11;
  head_ = false;
  timedOut_ = false;
  if (buffer_.size() > 0) {  // a pipelined request
    state_ = State::Reading;
    SetDeadline(Clock::now() + server_.requestTime_);
    return ReadHeader();
  }
  if (buffer_.capacity() > 2 * kReadChunk) buffer_.shrink_to_fit();  // idle connections keep little
  Charge(buffer_.capacity());
  state_ = State::Idle;
  SetDeadline(Clock::now() + server_.keepAlive_);
  // The request deadline starts with the next request's first byte.
  socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const ErrorCode& error) {
    if (self->state_ != State::Idle) return;
    if (error) return self->Close();
    self->state_ = State::Reading;
    self->SetDeadline(Clock::now() + self->server_.requestTime_);
    self->ReadHeader();
  });
}

void HttpSession::Linger() {
  state_ = State::Draining;
  ErrorCode error;
  socket_.shutdown(tcp::socket::shutdown_send, error);
  if (error) return Close();
  SetDeadline(Clock::now() + kLinger);
  buffer_.consume(buffer_.size());
  Drain();
}

void HttpSession::Drain() {
  socket_.async_read_some(buffer_.prepare(kReadChunk), [self = shared_from_this()](const ErrorCode& error, size_t) {
    if (self->state_ != State::Draining) return;
    if (error) return self->Close();  // the client has closed its side too
    self->Drain();
  });
}

// A room's live feed (Feed.h): the connection becomes a WebSocket the feed keeps.
void HttpSession::JoinFeed() {
  const std::string* roomText = Param(params_, "room");
  const std::optional<std::string> room = roomText ? ReadRoom(*roomText) : std::nullopt;
  if (!room) return Reply(400, Dump(Refusal(roomText ? "invalid room" : "room required").body), kJsonType);
  const std::string* afterText = Param(params_, "after");
  std::int64_t after = 0;
  if (afterText && !afterText->empty()) {
    const auto [end, error] = std::from_chars(afterText->data(), afterText->data() + afterText->size(), after);
    if (error != std::errc() || end != afterText->data() + afterText->size() || after < 0)
      return Reply(400, Dump(Refusal("invalid after").body), kJsonType);
  }
  if (!boost::beast::websocket::is_upgrade(request_))
    return Reply(400, Dump(Refusal("websocket required").body), kJsonType);
  if (!server_.feed_.Open()) return Refuse(503);
  // The socket leaves this session, which closes without touching it.
  state_ = State::Closed;
  timer_.cancel();
  Charge(0);
  server_.feed_.Join(std::move(socket_), std::move(request_), *room, after);
  server_.Closed(this);
}

void HttpSession::Close() {
  if (state_ == State::Closed) return;
  state_ = State::Closed;
  ErrorCode ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  timer_.cancel();
  Charge(0);  // the buffers go with the session, once its handlers are done
  server_.Closed(this);
}

// Room for every connection allowed, where the hard limit lets it.
void RaiseDescriptorLimit(size_t connections) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, connections + 64);
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int Serve(const Options& options, const InProcessLibrary& library) {
  signal(SIGPIPE, SIG_IGN);
  // HTTP connections and the live feed's pages each have a limit of their own.
  RaiseDescriptorLimit(2 * options.maxConnections);
  // The worker threads start with the stop signals blocked and inherit that; only the I/O thread
  // (this one) takes them, so no library call is interrupted.
  sigset_t stopSignals, previous;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Rooms' entries are kept beside their settings (opened after them), or in this process's memory.
  std::shared_ptr<zr2live::RoomHistory> history;
  try {
    history = options.openRoomHistory ? options.openRoomHistory() : zr2live::MemoryHistory();
  } catch (const std::exception& error) {
    std::cerr << "zr2chat: " << error.what() << "\n";
    return 1;
  }
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  Server server(options, library, std::move(history));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return server.Run();
}

}  // namespace zr2chat::http
