// What every entry's reply keeps, whatever it was asked: for tests, fuzz targets and stress runs.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/EntryFrame.h"

namespace zr2::test {

// Bytes made printable for a report: controls and bytes above 0x7E as \xNN.
inline std::string Printable(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

// The host's buffer with room behind it to see an overrun; kUntouched marks bytes never written.
struct ReplyBuffer {
  static constexpr char kUntouched = '\x7f';
  static constexpr size_t kSlack = 64;
  char bytes[kReplyCapacity + kSlack];
  ReplyBuffer() { std::memset(bytes, kUntouched, sizeof bytes); }
  bool Untouched() const {
    for (const char c : bytes)
      if (c != kUntouched) return false;
    return true;
  }
};

// Empty when the buffer keeps the contract: nothing written, or a NUL within the capacity and
// before it NOTICE lines joined by CR LF, with no CR or LF inside a line.
inline std::string ReplyProblem(const ReplyBuffer& reply) {
  if (reply.Untouched()) return {};
  for (size_t i = kReplyCapacity; i < sizeof reply.bytes; ++i)
    if (reply.bytes[i] != ReplyBuffer::kUntouched) return "written past the buffer";
  const void* nul = std::memchr(reply.bytes, '\0', kReplyCapacity);
  if (nul == nullptr) return "no NUL within " + std::to_string(kReplyCapacity) + " bytes";
  const std::string_view text(reply.bytes, static_cast<const char*>(nul) - reply.bytes);
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.starts_with("NOTICE ")) return "a line not starting with NOTICE: " + Printable(line);
    if (line.find_first_of("\r\n") != std::string_view::npos) return "CR or LF inside a line: " + Printable(line);
    if (end == std::string_view::npos) break;
    start = end + 2;
    if (start == text.size()) return "CR LF after the last line";
  }
  return {};
}

}  // namespace zr2::test
