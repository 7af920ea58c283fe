/*
 * Checks what the hosting code reports about portal use. Tests prepare shared state (an ini value,
 * the parameter bags, the frame tables, the startup timings), call a tracking function and read
 * the queued reports back through brantle::WendlowReports. The helpers unpack a report in layers:
 * its params text holds "gatherData", which is JSON whose body.params.param array holds key and
 * value items, and some values are themselves JSON in a string. Because that state outlives a
 * single test, several tests restore or clear what they set. The arithmetic of the timings and the
 * MAC address list are tested directly, without a report.
 */
#include <nlohmann/json.hpp>

#include "brantle/config.h"
#include "hosting/usagereports.h"
#include "hosting_fixture.h"
#include "startup/paramstr.h"

namespace corvell::testing {
namespace {

// Returns a copy of the item array, so the result does not depend on the parsed document, which is
// gone when the function returns. Plain nlohmann::json sorts object members by name; use
// OrderedData where their order matters.
nlohmann::json Items(const brantle::TWendlowReport& r) {
  return nlohmann::json::parse(ReadParamValue(r.params, "gatherData"))["body"]["params"]["param"];
}

TEST_F(HostingTest, MenuTrackingNeedsAThemeId) {
  // The same event without "themeId" must leave the queue empty. The second call adds it, and the
  // theme id then serves as both the event key and the item key.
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
  // The item's value is a string holding a second JSON document, so it is parsed again before its
  // members can be read.
  const auto tracking = nlohmann::json::parse(items[0]["value"].get<std::string>())["gxcj-tycz"];
  EXPECT_EQ(tracking["zxtdm"], "M7");
  EXPECT_EQ(tracking["gnd"], "F1");
  EXPECT_EQ(tracking["cdmc"], "菜单");
  EXPECT_EQ(tracking["vsn"], "1.0.000");
  // Just the length is checked, as the content changes with the time of the run.
  EXPECT_EQ(tracking["cjsj"].get<std::string>().size(), 14u);
}

// Short area codes are filled with zeros on the right to 16 characters: "44" gets fourteen zeros.
// A code of 16 characters stays as it is, and one of 17 is not cut.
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
  // The company's own number takes precedence: the 17-character area code from the last row is
  // still in the ini file, yet it is no longer used.
  brantle::GetCompanyInfoVO().setStringParameter("qysbh", "91440300X");
  EXPECT_EQ(GetReportTaxpayer(), "91440300X");
  // The company bag is shared by the whole process, so a value left here would change the taxpayer
  // in later tests.
  brantle::GetCompanyInfoVO().clear();
}

TEST_F(HostingTest, ChannelSwitchSendsTheChannelObject) {
  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = "01";
  rec->ProductCode = "P01";
  rec->Version = "2.0";
  // The code and its record are added at the same position in the two lists, as AddApp does in the
  // views fixture. This single entry produces the product list "P01=2.0;".
  brantle::FrameTables().gsSubInfoIndexs.push_back("01");
  brantle::FrameTables().gsSubAppInfoList.push_back(std::move(rec));
  EXPECT_EQ(GetProductVersionList(), "P01=2.0;");
  // The third argument is the old switch time and the fourth the new one, so 10 must arrive as
  // "OLDSwitchTime" and 20 as "SwitchTime".
  c_->TrackChannelSelect("C1", "频道", 10, 20);
  const auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].eventKey, "Rdcj_LQMH_ACTION_XL");
  // Here the value is a JSON object rather than a string, so its members are read without a second
  // parse.
  const auto v = Items(reports[0])[0]["value"];
  EXPECT_EQ(v["ChannelId"], "C1");
  EXPECT_EQ(v["SwitchTime"], 20);
  EXPECT_EQ(v["OLDSwitchTime"], 10);
  EXPECT_EQ(v["CPList"], "P01=2.0;");
  EXPECT_EQ(v["OnQelvar"], "0");
  EXPECT_EQ(v["type"], "B");
}

// The addresses depend on the machine, so just the alphabet is checked: upper-case hex digits, '-'
// and ','. A machine that yields an empty list passes as well.
TEST(MacAddresses, UpperCaseHexPairs) {
  const std::string list = GetPhysicalMacAddressListStr();
  for (char c : list) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-' || c == ',') << list;
}

// ---- the portal's usage reports ----

nlohmann::ordered_json OrderedData(const brantle::TWendlowReport& r) {
  return nlohmann::ordered_json::parse(ReadParamValue(r.params, "gatherData"));
}

std::vector<std::string> Keys(const brantle::TWendlowReport& r) {
  std::vector<std::string> keys;
  // The parsed document is held in a named variable because the loop walks a reference into it;
  // looping over the call's result directly would leave that reference dangling in C++ before
  // C++23.
  const auto data = OrderedData(r);
  for (const auto& item : data["body"]["params"]["param"]) {
    EXPECT_EQ(item.begin().key(), "value");  // "value" comes before "key"
    keys.push_back(item["key"]);
  }
  return keys;
}

std::string ItemValue(const brantle::TWendlowReport& r, const std::string& key) {
  const auto items = Items(r);
  for (const auto& item : items)
    if (item["key"] == key) return item["value"].is_string() ? item["value"].get<std::string>() : item["value"].dump();
  return "<none>";
}

// Distinct small figures, so that a wrong term in a sum shows in the result. With login tick 3000
// the old login time is 3000 - 1000 = 2000, and taking off the 100 for startup programs gives
// 1900.
TStartupTimings PinnedTimings() {
  TStartupTimings t;
  t.startTick = 1000;
  t.startupProgramsTime = 100;
  t.updateDataTime = 7;
  t.loginTime = 50;
  t.companySelectTime = 30;
  t.companyAuthTime = 9;
  t.modalTime = 5;
  return t;
}

// For the main frame, 6000 - 2500 = 3500; less 50 for login and 30 for company selection that is
// 3420, the old figure, and less 5 of modal time 3415. In the third row 2000 - 2500 = -500 wraps
// to 4294966796 in 32 bits. In the last row a begin time of 0 means there is nothing to report.
TEST(RunTimeFigures, Arithmetic) {
  struct Row {
    std::uint32_t loginTick, begin, after, startupPrograms;
    bool reported;
    std::uint32_t login, mainFrame, oldLogin, oldMainFrame;
  } rows[] = {
      {3000, 2500, 6000, 100, true, 1900, 3415, 2000, 3420},
      {0, 2500, 6000, 100, true, 1400, 3415, 1500, 3420},            // no login tick: the main window's start
      {3000, 2500, 6000, 2500, true, 4294966796u, 3415, 2000, 3420},  // negative: near 2^32
      {3000, 0, 6000, 100, false, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    TStartupTimings t = PinnedTimings();
    t.startupProgramsTime = r.startupPrograms;
    TRunTimeFigures f;
    ASSERT_EQ(ComputeRunTimeFigures(t, r.loginTick, r.begin, r.after, 11, f), r.reported);
    // When nothing is reported the figures are not checked, so the zeros in that row are just
    // fillers.
    if (!r.reported) continue;
    EXPECT_EQ(f.loginTime, r.login);
    EXPECT_EQ(f.mainFrameTime, r.mainFrame);
    EXPECT_EQ(f.oldLoginTime, r.oldLogin);
    EXPECT_EQ(f.oldMainFrameTime, r.oldMainFrame);
    EXPECT_EQ(f.doFirstDiffTime, 11u);
    EXPECT_EQ(f.getUserAppPathTime, 0u);
    EXPECT_EQ(f.updateScriptTime, 7u);
    EXPECT_EQ(f.authCompanyTime, 9u);
  }
}

TEST_F(HostingTest, RunTimeReportIsSentOncePerStart) {
  // The timings are one object shared by the process, so they are copied here and put back at the
  // end for the other tests.
  const TStartupTimings saved = GetStartupTimings();
  GetStartupTimings() = PinnedTimings();
  auto& bag = brantle::GetMainFrameDataVO();
  // A begin time of 0 counts as a main window that has not started, and the call must queue
  // nothing.
  bag.setIntegerParameter("BeginMainFrameTime", 0);
  GatherZevoPortalRuningTime();
  EXPECT_TRUE(brantle::WendlowReports().empty());

  bag.setIntegerParameter("LoginTime", 3000);
  bag.setIntegerParameter("BeginMainFrameTime", 2500);
  bag.setIntegerParameter("AfterMainFrameTime", 6000);
  GatherZevoPortalRuningTime();
  auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 1u);
  const auto& r = reports[0];
  EXPECT_EQ(r.eventKey, "Rdcj_LQMH_Run_XL");
  // rfind with position 0 can match just at the start, so this checks that the params begin with
  // the version.
  EXPECT_EQ(r.params.rfind("AppVer=V1.0.0.0;", 0), 0u) << r.params;
  EXPECT_EQ(ReadParamValue(r.params, "content"), "门户性能采集");
  EXPECT_EQ(Keys(r), (std::vector<std::string>{"Rdcj_LQMH_Run_XL", "loginTime", "MainFrameTime", "OldloginTime",
                                               "OldMainFrameTime", "DoFirstDiffTime", "GetUserAppPathTime",
                                               "UdateScriptTime", "AuthCompanyTime", "FrameCode", "AreaCode",
                                               "CPList"}));
  EXPECT_EQ(ItemValue(r, "loginTime"), "1900");
  EXPECT_EQ(ItemValue(r, "MainFrameTime"), "3415");
  EXPECT_EQ(ItemValue(r, "UdateScriptTime"), "7");
  // The first item carries the figures once more, as strings inside an embedded JSON document.
  const auto common = nlohmann::json::parse(ItemValue(r, "Rdcj_LQMH_Run_XL"))["gxcj-tycz"];
  EXPECT_EQ(common["LoginTime"], "1900");
  EXPECT_EQ(common["MainFrame"], "3415");
  EXPECT_EQ(common["vsn"], "1.0.000");
  // Sending removes the three ticks from the bag. That is what makes the next call find no begin
  // time and leaves the queue at one report.
  for (const char* k : {"LoginTime", "BeginMainFrameTime", "AfterMainFrameTime"}) EXPECT_FALSE(bag.exists(k)) << k;

  GatherZevoPortalRuningTime();
  EXPECT_EQ(brantle::WendlowReports().size(), 1u);
  GetStartupTimings() = saved;
}

TEST_F(HostingTest, InstallationReport) {
  auto& bag = brantle::GetMainFrameDataVO();
  bag.setStringParameter("DLCS_UpdateProduct", "P1,P2,P3");
  bag.setStringParameter("DLCS_ChannelId", "plain");
  // Both channel ids are set for the first report, which must prefer this one. It is deleted
  // before the second report, which then falls back to "plain".
  bag.setStringParameter("DLCS_RDCJ_ChannelId", "rdcj");
  brantle::GetCompanyInfoVO().setStringParameter("LOCALSWJGDM", "1440300");
  GatherZevoPortalInstallInfo();
  bag.deleteParameter("DLCS_RDCJ_ChannelId");
  GatherZevoPortalInstallInfo();
  const auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 2u);
  const auto& r = reports[0];
  EXPECT_EQ(r.eventKey, "Rdcj_LQMH_INSTALL");
  EXPECT_EQ(ReadParamValue(r.params, "content"), "门户安装采集");
  EXPECT_EQ(Keys(r), (std::vector<std::string>{"Rdcj_LQMH_INSTALL", "ProductList", "Mac", "FrameCode", "AreaCode",
                                               "IsQelvar", "LocalSWJGDM", "DLCS_ChannelId", "LQMH_INSTALL_VER",
                                               "GatherTime"}));
  // The commas of "DLCS_UpdateProduct" become '|' in the report.
  EXPECT_EQ(ItemValue(r, "ProductList"), "P1|P2|P3");
  EXPECT_EQ(ItemValue(r, "IsQelvar"), "0");
  EXPECT_EQ(ItemValue(r, "LocalSWJGDM"), "1440300");
  EXPECT_EQ(ItemValue(r, "DLCS_ChannelId"), "rdcj");
  EXPECT_EQ(ItemValue(r, "GatherTime").size(), 23u);
  EXPECT_EQ(ItemValue(reports[1], "DLCS_ChannelId"), "plain");
  // The second report still needed the values, so the reporting call does not remove them; the
  // test clears the shared bags itself.
  for (const char* k : {"DLCS_UpdateProduct", "DLCS_ChannelId"}) bag.deleteParameter(k);
  brantle::GetCompanyInfoVO().clear();
}

TEST_F(HostingTest, AssistantReport) {
  // The module code comes out of the third argument: "EnterType=M7" must arrive as "zxtdm", while
  // the first two arguments become "gnd" and "cdmc".
  GatherZevoPortalDorrit("01004-02-02", "在线咨询", "EnterType=M7;a=1;", "");
  const auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].eventKey, "Rdcj_TyczCj");
  EXPECT_EQ(ReadParamValue(reports[0].params, "content"), "门户小鹪鹩采集");
  EXPECT_EQ(Keys(reports[0]), std::vector<std::string>{"Rdcj_TyczCj"});
  // Parsed with the ordered type because the member order is compared below; the plain type would
  // return the names sorted.
  const auto block = nlohmann::ordered_json::parse(ItemValue(reports[0], "Rdcj_TyczCj"));
  const auto& f = block["gxcj-tycz"];
  std::vector<std::string> members;
  for (auto it = f.begin(); it != f.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"vsn", "cjsj", "yhlx", "zxtdm", "kzxx", "cdmc", "gnd"}));
  EXPECT_EQ(f["zxtdm"], "M7");
  EXPECT_EQ(f["gnd"], "01004-02-02");
  EXPECT_EQ(f["cdmc"], "在线咨询");
}

TEST_F(HostingTest, CompanySwitchReportCarriesAnObject) {
  ASSERT_TRUE(win::WritePrivateProfileString("StaticInfo", "areaCode", "44", brantle::ZevoStaticFile()));
  GatherZevoPortalSwtichCompany(1234);
  const auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 1u);
  const auto& r = reports[0];
  EXPECT_EQ(r.eventKey, "Rdcj_LQMH_ACTION_XL");
  EXPECT_EQ(r.taxpayer, "4400000000000000");  // no company: the padded area code
  EXPECT_EQ(ReadParamValue(r.params, "content"), "热点采集");
  // Copied by value, since the document returned by OrderedData ends with this statement.
  const auto v = OrderedData(r)["body"]["params"]["param"][0]["value"];
  ASSERT_TRUE(v.is_object());
  std::vector<std::string> members;
  for (auto it = v.begin(); it != v.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members,
            (std::vector<std::string>{"SwitchTime", "FrameCode", "Areacode", "OnQelvar", "Mac", "CPList", "type"}));
  EXPECT_EQ(v["SwitchTime"], 1234);
  EXPECT_EQ(v["type"], "A");
}

}  // namespace
}  // namespace corvell::testing
