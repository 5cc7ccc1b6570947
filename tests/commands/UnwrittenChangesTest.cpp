// A command whose change could not be written answers nothing, rather than a success that did not
// happen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFolder.h"
#include "host/Settings.h"

extern "C" void Calc(const char*, const char*, const char*, const char*, const char*, const char*, char*);
extern "C" void Limitation(const char*, char*);
extern "C" void SetCounterDef(const char*, char*);
extern "C" void StartLinkShell(const char*, char*);
extern "C" void GetLinkShell(const char*, char*);

namespace zr2 {
namespace {

using test::TestFolder;

std::string CalcReply(const char* message) {
  char reply[1024] = "untouched";
  Calc("taro", "#t", "taro!t@h", "PRIVMSG", "#t", message, reply);
  return reply;
}

template <class Entry>
std::string Reply(Entry entry, const char* request) {
  char reply[1024] = "untouched";
  entry(request, reply);
  return reply;
}

TEST(UnwrittenChanges, AreNotAnsweredAsDone) {
  TestFolder folder;
  // A folder where each settings file should be: nothing can replace them, but reads still work.
  std::filesystem::create_directory(folder.path() / "RA2ZOV.ini");
  std::filesystem::create_directory(folder.path() / "Vellum.ini");
  EXPECT_EQ(CalcReply("#CNT 1"), "untouched");
  EXPECT_EQ(CalcReply("#mode dx"), "untouched");
  EXPECT_EQ(Reply(Limitation, "taro #t bot !dice_off"), "untouched");
  EXPECT_EQ(Reply(SetCounterDef, "taro #t #cdef 10"), "untouched");
  EXPECT_EQ(Reply(GetLinkShell, "taro #t #link"), "untouched");
  // What needs no change still answers: arithmetic, and a reset where there is nothing to reset.
  EXPECT_NE(CalcReply("#1+2"), "untouched");
  EXPECT_NE(Reply(StartLinkShell, "taro #t #link_start"), "untouched");
}

}  // namespace
}  // namespace zr2
