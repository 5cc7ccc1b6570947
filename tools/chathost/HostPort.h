// Where a tool connects or listens, as typed on the command line.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zr2chat {

struct HostPort {
  std::string host;  // may be empty only when the text was a port alone
  std::string port;  // digits, at most 65535; empty when not given
};

// "HOST", "HOST:PORT", "[ADDRESS]" or "[ADDRESS]:PORT", a bare IPv6 address (two colons or more),
// or digits alone, which are a port when portAlone (else a host). Nothing when a part given is
// empty or the port is no number up to 65535.
std::optional<HostPort> ReadHostPort(std::string_view text, bool portAlone);

}  // namespace zr2chat
