// The host's own library (Vellum.dll beside this one): Calc hands it the lines this library does
// not know, and dice expressions ask it for the terms they do not know. It is loaded at most once
// per call, at its first use, and unloaded when the call ends.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zr2 {

namespace platform {
class CommandLibrary;
}

class HostLibrary {
 public:
  // No host library.
  HostLibrary();
  // The library at file, when there is one; file lives longer than this object (it is the Engine's).
  explicit HostLibrary(const std::filesystem::path& file);
  ~HostLibrary();
  HostLibrary(const HostLibrary&) = delete;
  HostLibrary& operator=(const HostLibrary&) = delete;

  // Calls its entry Command with six texts and a buffer of this library's own; what it wrote
  // there (ANSI), or nothing when there is no such library or it wrote nothing.
  std::optional<std::string> Command(const std::u16string (&args)[6]);

 private:
  const std::filesystem::path* file_ = nullptr;
  bool looked_ = false;
  std::unique_ptr<platform::CommandLibrary> library_;
};

struct HostTerm {
  bool evaluated = false;
  std::u16string echo;
  std::u16string detail;
  std::int32_t value = 0;
  bool optionsUsed = false;
};

// Lets the host library evaluate a dice term this library does not know.
HostTerm EvaluateByHost(HostLibrary& host, std::u16string_view term, std::u16string_view options, bool inherited);

}  // namespace zr2
