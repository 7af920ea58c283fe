#include <nlohmann/json.hpp>

#include "brantle/config.h"
#include "hosting_fixture.h"
#include "startup/paramstr.h"

namespace corvell::testing {
namespace {

nlohmann::json Items(const brantle::TWendlowReport& r) {
  return nlohmann::json::parse(ReadParamValue(r.params, "gatherData"))["body"]["params"]["param"];
}

TEST_F(HostingTest, MenuTrackingNeedsAThemeId) {
  c_->TrackMenuEvent(SetParamValue("", "trackeventParams", "appcode=M7,funccode=F1"));
  EXPECT_TRUE(brantle::WendlowReports().empty());
  c_->TrackMenuEvent(SetParamValue("", "trackeventParams", "themeId=T9,appcode=M7,funccode=F1,appname=菜单"));
  const auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].eventKey, "T9");
  EXPECT_EQ(ReadParamValue(reports[0].params, "content"), "热点采集");
  const auto items = Items(reports[0]);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["key"], "T9");
  const auto tracking = nlohmann::json::parse(items[0]["value"].get<std::string>())["gxcj-tycz"];
  EXPECT_EQ(tracking["zxtdm"], "M7");
  EXPECT_EQ(tracking["gnd"], "F1");
  EXPECT_EQ(tracking["cdmc"], "菜单");
  EXPECT_EQ(tracking["vsn"], "1.0.000");
  EXPECT_EQ(tracking["cjsj"].get<std::string>().size(), 14u);
}

TEST_F(HostingTest, TaxpayerFallsBackToThePaddedAreaCode) {
  struct Row {
    const char* area;
    const char* expected;
  } rows[] = {{"44", "4400000000000000"}, {"4403051234567890", "4403051234567890"},
              {"44030512345678901", "44030512345678901"}};
  for (const auto& r : rows) {
    ASSERT_TRUE(win::WritePrivateProfileString("StaticInfo", "areaCode", r.area, brantle::ZevoStaticFile()));
    EXPECT_EQ(GetReportTaxpayer(), r.expected);
  }
  brantle::GetCompanyInfoVO().setStringParameter("qysbh", "91440300X");
  EXPECT_EQ(GetReportTaxpayer(), "91440300X");
  brantle::GetCompanyInfoVO().clear();
}

TEST_F(HostingTest, ChannelSwitchSendsTheChannelObject) {
  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = "01";
  rec->ProductCode = "P01";
  rec->Version = "2.0";
  brantle::FrameTables().gsSubInfoIndexs.push_back("01");
  brantle::FrameTables().gsSubAppInfoList.push_back(std::move(rec));
  EXPECT_EQ(GetProductVersionList(), "P01=2.0;");
  c_->TrackChannelSelect("C1", "频道", 10, 20);
  const auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].eventKey, "Rdcj_LQMH_ACTION_XL");
  const auto v = Items(reports[0])[0]["value"];
  EXPECT_EQ(v["ChannelId"], "C1");
  EXPECT_EQ(v["SwitchTime"], 20);
  EXPECT_EQ(v["OLDSwitchTime"], 10);
  EXPECT_EQ(v["CPList"], "P01=2.0;");
  EXPECT_EQ(v["OnQelvar"], "0");
  EXPECT_EQ(v["type"], "B");
}

TEST(MacAddresses, UpperCaseHexPairs) {
  const std::string list = GetPhysicalMacAddressListStr();
  for (char c : list) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-' || c == ',') << list;
}

}  // namespace
}  // namespace corvell::testing
