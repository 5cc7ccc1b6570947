// Rooms' live feeds: the history each store keeps, the feed's sockets and their limits (in this
// process), and the web service's /v2/live with rolls made through its API.
#include <atomic>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "live/Feed.h"
#include "IrcTestNetwork.h"
#include "LiveClient.h"
#include "TestService.h"

namespace {

using livetest::Json;
using livetest::LiveClient;
using zr2live::Entry;
using zr2live::RoomHistory;
using namespace std::chrono_literals;
namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

Entry Made(const std::string& room, int n) { return {0, room, {{"nick", "p"}, {"text", std::to_string(n)}}}; }

// The PostgreSQL server of with-postgres.sh (tests/postgres), if any.
const char* PostgresUri() { return std::getenv("ZR2_POSTGRES_URI"); }

// Rooms of this run only, in a database other runs may have used.
std::string RunRoom(const std::string& name) {
  return "#" + name + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
}

// A history that keeps each room's last entries in order, also after it is opened again.
void CheckKeeping(const std::function<std::unique_ptr<RoomHistory>()>& open, bool lasting) {
  const std::string a = RunRoom("a"), b = RunRoom("b");
  std::unique_ptr<RoomHistory> history = open();
  std::vector<std::int64_t> ids;
  for (int n = 0; n < 510; ++n) {
    Entry entry = Made(a, n);
    history->Append(entry);
    ids.push_back(entry.id);
    if (n < 3) {
      Entry other = Made(b, n);
      history->Append(other);
    }
  }
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()) && std::adjacent_find(ids.begin(), ids.end()) == ids.end());
  const auto check = [&](RoomHistory& read) {
    const std::vector<Entry> kept = read.Since(a, 0);
    ASSERT_EQ(kept.size(), zr2live::kKeptEntries);
    EXPECT_EQ(kept.front().body["text"], "10");
    EXPECT_EQ(kept.back().body["text"], "509");
    EXPECT_EQ(kept.back().id, ids.back());
    EXPECT_EQ(read.Since(b, 0).size(), 3u);  // another room's entries go by its own count
    EXPECT_EQ(read.Since(a, ids[507]).size(), 2u);
    EXPECT_TRUE(read.Since(RunRoom("none"), 0).empty());
  };
  check(*history);
  if (lasting) {
    history.reset();
    check(*open());
  }
}

TEST(RoomHistory, KeepsEachRoomsLastEntriesInOrder) {
  {
    SCOPED_TRACE("memory");
    CheckKeeping([] { return zr2live::MemoryHistory(); }, false);
  }
  SCOPED_TRACE("sqlite");
  irctest::TempFolder folder;
  CheckKeeping([&] { return zr2live::SqliteHistory((folder.Path() / "rooms.sqlite3").string()); }, true);
}

TEST(LivePostgres, KeepsEachRoomsLastEntriesInOrder) {
  if (!PostgresUri()) GTEST_SKIP() << "runs beside a PostgreSQL server (tests/postgres/with-postgres.sh)";
  CheckKeeping([] { return zr2live::PostgresHistory(PostgresUri()); }, true);
}

// A frozen server (its processes stopped) answers nothing and ends nothing by its own timeouts: a
// call gives up on it by itself rather than hold a room's thread until the thaw, and the history
// works again once the server is back.
TEST(LivePostgres, CallsEndWhileTheServerIsFrozen) {
  if (!PostgresUri()) GTEST_SKIP() << "runs beside a PostgreSQL server (tests/postgres/with-postgres.sh)";
  const char* control = std::getenv("ZR2_POSTGRES_CTL");
  if (control == nullptr) GTEST_SKIP() << "ZR2_POSTGRES_CTL cannot freeze the server";
  const std::unique_ptr<RoomHistory> history = zr2live::PostgresHistory(PostgresUri());
  const std::string room = RunRoom("frozen");
  Entry before = Made(room, 0);
  history->Append(before);
  ASSERT_NE(before.id, 0);

  ASSERT_EQ(std::system((std::string(control) + " pause").c_str()), 0);
  std::atomic<int> ended = 0;
  std::thread calls([&] {
    for (int n = 1; n <= 3; ++n) {
      Entry entry = Made(room, n);
      EXPECT_THROW(history->Append(entry), std::runtime_error);
      EXPECT_EQ(entry.id, 0);
      ++ended;
    }
    EXPECT_THROW(history->Since(room, 0), std::runtime_error);
    ++ended;
  });
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       ended < 4 && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(20ms);
  const int endedWhileFrozen = ended;
  ASSERT_EQ(std::system((std::string(control) + " resume").c_str()), 0);
  calls.join();
  EXPECT_EQ(endedWhileFrozen, 4);

  Entry after = Made(room, 4);
  for (const auto deadline = std::chrono::steady_clock::now() + 30s;
       after.id == 0 && std::chrono::steady_clock::now() < deadline;) {
    try {
      history->Append(after);
    } catch (const std::runtime_error&) {
      std::this_thread::sleep_for(100ms);  // calls fail at once for a moment after a wait ran out
    }
  }
  // An entry given up on while frozen may still be kept at the thaw (it is not asked after).
  const std::vector<Entry> kept = history->Since(room, 0);
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(kept.front().id, before.id);
  EXPECT_EQ(kept.back().id, after.id);
}

TEST(RoomHistory, PagesSeeThatASecretRollWasMadeNotWhatItShowed) {
  const Entry secret{7, "#a", {{"kind", "roll"}, {"nick", "gm"}, {"time", "t"}, {"command", "S2d6"}, {"text", "2d6 = 9"},
                               {"secret", true}, {"success", false}}};
  EXPECT_EQ(Json::parse(zr2live::Feed::Visible(secret).dump()),
            Json::parse(R"({"id":7,"kind":"roll","nick":"gm","time":"t","secret":true})"));
  Entry open = secret;
  open.body["secret"] = false;
  EXPECT_EQ(zr2live::Feed::Visible(open)["text"], "2d6 = 9");
}

// A feed on a server of its own: connections are read up to their upgrade request and joined to
// the room named after "room=" in its target.
class FeedServer {
 public:
  explicit FeedServer(zr2live::Limits limits = {}) : feed_(io_, zr2live::MemoryHistory(), limits) {
    acceptor_.open(tcp::v4());
    acceptor_.bind({net::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~FeedServer() {
    net::post(io_, [this] {
      acceptor_.close();
      feed_.Stop();
    });
    thread_.join();
  }

  int Port() const { return acceptor_.local_endpoint().port(); }
  zr2live::Feed& Feed() { return feed_; }
  size_t Subscribers() {
    std::promise<size_t> count;
    net::post(io_, [&] { count.set_value(feed_.Subscribers()); });
    return count.get_future().get();
  }
  // Whether the subscribers come to count within patience.
  bool WaitForSubscribers(size_t count) {
    for (const auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;)
      if (Subscribers() == count) return true;
    return false;
  }

 private:
  struct Pending {
    explicit Pending(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> request;
  };

  void Accept() {
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
      if (error) return;
      auto pending = std::make_shared<Pending>(std::move(socket));
      beast::http::async_read(pending->socket, pending->buffer, pending->request,
                              [this, pending](const boost::system::error_code& error, size_t) {
                                if (error) return;
                                const std::string target(pending->request.target());
                                const std::string room = target.substr(target.find("room=") + 5);
                                feed_.Join(std::move(pending->socket), std::move(pending->request), room, 0);
                              });
      Accept();
    });
  }

  net::io_context io_;
  tcp::acceptor acceptor_{io_};
  zr2live::Feed feed_;
  std::thread thread_;
};

TEST(LiveFeed, APageThatDoesNotReadIsDroppedAndTheOthersGetEverything) {
  FeedServer server({.queuedMessages = 8});
  LiveClient reader(server.Port(), "/?room=#a"), idle(server.Port(), "/?room=#a");
  ASSERT_TRUE(reader.Open() && idle.Open());
  ASSERT_EQ((*reader.Next())["type"], "history");
  ASSERT_EQ((*idle.Next())["type"], "history");
  // Entries large enough to fill the idle page's socket buffers soon; each is read by the reader
  // before the next is made, so only the idle page falls behind.
  const std::string text(256 << 10, 'x');
  int made = 0;
  for (; made < 400 && server.Subscribers() == 2; ++made) {
    server.Feed().Record("#a", "p", "DiceBot", "2d6", {{"text", text + std::to_string(made)}});
    const std::optional<Json> entry = reader.NextEntry();
    ASSERT_TRUE(entry) << "entry " << made;
    ASSERT_EQ((*entry)["text"], text + std::to_string(made));
  }
  EXPECT_EQ(server.Subscribers(), 1u) << "after " << made << " entries";
  server.Feed().Record("#a", "p", "DiceBot", "2d6", {{"text", "after"}});
  EXPECT_EQ((*reader.NextEntry())["text"], "after");
}

TEST(LiveFeed, APageThatSendsTooMuchIsClosed) {
  struct Case {
    const char* name;
    int messages;
    size_t bytes;
    beast::websocket::close_code code;
  };
  for (const Case& c : {Case{"a flood", 200, 10, beast::websocket::close_code::policy_error},
                        Case{"a message too large", 1, 8192, beast::websocket::close_code::too_big}}) {
    SCOPED_TRACE(c.name);
    FeedServer server({.messagesPerSecond = 20, .burst = 5, .slowedMessages = 3, .messageBytes = 4096});
    LiveClient page(server.Port(), "/?room=#a"), other(server.Port(), "/?room=#a");
    ASSERT_TRUE(page.Open() && other.Open());
    ASSERT_EQ((*page.Next())["type"], "history");
    for (int i = 0; i < c.messages && page.Send(std::string(c.bytes, 'm')); ++i) {
    }
    while (page.Next(10s)) {
    }
    EXPECT_TRUE(page.Closed());
    EXPECT_EQ(page.CloseCode(), c.code);
    EXPECT_TRUE(server.WaitForSubscribers(1));
    server.Feed().Record("#a", "p", "DiceBot", "2d6", {{"text", "still"}});
    EXPECT_EQ((*other.NextEntry())["text"], "still");
  }
}

// Pages are read in small pieces: a message of the largest size counts once, whatever its pieces.
TEST(LiveFeed, APageThatSendsItsAllowanceOfLargestMessagesStaysOpen) {
  FeedServer server({.messagesPerSecond = 1, .burst = 5, .slowedMessages = 0, .messageBytes = 4096});
  LiveClient page(server.Port(), "/?room=#a");
  ASSERT_TRUE(page.Open());
  ASSERT_EQ((*page.Next())["type"], "history");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(page.Send(std::string(4096, 'm')));
  ASSERT_TRUE(page.Ping()) << "closed with " << page.CloseCode();
  server.Feed().Record("#a", "p", "DiceBot", "2d6", {{"text", "still"}});
  EXPECT_EQ((*page.NextEntry())["text"], "still");
}

std::string LiveTarget(const std::string& room, std::int64_t after = 0) {
  return "/v2/live?room=" + httplib::detail::encode_query_param(room) + (after ? "&after=" + std::to_string(after) : "");
}

Json Roll(httptest::Service& service, const std::string& room, const std::string& nick, const std::string& command) {
  httplib::Client client = service.Client();
  const auto result = client.Post("/v2/game_system/DiceBot/roll", httplib::Params{{"command", command}, {"room", room}, {"nick", nick}});
  return result ? Json::parse(result->body, nullptr, false) : Json();
}

httptest::Answer Reveal(httptest::Service& service, const std::string& room, const std::string& id, const std::string& key) {
  httplib::Client client = service.Client();
  const auto result = client.Post("/v2/live/reveal", httplib::Params{{"room", room}, {"id", id}, {"key", key}});
  return result ? httptest::Answer{result->status, {}, result->body} : httptest::Answer{};
}

TEST(LiveService, ARollInARoomReachesItsPagesAndStaysInItsHistory) {
  httptest::Service service(ZR2_CHAT_SCRIPTED);
  ASSERT_NE(service.Port(), 0) << service.Log();
  LiveClient first(service.Port(), LiveTarget("卓1")), second(service.Port(), LiveTarget("卓1")),
      elsewhere(service.Port(), LiveTarget("卓 2"));  // a room and a nick may hold blanks
  for (LiveClient* page : {&first, &second, &elsewhere}) {
    ASSERT_TRUE(page->Open());
    const std::optional<Json> history = page->Next();
    ASSERT_TRUE(history);
    EXPECT_EQ((*history)["type"], "history");
    EXPECT_EQ((*history)["entries"], Json::array());
  }
  Json answer = Roll(service, "卓1", "alice", "2d6+1>=2");
  ASSERT_EQ(answer["ok"], true) << answer;
  std::int64_t id = 0;
  for (LiveClient* page : {&first, &second}) {
    const std::optional<Json> entry = page->NextEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ((*entry)["nick"], "alice");
    EXPECT_EQ((*entry)["command"], "2d6+1>=2");
    EXPECT_EQ((*entry)["text"], answer["text"]);
    EXPECT_EQ((*entry)["success"], true);
    EXPECT_EQ((*entry)["system"], "DiceBot");
    EXPECT_EQ((*entry)["rands"], answer["rands"]);
    EXPECT_EQ((*entry)["rolls"], answer["rolls"]);
    EXPECT_EQ((*entry)["full_text"], answer["full_text"]);
    EXPECT_FALSE(entry->contains("room"));
    id = (*entry)["id"];
  }
  // A secret roll tells the room who rolled, not what.
  Json secretAnswer = Roll(service, "卓1", "gm", "S2d6");
  ASSERT_EQ(secretAnswer["secret"], true);
  const std::optional<Json> secret = first.NextEntry();
  ASSERT_TRUE(secret);
  ASSERT_EQ(secretAnswer["reveal"]["id"], (*secret)["id"]);
  ASSERT_EQ(second.NextEntry().value_or(Json())["id"], (*secret)["id"]);
  EXPECT_EQ((*secret)["nick"], "gm");
  EXPECT_EQ((*secret)["secret"], true);
  EXPECT_FALSE(secret->contains("text") || secret->contains("rands") || secret->contains("bold_text") ||
               secret->contains("full_text") || secret->contains("rolls"));
  // The other room's page got neither: its next entry is its own room's.
  ASSERT_EQ(Roll(service, "卓 2", "bob smith", "1d6")["ok"], true);
  EXPECT_EQ((*elsewhere.NextEntry())["nick"], "bob smith");

  // Its roller may show it to the room: only with its key, and only a secret roll of that room.
  const std::string secretId = std::to_string((*secret)["id"].get<std::int64_t>());
  const std::string key = secretAnswer["reveal"]["key"];
  const struct {
    std::string room, id, key;
    int status;
    const char* reason;
  } refused[] = {{"卓1", secretId, "", 403, "wrong key"},
                 {"卓1", secretId, std::string(key.size(), '0'), 403, "wrong key"},
                 {"卓 2", secretId, key, 404, "no such secret roll"},
                 {"卓1", std::to_string(id), key, 404, "no such secret roll"},
                 {"卓1", "x", key, 400, "invalid id"}};
  for (const auto& c : refused) {
    const httptest::Answer answer = Reveal(service, c.room, c.id, c.key);
    EXPECT_EQ(answer.status, c.status) << c.room << " " << c.id;
    EXPECT_EQ(answer.Body()["reason"], c.reason) << c.room << " " << c.id;
  }
  ASSERT_EQ(Reveal(service, "卓1", secretId, key).status, 200);
  for (LiveClient* page : {&first, &second}) {
    const std::optional<Json> shown = page->NextEntry();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->value("id", 0), (*secret)["id"]) << *shown;
    EXPECT_EQ(shown->value("text", ""), secretAnswer["text"]);
    EXPECT_TRUE(shown->value("revealed", false));
    EXPECT_FALSE(shown->contains("reveal_key"));
  }

  // The history outlives the service (its rooms' database), and a page coming back asks for what
  // came after the last entry it saw.
  service.Restart();
  ASSERT_NE(service.Port(), 0) << service.Log();
  LiveClient joined(service.Port(), LiveTarget("卓1"));
  const std::optional<Json> history = joined.Next();
  ASSERT_TRUE(history);
  ASSERT_EQ((*history)["entries"].size(), 2u) << *history;
  EXPECT_EQ((*history)["entries"][0]["nick"], "alice");
  EXPECT_EQ((*history)["entries"][0]["text"], answer["text"]);
  LiveClient back(service.Port(), LiveTarget("卓1", id));
  const std::optional<Json> rest = back.Next();
  ASSERT_TRUE(rest);
  ASSERT_EQ((*rest)["entries"].size(), 1u);
  EXPECT_EQ((*rest)["entries"][0]["nick"], "gm");
  EXPECT_EQ((*rest)["entries"][0]["text"], secretAnswer["text"]);  // as revealed
}

TEST(LiveService, AFeedNeedsAWebSocketAndARoom) {
  httptest::Service service(ZR2_CHAT);
  ASSERT_NE(service.Port(), 0) << service.Log();
  const struct {
    std::string target, reason;
  } cases[] = {{"/v2/live", "room required"}, {"/v2/live?room=%26web%3ADiceBot", "invalid room"},
               {"/v2/live?room=a&after=x", "invalid after"}};
  for (const auto& c : cases) {
    httptest::Connection connection(service.Port());
    ASSERT_TRUE(connection.Send("GET " + c.target +
                                " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
    const httptest::Answer answer = connection.Read();
    EXPECT_EQ(answer.status, 400) << c.target;
    EXPECT_EQ(answer.Body()["reason"], c.reason) << c.target;
  }
  httplib::Client client = service.Client();
  const auto plain = client.Get("/v2/live?room=a");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 400);
  EXPECT_EQ(Json::parse(plain->body)["reason"], "websocket required");
}

// Two instances on one PostgreSQL database: an entry made through one reaches the pages of the
// other, and pages of an instance that was killed and started again find what they missed.
TEST(LivePostgres, ARollThroughOneInstanceReachesThePagesOfAnother) {
  if (!PostgresUri()) GTEST_SKIP() << "runs beside a PostgreSQL server (tests/postgres/with-postgres.sh)";
  const std::string room = RunRoom("卓").substr(1);
  httptest::Service a(ZR2_CHAT_SCRIPTED, {"--store", PostgresUri()}), b(ZR2_CHAT_SCRIPTED, {"--store", PostgresUri()});
  ASSERT_NE(a.Port(), 0) << a.Log();
  ASSERT_NE(b.Port(), 0) << b.Log();
  LiveClient onB(b.Port(), LiveTarget(room)), onA(a.Port(), LiveTarget(room));
  ASSERT_TRUE(onB.Open() && onA.Open());
  ASSERT_EQ((*onB.Next())["type"], "history");
  ASSERT_EQ((*onA.Next())["type"], "history");
  Json answer = Roll(a, room, "alice", "2d6");
  ASSERT_EQ(answer["ok"], true) << answer;
  const std::optional<Json> seen = onB.NextEntry();
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)["nick"], "alice");
  EXPECT_EQ((*seen)["text"], answer["text"]);
  // The instance's own pages get it once, from it.
  const std::optional<Json> own = onA.NextEntry();
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)["id"], (*seen)["id"]);
  ASSERT_EQ(Roll(b, room, "bob", "1d6")["ok"], true);
  EXPECT_EQ((*onA.NextEntry())["nick"], "bob");
  EXPECT_EQ((*onB.NextEntry())["nick"], "bob");

  b.Restart(SIGKILL);
  ASSERT_NE(b.Port(), 0) << b.Log();
  EXPECT_FALSE(onB.Next());  // its feed went with it
  for (const char* nick : {"carol", "dave"}) ASSERT_EQ(Roll(a, room, nick, "1d6")["ok"], true);
  LiveClient back(b.Port(), LiveTarget(room, (*seen)["id"]));
  const std::optional<Json> missed = back.Next();
  ASSERT_TRUE(missed);
  ASSERT_EQ((*missed)["entries"].size(), 3u) << *missed;
  EXPECT_EQ((*missed)["entries"][0]["nick"], "bob");
  EXPECT_EQ((*missed)["entries"][2]["nick"], "dave");
  ASSERT_EQ(Roll(a, room, "erin", "1d6")["ok"], true);
  EXPECT_EQ((*back.NextEntry())["nick"], "erin");

  // A secret roll through one instance, shown to the room through the other.
  Json secret = Roll(a, room, "gm", "S1d6");
  ASSERT_TRUE(secret.contains("reveal")) << secret;
  ASSERT_FALSE(back.NextEntry().value_or(Json()).contains("text"));
  const std::string id = std::to_string(secret["reveal"]["id"].get<std::int64_t>());
  ASSERT_EQ(Reveal(b, "#" + room, id, secret["reveal"]["key"]).status, 200);
  const std::optional<Json> shown = back.NextEntry();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->value("text", ""), secret["text"]);
  // The instance that made it learns of it too (its page has the earlier entries to read first).
  std::optional<Json> onFirst;
  while ((onFirst = onA.NextEntry()) && !onFirst->value("revealed", false)) {
  }
  ASSERT_TRUE(onFirst);
  EXPECT_EQ(onFirst->value("text", ""), secret["text"]);
}

}  // namespace
