// The payer data access and the payer service: the local unit table of a keyed test
// database, and the server operations against the authority peer with a copy of the
// installed task table. The services are this program's own copies, registered in the
// service library's class list and created through its factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "baseservice/base64.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/sysdiffer.h"
#include "sorrel/codec.h"
#include "sorrel/testing/declfolder.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/values.h"

namespace {

using namespace baseservice;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sorrel::Ref;
namespace fs = std::filesystem;

sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
TAuthorityPeer* g_peer = nullptr;
std::string g_configDir;

struct TServiceRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
const TServiceRow kServices[] = {
    {&ISysDiffer::IID, &SysDifferServiceClass},       {&IMessageConvert::IID, &MessageConvertServiceClass},
    {&IKjywrInfo::IID, &KjywrInfoServiceClass},       {&INetCommIntf::IID, &NetCommServiceClass},
    {&IKjywrDao::IID, &KjywrDaoServiceClass},         {&IKjywrService::IID, &KjywrServiceServiceClass},
};

const char* kMessages = R"({"xjxx":[{"code":"E001","message":"申报密码不正确"},{"code":"E002","message":"单位不存在"}],
  "hxxx":[]})";

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The service library with the test database, the peer, and the declaration client's
// folder: a copy of the installed one pointing at the peer, its polls without waits.
class KjywrEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_configDir = (fs::temp_directory_path() / ("ashmeld_kjywr_config_" + std::to_string(::getpid()))).string();
    fs::remove_all(g_configDir);
    fs::create_directories(g_configDir);
    win::SetUserConfigDir(g_configDir);
    g_sandbox = new sorrel::testdb::TSorrelSandbox("DebugActive=1\n");
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    g_peer = new TAuthorityPeer();
    g_peer->ExpectTransport(sim::authority::TTransportKind::WinInet);

    const fs::path folder = g_sandbox->Folder() + "M7";
    std::string error;
    ASSERT_TRUE(sorrel::testdb::CopyDeclarationFolder(CORVELL_STAGE_DIR, folder.string(), g_peer->BaseUrl(),
                                                      *win::Utf8ToGbk(kMessages), error))
        << error;

    g_sandbox->Host()->SetSubAppPath("M7", folder.string() + "/");
    veyra::SetCurSubAppCode("M7");
    for (const TServiceRow& row : kServices) RegisterServiceClass(*row.iid, row.serviceClass);
  }

  void TearDown() override {
    ResetServiceGetters();
    SetDKDJReader({});
    for (const TServiceRow& row : kServices) UnregisterServiceClass(*row.iid);
    veyra::SetCurSubAppCode("");
    delete g_peer;
    g_peer = nullptr;
    delete g_sandbox;
    g_sandbox = nullptr;
    win::SetUserConfigDir("");
    fs::remove_all(g_configDir);
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new KjywrEnvironment());

Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

int64_t RowCount(const std::string& table) {
  Ref<sorrel::IDBRecordSet> rows;
  if (!Db()->OpenQuery("select count(*) as n from " + table, rows)) return -1;
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> n;
  fields->FieldByName("n", n);
  return n->AsInteger();
}

std::string LogText() {
  return ReadFile(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
}

// A unit with every stored field set from a tag.
TKjywrEntity Unit(const std::string& djxh, const std::string& name, const std::string& tag = "t") {
  TKjywrEntity e;
  e.DJXH = djxh;
  e.KJYWRBM = "913201" + tag;
  e.KJYWRMC = name;
  e.ZGSWJG = "ZGSWJG-" + tag;
  e.ZGSWJGMC = "主管税务机关" + tag;
  e.ZGSWSKFJDM = "SKFJ-" + tag;
  e.ZGSWSKFJMC = "税务分局" + tag;
  e.LXDZ = "地址" + tag;
  e.LXDH = "025-" + tag;
  e.YZBM = "210000";
  e.DZXX = tag + "@example.org";
  e.CWFZR = "财务" + tag;
  e.FRDB = "法人" + tag;
  e.HYDM = "HY" + tag;
  e.HYMC = "行业" + tag;
  e.DJZCLX = "DJ" + tag;
  e.DJZCLXMC = "类型" + tag;
  e.SFSSGS = 7;
  e.XZQHDM = "320100";
  e.LXR = "联系人" + tag;
  e.DJRQ = "2020-01-02";
  e.BZ = "备注" + tag;
  e.NSRZTDM = "03";
  e.NSRZTMC = "正常";
  e.KZZTDJLXDM = "1110";
  e.KZZTDJLXMC = "单位纳税人";
  return e;
}

// What the table gives back of a unit: everything but BSRXM and GLQR.
TKjywrEntity Stored(TKjywrEntity e) {
  e.BSRXM.clear();
  e.GLQR.clear();
  return e;
}

class KjywrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_sandbox && g_sandbox->ok());
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    g_peer->ClearReceived();
    GetKjywrDao(dao);
    ASSERT_TRUE(dao);
    Ref<sorrel::IInterface> object;
    ASSERT_TRUE(g_sandbox->Factory()->CreateService(sorrel::GUIDToString(IKjywrService::IID), IKjywrService::IID,
                                                    object));
    service = sorrel::QueryAs<IKjywrService>(object);
    ASSERT_TRUE(service);
    GetKjywrInfo(payer);
    ASSERT_TRUE(payer->LoadFromJson(
        R"({"DJXH":"D-BEFORE","KJYWRBM":"N-BEFORE","KJYWRMC":"原单位","ZGSWJG":"13201000000","SFSSGS":3,"BSRXM":"报税员"})"));
    before = payer->ToJson();
  }
  void TearDown() override {
    if (payer) {
      EXPECT_EQ(payer->ToJson(), before) << "the payer record changed";
    }
  }

  void Store(const std::vector<TKjywrEntity>& units) {
    for (const TKjywrEntity& unit : units) {
      std::string error;
      ASSERT_TRUE(dao->addOrUpdateData(unit, error)) << error;
    }
  }
  static std::vector<std::string> Numbers(const TKjywrList& list) {
    std::vector<std::string> numbers;
    for (const TKjywrEntity& e : list) numbers.push_back(e.DJXH);
    return numbers;
  }
  static json Body(const std::string& path, size_t index = 0) {
    const std::vector<std::string> bodies = g_peer->Bodies(path);
    if (index >= bodies.size()) {
      ADD_FAILURE() << "no body " << index << " on " << path;
      return json();
    }
    return json::parse(bodies[index], nullptr, false);
  }
  // The member names of a JSON object text, in the order they stand.
  static std::vector<std::string> MemberOrder(const std::string& text) {
    std::vector<std::string> names;
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    for (auto it = parsed.begin(); parsed.is_object() && it != parsed.end(); ++it) names.push_back(it.key());
    return names;
  }
  // The headers of the last request on the path.
  static std::map<std::string, std::string> LastHeaders(const std::string& path) {
    std::map<std::string, std::string> headers;
    for (const auto& r : g_peer->Received())
      if (r.path == path) headers = r.headers;
    return headers;
  }
  static std::string Digest(const std::string& password) {
    return sorrel::codec::Md5LowerHex(*win::Utf8ToGbk(password));
  }

  Ref<IKjywrDao> dao;
  Ref<IKjywrService> service;
  Ref<IKjywrInfo> payer;
  std::string before;
};

// ---- Data access ----
TEST_F(KjywrTest, GetDataFiltersByContainment) {
  Store({Unit("10013201000000000001", "南京O'Brien贸易有限公司", "a"), Unit("10013201000000000002", "苏州电子厂", "b"),
         Unit("20013201000000000003", "张三'商店", "c")});
  struct Case {
    const char* djxh;
    const char* kjywrbm;
    const char* kjywrmc;
    std::vector<std::string> expected;
  } cases[] = {
      {"", "", "", {"10013201000000000001", "10013201000000000002", "20013201000000000003"}},
      {"", "", "'", {"10013201000000000001", "20013201000000000003"}},
      {"", "", "O'Brien", {"10013201000000000001"}},
      {"1001", "", "", {"10013201000000000001", "10013201000000000002"}},
      {"", "913201b", "", {"10013201000000000002"}},
      {"1001", "", "商店", {}},
      {"", "", "电子", {"10013201000000000002"}},
      {"", "", "%", {"10013201000000000001", "10013201000000000002", "20013201000000000003"}},  // a wildcard
      {"2_01", "", "", {"20013201000000000003"}},
      {"'); drop table KJYWRXXB;--", "", "", {}},
  };
  for (const Case& c : cases) {
    TKjywrList list(1);  // cleared first
    std::string error = "old";
    EXPECT_TRUE(dao->getData(list, error, c.djxh, c.kjywrbm, c.kjywrmc)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(Numbers(list), c.expected) << c.djxh << "|" << c.kjywrbm << "|" << c.kjywrmc;
  }
  EXPECT_EQ(RowCount("KJYWRXXB"), 3);
}

TEST_F(KjywrTest, AddOrUpdateInsertsThenUpdatesTheOneRow) {
  TKjywrEntity unit = Unit("10013201000000000001", "南京贸易", "a");
  unit.BSRXM = "报税员";
  unit.GLQR = "Y";
  std::string error = "old";
  ASSERT_TRUE(dao->addOrUpdateData(unit, error)) << error;
  EXPECT_EQ(error, "");
  TKjywrList list;
  ASSERT_TRUE(dao->getData(list, error, "", "", ""));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ToJson(), Stored(unit).ToJson());

  TKjywrEntity changed = Unit("10013201000000000001", "南京贸易（新）", "z");
  changed.SFSSGS = -2;
  ASSERT_TRUE(dao->addOrUpdateData(changed, error)) << error;
  ASSERT_TRUE(dao->getData(list, error, "", "", ""));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ToJson(), Stored(changed).ToJson());
  EXPECT_EQ(RowCount("KJYWRXXB"), 1);
}

TEST_F(KjywrTest, HostileRegistrationNumbersAreStoredUnchanged) {
  const std::string numbers[] = {"a'b", "'); drop table x;--", "x\" or \"1\"=\"1", "100%_"};
  Ref<sorrel::IDBObject> db = Db();
  ASSERT_TRUE(db->ExecSQL("create table x (a text)"));
  for (const std::string& number : numbers) Store({Unit(number, "单位" + number)});
  Store({Unit(numbers[0], "改名")});  // the same row again
  TKjywrList list;
  std::string error;
  ASSERT_TRUE(dao->getData(list, error, "", "", "")) << error;
  EXPECT_EQ(Numbers(list), std::vector<std::string>(std::begin(numbers), std::end(numbers)));
  EXPECT_EQ(list[0].KJYWRMC, "改名");
  EXPECT_EQ(RowCount("x"), 0);  // still there
  ASSERT_TRUE(dao->getData(list, error, "'); drop", "", "")) << error;
  EXPECT_EQ(Numbers(list), std::vector<std::string>{numbers[1]});
  for (const std::string& number : numbers) EXPECT_TRUE(dao->delData(number, error)) << error;
  EXPECT_EQ(RowCount("KJYWRXXB"), 0);
  EXPECT_TRUE(db->ExecSQL("drop table x"));
}

TEST_F(KjywrTest, DelDataRemovesOnlyItsNumber) {
  Store({Unit("D1", "一"), Unit("D2", "二")});
  std::string error = "old";
  EXPECT_TRUE(dao->delData("UNKNOWN", error));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(dao->delData("D1", error));
  TKjywrList list;
  ASSERT_TRUE(dao->getData(list, error, "", "", ""));
  EXPECT_EQ(Numbers(list), std::vector<std::string>{"D2"});
}

TEST_F(KjywrTest, CheckDwbhMatchesThePair) {
  ASSERT_TRUE(Db()->ExecSQL("insert into sb_dwcbjgxxb (djxh, dwsbbm) values (?, ?)",
                            {std::string("D1"), std::string("32010012345")}));
  struct Case {
    const char* djxh;
    const char* dwbh;
    bool matches;
  } cases[] = {
      {"D1", "32010012345", true},
      {"D1", "32010012346", false},
      {"D2", "32010012345", false},
      {"D1' or '1'='1", "x' or '1'='1", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(dao->checkDwbh(c.djxh, c.dwbh, error), c.matches) << c.djxh << " " << c.dwbh;
    EXPECT_EQ(error, "企业与单位编号不匹配。");
    std::string forwarded;
    EXPECT_EQ(service->checkDwbh(c.djxh, c.dwbh, forwarded), c.matches);
  }
}

TEST_F(KjywrTest, DatabaseFailuresGiveTheEnginesMessageAndALogLine) {
  Store({Unit("D1", "一")});
  Ref<sorrel::IDBObject> db = Db();
  ASSERT_TRUE(db->ExecSQL("alter table KJYWRXXB rename to KJYWRXXB_away"));
  ASSERT_TRUE(db->ExecSQL("alter table sb_dwcbjgxxb rename to sb_dwcbjgxxb_away"));
  TKjywrList list(2);
  std::string error;
  EXPECT_FALSE(dao->getData(list, error, "D", "", ""));
  EXPECT_NE(error.find("no such table"), std::string::npos) << error;
  EXPECT_TRUE(list.empty());
  EXPECT_NE(LogText().find("[异常]TKjywrDaoImpl.getData：[" + error + "]"), std::string::npos);

  struct Case {
    const char* operation;
    std::function<bool(std::string&)> call;
  } cases[] = {
      {"addOrUpdateData", [&](std::string& e) { return dao->addOrUpdateData(Unit("D2", "二"), e); }},
      {"delData", [&](std::string& e) { return dao->delData("D1", e); }},
      {"checkDwbh", [&](std::string& e) { return dao->checkDwbh("D1", "1", e); }},
      {"getData", [&](std::string& e) {
         std::string array;
         return service->getDataJson(array, e);
       }},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_FALSE(c.call(text)) << c.operation;
    EXPECT_NE(text.find("no such table"), std::string::npos) << c.operation << ": " << text;
    EXPECT_NE(LogText().find(std::string("[异常]TKjywrDaoImpl.") + c.operation + "：[" + text + "]"),
              std::string::npos)
        << c.operation;
  }
  EXPECT_FALSE(service->hasData(""));
  ASSERT_TRUE(db->ExecSQL("alter table KJYWRXXB_away rename to KJYWRXXB"));
  ASSERT_TRUE(db->ExecSQL("alter table sb_dwcbjgxxb_away rename to sb_dwcbjgxxb"));
  EXPECT_TRUE(service->hasData(""));
}

// ---- The service's local list ----
TEST_F(KjywrTest, BothAreCreatedThroughTheFactoryByTheirIdentifiers) {
  EXPECT_EQ(sorrel::GUIDToString(IKjywrService::IID), "{FBCC84A3-B260-4B7D-B923-F8A8CA74B55E}");
  EXPECT_EQ(sorrel::GUIDToString(IKjywrDao::IID), "{CA80AD46-56AC-4B2C-9B3C-7288042226C9}");
  Ref<sorrel::IInterface> object;
  ASSERT_TRUE(g_sandbox->Factory()->CreateService("{ca80ad46-56ac-4b2c-9b3c-7288042226c9}", IKjywrDao::IID, object));
  EXPECT_TRUE(sorrel::QueryAs<IKjywrDao>(object));
  // The getter's object is the factory's singleton.
  Ref<sorrel::IInterface> singleton;
  g_sandbox->Factory()->GetSingleton(IKjywrDao::IID, singleton);
  EXPECT_EQ(sorrel::QueryAs<IKjywrDao>(singleton).get(), dao.get());
}

TEST_F(KjywrTest, LocalListThroughTheService) {
  EXPECT_FALSE(service->hasData(""));
  std::string error;
  ASSERT_TRUE(service->addOrUpdateData(Unit("10013201000000000001", "一"), error)) << error;
  EXPECT_TRUE(service->hasData(""));
  EXPECT_TRUE(service->hasData("3201"));
  EXPECT_FALSE(service->hasData("9999"));
  ASSERT_TRUE(service->addOrUpdateData(Unit("D'2", "二'"), error)) << error;

  std::string text = "old";
  ASSERT_TRUE(service->getDataJson(text, error)) << error;
  const json array = json::parse(text);
  ASSERT_TRUE(array.is_array());
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0], json::parse(Stored(Unit("10013201000000000001", "一")).ToJson()));
  EXPECT_EQ(array[1]["DJXH"], "D'2");
  EXPECT_EQ(array[1]["SFSSGS"], 7);
  EXPECT_EQ(array[1]["GLQR"], "");

  TKjywrList list;
  ASSERT_TRUE(service->getData(list, error, "", "", "二'"));
  EXPECT_EQ(Numbers(list), std::vector<std::string>{"D'2"});
  ASSERT_TRUE(service->delData("D'2", error));
  ASSERT_TRUE(service->getDataJson(text, error));
  EXPECT_EQ(json::parse(text).size(), 1u);
  ASSERT_TRUE(service->delData("10013201000000000001", error));
  ASSERT_TRUE(service->getDataJson(text, error));
  EXPECT_EQ(text, "[]");
}

// ---- Server operations ----
const std::string kQueryPath = "/dkdj/rw/0023";

std::string SuccessOfType(const std::string& type) {
  return R"({"type":")" + type + R"(","data":null,"errorCode":null,"errorMessage":null,"reason":null})";
}

TEST_F(KjywrTest, QueryDataMapsTheUnitsOfTheReply) {
  g_sandbox->Host()->SetAreaCode("320100");
  g_peer->SetAnswer(kQueryPath, TAuthorityPeer::ReadyAnswer(R"({"qylist":[
    {"jcxx":{"djxh":"D1","nsrsbh":"91320100ABC","shxydm":"91320100abc","nsrmc":"南京一厂","zgswj_dm":"13201000000",
             "zgswj_mc":"南京市税务局","zgswskfj_dm":"13201010000","zgswskfj_mc":"第一分局","zcdz":"中山路1号",
             "zcdlxdh":"025-1","scjydyzbm":"210000","cwfzrxm":"王财务","fddbrxm":"李法人","hy_dm":"C13","hy_mc":"制造",
             "djzclx_dm":"110","djzclx_mc":"国有","djrq":"2001-02-03","nsrzt_dm":"03","nsrzt_mc":"正常",
             "kzztdjlx_dm":"1110","kzztdjlx_mc":"单位纳税人","lxr":"not taken"},
     "kzxx":{"glqr":"Y"}},
    {"jcxx":{"djxh":"D2","nsrsbh":"N2","shxydm":"S2"}},
    {"jcxx":{"djxh":"D3","nsrsbh":"N3","shxydm":""}},
    {}]})"));
  TKjywrList list(1);  // appended to
  std::string error;
  ASSERT_TRUE(service->queryData("D1", "91320100ABC", list, error)) << error;
  g_sandbox->Host()->SetAreaCode("");
  ASSERT_EQ(list.size(), 5u);
  TKjywrEntity expected;
  expected.DJXH = "D1";
  expected.KJYWRBM = "91320100ABC";  // shxydm differs only in letter case
  expected.KJYWRMC = "南京一厂";
  expected.ZGSWJG = "13201000000";
  expected.ZGSWJGMC = "南京市税务局";
  expected.ZGSWSKFJDM = "13201010000";
  expected.ZGSWSKFJMC = "第一分局";
  expected.LXDZ = "中山路1号";
  expected.LXDH = "025-1";
  expected.YZBM = "210000";
  expected.CWFZR = "王财务";
  expected.FRDB = "李法人";
  expected.HYDM = "C13";
  expected.HYMC = "制造";
  expected.DJZCLX = "110";
  expected.DJZCLXMC = "国有";
  expected.DJRQ = "2001-02-03";
  expected.NSRZTDM = "03";
  expected.NSRZTMC = "正常";
  expected.KZZTDJLXDM = "1110";
  expected.KZZTDJLXMC = "单位纳税人";
  expected.GLQR = "Y";
  expected.XZQHDM = "320100";
  EXPECT_EQ(list[1].ToJson(), expected.ToJson());
  EXPECT_EQ(list[2].KJYWRBM, "S2");  // a different shxydm is taken
  EXPECT_EQ(list[3].KJYWRBM, "N3");
  TKjywrEntity empty;
  empty.XZQHDM = "320100";
  EXPECT_EQ(list[4].ToJson(), empty.ToJson());

  EXPECT_EQ(g_peer->Bodies(kQueryPath), std::vector<std::string>{R"({"nsrsbh":"91320100ABC","djxh":"D1","hqkzxx":"Y"})"});
  const auto headers = LastHeaders(kQueryPath);
  EXPECT_EQ(headers.at("djxh"), "D1");
  EXPECT_EQ(headers.at("nsrsbh"), "91320100ABC");
  for (const auto& r : g_peer->Received()) EXPECT_TRUE(r.problems.empty()) << r.path << ": " << r.problems.front();
}

TEST_F(KjywrTest, QueryDataFailures) {
  struct Case {
    const char* name;
    std::string answer;
    std::string error;  // "keep": untouched
  } cases[] = {
      {"server error", TAuthorityPeer::ErrorAnswer("ERROR", "E002", "x"), "[E002]单位不存在"},
      {"unknown code", TAuthorityPeer::ErrorAnswer("ERROR", "E999", "服务端的话"), "[E999]服务端的话"},
      {"type compared exactly", TAuthorityPeer::ErrorAnswer("error", "E002", "x"), "keep"},
      {"no qylist", TAuthorityPeer::ReadyAnswer(R"({"other":[]})"), "keep"},
      {"data not JSON", TAuthorityPeer::ReadyAnswer(R"("not json")"), "系统异常，请稍后再试"},
      {"element not an object", TAuthorityPeer::ReadyAnswer(R"({"qylist":[{"jcxx":{"djxh":"D1"}},5]})"),
       "系统异常，请稍后再试"},
      {"qylist not an array", TAuthorityPeer::ReadyAnswer(R"({"qylist":{"jcxx":{}}})"), "系统异常，请稍后再试"},
  };
  for (const Case& c : cases) {
    g_peer->SetAnswer(kQueryPath, c.answer);
    TKjywrList list;
    std::string error = "keep";
    EXPECT_FALSE(service->queryData("D9", "N9", list, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(list.empty()) << c.name;
    EXPECT_EQ(payer->ToJson(), before) << c.name;
    EXPECT_EQ(LastHeaders(kQueryPath).at("djxh"), "D9") << c.name;
  }
  EXPECT_NE(LogText().find("[TKjywrServiceImpl.queryData]异常："), std::string::npos);
}

TEST_F(KjywrTest, DownloadCompanyStoresTheFirstUnit) {
  std::string error;
  g_peer->SetAnswer(kQueryPath, TAuthorityPeer::ReadyAnswer(R"({"qylist":[)"
                                                            R"({"jcxx":{"djxh":"D1","nsrsbh":"N1","nsrmc":"一"}},)"
                                                            R"({"jcxx":{"djxh":"D2","nsrsbh":"N2"}}]})"));
  ASSERT_TRUE(service->downloadCompany("D1", "N1", error)) << error;
  TKjywrList list;
  ASSERT_TRUE(dao->getData(list, error, "", "", ""));
  EXPECT_EQ(Numbers(list), std::vector<std::string>{"D1"});
  EXPECT_EQ(list[0].KJYWRMC, "一");

  g_peer->SetAnswer(kQueryPath, TAuthorityPeer::ReadyAnswer(R"({"qylist":[]})"));
  error.clear();
  EXPECT_FALSE(service->downloadCompany("D3", "N3", error));
  EXPECT_EQ(error, "未获取到企业信息。");
  g_peer->SetAnswer(kQueryPath, TAuthorityPeer::ReadyAnswer(R"({"none":1})"));
  error = "keep";
  EXPECT_FALSE(service->downloadCompany("D3", "N3", error));
  EXPECT_EQ(error, "keep");
  EXPECT_EQ(RowCount("KJYWRXXB"), 1);
}

TEST_F(KjywrTest, LoginSBPwdSetsTheFlagAndTheToken) {
  const std::string path = "/dkdj/rw/0024", poll = "/dkdj/rw/0024/jg";
  struct Case {
    const char* data;
    bool result;
    bool flag;
  } cases[] = {
      {R"({"sflsmm":"0","token":"TOKEN-0"})", true, true},
      {R"({"sflsmm":"1","token":"TOKEN-1"})", true, false},
      {R"({"token":"TOKEN-2"})", true, false},
      {R"("not json")", false, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    g_peer->ClearReceived();
    g_peer->SetPolledTask(path, poll, 1, TAuthorityPeer::ReadyAnswer(c.data));
    bool flag = !c.flag;
    std::string error;
    EXPECT_EQ(service->loginSBPwd("D1", "N1", "密码Ab1", flag, error), c.result) << c.data;
    EXPECT_EQ(flag, c.flag) << c.data;
    EXPECT_EQ(error, c.result ? "" : "系统异常，请稍后再试") << c.data;
    EXPECT_EQ(payer->ToJson(), before) << c.data;

    const std::string body = g_peer->Bodies(path).at(0);
    EXPECT_EQ(MemberOrder(body), (std::vector<std::string>{"yblsh", "djxh", "nsrsbh", "sbmm", "jfrlxdm"}));
    const json sent = json::parse(body);
    EXPECT_EQ(sent["yblsh"].get<std::string>().size(), 32u);
    EXPECT_EQ(sent["djxh"], "D1");
    EXPECT_EQ(sent["nsrsbh"], "N1");
    EXPECT_EQ(sent["sbmm"], Digest("密码Ab1"));
    EXPECT_EQ(sent["jfrlxdm"], "3");
    // The polls ask for the request's serial.
    EXPECT_EQ(json::parse(g_peer->Bodies(poll).at(0))["yblsh"], sent["yblsh"]);

    // The next request carries the token of the last successful login.
    std::string ignored;
    g_peer->SetAnswer("/dkdj/rw/0027", SuccessOfType("SUCCESS"));
    EXPECT_TRUE(service->commitGlgx("D1", "N1", ignored));
    EXPECT_EQ(LastHeaders("/dkdj/rw/0027").at("token"), c.result ? "TOKEN-" + std::to_string(index) : "TOKEN-2");
    ++index;
  }
  EXPECT_NE(LogText().find("[TKjywrServiceImpl.loginSBPwd]异常："), std::string::npos);
}

TEST_F(KjywrTest, ModifyAndVerifySBPwd) {
  g_peer->SetPolledTask("/dkdj/rw/0025", "/dkdj/rw/0025/jg", 0, TAuthorityPeer::ReadyAnswer());
  std::string error;
  ASSERT_TRUE(service->modifySBPwd("D1", "N1", "", "新密码", error)) << error;
  ASSERT_TRUE(service->modifySBPwd("D1", "N1", "old1", "new2", error)) << error;
  const std::vector<std::string> bodies = g_peer->Bodies("/dkdj/rw/0025");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(MemberOrder(bodies[0]), (std::vector<std::string>{"yblsh", "djxh", "oldsbmm", "newsbmm", "jfrlxdm"}));
  EXPECT_EQ(json::parse(bodies[0])["oldsbmm"], "");
  EXPECT_EQ(json::parse(bodies[0])["newsbmm"], Digest("新密码"));
  EXPECT_EQ(json::parse(bodies[1])["oldsbmm"], Digest("old1"));
  EXPECT_EQ(json::parse(bodies[1])["newsbmm"], Digest("new2"));
  EXPECT_NE(json::parse(bodies[0])["yblsh"], json::parse(bodies[1])["yblsh"]);

  // A password without a GBK form is not sent.
  g_peer->ClearReceived();
  EXPECT_FALSE(service->modifySBPwd("D1", "N1", "old", "\xF0\x9F\x98\x80", error));
  EXPECT_EQ(error, "系统异常，请稍后再试");
  EXPECT_TRUE(g_peer->Received().empty());

  g_peer->SetPolledTask("/dkdj/rw/0026", "/dkdj/rw/0026/jg", 0, TAuthorityPeer::ReadyAnswer());
  error.clear();
  ASSERT_TRUE(service->verifySBPwd("D2", "N2", "验证", error)) << error;
  const std::string body = g_peer->Bodies("/dkdj/rw/0026").at(0);
  EXPECT_EQ(MemberOrder(body), (std::vector<std::string>{"yblsh", "djxh", "sbmm", "jfrlxdm"}));
  EXPECT_EQ(json::parse(body)["sbmm"], Digest("验证"));
  EXPECT_EQ(LastHeaders("/dkdj/rw/0026").at("nsrsbh"), "N2");

  g_peer->SetPolledTask("/dkdj/rw/0026", "/dkdj/rw/0026/jg", 0, TAuthorityPeer::ErrorAnswer("ERROR", "E001", "wrong"));
  EXPECT_FALSE(service->verifySBPwd("D2", "N2", "x", error));
  EXPECT_EQ(error, "[E001]申报密码不正确");
}

// The relation reply of "0001", Base64 of the XML.
std::string RelationXml(const std::string& code, const std::string& list) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><service><code>" + code + "</code><message>单位未登记</message>" +
         list + "</service>";
}
const char* kRelationList =
    "<dwDjxxList><dwDjxx><zgswjgDm>13201</zgswjgDm><zgswjgMc>南京</zgswjgMc><jfrztDm>01</jfrztDm><dwCbxxList>"
    "<dwCbxx><yxbz>Y</yxbz><sbjbjgDm>J1</sbjbjgDm><sbjbjgMc>经办一</sbjbjgMc><dwsbbm>B1</dwsbbm><xzqhDm>320100</xzqhDm>"
    "<xzqhMc>南京市</xzqhMc><lxrxm>张</lxrxm><lxdh>1</lxdh><lxdz>路</lxdz><yzbm>2</yzbm><dwcbztDm>1</dwcbztDm>"
    "<dwcbztMc>参保</dwcbztMc><tsdwlbDm>0</tsdwlbDm><tsdwlbMc>无</tsdwlbMc><djzclxDm>110</djzclxDm><sshyDm>C</sshyDm>"
    "<dwCbxzlist><dwCbxz><zsxmDm>10210</zsxmDm><zspmDm>101</zspmDm><zszmDm>1</zszmDm><tcqBm>T</tcqBm><tcqMc>统筹</tcqMc>"
    "<dwcbjfztDm>1</dwcbjfztDm><dwcbjfztMc>缴费</dwcbjfztMc><dwcbtslbDm>0</dwcbtslbDm><dwcbtslbMc>无</dwcbtslbMc>"
    "<jsbzDm>1</jsbzDm><ksjfyf>202001</ksjfyf><tzjfyf>209912</tzjfyf></dwCbxz><dwCbxz><zsxmDm>10211</zsxmDm></dwCbxz>"
    "</dwCbxzlist></dwCbxx><dwCbxx><dwsbbm>B2</dwsbbm></dwCbxx></dwCbxxList></dwDjxx></dwDjxxList>";

TEST_F(KjywrTest, RelationParser) {
  std::string array, error;
  ASSERT_TRUE(TKjywrServiceImpl::ParseGlgxResponse(EncodeBase64Text(RelationXml("00000", kRelationList)), array, error))
      << error;
  const nlohmann::ordered_json relations = nlohmann::ordered_json::parse(array);
  ASSERT_EQ(relations.size(), 2u);
  std::vector<std::string> names;
  for (auto it = relations[0].begin(); it != relations[0].end(); ++it) names.push_back(it.key());
  EXPECT_EQ(names, (std::vector<std::string>{"zgswjgDm", "zgswjgMc", "jfrztDm", "yxbz", "sbjbjgDm", "sbjbjgMc",
                                             "dwsbbm", "xzqhDm", "xzqhMc", "lxrxm", "lxdh", "lxdz", "yzbm", "dwcbztDm",
                                             "dwcbztMc", "tsdwlbDm", "tsdwlbMc", "djzclxDm", "sshyDm", "cbxzlb"}));
  EXPECT_EQ(relations[0]["zgswjgMc"], "南京");
  EXPECT_EQ(relations[0]["dwsbbm"], "B1");
  ASSERT_EQ(relations[0]["cbxzlb"].size(), 2u);
  EXPECT_EQ(relations[0]["cbxzlb"][0].size(), 12u);
  EXPECT_EQ(relations[0]["cbxzlb"][0]["dwcbjfztMc"], "缴费");
  EXPECT_EQ(relations[0]["cbxzlb"][1]["zsxmDm"], "10211");
  EXPECT_EQ(relations[0]["cbxzlb"][1]["tzjfyf"], "");
  EXPECT_EQ(relations[1]["zgswjgDm"], "13201");  // from its D
  EXPECT_EQ(relations[1]["dwsbbm"], "B2");
  EXPECT_EQ(relations[1]["yxbz"], "");
  EXPECT_EQ(relations[1]["cbxzlb"], nlohmann::ordered_json::array());

  std::string gbk = *win::Utf8ToGbk(RelationXml("00000", kRelationList));
  gbk.replace(gbk.find("UTF-8"), 5, "gb2312");
  ASSERT_TRUE(TKjywrServiceImpl::ParseGlgxResponse(EncodeBase64Text(gbk), array, error)) << error;
  EXPECT_EQ(json::parse(array)[0]["sbjbjgMc"], "经办一");

  struct Case {
    std::string data;
    bool result;
    const char* error;
    const char* array;
  } cases[] = {
      {EncodeBase64Text(RelationXml("10001", kRelationList)), false, "单位未登记", "kept"},
      {EncodeBase64Text(RelationXml("00000", "")), false, "反馈报文缺少<dwDjxxList>节点", "kept"},
      {EncodeBase64Text(RelationXml("00000", "<dwDjxxList/>")), true, "", "[]"},
      {EncodeBase64Text("<service><code>00000"), false, "局端反馈报文异常", "kept"},
      {EncodeBase64Text("<?xml version=\"1.0\" encoding=\"GBK\"?><a>\xFF</a>"), false, "局端反馈报文异常", "kept"},
      {"", false, "局端反馈报文异常", "kept"},
      {"abc", false, "局端反馈报文异常", "kept"},
  };
  for (const Case& c : cases) {
    std::string out = "kept", text;
    EXPECT_EQ(TKjywrServiceImpl::ParseGlgxResponse(c.data, out, text), c.result) << c.data;
    EXPECT_EQ(text, c.error) << c.data;
    EXPECT_EQ(out, c.array) << c.data;
  }
  EXPECT_NE(LogText().find("[TKjywrServiceImpl.getGlgx parseResponse]异常： "), std::string::npos);
}

TEST_F(KjywrTest, GetGlgxThroughThePeer) {
  g_peer->SetPolledTask("/dkdj/rw/0001", "/dkdj/rw/0001/jg", 0,
                        TAuthorityPeer::ReadyAnswer("\"" + EncodeBase64Text(RelationXml("00000", kRelationList)) + "\""));
  std::string array, error;
  ASSERT_TRUE(service->getGlgx("a\"b", "N1", array, error)) << error;
  EXPECT_EQ(json::parse(array).size(), 2u);
  const std::string body = g_peer->Bodies("/dkdj/rw/0001").at(0);
  const json sent = json::parse(body, nullptr, false);
  ASSERT_TRUE(sent.is_object()) << body;
  EXPECT_EQ(body, R"({"yblsh":")" + sent["yblsh"].get<std::string>() + R"(","kjywrdjxh":"a\"b"})");
  EXPECT_EQ(LastHeaders("/dkdj/rw/0001").at("nsrsbh"), "N1");

  g_peer->SetPolledTask("/dkdj/rw/0001", "/dkdj/rw/0001/jg", 0,
                        TAuthorityPeer::ReadyAnswer("\"" + EncodeBase64Text(RelationXml("00000", "")) + "\""));
  EXPECT_FALSE(service->getGlgx("D1", "N1", array, error));
  EXPECT_EQ(error, "反馈报文缺少<dwDjxxList>节点");
}

TEST_F(KjywrTest, CommitGlgxAndEntrustedLogin) {
  struct Case {
    std::string answer;
    bool result;
    const char* error;
  } cases[] = {
      {SuccessOfType("SUCCESS"), true, ""},
      {SuccessOfType("success"), true, ""},
      {SuccessOfType("Success"), true, ""},
      {TAuthorityPeer::ErrorAnswer("ERROR", "E002", "x"), false, "[E002]单位不存在"},
      {TAuthorityPeer::ErrorAnswer("FAIL", "E777", "别的错误"), false, "[E777]别的错误"},
  };
  for (const Case& c : cases) {
    g_peer->ClearReceived();
    g_peer->SetAnswer("/dkdj/rw/0027", c.answer);
    g_peer->SetAnswer("/dkdj/rw/0029", c.answer);
    std::string error;
    EXPECT_EQ(service->commitGlgx("a\"b", "N1", error), c.result) << c.answer;
    EXPECT_EQ(error, c.error);
    error.clear();
    EXPECT_EQ(service->loginByWtmm_JS("a\"b", "委托密码", error), c.result) << c.answer;
    EXPECT_EQ(error, c.error);

    EXPECT_EQ(g_peer->Bodies("/dkdj/rw/0027"), std::vector<std::string>{R"({"djxh":"a\"b"})"});
    EXPECT_EQ(g_peer->Bodies("/dkdj/rw/0029"),
              std::vector<std::string>{R"({"djxh":"a\"b","password":")" + Digest("委托密码") + "\"}"});
    EXPECT_EQ(LastHeaders("/dkdj/rw/0027").at("nsrsbh"), "N1");
    EXPECT_EQ(LastHeaders("/dkdj/rw/0029").at("nsrsbh"), "N-BEFORE");  // not switched
  }
}

// ---- The withholding client ----
const char* kDKDKey = "SOFTWARE\\TavRin\\31770200020000";

TEST_F(KjywrTest, GetDKDPathReadsTheRegistryValue) {
  win::RegDeleteKey(win::HKEY_CURRENT_USER, kDKDKey);
  std::string folder;
  EXPECT_FALSE(service->GetDKDPath(folder));
  EXPECT_EQ(folder, "/");
  EXPECT_FALSE(win::RegKeyExists(win::HKEY_CURRENT_USER, kDKDKey));  // not created

  const std::string existing = g_sandbox->Folder() + "Ternlow";
  fs::create_directories(existing);
  struct Case {
    std::string value;
    bool result;
    std::string folder;
  } cases[] = {
      {existing, true, existing + "/"},
      {existing + "/", true, existing + "/"},
      {existing + "/missing", false, existing + "/missing/"},
      {"", false, "/"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(win::RegWriteString(win::HKEY_CURRENT_USER, kDKDKey, "AppPath", c.value));
    EXPECT_EQ(service->GetDKDPath(folder), c.result) << c.value;
    EXPECT_EQ(folder, c.folder);
  }
  win::RegDeleteKey(win::HKEY_CURRENT_USER, kDKDKey);
}

TEST_F(KjywrTest, GetDKDJDataConvertsTheReadersUnits) {
  const std::string existing = g_sandbox->Folder() + "Ternlow";
  fs::create_directories(existing);
  ASSERT_TRUE(win::RegWriteString(win::HKEY_CURRENT_USER, kDKDKey, "AppPath", existing));
  g_sandbox->Host()->SetAreaCode("320500");
  std::vector<std::string> configs;
  std::string answer;
  SetDKDJReader([&](const std::string& config) {
    configs.push_back(config);
    return answer;
  });

  answer = R"({"jdxzdm":"x","companyList":[
    {"djxh":"D1","nsrsbh":"N1","kjywrmc":"单位一","zgswjg":"G1","zgswjgmc":"局一","zgswskfj_dm":"F1","zgswskfj_mc":"分局一",
     "address":"地址","lxdh":"电话","yzbm":"210000","dzyx":"a@b","cwfzr":"财","fddbr":"法","hy":"H","hymc":"行",
     "jjlx":"J","jjlxmc":"经","djrq":"2001","kzztdjlx_dm":"K","kzztdjlx_mc":"控","jdxzdm":"X","innerver":"1",
     "nsrs":"5","se":"9","lxr":"not taken"},
    {"djxh":"D2"}]})";
  TKjywrList list(3);
  ASSERT_TRUE(service->getDKDJData(list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(configs, std::vector<std::string>{R"({"dkdjPath":{"path":")" + existing + R"(/"}})"});
  TKjywrEntity expected;
  expected.DJXH = "D1";
  expected.KJYWRBM = "N1";
  expected.KJYWRMC = "单位一";
  expected.ZGSWJG = "G1";
  expected.ZGSWJGMC = "局一";
  expected.ZGSWSKFJDM = "F1";
  expected.ZGSWSKFJMC = "分局一";
  expected.LXDZ = "地址";
  expected.LXDH = "电话";
  expected.YZBM = "210000";
  expected.DZXX = "a@b";
  expected.CWFZR = "财";
  expected.FRDB = "法";
  expected.HYDM = "H";
  expected.HYMC = "行";
  expected.DJZCLX = "J";
  expected.DJZCLXMC = "经";
  expected.DJRQ = "2001";
  expected.KZZTDJLXDM = "K";
  expected.KZZTDJLXMC = "控";
  expected.XZQHDM = "320500";
  EXPECT_EQ(list[0].ToJson(), expected.ToJson());
  TKjywrEntity second;
  second.DJXH = "D2";
  second.XZQHDM = "320500";
  EXPECT_EQ(list[1].ToJson(), second.ToJson());

  struct Case {
    const char* answer;
    bool result;
  } cases[] = {
      {R"({"companyList":[]})", true},
      {"{}", false},
      {R"({"companyList":{}})", false},
      {R"({"companyList":[1]})", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    answer = c.answer;
    list.resize(2);
    EXPECT_EQ(service->getDKDJData(list), c.result) << c.answer;
    EXPECT_TRUE(list.empty()) << c.answer;
  }

  // The default reader finds nothing; without the folder the reader is not asked.
  SetDKDJReader({});
  EXPECT_FALSE(service->getDKDJData(list));
  SetDKDJReader([&](const std::string& config) {
    configs.push_back(config);
    return answer;
  });
  configs.clear();
  win::RegDeleteKey(win::HKEY_CURRENT_USER, kDKDKey);
  list.resize(1);
  EXPECT_FALSE(service->getDKDJData(list));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(configs.empty());
  SetDKDJReader({});
  g_sandbox->Host()->SetAreaCode("");
}

}  // namespace
