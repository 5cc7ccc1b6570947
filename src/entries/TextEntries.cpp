#include "entries/TextEntries.h"

#include "entries/Entries.h"
#include "host/EntryFrame.h"

namespace zr2 {

std::optional<std::u16string> CallTextEntry(Engine& engine, const CallOptions& options, std::string_view name,
                                            std::span<const std::u16string> fields) {
  std::optional<AnswerData> answer;
  CallEntry(engine, options, name, fields, ReplySink{.data = &answer});
  if (!answer) return std::nullopt;
  return JoinLines(NoticeLines(*answer), u"\r\n");
}

}  // namespace zr2
