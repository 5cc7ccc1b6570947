#include "host/ChannelSettings.h"

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "host/Settings.h"

namespace zr2 {
namespace {

// The registration as the next call reads it.
PartyRegistration Registered(test::TestFolder& folder, std::u16string_view channel) {
  return ReadPartyRegistration(*folder.engine().Store().OpenView(), channel);
}

TEST(PartyRegistration, ReadsStoredValuesWithDefaults) {
  test::TestFolder folder;
  PartyRegistration none = Registered(folder, u"#fresh");
  EXPECT_EQ(none.rule, u"");
  EXPECT_EQ(none.members, 0);
  EXPECT_EQ(none.level, 0);
  EXPECT_FALSE(none.present());
  EXPECT_EQ(Registered(folder, u"#fresh").fellows, 0);

  folder.Set(SettingsFile::Library, u"#vc", u"SupRule", u"V");
  folder.Set(SettingsFile::Library, u"#vc", u"SupNin", u"6");
  folder.Set(SettingsFile::Library, u"#vc", u"SupLv", u"35");
  folder.Set(SettingsFile::Library, u"#vc", u"SupFellow", u"1");
  const PartyRegistration party = Registered(folder, u"#vc");
  EXPECT_EQ(party.rule, u"V");
  EXPECT_EQ(party.members, 6);
  EXPECT_EQ(party.level, 35);
  EXPECT_TRUE(party.present());
  EXPECT_EQ(Registered(folder, u"#vc").fellows, 1);
}

TEST(PartyRegistration, PresentOnlyWithBothNumbersAboveZero) {
  test::TestFolder folder;
  folder.Set(SettingsFile::Library, u"#c", u"SupNin", u"4");
  folder.Set(SettingsFile::Library, u"#c", u"SupLv", u"0");
  EXPECT_FALSE(Registered(folder, u"#c").present());
  folder.Set(SettingsFile::Library, u"#c", u"SupLv", u"-2");
  EXPECT_FALSE(Registered(folder, u"#c").present());
  folder.Set(SettingsFile::Library, u"#c", u"SupLv", u"2");
  EXPECT_TRUE(Registered(folder, u"#c").present());
}

}  // namespace
}  // namespace zr2
