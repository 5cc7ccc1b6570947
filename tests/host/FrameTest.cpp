/*
 * Unit tests for the host-facing frame. They cover how a request line is split into speaker,
 * channel and message, and how SendReply builds NOTICE lines and refuses any reply that would not
 * fit the buffer whole. They also load and query the host's library, copy its answer into a reply,
 * and check the game-system alias table with its defaults. Tests that need settings get them from
 * a TestFolder, whose engine store feeds ReplyTo and the mode lookups.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestFolder.h"
#include "host/EntryFrame.h"
#include "host/GameSystems.h"
#include "host/HostLibrary.h"
#include "host/ReplyPaging.h"
#include "host/Settings.h"
#include "platform/Platform.h"
#include "text/TextConversion.h"

namespace zr2 {
namespace {

using test::TestFolder;
using test::U16;
using test::U8;

// The message keeps the rest of the line as written, including its double space. A request with no
// message gives an empty one, and a null request gives an empty speaker.
TEST(SplitRequest, SpeakerChannelMessage) {
  const Request r = SplitRequest(u"taro #table 2d6+3  attack");
  EXPECT_EQ(r.speaker, u"taro");
  EXPECT_EQ(r.channel, u"#table");
  EXPECT_EQ(r.message, u"2d6+3  attack");
  const Request shortOne = SplitRequest(u"taro #table");
  EXPECT_EQ(shortOne.channel, u"#table");
  EXPECT_EQ(shortOne.message, u"");
  EXPECT_EQ(ReadRequest(nullptr).speaker, u"");
}

// The buffer is 8 bytes larger than a reply and filled with 'X', so a reply that was never written
// shows as "(untouched)". A written one is decoded from the code page into UTF-8 for comparison.
// The optional flag reports what SendReply returned.
std::string Sent(TestFolder& folder, std::u16string_view answer, std::u16string_view speaker, bool* written = nullptr) {
  char buffer[kReplyCapacity + 8];
  std::memset(buffer, 'X', sizeof buffer);
  const bool ok = SendReply(answer, ReplyTo::Speaker(*folder.engine().Store().OpenView(), u"#t", speaker), buffer);
  if (written) *written = ok;
  return buffer[0] == 'X' ? "(untouched)" : U8(platform::AnsiToText(buffer));
}

TEST(SendReply, NoticeLinesWithTheCharacterName) {
  TestFolder folder;
  folder.Set(SettingsFile::Host, u"CharactersName", u"TARO", u"アリス");
  // The empty line between a and b is dropped, so two NOTICE lines result.
  EXPECT_EQ(Sent(folder, u"a\r\n\r\nb", u"taro2"), "NOTICE #t :アリス -> a\r\nNOTICE #t :アリス -> b");
  // A lone CR or LF would end the host's line early and start a line of the requester's choosing.
  EXPECT_EQ(Sent(folder, u"a\rb\nc\n\r", u""), "NOTICE #t :a b c  ");
  // With no stored name, the speaker's own name stands before the arrow. An empty speaker, as in
  // the line above, gets no arrow at all.
  EXPECT_EQ(Sent(folder, u"x", u"hana"), "NOTICE #t :hana -> x");
  bool written = false;
  // An answer made only of line breaks writes an empty string, and the call still counts as
  // written.
  EXPECT_EQ(Sent(folder, u"\r\n\r\n", u"taro", &written), "");
  EXPECT_TRUE(written);
  folder.Set(SettingsFile::Host, u"CharactersName", u"TARO", u"");
  // An empty stored name still yields the arrow, with nothing before it.
  EXPECT_EQ(Sent(folder, u"x", u"taro"), "NOTICE #t : -> x");
}

TEST(SendReply, TextsFromOutsideStayOnTheirLine) {
  TestFolder folder;
  // A stored name with CR LF, a channel with controls: each becomes a blank; bold stays.
  folder.Set(SettingsFile::Host, u"CharactersName", u"TARO", u"\x02" u"A\x02\r\nQUIT :x\x07");
  char buffer[kReplyCapacity];
  ASSERT_TRUE(SendReply(u"ok", ReplyTo::Speaker(*folder.engine().Store().OpenView(), u"#t\r\nQUIT", u"taro"), buffer));
  // The CR LF and the BEL each turn into blanks, so the injected QUIT stays inside the one NOTICE
  // line.
  EXPECT_EQ(std::string(buffer), "NOTICE #t  QUIT :\x02" "A\x02  QUIT :x  -> ok");
  EXPECT_EQ(ReadRequest("taro #t 2d6\r\nQUIT :x").message, u"2d6  QUIT :x");
}

TEST(SendReply, NothingIsWrittenUnlessItFitsWhole) {
  TestFolder folder;
  const std::u16string head = u"NOTICE #t :";
  bool written = false;
  // 1023 bytes fit with the NUL; 1024 do not. "あ" is two bytes in the code page.
  EXPECT_EQ(Sent(folder, std::u16string(1023 - head.size(), u'a'), u"", &written).size(), 1023u);
  EXPECT_TRUE(written);
  EXPECT_EQ(Sent(folder, std::u16string(1024 - head.size(), u'a'), u"", &written), "(untouched)");
  EXPECT_FALSE(written);
  // 11 + 507 × 2 = 1025 bytes, past the 1023 that fit, so nothing is written. With 506, 11 + 1012
  // = 1023 fits exactly. The expected length counts 3 bytes per あ because Sent decodes into UTF-8.
  EXPECT_EQ(Sent(folder, std::u16string(507, u'あ'), u"", &written), "(untouched)");
  EXPECT_EQ(Sent(folder, std::u16string(506, u'あ'), u"", &written).size(), 11u + 506 * 3);
}

TEST(HostLibrary, AbsentLoadableAndAnswering) {
  TestFolder folder;
  const std::filesystem::path file = folder.path() / platform::kHostLibraryName;
  {
    // A missing library is not an error: evaluation just reports that nothing was evaluated.
    HostLibrary absent(file);
    EXPECT_FALSE(EvaluateByHost(absent, u"3B6", u"", false).evaluated);
  }
  folder.InstallHostLibrary();
  const std::u16string args[6] = {u"taro", u"#t", u"a@b", u"PRIVMSG", u"#t", u"#foo bar"};
  {
    // Loaded once for the call, however often it is asked.
    HostLibrary host(file);
    const HostTerm term = EvaluateByHost(host, u"3B6", u"", false);
    EXPECT_TRUE(term.evaluated);
    EXPECT_EQ(term.echo, u"3B6");
    EXPECT_EQ(term.detail, u"[2,5,6]");
    EXPECT_EQ(term.value, 13);
    EXPECT_TRUE(term.optionsUsed);
    // Options the host takes are used on the first try and cut from an inherited echo.
    const HostTerm withOptions = EvaluateByHost(host, u"2B6", u"@5", true);
    EXPECT_TRUE(withOptions.optionsUsed);
    EXPECT_EQ(withOptions.echo, u"2B6");
    const HostTerm retried = EvaluateByHost(host, u"2B6", u"#9", false);
    EXPECT_FALSE(retried.optionsUsed);  // the second try, without options, answered
    EXPECT_EQ(retried.echo, u"2B6");
    EXPECT_FALSE(EvaluateByHost(host, u"xyz", u"", false).evaluated);
    EXPECT_EQ(host.Command(args), "NOTICE #t :host:foo bar");
  }
  std::filesystem::remove(file);
  // A file that is not a loadable library makes Command return nullopt instead of failing.
  folder.Write(platform::kHostLibraryName, "not a library");
  EXPECT_EQ(HostLibrary(file).Command(args), std::nullopt);
}

TEST(HostLibrary, ItsAnswerIsPassedOnCutToWholeLines) {
  char buffer[kReplyCapacity + 8];
  const auto copied = [&](const std::string& answer) {
    std::memset(buffer, 'X', sizeof buffer);
    CopyFitted(answer, buffer);
    // The byte at kReplyCapacity must stay 'X', so CopyFitted never writes past the reply.
    EXPECT_EQ(buffer[kReplyCapacity], 'X');
    return std::string(buffer);
  };
  EXPECT_EQ(copied("NOTICE #t :a\r\nNOTICE #t :b"), "NOTICE #t :a\r\nNOTICE #t :b");
  const std::string line = "NOTICE #t :" + std::string(600, 'x');
  // Two 611-byte lines plus CR LF exceed 1023 bytes, so only the first whole line is kept.
  EXPECT_EQ(copied(line + "\r\n" + line), line);
  // A single line too long is cut between characters ("\x82\xA0" is one character).
  std::string wide = "NOTICE #t :";
  while (wide.size() < 1100) wide += "\x82\xA0";
  const std::string cut = copied(wide);
  // 11 + 2 × 506 = 1023, so the cut lands on a character boundary with no half character.
  EXPECT_EQ(cut.size(), 1023u);
  EXPECT_EQ(cut, wide.substr(0, 1023));
}

TEST(GameSystems, AliasesNamesAndDefaults) {
  using enum GameSystemId;
  struct Case {
    const char* alias;
    GameSystemId system;
  };
  // Full-width letters and "ZR2.5" do not match. An empty alias means the default, ZR2.
  const Case cases[] = {{"", ZR2},          {"zr2", ZR2},          {"Zr2", ZR2},        {"ＺＲ２", Unknown},
                        {"ZR2.5", Unknown}, {"ZR25", ZR25},        {"zephyrrealm2.5", ZR25}, {"dnd", DnD},
                        {"D&D", DnD},       {"dd", DnD},           {"coc", Cthulhu},    {"xyz", Unknown},
                        {"ガンダム", GGen},  {"s=f", SevenFortress}, {"INO2", Inou},     {"hmoon", HuntersMoon},
                        {"tt", GeishaGirl}};
  for (const Case& c : cases) EXPECT_EQ(ParseModeAlias(U16(c.alias)), c.system) << c.alias;
  EXPECT_EQ(SystemOf(Unknown).name, u"不明");
  // An id outside the table falls back to the Unknown entry's name.
  EXPECT_EQ(SystemOf(static_cast<GameSystemId>(99)).name, u"不明");
  EXPECT_EQ(SystemOf(ZR2).name, u"ゼファーレルム2.0");
  EXPECT_EQ(SystemOf(ZR2).dice.sides, 6);
  EXPECT_EQ(SystemOf(ZR2).dice.count, 2);
  EXPECT_EQ(SystemOf(Arianrhod).dice.count, std::nullopt);
  EXPECT_EQ(SystemOf(Cthulhu).dice.sides, 100);
  EXPECT_EQ(SystemOf(Unknown).dice.sides, 6);

  TestFolder folder;
  // A channel with no stored mode reads a text that parses as ZR2.
  EXPECT_EQ(ParseModeAlias(ReadModeText(*folder.engine().Store().OpenView(), u"#fresh")), ZR2);
  SettingsChange change;
  SetHostGameMode(change, u"#t", Cthulhu);
  ASSERT_EQ(change.Steps().size(), 1u);
  EXPECT_EQ(change.Steps()[0].section, u"GameMode");
  EXPECT_EQ(change.Steps()[0].key, u"#t");
  // Cthulhu is stored as an empty value under GameMode, while DnD below is stored as "DND". Steps
  // accumulate in the same change.
  EXPECT_EQ(change.Steps()[0].value, u"");
  SetHostGameMode(change, u"#t", DnD);
  EXPECT_EQ(change.Steps()[1].value, u"DND");
}

// Every name a system is known by, in any case, leads back to it: no row takes another's alias.
TEST(GameSystems, EveryAliasAndKeyNamesItsOwnSystem) {
  // A system's name, each alias in its given and ASCII-lowercased form, its key or first alias,
  // and its help alias must all parse back to its own id.
  for (const GameSystem& system : GameSystems()) {
    SCOPED_TRACE(U8(std::u16string(system.name)));
    EXPECT_EQ(SystemOf(system.id).name, system.name);
    for (const std::u16string_view alias : system.aliases) {
      EXPECT_EQ(ParseModeAlias(alias), system.id) << U8(std::u16string(alias));
      EXPECT_EQ(ParseModeAlias(AsciiLowerCase(alias)), system.id) << U8(std::u16string(alias));
    }
    EXPECT_EQ(ParseModeAlias(KeyOrFirstAlias(system)), system.id);
    EXPECT_EQ(ParseModeAlias(system.helpAlias), system.id);
  }
}

}  // namespace
}  // namespace zr2
