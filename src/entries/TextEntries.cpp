#include "entries/TextEntries.h"

#include "entries/Entries.h"
#include "host/EntryFrame.h"

namespace zr2 {

std::optional<std::u16string> CallTextEntry(Engine& engine, const CallOptions& options, std::string_view name,
                                            std::span<const std::u16string> fields) {
  std::optional<std::u16string> reply;
  CallEntry(engine, options, name, fields, ReplySink{.text = &reply});
  return reply;
}

}  // namespace zr2
