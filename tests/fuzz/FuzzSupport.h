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

#include "ReplyContract.h"
#include "host/CallContext.h"
#include "host/EntryFrame.h"

namespace zr2::fuzz {

using test::Printable;
using test::ReplyBuffer;
using test::ReplyProblem;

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
      Fail("an exception inside " + std::string(entry) + ": " + Described(error));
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

// A seed for the random source taken from the input, so that a reproducer rolls the same dice.
inline std::uint32_t SeedOf(const std::uint8_t* data, size_t size) {
  std::uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

}  // namespace zr2::fuzz
