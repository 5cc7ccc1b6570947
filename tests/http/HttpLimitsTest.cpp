// zr2chat --http under traffic that is not a browser's: limits, slow, idle and flooding clients,
// bursts, pipelining, HEAD and Range, ambiguous framing, a busy port and stopping under load.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "Cases.h"
#include "IrcTestNetwork.h"
#include "TestService.h"

namespace {

using zr2::test::ForEachCase;
using irctest::Clock;
using irctest::Process;
using irctest::TempFolder;
using Json = nlohmann::json;
using namespace std::chrono_literals;

using httptest::Answer;
using httptest::Connection;
using httptest::Service;

std::string Get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

void ExpectRefusal(const Answer& answer, int status, const std::string& reason) {
  EXPECT_EQ(answer.status, status) << answer.body;
  EXPECT_EQ(answer.headers.count("content-type") ? answer.headers.at("content-type") : "",
            "application/json; charset=utf-8");
  Json body = answer.Body();
  ASSERT_TRUE(body.is_object()) << answer.body;
  EXPECT_EQ(body["ok"], false) << answer.body;
  EXPECT_EQ(body["reason"], reason) << answer.body;
}

// Enough descriptors for the bursts.
void RaiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

class DefaultLimits : public httptest::SharedService<DefaultLimits> {};

TEST_F(DefaultLimits, HeaderAndUrlLimitsHoldToTheByte) {
  // Field lines, CR LF included, after "Host: x\r\n": one filler of the given total length.
  const auto filler = [](size_t bytes) { return "X-Fill: " + std::string(bytes - 10, 'a') + "\r\n"; };
  const auto fields = [](size_t count) {
    std::string lines;
    for (size_t i = 0; i < count; ++i) lines += "X-F" + std::to_string(i) + ": v\r\n";
    return lines;
  };
  const std::string version = "/v2/version?";
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"16 KB of fields", Get("/v2/version", filler(16384 - 9)), 200},
      {"a byte more", Get("/v2/version", filler(16384 - 8)), 431},
      {"100 fields", Get("/v2/version", fields(99)), 200},
      {"101 fields", Get("/v2/version", fields(100)), 431},
      {"a 16 KB URL", Get(version + std::string(16384 - version.size(), 'a')), 200},
      {"a byte more", Get(version + std::string(16385 - version.size(), 'a')), 414},
  };
  ForEachCase(cases, &Case::name, [&](const Case& c) {
    Connection client(service_->Port());
    ASSERT_TRUE(client.Send(c.request));
    const Answer answer = client.Read();
    if (c.status == 200) {
      EXPECT_EQ(answer.status, 200) << answer.body;
      EXPECT_FALSE(client.Closes(100ms));  // kept alive
    } else {
      ExpectRefusal(answer, c.status, c.status == 414 ? "request URI too long" : "request header fields too large");
      EXPECT_TRUE(client.Closes());
    }
  });
}

TEST_F(DefaultLimits, AFloodOfHeaderIsRefusedAtTheLimitAndCostsNoMemory) {
  const long before = service_->Memory();
  ASSERT_GT(before, 0);
  // Four at once: fields without end, and a request line without end.
  const std::vector<std::pair<std::string, int>> floods = {{"GET / HTTP/1.1\r\nHost: x\r\nX-A: ", 431},
                                                           {"GET / HTTP/1.1\r\nHost: x\r\nX-A: ", 431},
                                                           {"GET /", 414},
                                                           {"GET /", 414}};
  std::vector<std::unique_ptr<Connection>> clients;
  std::vector<std::thread> writers;
  for (const auto& [start, status] : floods) {
    clients.push_back(std::make_unique<Connection>(service_->Port()));
    writers.emplace_back([&client = *clients.back(), start = start] {
      const std::string chunk(65536, 'a');
      if (!client.Send(start)) return;
      for (int i = 0; i < 512; ++i)  // 32 MB, unless the server closes first
        if (!client.Send(chunk)) return;
    });
  }
  for (size_t i = 0; i < floods.size(); ++i) {
    SCOPED_TRACE(floods[i].first);
    ExpectRefusal(clients[i]->Read(10s), floods[i].second,
                  floods[i].second == 414 ? "request URI too long" : "request header fields too large");
    EXPECT_TRUE(clients[i]->Closes(10s));
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_LT(service_->Memory() - before, 16 * 1024) << "KB before: " << before;
}

TEST_F(DefaultLimits, SlowAndIdleClientsDoNotHoldUpOthers) {
  // Slow clients trickle a header a byte at a time; idle ones have connected and said nothing.
  std::vector<std::unique_ptr<Connection>> slow, idle;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<Connection>(service_->Port()));
    ASSERT_TRUE(slow.back()->Send("GET /v2/version HTTP/1.1\r\n"));
    idle.push_back(std::make_unique<Connection>(service_->Port()));
  }
  std::atomic<bool> done = false;
  std::thread trickle([&] {
    while (!done) {
      for (auto& client : slow) client->Send("X");
      std::this_thread::sleep_for(200ms);
    }
  });
  for (int i = 0; i < 20; ++i) {
    Connection client(service_->Port());
    client.Send(Get("/v2/game_system/ZR2/roll?command=%231%2B2"));
    const Answer answer = client.Read(5s);
    EXPECT_EQ(answer.Body()["text"], "1+2 = 3") << "request " << i;
    if (answer.status != 200) break;
  }
  done = true;
  trickle.join();
}

TEST_F(DefaultLimits, ABurstOfConnectionsIsAllAnswered) {
  RaiseDescriptorLimit();
  std::vector<std::unique_ptr<Connection>> clients;
  for (int i = 0; i < 2000; ++i) {
    clients.push_back(std::make_unique<Connection>(service_->Port()));
    ASSERT_TRUE(clients.back()->Connected()) << "connection " << i;
  }
  for (auto& client : clients) ASSERT_TRUE(client->Send(Get("/v2/version", "Connection: close\r\n")));
  const Clock::time_point deadline = Clock::now() + 20s;
  int answered = 0;
  for (auto& client : clients) {
    const Answer answer = client->Read(std::max<Clock::duration>(deadline - Clock::now(), 1ms));
    answered += answer.status == 200 && answer.Body()["bcdice"] == "3";
  }
  EXPECT_EQ(answered, 2000);
}

// What a roll answers on a connection, and whether the connection is then closed.
struct Exchange {
  const char* name;
  std::string request;
  int status;
  std::string expected;  // the roll's text, or a refusal's reason
  bool closes;
};

TEST_F(DefaultLimits, FramingThatCouldBeReadTwoWaysIsRefused) {
  const std::string roll = "/v2/game_system/ZR2/roll";
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  const std::string body = "command=%231%2B2";  // 16 bytes
  const Exchange cases[] = {
      {"two lengths", "POST " + roll + " HTTP/1.1\r\nHost: x\r\n" + form +
                          "Content-Length: 16\r\nContent-Length: 17\r\n\r\n" + body + "X",
       400, "bad request", true},
      {"the same length twice", "POST " + roll + " HTTP/1.1\r\nHost: x\r\n" + form +
                                    "Content-Length: 16\r\nContent-Length: 16\r\n\r\n" + body,
       200, "1+2 = 3", false},
      {"length and chunks", "POST " + roll + " HTTP/1.1\r\nHost: x\r\n" + form +
                                "Content-Length: 16\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + body + "\r\n0\r\n\r\n",
       400, "bad request", true},
      {"chunks", "POST " + roll + " HTTP/1.1\r\nHost: x\r\n" + form + "Transfer-Encoding: chunked\r\n\r\n10\r\n" + body +
                     "\r\n0\r\n\r\n",
       200, "1+2 = 3", false},
      {"an unknown coding", "POST " + roll + " HTTP/1.1\r\nHost: x\r\n" + form + "Transfer-Encoding: gzip\r\n\r\n" + body,
       400, "bad request", true},
      {"HTTP/1.1 without Host", "GET " + roll + "?command=%231%2B2 HTTP/1.1\r\n\r\n", 400, "bad request", true},
      {"two Hosts", "GET " + roll + "?command=%231%2B2 HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400, "bad request", true},
      {"HTTP/1.0 without Host", "GET " + roll + "?command=%231%2B2 HTTP/1.0\r\n\r\n", 200, "1+2 = 3", true},
      {"no request line", "HELLO\r\n\r\n", 400, "bad request", true},
      {"a body over the limit", "POST " + roll + " HTTP/1.1\r\nHost: x\r\n" + form + "Content-Length: 1048577\r\n\r\n" +
                                    std::string(1048577, 'a'),
       413, "request too large", true},
      // Lines ended by LF alone: refused at once, not left waiting for a CR LF that never comes.
      {"bare LF", "GET " + roll + "?command=%231%2B2 HTTP/1.1\nHost: x\n\n", 400, "bad request", true},
      {"one bare LF among CR LF", "GET " + roll + "?command=%231%2B2 HTTP/1.1\r\nHost: x\n\r\n", 400, "bad request", true},
      {"a method the path has not", "DELETE /v2/version HTTP/1.1\r\nHost: x\r\n\r\n", 405, "method not allowed", false},
  };
  ForEachCase(cases, &Exchange::name, [&](const Exchange& c) {
    Connection client(service_->Port());
    ASSERT_TRUE(client.Send(c.request));
    const Answer answer = client.Read();
    if (c.status == 200) {
      EXPECT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(answer.Body()["text"], c.expected);
    } else {
      ExpectRefusal(answer, c.status, c.expected);
    }
    EXPECT_EQ(client.Closes(c.closes ? 5s : 200ms), c.closes);
    EXPECT_EQ(client.Unread(), "");  // nothing more was answered
  });
}

TEST_F(DefaultLimits, PipelinedRequestsAreAnsweredInOrder) {
  Connection client(service_->Port());
  // A room's roll, a call without a room and a page: three kinds of work, one order.
  ASSERT_TRUE(client.Send(Get("/v2/game_system/ZR2/roll?command=%23CNT%204&room=pipeline") + Get("/v2/version") +
                          Get("/v2/game_system/ZR2/roll?command=%231%2B3") + Get("/")));
  const Answer first = client.Read(), second = client.Read(), third = client.Read(), fourth = client.Read();
  EXPECT_EQ(first.Body()["text"], "4 （カウンタ：0→4）");
  EXPECT_EQ(second.Body()["bcdice"], "3");
  EXPECT_EQ(third.Body()["text"], "1+3 = 4");
  EXPECT_EQ(fourth.status, 200);
  EXPECT_EQ(fourth.headers.at("content-type"), "text/html; charset=utf-8");
}

TEST_F(DefaultLimits, HeadRunsNoRollAndRangeIsIgnored) {
  Connection client(service_->Port());
  const std::string counter = "/v2/game_system/ZR2/roll?command=%23CNT%201&room=head";
  ASSERT_TRUE(client.Send("HEAD " + counter + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  const Answer head = client.Read(5s, true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers.at("content-type"), "application/json; charset=utf-8");
  // HEAD of a read-only answer tells its length.
  ASSERT_TRUE(client.Send("HEAD /v2/version HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(client.Read(5s, true).headers.at("content-length"), "28");
  // The same connection goes on (no body followed the heads), and the counter never moved.
  ASSERT_TRUE(client.Send(Get(counter, "Range: bytes=0-5\r\n")));
  const Answer roll = client.Read();
  EXPECT_EQ(roll.status, 200);
  EXPECT_EQ(roll.Body()["text"], "1 （カウンタ：0→1）") << roll.body;
  EXPECT_EQ(roll.headers.count("content-range"), 0u);
}

TEST_F(DefaultLimits, ExpectContinueGetsAnInterimAnswer) {
  Connection client(service_->Port());
  ASSERT_TRUE(client.Send("POST /v2/game_system/ZR2/roll HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 16\r\n\r\n"));
  EXPECT_EQ(client.Read().status, 100);
  ASSERT_TRUE(client.Send("command=%231%2B2"));
  EXPECT_EQ(client.Read().Body()["text"], "1+2 = 3");
}

TEST(RequestBudget, ConnectionsTogetherHoldNoMoreThanTheBudget) {
  Service service(ZR2_CHAT_SCRIPTED, {"--http-max-in-flight", "1048576"});
  ASSERT_NE(service.Port(), 0) << service.Log();
  // 48 unfinished headers of 20 KB: 1 MB holds some 30 of them, the others are turned away.
  std::vector<std::unique_ptr<Connection>> holding;
  for (int i = 0; i < 48; ++i) {
    holding.push_back(std::make_unique<Connection>(service.Port()));
    ASSERT_TRUE(holding.back()->Send("GET /v2/version HTTP/1.1\r\nHost: x\r\nX-A: " + std::string(20000, 'a')));
  }
  size_t refused = 0;
  for (const Clock::time_point deadline = Clock::now() + 10s; refused < 8 && Clock::now() < deadline;) {
    refused = 0;
    for (auto& client : holding) refused += client->Closes(20ms) && client->Unread().find("server busy") != std::string::npos;
  }
  EXPECT_GE(refused, 8u);
  EXPECT_LE(refused, 40u);
  // Let go, the budget is there again.
  holding.clear();
  int status = 0;
  for (const Clock::time_point deadline = Clock::now() + 10s; status != 200 && Clock::now() < deadline;) {
    Connection client(service.Port());
    ASSERT_TRUE(client.Send(Get("/v2/version")));
    status = client.Read().status;
  }
  EXPECT_EQ(status, 200);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedAllocator = true;
#elif defined(__has_feature)
constexpr bool kSanitizedAllocator = __has_feature(address_sanitizer);
#else
constexpr bool kSanitizedAllocator = false;
#endif

TEST(ConnectionStorm, MemoryFallsBackAfterEveryStorm) {
  RaiseDescriptorLimit();
  Service service(ZR2_CHAT_SCRIPTED, {"--http-request-timeout", "120"});
  ASSERT_NE(service.Port(), 0) << service.Log();
  {
    Connection warm(service.Port());
    ASSERT_TRUE(warm.Send(Get("/v2/game_system/ZR2/roll?command=2d6")));
    ASSERT_EQ(warm.Read().status, 200);
  }
  const long before = service.Memory();
  constexpr int kStorm = 9500;
  // kStorm connections, each 24 KB into a header that never ends; the memory the server holds at
  // the storm's peak.
  const auto storm = [&] {
    const std::string head = "GET /v2/version HTTP/1.1\r\nHost: x\r\nX-A: " + std::string(24 * 1024, 'a');
    std::vector<std::unique_ptr<Connection>> connections;
    const long start = service.Memory();
    for (int i = 0; i < kStorm; ++i) {
      connections.push_back(std::make_unique<Connection>(service.Port()));
      if (!connections.back()->Connected()) ADD_FAILURE() << "connection " << i;
      connections.back()->Send(head);  // refused once the budget is spent: the server closes
    }
    // The server has read the storm when it holds most of it.
    long peak = service.Memory();
    for (const Clock::time_point deadline = Clock::now() + 30s; peak - start < 150 * 1024 && Clock::now() < deadline;) {
      std::this_thread::sleep_for(100ms);
      peak = service.Memory();
    }
    EXPECT_GE(peak - start, 150 * 1024) << "the storm held little: KB before " << start;
    return peak;
  };
  // What memory settles at once the connections are gone, waiting while it still falls toward bound.
  const auto settled = [&](long bound) {
    long now = service.Memory();
    for (const Clock::time_point deadline = Clock::now() + 30s; now > bound && Clock::now() < deadline;) {
      std::this_thread::sleep_for(100ms);
      now = service.Memory();
    }
    return now;
  };
  const long peak = storm();
  if (kSanitizedAllocator) {
    // AddressSanitizer's allocator keeps freed memory in quarantine and gives none back on a trim:
    // there the storm must only leave a server that answers.
    Connection after(service.Port());
    ASSERT_TRUE(after.Send(Get("/v2/version")));
    EXPECT_EQ(after.Read().status, 200);
    return;
  }
  // What stays is bounded by the peak number of connections, not by how many came: the reactor
  // keeps each socket's state for reuse, and a page that holds one stays resident (1-2.5 KB a
  // connection measured, at most a page each). A second storm reuses them: memory lost per
  // connection would show there as growth past the bound.
  constexpr long kKeptPerConnection = 4;  // KB: a page
  for (int round = 1; round <= 2; ++round) {
    const long after = settled(before + kStorm * kKeptPerConnection);
    EXPECT_LE(after - before, kStorm * kKeptPerConnection)
        << "storm " << round << ": KB before " << before << ", at the peak " << peak << ", after " << after
        << "; now:\n" << service.MemoryMap();
    if (round == 1) storm();
  }
}

TEST(ShortTimeouts, RequestsMustArriveWholeInTimeAndIdleConnectionsClose) {
  Service service(ZR2_CHAT_SCRIPTED, {"--http-request-timeout", "1", "--http-keep-alive", "1"});
  ASSERT_NE(service.Port(), 0) << service.Log();
  const Clock::time_point start = Clock::now();
  // A body that stops, a header that never ends though bytes keep coming.
  Connection body(service.Port()), trickling(service.Port()), silent(service.Port()), kept(service.Port());
  ASSERT_TRUE(body.Send("POST /v2/game_system/ZR2/roll HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\ncomm"));
  ASSERT_TRUE(kept.Send(Get("/v2/version")));
  EXPECT_EQ(kept.Read().status, 200);
  std::atomic<bool> done = false;
  std::thread trickle([&] {
    trickling.Send("GET /v2/version HTTP/1.1\r\n");
    while (!done && trickling.Send("X")) std::this_thread::sleep_for(100ms);
  });
  ExpectRefusal(body.Read(), 408, "request timeout");
  EXPECT_TRUE(body.Closes());
  ExpectRefusal(trickling.Read(), 408, "request timeout");
  EXPECT_TRUE(trickling.Closes());
  done = true;
  trickle.join();
  // Nothing sent, or nothing more after an answer: closed without a word.
  EXPECT_TRUE(silent.Closes());
  EXPECT_EQ(silent.Unread(), "");
  EXPECT_TRUE(kept.Closes());
  EXPECT_EQ(kept.Unread(), "");
  EXPECT_LT(Clock::now() - start, 8s);
}

TEST(ConnectionLimit, ConnectionsBeyondItWaitForOneToClose) {
  Service service(ZR2_CHAT_SCRIPTED, {"--http-max-connections", "2", "--http-keep-alive", "60"});
  ASSERT_NE(service.Port(), 0) << service.Log();
  Connection first(service.Port()), second(service.Port());
  for (Connection* client : {&first, &second}) {
    ASSERT_TRUE(client->Send(Get("/v2/version")));
    ASSERT_EQ(client->Read().status, 200);
  }
  Connection third(service.Port());
  ASSERT_TRUE(third.Connected());
  ASSERT_TRUE(third.Send(Get("/v2/version")));
  EXPECT_EQ(third.Read(500ms).status, 0) << "served beyond the limit";
  first.Close();
  EXPECT_EQ(third.Read(5s).status, 200);
}

TEST(BusyPort, ASecondServerOnThePortFailsToStart) {
  Service first(ZR2_CHAT_SCRIPTED);
  ASSERT_NE(first.Port(), 0) << first.Log();
  for (const std::string& host : {std::string("127.0.0.1"), std::string("0.0.0.0")}) {
    SCOPED_TRACE(host);
    const std::filesystem::path log = first.Folder() / ("second-" + host + ".log");
    Process second({ZR2_CHAT, "--lib", first.Library().string(), "--http", host + ":" + std::to_string(first.Port())},
                   log);
    EXPECT_EQ(second.Wait(10s), 1);
    EXPECT_NE(irctest::ReadFile(log).find("zr2chat: cannot listen on " + host), std::string::npos)
        << irctest::ReadFile(log);
  }
  Connection client(first.Port());
  ASSERT_TRUE(client.Send(Get("/v2/version")));
  EXPECT_EQ(client.Read().status, 200);
}

TEST(Stopping, ClosesWithinTheGraceWhateverClientsDo) {
  Service service(ZR2_CHAT_SCRIPTED);
  ASSERT_NE(service.Port(), 0) << service.Log();
  // A header trickling in, a kept-alive connection, one that sent nothing, and a flood. The server
  // holds the trickle and the flood before the stop: the trickle came in one piece with a request
  // it answered, the flood's header has its 100 Continue.
  Connection trickling(service.Port()), kept(service.Port()), silent(service.Port()), flood(service.Port());
  ASSERT_TRUE(kept.Send(Get("/v2/version")));
  ASSERT_EQ(kept.Read().status, 200);
  ASSERT_TRUE(trickling.Send(Get("/v2/version") + "GET /v2/version HTTP/1.1\r\n"));
  ASSERT_EQ(trickling.Read().status, 200);
  ASSERT_TRUE(flood.Send("POST /v2/game_system/ZR2/roll HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                         "Expect: 100-continue\r\n\r\n"));
  ASSERT_EQ(flood.Read().status, 100);
  std::atomic<bool> done = false;
  std::thread clients([&] {
    while (!done) {  // paced, so that both keep sending through the grace
      trickling.Send("X");
      flood.Send("1\r\na\r\n");
      std::this_thread::sleep_for(50ms);
    }
  });
  const Clock::time_point signalled = Clock::now();
  EXPECT_EQ(service.Server().Stop(SIGTERM, 10s), 0);
  const Clock::duration took = Clock::now() - signalled;
  done = true;
  clients.join();
  EXPECT_LT(took, 4s);  // 2 s of grace from the signal, with room for the exit on a loaded machine
  EXPECT_NE(service.Log().find("zr2chat: stopped"), std::string::npos) << service.Log();
  for (Connection* client : {&trickling, &kept, &silent, &flood}) EXPECT_TRUE(client->Closes(1s));
}

}  // namespace
