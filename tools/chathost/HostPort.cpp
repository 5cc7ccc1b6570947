/*
 * Splits typed text into host and port: a bracketed address with an optional ":PORT", one colon as
 * HOST:PORT, or digits alone when portAlone; text with no colon or with two or more stays whole as
 * the host, so "::1" is a host with no port.
 */
#include "chathost/HostPort.h"

namespace zr2chat {

std::optional<HostPort> ReadHostPort(std::string_view text, bool portAlone) {
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  std::string_view host = text, port;
  bool portGiven = false;
  if (portAlone && digits(text)) {
    host = {};
    port = text;
    portGiven = true;
  } else if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      port = rest.substr(1);
      portGiven = true;
    }
  } else if (const size_t colon = text.find(':');
             colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    portGiven = true;
  }
  // The length is checked before stoi so that a long run of digits fails here instead of making
  // stoi throw; "[::1]:" gives an empty port and fails.
  if (portGiven && (!digits(port) || port.size() > 5 || std::stoi(std::string(port)) > 65535)) return std::nullopt;
  if (host.empty() && !(portAlone && digits(text))) return std::nullopt;
  return HostPort{std::string(host), std::string(port)};
}

}  // namespace zr2chat
