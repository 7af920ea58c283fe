#include "brantle/records.h"

#include <gtest/gtest.h>

#include <string>

#include "tempinstall.h"

namespace {

using brantle::FrameTables;
using brantle::TSubAppInfo;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Assigning a text that is too long cuts it without an error. SubAppCode holds 2 bytes and
// SubAppName 100, so 60 characters of 2 bytes each are cut to 50.
TEST(Records, TextFieldsKeepTheLongestPrefixThatFitsInGbk) {
  TSubAppInfo rec;
  rec.SubAppCode = "M7X";
  EXPECT_EQ(rec.SubAppCode.str(), "M7");
  rec.SubAppName = Repeat("税", 60);  // 2 bytes each in GBK
  EXPECT_EQ(rec.SubAppName.str(), Repeat("税", 50));
  // The "a" takes 1 byte and 49 characters take 98. The 100th byte stays unused.
  rec.SubAppName = "a" + Repeat("税", 60);  // never half a character
  EXPECT_EQ(rec.SubAppName.str(), "a" + Repeat("税", 49));
  rec.SubAppCode = "税";  // exactly two bytes
  EXPECT_EQ(rec.SubAppCode.str(), "税");
  rec.SubAppCode = "a税";
  EXPECT_EQ(rec.SubAppCode.str(), "a");
  // A character GBK cannot write counts with its 4-byte size.
  EXPECT_EQ(brantle::CutToGbkBytes("ab\xF0\x9F\x98\x80", 5), "ab");
  // 2 bytes for "ab" and 4 for the last character make exactly 6. With a limit of 5 that character
  // is dropped whole.
  EXPECT_EQ(brantle::CutToGbkBytes("ab\xF0\x9F\x98\x80", 6), "ab\xF0\x9F\x98\x80");
}

TEST(Records, FuncNodeStoresKindsInUpperCase) {
  brantle::TFuncConfig rec;
  rec.CODE = "01004-1";
  rec.STYPE = "web";
  rec.ENABLE = true;
  rec.OPENEDZONE = "left";
  brantle::TFuncNode node;
  // Assign() and the setter both convert to upper case, so callers can compare with upper-case
  // literals however the configuration spells the kind. The function code keeps its spelling.
  node.Assign(rec);
  EXPECT_EQ(node.GetFuncCode(), "01004-1");
  EXPECT_EQ(node.GetSTYPE(), "WEB");
  EXPECT_EQ(node.GetOPENEDZONE(), "LEFT");
  EXPECT_TRUE(node.GetENABLE());
  node.SetPTYPE("abc");
  EXPECT_EQ(node.GetPTYPE(), "ABC");
}

// The three rows differ on purpose: "01" has no root path, "A1" is disabled and "M7" is enabled
// with a root path of its own. The lookup tests depend on exactly this mix.
class Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    Add("01", "", "P01", true);
    Add("A1", "A1\\", "PA1", false);
    Add("M7", "M7\\", "PM7", true);
  }
  // The tables outlive the fixture. Rows left here would come back as duplicates beside those of
  // the next SetUp().
  void TearDown() override {
    auto& t = FrameTables();
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
    t.gsAppFuncHash.Clear();
    t.gsAppMainViewCfgHash.Clear();
  }
  // Adds one sub-application with one module, whose code is the sub-application's plus "001", so
  // "M7" gets "M7001". The record list and the index list are extended together, so the same
  // position in both means the same sub-application.
  void Add(const std::string& code, const std::string& root, const std::string& product, bool enabled) {
    auto rec = std::make_unique<TSubAppInfo>();
    rec->SubAppCode = code;
    rec->RootPath = root;
    rec->ProductCode = product;
    rec->Enabled = enabled;
    rec->SysConfigFile = "SysConfig.ini";
    // The base path ends in "/" because the root path is joined directly behind it.
    rec->TagVO.setStringParameter("BaseAppPath", inst.dir() + "/");
    auto m = std::make_unique<brantle::ModuleRec>();
    m->ModuleCode = code + "001";
    rec->Modules.push_back(std::move(m));
    FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    FrameTables().gsSubInfoIndexs.push_back(code);
  }
  brantle::testing::TempInstall inst;
};

TEST_F(Tables, LookupsFindRecordsByCodeProductAndModule) {
  // Lookups by code and by product ignore case, as "m7" and "pa1" show.
  EXPECT_EQ(brantle::GetpSubAppInfo("m7")->ProductCode.str(), "PM7");
  EXPECT_EQ(brantle::GetpSubAppInfo("XX"), nullptr);
  EXPECT_EQ(brantle::GetpSubAppInfo(""), nullptr);
  EXPECT_EQ(brantle::GetpSubAppInfoByPdt("pa1")->SubAppCode.str(), "A1");
  // Both lists leave out "01" although it is enabled. "A1" appears only in the full list because
  // it is disabled.
  EXPECT_EQ(brantle::GetALLSubAppCodeList(), (std::vector<std::string>{"A1", "M7"}));
  EXPECT_EQ(brantle::GetEnabledSubAppCodeList(), (std::vector<std::string>{"M7"}));
  EXPECT_EQ(brantle::GetSubAppMoudle("M7001")->ModuleCode.str(), "M7001");
  // The second argument limits the search to one sub-application. M7001 exists, but not under A1.
  EXPECT_EQ(brantle::GetSubAppMoudle("M7001", "A1"), nullptr);
  EXPECT_EQ(brantle::GetPortalInfoByRTPosture(1), brantle::GetpSubAppInfo("01"));
  EXPECT_EQ(brantle::GetPortalInfoByRTPosture(2), nullptr);
}

TEST_F(Tables, PathsAreTheBasePathAndTheRootPath) {
  // The root path is stored as "M7\" and comes back with "/". For "01" it is empty, so only the
  // base path is left.
  EXPECT_EQ(brantle::GetSubAppPath("M7"), inst.dir() + "/M7/");
  EXPECT_EQ(brantle::GetSubAppPath("01"), inst.dir() + "/");
  EXPECT_EQ(brantle::GetSubAppUserPath("M7"), brantle::GetSubAppPath("M7"));
  EXPECT_EQ(brantle::GetSubAppPath("XX"), "");
  // The file lies where the sub-application's path and its SysConfigFile name meet. A1 has no such
  // file, so its query below returns the default "0".
  inst.write("M7/SysConfig.ini", "[individuation]\nAppTitle=T7\n[MainView]\nX=1\n");
  EXPECT_EQ(brantle::GetSubAppIndividuationParam("M7", "AppTitle", "d"), "T7");
  EXPECT_EQ(brantle::GetSubAppSysConfigParam("M7", "MainView", "X", "0"), "1");
  EXPECT_EQ(brantle::GetSubAppSysConfigParam("A1", "MainView", "X", "0"), "0");
}

TEST_F(Tables, FunctionCodesAreTrimmedAndCutAtTheCaret) {
  EXPECT_EQ(brantle::ConvertToFuncCode("  01004-1^p=1 "), "01004-1");
  EXPECT_EQ(brantle::ConvertToFuncCode("^x"), "");
  auto node = std::make_unique<brantle::TFuncNode>();
  node->SetFuncCode("01004-1");
  FrameTables().gsAppFuncHash.Add("01004-1", std::move(node));
  // The lookup cleans its argument the same way as ConvertToFuncCode(), so blanks and a "^..."
  // tail do not hide the node stored under the bare code.
  EXPECT_NE(brantle::GetFuncConfigHash(" 01004-1^abc"), nullptr);
  EXPECT_EQ(brantle::GetFuncConfigHash("01004-2"), nullptr);
  FrameTables().gsAppMainViewCfgHash.Add("M7", std::make_unique<brantle::TAppViewEntity>());
  FrameTables().gsAppMainViewCfgHash.Add("M7-3", std::make_unique<brantle::TAppViewEntity>());
  // The key is the code, or code, "-" and number, here "M7-3". An empty number means the main
  // view, but an unknown number gives null and does not fall back to it.
  EXPECT_NE(brantle::GetAppViewCfgHash("M7", "3"), nullptr);
  EXPECT_EQ(brantle::GetAppViewCfgHash("M7", "4"), nullptr);
  EXPECT_EQ(brantle::GetAppViewCfgHash("M7", ""), brantle::GetAppMainViewCfgHash("M7"));
}

TEST(Records, StandInsOfLaterServices) {
  std::string msg = "old";
  EXPECT_TRUE(brantle::InitADOCon("01", msg));
  std::string result;
  // Without a real account service the query must report failure, so a caller cannot take the
  // empty result for an answer.
  EXPECT_NE(brantle::GetZevoAccountImp()->QueryCompanies("nsrsbh=1", result), 0);
}

TEST(Records, CurrentCompanyForTheCloudBackup) {
  // This is a reference to shared data, so values from an earlier test must go first. The
  // expectations below do not end the test, so the final clear() is reached even when one fails.
  brantle::TDataVO& company = brantle::GetCompanyInfoVO();
  company.clear();
  company.setStringParameter("QYSBH", "91440300X");
  company.setStringParameter("DJXH", "10114403");
  company.setStringParameter("QYMC", "测试公司");
  company.setStringParameter("HYMC", "制造业");
  company.setStringParameter("HYDM", "C13");
  company.setStringParameter("ZONECODE", "14403");
  brantle::TCurCompanyInfo info;
  brantle::GetCurCompanyInfo(info);
  EXPECT_EQ(info.nsrsbh, "91440300X");
  EXPECT_EQ(info.djxh, "10114403");
  EXPECT_EQ(info.qymc, "测试公司");
  EXPECT_EQ(info.hymc, "制造业");
  EXPECT_EQ(info.hydm, "C13");
  // ZONECODE 14403 comes back as 4403, without its first digit. Once ZONECODE is deleted, XZQHDM
  // is used instead and returned unchanged.
  EXPECT_EQ(brantle::GetCurCompanyAreaCode(), "4403");
  company.deleteParameter("ZONECODE");
  company.setStringParameter("XZQHDM", "440300");
  EXPECT_EQ(brantle::GetCurCompanyAreaCode(), "440300");
  EXPECT_FALSE(brantle::ISRunAtQelvarEx());
  company.clear();
}

}  // namespace
