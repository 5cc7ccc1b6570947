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

std::optional<Reply> LoadedLibrary::Call(const Candidate& candidate, const LineRequest& request,
                                         const zr2::CallOptions&) const {
  void* symbol = handle_ == nullptr ? nullptr : dlsym(handle_, candidate.entry.c_str());
  if (symbol == nullptr) return std::nullopt;
  char buffer[zr2::kReplyCapacity];
  std::memset(buffer, kUntouched, sizeof buffer);
  const std::string ansiNick = Utf8ToAnsi(request.nick), ansiChannel = Utf8ToAnsi(request.channel),
                    ansiMessage = Utf8ToAnsi(request.message);
  if (candidate.kind == EntryKind::Calc) {
    const std::string ansiMask = Utf8ToAnsi(request.mask);
    reinterpret_cast<CalcEntry>(symbol)(ansiNick.c_str(), ansiChannel.c_str(), ansiMask.c_str(), "PRIVMSG",
                                        ansiChannel.c_str(), ansiMessage.c_str(), buffer);
  } else {
    // The host's request is one text, "NICK CHANNEL MESSAGE", as a host passes it.
    const std::string line = ansiNick + " " + ansiChannel + " " + ansiMessage;
    reinterpret_cast<RequestEntry>(symbol)(line.c_str(), buffer);
  }
  if (buffer[0] == kUntouched) return std::nullopt;
  buffer[sizeof buffer - 1] = '\0';
  // The one place an answer is read out of text: a host's entry gives nothing but its NOTICE lines
  // (or the host library's own lines), so the chat lines are what follows "NOTICE target :"; the
  // speaker's name stays in them, and the full answer is what the buffer held.
  Reply reply{candidate.entry, {}, {}};
  const std::string text = AnsiToUtf8(buffer);
  zr2::AnswerData& answer = reply.answer;
  answer.channel = zr2::platform::Utf8ToText(request.channel).value_or(u"");
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find("\r\n", start), text.size());
    reply.lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  answer.hostWritten = std::any_of(reply.lines.begin(), reply.lines.end(), [](const std::string& line) {
    return !line.starts_with("NOTICE ") || line.find(" :") == std::string::npos;
  });
  for (const std::string& line : reply.lines)
    answer.chatLines.push_back(
        zr2::platform::Utf8ToText(answer.hostWritten ? line : line.substr(line.find(" :") + 2)).value_or(u""));
  answer.lines = answer.chatLines;
  answer.rolls.push_back({zr2::JoinLines(answer.lines, u"\n"), {}, {}});
  return reply;
}

bool InProcessLibrary::Exports(const std::string& entry) const {
  const auto names = zr2::EntryNames();
  return std::find(names.begin(), names.end(), entry) != names.end();
}

std::optional<Reply> InProcessLibrary::Call(const Candidate& candidate, const LineRequest& request,
                                            const zr2::CallOptions& options) const {
  const auto text = [](const std::string& utf8) { return zr2::platform::Utf8ToText(utf8).value_or(u""); };
  const zr2::ChatRequest chat{text(request.nick),    text(request.mask),    text(request.channel),
                              text(request.message), text(request.replyTo), text(request.channelName)};
  std::optional<zr2::AnswerData> answer = zr2::CallEntry(engine_, options, candidate.entry, chat);
  if (!answer) return std::nullopt;
  Reply reply{candidate.entry, std::move(*answer), {}};
  for (const std::u16string& line : zr2::NoticeLines(reply.answer)) reply.lines.push_back(zr2::platform::TextToUtf8(line));
  return reply;
}

std::vector<std::string> ShownLines(const Reply& reply) {
  const zr2::AnswerData& answer = reply.answer;
  const std::string name = answer.name && !answer.hostWritten ? zr2::platform::TextToUtf8(*answer.name) + " -> " : "";
  std::vector<std::string> lines;
  for (const std::u16string& line : answer.chatLines) lines.push_back(name + zr2::platform::TextToUtf8(line));
  return lines;
}

namespace {

// The reply of the first candidate that answers the line. stop is set when no other may be tried;
// storeFailed, when given, is the flag of a store failure no caller watches.
std::optional<Reply> FirstAnswer(const Library& library, const LineRequest& request, const zr2::CallOptions& options,
                                 const bool* storeFailed, bool& stop) {
  for (const Candidate& candidate : CandidatesFor(request.message)) {
    std::optional<Reply> reply = library.Call(candidate, request, options);
    if (storeFailed != nullptr && *storeFailed) {
      stop = true;
      zr2::AnswerData unavailable;
      unavailable.channel = zr2::platform::Utf8ToText(request.channel).value_or(u"");
      unavailable.chatLines = unavailable.lines = {zr2::platform::Utf8ToText(kStoreUnavailable).value_or(u"")};
      Reply failed{"", std::move(unavailable), {}};
      for (const std::u16string& line : zr2::NoticeLines(failed.answer)) failed.lines.push_back(zr2::platform::TextToUtf8(line));
      return failed;
    }
    // A line whose entry would change what the caller keeps unchanged is not another entry's.
    if (!reply && options.changeRefused != nullptr && *options.changeRefused) {
      stop = true;
      return std::nullopt;
    }
    if (reply) return reply;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Reply> RouteLine(const Library& library, const LineRequest& request, const zr2::CallOptions& options) {
  // A caller that does not watch the store itself gets a reply saying it is unavailable: an answer
  // made on a settings read that failed would be one in the default game, the bot on.
  bool storeFailed = false;
  zr2::CallOptions watched = options;
  const bool* unwatched = nullptr;
  if (watched.notSaved == nullptr) unwatched = watched.notSaved = &storeFailed;
  bool stop = false;
  std::optional<Reply> reply = FirstAnswer(library, request, watched, unwatched, stop);
  const std::string& message = request.message;
  const bool marked = request.secretMark && message.size() > 1 && (message[0] == 'S' || message[0] == 's');
  if (reply || stop || *watched.notSaved || !marked) return reply;
  LineRequest unmarked = request;
  unmarked.message = message.substr(1);
  reply = FirstAnswer(library, unmarked, watched, unwatched, stop);
  if (reply && !reply->entry.empty()) reply->answer.secret = true;
  return reply;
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
