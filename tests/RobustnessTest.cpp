// Every entry survives any bytes: the answer is a proper reply or nothing, never a crash, never an
// exception, never more than 1023 bytes in the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>
#include <string_view>

#include "TestFolder.h"
#include "entries/Entries.h"

namespace {

// The fixed cases cover empty and blank requests, unclosed quotes and parentheses,
// 100000-character runs and huge dice counts. Random requests are appended after them.
std::vector<std::string> HostileRequests() {
  std::vector<std::string> requests = {"", " ", "taro", "taro #t", "taro #t ", "\x81", "taro #t \x81",
                                       "taro #t \xff\xfe\xfd", std::string(100000, 'a'),
                                       "taro #t " + std::string(100000, '('), "taro #t " + std::string(100000, '9'),
                                       "taro #t #" + std::string(100000, '$'), "taro #t 9999999d9999999",
                                       "taro #t 1d6**99999999", "taro #t \"", "taro #t (((", "\"taro #t"};
  // The fixed seed gives the same 200 requests on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int i = 0; i < 200; ++i) {
    // Odd iterations put the random bytes after a name and channel; even ones send them bare.
    std::string garbage = i % 2 ? "taro #t " : "";
    const int length = static_cast<int>(random() % 64);
    for (int k = 0; k < length; ++k) {
      static const char kBytes[] = "#$@+-*/^%()[]{}<>=!?:,.0123456789dDrRkKsScCbB \x81\x82\xe0\x40";
      // sizeof kBytes - 1 leaves out the terminating NUL, so no request holds a NUL that would cut
      // its c_str short.
      garbage += kBytes[random() % (sizeof kBytes - 1)];
    }
    requests.push_back(garbage);
  }
  return requests;
}

void CheckBuffer(const char* buffer, const std::string& entry, const std::string& request) {
  constexpr size_t kCapacity = 1024;
  // A first byte still at 0x7f means the entry wrote nothing, which is an allowed answer.
  if (static_cast<unsigned char>(buffer[0]) == 0x7f) return;  // untouched
  ASSERT_NE(std::memchr(buffer, '\0', kCapacity), nullptr) << entry << " on " << request.substr(0, 80);
  // The 64 guard bytes after the 1024 must keep their fill; any change means the entry wrote past
  // its buffer.
  for (size_t i = kCapacity; i < kCapacity + 64; ++i) ASSERT_EQ(buffer[i], '\x7f') << entry;
}

TEST(Robustness, EveryEntrySurvivesAnyRequest) {
  zr2::test::TestFolder folder;
  const auto requests = HostileRequests();
  const auto call = [&](std::string_view entry, std::span<const char* const> fields, const std::string& shown) {
    char buffer[1024 + 64];
    std::memset(buffer, 0x7f, sizeof buffer);
    ASSERT_TRUE(zr2::CallEntry(folder.engine(), {}, entry, fields, buffer)) << entry;
    CheckBuffer(buffer, std::string(entry), shown);
  };
  for (const std::string_view entry : zr2::EntryNames()) {
    // Calc takes six fields, so it is called separately below.
    if (entry == "Calc") continue;
    for (const std::string& request : requests) {
      const char* const fields[] = {request.c_str()};
      call(entry, fields, request);
    }
    // A null field pointer must be handled too.
    const char* const none[] = {nullptr};
    call(entry, none, "(null)");
  }
  for (const std::string& request : requests) {
    // The request appears once as the last field of an ordinary message line, then in every field.
    const char* const line[] = {"taro", "#t", "a@b", "PRIVMSG", "#t", request.c_str()};
    call("Calc", line, request);
    const char* const everywhere[] = {request.c_str(), request.c_str(), request.c_str(),
                                      request.c_str(), request.c_str(), request.c_str()};
    call("Calc", everywhere, request);
  }
  const char* const none[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  call("Calc", none, "(null)");
}

}  // namespace
