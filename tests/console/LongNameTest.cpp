// Names too long for an answer to carry: the console and the bot pass no such line on, so a line
// is answered exactly when its change is made, on the INI files and on the SQLite store alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/Console.h"
#include "irc/IrcBot.h"
#include "stores/SqliteSettingsStore.h"
#include "host/GameSystems.h"
#include "host/Settings.h"
#include "platform/Platform.h"

namespace zr2chat {
namespace {

namespace fs = std::filesystem;

// Text that is not valid UTF-8 becomes an empty string.
std::u16string Text(const std::string& utf8) { return zr2::platform::Utf8ToText(utf8).value_or(u""); }

// A store kind opens an InProcessLibrary in a folder, either on INI files or on an SQLite file
// there.
struct StoreKind {
  std::string name;
  std::function<std::unique_ptr<InProcessLibrary>(const fs::path& folder)> open;
};

struct LineCase {
  std::string name;
  std::string nick, channel;
  std::string characterName;  // stored beforehand, as another host may have
  // passedOn decides both sides: the mode change is answered and made, or a refusal is given and
  // the mode is left as it was.
  bool passedOn;              // then answered and changed; else told why, and nothing changed
};

TEST(LongNames, ALineIsAnsweredExactlyWhenItsChangeIsMade) {
  // "NOTICE " CHANNEL " :" NAME " -> " takes 13 bytes besides the names.
  const auto repeat = [](const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  // The second test shows kLongestReplyHead is 767, so the names share 754 bytes. A channel of "#"
  // plus 749 c's (750 bytes) with nick "taro" (4) fills it exactly, and one more c is over.
  const size_t longest = kLongestReplyHead - 13;
  const std::string taro = "taro";
  // Five characters of 2 bytes each, 60 times. With "#table" (6) that is 606 bytes, within 754.
  // With a 201-byte channel it is 801, over, so a stored character name is measured in place of
  // the nick.
  const std::string japaneseName = repeat("竜騎士ボブ", 60);  // 600 bytes in the code page
  // The Japanese channel fits: 374 two-byte characters plus "#" and "taro" make 753 bytes, and one
  // more character makes 755. 188 four-byte emoji make 757. A nick of 748 bytes with "#table" is
  // exactly 754.
  const std::vector<LineCase> cases = {
      {"channel at the limit", taro, "#" + std::string(longest - 5, 'c'), "", true},
      {"channel one byte over", taro, "#" + std::string(longest - 4, 'c'), "", false},
      {"channel of 1,100 characters", taro, "#" + std::string(1100, 'c'), "", false},
      // Characters of the code page are measured as its bytes, others as UTF-8.
      {"Japanese channel at the limit", taro, "#" + repeat("卓", (longest - 5) / 2), "", true},
      {"Japanese channel over", taro, "#" + repeat("卓", (longest - 5) / 2 + 1), "", false},
      {"emoji channel over", taro, "#" + repeat("🍣", (longest - 5) / 4 + 1), "", false},
      {"nick at the limit", std::string(longest - 6, 'n'), "#table", "", true},
      {"nick one byte over", std::string(longest - 5, 'n'), "#table", "", false},
      {"long character name", taro, "#table", japaneseName, true},
      {"long character name in a long channel", taro, "#" + std::string(200, 'c'), japaneseName, false},
  };
  const std::vector<StoreKind> stores = {
      {"ini", [](const fs::path& folder) { return std::make_unique<InProcessLibrary>(folder); }},
      {"sqlite", [](const fs::path& folder) {
         return std::make_unique<InProcessLibrary>(folder, std::make_unique<zr2::SqliteSettingsStore>(folder / "s.sqlite3"));
       }}};
  // Every case runs on both stores and through both the console and the bot.
  for (const StoreKind& store : stores) {
    for (const LineCase& c : cases) {
      for (const bool bot : {false, true}) {
        SCOPED_TRACE(store.name + ", " + c.name + (bot ? ", bot" : ", console"));
        // The folder is named by process id and emptied before each run. The inner scope closes
        // the library before the folder is removed again.
        const fs::path folder = fs::temp_directory_path() / ("zr2-long-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        {
          const std::unique_ptr<InProcessLibrary> library = store.open(folder);
          if (!c.characterName.empty()) {
            ASSERT_TRUE(zr2::WriteSetting(*library->OpenSettings(), zr2::SettingsFile::Host, u"CharactersName",
                                          zr2::CharacterKey(Text(c.nick)), Text(c.characterName)));
          }
          std::vector<std::string> said;
          if (bot) {
            std::vector<std::string> logged;
            said = irc::BotReplies(*library, {c.nick, "u@h", c.channel, "#mode dx"},
                                   [&](const std::string& text) { logged.push_back(text); });
            // The bot logs one line when it refuses a line and nothing when it passes it on.
            EXPECT_EQ(logged.size(), c.passedOn ? 0u : 1u);
            if (!c.passedOn) {
              ASSERT_EQ(said.size(), 1u);
              // A refusal goes back to the speaker as a NOTICE, not to the channel.
              EXPECT_TRUE(said[0].starts_with("NOTICE " + c.nick + " :(not passed on: ")) << said[0];
            }
          } else {
            ConsoleSession session{.nick = c.nick, .channel = c.channel};
            std::ostringstream out;
            HandleLine(*library, session, "#mode dx", out);
            said.push_back(out.str());
            if (!c.passedOn) {
              EXPECT_TRUE(out.str().starts_with("(not passed on: ")) << out.str();
            }
          }
          const std::u16string mode = zr2::ReadModeText(*library->OpenSettings(), Text(c.channel));
          // The stored mode is Double Cross exactly when the line was passed on, so no refused
          // line changes anything.
          EXPECT_EQ(zr2::ParseModeAlias(mode) == zr2::GameSystemId::DoubleCross, c.passedOn);
          if (c.passedOn) {
            ASSERT_FALSE(said.empty());
            // A line passed on must be answered with the confirmation of the change.
            EXPECT_NE(said[0].find("に変更しました"), std::string::npos) << said[0];
          }
        }
        fs::remove_all(folder);
      }
    }
  }
}

// The console refuses such names where they are given, and stores no such character name.
TEST(LongNames, TheConsoleKeepsNoNameTooLongToAnswer) {
  const fs::path folder = fs::temp_directory_path() / ("zr2-long-names-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    InProcessLibrary library(folder);
    ConsoleSession session;
    // 767 bytes, one past what the names may take along with the smallest other name.
    const std::string over(kLongestReplyHead, 'x');
    std::ostringstream out;
    HandleLine(library, session, "/join #" + over, out);
    HandleLine(library, session, "/nick " + over, out);
    HandleLine(library, session, "/name " + over, out);
    const auto refusal = [](int bytes) {
      return "the channel and the speaker's name take " + std::to_string(bytes) +
             " bytes of an answer's 1023, over 767: too long for an answer to carry)\n";
    };
    // /join: 13 + "#" and 767 x's (768) + "taro" (4). /nick and /name: 13 + "#table" (6) + 767.
    EXPECT_EQ(out.str(), "(not joined: " + refusal(13 + 768 + 4) + "(not changed: " + refusal(13 + 6 + 767) +
                             "(not stored: " + refusal(13 + 6 + 767));
    EXPECT_EQ(session.channel, "#table");
    EXPECT_EQ(session.nick, "taro");
    // No character name was stored, so reading one gives back the nick.
    EXPECT_EQ(zr2::CharacterName(*library.OpenSettings(), u"taro"), u"taro");
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zr2chat
