// The entries for the tools (console, IRC bot, web service), reached with UTF-16 texts: a command
// may hold any character, not only those of the host's code page. The exported entries stay ANSI.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/CallContext.h"

namespace zr2 {

// Runs the entry called name on a call of engine with its texts (the request "SPEAKER CHANNEL
// MESSAGE", or Calc's six): the NOTICE lines it wrote, framed as in the host's buffer and fitted to
// it with characters outside the code page counted by their UTF-8 bytes; nothing when it wrote none
// or no entry has that name and number of texts. (The tools take the answer as data: Entries.h.)
std::optional<std::u16string> CallTextEntry(Engine& engine, const CallOptions& options, std::string_view name,
                                            std::span<const std::u16string> fields);

}  // namespace zr2
