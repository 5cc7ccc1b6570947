#include "chathost/ChatHost.h"

#include <dlfcn.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>

#include "entries/Entries.h"
#include "entries/TextEntries.h"
#include "platform/Platform.h"
#include "host/EntryFrame.h"
#include "host/GameSystems.h"
#include "host/IniSettingsStore.h"
#include "host/Settings.h"

namespace zr2chat {
namespace {

std::string Convert(const char* to, const char* from, const std::string& text) {
  if (text.empty()) return {};
  std::string out(text.size() * 4 + 4, '\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                      static_cast<int32_t>(text.size()), &error);
  if (U_FAILURE(error)) return {};
  out.resize(length);
  return out;
}

using RequestEntry = void (*)(const char*, char*);
using CalcEntry = void (*)(const char*, const char*, const char*, const char*, const char*, const char*, char*);

constexpr char kUntouched = '\x7f';

}  // namespace

std::string Utf8ToAnsi(const std::string& utf8) { return Convert("windows-31j", "UTF-8", utf8); }
std::string AnsiToUtf8(const std::string& ansi) { return Convert("UTF-8", "windows-31j", ansi); }

LoadedLibrary::LoadedLibrary(const std::filesystem::path& file)
    : file_(std::filesystem::absolute(file)), settings_(std::make_unique<zr2::IniSettingsStore>(file_.parent_path())) {
  handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = dlerror();
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool LoadedLibrary::Exports(const std::string& entry) const {
  return handle_ != nullptr && dlsym(handle_, entry.c_str()) != nullptr;
}

std::unique_ptr<zr2::SettingsView> LoadedLibrary::OpenSettings() const { return settings_->OpenView(); }

std::optional<std::string> LoadedLibrary::Call(const Candidate& candidate, const std::string& nick,
                                               const std::string& mask, const std::string& channel,
                                               const std::string& message, const zr2::CallOptions&) const {
  void* symbol = handle_ == nullptr ? nullptr : dlsym(handle_, candidate.entry.c_str());
  if (symbol == nullptr) return std::nullopt;
  char buffer[zr2::kReplyCapacity];
  std::memset(buffer, kUntouched, sizeof buffer);
  const std::string ansiNick = Utf8ToAnsi(nick), ansiChannel = Utf8ToAnsi(channel), ansiMessage = Utf8ToAnsi(message);
  if (candidate.kind == EntryKind::Calc) {
    const std::string ansiMask = Utf8ToAnsi(mask);
    reinterpret_cast<CalcEntry>(symbol)(ansiNick.c_str(), ansiChannel.c_str(), ansiMask.c_str(), "PRIVMSG",
                                        ansiChannel.c_str(), ansiMessage.c_str(), buffer);
  } else {
    const std::string request = ansiNick + " " + ansiChannel + " " + ansiMessage;
    reinterpret_cast<RequestEntry>(symbol)(request.c_str(), buffer);
  }
  if (buffer[0] == kUntouched) return std::nullopt;
  buffer[sizeof buffer - 1] = '\0';
  return AnsiToUtf8(buffer);
}

bool InProcessLibrary::Exports(const std::string& entry) const {
  const auto names = zr2::EntryNames();
  return std::find(names.begin(), names.end(), entry) != names.end();
}

std::optional<std::string> InProcessLibrary::Call(const Candidate& candidate, const std::string& nick,
                                                  const std::string& mask, const std::string& channel,
                                                  const std::string& message, const zr2::CallOptions& options) const {
  const auto text = [](const std::string& utf8) { return zr2::platform::Utf8ToText(utf8).value_or(u""); };
  std::vector<std::u16string> fields;
  if (candidate.kind == EntryKind::Calc)
    fields = {text(nick), text(channel), text(mask), u"PRIVMSG", text(channel), text(message)};
  else
    fields = {text(nick + " " + channel + " " + message)};
  const std::optional<std::u16string> reply = zr2::CallTextEntry(engine_, options, candidate.entry, fields);
  if (!reply) return std::nullopt;
  return zr2::platform::TextToUtf8(*reply);
}

std::optional<Reply> RouteLine(const Library& library, const std::string& nick, const std::string& mask,
                               const std::string& channel, const std::string& message,
                              const zr2::CallOptions& options) {
  // A caller that does not watch the store itself gets a reply saying it is unavailable: an answer
  // made on a settings read that failed would be one in the default game, the bot on.
  bool storeFailed = false;
  zr2::CallOptions watched = options;
  if (watched.notSaved == nullptr) watched.notSaved = &storeFailed;
  for (const Candidate& candidate : CandidatesFor(message)) {
    const std::optional<std::string> answer = library.Call(candidate, nick, mask, channel, message, watched);
    if (storeFailed) return Reply{"", {"NOTICE " + channel + " :" + std::string(kStoreUnavailable)}};
    // A line whose entry would change what the caller keeps unchanged is not another entry's.
    if (!answer && options.changeRefused != nullptr && *options.changeRefused) return std::nullopt;
    if (!answer) continue;
    Reply reply{candidate.entry, {}};
    const std::string& text = *answer;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      reply.lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return reply;
  }
  return std::nullopt;
}

std::optional<std::string> NameRefusal(const Library& library, const std::string& nick, const std::string& channel,
                                       const std::optional<std::string>& name) {
  const auto text = [](const std::string& utf8) { return zr2::platform::Utf8ToText(utf8).value_or(u""); };
  const std::u16string shown = name ? text(*name) : zr2::CharacterName(*library.OpenSettings(), text(nick));
  const size_t head =
      zr2::ReplyBytes(u"NOTICE " + text(channel) + u" :" + shown + u" -> ", zr2::ReplyMeasure::Utf8BeyondCodePage);
  if (head <= kLongestReplyHead) return std::nullopt;
  return "the channel and the speaker's name take " + std::to_string(head) + " bytes of an answer's 1023, over " +
         std::to_string(kLongestReplyHead) + ": too long for an answer to carry";
}

bool StoreCharacterName(const Library& library, const std::string& nick, const std::string& name) {
  // The converter substitutes what the code page lacks; storing that would name someone else.
  if (AnsiToUtf8(Utf8ToAnsi(name)) != name) return false;
  const std::u16string nickText = zr2::FromAnsi(Utf8ToAnsi(nick).c_str());
  const std::u16string nameText = zr2::FromAnsi(Utf8ToAnsi(name).c_str());
  const std::u16string key = zr2::CharacterKey(nickText);
  const auto settings = library.OpenSettings();
  // No name at all, rather than an empty one that replies would show in place of the nick.
  return nameText.empty() ? zr2::DeleteSetting(*settings, zr2::SettingsFile::Host, u"CharactersName", key)
                          : zr2::WriteSetting(*settings, zr2::SettingsFile::Host, u"CharactersName", key, nameText);
}

}  // namespace zr2chat
