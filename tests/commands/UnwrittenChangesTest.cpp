// A command whose change could not be written answers nothing, rather than a success that did not
// happen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFolder.h"

namespace zr2 {
namespace {

using test::TestFolder;

TEST(UnwrittenChanges, AreNotAnsweredAsDone) {
  TestFolder folder;
  // A folder where each settings file should be: nothing can replace them, but reads still work.
  std::filesystem::create_directory(folder.path() / "RA2ZOV.ini");
  std::filesystem::create_directory(folder.path() / "Vellum.ini");
  EXPECT_EQ(folder.Calc("#CNT 1"), "(none)");
  EXPECT_EQ(folder.Calc("#mode dx"), "(none)");
  EXPECT_EQ(folder.Call("Limitation", {"taro #t bot !dice_off"}), "(none)");
  EXPECT_EQ(folder.Call("SetCounterDef", {"taro #t #cdef 10"}), "(none)");
  EXPECT_EQ(folder.Call("GetLinkShell", {"taro #t #link"}), "(none)");
  // What needs no change still answers: arithmetic, and a reset where there is nothing to reset.
  EXPECT_NE(folder.Calc("#1+2"), "(none)");
  EXPECT_NE(folder.Call("StartLinkShell", {"taro #t #link_start"}), "(none)");
}

}  // namespace
}  // namespace zr2
