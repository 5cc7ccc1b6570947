// Every example the help shows answers in its mode, through the library as the console loads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "console/Console.h"
#include "chathost/ModeHelp.h"

namespace {

// A copy of the library in a folder of its own, so that its settings files start empty.
class LibraryCopy {
 public:
  LibraryCopy()
      : folder_(std::filesystem::temp_directory_path() / ("zr2-help-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::copy_file(ZR2_LIBRARY, folder_ / "ZR2_DLL.so");
  }
  ~LibraryCopy() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  std::filesystem::path file() const { return folder_ / "ZR2_DLL.so"; }

 private:
  std::filesystem::path folder_;
};

// The examples of a help text: the columns before a line's description, and the "also" lists.
std::vector<std::string> Examples(const std::string& help) {
  std::vector<std::string> examples;
  std::istringstream lines(help);
  std::string line;
  const std::regex columns("  +");
  while (std::getline(lines, line)) {
    if (line.rfind("  ", 0) != 0) continue;
    std::vector<std::string> parts;
    for (std::sregex_token_iterator part(line.begin() + 2, line.end(), columns, -1), end; part != end; ++part)
      parts.push_back(*part);
    examples.insert(examples.end(), parts.begin(), parts.end() - 1);
    const size_t also = parts.back().find("also ");
    if (also == std::string::npos) continue;
    std::istringstream list(parts.back().substr(also + 5));
    for (std::string item; std::getline(list, item, ',');) examples.push_back(item.substr(item.find_first_not_of(' ')));
  }
  return examples;
}

TEST(ModeHelp, EveryExampleAnswersInItsMode) {
  const LibraryCopy copy;
  const zr2chat::LoadedLibrary library(copy.file());
  ASSERT_TRUE(library.Loaded()) << library.Error();
  for (const zr2::GameSystem& system : zr2::GameSystems()) {
    const auto help = zr2chat::ModeHelp(system.id);
    ASSERT_TRUE(help) << static_cast<int>(system.id);
    const std::smatch alias = [&] {
      std::smatch match;
      std::regex_search(*help, match, std::regex("\\(#mode ([a-z0-9]+)\\)"));
      return match;
    }();
    ASSERT_FALSE(alias.empty()) << *help;
    EXPECT_EQ(zr2chat::ModeHelpForAlias(alias[1].str()), help) << alias[1];
    zr2chat::ConsoleSession session;
    session.channel = "#help" + std::to_string(static_cast<int>(system.id));
    std::ostringstream ignored;
    zr2chat::HandleLine(library, session, "#mode " + alias[1].str(), ignored);
    const std::vector<std::string> examples = Examples(*help);
    EXPECT_GE(examples.size(), 8u) << *help;
    for (const std::string& example : examples) {
      std::ostringstream out;
      zr2chat::HandleLine(library, session, example, out);
      EXPECT_FALSE(out.str().empty() || out.str().starts_with("(")) << alias[1] << ": " << example << " -> " << out.str();
    }
  }
}

TEST(ModeHelp, AliasesAsTheLibraryReadsThem) {
  using enum zr2::GameSystemId;
  EXPECT_EQ(zr2chat::ModeHelpForAlias(""), zr2chat::ModeHelp(ZR2));
  EXPECT_EQ(zr2chat::ModeHelpForAlias("CoC"), zr2chat::ModeHelp(Cthulhu));
  EXPECT_EQ(zr2chat::ModeHelpForAlias("D&D"), zr2chat::ModeHelp(DnD));
  EXPECT_EQ(zr2chat::ModeHelpForAlias("ガンダム"), zr2chat::ModeHelp(GGen));
  EXPECT_FALSE(zr2chat::ModeHelpForAlias("ZR2.5"));
  EXPECT_FALSE(zr2chat::ModeHelp(Unknown));
  EXPECT_FALSE(zr2chat::ModeHelp(static_cast<zr2::GameSystemId>(28)));
}

}  // namespace
