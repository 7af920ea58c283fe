// Micro portal and display order of the sub-applications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/containercfg.h"
#include "hosting_fixture.h"

namespace corvell::testing {
namespace {

class ContainerCfgTest : public HostingTest {
 protected:
  // These pointers borrow records from the list, so they are cleared before the base fixture tears
  // down.
  void TearDown() override {
    auto& t = brantle::FrameTables();
    t.gsMicroPortalInfo = nullptr;
    t.gsDefaultMicroPortalInfo = nullptr;
    HostingTest::TearDown();
  }
  // Gives each record its own ini file, for example sys05.ini. A null appIndex writes no file,
  // which stands for a missing index. The check is an EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  brantle::TSubAppInfo* Add(const std::string& code, const char* appIndex) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->RootPath = "AppComs/Main";
    rec->SysConfigFile = "sys" + code + ".ini";
    rec->TagVO.setStringParameter("BaseAppPath", dir_.string());
    if (appIndex) {
      EXPECT_TRUE(win::WritePrivateProfileString("individuation", "AppIndex", appIndex, Main() + "sys" + code + ".ini"));
    }
    auto* p = rec.get();
    brantle::FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    brantle::FrameTables().gsSubInfoIndexs.push_back(code);
    return p;
  }
  // Added out of order on purpose, with indexes 3, none, none, not a number, and 1.
  void Fill() {
    Add("05", "3");
    Add("01", nullptr);  // the base application
    Add("07", nullptr);
    Add("04", "x");
    Add("06", "1");
  }
};

// Empty and unknown codes are refused. After a success exactly one record carries the flag and the
// table pointer agrees with it.
TEST_F(ContainerCfgTest, SetMicroPortalFlagsExactlyOneRecord) {
  Fill();
  EXPECT_FALSE(SetMicroPortal(""));
  EXPECT_FALSE(SetMicroPortal("88"));
  ASSERT_TRUE(SetMicroPortal("07"));
  int flagged = 0;
  for (auto& r : brantle::FrameTables().gsSubAppInfoList) flagged += r->MicroPortal ? 1 : 0;
  EXPECT_EQ(flagged, 1);
  EXPECT_EQ(brantle::FrameTables().gsMicroPortalInfo, brantle::GetpSubAppInfo("07"));
}

TEST_F(ContainerCfgTest, SortSubApps) {
  struct Case {
    const char* nameLast;
    std::vector<std::string> expected;
  } cases[] = {
      {"1", {"07", "06", "05", "04", "01"}},
      {"0", {"01", "07", "06", "05", "04"}},
  };
  for (const auto& c : cases) {
    auto& t = brantle::FrameTables();
    t.gsMicroPortalInfo = nullptr;
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
    Fill();
    t.gsMicroPortalInfo = brantle::GetpSubAppInfo("07");
    SysConfig("SysCofig", "SysNameLast", c.nameLast);
    SortSubApps();
    // The code list and the record list must be reordered together.
    EXPECT_EQ(t.gsSubInfoIndexs, c.expected) << c.nameLast;
    ASSERT_EQ(t.gsSubAppInfoList.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(t.gsSubAppInfoList[i]->SubAppCode.str(), c.expected[i]);
  }
}

TEST_F(ContainerCfgTest, CloseQueryOnSwitchFollowsTheMicroPortal) {
  EXPECT_TRUE(IsCloseQueryOnSwitch());  // no micro portal
  auto* rec = Add("07", nullptr);
  brantle::FrameTables().gsMicroPortalInfo = rec;
  EXPECT_TRUE(IsCloseQueryOnSwitch());
  // A missing key counts as on. The new value is seen by the next call, so the answer is not kept
  // from the earlier one.
  ASSERT_TRUE(win::WritePrivateProfileString("individuation", "ShowCloseQueryWhenSwitch", "0", Main() + "sys07.ini"));
  EXPECT_FALSE(IsCloseQueryOnSwitch());
}

}  // namespace
}  // namespace corvell::testing
