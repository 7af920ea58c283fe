// The cloud information object, its registry and the workflow's services, in a private
// installation folder (two sub-systems "M7" and "M8" with their rule files) and, where an
// instance is initialised, against the simulated cloud with the built cloud library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brantle/db.h"
#include "brantle/dbconnection.h"
#include "brantle/frame.h"
#include "brantle/moduleabi.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "client/cloudbackup.h"
#include "cloud/peer.h"
#include "data/cloudlog.h"
#include "inf/cloudinf.h"
#include "sync/filevermgnt.h"
#include "testing/cloudtestbed.h"
#include "win/paths.h"

// Checks the cloud object, the registry and the workflow functions from parsing rules up to
// initialised, linked instances. The fixture builds a private installation with two sub-systems,
// sets a current company and installs hooks that record what the registry asks. Tests without the
// simulated cloud stay with uninitialised entries, because the export path does not call
// Initialize. Those that need Initialize start the peer first and register the company there.
// Outcomes are read from the registry entries, the recorded questions, the peer's call counts and
// the text of the cloud log.
extern "C" void GetCloudMgntInf(corvell::cloud::ICloudMgntInf** intf, std::int32_t, std::int32_t);
extern "C" void GetCloudInf(corvell::cloud::ITavrinCloudInf** intf, const char* subSys, const char* params, char** msg);

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testbed::ErrorOf;
using testbed::ReadAll;

// Also the text that must not turn up in the cloud log.
const std::string kPassword = "Pw-0001";
const std::string kMobile = "13800000000";

// An empty connectName leaves the attribute out and an empty partner leaves out the union section,
// which gives the tests a rule file without a connection or without a link.
std::string RulesNaming(const std::string& connectName, const std::string& partner) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CloudConfig ExportPath=\"CloudExport\\\"";
  if (!connectName.empty()) xml += " ConnectName=\"" + connectName + "\"";
  xml += ">\n  <ExportConfig PackFileName=\"TVData\">\n"
         "    <Table TableName=\"KJYWRXXB\"><DataExpRule><Rule PackName=\"tvdata\" Filter=\"kjywrbm = '@nsrsbh'\"/>"
         "</DataExpRule></Table>\n  </ExportConfig>\n";
  if (!partner.empty()) xml += "  <UnionConfig><SubSys SubCode=\"" + partner + "\" PackFileName=\"\"/></UnionConfig>\n";
  return xml + "</CloudConfig>\n";
}

// Gives each test its own folder, company and hooks. Everything the hooks see is collected in
// enableAsked_ and prepared_, so a test can check both that a question was asked and that it was
// not.
class CloudInfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = testbed::MakeTempFolder("cloudinf");
    ASSERT_FALSE(top_.empty());
    install_ = top_ + "/inst/";
    testbed::MakeInstallFolders(install_, {"M7", "M8"}, false);
    // Each sub-system names the other as its partner, which the linking test needs for both
    // directions.
    WriteRules("M7", RulesNaming("DunlinMainCon", "M8"));
    WriteRules("M8", RulesNaming("DunlinMainCon", "M7"));
    win::SetInstallDir(install_);
    win::SetCommonRoot(top_ + "/common/");
    testbed::SetFrameSubSystems({"M7", "M8"}, false);
    SetCompany("91X", "1001", "甲公司", "440300");
    // Enables every company except 91OFF, so a refusal can be provoked by the taxpayer number
    // alone.
    SetCloudEnableCheck([this](const std::string& qysbh) {
      enableAsked_.push_back(qysbh);
      return qysbh != "91OFF";
    });
    // Reports failure and creates no connection. The registry ignores the result and looks the
    // name up again, so only the recorded call and the later error are visible.
    SetSubAppPreparer([this](const std::string& subSys) {
      prepared_.push_back(subSys);
      return false;
    });
    // The data store, the log and the reports outlive a single test, so leftovers would falsify
    // counts and text searches.
    PubDataStore().ResetForTests();
    ResetCloudLogForTests();
    brantle::ClearWendlowReports();
  }

  void TearDown() override {
    // The cloud state is reset while the peer and the folder still exist.
    testbed::ResetCloudWorld();
    peer_.reset();
    testbed::RemoveFolder(top_);
  }

  // Truncates the file, so a test can replace the rules written by SetUp before it asks for an
  // instance.
  void WriteRules(const std::string& subSys, const std::string& xml) {
    std::ofstream(install_ + subSys + "/CloudConfig.xml", std::ios::trunc) << xml;
  }
  void SetCompany(const std::string& qysbh, const std::string& djxh, const std::string& qymc,
                  const std::string& areaCode) {
    testbed::SetTestCompany(qysbh, djxh, qymc, areaCode, "制造业", "C13");
  }
  // The simulated cloud and the built cloud library in the installation.
  void StartPeer() {
    // Must run before an instance is initialised; tests that only configure entries do without it.
    peer_ = testbed::StartCloudPeer(top_ + "/peer");
    testbed::UseCloudPeer(install_, *peer_);
    // The clock returns ticks_, which no test here advances, so time stands still at 10,000,000.
    CloudBackupCommon().SetTicksForTests([this] { return ticks_; });
  }
  std::string Log() const { return ReadAll(CloudLogFileName()); }

  // The export's work for a parameter text.
  sorrel::Ref<ITavrinCloudInf> Get(const std::string& subSys, const std::string& params, std::string* msgOut = nullptr) {
    // Starts with an empty message, so a text in msgOut comes from this call. If the call raises
    // an error, msgOut is not written.
    std::string msg;
    sorrel::Ref<ITavrinCloudInf> intf;
    GetCloudInfOf(subSys, params, msg, intf);
    if (msgOut) *msgOut = msg;
    return intf;
  }
  // Builds the text with SetParamValue, so that special characters in a value are escaped. The
  // default account "001" is also what the registry assumes for an empty one.
  static std::string Params(const std::string& qysbh, const std::string& djxh, const std::string& password,
                            const std::string& account = "001") {
    std::string p = brantle::SetParamValue("", "qysbh", qysbh);
    p = brantle::SetParamValue(p, "djxh", djxh);
    p = brantle::SetParamValue(p, "qymc", "甲公司");
    p = brantle::SetParamValue(p, "Account", account);
    return brantle::SetParamValue(p, "Password", password);
  }
  // Looks up without creating, so nullptr shows that no entry was kept.
  TCloudInfEntry* Entry(const std::string& key) { return CloudInfRegistry().Find(key); }

  std::string top_, install_;
  std::uint64_t ticks_ = 10'000'000;
  std::unique_ptr<sim::cloud::TCloudPeer> peer_;
  std::vector<std::string> enableAsked_, prepared_;
};

// ---- pure rules

TEST(CloudInfRules, RegionCodes) {
  // Some areas keep four digits, as 210203 gives 2102, and others shrink to two, as 330100 gives
  // 33. Short input is filled up with zeros: "5" gives "50" and an empty code "00".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"210203", "2102"}, {"440300", "4403"}, {"330100", "33"}, {"5", "50"},  {"", "00"},
      {"3302", "3302"},   {"350200", "3502"}, {"370200", "3702"}, {"110000", "11"}};
  for (const auto& [area, region] : cases) EXPECT_EQ(RegionCodeOf(area), region) << area;
}

TEST(CloudInfRules, ParamsAreReadWithTheirEscapes) {
  // The names are written in mixed case on purpose, since reading ignores case. In the values &eq%
  // stands for an equals sign and &lim% for a semicolon.
  const TCloudCompanyValues v = ReadCloudInfParams("DJXH=1001;qysbh=91X;QyMc=a&eq%b&lim%c;account=u;PASSWORD=p&lim%w");
  EXPECT_EQ(v.djxh, "1001");
  EXPECT_EQ(v.qysbh, "91X");
  EXPECT_EQ(v.qymc, "a=b;c");
  EXPECT_EQ(v.account, "u");
  EXPECT_EQ(v.password, "p;w");
  const TCloudCompanyValues none = ReadCloudInfParams("");
  EXPECT_TRUE(none.djxh.empty() && none.qysbh.empty() && none.password.empty());
}

TEST(CloudInfRules, CloudPackLinesAreParsedAndCleared) {
  TCloudInfObj obj(nullptr);  // parsing works on the management instance as well
  TCldGroupdInfoList records;
  // Five lines give three records, because the empty and the blank line are skipped. Fields are
  // split at the bar and trimmed.
  obj.ParseCldGroupdInfo({"202401|2024-02-01 10:00:00|3|x", "", "   ", " a|b|c ", "full| t |x7| y |z"}, records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]->Period, "202401");
  EXPECT_EQ(records[0]->Time, "2024-02-01 10:00:00");
  EXPECT_EQ(records[0]->Version, 3);
  EXPECT_EQ(records[0]->Extra, "x");
  EXPECT_EQ(records[1]->Period, "a");
  EXPECT_EQ(records[1]->Time, "b");
  // The third field "c" is no number and gives 0; the missing fourth field gives an empty text.
  EXPECT_EQ(records[1]->Version, 0);
  EXPECT_EQ(records[1]->Extra, "");
  EXPECT_EQ(records[2]->Time, "t");
  EXPECT_EQ(records[2]->Version, 0);  // not a number
  // The fifth field "z" is not taken into Extra.
  EXPECT_EQ(records[2]->Extra, "y");
  // Appends to what is there.
  obj.ParseCldGroupdInfo({"202402|t|-2|e"}, records);
  ASSERT_EQ(records.size(), 4u);
  // A negative version is kept as it is.
  EXPECT_EQ(records[3]->Version, -2);
  obj.ClearCldGroupdInfo(records);
  EXPECT_TRUE(records.empty());
}

TEST(CloudInfRules, CountingStopsAtTenAndReleaseFreesNothing) {
  TCloudInfObj obj(nullptr);
  std::int32_t last = 0;
  // Twelve calls are made to go past the limit: the count stays at 10 from the tenth on.
  for (int i = 0; i < 12; ++i) last = obj.AddRef();
  EXPECT_EQ(last, 10);
  EXPECT_EQ(obj.RefCount(), 10);
  // Release returns 1 and leaves the count at 10. The owner deletes the object, not the last
  // reference.
  EXPECT_EQ(obj.Release(), 1);
  EXPECT_EQ(obj.RefCount(), 10);
  std::string msg = "kept";
  EXPECT_TRUE(obj.Lock(true, msg));  // still usable
  EXPECT_EQ(msg, "kept");
  // Both interfaces and the base reach the same object.
  auto tavrin = sorrel::QueryAs<ITavrinCloudInf>(static_cast<ICloudMgntInf*>(&obj));
  auto mgnt = sorrel::QueryAs<ICloudMgntInf>(static_cast<ITavrinCloudInf*>(&obj));
  ASSERT_TRUE(tavrin && mgnt);
  EXPECT_EQ(tavrin->GetObject(), &obj);
  EXPECT_EQ(mgnt->GetObject(), &obj);
  // An unknown id must give the error code and also leave the out pointer null.
  void* other = nullptr;
  EXPECT_EQ(obj.QueryInterface(sorrel::GUIDFromText("{00000000-0000-0000-0000-000000000001}"), &other),
            sorrel::E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

// ---- the management instance

TEST_F(CloudInfTest, ManagementInstanceChecksItsCompanyAndRefusesCompanyWork) {
  TCloudInfObj* m = GetCloudMgntObj();
  // A second call returns the existing instance.
  EXPECT_EQ(GetCloudMgntObj(), m);
  // Does nothing, which is enough here: SetCompany wants an event to be present, and no connection
  // is requested in this test.
  auto event = [](const std::string&, const std::string&, const std::string&, const std::string&, std::string&,
                  brantle::db::TDBConnection*&) {};
  EXPECT_EQ(ErrorOf([&] { m->SetCompany("", "1", "n", "a", "p", event); }), "纳税人识别号不能为空!");
  EXPECT_EQ(ErrorOf([&] { m->SetCompany("91X", "1", "n", "a", "p", nullptr); }), "onGetDBEvent不能为空!");
  EXPECT_TRUE(m->SetCompany("91X", "1001", "甲", "001", "p", event));
  EXPECT_EQ(m->Company().qysbh, "91X");

  std::string msg;
  // Locking succeeds on the management instance although it has no company manager.
  EXPECT_TRUE(m->Lock(true, msg));
  EXPECT_TRUE(m->Unlock(false, msg));
  std::vector<std::string> list;
  // Pairs each call with the name expected in its error text. Null and empty arguments are enough,
  // as the refusal is what comes back for each of them.
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"Initialize", [&] { m->Initialize(); }},
      {"isRegister", [&] { m->isRegister(); }},
      {"uploadData", [&] { m->uploadData(nullptr); }},
      {"RestoreDatas", [&] { m->RestoreDatas({}, nullptr); }},
      {"GetModifyMonths", [&] { m->GetModifyMonths(2024, list); }},
      {"QueryUserStatus", [&] { m->QueryUserStatus(); }},
      {"RegisterCloudUser", [&] { m->RegisterCloudUser(true, "", "", "", msg); }},
      {"GetLocalFileInfo", [&] { m->GetLocalFileInfo({}, &list); }},
      {"obtainMobile", [&] { m->obtainMobile("a", msg, msg); }},
      {"updatePwd", [&] { m->updatePwd("a", "b", "c", msg); }},
      {"GetMobile", [&] { m->GetMobile(msg); }},
      {"UnionOtherSubSys", [&] { m->UnionOtherSubSys(m); }},
      {"UnlinkUnionSubSys", [&] { m->UnlinkUnionSubSys(); }},
      {"SendCloudLog", [&] { m->SendCloudLog(0, "t"); }},
  };
  for (const auto& [name, call] : refused)
    EXPECT_EQ(ErrorOf(call), std::string("当前为主管理接口，不支持当前") + name + "调用");
  // Classifying an error text needs no company, so it is not refused.
  EXPECT_EQ(m->ClassifyCloudError("密码错误"), ClassifyCloudError("密码错误"));
}

TEST_F(CloudInfTest, ManagementInstanceReplacesTheCompanyOfParamsAndGivesItsConnection) {
  std::string error;
  auto db = brantle::db::Database::Open(install_ + "mgnt.db", "k", error);
  ASSERT_TRUE(db) << error;
  brantle::db::TDBConnection connection(std::move(db));
  // Collects the event's arguments to show which company and connection name reach it.
  std::vector<std::string> asked;
  TCloudInfObj* m = GetCloudMgntObj();
  ASSERT_TRUE(m->SetCompany("91M", "2002", "管", "001", kPassword,
                            [&](const std::string& qysbh, const std::string& djxh, const std::string& subSys,
                                const std::string& name, std::string&, brantle::db::TDBConnection*& c) {
                              asked.push_back(qysbh + "|" + djxh + "|" + subSys + "|" + name);
                              c = &connection;
                            }));
  // The parameters name 91X, but the management company 91M must win, so the entry is found under
  // "91M_M7" and not under "91X_M7".
  auto intf = Get("M7", Params("91X", "1001", kPassword));
  ASSERT_TRUE(intf);
  EXPECT_EQ(Entry("91X_M7"), nullptr);
  ASSERT_NE(Entry("91M_M7"), nullptr);
  EXPECT_EQ(intf->GetObject()->Mgnt()->Engine().Nsrsbh, "91M");
  // The connection comes from the event, not from a lookup by the name in the rule file.
  EXPECT_EQ(intf->GetObject()->Mgnt()->Engine().DBConnection(), &connection);
  // The event is asked once. The last part is the ConnectName from M7's rule file, passed on for
  // the event to use.
  EXPECT_THAT(asked, ::testing::ElementsAre("91M|2002|M7|DunlinMainCon"));

  // An event without a connection raises its error text.
  ASSERT_TRUE(m->SetCompany("91N", "3003", "管", "001", kPassword,
                            [](const std::string&, const std::string&, const std::string&, const std::string&,
                               std::string& e, brantle::db::TDBConnection*&) { e = "库不在"; }));
  // The params are empty because the company comes from the management instance anyway. The
  // event's own text is appended to the fixed one.
  EXPECT_EQ(ErrorOf([&] { Get("M7", ""); }), "onGetDBConnEvent失败！库不在");
  // The error is raised before the entry is added, so nothing remains in the registry.
  EXPECT_EQ(Entry("91N_M7"), nullptr);
}

// ---- the exports

TEST_F(CloudInfTest, ExportsClearTheOutInterfaceWriteTheCallersBufferAndThrowNothing) {
  // The caller allocates the buffer and frees it at the end; the exports write their text into it.
  char* msg = VuskGetMem(brantle::kModuleTextBufferSize);
  // A value other than null, so that the null checks further down prove a write by the export.
  ITavrinCloudInf* intf = reinterpret_cast<ITavrinCloudInf*>(1);
  const std::string params = Params("91X", "1001", kPassword);
  GetCloudInf(&intf, "M7", params.c_str(), &msg);
  ASSERT_NE(intf, nullptr);
  EXPECT_EQ(intf->GetObject(), Entry("91X_M7")->Obj);
  EXPECT_STREQ(msg, "");

  // A raised error reaches the caller as the message, without an interface.
  WriteRules("M8", RulesNaming("NoSuchCon", ""));
  intf = reinterpret_cast<ITavrinCloudInf*>(1);
  // No management instance exists yet, so the connection is looked up by name and the missing one
  // raises an error inside.
  GetCloudInf(&intf, "M8", params.c_str(), &msg);
  EXPECT_EQ(intf, nullptr);
  EXPECT_STREQ(msg, "M8连接NoSuchCon不存在！");
  // Missing arguments are tolerated.
  GetCloudInf(nullptr, nullptr, nullptr, nullptr);
  // With null params the current company is the fallback. Clearing it leaves no number at all and
  // leads to the message below.
  brantle::GetCompanyInfoVO().clear();
  GetCloudInf(&intf, "M7", nullptr, &msg);
  EXPECT_EQ(intf, nullptr);
  EXPECT_STREQ(msg, "未找到有效的税号及登记序号,云功能暂未启用");
  VuskFreeMem(msg);

  ICloudMgntInf* first = reinterpret_cast<ICloudMgntInf*>(1);
  ICloudMgntInf* second = nullptr;
  // The first pointer starts as a dummy and the second as null, and the integer arguments differ;
  // both calls must still give the one management instance.
  GetCloudMgntInf(&first, 0, 0);
  GetCloudMgntInf(&second, 1, 2);
  GetCloudMgntInf(nullptr, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetObject(), CloudMgntObj());
}

// ---- the registry

TEST_F(CloudInfTest, OneInstancePerCompanyAndSubSystem) {
  // The same company is asked for with two sub-systems and then again with the first. The key
  // holds both parts, so this makes two entries, and the repeat finds the first of them.
  auto a = Get("M7", Params("91X", "1001", kPassword));
  auto b = Get("M8", Params("91X", "1001", kPassword));
  auto again = Get("M7", Params("91X", "1001", kPassword));
  ASSERT_TRUE(a && b && again);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a.get(), again.get());
  EXPECT_EQ(CloudInfRegistry().Entries().Count(), 2);
  TCloudInfEntry* e = Entry("91X_M7");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->Active);
  EXPECT_FALSE(e->Initialized);  // the export does not initialise
  EXPECT_EQ(e->Obj, a->GetObject());
  TFileVerMgnt& m = *e->Mgnt;
  // The area code 440300 of the current company arrives as region 4403.
  EXPECT_EQ(m.Engine().AreaCode, "4403");
  // The frame's inner version number, passed on as text.
  EXPECT_EQ(m.Engine().SoftType(), "30");
  EXPECT_EQ(m.Engine().Djxh(), "1001");
  EXPECT_EQ(m.Engine().SubSysCode, "M7");
  EXPECT_EQ(m.Qymc(), "甲公司");
  EXPECT_EQ(m.Password(), kPassword);
  EXPECT_EQ(m.MainSysPath(), install_);
  EXPECT_EQ(m.SubSysPath(), install_ + "M7/");
  EXPECT_NE(m.Engine().DBConnection(), nullptr);
  EXPECT_THAT(Log(), HasSubstr("云备份M7调GetCloudInf djxh=1001;qysbh=91X"));
  EXPECT_THAT(Log(), HasSubstr("云备份M7调GetCloudInf Result="));
  // The log line for a request holds djxh and qysbh, and the password must stay out of it.
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
}

TEST_F(CloudInfTest, ChangedPasswordReconfiguresTheEntry) {
  auto a = Get("M7", Params("91X", "1001", kPassword));
  ASSERT_TRUE(a);
  // Only the password differs, which is enough to reconfigure. The key is unchanged, so the same
  // object comes back with new values.
  auto b = Get("M7", Params("91X", "1001", "Other-pw"));
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(CloudInfRegistry().Entries().Count(), 1);
  EXPECT_EQ(Entry("91X_M7")->Mgnt->Password(), "Other-pw");
  // The log line is written for every reconfiguration, so it shows the same number on both sides
  // when only the password has changed.
  EXPECT_THAT(Log(), HasSubstr("[M7]税号变更：91X -> 91X"));
}

TEST_F(CloudInfTest, CompanyValuesComeFromParamsTheCurrentCompanyOrTheProvider) {
  // No values in params: the current company (its registration number equal to the
  // taxpayer number counts as none).
  SetCompany("91C", "91C", "丙", "210203");
  // Empty params leave both numbers empty, which is the condition for using the current company.
  auto a = Get("M7", "");
  ASSERT_TRUE(a);
  TFileVerMgnt& m = *a->GetObject()->Mgnt();
  EXPECT_EQ(m.Engine().Nsrsbh, "91C");
  // The djxh counts as none, yet the taxpayer number alone is enough to get an instance.
  EXPECT_EQ(m.Engine().Djxh(), "");
  EXPECT_EQ(m.Engine().AreaCode, "2102");
  EXPECT_EQ(m.Qymc(), "丙");
  // A missing password takes the remembered account and password.
  SetRememberedAccountProvider([](std::string& account, std::string& password) {
    account = "acc";
    password = "remembered";
  });
  // Params supplies the account "001" by default, but the empty password makes the provider
  // replace both values.
  auto b = Get("M8", Params("91X", "1001", ""));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetObject()->Mgnt()->Account(), "acc");
  EXPECT_EQ(b->GetObject()->Mgnt()->Password(), "remembered");
  // One question per request, each with the number finally used: 91C came from the current
  // company, 91X from the parameters.
  EXPECT_THAT(enableAsked_, ::testing::ElementsAre("91C", "91X"));
}

TEST_F(CloudInfTest, NothingIsHandedOutWithoutCompanyEnableOrConnection) {
  std::string msg;
  brantle::GetCompanyInfoVO().clear();
  EXPECT_FALSE(Get("M7", "", &msg));
  EXPECT_EQ(msg, "未找到有效的税号及登记序号,云功能暂未启用");
  // The check for missing numbers comes first, so the enable check is not asked.
  EXPECT_TRUE(enableAsked_.empty());

  // The company manager does not enable it: neither interface nor message.
  EXPECT_FALSE(Get("M7", Params("91OFF", "1", kPassword), &msg));
  // A refusal by the enable check is silent, unlike the case before.
  EXPECT_EQ(msg, "");
  EXPECT_EQ(CloudInfRegistry().Entries().Count(), 0);

  // No connection in the rule file: nothing, no error, no entry.
  WriteRules("M7", RulesNaming("", ""));
  // Params and company are valid here; only the missing ConnectName stops the request.
  EXPECT_FALSE(Get("M7", Params("91X", "1001", kPassword), &msg));
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Entry("91X_M7"), nullptr);
  EXPECT_THAT(Log(), HasSubstr("子系统M7的DB连接未配置"));
  // Preparing is tried only for a named connection that cannot be found, not for an unconfigured
  // one.
  EXPECT_TRUE(prepared_.empty());

  // A named connection that does not exist: the sub-application is prepared, then the
  // error is raised and nothing is kept.
  WriteRules("M8", RulesNaming("NoSuchCon", ""));
  // The lookup fails, the sub-application is prepared, the second lookup fails too, and then the
  // error is raised.
  EXPECT_EQ(ErrorOf([&] { Get("M8", Params("91X", "1001", kPassword)); }), "M8连接NoSuchCon不存在！");
  EXPECT_THAT(prepared_, ::testing::ElementsAre("M8"));
  EXPECT_THAT(Log(), HasSubstr("云备份调用M8  InitSubApp"));
  EXPECT_EQ(Entry("91X_M8"), nullptr);
}

TEST_F(CloudInfTest, ActiveFlagsAndTheFirstActiveEntry) {
  std::string msg;
  // The registry is empty. The message depends on the current company's djxh, here 1001, so it
  // says that the backup is not in effect.
  EXPECT_EQ(GetFirstActiveCloud(false, msg), nullptr);
  EXPECT_EQ(msg, "当前用户云备份未生效！");
  // The same call without a djxh gives the other message, asking the user to enter the sub-system
  // first.
  SetCompany("91X", "", "甲", "440300");
  EXPECT_EQ(GetFirstActiveCloud(false, msg), nullptr);
  EXPECT_EQ(msg, "请先进入子系统下载基本信息后再试！");
  EXPECT_FALSE(AnyActive());

  // M8 is requested before M7, so that the order of the entries can be told from the order of the
  // requests.
  auto b = Get("M8", Params("91X", "1001", kPassword));
  auto a = Get("M7", Params("91X", "1001", kPassword));
  EXPECT_TRUE(AnyActive());
  msg.clear();
  // Uninitialised entries are allowed because no peer is running in this test.
  TCloudInfEntry* first = GetFirstActiveCloud(true, msg);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Obj, a->GetObject());  // key order
  EXPECT_EQ(GetFirstActiveCloudInf(true, msg).get(), a.get());
  EXPECT_EQ(LockFirstActive(false, msg), 0);  // none initialised
  // Only the flags are cleared. The entries are still there, but the search no longer finds them.
  ClearActiveFlags();
  EXPECT_FALSE(AnyActive());
  EXPECT_EQ(GetFirstActiveCloud(true, msg), nullptr);
}

// ---- company information, usage events, operation log

TEST_F(CloudInfTest, CompanyInformationText) {
  // The ordered JSON type keeps the sequence of the text, so begin() really is the first key
  // written.
  const auto j = nlohmann::ordered_json::parse(GetCompanyInfoText());
  ASSERT_TRUE(j.is_object());
  // The key ends with a space, which is part of the expected text.
  EXPECT_EQ(j.begin().key(), "SoftType ");
  // The number must be written as a JSON number, not as a quoted text.
  EXPECT_TRUE(j["SoftType "].is_number_integer());
  EXPECT_EQ(j["SoftType "].get<std::int64_t>(), 30);
  EXPECT_EQ(j["AreaCode"], "4403");
  EXPECT_EQ(j["DJXH"], "1001");
  EXPECT_EQ(j["Space"], "def");
  EXPECT_EQ(j["Nsrmc"], "甲公司");
  EXPECT_EQ(j["HYMC"], "制造业");
  EXPECT_EQ(j["HYDM"], "C13");
  // The installation's static area code wins over the region code.
  std::ofstream(install_ + "AppComs/Main/ZevoStatic.cfg") << "[StaticInfo]\nareaCode=3502\n";
  EXPECT_EQ(CloudAreaCode(), "3502");
}

TEST_F(CloudInfTest, UsageEventsCarryThePairsAndTheCommonItems) {
  // The two lists are names and values matched by position.
  EXPECT_EQ(SendGatherData("ep_CloudAutoBRInfo", "云备份", {"OptType"}, {"自动备份"}), 0);
  const auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].taxpayer, "91X");
  EXPECT_EQ(reports[0].productCode, "P01");
  EXPECT_EQ(reports[0].eventKey, "ep_CloudAutoBRInfo");
  const std::string& params = reports[0].params;
  // Searching backwards from position 0 can only match at the start, so this checks that AppVer
  // comes first.
  EXPECT_EQ(params.rfind("AppVer=", 0), 0u);
  EXPECT_EQ(brantle::ReadParamValue(params, "AppVer"), "V1.0.0.0");
  EXPECT_EQ(brantle::ReadParamValue(params, "content"), "云备份");
  // The gathered data is a JSON text inside a parameter value; ReadParamValue must undo the
  // escapes before it can be parsed.
  const auto body = nlohmann::json::parse(brantle::ReadParamValue(params, "gatherData"));
  const auto& items = body["body"]["params"]["param"];
  // One pair from the caller and four common items, with the caller's pair first.
  ASSERT_EQ(items.size(), 5u);
  const std::vector<std::string> keys = {"OptType", "MAC", "QYSBH", "DJXH", "AreaCode"};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(items[i]["key"], keys[i]);
  EXPECT_EQ(items[0]["value"], "自动备份");
  EXPECT_EQ(items[2]["value"], "91X");
  EXPECT_EQ(items[3]["value"], "1001");
  EXPECT_EQ(items[4]["value"], "4403");
  EXPECT_TRUE(body["body"]["files"]["customField"].is_array());

  // Two names with one value do not match: the call returns -1, and the count of reports stays at
  // 1.
  EXPECT_EQ(SendGatherData("ep_CloudAutoBRInfo", "x", {"a", "b"}, {"1"}), -1);
  EXPECT_EQ(brantle::WendlowReports().size(), 1u);
}

TEST_F(CloudInfTest, OperationLog) {
  TCloudOptLog log;
  // An empty log gives an empty text, not an empty JSON array.
  EXPECT_EQ(log.GetText(), "");
  // Without a sub-system the entry is recorded under "All", as checked below.
  log.Add("", "202401", "备份");
  log.Add("M7", "full", "还原");
  const auto j = nlohmann::ordered_json::parse(log.GetText());
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["subSys"], "All");
  EXPECT_EQ(j[0]["period"], "202401");
  EXPECT_EQ(j[0]["operate"], "备份");
  EXPECT_TRUE(j[0].contains("mac"));
  EXPECT_EQ(j[1]["subSys"], "M7");
  // Each Add writes the log as JSON, so this text begins with the first entry.
  EXPECT_THAT(Log(), HasSubstr("AddDictOptLog [{\"subSys\":\"All\""));
  EXPECT_THAT(Log(), HasSubstr("GetDictOPtLogs "));
  log.Clear();
  // After Clear the text is empty again, as for a new log.
  EXPECT_EQ(log.GetText(), "");
  EXPECT_THAT(Log(), HasSubstr("TCloudOptLog.Clear "));
}

// ---- with the simulated cloud

TEST_F(CloudInfTest, InitAllActiveLinksTheSubSystemsBothWays) {
  StartPeer();
  auto a = Get("M7", Params("91X", "1001", kPassword));
  auto b = Get("M8", Params("91X", "1001", kPassword));
  ASSERT_TRUE(a && b);
  std::string msg;
  // Registration comes before InitAllActive. It is done once through M7 and serves M8 too, because
  // both entries belong to company 91X.
  ASSERT_TRUE(a->RegisterCloudUser(true, kMobile, "001", kPassword, msg)) << msg;

  std::vector<TCloudInfEntry*> list;
  ASSERT_TRUE(InitAllActive(list, msg, false)) << msg;
  // No entry failed, so the message was cleared and stayed empty.
  EXPECT_EQ(msg, "");
  ASSERT_EQ(list.size(), 2u);
  // The export left both uninitialised; InitAllActive has done it.
  EXPECT_TRUE(list[0]->Initialized && list[1]->Initialized);
  EXPECT_THAT(Log(), HasSubstr("关联M7 -> M8 成功"));
  EXPECT_THAT(Log(), HasSubstr("关联M8 -> M7 成功"));
  // Linked managers are found by sub-system code, and each side holds its own link to the other.
  EXPECT_NE(a->GetObject()->Mgnt()->Engine().GetUnionMgnt("M8"), nullptr);
  EXPECT_NE(b->GetObject()->Mgnt()->Engine().GetUnionMgnt("M7"), nullptr);
  // Removes the link held by M7, after which linking by hand must restore it.
  a->UnlinkUnionSubSys();
  EXPECT_EQ(a->GetObject()->Mgnt()->Engine().GetUnionMgnt("M8"), nullptr);
  EXPECT_EQ(a->UnionOtherSubSys(b.get()), 1);
  EXPECT_THAT(Log(), HasSubstr("End  TCloudInfObj.UnionOtherSubSys."));

  // The first active initialised entry can be locked; Lock of the interface sends nothing.
  const int lockCalls = peer_->Calls("sfs/lock");
  std::string lockMsg = "untouched";
  EXPECT_TRUE(a->Lock(true, lockMsg));
  EXPECT_TRUE(a->Unlock(true, lockMsg));
  EXPECT_EQ(lockMsg, "untouched");
  EXPECT_EQ(peer_->Calls("sfs/lock"), lockCalls);
}

TEST_F(CloudInfTest, AFailingEntryIsLeftOutUnlessKept) {
  StartPeer();
  auto a = Get("M7", Params("91X", "1001", kPassword));
  std::string msg;
  ASSERT_TRUE(a->RegisterCloudUser(true, kMobile, "001", kPassword, msg)) << msg;
  // Another company that never registered.
  auto other = Get("M8", Params("91Z", "3003", kPassword));
  ASSERT_TRUE(other);
  std::vector<TCloudInfEntry*> list;
  // One usable entry is enough for true. The failure of the other shows only in the message.
  EXPECT_TRUE(InitAllActive(list, msg, false));
  EXPECT_NE(msg, "");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->Obj, a->GetObject());
  EXPECT_FALSE(Entry("91Z_M8")->Initialized);
  // The failed entry is tried again, fails again and is now kept, so both are in the list.
  EXPECT_TRUE(InitAllActive(list, msg, true));
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(CloudInfTest, ManagementGetCloudInfInitialisesAtOnce) {
  StartPeer();
  {
    // Registers the company through the export path before a management instance exists. The inner
    // scope gives up the interface before the reset below deletes its object.
    auto a = Get("M7", Params("91X", "1001", kPassword));
    std::string msg;
    ASSERT_TRUE(a->RegisterCloudUser(true, kMobile, "001", kPassword, msg)) << msg;
  }
  ResetCloudInfForTests();
  // The reset also removed the hooks from SetUp, so the enable check must be installed again. The
  // registration itself is kept by the peer.
  SetCloudEnableCheck([](const std::string&) { return true; });
  std::string error;
  auto db = brantle::db::Database::Open(install_ + "mgnt.db", "k", error);
  ASSERT_TRUE(db) << error;
  brantle::db::TDBConnection connection(std::move(db));
  TCloudInfObj* m = GetCloudMgntObj();
  ASSERT_TRUE(m->SetCompany("91X", "1001", "甲公司", "001", kPassword,
                            [&](const std::string&, const std::string&, const std::string&, const std::string&,
                                std::string&, brantle::db::TDBConnection*& c) { c = &connection; }));
  std::string params, msg;
  sorrel::Ref<ITavrinCloudInf> intf;
  // The arguments name the company, so the stored one is not needed. Unlike the export, this call
  // initialises at once.
  m->GetCloudInf("91X", "1001", "甲公司", "001", kPassword, "M7", params, msg, intf);
  ASSERT_TRUE(intf);
  EXPECT_TRUE(Entry("91X_M7")->Initialized);
  EXPECT_TRUE(intf->GetObject()->Mgnt()->BackupClient() != nullptr);
  EXPECT_TRUE(intf->isRegister());
  // The entry is initialised, so the manager's lock is reached and returns 1; without an
  // initialised entry the result would be 0.
  EXPECT_EQ(LockFirstActive(false, msg), 1);
  // Asked again with the same values: the initialised entry is handed out as it is.
  auto count = [this](const std::string& what) {
    // Reads the log afresh for each count and goes on one place after each hit.
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  // Taken before the second request, so that only lines added by later requests show as a
  // difference.
  const size_t changes = count("税号变更");
  const size_t initialisations = count("正在Initialize End");
  sorrel::Ref<ITavrinCloudInf> again;
  m->GetCloudInf("91X", "1001", "甲公司", "001", kPassword, "M7", params, msg, again);
  EXPECT_EQ(again.get(), intf.get());
  EXPECT_EQ(count("税号变更"), changes);
  EXPECT_EQ(count("正在Initialize End"), initialisations);
  // A changed registration number reconfigures and initialises again.
  m->GetCloudInf("91X", "1002", "甲公司", "001", kPassword, "M7", params, msg, again);
  // The djxh is not part of the key, so 1002 reaches the same object and only its configuration
  // changes.
  EXPECT_EQ(again.get(), intf.get());
  EXPECT_EQ(count("税号变更"), changes + 1);
  EXPECT_EQ(intf->GetObject()->Mgnt()->Engine().Djxh(), "1002");
  // A company the cloud does not know: the manager's message reaches the caller.
  EXPECT_NE(ErrorOf([&] { m->GetCloudInf("91Q", "4004", "丁", "001", kPassword, "M8", params, msg, intf); }),
            "(no error)");
  // The variable held the instance of 91X before the failed call, so an empty one shows that the
  // call cleared it.
  EXPECT_FALSE(intf);
}

}  // namespace
}  // namespace corvell::cloud
