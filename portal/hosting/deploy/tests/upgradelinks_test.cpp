/*
 * Checks how rule and setting values turn into the links, captions, visibility and tip text of the
 * manual upgrade dialog. The plain tests build their facts in memory and pass them to
 * DecideUpgradeLinks, so no file is involved. The fixture test first writes rule and settings
 * files, lets ReadUpgradeLinkFacts collect the facts from them, and then passes those facts to the
 * same decision. A separate table covers which link targets may be opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "brantle/frame.h"
#include "brantle/records.h"
#include "deploy/upgradelinks.h"
#include "deploy_fixture.h"

namespace corvell {
namespace {

using deploy_test::DeployTest;

const std::string kOneLink = "点击下载手工升级包";
const std::string kFailedTip =
    "检测到您的软件需升级，但升级包下载失败。您可以通过点击如下\n手工升级包链接进行下载。下载完成后请执行手工升级包程序。";
const std::string kNoInfoTip =
    "获取升级信息失败，如您的软件不是最新版本，您可以通过点击\n如下手工升级包链接进行下载。下载完成后请执行手工升级包程序。";

// Nothing here parses the address: the three strings are independent, and Dx and Wt stand for
// links that were already split off. Notice type "1" selects the download-failed tip.
TUpgradeLinkFacts Facts(std::string address, std::string dx, std::string wt) {
  TUpgradeLinkFacts f;
  f.NoticeType = "1";
  f.Address = std::move(address);
  f.Dx = std::move(dx);
  f.Wt = std::move(wt);
  f.ServiceURL = std::string(kDefaultUpgradeServiceURL);
  return f;
}

TEST(UpgradeLinksTest, DecisionTable) {
  struct Case {
    const char* name;
    TUpgradeLinkFacts facts;
    bool both;
    std::string caption;
    bool wtShown;
    std::string firstOpens;
    std::string secondOpens;
  };
  const Case cases[] = {
      {"both links", Facts("dx=http://d/p.exe;wt=http://w/p.exe", "http://d/p.exe", "http://w/p.exe"), true,
       "电信下载", true, "http://d/p.exe", "http://w/p.exe"},
      {"plain address", Facts(" http://plain/p.exe ", "", ""), false, kOneLink, false, "http://plain/p.exe", ""},
      {"no rule: the service page", Facts("", "", ""), false, kOneLink, false,
       std::string(kDefaultUpgradeServiceURL), ""},
      {"only dx", Facts("dx=http://d/p.exe", "http://d/p.exe", ""), false, kOneLink, false, "http://d/p.exe", ""},
      {"mend: only wt opens the wt link", Facts("wt= http://w/p.exe", "", " http://w/p.exe"),
       false, kOneLink, false, "http://w/p.exe", "http://w/p.exe"},
  };
  for (const Case& c : cases) {
    const TUpgradeLinkView v = DecideUpgradeLinks(c.facts);
    EXPECT_EQ(v.BothLinks, c.both) << c.name;
    EXPECT_EQ(v.UrlDownloadCaption, c.caption) << c.name;
    EXPECT_EQ(v.WtVisible, c.wtShown) << c.name;
    EXPECT_EQ(v.Img2Visible, c.wtShown) << c.name;
    EXPECT_TRUE(v.UrlDownloadVisible && v.Img1Visible) << c.name;
    EXPECT_EQ(v.UrlDownloadTarget, c.firstOpens) << c.name;
    EXPECT_EQ(v.WtTarget, c.secondOpens) << c.name;
    // With a single link the second label is hidden, so its caption is compared only when both
    // links are shown.
    if (c.both) {
      EXPECT_EQ(v.WtCaption, "网通下载") << c.name;
    }
    EXPECT_EQ(v.Tips, kFailedTip) << c.name;
  }
}

TEST(UpgradeLinksTest, TipsAndVisibility) {
  // The address only has to be non-empty here; the choice between one and two links comes from Dx
  // and Wt.
  TUpgradeLinkFacts both = Facts("dx=a;wt=b", "http://a/", "http://b/");
  both.DxWtTips = "两条#13#10线路#32#32A";
  both.NormalTips = "unused";
  EXPECT_EQ(DecideUpgradeLinks(both).Tips, "两条\n线路　　A");

  TUpgradeLinkFacts one = Facts("http://plain/", "", "");
  one.DxWtTips = "unused";
  one.NormalTips = "a#13#10b";
  EXPECT_EQ(DecideUpgradeLinks(one).Tips, "a\nb");
  // With no configured tip the built-in one follows the notice type, and an empty type counts as a
  // failed download.
  one.NormalTips.clear();
  one.NoticeType = "2";
  EXPECT_EQ(DecideUpgradeLinks(one).Tips, kNoInfoTip);
  one.NoticeType = "";
  EXPECT_EQ(DecideUpgradeLinks(one).Tips, kFailedTip);

  // "0" hides all four controls although both links exist, while the tip text stays.
  both.ShowDownloadUpgradPack = "0";
  const TUpgradeLinkView hidden = DecideUpgradeLinks(both);
  EXPECT_FALSE(hidden.Img1Visible || hidden.UrlDownloadVisible || hidden.Img2Visible || hidden.WtVisible);
  EXPECT_EQ(hidden.Tips, "两条\n线路　　A");
}

TEST(UpgradeLinksTest, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* target;
    bool ok;
  };
  const Case cases[] = {
      {"http://host/p.exe", true},   {"HTTPS://host:8443/p.exe?a=1", true}, {"https://", false},
      {"http:///path", false},       {"file:///usr/bin/xterm", false},      {"/usr/bin/xterm", false},
      {"wt=http://host/p", false},   {"http://host/a b", false},            {"", false},
      {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableDownloadAddress(c.target), c.ok) << c.target;
}

class UpgradeLinkFactsTest : public DeployTest {};

TEST_F(UpgradeLinkFactsTest, ReadsTheRulesAndTheMicroPortalSettings) {
  Write("AppComs/Main/ZevoStatic.cfg", "[StaticInfo]\nAreaCode=44\nInnerVerType=GD\n");
  brantle::SetFrameAppCode("A01");
  // The first line fits in everything but the frame code, A02 against A01, so matching has to go
  // on to the second. There M7=1.0.0 is a minimum that 1.2.0 meets, and the caller's extra M8 does
  // not matter.
  Write("UpdateUrlRule.cfg", "44|GD|A02|M7=||http://other-frame/p.exe\n"
                             "44|GD|A01|M7=1.0.0||dx=http://d/p.exe;wt=http://w/p.exe\n");
  TUpgradeLinkFacts f = ReadUpgradeLinkFacts("M7=1.2.0;M8=1.0.0", "2");
  EXPECT_EQ(f.Address, "dx=http://d/p.exe;wt=http://w/p.exe");
  EXPECT_EQ(f.Dx, "http://d/p.exe");
  EXPECT_EQ(f.Wt, "http://w/p.exe");
  EXPECT_EQ(f.NoticeType, "2");
  EXPECT_EQ(f.ServiceURL, kDefaultUpgradeServiceURL);
  EXPECT_EQ(f.ShowDownloadUpgradPack, "1");  // no micro-portal record: the defaults
  EXPECT_EQ(f.DxWtTips, "");

  AddMicroPortal("MP");
  brantle::GetpSubAppInfo("MP")->SysConfigFile = "SysConfig.ini";
  Write("Apps/MP/SysConfig.ini", "[individuation]\nupgradDxWtTips=x#32y\nShowDownloadUpgradPack=0\n");
  WriteSysConfig("[SysCofig]\nUpgradeServiceURL=https://own.example.invalid/service.php?3\n");
  // 0.9.0 is below the rule's minimum of 1.0.0, so no address comes back and the target becomes
  // the configured service page.
  f = ReadUpgradeLinkFacts("M7=0.9.0", "1");
  EXPECT_EQ(f.Address, "");
  EXPECT_EQ(f.ServiceURL, "https://own.example.invalid/service.php?3");
  // The facts keep the raw setting; "#32" is expanded later, in DecideUpgradeLinks.
  EXPECT_EQ(f.DxWtTips, "x#32y");
  EXPECT_EQ(f.ShowDownloadUpgradPack, "0");
  const TUpgradeLinkView v = DecideUpgradeLinks(f);
  EXPECT_EQ(v.UrlDownloadTarget, "https://own.example.invalid/service.php?3");
  EXPECT_FALSE(v.UrlDownloadVisible);
  brantle::SetFrameAppCode("");
}

}  // namespace
}  // namespace corvell
