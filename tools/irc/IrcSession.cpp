/*
 * Runs the IRC protocol for the bot without touching sockets. Receive parses each server line,
 * tracks registration, the nick and the joined channels, and hands chat to the responder. Every
 * outgoing line goes into the shared FloodQueue, protocol lines ahead of replies. Start must run
 * for each new connection: it clears per-connection state but keeps kicks_, so rejoin waits and
 * abandoned channels outlast a reconnection. Tick and NextRejoin let the caller's loop rejoin
 * channels once a kick's wait is over.
 */
#include "irc/IrcSession.h"

#include <algorithm>

#include "irc/IrcMessage.h"

namespace zr2chat::irc {
namespace {

constexpr size_t kShortNick = 9;
constexpr int kMaxNickAttempts = 50;
// Room for "user@host" when we have not seen ours yet: the usual user and host name limits.
constexpr size_t kUnknownUserHost = 10 + 1 + 63;
// After a kick the bot comes back after 5 s, then 10 s, 20 s, ... for kicks in quick succession;
// the fifth kick within ten minutes means it is not wanted there, until someone invites it.
constexpr auto kFirstRejoin = std::chrono::seconds(5);
constexpr auto kKickWindow = std::chrono::minutes(10);
constexpr size_t kKicksBeforeGivingUp = 5;

// Keeps at most nine ASCII letters and digits of the nick for USER: "zr2-bot_x" gives "zr2botx",
// and a nick with none gives "zr2bot".
std::string UserName(const std::string& nick) {
  std::string user;
  for (char c : nick)
    if (user.size() < kShortNick && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      user += c;
  return user.empty() ? "zr2bot" : user;
}

// The numerics by which a server refuses a nick: erroneous, in use, collision, temporarily
// unavailable.
bool IsNickRefusal(const std::string& command) {
  return command == "432" || command == "433" || command == "436" || command == "437";
}

// A reply line that is not "NOTICE target :text" or "PRIVMSG target :text" is not a command we send.
bool SplitReply(const std::string& line, std::string& command, std::string& target, std::string& text) {
  // Example: "notice #t :hi there" gives NOTICE, "#t" and "hi there". "PRIVMSG a b :x" fails
  // because its target holds a blank.
  const size_t firstBlank = line.find(' ');
  if (firstBlank == std::string::npos) return false;
  const size_t colon = line.find(" :", firstBlank + 1);
  if (colon == std::string::npos) return false;
  command = line.substr(0, firstBlank);
  target = line.substr(firstBlank + 1, colon - firstBlank - 1);
  text = line.substr(colon + 2);
  std::transform(command.begin(), command.end(), command.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return (command == "NOTICE" || command == "PRIVMSG") && !target.empty() && target.find(' ') == std::string::npos;
}

}  // namespace

std::string NickCandidate(const std::string& nick, int attempt) {
  if (attempt <= 0) return nick;
  if (attempt == 1) return nick + "_";
  const std::string number = std::to_string(attempt);
  // Example: "zr2bot" at attempt 2 gives "zr2bot2", which fits in nine. "longnickname" at attempt
  // 12 keeps seven letters and becomes "longnic12".
  const size_t room = kShortNick > number.size() ? kShortNick - number.size() : 1;
  return (nick.size() + number.size() <= kShortNick ? nick : nick.substr(0, room)) + number;
}

IrcSession::IrcSession(const Options& options, const WireEncoding& encoding, Responder responder, FloodQueue& queue, Log log)
    : options_(options), encoding_(encoding), responder_(std::move(responder)), queue_(queue), log_(std::move(log)) {}

void IrcSession::Start() {
  registered_ = false;
  nickAttempt_ = 0;
  nick_ = options_.nick;
  userHost_.clear();
  channels_.clear();
  const std::string& password = options_.password;
  // A password with a blank or a leading ':' must go as the trailing parameter, or the server
  // would take only its first word.
  const bool oneWord = password.find(' ') == std::string::npos && !password.starts_with(':');
  if (!password.empty()) Control("PASS " + (oneWord ? password : ":" + password));
  Control("NICK " + nick_);
  Control("USER " + UserName(options_.nick) + " 0 * :zr2chat dice bot");
}

void IrcSession::Control(const std::string& utf8Line) { queue_.PushControl(encoding_.Encode(utf8Line)); }

std::string IrcSession::QuitLine(const std::string& reason) const { return encoding_.Encode("QUIT :" + reason); }

const IrcSession::Channel* IrcSession::FindChannel(std::string_view name) const {
  for (const Channel& channel : channels_)
    if (SameName(channel.name, name)) return &channel;
  return nullptr;
}

bool IrcSession::InChannel(std::string_view channel) const { return FindChannel(channel) != nullptr; }

void IrcSession::Receive(std::string_view wireLine, Clock::time_point now) {
  const std::optional<Message> parsed = ParseLine(wireLine);
  if (!parsed) return;
  const Message& m = *parsed;
  // An index past the end gives an empty string. With no parameters, the error branch below passes
  // size() - 1, which wraps to the largest size_t and so yields "".
  auto param = [&](size_t i) { return i < m.params.size() ? encoding_.Decode(m.params[i]) : std::string(); };
  const std::string fromNick = encoding_.Decode(NickOf(m.prefix));
  const bool fromUs = !nick_.empty() && SameName(fromNick, nick_);

  if (m.command == "PING") {
    // The token goes back as the raw wire bytes, straight to the queue without Encode.
    queue_.PushControl("PONG :" + (m.params.empty() ? std::string() : m.params.back()));
  } else if (m.command == "001") {
    registered_ = true;
    // The first parameter of 001 is the nick the server actually granted, which may differ from
    // the one requested.
    if (!m.params.empty()) nick_ = param(0);
    log_("registered as " + nick_);
    for (const std::string& channel : options_.channels) {
      Kicks& kicks = KicksOf(channel);
      // Pending kick rejoins are dropped, because every configured channel not given up on is
      // joined here anyway.
      kicks.rejoinAt.reset();
      if (kicks.gaveUp)
        log_("not joining " + channel + ", which kicked the bot repeatedly; an invitation brings it back");
      else
        Control("JOIN " + channel);
    }
  } else if (IsNickRefusal(m.command) && !registered_) {
    if (++nickAttempt_ > kMaxNickAttempts) return;  // the registration timeout starts over
    log_("nick " + nick_ + " refused (" + m.command + ")");
    nick_ = NickCandidate(options_.nick, nickAttempt_);
    Control("NICK " + nick_);
  } else if (m.command == "NICK" && fromUs && !m.params.empty()) {
    nick_ = param(0);
  } else if (m.command == "JOIN" && fromUs && !m.params.empty()) {
    // Our own JOIN is the only place our user@host is learnt; LineLimit depends on it.
    userHost_ = encoding_.Decode(UserHostOf(m.prefix));
    const std::string name = param(0);
    if (!InChannel(name)) channels_.push_back({name, m.params[0]});
    log_("joined " + name);
  } else if (m.command == "PART" && fromUs && !m.params.empty()) {
    const std::string name = param(0);
    std::erase_if(channels_, [&](const Channel& channel) { return SameName(channel.name, name); });
    log_("left " + name);
  } else if (m.command == "KICK" && m.params.size() > 1 && SameName(param(1), nick_)) {
    const std::string name = param(0);
    std::erase_if(channels_, [&](const Channel& channel) { return SameName(channel.name, name); });
    OnKick(name, fromNick, m.params.size() > 2 ? param(2) : std::string(), now);
  } else if (m.command == "INVITE" && m.params.size() > 1 && SameName(param(0), nick_)) {
    OnInvite(param(1), fromNick);
  } else if (m.command == "PRIVMSG" && m.params.size() > 1) {
    OnPrivmsg(m.prefix, m.params[0], m.params[1]);
  } else if (m.command == "ERROR" || m.command == "464" || m.command == "465" ||
             (m.command.size() == 3 && m.command >= "471" && m.command <= "477")) {
    // 464 and 465 report a refused password or a ban, and 471 to 477 channel errors such as full,
    // invite-only or bad key. The size check limits the string range to three-character numerics.
    log_("server: " + m.command + " " + param(m.params.size() - 1));
  }
}

const std::string* IrcSession::Configured(std::string_view channel) const {
  for (const std::string& configured : options_.channels)
    if (SameName(configured, channel)) return &configured;
  return nullptr;
}

// Entries are created on first use and matched by exact text. This works because callers always
// pass the configured spelling taken from options_.channels.
IrcSession::Kicks& IrcSession::KicksOf(const std::string& configured) {
  for (Kicks& kicks : kicks_)
    if (kicks.channel == configured) return kicks;
  return kicks_.emplace_back(Kicks{configured, {}, {}, false});
}

void IrcSession::OnKick(const std::string& channel, const std::string& by, const std::string& reason,
                     Clock::time_point now) {
  const std::string why = "kicked from " + channel + " by " + by + (reason.empty() ? "" : " (" + reason + ")");
  const std::string* configured = Configured(channel);
  // Kicks from channels that are not configured are only logged and never rejoined.
  if (configured == nullptr) {
    log_(why);
    return;
  }
  Kicks& kicks = KicksOf(*configured);
  // The window slides: kicks older than ten minutes are forgotten before the new one is counted.
  std::erase_if(kicks.recent, [&](Clock::time_point at) { return now - at >= kKickWindow; });
  kicks.recent.push_back(now);
  if (kicks.recent.size() >= kKicksBeforeGivingUp) {
    kicks.gaveUp = true;
    kicks.rejoinAt.reset();
    log_(why + "; " + std::to_string(kicks.recent.size()) +
         " kicks within 10 minutes, so the bot stays out until it is invited");
    return;
  }
  // The wait doubles with each recent kick: one kick waits 5 s, two 10 s, three 20 s, four 40 s.
  const auto wait = kFirstRejoin * (1 << (kicks.recent.size() - 1));
  kicks.rejoinAt = now + wait;
  log_(why + "; rejoining in " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
       " s");
}

void IrcSession::OnInvite(const std::string& channel, const std::string& by) {
  const std::string* configured = Configured(channel);
  if (configured == nullptr) {
    log_("invited to " + channel + " by " + by + "; not one of the bot's channels, so not joining");
    return;
  }
  // Already being in the channel leaves the kick record untouched.
  if (InChannel(channel)) return;
  Kicks& kicks = KicksOf(*configured);
  kicks = Kicks{*configured, {}, {}, false};  // an invitation forgives the kicks
  log_("invited to " + channel + " by " + by + "; joining");
  Control("JOIN " + *configured);
}

void IrcSession::Tick(Clock::time_point now) {
  if (!registered_) return;
  for (Kicks& kicks : kicks_) {
    // Each due rejoin fires once and is cleared. A channel rejoined in the meantime gets no second
    // JOIN.
    if (!kicks.rejoinAt || now < *kicks.rejoinAt) continue;
    kicks.rejoinAt.reset();
    if (!InChannel(kicks.channel)) Control("JOIN " + kicks.channel);
  }
}

std::optional<IrcSession::Clock::time_point> IrcSession::NextRejoin() const {
  std::optional<Clock::time_point> next;
  // Before registration Tick does nothing, so no time is reported that would wake the caller for
  // nothing.
  if (!registered_) return next;
  for (const Kicks& kicks : kicks_)
    if (kicks.rejoinAt && (!next || *kicks.rejoinAt < *next)) next = kicks.rejoinAt;
  return next;
}

void IrcSession::OnPrivmsg(const std::string& prefix, const std::string& target, const std::string& text) {
  if (!answering_ || !registered_ || text.empty() || text.front() == '\x01') return;  // CTCP is not chat
  ChatLine line{encoding_.Decode(NickOf(prefix)), encoding_.Decode(UserHostOf(prefix)), {}, encoding_.Decode(text)};
  const std::string decodedTarget = encoding_.Decode(target);
  if (const Channel* channel = FindChannel(decodedTarget)) {
    line.channel = channel->name;
  } else if (SameName(decodedTarget, nick_) && !line.nick.empty()) {
    line.channel = line.nick;  // a query: the answer goes back to the speaker
  } else {
    return;
  }
  // Replies are queued in the responder's order. NickOf(prefix) passes the speaker's nick in its
  // raw wire bytes.
  for (std::string& reply : responder_(line)) QueueReply(std::move(reply), line, NickOf(prefix));
}

size_t IrcSession::LineLimit() const {
  // The server relays our line with ":nick!user@host " in front, and the whole must stay within 512.
  const size_t relayPrefix = 1 + encoding_.Encode(nick_).size() + 1 +
                             (userHost_.empty() ? kUnknownUserHost : encoding_.Encode(userHost_).size()) + 1;
  // Worked example: nick "zr2bot" with no user@host yet gives a prefix of 1+6+1+74+1 = 83 bytes,
  // leaving 510 - 83 = 427 per line. The result never falls below 64.
  const size_t room = kMaxLineBytes - 2;
  return room > relayPrefix + 64 ? room - relayPrefix : 64;
}

void IrcSession::QueueReply(std::string line, const ChatLine& origin, std::string_view originWireNick) {
  // A stray CR, LF or NUL would end the line early on the wire and let the rest pass for a command.
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
  std::string command, target, text;
  // Text that is not a NOTICE or PRIVMSG command is sent whole as a NOTICE to wherever the line
  // came from.
  if (!SplitReply(line, command, target, text)) {
    command = "NOTICE";
    target = origin.channel;
    text = line;
  }
  std::string wireTarget;
  // Known channels and the speaker are addressed with the bytes the server used, so a name that
  // does not survive re-encoding still reaches them. Other targets are encoded.
  if (const Channel* channel = FindChannel(target)) {
    wireTarget = channel->wire;
  } else if (SameName(target, origin.nick)) {
    wireTarget = originWireNick;
  } else {
    wireTarget = encoding_.Encode(target);
  }
  // Each piece is queued under the UTF-8 target, which is the key the flood queue takes turns by.
  for (std::string& wire : EncodeSplit(encoding_, command + " " + wireTarget + " :", text, LineLimit()))
    queue_.PushReply(target, std::move(wire));
}

}  // namespace zr2chat::irc
