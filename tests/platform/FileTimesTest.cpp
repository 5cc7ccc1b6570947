// Files whose times or numbers do not fit 32 bits: a 32-bit build must still read and tell them apart
// (its stat calls fail with EOVERFLOW unless they use 64-bit times and offsets).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include "TestFolder.h"
#include "platform/Platform.h"

namespace zr2::platform {
namespace {

// 2100-01-01, past the 32-bit clock, and a day before 1970.
constexpr std::int64_t kTimes[] = {4102444800, -86400};

bool SetModified(const std::filesystem::path& path, std::int64_t seconds) {
  timespec times[2]{};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  if (times[1].tv_sec != seconds) return false;  // time_t too small for the time
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

TEST(FileTimes, FilesOutsideThe32BitClockAreReadAndIdentified) {
  for (const std::int64_t seconds : kTimes) {
    test::TestFolder folder;
    folder.Set(SettingsFile::Host, u"CharactersName", u"TARO", u"アリス");
    const std::filesystem::path file = folder.path() / "Vellum.ini";
    ASSERT_TRUE(SetModified(file, seconds)) << seconds;

    const std::optional<FileIdentity> identity = IdentifyFile(file);
    ASSERT_TRUE(identity) << seconds;
    EXPECT_EQ(identity->modified, seconds * 1000000000) << seconds;
    const std::optional<FileVersion> version = ReadFileVersion(file);
    ASSERT_TRUE(version) << seconds;
    EXPECT_EQ(version->identity, *identity) << seconds;
    EXPECT_NE(version->content.find("TARO"), std::string::npos) << seconds;
    // The library's own settings read sees it too.
    EXPECT_EQ(folder.Setting(SettingsFile::Host, u"CharactersName", u"TARO"), u"アリス") << seconds;
  }
  EXPECT_GT(FileClockNow(), std::int64_t{1700000000} * 1000000000);
}

}  // namespace
}  // namespace zr2::platform
