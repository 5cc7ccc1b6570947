// The Calc command dispatcher: a chat line that the host took for a command is tried against one
// ordered list of routes; the first route whose test holds decides what happens to the line.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include <optional>

#include "host/GameCall.h"
#include "host/ChannelSettings.h"
#include "host/EntryFrame.h"
#include "host/GameSystems.h"
#include "host/SettingsValues.h"

namespace zr2 {

// The line as the routes see it: normalised, the command sign removed, cut into word and rest.
struct CalcCommand {
  std::u16string speaker;
  std::u16string channel;
  std::u16string word;
  std::u16string rest;
  ChannelSettings settings;  // read once, when the line comes in
  ReplyTo to;                // the speaker's character name, looked up once
  // The settings as the call found them, for a route that needs more than the channel's; read only:
  // a route that changes the settings plans the change and its entry makes it.
  const SettingsReader* seen = nullptr;
};

// What a route decides once its test holds: nothing, an answer, a change and its answer, or
// Answer::FromHost() to hand the line, as it came, to the host's own library.
using RouteOutcome = std::optional<CommandResult>;

// One route: the test on the command word, the test on the channel's game system (nullptr: every
// system; in a system that fails it the route ends the line without a reply) and the action. Routes
// are tried in list order. The dispatcher's own routes are the mode switch, the counter and the
// arithmetic fallback; the content tables add theirs as rows of the same list (kRoutes in
// CalcDispatcher.cpp), with their actions kept beside the tables they reach.
struct CalcRoute {
  bool (*test)(std::u16string_view word);
  bool (*modes)(const GameSystem& system);
  RouteOutcome (*action)(GameCall& call, const CalcCommand& command);
};

// The dispatcher's route list, in test order.
std::span<const CalcRoute> CalcRoutes();

// The first route whose test holds decides; none holding leaves the line silent.
RouteOutcome Dispatch(GameCall& call, std::span<const CalcRoute> routes, const CalcCommand& command);

// Normalises the message, drops its first character and cuts the command word off.
CalcCommand PrepareCommand(std::u16string speaker, std::u16string channel, std::u16string_view message);

}  // namespace zr2
