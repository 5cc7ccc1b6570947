/*
 * Runs the IRC bot. Run connects through Connect, serves each connection until it drops or the bot
 * leaves, and reconnects after a pause that doubles from 1 s up to 60 s. Serve is a single poll
 * loop over the transport and the signal pipe: it hands received lines to the IrcSession, takes
 * outgoing lines one at a time from the FloodQueue, pings a quiet server and drops a silent one.
 * Signals reach the code only as bytes in a non-blocking pipe, which Pause, Connect and Serve all
 * watch. The first signal starts a QUIT that gives queued replies time to leave, and a second
 * signal ends at once.
 */
#include "irc/IrcBot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>

#include "irc/IrcTransport.h"

namespace zr2chat::irc {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 20s;
constexpr auto kRegistrationTimeout = 60s;
constexpr auto kQuietBeforePing = 150s;  // then we ask the server whether it is still there
constexpr auto kPongWait = 60s;
constexpr auto kFirstRetry = 1s;
constexpr auto kLongestRetry = 60s;
constexpr auto kQuitDrain = 3s;   // time queued replies get to leave after a signal
constexpr auto kQuitLinger = 2s;  // time the server gets to close after our QUIT
constexpr size_t kLongestIncoming = 8192;

// A signal handler can reach the loop only through a global: it writes one byte into this pipe.
int signalPipe[2] = {-1, -1};

// The handler only writes. A failed write, such as on a full pipe, is ignored, because a byte
// already waiting there still wakes the loop.
extern "C" void OnSignal(int) {
  const char byte = 1;
  if (write(signalPipe[1], &byte, 1) < 0) return;
}

bool InstallSignals() {
  // O_NONBLOCK lets TakeSignals drain the pipe without blocking and keeps the handler from ever
  // blocking.
  if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // With SIGPIPE ignored, a write to a closed socket returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

void Log(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&now));
  std::cerr << stamp << " zr2chat: " << text << std::endl;
}

// Rounds up, so a wait never ends just short of its deadline and spins; for example, 1.2 ms
// becomes 2. The clamp keeps poll from getting a negative timeout, which would mean forever, and
// caps a wait at 60 s, after which the callers recompute.
int Milliseconds(Clock::duration span) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(span).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

// Truncates to whole seconds: 1500 ms gives "1 s".
std::string Seconds(Clock::duration span) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count()) + " s";
}

// queue_ is declared before session_, so it is already built when session_ receives a reference to
// it; swapping the two members would hand the session an unbuilt queue.
class Bot {
 public:
  Bot(const Options& options, const Library& library, const WireEncoding& encoding)
      : options_(options),
        encoding_(encoding),
        queue_(options.linesPerSecond),
        session_(options, encoding, Answer(library), queue_, Log) {}

  int Run();

 private:
  enum class End { Dropped, Left };

  // The responder captures the library by reference, so the library must outlive the Bot.
  static Responder Answer(const Library& library) {
    return [&library](const ChatLine& line) { return BotReplies(library, line, Log); };
  }

  End Serve(Transport& transport);
  bool Pause(Clock::duration span);  // false when a signal came first
  bool TakeSignals();
  void Trace(const char* direction, const std::string& wireLine) const;

  const Options& options_;
  const WireEncoding& encoding_;
  FloodQueue queue_;
  IrcSession session_;
  // Counts signal bytes read over the whole run; a count above one means a second signal came.
  int signals_ = 0;
  // Set by Serve's drop lambda and read by Run for its log line.
  std::string dropReason_;
};

// Reads until read returns nothing more, counting one signal per byte. It returns whether this
// call found any.
bool Bot::TakeSignals() {
  char bytes[16];
  bool any = false;
  for (ssize_t n; (n = read(signalPipe[0], bytes, sizeof bytes)) > 0;) {
    signals_ += static_cast<int>(n);
    any = true;
  }
  return any;
}

// Loops because poll can return before the deadline, for example when a handler runs or when the
// wait was capped at 60 s.
bool Bot::Pause(Clock::duration span) {
  pollfd fd{signalPipe[0], POLLIN, 0};
  const Clock::time_point until = Clock::now() + span;
  while (Clock::now() < until) {
    if (poll(&fd, 1, Milliseconds(until - Clock::now())) > 0 && TakeSignals()) return false;
  }
  return true;
}

void Bot::Trace(const char* direction, const std::string& wireLine) const {
  if (!options_.verbose) return;
  // The password line is masked so that it never reaches the log.
  const bool secret = wireLine.size() >= 5 && wireLine.compare(0, 5, "PASS ") == 0;
  Log(direction + (secret ? std::string("PASS ***") : encoding_.Decode(wireLine)));
}

int Bot::Run() {
  if (!InstallSignals()) {
    Log("cannot set up signal handling");
    return 1;
  }
  // An IPv6 literal contains ':', so it is bracketed: host "::1" and port "6667" give
  // "[::1]:6667".
  const std::string address =
      (options_.host.find(':') == std::string::npos ? options_.host : "[" + options_.host + "]") + ":" + options_.port;
  Clock::duration retry = kFirstRetry;
  // A server that is down is said once; the tries that follow are quiet until one succeeds.
  bool unreachable = false;
  for (;;) {
    if (!unreachable || options_.verbose) Log("connecting to " + address + (options_.tls ? " (TLS)" : ""));
    std::string error;
    std::unique_ptr<Transport> transport = Connect(options_, kConnectTimeout, signalPipe[0], error);
    // Connect watches the signal pipe, so a signal during the attempt ends the run here. signals_
    // > 0 also covers a signal already taken during an earlier Serve.
    if (TakeSignals() || signals_ > 0) return 0;
    if (transport) {
      if (unreachable) Log("reached " + address);
      unreachable = false;
      queue_.DropControl();
      session_.Start();
      const End end = Serve(*transport);
      transport.reset();
      if (end == End::Left) return 0;
      // The backoff resets only if the lost connection had registered; a server that accepts and
      // then drops before registration keeps the growing pause.
      if (session_.Registered()) retry = kFirstRetry;
      Log("connection lost (" + dropReason_ + "); trying again in " + Seconds(retry));
    } else if (!unreachable) {
      unreachable = true;
      Log("server not reachable at " + address + " (" + error + "); trying again quietly, at most every " +
          Seconds(kLongestRetry));
    } else if (options_.verbose) {
      Log("still not reachable (" + error + "); trying again in " + Seconds(retry));
    }
    if (!Pause(retry)) return 0;
    // The pause doubles after each try: 1, 2, 4, … s, held at 60 s.
    retry = std::min<Clock::duration>(retry * 2, kLongestRetry);
  }
}

// Serves one connection. Each pass runs the session's timers, handles quitting, timeouts and
// pinging, and sleeps in poll until the earliest deadline. It then takes signals, reads everything
// available and writes what it can. It returns Left after a quit, and otherwise Dropped with
// dropReason_ set.
Bot::End Bot::Serve(Transport& transport) {
  const Clock::time_point connected = Clock::now();
  Clock::time_point lastHeard = connected;
  bool pinged = false;
  std::string incoming, outgoing;
  bool skippingLongLine = false;
  std::optional<Clock::time_point> quitBy, closeBy;
  char buffer[16384];

  auto drop = [&](std::string reason) {
    dropReason_ = std::move(reason);
    return End::Dropped;
  };

  for (;;) {
    Clock::time_point now = Clock::now();
    session_.Tick(now);
    // Only one line sits in outgoing at a time, so the flood queue's pace holds at the socket.
    // Once QUIT is queued (closeBy), no more lines are taken.
    if (outgoing.empty() && !closeBy) {
      if (std::optional<std::string> line = queue_.Pop(now, session_.Registered())) {
        Trace(">> ", *line);
        outgoing = *line + "\r\n";
      }
    }
    // QUIT goes out when the drain time is over, when the session is not registered, or when
    // nothing is left to send. The server then has kQuitLinger to close the connection.
    if (quitBy && !closeBy &&
        (now >= *quitBy || !session_.Registered() || (outgoing.empty() && queue_.Waiting() == 0))) {
      const std::string quit = session_.QuitLine("dice bot leaving");
      Trace(">> ", quit);
      outgoing += quit + "\r\n";
      closeBy = now + kQuitLinger;
    }
    if (closeBy && now >= *closeBy) return End::Left;
    if (!session_.Registered() && now - connected > kRegistrationTimeout) return drop("registration timed out");
    // After 150 s of silence one PING is queued. The continue reruns the loop at once, so Pop can
    // take the PING without waiting on poll.
    if (!pinged && now - lastHeard > kQuietBeforePing) {
      queue_.PushControl("PING :zr2chat");
      pinged = true;
      continue;
    }
    // Any received bytes reset lastHeard, not only a PONG. The connection is dropped after 210 s
    // with nothing read.
    if (now - lastHeard > kQuietBeforePing + kPongWait) return drop("the server stopped answering");

    // wake becomes the earliest of the deadlines checked above; Milliseconds caps the wait at 60
    // s.
    Clock::time_point wake = lastHeard + (pinged ? kQuietBeforePing + kPongWait : kQuietBeforePing);
    if (!session_.Registered()) wake = std::min(wake, connected + kRegistrationTimeout);
    if (outgoing.empty() && !closeBy)
      if (const auto release = queue_.NextRelease(now, session_.Registered())) wake = std::min(wake, *release);
    if (const auto rejoin = session_.NextRejoin()) wake = std::min(wake, *rejoin);
    if (quitBy && !closeBy) wake = std::min(wake, *quitBy);
    if (closeBy) wake = std::min(wake, *closeBy);

    const bool wantWrite = !outgoing.empty() || transport.WantsWrite();
    pollfd fds[2] = {{transport.Fd(), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                     {signalPipe[0], POLLIN, 0}};
    // The result of poll is not checked: the reads and writes below report WouldBlock themselves.
    poll(fds, 2, Milliseconds(wake - now));
    now = Clock::now();

    if (TakeSignals()) {
      // A second signal, or any signal before registration, leaves at once without sending QUIT.
      if (signals_ > 1 || !session_.Registered()) return End::Left;
      if (!quitBy) {
        Log("signal received, leaving");
        quitBy = now + kQuitDrain;
        session_.StopAnswering();
      }
    }

    for (;;) {
      size_t got = 0;
      const Transport::Io io = transport.Read(buffer, sizeof buffer, got);
      if (io == Transport::Io::WouldBlock) break;
      // A close after our QUIT counts as a clean leave.
      if (io == Transport::Io::Closed) return closeBy ? End::Left : drop("closed by the server");
      lastHeard = now;
      pinged = false;
      incoming.append(buffer, got);
      // Each complete line goes to the session, with any trailing CR removed; an unfinished tail
      // stays in incoming for the next read.
      for (size_t end; (end = incoming.find('\n')) != std::string::npos; incoming.erase(0, end + 1)) {
        // This is the rest of an overlong line that was cleared, up to its newline, and it is
        // thrown away.
        if (skippingLongLine) {
          skippingLongLine = false;
          continue;
        }
        std::string line = incoming.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Trace("<< ", line);
        session_.Receive(line, now);
      }
      // For example, 9000 bytes without a newline are cleared, and everything up to the next LF is
      // skipped.
      if (incoming.size() > kLongestIncoming) {  // no server sends such a line; do not let it grow
        incoming.clear();
        skippingLongLine = true;
      }
    }

    while (!outgoing.empty()) {
      size_t wrote = 0;
      const Transport::Io io = transport.Write(outgoing.data(), outgoing.size(), wrote);
      if (io == Transport::Io::WouldBlock) break;
      if (io == Transport::Io::Closed) return closeBy ? End::Left : drop("the connection broke");
      // After a partial write only the bytes sent are erased; the rest waits for the next POLLOUT.
      outgoing.erase(0, wrote);
    }
  }
}

}  // namespace

std::vector<std::string> BotReplies(const Library& library, const ChatLine& line, const irc::Log& log) {
  // A refused line never reaches RouteLine. When the library has no answer, the result is empty.
  if (const std::optional<std::string> refusal = NameRefusal(library, line.nick, line.channel)) {
    log("a line of " + line.nick + " not passed on: " + *refusal);
    // Told to the speaker alone: a nick fits a line, where the channel may not.
    return {"NOTICE " + line.nick + " :(not passed on: " + *refusal + ")"};
  }
  const auto reply =
      RouteLine(library, {.nick = line.nick, .mask = line.userHost, .channel = line.channel, .message = line.message});
  return reply ? reply->lines : std::vector<std::string>{};
}

// Returns status 2 for a bad setup found before any connection, and otherwise Run's status.
// encoding outlives bot, which keeps a reference to it.
int RunBot(const Options& options, const Library& library) {
  const std::optional<WireEncoding> encoding = WireEncoding::Open(options.encoding);
  if (!encoding) {
    std::cerr << "zr2chat: unknown encoding " << options.encoding << "\n";
    return 2;
  }
  if (options.tls && !TlsAvailable()) {
    std::cerr << "zr2chat: this build has no TLS\n";
    return 2;
  }
  Bot bot(options, library, *encoding);
  return bot.Run();
}

}  // namespace zr2chat::irc
