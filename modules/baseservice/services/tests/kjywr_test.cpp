// The payer data access and the payer service: the local unit table of a keyed test
// database, and the server operations against the authority peer with a copy of the
// installed task table. The services are this program's own copies, registered in the
// service library's class list and created through its factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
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
void WriteFile(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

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
    fs::copy(std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7", folder, fs::copy_options::recursive);
    const fs::path differ = folder / "AppComs/Difference/Differ.json";
    std::string text = ReadFile(differ);
    const std::string installed = "http://127.0.0.1:18620/";
    ASSERT_NE(text.find(installed), std::string::npos);
    text.replace(text.find(installed), installed.size(), g_peer->BaseUrl() + "/");
    WriteFile(differ, text);
    const fs::path tasks = folder / "AppComs/Task/Task.xml";
    WriteFile(tasks, std::regex_replace(ReadFile(tasks), std::regex("<(Delay|Interval)>[0-9]+<"), "<$1>0<"));
    WriteFile(folder / "Dictionary/CodeMessage.dat", *win::Utf8ToGbk(kMessages));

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
    if (payer) EXPECT_EQ(payer->ToJson(), before) << "the payer record changed";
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

}  // namespace
