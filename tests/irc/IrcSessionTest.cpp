/*
 * Drives an IrcSession through fake server lines. The fixture wires in a library callback that
 * records each ChatLine and returns answer_, a fast FloodQueue and a log sink. Sent moves a fake
 * clock forward and collects whatever the queue lets out, given the session's registration state.
 * The tests cover registration with nick fallback, routing of chat lines, scrubbing and splitting
 * of replies, rejoining after kicks with growing waits, invitations, and ISO-2022-JP channel names
 * kept in the server's own bytes.
 */
#include <gtest/gtest.h>

#include "irc/IrcMessage.h"
#include "irc/IrcSession.h"

namespace zr2chat::irc {
namespace {

// A session whose library answers every chat line with the lines in `answer`, and remembers the calls.
class SessionTest : public ::testing::Test {
 protected:
  // The encoding name must be one WireEncoding::Open accepts, since its result is dereferenced at
  // once.
  explicit SessionTest(std::string encodingName = "UTF-8") : encoding_(*WireEncoding::Open(encodingName)) {
    options_.nick = "zr2bot";
    options_.password = "secret";
    options_.channels = {"#dice", "#other"};
  }

  // Each call builds a new session in place of the old one; the callback reads answer_ at call
  // time, so a test can change the reply between Receive calls.
  IrcSession& Start() {
    session_ = std::make_unique<IrcSession>(
        options_, encoding_,
        [this](const ChatLine& line) {
          calls_.push_back(line);
          return answer_;
        },
        queue_, [this](const std::string& line) { log_.push_back(line); });
    session_->Start();
    return *session_;
  }

  // Registration done and both channels joined, the queue emptied.
  IrcSession& Joined() {
    IrcSession& session = Start();
    session.Receive(":srv 001 zr2bot :Welcome");
    session.Receive(":zr2bot!~zr2bot@127.0.0.1 JOIN :#dice");
    session.Receive(":zr2bot!~zr2bot@127.0.0.1 JOIN #other");
    // Emptying the queue here hides the registration and JOIN lines from the tests that follow.
    Sent();
    return session;
  }

  std::vector<std::string> Sent() {
    std::vector<std::string> lines;
    // A 10 s jump with a rate of 1000 lets every waiting line out; Registered decides whether
    // replies may go too.
    now_ += std::chrono::seconds(10);
    while (auto line = queue_.Pop(now_, session_->Registered())) lines.push_back(*line);
    return lines;
  }

  Options options_;
  WireEncoding encoding_;
  FloodQueue queue_{1000};
  FloodQueue::Clock::time_point now_{};
  std::unique_ptr<IrcSession> session_;
  std::vector<ChatLine> calls_;
  std::vector<std::string> answer_;
  std::vector<std::string> log_;
};

TEST_F(SessionTest, RegistersFallsBackOnTakenNicksAndJoins) {
  IrcSession& session = Start();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PASS secret", "NICK zr2bot", "USER zr2bot 0 * :zr2chat dice bot"}));
  session.Receive(":srv 433 * zr2bot :Nickname already in use");
  session.Receive(":srv 432 * zr2bot_ :Erroneous nickname");
  session.Receive("PING :srv");
  // zr2bot was taken, so zr2bot_ was tried; that was refused, so zr2bot2 came next. The PONG
  // follows because control lines leave in the order they were pushed.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"NICK zr2bot_", "NICK zr2bot2", "PONG :srv"}));
  session.Receive(":srv 001 zr2bot2 :Welcome");
  EXPECT_TRUE(session.Registered());
  // The nick comes from the target of the 001 welcome, not from the last NICK sent.
  EXPECT_EQ(session.Nick(), "zr2bot2");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"JOIN #dice", "JOIN #other"}));
  session.Receive(":srv 433 zr2bot2 zr2bot :Nickname already in use");  // after registration: no more guessing
  EXPECT_TRUE(Sent().empty());
}

// Candidate 0 is the base, 1 adds an underscore, and higher numbers are appended with the base cut
// to fit nine characters: dicebot99 with 2 becomes dicebot9 plus 2, and with 10 becomes dicebot
// plus 10.
TEST(IrcNick, CandidatesStayWithinNineCharactersWhenNumbered) {
  EXPECT_EQ(NickCandidate("zr2bot", 0), "zr2bot");
  EXPECT_EQ(NickCandidate("zr2bot", 1), "zr2bot_");
  EXPECT_EQ(NickCandidate("zr2bot", 12), "zr2bot12");
  EXPECT_EQ(NickCandidate("dicebot99", 2), "dicebot92");
  EXPECT_EQ(NickCandidate("dicebot99", 10), "dicebot10");
}

TEST_F(SessionTest, RoutesChannelLinesAndQueriesWithTheSpeakersMask) {
  IrcSession& session = Joined();
  answer_ = {"NOTICE #dice :アリス -> 2d6 = [3,4] = 7"};
  // The target #DICE differs only in case from the joined channel, yet the line is still routed.
  session.Receive(":alice!~al@host.example PRIVMSG #DICE :2d6");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].nick, "alice");
  EXPECT_EQ(calls_[0].userHost, "~al@host.example");
  EXPECT_EQ(calls_[0].channel, "#dice");  // as the server named it when the bot joined
  EXPECT_EQ(calls_[0].message, "2d6");
  EXPECT_EQ(Sent(), std::vector<std::string>{"NOTICE #dice :アリス -> 2d6 = [3,4] = 7"});

  answer_ = {"NOTICE alice :RA2ZOV ver.3"};
  // A private message to the bot's nick, in any case, reports the speaker's nick as the channel,
  // so the answer goes back to them.
  session.Receive(":alice!~al@host.example PRIVMSG ZR2BOT :#ver");
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].channel, "alice");
  EXPECT_EQ(Sent(), std::vector<std::string>{"NOTICE alice :RA2ZOV ver.3"});

  // Not for the bot: channels it is not in, notices, CTCP requests, empty lines.
  session.Receive(":alice!~al@host.example PRIVMSG #elsewhere :2d6");
  session.Receive(":alice!~al@host.example NOTICE #dice :2d6");
  session.Receive(":alice!~al@host.example PRIVMSG zr2bot :\x01VERSION\x01");
  session.Receive(":alice!~al@host.example PRIVMSG #dice :");
  // Once the bot parts #other, lines there no longer reach the library.
  session.Receive(":zr2bot!~zr2bot@127.0.0.1 PART #other");
  session.Receive(":alice!~al@host.example PRIVMSG #other :2d6");
  EXPECT_EQ(calls_.size(), 2u);
  session.StopAnswering();
  session.Receive(":alice!~al@host.example PRIVMSG #dice :2d6");
  EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(SessionTest, RepliesCannotSmuggleCommandsOntoTheWire) {
  IrcSession& session = Joined();
  // CR and LF inside a reply become spaces. A reply that is not NOTICE or PRIVMSG is sent whole as
  // the text of a NOTICE to #dice, where the request came from.
  answer_ = {"NOTICE #dice :a\nQUIT :b\rc", "QUIT :gone", "PRIVMSG #dice :fine"};
  session.Receive(":alice!~al@h PRIVMSG #dice :2d6");
  EXPECT_EQ(Sent(),
            (std::vector<std::string>{"NOTICE #dice :a QUIT :b c", "NOTICE #dice :QUIT :gone", "PRIVMSG #dice :fine"}));
}

TEST_F(SessionTest, LongRepliesLeaveRoomForTheRelayPrefix) {
  IrcSession& session = Joined();
  // 700 bytes of text plus the NOTICE head and the relay prefix must fit into exactly two lines,
  // with nothing lost at the cut.
  std::string text(700, 'x');
  answer_ = {"NOTICE #dice :" + text};
  session.Receive(":alice!~al@h PRIVMSG #dice :2d6");
  const std::vector<std::string> lines = Sent();
  ASSERT_EQ(lines.size(), 2u);
  std::string joined;
  for (const std::string& line : lines) {
    // What other users receive: ":zr2bot!~zr2bot@127.0.0.1 " + line + CR LF.
    EXPECT_LE(std::string(":zr2bot!~zr2bot@127.0.0.1 ").size() + line.size() + 2, kMaxLineBytes);
    joined += line.substr(std::string("NOTICE #dice :").size());
  }
  EXPECT_EQ(joined, text);
}

TEST_F(SessionTest, RejoinsAfterKicksWithGrowingWaitsThenWaitsForAnInvitation) {
  IrcSession& session = Joined();
  const IrcSession::Clock::time_point t0{};
  // The kicks name #DICE in upper case; the session must still match it to #dice.
  auto kick = [&](IrcSession::Clock::time_point at) {
    session.Receive(":op!~op@h KICK #DICE zr2bot :stop it", at);
    EXPECT_FALSE(session.InChannel("#dice"));
  };
  auto joinedBack = [&](IrcSession::Clock::time_point at) {
    session.Receive(":zr2bot!~zr2bot@127.0.0.1 JOIN :#dice", at);
  };
  using std::chrono::seconds;
  // Someone else kicked, or a channel the bot was not told to join: nothing to do.
  session.Receive(":op!~op@h KICK #dice alice :bye", t0);
  session.Receive(":op!~op@h KICK #stray zr2bot :bye", t0);
  // Neither kick concerns one of the bot's own channels, so no rejoin is scheduled.
  EXPECT_FALSE(session.NextRejoin());

  // Waits of 5, 10, 20 and 40 s for kicks in quick succession, each told in the log.
  IrcSession::Clock::time_point at = t0;
  // The wait doubles with each kick inside the window: 5, 10, 20, 40 s.
  for (int wait : {5, 10, 20, 40}) {
    kick(at);
    ASSERT_EQ(session.NextRejoin(), at + seconds(wait)) << wait;
    EXPECT_EQ(log_.back(), "kicked from #DICE by op (stop it); rejoining in " + std::to_string(wait) + " s");
    // One millisecond before the due time Tick sends nothing; at the due time it queues a JOIN
    // under the configured name.
    session.Tick(at + seconds(wait) - std::chrono::milliseconds(1));
    EXPECT_TRUE(Sent().empty()) << wait;
    session.Tick(at + seconds(wait));
    EXPECT_EQ(Sent(), std::vector<std::string>{"JOIN #dice"}) << wait;
    at += seconds(wait);
    joinedBack(at);
  }
  // The fifth kick within ten minutes: the bot stays out, also after a reconnection.
  kick(at);
  EXPECT_FALSE(session.NextRejoin());
  EXPECT_EQ(log_.back(), "kicked from #DICE by op (stop it); 5 kicks within 10 minutes, so the bot stays out until it is invited");
  session.Tick(at + std::chrono::hours(1));
  EXPECT_TRUE(Sent().empty());
  // A second Start stands for a reconnection: registration is sent again, but after 001 only
  // #other is joined.
  session.Start();
  session.Receive(":srv 001 zr2bot :Welcome", at);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PASS secret", "NICK zr2bot", "USER zr2bot 0 * :zr2chat dice bot",
                                              "JOIN #other"}));
  // Invitations: to a channel of its own the bot comes, and the kicks are forgiven; to others it does not.
  session.Receive(":alice!~al@h INVITE zr2bot :#elsewhere", at);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(log_.back(), "invited to #elsewhere by alice; not one of the bot's channels, so not joining");
  // #Dice matches the configured #dice; the JOIN uses the configured spelling, and the kick count
  // is cleared, so the next kick waits 5 s again, at + 1 s + 5 s.
  session.Receive(":alice!~al@h INVITE zr2bot :#Dice", at);
  EXPECT_EQ(Sent(), std::vector<std::string>{"JOIN #dice"});
  EXPECT_EQ(log_.back(), "invited to #Dice by alice; joining");
  joinedBack(at);
  kick(at + seconds(1));
  EXPECT_EQ(session.NextRejoin(), at + seconds(6));

  // Kicks far apart never add up.
  SessionTest::Joined();
  IrcSession& fresh = *session_;
  for (int i = 0; i < 8; ++i) {
    // Kicks 11 minutes apart each fall outside the ten-minute window of the one before, so every
    // wait stays at 5 s.
    const IrcSession::Clock::time_point when = t0 + std::chrono::minutes(11) * i;
    fresh.Receive(":op!~op@h KICK #dice zr2bot", when);
    EXPECT_EQ(fresh.NextRejoin(), when + seconds(5)) << i;
    fresh.Tick(when + seconds(5));
    fresh.Receive(":zr2bot!~zr2bot@127.0.0.1 JOIN :#dice", when + seconds(5));
  }
}

class JisSessionTest : public SessionTest {
 protected:
  // The channel is configured as UTF-8 text and must be encoded to ISO-2022-JP on the wire.
  JisSessionTest() : SessionTest("ISO-2022-JP") { options_.channels = {"#ダイス"}; }
};

TEST_F(JisSessionTest, ConvertsAndAnswersInTheChannelsOwnBytes) {
  IrcSession& session = Start();
  session.Receive(":srv 001 zr2bot :Welcome");
  EXPECT_EQ(Sent().back(), "JOIN #\x1b$B%@%$%9\x1b(B");
  // The server names the channel with a different, equally valid escape for ASCII: keep its bytes.
  const std::string serverName = "#\x1b$B%@%$%9\x1b(J";
  session.Receive(":zr2bot!~z@h JOIN :" + serverName);
  answer_ = {"NOTICE #ダイス :アリス -> 2d6 = 7"};
  // The message text is ア in JIS between the escape sequences, then plain ASCII.
  session.Receive(":alice!~al@h PRIVMSG " + serverName + " :\x1b$B%\"\x1b(B 2d6");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].channel, "#ダイス");
  EXPECT_EQ(calls_[0].message, "ア 2d6");
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // The reply target must be the server's exact bytes, ending in ESC ( J, not a re-encoding of the
  // configured name; 7 is the length of "NOTICE ", and the further 2 skips " :".
  EXPECT_EQ(sent[0].substr(0, 7 + serverName.size()), "NOTICE " + serverName);
  EXPECT_EQ(encoding_.Decode(sent[0].substr(7 + serverName.size() + 2)), "アリス -> 2d6 = 7");
}

}  // namespace
}  // namespace zr2chat::irc
