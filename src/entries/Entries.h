// The library's exported entries: each call gets a CallContext of its own on an Engine, reads its
// channel's settings once, does the entry's work and writes the answer into the host's buffer.
// Tools and tests call the same entries on an Engine of their own.
#pragma once
#include <optional>
#include <span>
#include <string_view>

#include "host/CallContext.h"
#include "host/EntryFrame.h"

// Marks an exported entry: C linkage, visible from the shared library, caller cleans the stack.
#if defined(_WIN32)
#define ZR2_ENTRY extern "C" __declspec(dllexport)
#define ZR2_CALL __cdecl
#else
#define ZR2_ENTRY extern "C" __attribute__((visibility("default")))
#define ZR2_CALL
#endif

namespace zr2 {

// The Engine of the library's own folder (the folder of its file), made at the first call; the
// exported entries run on it.
Engine& ModuleEngine();

// The names of the exported entries, in the host's order.
std::span<const std::string_view> EntryNames();

// The answer of a command's result: a planned change is made on settings first, and a change that
// cannot be made is no answer.
std::optional<Answer> MakeAndAnswer(SettingsView& settings, std::optional<CommandResult> result);

// Runs the entry called name on a call of engine: fields are its ANSI texts as the host passes
// them (the request, or Calc's six), reply the host's buffer of kReplyCapacity bytes. An exception
// inside goes to the engine's failure handler (the entry then answers nothing). False when no
// entry has that name or the number of fields is not the entry's.
bool CallEntry(Engine& engine, const CallOptions& options, std::string_view name, std::span<const char* const> fields,
               char* reply);
// The same with the fields already as text, the reply going to sink.
bool CallEntry(Engine& engine, const CallOptions& options, std::string_view name, std::span<const std::u16string> fields,
               ReplySink reply);
// For the tools: the entry called name on the request's fields (Calc's six made of them), its answer
// as data, fitted to a reply whose characters outside the code page count as their UTF-8 bytes;
// nothing when it answered nothing or no entry has that name.
std::optional<AnswerData> CallEntry(Engine& engine, const CallOptions& options, std::string_view name,
                                    const ChatRequest& request);

}  // namespace zr2
