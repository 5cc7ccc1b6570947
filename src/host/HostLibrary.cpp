/*
 * Loads the host's command library at most once per object, at the first Command call, and hands
 * it six UTF-16 texts and a zeroed answer buffer. EvaluateByHost wraps a dice term in a fixed
 * six-text message and asks first with the options appended, then with the bare term. It keeps
 * only the text after " -> ", takes echo and detail with two Cut calls at " = ", and reads what
 * text then holds as a plain integer total.
 */
#include "host/HostLibrary.h"

#include <cstring>
#include <vector>

#include "platform/Platform.h"
#include "text/IntegerText.h"
#include "text/Tokens.h"

namespace zr2 {
namespace {

// Room for the host's answer: more than the host's own reply buffer, as the host expects.
constexpr size_t kAnswerCapacity = 4097;

}  // namespace

// looked_ starts true, so Command never loads anything and always returns nullopt.
HostLibrary::HostLibrary() { looked_ = true; }

HostLibrary::HostLibrary(const std::filesystem::path& file) : file_(&file) {}

HostLibrary::~HostLibrary() = default;

std::optional<std::string> HostLibrary::Command(const std::u16string (&args)[6]) {
  if (!looked_) {
    looked_ = true;
    std::error_code error;
    // A missing file or a failed check leaves library_ null, and looked_ stops any later retry.
    if (std::filesystem::exists(*file_, error)) library_ = std::make_unique<platform::CommandLibrary>(*file_);
  }
  if (!library_) return std::nullopt;
  const char16_t* const texts[6] = {args[0].c_str(), args[1].c_str(), args[2].c_str(),
                                    args[3].c_str(), args[4].c_str(), args[5].c_str()};
  std::vector<char> answer(kAnswerCapacity, '\0');
  if (!library_->Call(texts, answer.data())) return std::nullopt;
  // Zeroing the last byte keeps the string read inside the buffer even when the library filled it
  // all.
  answer.back() = '\0';
  if (answer[0] == '\0') return std::nullopt;
  return std::string(answer.data());
}

HostTerm EvaluateByHost(HostLibrary& host, std::u16string_view term, std::u16string_view options, bool inherited) {
  HostTerm result;
  std::u16string args[6] = {u"SN", u"#ch", u"a@a", u"PRIVMSG", u"#ch", std::u16string(term) + std::u16string(options)};
  std::optional<std::string> answer = host.Command(args);
  const bool used = answer.has_value();
  // The bare term is asked only when the call with options got no answer; optionsUsed records
  // which call answered.
  if (!used) {
    args[5] = std::u16string(term);
    answer = host.Command(args);
    if (!answer) return result;
  }
  result.optionsUsed = used;
  std::u16string text = platform::AnsiToText(*answer);
  const size_t arrow = text.find(u" -> ");
  // Without the arrow the text is empty, so echo and detail stay empty and evaluated stays false.
  text = arrow == std::u16string::npos ? std::u16string() : text.substr(arrow + 4);
  text = BlankLineBreaks(std::move(text));
  result.echo = Cut(text, u" = ");
  // The echo is cut at the first character of options. For example, echo "2d6#x" with options "#x"
  // becomes "2d6".
  if (inherited && used && !options.empty()) {
    const size_t at = result.echo.find(options[0]);
    if (at != std::u16string::npos) result.echo.resize(at);
  }
  result.detail = Cut(text, u" = ");
  const std::u16string total = TrimControls(text);
  if (const std::optional<std::int32_t> value = ReadPlainInteger(total)) {
    result.evaluated = true;
    result.value = *value;
  }
  return result;
}

}  // namespace zr2
