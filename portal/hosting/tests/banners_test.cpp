/*
 * Checks that a banner class registers once per type name, compared without regard to letter case,
 * that lookup follows the same rule, and that null, empty or unknown input finds or registers
 * nothing.
 */
#include <dlfcn.h>

#include "hosting_fixture.h"

namespace corvell::testing {
namespace {

IAppBannerIntf* NoBanner(QWidget*) { return nullptr; }
const TBannerClass kStandard{"TAppStandardBanner", &NoBanner};
// Differs from kStandard only in letter case, so registering it must return 0 and leave one entry.
const TBannerClass kSameName{"TAPPSTANDARDBANNER", &NoBanner};

TEST_F(HostingTest, BannerRegistryThroughTheProgramsExports) {
  // The wrappers find the exports in the running program.
  ASSERT_NE(dlsym(RTLD_DEFAULT, "InnerRegisterBannerClass"), nullptr);
  ASSERT_NE(dlsym(RTLD_DEFAULT, "InnerGetBannerByType"), nullptr);
  EXPECT_EQ(RegisterBannerClass(&kStandard), 1);
  EXPECT_EQ(RegisterBannerClass(&kStandard), 0);
  EXPECT_EQ(RegisterBannerClass(&kSameName), 0);
  EXPECT_EQ(c_->Banners.size(), 1u);
  EXPECT_EQ(GetBannerByType("tappstandardbanner"), &kStandard);
  EXPECT_EQ(GetBannerByType(""), nullptr);
  EXPECT_EQ(GetBannerByType("TOther"), nullptr);
  EXPECT_EQ(InnerGetBannerByType(nullptr), nullptr);
  EXPECT_EQ(InnerRegisterBannerClass(nullptr), 0);
}

}  // namespace
}  // namespace corvell::testing
