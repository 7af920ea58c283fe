// The employer's insurance registrations: the download of "0001" through the real network
// component against the authority peer (on a copy of the staged declaration folder and the
// sandbox's keyed database), the list queries, the rule file of government and public
// institutions and the workbook export.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "declservice/testing/authoritybed.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/company.h"
#include "declservice/companyimpl.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/dwcbxxdao.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/sysparam.h"
#include "declservice/sysparamimpl.h"
#include "sorrel/testing/declfolder.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/stringlist.h"
#include "win/text.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace {

using declservice::ICompanyService;
using declservice::IDwcbxxDao;
using declservice::IDwcbxxService;
using declservice::TCodeList;
using declservice::TDwcbxxList;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::Ref;
using sorrel::TDBValues;
namespace fs = std::filesystem;

// This pointer and g_peer are borrowed from g_bed. They are valid between the environment's SetUp
// and TearDown and null outside it.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
TAuthorityPeer* g_peer = nullptr;
declservice::testing::TAuthorityBed g_bed;
fs::path g_m7;

const char* kUnit = "10113200000000000001";  // the peer's demo employer
// A second employer whose rows the tests compare before and after, to show that work for kUnit
// does not touch them.
const char* kOther = "20000000000000000002";
const char* kPath = "/dkdj/rw/0001";
// This text wins over the peer's own: a scripted E001 with another message must still be reported
// with the wording given here.
const char* kMessages = R"({"xjxx":[{"code":"E001","message":"密码不正确"}],"hxxx":[]})";
const char* kOffice = "13201000000";

// Pairs an interface identifier with the class record that implements it, in the form ServiceRows
// takes.
struct TRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// The company classes are listed with the network, payer, parameter and dictionary classes that
// the tests reach through the accessors.
const TRow kServices[] = {
    {&baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {&baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {&baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {&declservice::iid::ISysParamIntf, &declservice::SysParamServiceClass},
    {&declservice::iid::ISysParamDao, &declservice::SysParamDaoServiceClass},
    {&declservice::iid::IDictMgr, &declservice::DictMgrServiceClass},
    {&declservice::iid::ICompanyService, &declservice::CompanyServiceClass},
    {&declservice::iid::IDwcbxxService, &declservice::DwcbxxServiceClass},
    {&declservice::iid::IDwcbxxDao, &declservice::DwcbxxDaoServiceClass},
};

// Runs once for the whole program, so the tests share one database, one peer and the same service
// objects; the CompanyTest fixture resets what they leave behind.
class CompanyEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    // A fatal failure here leaves the pointers below unset, so they are taken over only from a bed
    // that came up.
    ASSERT_TRUE(g_bed.SetUp("dunwick_company", declservice::testing::ServiceRows(kServices), kMessages, {}, error)) << error;
    g_sandbox = g_bed.sandbox;
    g_peer = g_bed.peer;
    g_m7 = g_bed.m7;
  }

  void TearDown() override {
    g_bed.TearDown();
    // The pointers are cleared because what they refer to belongs to the bed just taken down.
    g_sandbox = nullptr;
    g_peer = nullptr;
  }
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object, so nothing here deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new CompanyEnvironment());

// ---- Helpers ----

Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  // EXPECT is used because ASSERT needs a function that returns void.
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

void Exec(const std::string& sql, const TDBValues& values = {}) {
  // The assertion ends only this helper; a calling test goes on after a failed statement.
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// The column "v" of every row.
std::vector<std::string> Column(const std::string& sql, const TDBValues& values = {}) {
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  if (!Db()->OpenQuery(sql, values, rows)) {
    // A failed query is reported as a test failure and gives an empty list, so callers need no
    // check of their own.
    ADD_FAILURE() << sql << ": " << Db()->LastError();
    return out;
  }
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> field;
  // The field is looked up once, before the loop, and read again after each Next, so it follows
  // the current row.
  fields->FieldByName("v", field);
  for (; !rows->Eof(); rows->Next()) out.push_back(field->AsString());
  return out;
}

// The table name is joined into the text because SQL cannot bind a name; the employer is bound. A
// failed query gives -1, which no expected count equals.
int Count(const std::string& table, const std::string& djxh) {
  const auto v = Column("SELECT count(*) AS v FROM " + table + " WHERE djxh = ?", {djxh});
  return v.empty() ? -1 : std::stoi(v[0]);
}

// Every stored row of the employer in both tables, as one text, to see that nothing changed.
std::string Snapshot(const std::string& djxh) {
  // Five columns of each table are taken, in rowid order. Rows replaced by equal ones in the same
  // order give the same text, and a change in a column not listed does not show.
  std::string out;
  for (const char* sql : {"SELECT swjgdm || '|' || sbjbjgdm || '|' || dwsbbm || '|' || yxbz || '|' || zgswksDm AS v "
                          "FROM sb_dwcbjgxxb WHERE djxh = ? ORDER BY rowid",
                          "SELECT swjgdm || '|' || sbjbjgdm || '|' || dwsbbm || '|' || zsxmdm || '|' || zszmdm AS v "
                          "FROM sb_dwcbxmb WHERE djxh = ? ORDER BY rowid"})
    for (const std::string& row : Column(sql, {djxh})) out += row + "\n";
  return out;
}

// The codes '159' and '6510' are fixed for every row; the paging test reads them back through the
// list service.
void InsertRegistration(const std::string& djxh, const std::string& swjgdm, const std::string& sbjbjgdm,
                        const std::string& dwsbbm, const std::string& yxbz = "Y", const std::string& zgswksDm = "K1",
                        const std::string& zgswksMc = "分局1") {
  Exec("INSERT INTO sb_dwcbjgxxb (djxh, swjgdm, sbjbjgdm, dwsbbm, yxbz, djzclxDm, sshyDm, zgswksDm, zgswksMc) "
       "VALUES (?, ?, ?, ?, ?, '159', '6510', ?, ?)",
       {djxh, swjgdm, sbjbjgdm, dwsbbm, yxbz, zgswksDm, zgswksMc});
}

// An item belongs to the registration with the same first four values. Nothing here adds that
// registration, and the rule-file test stores items alone.
void InsertItem(const std::string& djxh, const std::string& swjgdm, const std::string& sbjbjgdm,
                const std::string& dwsbbm, const std::string& zsxm, const std::string& zspm, const std::string& zszm,
                const std::string& ksjfyf = "2020-01") {
  Exec("INSERT INTO sb_dwcbxmb (djxh, swjgdm, sbjbjgdm, dwsbbm, zsxmdm, zspmdm, zszmdm, dwcbjfztMc, dwcbtslbMc, "
       "ksjfyf, tzjfyf) VALUES (?, ?, ?, ?, ?, ?, ?, '正常缴费', '', ?, '9999-12')",
       {djxh, swjgdm, sbjbjgdm, dwsbbm, zsxm, zspm, zszm, ksjfyf});
}

// A file that cannot be opened reads as "". Binary mode keeps the length equal to the bytes on
// disk, which the log marks rely on.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The log grows through the whole run, so callers note its size before a step and look only at the
// text after that mark.
std::string LogText() {
  return ReadBytes(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
}

// Matches are counted without overlap: "aaa" holds "aa" once. part must not be empty, since the
// search would then stay at the same place.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Tests download through one call of this and read GetErrorMsg through another, so they depend on
// the accessor giving the same object.
Ref<ICompanyService> Company() {
  Ref<ICompanyService> service;
  declservice::GetCompanyService(service);
  return service;
}

Ref<IDwcbxxDao> Dao() {
  Ref<IDwcbxxDao> dao;
  declservice::GetDwcbxxDao(dao);
  return dao;
}

// The registration list service (no accessor: the views ask the factory by identifier).
Ref<IDwcbxxService> ListService() {
  // Built straight from the class record, so the tests of this service do not go through its row
  // in kServices.
  Ref<IDwcbxxService> service =
      sorrel::QueryAs<IDwcbxxService>(Ref<sorrel::IInterface>::Adopt(declservice::DwcbxxServiceClass.create()));
  EXPECT_TRUE(service);
  return service;
}

// Holds the current employer: the fixture selects kUnit here, and the company switch test changes
// it in the middle of a download.
Ref<baseservice::IKjywrInfo> Payer() {
  Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  return payer;
}

// The parameters shared over the run. The key "dwdjxx_gxsj" followed by the employer marks that a
// download was already tried.
Ref<baseservice::IDataVO> Bag() {
  Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  Ref<baseservice::IDataVO> bag;
  params->GetGlobalParams(bag);
  return bag;
}

// A progress window that records its position and can run a step when it is moved.
class TFakeProgress final : public sorrel::ICustomProgress {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    // The caller's pointer is already null here, so a refused identifier does not leave an old
    // value in it.
    if (!(iid == sorrel::IInterface::IID) && !(iid == sorrel::ICustomProgress::IID)) return sorrel::E_NOINTERFACE;
    *object = static_cast<sorrel::ICustomProgress*>(this);
    AddRef();
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return ++count_; }
  int32_t Release() noexcept override { return --count_; }  // lives on the test's stack
  int32_t GetPosition() override { return position_; }
  void SetPosition(int32_t position) override {
    // Stored before the step runs, so the step sees the new position. The tests' own SetPosition
    // calls run the step too.
    position_ = position;
    if (onMove) onMove();
  }
  void SetText(std::string_view) override {}
  void Show(std::string_view, int32_t, std::string_view) override {}
  void Close() override {}

  // Empty unless a test sets it, in which case it runs inside whatever code moves the progress.
  std::function<void()> onMove;

 private:
  int32_t position_ = 0;
  // Starts at 1 for the test's own hold on the object. The count is kept for the interface and
  // deletes nothing.
  int32_t count_ = 1;
};

// inner is placed as it is, without escaping, so a test can put broken bytes or missing elements
// into the answer.
std::string Document(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML>" + inner + "</taxML>";
}

// Only the company switch test passes polls; for the other answers it stays 0.
TCodeScript Script(TScriptKind kind, const std::string& message = "", const std::string& code = "", int polls = 0) {
  TCodeScript step;
  step.kind = kind;
  step.message = message;
  step.code = code;
  step.polls = polls;
  return step;
}

class CompanyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The tables are emptied before the test and not after it, so a failed test's rows stay until
    // the next one starts.
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    g_peer->ClearReceived();
    g_peer->ClearScripts();
    // Set again for each test because the company switch test ends with kOther selected.
    Payer()->SetDJXH(kUnit);
    // The mark outlives a test. If it stayed, an unforced download would return true without
    // asking the peer.
    for (const char* djxh : {kUnit, kOther}) Bag()->Remove(std::string("dwdjxx_gxsj") + djxh);
    // The error text lives in the shared service, so the last test's message must not pass for
    // this one's.
    Company()->SetErrorMsg("");
  }
  void TearDown() override {
    // A script that was not used up would answer the next test's first request.
    g_peer->ClearScripts();
    // An open transaction counts as a failure of this test, and is rolled back so that it does not
    // carry over into the following ones.
    if (Db()->InTransaction()) {
      ADD_FAILURE() << "a transaction was left open";
      Db()->Rollback();
    }
  }
};

// ---- Download ----

TEST_F(CompanyTest, DownloadStoresOnceReplacesWhenForcedAndSendsTheBodyInOrder) {
  // The other employer has rows before the download, so the later Snapshot comparison has
  // something to lose.
  InsertRegistration(kOther, "S9", "J9", "U9");
  InsertItem(kOther, "S9", "J9", "U9", "10212", "102121000", "102121001");
  const std::string other = Snapshot(kOther);

  ASSERT_TRUE(Company()->DownLoadCbxx(false, nullptr, 100)) << Company()->GetErrorMsg();
  // The demo answer holds two agencies under one office, with three items under the first and two
  // under the second.
  EXPECT_EQ(Count("sb_dwcbjgxxb", kUnit), 2);
  EXPECT_EQ(Count("sb_dwcbxmb", kUnit), 5);
  std::vector<std::string> bodies = g_peer->Bodies(kPath);
  ASSERT_EQ(bodies.size(), 1u);
  const json body = json::parse(bodies[0]);
  ASSERT_TRUE(body.contains("yblsh"));
  // The whole text is compared, which fixes the order of the members and rules out extra ones. The
  // yblsh value differs by request, so it is taken from the body itself.
  EXPECT_EQ(bodies[0],
            "{\"yblsh\":\"" + body["yblsh"].get<std::string>() + "\",\"kjywrdjxh\":\"" + kUnit + "\"}");
  EXPECT_FALSE(body["yblsh"].get<std::string>().empty());

  // The stored rows: the office's members repeated for each agency, the items under theirs.
  EXPECT_EQ(Snapshot(kUnit),
            "13201000000|32010000|320100000001|Y|13201000100\n"
            "13201000000|32010200|320102000001|Y|13201000100\n"
            "13201000000|32010000|320100000001|10212|102121001\n"
            "13201000000|32010000|320100000001|10213|102131001\n"
            "13201000000|32010000|320100000001|10214|102141001\n"
            "13201000000|32010200|320102000001|10210|102101001\n"
            "13201000000|32010200|320102000001|10211|102111001\n");
  EXPECT_EQ(Column("SELECT jfrztDm || '|' || lxrxm || '|' || djzclxDm || '|' || sshyDm || '|' || zgswksMc AS v "
                   "FROM sb_dwcbjgxxb WHERE djxh = ? AND sbjbjgdm = '32010000'",
                   {kUnit}),
            std::vector<std::string>{"01|周明|159|6510|示范市税务局第一税务分局"});
  EXPECT_EQ(Column("SELECT tcqMc || '|' || dwcbjfztMc || '|' || jsbzdm || '|' || ksjfyf || '|' || tzjfyf AS v "
                   "FROM sb_dwcbxmb WHERE djxh = ? AND zsxmdm = '10210'",
                   {kUnit}),
            std::vector<std::string>{"示范市玄武区|正常缴费|01|2019-07|9999-12"});
  EXPECT_EQ(Snapshot(kOther), other);
  // The download time is kept as the employer's parameter.
  std::string stamp;
  Ref<declservice::ISysParamDao> params;
  declservice::GetSysParamDao(params);
  params->getData(kUnit, "dwdjxx_gxsj", stamp);
  // The time depends on the run, so only its form is checked.
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << stamp;

  // Again in the same run: nothing is asked.
  Exec("DELETE FROM sb_dwcbxmb WHERE djxh = ? AND zsxmdm = '10214'", {kUnit});
  // The item deleted just before acts as a tracer: storing the answer again would bring it back,
  // so the count of 4 shows that nothing was written.
  ASSERT_TRUE(Company()->DownLoadCbxx(false, nullptr, 100));
  EXPECT_EQ(g_peer->Bodies(kPath).size(), 1u);
  EXPECT_EQ(Count("sb_dwcbxmb", kUnit), 4);

  // Forced: asked again and replaced.
  ASSERT_TRUE(Company()->DownLoadCbxx(true, nullptr, 100)) << Company()->GetErrorMsg();
  // The received bodies were not cleared, so 2 is the first request plus the forced one.
  EXPECT_EQ(g_peer->Bodies(kPath).size(), 2u);
  EXPECT_EQ(Count("sb_dwcbjgxxb", kUnit), 2);
  // Back to 5: the replacement restores the deleted item and does not add a second copy of the
  // other four.
  EXPECT_EQ(Count("sb_dwcbxmb", kUnit), 5);
  EXPECT_EQ(Snapshot(kOther), other);
}

TEST_F(CompanyTest, DownloadFailuresKeepTheRowsAndSayWhy) {
  // A good download comes first, so each failure below has stored rows that it could damage.
  ASSERT_TRUE(Company()->DownLoadCbxx(true, nullptr, 100)) << Company()->GetErrorMsg();
  const std::string stored = Snapshot(kUnit);
  ASSERT_FALSE(stored.empty());

  struct TCase {
    const char* name;
    TCodeScript script;
    std::string error;
  };
  // E001 is in kMessages, so its text there replaces the scripted one. E00a is not, so the peer's
  // message is shown and the code keeps its lower-case letter. The "no list" answer reports
  // success but lacks the node, which is an error, unlike an empty node.
  const TCase cases[] = {
      {"code E001", Script(TScriptKind::BusinessCode, "服务端消息", "E001"), "【E001】密码不正确"},
      {"no list", Script(TScriptKind::Data, Document("<code>00000</code><message>成功</message>")),
       "反馈报文缺少<dwDjxxList>节点"},
      {"not XML", Script(TScriptKind::Data, "这不是XML"), "局端反馈报文异常"},
      {"not UTF-8",
       Script(TScriptKind::Data, Document("<code>00000</code><dwDjxxList><a><b>\xff</b><dwCbxxList><c/>"
                                          "</dwCbxxList></a></dwDjxxList>")),
       "局端反馈报文异常"},
      {"code text case", Script(TScriptKind::Data, Document("<code>E00a</code><message>其他</message>")),
       "【E00a】其他"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the count of 1 below shows that this failure was not asked again.
    g_peer->ClearReceived();
    g_peer->AddScript("0001", c.script);
    Company()->SetErrorMsg("");
    // Forced, because after the first download an unforced call would skip the request and return
    // true.
    EXPECT_FALSE(Company()->DownLoadCbxx(true, nullptr, 100));
    EXPECT_EQ(Company()->GetErrorMsg(), c.error);
    EXPECT_EQ(g_peer->Bodies(kPath).size(), 1u);
    EXPECT_EQ(Snapshot(kUnit), stored);
  }

  // A closed connection: the network component's text. (A request on a kept connection that
  // the peer closes is sent once more on a new one, so the peer closes twice.)
  g_peer->ClearReceived();
  g_peer->AddScript("0001", Script(TScriptKind::Close));
  g_peer->AddScript("0001", Script(TScriptKind::Close));
  EXPECT_FALSE(Company()->DownLoadCbxx(true, nullptr, 100));
  {
    Ref<baseservice::INetCommIntf> comm;
    baseservice::GetNetComm(comm);
    EXPECT_FALSE(Company()->GetErrorMsg().empty());
    // The company service hands on the network component's text unchanged, so the two are compared
    // with each other and not with fixed wording.
    EXPECT_EQ(Company()->GetErrorMsg(), comm->GetErrorMsg());
  }
  // One or two requests are accepted, because the second is sent only when the first went out on a
  // kept connection.
  EXPECT_GE(g_peer->Bodies(kPath).size(), 1u);
  EXPECT_LE(g_peer->Bodies(kPath).size(), 2u);
  EXPECT_EQ(Snapshot(kUnit), stored);
  // With a single request one Close is left over, and it would break the next download.
  g_peer->ClearScripts();

  // An insert the database refuses rolls everything back.
  Exec("CREATE TRIGGER refuse_item BEFORE INSERT ON sb_dwcbxmb WHEN NEW.zsxmdm = '10211' "
       "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  g_peer->ClearReceived();
  // The trigger refuses 10211, the last of the five items in the demo answer, so four items are
  // inserted before the failure. EXPECT lets the test go on and drop the trigger even when this
  // check fails.
  EXPECT_FALSE(Company()->DownLoadCbxx(true, nullptr, 100));
  Exec("DROP TRIGGER refuse_item");
  EXPECT_EQ(Company()->GetErrorMsg(), "数据库执行失败");
  EXPECT_EQ(g_peer->Bodies(kPath).size(), 1u);
  // Equal to the first snapshot: neither the removal of the old rows nor the partial insert
  // remains.
  EXPECT_EQ(Snapshot(kUnit), stored);

  // A refused delete of the registrations also brings back the items deleted before it.
  Exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON sb_dwcbjgxxb "
       "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  // Here the removal itself fails, and the error text differs from that of a refused insert.
  EXPECT_FALSE(Company()->DownLoadCbxx(true, nullptr, 100));
  Exec("DROP TRIGGER refuse_delete");
  EXPECT_EQ(Company()->GetErrorMsg(), "数据库删除失败");
  EXPECT_EQ(Snapshot(kUnit), stored);
}

TEST_F(CompanyTest, FailedDownloadIsNotRepeatedInTheRunUnlessForced) {
  g_peer->AddScript("0001", Script(TScriptKind::BusinessCode, "失败", "E001"));
  EXPECT_FALSE(Company()->DownLoadCbxx(false, nullptr, 100));
  // True means that there was nothing to do in this run, not that rows exist: the tables are still
  // empty and the peer saw one request.
  EXPECT_TRUE(Company()->DownLoadCbxx(false, nullptr, 100));
  EXPECT_EQ(g_peer->Bodies(kPath).size(), 1u);
  EXPECT_EQ(Count("sb_dwcbjgxxb", kUnit), 0);
}

TEST_F(CompanyTest, EmptyListClearsOnlyThisEmployer) {
  ASSERT_TRUE(Company()->DownLoadCbxx(true, nullptr, 100)) << Company()->GetErrorMsg();
  InsertRegistration(kOther, "S9", "J9", "U9");
  InsertItem(kOther, "S9", "J9", "U9", "10212", "102121000", "102121001");
  g_peer->ClearReceived();
  g_peer->AddScript("0001",
                    Script(TScriptKind::Data, Document("<code>00000</code><message>成功</message><dwDjxxList/>")));
  // An empty dwDjxxList is a valid answer with no registrations, so the old rows are removed and
  // nothing takes their place.
  ASSERT_TRUE(Company()->DownLoadCbxx(true, nullptr, 100)) << Company()->GetErrorMsg();
  EXPECT_EQ(g_peer->Bodies(kPath).size(), 1u);
  EXPECT_EQ(Count("sb_dwcbjgxxb", kUnit), 0);
  EXPECT_EQ(Count("sb_dwcbxmb", kUnit), 0);
  // The removal is bound to the employer; without that condition these rows would be gone as well.
  EXPECT_EQ(Count("sb_dwcbjgxxb", kOther), 1);
  EXPECT_EQ(Count("sb_dwcbxmb", kOther), 1);
}

TEST_F(CompanyTest, MissingElementsReadEmptyAndOfficesWithoutAgenciesGiveNoRecord) {
  g_peer->AddScript(
      "0001", Script(TScriptKind::Data,
                     Document("<code>00000</code><message>成功</message><dwDjxxList>"
                              "<a><x>S1</x><x>名称</x><x>01</x></a>"  // no agencies, fields cut short
                              "<b><x>S2</x><x>名</x><x>01</x><x>K2</x><x>分局</x><dwCbxxList><c><x>Y</x><x>J2</x>"
                              "<x>机构</x><x>U2</x></c></dwCbxxList></b></dwDjxxList>")));
  ASSERT_TRUE(Company()->DownLoadCbxx(true, nullptr, 100)) << Company()->GetErrorMsg();
  // Values are taken by position, whatever the elements are called. S2 and K2 are the first and
  // fourth of the office, and Y, J2 and U2 the first, second and fourth of the agency. S1 has no
  // agency and so gives no row.
  EXPECT_EQ(Snapshot(kUnit), "S2|J2|U2|Y|K2\n");
  // A lone "|" shows that the missing members were stored as empty text. A NULL on either side
  // would have made the whole SQL expression NULL.
  EXPECT_EQ(Column("SELECT lxrxm || '|' || sshyDm AS v FROM sb_dwcbjgxxb WHERE djxh = ?", {kUnit}),
            std::vector<std::string>{"|"});
}

TEST_F(CompanyTest, ProgressAdvancesByTheShare) {
  TFakeProgress progress;
  ASSERT_TRUE(Company()->DownLoadCbxx(false, &progress, 100)) << Company()->GetErrorMsg();
  // Starting from 0, the first download ends at 110, while the skipped and the forced ones below
  // both end at 100.
  EXPECT_EQ(progress.GetPosition(), 110);
  // Put back to 0 so that the next call's advance can be read by itself.
  progress.SetPosition(0);
  ASSERT_TRUE(Company()->DownLoadCbxx(false, &progress, 100));
  EXPECT_EQ(progress.GetPosition(), 100);
  progress.SetPosition(0);
  ASSERT_TRUE(Company()->DownLoadCbxx(true, &progress, 100)) << Company()->GetErrorMsg();
  EXPECT_EQ(progress.GetPosition(), 100);
}

TEST_F(CompanyTest, CompanySwitchWhileThePollWaitsStoresUnderTheRequestingEmployer) {
  InsertRegistration(kOther, "S9", "J9", "U9");
  InsertItem(kOther, "S9", "J9", "U9", "10212", "102121000", "102121001");
  const std::string other = Snapshot(kOther);
  // One round without an answer makes the download wait, which gives the progress step a moment
  // after the request was sent.
  g_peer->AddScript("0001", Script(TScriptKind::NotReady, "", "", 1));

  TFakeProgress progress;
  bool switched = false;
  progress.onMove = [&] {
    // The switch waits until the peer has received the request, so the body already names kUnit.
    // The flag keeps it to one switch.
    if (!switched && !g_peer->Bodies(kPath).empty()) {
      Payer()->SetDJXH(kOther);  // the user picks another company while the answer is awaited
      switched = true;
    }
  };
  ASSERT_TRUE(Company()->DownLoadCbxx(false, &progress, 100)) << Company()->GetErrorMsg();
  ASSERT_TRUE(switched);
  // The rows belong to the employer that asked, even though kOther is the current one when the
  // answer is stored.
  EXPECT_EQ(Count("sb_dwcbjgxxb", kUnit), 2);
  EXPECT_EQ(Count("sb_dwcbxmb", kUnit), 5);
  EXPECT_EQ(Snapshot(kOther), other);
  EXPECT_TRUE(Bag()->GetBoolean(std::string("dwdjxx_gxsj") + kUnit, false));
  // kOther has no mark, so its own first download is still to come.
  EXPECT_FALSE(Bag()->GetBoolean(std::string("dwdjxx_gxsj") + kOther, false));
}

// ---- Lists ----

TEST_F(CompanyTest, ListQueriesOverTwoRegistrations) {
  // S2 appears twice to test that duplicates are dropped, one agency is blank, and D2 shares J1
  // and U1 with D1 to show that lists stay within one employer.
  InsertRegistration("D1", "S1", "J1", "U1", "Y", "K1", "分局1");
  InsertRegistration("D1", "S2", "J2", "U2", "N", "K2", "分局2");
  InsertRegistration("D1", "S2", "", "U3", "Y", "K2", "分局2");
  InsertRegistration("D2", "S3", "J1", "U1");
  InsertItem("D1", "S1", "J1", "U1", "X1", "P1", "Z1");
  InsertItem("D1", "S1", "J1", "U1", "X1", "P2", "Z2");
  InsertItem("D1", "S2", "J2", "U2", "X2", "P3", "Z3");
  InsertItem("D2", "S3", "J1", "U1", "X9", "P9", "Z9");

  Ref<IDwcbxxDao> dao = Dao();
  std::string error = "unset";
  // Old content in the list and in the error shows that a call replaces both.
  TCodeList list{"stale"};
  using L = TCodeList;
  EXPECT_TRUE(dao->getSwjgData("D1", list, error, ""));
  // Two registrations at S2 give one entry, and the empty last argument means no filter on yxbz.
  EXPECT_EQ(list, (L{"S1", "S2"}));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(dao->getSwjgData("D1", list, error, "N"));
  // Only the registration at S2 with agency J2 is marked "N".
  EXPECT_EQ(list, (L{"S2"}));
  EXPECT_TRUE(dao->getSbjbjgData("D1", list, error));
  // The blank agency is listed as an entry of its own.
  EXPECT_EQ(list, (L{"J1", "J2", ""}));
  EXPECT_TRUE(dao->getDwsbbmData("D1", "J1", list, error));
  EXPECT_EQ(list, (L{"U1"}));
  EXPECT_TRUE(dao->getDwsbbmData("D1", "", list, error));
  // Here an empty agency is a value and not "no filter": it finds U3, the unit registered without
  // an agency.
  EXPECT_EQ(list, (L{"U3"}));
  EXPECT_TRUE(dao->getZsxmData("D1", list, error, "", ""));
  EXPECT_EQ(list, (L{"X1", "X2"}));
  EXPECT_TRUE(dao->getZsxmData("D1", list, error, "J2", ""));
  EXPECT_EQ(list, (L{"X2"}));
  EXPECT_TRUE(dao->getZspmData("D1", list, error, "J1", "U1", ""));
  EXPECT_EQ(list, (L{"P1", "P2"}));
  EXPECT_TRUE(dao->getZspmData("D1", list, error, "", "", "X2"));
  // The empty agency and unit do not filter here, so X2 alone selects P3.
  EXPECT_EQ(list, (L{"P3"}));
  EXPECT_TRUE(dao->getZszmData("D1", list, error, "X1", "P2", "", ""));
  EXPECT_EQ(list, (L{"Z2"}));
  EXPECT_TRUE(dao->getZszmData("D1", list, error, "X1", "", "", ""));
  // An empty zspmdm is compared as a value, and no item of X1 has one. The two empty arguments
  // after it do not filter.
  EXPECT_EQ(list, L{});
  std::string offices;
  EXPECT_TRUE(dao->getZgswksDmLb("D1", offices, error));
  // K2 belongs to two registrations but is listed once.
  EXPECT_EQ(offices, R"([{"zgswksDm":"K1","zgswksMc":"分局1"},{"zgswksDm":"K2","zgswksMc":"分局2"}])");

  // A quote in a value is a value, not SQL.
  for (auto* call : std::initializer_list<bool (*)(IDwcbxxDao&, L&, std::string&)>{
           [](IDwcbxxDao& d, L& l, std::string& e) { return d.getSwjgData("O'Neil", l, e, "O'Neil"); },
           [](IDwcbxxDao& d, L& l, std::string& e) { return d.getDwsbbmData("D1", "O'Neil", l, e); },
           [](IDwcbxxDao& d, L& l, std::string& e) { return d.getZsxmData("D1", l, e, "O'Neil", "O'Neil"); },
           [](IDwcbxxDao& d, L& l, std::string& e) { return d.getZszmData("D1", l, e, "O'Neil", "'", "", ""); },
       }) {
    // Filled before each call, so the empty result comes from the query and not from an untouched
    // list.
    list = {"stale"};
    EXPECT_TRUE(call(*dao, list, error)) << error;
    EXPECT_TRUE(list.empty());
  }
  EXPECT_TRUE(dao->getZgswksDmLb("O'Neil", offices, error));
  // No rows give an empty JSON array, which still parses, and not an empty text.
  EXPECT_EQ(offices, "[]");

  // The company service forwards and keeps the object's error text.
  Ref<ICompanyService> company = Company();
  EXPECT_TRUE(company->getSbjbjgData("D1", list));
  EXPECT_EQ(list, (L{"J1", "J2", ""}));
  // The agency and unit come before the two item codes here, while the data-access method takes
  // the item codes first. J1, U1, X1 and P1 lead to Z1.
  EXPECT_TRUE(company->getZszmData("D1", list, "J1", "U1", "X1", "P1"));
  EXPECT_EQ(list, (L{"Z1"}));
  EXPECT_TRUE(company->getZspmData("D1", list));
  // With the filters left out, the list covers both of D1's registrations that have items.
  EXPECT_EQ(list, (L{"P1", "P2", "P3"}));
  Exec("ALTER TABLE sb_dwcbjgxxb RENAME TO sb_dwcbjgxxb_away");
  // Taken after the table is renamed away, so the log text read later holds only what the failing
  // queries wrote.
  const size_t mark = LogText().size();
  EXPECT_FALSE(company->getSwjgData("D1", list));
  // This method passes on the database's own text, which names the table; getZgswksDmLb below
  // gives a fixed message.
  EXPECT_NE(company->GetErrorMsg().find("sb_dwcbjgxxb"), std::string::npos) << company->GetErrorMsg();
  EXPECT_FALSE(dao->getZgswksDmLb("D1", offices, error));
  EXPECT_EQ(error, "数据库查询失败");
  Exec("ALTER TABLE sb_dwcbjgxxb_away RENAME TO sb_dwcbjgxxb");
  const std::string log = LogText().substr(mark);
  EXPECT_NE(log.find("[异常]TDwcbxxDaoImpl.getSwjgData：["), std::string::npos);
  EXPECT_NE(log.find("[异常]TDwcbxxDaoImpl.getZgswksDmLb：["), std::string::npos);
}

TEST_F(CompanyTest, RegistrationListPagesAndFilters) {
  // 25 items over two registrations at two offices.
  InsertRegistration("D1", "S1", "J1", "U1");
  InsertRegistration("D1", "S2", "J2", "U2");
  InsertRegistration("D2", "S1", "J1", "U1");
  for (int i = 1; i <= 25; ++i) {
    // Padded to two digits so that text order equals number order: "02" comes before "10".
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    // Items 1 to 15 go to the first registration and 16 to 25 to the second, which gives the 15
    // and 10 expected from the filters.
    if (i <= 15) InsertItem("D1", "S1", "J1", "U1", "X" + n, "P", "Z", "2020-" + n);
    else InsertItem("D1", "S2", "J2", "U2", "X" + n, "P", "Z", "2020-" + n);
  }
  InsertItem("D2", "S1", "J1", "U1", "X99", "P", "Z");

  Ref<IDwcbxxService> service = ListService();
  ASSERT_TRUE(service);
  TDwcbxxList list;
  std::string error;
  // Page -1 asks for all rows, and the page size of 10 is then not applied.
  ASSERT_TRUE(service->getData("D1", list, error, -1, 10, "", "", "")) << error;
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list[0].zsxmdm, "X01");
  EXPECT_EQ(list[0].swjgdm, "S1");
  EXPECT_EQ(list[0].djzclxDm, "159");
  EXPECT_EQ(list[0].sshyDm, "6510");
  EXPECT_EQ(list[0].dwcbjfztMc, "正常缴费");
  EXPECT_EQ(list[0].tzjfyf, "9999-12");
  EXPECT_EQ(list[24].zsxmdm, "X25");
  EXPECT_EQ(list[24].dwsbbm, "U2");

  // Pages count from 1: page 2 of 10 holds rows 11 to 20, and page 3 the remaining 5.
  ASSERT_TRUE(service->getData("D1", list, error, 2, 10, "", "", ""));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().zsxmdm, "X11");
  EXPECT_EQ(list.back().zsxmdm, "X20");
  ASSERT_TRUE(service->getData("D1", list, error, 3, 10, "", "", ""));
  EXPECT_EQ(list.size(), 5u);

  struct TFilter {
    const char *swjg, *sbjbjg, *dwsbbm;
    size_t rows;
  };
  // Filters add up. S1 and J2 both exist but not in one registration, so together they give no
  // row; the quote is searched for as plain text.
  for (const TFilter& f : {TFilter{"S1", "", "", 15}, TFilter{"", "J2", "", 10}, TFilter{"", "", "U2", 10},
                           TFilter{"S1", "J2", "", 0}, TFilter{"O'Neil", "", "", 0}}) {
    ASSERT_TRUE(service->getData("D1", list, error, -1, 0, f.swjg, f.sbjbjg, f.dwsbbm)) << error;
    EXPECT_EQ(list.size(), f.rows) << f.swjg << "/" << f.sbjbjg << "/" << f.dwsbbm;
  }
  TCodeList offices;
  ASSERT_TRUE(service->getSwjgData("D1", offices, error, "Y"));
  EXPECT_EQ(offices, (TCodeList{"S1", "S2"}));
}

// ---- Government and public institutions ----

TEST_F(CompanyTest, GovernmentInstitutionRuleFile) {
  const fs::path file = g_m7 / "Dictionary" / "机关事业单位险种代码列表.dat";
  // The removal gives no error when the file is already absent, so the test starts the same way in
  // both cases.
  fs::remove(file);
  const auto Employer = [](const std::string& djxh, const std::string& zsxm, const std::string& zspm) {
    InsertItem(djxh, "S1", "J1", "U1", zsxm, zspm, "Z");
  };
  // E1 lies inside the range 30001..30009, E2 just above it, and E3 equals the single entry. E4
  // fails on zsxmdm but its a1 matches A1. E5 is shorter and sorts before "30001", so it is
  // outside.
  Employer("E1", "30005", "P");
  Employer("E2", "30010", "P");
  Employer("E3", "10010", "P");
  Employer("E4", "99999", "a1");
  Employer("E5", "3000", "P");

  // Without the file: false and one log line.
  size_t mark = LogText().size();
  EXPECT_FALSE(Company()->IsJgsydw("E1"));
  // One line in all: the failure is logged once and not again by the layers above.
  EXPECT_EQ(Occurrences(LogText().substr(mark), "[异常]TDwcbxxDaoImpl.IsJgsydw：["), 1u);

  {
    std::ofstream out(file, std::ios::binary);
    // The comment line, the CRLF endings and the space after the comma are part of the test;
    // binary mode writes them unchanged.
    out << "# rules\r\nzsxmdm=30001..30009, 10010\r\nzspmdm=A1\r\n";
  }
  struct TCase {
    const char* djxh;
    bool expected;
  };
  // The same call for E1 was false a moment ago, so a missing file is not remembered. An employer
  // without items gives false.
  for (const TCase& c : {TCase{"E1", true}, TCase{"E2", false}, TCase{"E3", true}, TCase{"E4", true},
                         TCase{"E5", false}, TCase{"nobody", false}})
    EXPECT_EQ(Company()->IsJgsydw(c.djxh), c.expected) << c.djxh;

  EXPECT_TRUE(declservice::MatchesCodeList("ab5", {"AB1..AB9"}));
  // The two letters match the start of both bounds, but as text "ab" sorts before "AB1".
  EXPECT_FALSE(declservice::MatchesCodeList("ab", {"AB1..AB9"}));
  // An empty list matches nothing, not even an empty code.
  EXPECT_FALSE(declservice::MatchesCodeList("", {}));
}

// Reads the staged folder itself and not the copy that the rule-file test overwrites, and needs no
// database, so it does without the fixture.
TEST(CompanyInstallation, TheDemoRuleFileMatchesNoneOfTheDemoUnitsItems) {
  win::TStringList rules;
  ASSERT_TRUE(rules.LoadFromFile(std::string(CORVELL_STAGE_DIR) +
                                 "/AppModules/DUNLIN/M7/Dictionary/机关事业单位险种代码列表.dat"));
  std::vector<std::string> items, subItems;
  const json seed = json::parse(TAuthorityPeer::DemoSeed());
  const auto Split = [](const std::string& value) {
    std::vector<std::string> out;
    std::string entry;
    // The comma added at the end closes the last entry, which would otherwise be lost.
    for (char c : value + ",") {
      if (c == ',' || c == ' ') {
        // Two separators in a row give no empty entry: "a, b" splits into "a" and "b".
        if (!entry.empty()) out.push_back(entry);
        entry.clear();
      } else {
        entry += c;
      }
    }
    return out;
  };
  items = Split(rules.Values("zsxmdm"));
  subItems = Split(rules.Values("zspmdm"));
  // With no entries read from the file, the checks below would pass without testing anything.
  EXPECT_FALSE(items.empty());
  for (const json& r : seed["registrations"])
    for (const json& item : r["items"]) {
      // Both levels are checked, since a match on either one is enough to class an employer as
      // such an institution.
      EXPECT_FALSE(declservice::MatchesCodeList(item["zsxmDm"].get<std::string>(), items));
      EXPECT_FALSE(declservice::MatchesCodeList(item["zspmDm"].get<std::string>(), subItems));
    }
}

// ---- Export ----

TEST_F(CompanyTest, ExportWritesTheRowsWithTheirNames) {
  // The rules of the demo office give the names.
  {
    // The file name starts with the office code that is passed to LoadGzwj. The inner block closes
    // the stream, so the text is on disk before it is loaded.
    std::ofstream out(g_m7 / "Dictionary" / (std::string(kOffice) + "_规则文件.dat"), std::ios::binary);
    out << json::parse(TAuthorityPeer::DemoSeed())["rules"].dump();
  }
  Ref<declservice::IDictMgr> manager;
  declservice::GetDictMgr(manager);
  manager->LoadGzwj(kOffice);

  const fs::path file = fs::path(g_sandbox->Folder()) / "单位参保信息.xlsx";
  {
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "参保信息");
    const char* heads[] = {"序号", "险种", "品目", "子目", "开始", "终止", "状态", "类别",
                           "注册类型", "行业", "单位编码", "经办机构", "税务机关"};
    // The headings fill row 0 of the 13 columns, the part of the template that the export must
    // leave alone.
    for (int c = 0; c < 13; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), heads[c], nullptr);
    // The library writes the file on closing, so there is no template to open before this call.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  }

  declservice::TDwcbxxEntity a;
  a.zsxmdm = "10212";
  a.zspmdm = "102121000";
  a.zszmdm = "102121001";
  a.ksjfyf = "2018-03";
  a.tzjfyf = "9999-12";
  a.dwcbjfztMc = "正常缴费";
  a.dwcbtslbMc = "特殊";
  a.djzclxDm = "159";
  a.sshyDm = "6510";
  a.dwsbbm = "320100000001";
  a.sbjbjgdm = "32010000";
  a.swjgdm = "13201000000";
  // Starts as a copy of a, so the names that are equal in both rows come from equal codes.
  declservice::TDwcbxxEntity b = a;
  b.zsxmdm = "10213";
  b.zspmdm = "102131000";
  b.zszmdm = "102131001";
  // A code that the dictionary does not hold must give a blank cell and not stop the export.
  b.sbjbjgdm = "unknown";

  Ref<IDwcbxxService> service = ListService();
  std::string error = "unset";
  // error starts as "unset", so finding it empty afterwards shows that the export cleared it.
  ASSERT_TRUE(service->exportData(file.string(), {a, b}, error)) << error;
  EXPECT_EQ(error, "");

  workbook::TWorkbook book;
  // Opened again from disk by a separate object, so the cells read below are the saved ones.
  book.Open(file.string());
  workbook::TWorksheet& sheet = book.Sheet(0);
  const auto Row = [&](int row) {
    std::vector<std::string> cells;
    for (int col = 0; col < 13; ++col) cells.push_back(sheet.CellText(col, row));
    return cells;
  };
  EXPECT_EQ(sheet.CellText(0, 0), "序号");
  // The three item names come from paths of one, two and three codes, while months, states and the
  // unit number are copied as they are.
  EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "基本养老保险费", "企业职工基本养老保险", "单位缴纳", "2018-03",
                                              "9999-12", "正常缴费", "特殊", "其他有限责任公司", "软件开发",
                                              "320100000001", "示范市社会保险经办中心", "示范市税务局"}));
  EXPECT_EQ(Row(2), (std::vector<std::string>{"2", "基本医疗保险费", "职工基本医疗保险", "单位缴纳", "2018-03",
                                              "9999-12", "正常缴费", "特殊", "其他有限责任公司", "软件开发",
                                              "320100000001", "", "示范市税务局"}));

  // A file that is not there: the workbook's message.
  EXPECT_FALSE(service->exportData((fs::path(g_sandbox->Folder()) / "none.xlsx").string(), {a}, error));
  // The workbook's exception comes back as false with its text, and does not leave the service.
  EXPECT_NE(error.find("文件不存在"), std::string::npos) << error;
}

}  // namespace
