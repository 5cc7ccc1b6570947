/*
 * Runs a table of texts through ReadHostPort, once with portAlone false and once with it true
 * where that matters. With the flag, a token of digits alone is read as a port; without it, it is
 * read as a host. Bracketed IPv6 addresses may carry a port, while an unbracketed address with
 * colons is taken whole as a host. Ports must be digits from 0 to 65535, and an empty host before
 * a port or an empty port after a colon is rejected.
 */
#include <gtest/gtest.h>

#include "chathost/HostPort.h"

namespace zr2chat {
namespace {

// The one reader of HOST:PORT, as --irc (a word alone is a host) and --http (digits alone are a
// port) read it.
TEST(HostPortTest, ReadsHostsPortsAndIpv6Addresses) {
  // Each case has the text, the flag, whether it should be read at all, and the expected host and
  // port when it is.
  struct Case {
    std::string_view text;
    bool portAlone;
    bool read;
    std::string_view host, port;
  };
  const Case cases[] = {
      {"irc.example.org", false, true, "irc.example.org", ""},
      {"irc.example.org:6697", false, true, "irc.example.org", "6697"},
      {"6667", false, true, "6667", ""},
      {"6667", true, true, "", "6667"},
      {"0", true, true, "", "0"},
      {"127.0.0.1:8080", true, true, "127.0.0.1", "8080"},
      {"[::1]:8080", true, true, "::1", "8080"},
      {"[::1]", false, true, "::1", ""},
      {"::1", false, true, "::1", ""},
      {"fe80::1:6667", false, true, "fe80::1:6667", ""},
      {"localhost:65535", true, true, "localhost", "65535"},
      {"localhost:65536", true, false, "", ""},
      {"localhost:123456", false, false, "", ""},
      {"localhost:", false, false, "", ""},
      {"localhost:x1", false, false, "", ""},
      {":8080", true, false, "", ""},
      {"[::1]x", false, false, "", ""},
      {"[::1]:", false, false, "", ""},
      {"[::1", false, false, "", ""},
      {"[]:80", true, false, "", ""},
      {"", false, false, "", ""},
      {"", true, false, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<HostPort> read = ReadHostPort(c.text, c.portAlone);
    ASSERT_EQ(read.has_value(), c.read) << c.text << " " << c.portAlone;
    // A rejected text has no host or port to compare.
    if (!read) continue;
    EXPECT_EQ(read->host, c.host) << c.text;
    EXPECT_EQ(read->port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace zr2chat
