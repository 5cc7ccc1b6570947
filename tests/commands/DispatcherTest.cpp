#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "commands/CalcDispatcher.h"
#include "entries/Entries.h"
#include "host/Settings.h"

namespace zr2 {
namespace {

using test::TestFolder;
using test::U16;
using test::U8;

TEST(Dispatcher, PreparationNormalisesAndDropsTheCommandSign) {
  struct Case {
    const char* message;
    const char* word;
    const char* rest;
  };
  const Case cases[] = {
      {"#mode dx", "mode", "dx"},  {"＃ＣＮＴ　２．５", "CNT", "2.5"}, {"# 1+2", "", "1+2"},
      {"!calc", "calc", ""},       {"#", "", ""},                     {"", "", ""},
      {"x\"a b\" c", "a b", "c"},
  };
  for (const Case& c : cases) {
    const CalcCommand command = PrepareCommand(u"taro", u"#t", U16(c.message));
    EXPECT_EQ(U8(command.word), c.word) << c.message;
    EXPECT_EQ(U8(command.rest), c.rest) << c.message;
  }
}

// A stand-in route list shows the seam that the table routes use: a route that holds decides,
// and one whose game modes do not include the channel's ends the line instead of falling through.
RouteOutcome Answered(GameCall&, const CalcCommand& command) { return Answer::Text(u"answer:" + command.word); }
RouteOutcome Fallback(GameCall&, const CalcCommand&) { return Answer::Text(u"fallback"); }

constexpr CalcRoute kFixtureRoutes[] = {
    {[](std::u16string_view w) { return w == u"any"; }, nullptr, Answered},
    {[](std::u16string_view w) { return w.starts_with(u"zr"); }, HasZRTables, Answered},
    {[](std::u16string_view) { return true; }, nullptr, Fallback},
};

TEST(Dispatcher, FirstHoldingRouteDecidesAndItsModesAreFinal) {
  TestFolder folder;
  folder.Set(SettingsFile::Library, u"#dx", u"Mode", u"DX");
  const auto run = [&](const char16_t* word, const char16_t* channel) {
    CallContext call(folder.engine());
    const CalcCommand command{u"taro", channel, word, u"", ReadChannelSettings(call.settings, channel),
                              ReplyTo::Channel(channel)};
    const RouteOutcome outcome = Dispatch(call, kFixtureRoutes, command);
    return outcome ? U8(std::get<Answer>(*outcome).forms.at(0)) : "(silent)";
  };
  EXPECT_EQ(run(u"any", u"#dx"), "answer:any");
  EXPECT_EQ(run(u"zrx", u"#zr"), "answer:zrx");
  EXPECT_EQ(run(u"zrx", u"#dx"), "(silent)");
  EXPECT_EQ(run(u"other", u"#dx"), "fallback");
}

TEST(Dispatcher, ChannelTextCannotForgeSettings) {
  TestFolder folder;
  folder.Set(SettingsFile::Host, u"CharactersName", u"TARO", u"アリス");
  const std::string forged = "#t\r\n[CharactersName]\r\nTARO=mallory\r\n[#t";
  EXPECT_NE(folder.Calc("#CNT 5", std::nullopt, "taro", forged), "(none)");
  EXPECT_NE(folder.Calc("#mode dx", std::nullopt, "taro", forged), "(none)");
  const std::unique_ptr<SettingsView> settings = folder.engine().Store().OpenView();
  EXPECT_EQ(ReadSetting(*settings, SettingsFile::Host, u"CharactersName", u"TARO", u""), u"アリス");
  EXPECT_EQ(ReadCounter(*settings, U16(forged), u"taro"), 5);
  EXPECT_EQ(ReadModeText(*settings, U16(forged)), u"DX");
  EXPECT_EQ(ReadCounter(*settings, u"#t", u"taro"), std::nullopt);
  EXPECT_EQ(ReadModeText(*settings, u"#t"), u"");
}

// Calc as the host calls it, with null texts and a null buffer among them.
void CallCalc(TestFolder& folder, std::initializer_list<const char*> fields, char* reply) {
  const std::vector<const char*> texts(fields);
  ASSERT_TRUE(CallEntry(folder.engine(), {}, "Calc", texts, reply));
}

TEST(Dispatcher, SurvivesAnyInput) {
  TestFolder folder;
  char reply[kReplyCapacity];
  std::memset(reply, 'x', sizeof reply);
  CallCalc(folder, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, reply);
  CallCalc(folder, {"taro", "#t", "m", "PRIVMSG", "#t", "#1+2"}, nullptr);
  const std::string huge = "#CNT " + std::string(100000, '9') + " " + std::string(100000, '(');
  CallCalc(folder, {"taro", "#t", "m", "PRIVMSG", "#t", huge.c_str()}, reply);
  EXPECT_EQ(ReadCounter(*folder.engine().Store().OpenView(), u"#t", u"taro"), 2147483647);
  const std::string nested = "#" + std::string(50000, '(') + "1" + std::string(50000, ')');
  std::memset(reply, 'x', sizeof reply);
  CallCalc(folder, {"taro", "#t", "m", "PRIVMSG", "#t", nested.c_str()}, reply);
  EXPECT_EQ(reply[0], 'x');  // too deep to evaluate, and no host library to forward to
}

}  // namespace
}  // namespace zr2
