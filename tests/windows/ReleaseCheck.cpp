// The DLL a host loads, as it ships (no dice hook): loaded from a folder of its own, RollDice is
// called by name and by its export ordinal, and each must answer a roll.
//
//   zr2_release_check DLL
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using RequestEntry = void(__cdecl*)(const char*, char*);
constexpr int kRollDiceOrdinal = 6;
constexpr char kUntouched = '\x7f';

// The reply, or a description of what went wrong.
bool Roll(HMODULE module, const char* nameOrOrdinal, std::string& reply) {
  const auto entry = reinterpret_cast<RequestEntry>(reinterpret_cast<void (*)()>(GetProcAddress(module, nameOrOrdinal)));
  if (entry == nullptr) {
    reply = "not exported";
    return false;
  }
  char buffer[1024];
  std::memset(buffer, kUntouched, sizeof buffer);
  entry("taro #table 2d6+3", buffer);
  buffer[sizeof buffer - 1] = '\0';
  reply = buffer[0] == kUntouched ? "no answer" : buffer;
  // "taro -> 2d6+3 = [a,b]+3 = n", all ASCII, so the same bytes in any code page.
  return reply.rfind("NOTICE #table :taro -> 2d6+3 = [", 0) == 0;
}

// The reply in UTF-8 for the log: the DLL writes the ANSI code page.
std::string Utf8(const std::string& ansi) {
  const int wide = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), text.data(), wide);
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::printf("usage: zr2_release_check DLL\n");
    return 2;
  }
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const fs::path folder = fs::path(temp) / ("zr2-release-" + std::to_string(GetCurrentProcessId()));
  std::error_code error;
  fs::create_directories(folder, error);
  fs::copy_file(argv[1], folder / "ZR2_DLL.dll", fs::copy_options::overwrite_existing, error);
  HMODULE module = error ? nullptr : LoadLibraryW((folder / "ZR2_DLL.dll").c_str());
  if (module == nullptr) {
    std::printf("FAIL cannot load %ls (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  int failures = 0;
  std::string reply;
  const struct {
    const char* lookup;
    const char* label;
  } ways[] = {{"RollDice", "by name"}, {MAKEINTRESOURCEA(kRollDiceOrdinal), "by ordinal 6"}};
  for (const auto& way : ways) {
    const bool ok = Roll(module, way.lookup, reply);
    std::printf("%s RollDice %s: %s\n", ok ? "ok" : "FAIL", way.label, Utf8(reply).c_str());
    failures += ok ? 0 : 1;
  }
  FreeLibrary(module);
  fs::remove_all(folder, error);
  return failures == 0 ? 0 : 1;
}
