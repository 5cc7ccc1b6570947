/*
 * Turns the IRC command-line options into the bot's Options and starts the bot. AddOptions binds
 * each flag to a field of IrcMode. Run is called after parsing: it derives TLS verification, host
 * and port, the channel list and the password, fills in defaults, and checks that nothing typed
 * can break an IRC line. Only then does it hand Options to RunBot. Each rejected input prints a
 * message to stderr and returns exit status 2.
 */
#include "irc/IrcMode.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>

#include "chathost/HostPort.h"
#include "irc/IrcBot.h"

namespace zr2chat::irc {
namespace {

// Channels as typed: comma-separated, "#" added when missing (an unquoted # starts a shell comment).
// False when the text names no channel (an empty variable must not start a bot in no channel).
bool AddChannels(std::vector<std::string>& channels, const std::string& text) {
  bool any = false;
  size_t start = 0;
  // The loop runs once past the last comma so the final name is read. Empty text yields one empty
  // name and returns false. "table,,#dice" skips the empty piece and adds "#table" and "#dice".
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(start, end - start);
    if (!name.empty()) {
      const bool prefixed = std::string("#&+!").find(name[0]) != std::string::npos;
      // A lone prefix character such as "#" names no channel, so the whole text is refused.
      if (prefixed && name.size() == 1) return false;
      channels.push_back(prefixed ? name : "#" + name);
      any = true;
    }
    start = end + 1;
  }
  return any;
}

// Nothing typed on the command line may end an IRC line early; nicks and channels are single words.
bool FitsIrcLine(const std::string& text, bool oneWord) {
  // The explicit lengths keep the NUL inside the view; a bare literal would end before it. Single
  // words may not hold a blank or a comma either, since either would split a NICK or JOIN
  // parameter.
  const std::string_view forbidden = oneWord ? std::string_view("\r\n\0 ,", 5) : std::string_view("\r\n\0", 3);
  return !text.empty() && text.find_first_of(forbidden) == std::string::npos;
}

bool ReadPasswordFile(const std::string& file, std::string& password) {
  std::ifstream in(file);
  // Only the first line counts; a trailing CR from a CRLF file is dropped.
  if (!in || !std::getline(in, password)) return false;
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

}  // namespace

void IrcMode::AddOptions(CLI::App& app) {
  auto* group = app.add_option_group("IRC bot", "runs until SIGINT or SIGTERM, reconnecting when the server drops");
  group->add_option("--irc", server, "the server (port 6667, or 6697 with --irc-tls; IPv6 as [ADDRESS]:PORT)")
      ->type_name("HOST[:PORT]");
  group->add_option("--irc-nick", options.nick, "the bot's nick (taken nicks get _ or a number)")
      ->capture_default_str()
      ->type_name("NICK");
  group->add_option("--irc-channel", channels,
                    "a channel to join, # optional (repeatable or comma-separated; default: #table)")
      ->type_name("CHANNEL")
      ->allow_extra_args(false);
  group->add_option("--irc-password", options.password, "the server password (PASS)")->type_name("PASSWORD");
  group->add_option("--irc-password-file", passwordFile, "the server password, read from the first line of FILE")
      ->type_name("FILE");
  group->add_option("--irc-encoding", options.encoding, "UTF-8 (default), ISO-2022-JP or CP932")->type_name("NAME");
  group->add_option("--irc-rate", options.linesPerSecond, "at most N lines per second to the server")
      ->capture_default_str()
      ->type_name("N")
      ->check(CLI::Range(1, 9999).description(""));
  group->add_flag("--irc-tls", options.tls, "connect with TLS");
  group->add_option("--irc-tls-ca", options.tlsCaFile, "trust the certificates in FILE instead of the system's")
      ->type_name("FILE");
  group->add_flag("--irc-tls-no-verify", noVerify, "accept any server certificate");
  group->add_flag("--irc-verbose", options.verbose, "log every line sent and received");
}

int IrcMode::Run(const Library& library) {
  // The flag records the negation, so verification is on unless --irc-tls-no-verify was given.
  options.tlsVerify = !noVerify;
  const std::optional<HostPort> address = ReadHostPort(server, false);
  // A typed port must parse to at least 1. An empty port is filled in below, once --irc-tls is
  // known.
  if (!address || (!address->port.empty() && std::stoi(address->port) < 1)) {
    std::cerr << "zr2chat: --irc wants HOST[:PORT], not " << server << "\n";
    return 2;
  }
  options.host = address->host;
  options.port = address->port;
  for (const std::string& typed : channels) {
    if (!AddChannels(options.channels, typed)) {
      std::cerr << "zr2chat: --irc-channel wants a channel name such as table or '#table', not '" << typed << "'\n";
      return 2;
    }
  }
  // A password file, when given, overwrites any --irc-password.
  if (!passwordFile.empty() && !ReadPasswordFile(passwordFile, options.password)) {
    std::cerr << "zr2chat: cannot read a password from " << passwordFile << "\n";
    return 2;
  }
  // Defaults come only after the typed values: 6697 with TLS, 6667 without, and #table only when
  // no channel was typed.
  if (options.port.empty()) options.port = options.tls ? "6697" : "6667";
  if (options.channels.empty()) options.channels.push_back("#table");
  // An empty password is accepted because it means no PASS is sent. The nick and every channel
  // must each be a single word.
  bool usable = FitsIrcLine(options.nick, true) && (options.password.empty() || FitsIrcLine(options.password, false));
  for (const std::string& channel : options.channels) usable = usable && FitsIrcLine(channel, true);
  if (!usable) {
    std::cerr << "zr2chat: nick, channels and password must be single words without line breaks\n";
    return 2;
  }
  return RunBot(options, library);
}

}  // namespace zr2chat::irc
