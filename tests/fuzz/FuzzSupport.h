// What the fuzz targets share: a library folder of their own, the reply contract every entry keeps,
// and a loud stop that libFuzzer turns into a saved reproducer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "host/CallContext.h"
#include "host/EntryFrame.h"

namespace zr2::fuzz {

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

// The run's library folder, for Fail to remove: abort skips every destructor.
inline std::filesystem::path& CurrentFolder() {
  static std::filesystem::path folder;
  return folder;
}

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "\n== fuzz finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::error_code error;
  if (!CurrentFolder().empty()) std::filesystem::remove_all(CurrentFolder(), error);
  std::abort();
}

// A fresh library folder for the whole run, with an Engine on it, removed at exit. It lies in memory
// where the system offers it (/dev/shm), since every write of the store waits for the disk. An
// exception inside an entry is a finding.
class RunFolder {
 public:
  RunFolder() : path_(Make()), engine_(path_) {
    CurrentFolder() = path_;
    engine_.OnFailure([](std::string_view entry, std::exception_ptr error) {
      std::string what = "an exception that is no std::exception";
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      Fail("an exception inside " + std::string(entry) + ": " + what);
    });
  }
  ~RunFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    CurrentFolder().clear();
  }
  const std::filesystem::path& path() const { return path_; }
  Engine& engine() { return engine_; }

 private:
  static std::filesystem::path Make() {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
    std::string pattern = (base / "zr2-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
    return pattern;
  }
  std::filesystem::path path_;
  Engine engine_;
};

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

// A seed for the random source taken from the input, so that a reproducer rolls the same dice.
inline std::uint32_t SeedOf(const std::uint8_t* data, size_t size) {
  std::uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

}  // namespace zr2::fuzz
