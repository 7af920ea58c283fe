// The employee service against the authority peer through the real network component, on
// a keyed test database and a copy of the client folder: the downloads' replies, a page
// the tables refuse, incremental downloads, the asynchronous starts with their completion
// tasks and notices, a company switch during a download, a second start, and the exports.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "authority/peer.h"
#include "declservice/testing/authoritybed.h"
#include "baseservice/asynccalls.h"
#include "baseservice/businessobject.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/bgtaskimpl.h"
#include "declservice/commutils.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/employee.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/employeeserviceimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "declservice/sysparam.h"
#include "declservice/sysparamimpl.h"
#include "sorrel/testing/declfolder.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "views/StaffNotices.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/window.h"
#include "workbook/workbook.h"

// The test program links the module runtime: its own protocol exports.
extern "C" void ServicesFinal_50F165E61988();

namespace {

using declservice::IEmployeeService;
using declservice::IEmployeeUpdateInfo;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::Ref;
namespace fs = std::filesystem;
namespace iid = declservice::iid;

constexpr const char* kA = "10113200000000000001";  // the peer's employer
constexpr const char* kB = "10113200000000000099";  // another employer of the client
// A request is posted to the first path and its reply is fetched by polling the one ending in
// "/jg". Tests count pages by the bodies on the first and place prepared replies on the second.
constexpr const char* kPath0003 = "/dkdj/rw/0003";
constexpr const char* kPoll0003 = "/dkdj/rw/0003/jg";
constexpr const char* kPath0006 = "/dkdj/rw/0006";
constexpr const char* kOffice = "13201000000";

// Both pointers are borrowed from g_bed, which sets up and tears down what they point to. They are
// filled after its SetUp and emptied after its TearDown.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
TAuthorityPeer* g_peer = nullptr;
declservice::testing::TAuthorityBed g_bed;
fs::path g_m7;

// The staff tables' data-access object with a fault on demand: clearing answers false
// without a text, or clearing or storing a page throws an exception without a text;
// without a fault every call goes to the real object.
enum class TDaoFault { None, ClearFails, ClearThrows, StaffPageThrows, BasePageThrows };
// Atomic because the test's thread sets it while a download's worker thread may read it.
std::atomic<TDaoFault> g_daoFault{TDaoFault::None};

class TFaultyEmployeeDao final
    : public baseservice::TImplements<baseservice::TBusinessObject, declservice::IEmployeeDao> {
 public:
  TFaultyEmployeeDao() {
    // The real object is created straight from its class. Asking for IEmployeeDao by its IID would
    // lead back to this wrapper, since the table below registers the wrapper under that IID.
    const Ref<sorrel::IInterface> object = Ref<sorrel::IInterface>::Adopt(declservice::EmployeeDaoServiceClass.create());
    real_ = sorrel::QueryAs<declservice::IEmployeeDao>(object);
    if (!real_) throw std::runtime_error("no employee data-access object");
  }
  bool getData(std::string_view djxh, declservice::TYgcbxxList& list, std::string& error, int32_t pageNo,
               int32_t pageSize, std::string_view zjlx, std::string_view zjhm, std::string_view xm, int32_t jfzt,
               std::string_view dwsbbm) override {
    return real_->getData(djxh, list, error, pageNo, pageSize, zjlx, zjhm, xm, jfzt, dwsbbm);
  }
  bool GetRyCounts(std::string_view djxh, int32_t& total, int32_t& paying, int32_t& stopped,
                   std::string& error) override {
    return real_->GetRyCounts(djxh, total, paying, stopped, error);
  }
  bool addOrUpdateYgcbxx(std::string_view djxh, std::string_view xml, int32_t& added, int32_t& changed,
                         std::string& error, bool firstLoad) override {
    // The exception carries an empty text, so the caller has nothing to pass on and must supply a
    // text of its own. It is thrown before the call is forwarded, so the page leaves no rows.
    if (g_daoFault == TDaoFault::StaffPageThrows) throw std::runtime_error("");
    return real_->addOrUpdateYgcbxx(djxh, xml, added, changed, error, firstLoad);
  }
  bool addOrUpdateYgjfjs(std::string_view djxh, std::string_view xml, std::string& error, bool firstLoad) override {
    if (g_daoFault == TDaoFault::BasePageThrows) throw std::runtime_error("");
    return real_->addOrUpdateYgjfjs(djxh, xml, error, firstLoad);
  }
  bool getJfjscxData(std::string_view djxh, declservice::TYgjfjscxList& list, std::string& error, int32_t pageNo,
                     int32_t pageSize, std::string_view zjlx, std::string_view zjhm, std::string_view xm) override {
    return real_->getJfjscxData(djxh, list, error, pageNo, pageSize, zjlx, zjhm, xm);
  }
  int32_t GetYgzs(std::string_view djxh) override { return real_->GetYgzs(djxh); }
  bool GetRyxxByGrsbbm(std::string_view djxh, declservice::TYgcbxxEntity& entity, std::string_view grsbbm,
                       std::string_view sbjbjgdm, std::string& error) override {
    return real_->GetRyxxByGrsbbm(djxh, entity, grsbbm, sbjbjgdm, error);
  }
  void UpdateRyJfgz(std::string_view djxh) override { real_->UpdateRyJfgz(djxh); }
  bool clearRyxx(std::string_view djxh, std::string& error) override {
    if (g_daoFault == TDaoFault::ClearFails) {
      // The text is emptied as well, so the caller gets false and no reason.
      error.clear();
      return false;
    }
    if (g_daoFault == TDaoFault::ClearThrows) throw std::runtime_error("");
    return real_->clearRyxx(djxh, error);
  }

 private:
  Ref<declservice::IEmployeeDao> real_;
};

constexpr sorrel::TGUID kFaultyDaoIids[] = {declservice::IEmployeeDao::IID, baseservice::IBusinessObject::IID};
const sorrel::ServiceClass FaultyEmployeeDaoClass{
    "TFaultyEmployeeDao", &baseservice::CreateBusinessObject<TFaultyEmployeeDao>, kFaultyDaoIids};

struct TRow {
  sorrel::TGUID iid;
  const sorrel::ServiceClass* serviceClass;
};
// Which class answers for which interface during these tests. IEmployeeDao is the row that departs
// from the module's own classes: it names the wrapper, which lets a test break the staff tables
// under an otherwise real service.
const TRow kServices[] = {
    {baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {iid::ISysParamIntf, &declservice::SysParamServiceClass},
    {iid::ISysParamDao, &declservice::SysParamDaoServiceClass},
    {iid::IEmployeeDao, &FaultyEmployeeDaoClass},
    {iid::IEmployeeService, &declservice::EmployeeServiceClass},
    {iid::IBgTaskService, &declservice::BgTaskServiceClass},
    {iid::IDictMgr, &declservice::DictMgrServiceClass},
};

// The local text for E001. A reply with that code must show this text and not the one the server
// sent along.
const char* kMessages = R"({"xjxx":[{"code":"E001","message":"密码不正确"}],"hxxx":[]})";

// The demo employer with a fifth employee (a copy of the first under new numbers).
std::string FiveEmployeeSeed() {
  // With four employees in the demo seed the loop runs once with n = "5" and adds 新员工5 under djxh
  // 20113200000000000095. Other tests rely on that name and on this employee coming last.
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  json& employees = seed["employees"];
  while (employees.size() < 5) {
    // A copy, so the changes below leave the first employee as it is.
    json e = employees[0];
    const std::string n = std::to_string(employees.size() + 1);
    e["djxh"] = "2011320000000000009" + n;
    e["xm"] = "新员工" + n;
    e["sfzjhm"] = "32010219900101009" + n;
    e["jfrsbh"] = e["sfzjhm"];
    for (json& r : e["registrations"]) {
      r["ygsbbm"] = "32010000009" + n;
      int k = 0;
      // Items are numbered from 1 within a registration: for n = "5" the first becomes "C0951",
      // the second "C0952".
      for (json& item : r["items"]) item["cbxzId"] = "C09" + n + std::to_string(++k);
    }
    employees.push_back(e);
  }
  return seed.dump();
}

void Pump() { QCoreApplication::processEvents(); }

// Runs the GUI thread's events until the condition holds (at most a minute).
bool WaitUntil(const std::function<bool()>& done) {
  // The steady clock does not jump when the system time is changed. The condition is tested before
  // the deadline, so one that already holds returns true without running any events.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Events must run between the checks: a thread that only slept would not deliver what is
    // queued for its own objects, and a condition waiting for a notice could not come true.
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class ServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "dunwick_employeeservice_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    sim::authority::TPeerConfig config;
    config.seedJson = FiveEmployeeSeed();
    std::string error;
    ASSERT_TRUE(g_bed.SetUp("dunwick_empsvc", declservice::testing::ServiceRows(kServices), kMessages, config, error)) << error;
    g_sandbox = g_bed.sandbox;
    g_peer = g_bed.peer;
    g_m7 = g_bed.m7;
  }

  void TearDown() override {
    // The task service is stopped first, then the asynchronous calls are ended, and the bed goes
    // last because both may still use its database and peer. The catch lets the later steps run
    // even when the task service cannot be obtained.
    try {
      Ref<declservice::IBgTaskService> tasks;
      declservice::GetBgTaskService(tasks);
      tasks->Stop();
    } catch (...) {
    }
    baseservice::FreeAsyncCallsHelper();
    g_bed.TearDown();
    g_sandbox = nullptr;
    g_peer = nullptr;
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ServiceEnvironment());

Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

void Exec(const std::string& sql) { ASSERT_TRUE(Db()->ExecSQL(sql, {})) << sql << ": " << Db()->LastError(); }

// Reads one column as texts. The query has to name that column v, because the field is looked up
// by this name.
std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {}) {
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  if (!Db()->OpenQuery(sql, values, rows)) {
    // Records the failure without ASSERT, which a function with a return value cannot use, and
    // gives back an empty list.
    ADD_FAILURE() << sql << ": " << Db()->LastError();
    return out;
  }
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> field;
  // Fetched once before the loop; the same field object then gives the value of whichever row the
  // record set stands on.
  fields->FieldByName("v", field);
  for (; !rows->Eof(); rows->Next()) out.push_back(field->AsString());
  return out;
}

// Gives -1 when the query failed, so that a failure cannot pass for an empty table. Without a
// second argument it counts the rows of employer kA.
int Count(const std::string& table, const std::string& djxh = kA) {
  const auto v = Column("SELECT count(*) AS v FROM " + table + " WHERE djxh = ?", {djxh});
  return v.empty() ? -1 : std::stoi(v[0]);
}

// Reads a stored marker for the employer named in the call, whichever employer is current. An
// empty text stands for a marker that was not stored.
std::string Marker(const std::string& djxh, const std::string& key) {
  Ref<declservice::ISysParamDao> dao;
  declservice::GetSysParamDao(dao);
  std::string value;
  dao->getData(djxh, key, value);
  return value;
}

Ref<IEmployeeService> Service() {
  Ref<IEmployeeService> service;
  declservice::GetEmployeeService(service);
  return service;
}

// Gives the one update info that the downloads write to and the tests read. Its state outlives a
// test, so the fixture resets it before each one.
Ref<IEmployeeUpdateInfo> Info() {
  Ref<IEmployeeUpdateInfo> info;
  Service()->GetUpdateInfo(info);
  return info;
}

Ref<baseservice::IDataVO> Bag() {
  Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  Ref<baseservice::IDataVO> bag;
  params->GetGlobalParams(bag);
  return bag;
}

// The JSON bodies the peer received on a path, members in their order.
std::vector<nlohmann::ordered_json> Bodies(const std::string& path) {
  std::vector<nlohmann::ordered_json> out;
  for (const std::string& b : g_peer->Bodies(path)) out.push_back(nlohmann::ordered_json::parse(b));
  return out;
}

// Cursors travel as JSON texts but have to be compared as numbers: as texts "10" would come before
// "9".
long Number(const nlohmann::ordered_json& text) { return std::stol(text.get<std::string>()); }

// The connection closed on the request and on the transport's second attempt.
void CloseTwice(const char* code) {
  TCodeScript close;
  close.kind = TScriptKind::Close;
  // Queued twice because the transport tries again after a closed connection. With one script the
  // second attempt would get a normal answer and the download would succeed.
  g_peer->AddScript(code, close);
  g_peer->AddScript(code, close);
}

// A window that counts WM_STAFF_DATA_UPDATED.
class TRecorder {
 public:
  // Creates the window and puts its handle in the global parameters under the given key, where a
  // download looks for the window to notify. The callback captures this object, so the recorder
  // must live as long as the window.
  explicit TRecorder(const char* bagKey) : key_(bagKey) {
    hwnd_ = win::AllocateHWnd([this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) {
      if (msg == declservice::WM_STAFF_DATA_UPDATED && w == 0 && l == 0) ++count_;
      return win::LRESULT{0};
    });
    Bag()->SetVariant(key_, baseservice::TVariant(static_cast<int64_t>(hwnd_)));
  }
  ~TRecorder() {
    // The handle is taken out of the parameters before the window goes, so that a late notice
    // finds 0 there and not a dead handle.
    Bag()->SetVariant(key_, baseservice::TVariant(int64_t{0}));
    win::DeallocateHWnd(hwnd_);
  }
  int Count() const { return count_; }
  // Counts from the recorder's construction, not from the previous wait: after WaitFor(2), two
  // further notices need WaitFor(4).
  bool WaitFor(int n) const {
    return WaitUntil([&] { return count_ >= n; });
  }

 private:
  std::string key_;
  win::HWND hwnd_ = 0;
  std::atomic<int> count_{0};
};

class EmployeeServiceTest : public ::testing::Test {
 protected:
  // Puts back whatever an earlier test may have changed in the shared peer, parameters and update
  // info. Cleared tables also mean no stored markers, so the first download of a test begins from
  // the start.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    g_peer->SetBehaviour(sim::authority::TBehaviour::Answer);
    g_peer->ClearScripts();
    g_peer->ClearReceived();
    // Five employees at two a page make three pages of 2, 2 and 1. The tests that expect three
    // request bodies depend on this.
    g_peer->SetPageSize(2);
    g_peer->SetAnswerDelay(kPath0003, 0);
    g_daoFault = TDaoFault::None;
    Ref<declservice::ISysParamIntf> params;
    declservice::GetSysParamIntf(params);
    // One test switches the current employer, so it is set to kA again here.
    params->SetDjxh(kA);
    Info()->Reset();
    Bag()->SetBoolean("ygcbxx_cleard", false);
    Ref<declservice::IBgTaskService> tasks;
    declservice::GetBgTaskService(tasks);
    // One test stops the task service; without a start here the completion tasks of later tests
    // would not run.
    tasks->Start();
  }
  void TearDown() override {
    g_peer->ClearScripts();
    g_peer->SetAnswerDelay(kPath0003, 0);
    // Let every started download end before the next case clears the tables.
    baseservice::FreeAsyncCallsHelper();
    // Reset only after the downloads have ended, or one still running would change to the real
    // object halfway.
    g_daoFault = TDaoFault::None;
  }

  // The direct calls: they return when the download is over and hand its text back in error, with
  // no window or completion task to wait for.
  static bool Staff(std::string& error) { return Service()->updateYgcbxx(kA, error); }
  static bool Bases(std::string& error) { return Service()->updateYgjfjs(kA, error); }
};

// ---- Downloads: the reply table ----

TEST_F(EmployeeServiceTest, FullDownloadPagesOnFromEachReplysCursor) {
  std::string error;
  ASSERT_TRUE(Staff(error)) << error;
  EXPECT_EQ(Count("sb_ryxxb"), 5);
  EXPECT_EQ(Info()->GetAddCount(), 5);
  EXPECT_EQ(Info()->GetUpdateCount(), 0);
  const auto bodies = Bodies(kPath0003);
  ASSERT_EQ(bodies.size(), 3u);
  // Empty gxsj and maxid ask for everything from the start, since no cursor is stored yet.
  EXPECT_EQ(bodies[0]["gxsj"], "");
  EXPECT_EQ(bodies[0]["maxid"], "");
  // Each page's reply cursor (the version of its last employee) goes with the next request.
  EXPECT_LT(Number(bodies[1]["maxid"]), Number(bodies[2]["maxid"]));
  // The last reply moves the stored cursor beyond the one sent with the third request, so a
  // following download starts after the last employee.
  EXPECT_LT(Number(bodies[2]["maxid"]), std::stol(Marker(kA, "ygcbxx_maxid")));
  EXPECT_NE(bodies[1]["gxsj"], "");
  for (const auto& b : bodies) {
    ASSERT_EQ(b.size(), 4u);
    // The order of the members can be checked because ordered_json keeps them as received; the
    // plain json type would sort them by name.
    auto it = b.begin();
    EXPECT_EQ(it.key(), "yblsh");
    EXPECT_EQ((++it).key(), "kjywrdjxh");
    EXPECT_EQ((++it).key(), "gxsj");
    EXPECT_EQ((++it).key(), "maxid");
    EXPECT_EQ(b["kjywrdjxh"], kA);
  }
  // Each page is a request of its own with a fresh yblsh, not a repeat of the first.
  EXPECT_NE(bodies[0]["yblsh"], bodies[1]["yblsh"]);
  const std::string cursor = Marker(kA, "ygcbxx_maxid");
  EXPECT_EQ(Marker(kA, "ygcbxx_xtgxsj"), win::FormatDateTime("yyyymmdd", win::Now()));

  // Nothing changed since: "20003" is a success that stores nothing.
  g_peer->ClearReceived();
  ASSERT_TRUE(Staff(error)) << error;
  EXPECT_EQ(Count("sb_ryxxb"), 5);
  ASSERT_EQ(Bodies(kPath0003).size(), 1u);
  EXPECT_EQ(Bodies(kPath0003)[0]["maxid"], cursor);
  // A reply without data leaves the cursor where it was, so nothing is skipped or fetched again
  // next time.
  EXPECT_EQ(Marker(kA, "ygcbxx_maxid"), cursor);
}

TEST_F(EmployeeServiceTest, BaseDownloadTakesOnlyTwentyThousandOneAsNothingNew) {
  std::string error;
  ASSERT_TRUE(Staff(error)) << error;
  ASSERT_TRUE(Bases(error)) << error;
  const int bases = Count("sb_rycbxmjfjsb");
  EXPECT_EQ(bases, Count("sb_rycbxmb"));  // every seeded item has its base
  EXPECT_TRUE(Info()->GetYgjfjsSuccess());
  ASSERT_TRUE(Bases(error)) << error;  // "20001"
  EXPECT_EQ(Count("sb_rycbxmjfjsb"), bases);
  // The employee download counts "20003" as a success, but for the bases it is a failure, and the
  // server's message becomes the error text. "20001" above is the code this download accepts as
  // nothing new.
  TCodeScript nothing;
  nothing.kind = TScriptKind::BusinessCode;
  nothing.code = "20003";
  nothing.message = "没有需要更新的数据";
  g_peer->AddScript("0006", nothing);
  EXPECT_FALSE(Bases(error));
  EXPECT_EQ(error, "没有需要更新的数据");
  EXPECT_FALSE(Info()->GetYgjfjsSuccess());
  EXPECT_EQ(Info()->GetYgjfjsErrorText(), "没有需要更新的数据");
  EXPECT_EQ(Count("sb_rycbxmjfjsb"), bases);
}

TEST_F(EmployeeServiceTest, NullReplyCursorIsTakenFromThePage) {
  const std::string page =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><gxsj>2026-12-01 10:00:00</gxsj><maxid>7</maxid>"
      "<ygDjxxList></ygDjxxList></taxML>";
  // "88888" announces further pages, so a second request must follow. Here gxsj is the four-letter
  // text "null"; the next request has to take the time from the gxsj element inside the page
  // instead of sending "null" on.
  const std::string first = json{{"code", "88888"},
                                 {"message", "还有后续数据"},
                                 {"data", declservice::TCommUtils::EncodeData(page)},
                                 {"maxid", "7"},
                                 {"gxsj", "null"}}
                                .dump();
  const std::string last = json{{"code", "20003"}, {"message", "无"}, {"data", nullptr}}.dump();
  // One answer for each of the two requests: the first brings the page, the second ends the
  // download with "20003".
  g_peer->SetAnswers(kPoll0003, {TAuthorityPeer::ReadyAnswer(first), TAuthorityPeer::ReadyAnswer(last)});
  std::string error;
  // The result is kept and checked only after the prepared answers are removed. A failed ASSERT
  // before that would leave them in place, and SetUp does not call SetAnswers.
  const bool ok = Staff(error);
  g_peer->SetAnswers(kPoll0003, {});
  ASSERT_TRUE(ok) << error;
  const auto bodies = Bodies(kPath0003);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1]["gxsj"], "2026-12-01 10:00:00");
  EXPECT_EQ(bodies[1]["maxid"], "7");
}

TEST_F(EmployeeServiceTest, FailedRepliesGiveTheirTexts) {
  struct TCase {
    const char* name;
    std::function<void()> arrange;
    std::string expected;  // "" : the dispatcher's own, not empty
  };
  auto script = [](TScriptKind kind, int polls, const char* code, const char* message) {
    TCodeScript s;
    s.kind = kind;
    s.polls = polls;
    s.code = code;
    s.message = message;
    g_peer->AddScript("0003", s);
  };
  auto poll = [](const std::string& data) { g_peer->SetAnswers(kPoll0003, {TAuthorityPeer::ReadyAnswer(data)}); };
  const TCase cases[] = {
      {"poll answers an envelope error code", [&] { script(TScriptKind::NotReady, 1, "E001", "服务器的话"); },
       "[E001]密码不正确"},
      {"data not JSON", [&] { poll(R"("<html>服务暂不可用</html>")"); }, "未知错误"},
      {"business code, empty message", [&] { poll(R"({"code":"99999","message":""})"); }, "未知错误"},
      {"business code with message", [&] { poll(R"({"code":"99999","message":"单位不存在"})"); }, "单位不存在"},
      {"closed connection", [] { CloseTwice("0003"); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the case before may have left unused, so that each case meets only its own reply.
    g_peer->ClearScripts();
    c.arrange();
    std::string error;
    EXPECT_FALSE(Staff(error));
    g_peer->SetAnswers(kPoll0003, {});
    // A closed connection gets its text from below the service, so the exact words are left open.
    // It must not be empty, nor the generic text used for unreadable replies.
    if (c.expected.empty()) {
      EXPECT_FALSE(error.empty());
      EXPECT_NE(error, "未知错误");
    } else {
      EXPECT_EQ(error, c.expected);
    }
    EXPECT_EQ(Count("sb_ryxxb"), 0);
  }
}

TEST_F(EmployeeServiceTest, RefusedPageKeepsEarlierPagesAndTheCursorAtIt) {
  // 新员工5 is the last employee and sits alone on the third page. Pages one and two are stored,
  // which leaves four employees, and the refusal strikes the third.
  Exec("CREATE TRIGGER refuse_fifth BEFORE INSERT ON sb_ryxxb WHEN NEW.xm = '新员工5' "
       "BEGIN SELECT RAISE(ABORT, 'fifth refused'); END");
  std::string error;
  const bool ok = Staff(error);
  // Dropped before anything is checked, because the second download below has to be able to store
  // the same employee.
  Exec("DROP TRIGGER refuse_fifth");
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("fifth refused"), std::string::npos) << error;
  EXPECT_EQ(Count("sb_ryxxb"), 4);
  const auto bodies = Bodies(kPath0003);
  ASSERT_EQ(bodies.size(), 3u);
  // The cursor sent for the third page is also the one stored afterwards: it moves on only when a
  // page has been stored. Moving it earlier would lose 新员工5 for good.
  const std::string failedAt = bodies[2]["maxid"];
  EXPECT_EQ(Marker(kA, "ygcbxx_maxid"), failedAt);
  // The next download resumes at the refused page.
  g_peer->ClearReceived();
  ASSERT_TRUE(Staff(error)) << error;
  EXPECT_EQ(Count("sb_ryxxb"), 5);
  ASSERT_EQ(Bodies(kPath0003).size(), 1u);
  EXPECT_EQ(Bodies(kPath0003)[0]["maxid"], failedAt);
}

TEST_F(EmployeeServiceTest, IncrementalDownloadUpdatesTheChangedEmployeeOnly) {
  std::string error;
  ASSERT_TRUE(Staff(error)) << error;
  ASSERT_TRUE(Bases(error)) << error;
  const int staff = Count("sb_ryxxb"), regs = Count("sb_rycbjgxxb"), items = Count("sb_rycbxmb"),
            bases = Count("sb_rycbxmjfjsb");
  const std::string cursor = Marker(kA, "ygcbxx_maxid");
  // A changed wage puts this employee beyond the stored cursor, so the next request returns this
  // one and leaves the other four out.
  ASSERT_TRUE(g_peer->SetEmployeeWage("20113200000000000011", "7777.00"));
  g_peer->ClearReceived();
  // Clears the counts of the first download, so that 0 added and 1 changed describe the second
  // alone.
  Info()->Reset();
  ASSERT_TRUE(Staff(error)) << error;
  ASSERT_TRUE(Bases(error)) << error;
  ASSERT_EQ(Bodies(kPath0003).size(), 1u);
  EXPECT_EQ(Bodies(kPath0003)[0]["maxid"], cursor);
  EXPECT_EQ(Info()->GetAddCount(), 0);
  EXPECT_EQ(Info()->GetUpdateCount(), 1);
  // The counts in all four tables stay the same: the changed employee's rows are replaced, not
  // added beside the old ones.
  EXPECT_EQ(Count("sb_ryxxb"), staff);
  EXPECT_EQ(Count("sb_rycbjgxxb"), regs);
  EXPECT_EQ(Count("sb_rycbxmb"), items);
  EXPECT_EQ(Count("sb_rycbxmjfjsb"), bases);
  const auto wages = Column("SELECT DISTINCT jfgz AS v FROM sb_rycbxmb WHERE rydjxh = '20113200000000000011'");
  // DISTINCT gives a single row only when all items of this employee carry the same wage, so
  // together with the next line it proves that each of them was updated.
  ASSERT_EQ(wages.size(), 1u);
  EXPECT_EQ(wages[0], "7777.00");
}

// ---- Asynchronous downloads and their completion tasks ----

TEST_F(EmployeeServiceTest, AsynchronousEmployeeDownloadReloadsOnceAndCompletes) {
  // Rows of an earlier download that the full reload clears.
  Exec(std::string("INSERT INTO sb_ryxxb (djxh, rydjxh, xm) VALUES ('") + kA + "', 'OLD', '旧员工')");
  TRecorder view("ygcbxx_handle");
  TRecorder home("homepage_handle");
  // No marker of an earlier full download is stored for kA, so this start clears the employer's
  // rows and loads everything.
  Service()->StartUpdateYgcbxx(kA);
  ASSERT_TRUE(home.WaitFor(1));
  ASSERT_TRUE(view.WaitFor(2));  // the worker's notice and the completion task's
  EXPECT_TRUE(Info()->GetSuccess()) << Info()->GetErrorText();
  EXPECT_TRUE(Info()->GetYgcbxxDone());
  EXPECT_EQ(Info()->GetAddCount(), 5);
  // The default is false here and true in the check after the second start, so a flag that was not
  // written fails both times.
  EXPECT_TRUE(Bag()->GetBoolean("ygcbxx_cleard", false));
  EXPECT_EQ(Bag()->GetString("ygcbxx_update_djxh", ""), kA);
  EXPECT_EQ(Count("sb_ryxxb"), 5);
  EXPECT_TRUE(Column("SELECT xm AS v FROM sb_ryxxb WHERE rydjxh = 'OLD'").empty());
  // Records that a full download has been completed; the next start finds it and fetches only the
  // changes.
  EXPECT_EQ(Marker(kA, "ygcbxx_qlgx"), "y");
  // Written by the completion task, not by the download itself.
  EXPECT_EQ(Marker(kA, "ygcbxx_updated"), "1");
  // Each registration holds the highest wage of its items.
  EXPECT_TRUE(Column("SELECT rydjxh AS v FROM sb_rycbjgxxb j WHERE djxh = ? AND (jfgz IS NULL OR jfgz <> "
                     "(SELECT printf('%.2f', max(CAST(m.jfgz AS REAL))) FROM sb_rycbxmb m WHERE m.djxh = j.djxh AND "
                     "m.rydjxh = j.rydjxh AND m.sbjbjgdm = j.sbjbjgdm AND m.dwsbbm = j.dwsbbm))",
                     {std::string(kA)})
                  .empty());
  // Gives the check above its weight: with no registrations at all, that query would find nothing
  // wrong either.
  EXPECT_EQ(Count("sb_rycbjgxxb"), 5);
  const std::string cursor = Marker(kA, "ygcbxx_maxid");

  // The next start is incremental.
  Info()->Reset();
  g_peer->ClearReceived();
  Service()->StartUpdateYgcbxx(kA);
  ASSERT_TRUE(view.WaitFor(4));
  EXPECT_TRUE(Info()->GetSuccess());
  EXPECT_FALSE(Bag()->GetBoolean("ygcbxx_cleard", true));
  EXPECT_EQ(Count("sb_ryxxb"), 5);
  ASSERT_EQ(Bodies(kPath0003).size(), 1u);
  EXPECT_EQ(Bodies(kPath0003)[0]["maxid"], cursor);
}

TEST_F(EmployeeServiceTest, CompanySwitchDuringADownloadMovesOnlyItsEmployersMarkers) {
  Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  // Recognisable values for the other employer. If the running download stored its cursor under
  // the current employer instead of its own, these would be overwritten.
  params->SetDjxhValue(kB, "ygcbxx_gxsj", "B-G");
  params->SetDjxhValue(kB, "ygcbxx_maxid", "B-M");
  // The delay keeps the download running long enough for the switch to fall between its pages.
  g_peer->SetAnswerDelay(kPath0003, 300);
  TRecorder view("ygcbxx_handle");
  Service()->StartUpdateYgcbxx(kA);
  // A stored cursor means that the first page is in the tables and later ones are still to come.
  ASSERT_TRUE(WaitUntil([] { return !Marker(kA, "ygcbxx_maxid").empty(); }));
  params->SetDjxh(kB);  // the user switches company while page 2 is under way
  ASSERT_TRUE(view.WaitFor(1));
  EXPECT_TRUE(Info()->GetSuccess()) << Info()->GetErrorText();
  ASSERT_EQ(Bodies(kPath0003).size(), 3u);
  EXPECT_EQ(Count("sb_ryxxb"), 5);
  // A's cursor stands at its last page: the next request finds nothing new.
  g_peer->SetAnswerDelay(kPath0003, 0);
  g_peer->ClearReceived();
  std::string error;
  // The call names kA although kB is current, so it must use the markers of the employer it was
  // given. One request with nothing new proves the cursor was kept for kA.
  ASSERT_TRUE(Staff(error)) << error;
  ASSERT_EQ(Bodies(kPath0003).size(), 1u);
  EXPECT_EQ(Bodies(kPath0003)[0]["maxid"], Marker(kA, "ygcbxx_maxid"));
  EXPECT_EQ(Count("sb_ryxxb"), 5);
  // Switched back before the last checks, which name kB explicitly and so do not depend on the
  // current employer.
  params->SetDjxh(kA);
  EXPECT_EQ(Marker(kB, "ygcbxx_gxsj"), "B-G");
  EXPECT_EQ(Marker(kB, "ygcbxx_maxid"), "B-M");
  EXPECT_EQ(Marker(kB, "ygcbxx_qlgx"), "");
  EXPECT_EQ(Marker(kB, "ygcbxx_xtgxsj"), "");
  EXPECT_EQ(Count("sb_ryxxb", kB), 0);
}

TEST_F(EmployeeServiceTest, SecondStartDuringADownloadStartsNothing) {
  // Slow answers make sure that the first download is still running when the second start comes.
  g_peer->SetAnswerDelay(kPath0003, 200);
  TRecorder view("ygcbxx_handle");
  Service()->StartUpdateYgcbxx(kA);
  Service()->StartUpdateYgcbxx(kA);
  ASSERT_TRUE(view.WaitFor(2));
  // Waits for any download still under way before the bodies are counted. A second one would show
  // as more than three requests or as another empty cursor.
  baseservice::FreeAsyncCallsHelper();
  const auto bodies = Bodies(kPath0003);
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0]["maxid"], "");
  EXPECT_LT(Number(bodies[1]["maxid"]), Number(bodies[2]["maxid"]));
  EXPECT_EQ(Count("sb_ryxxb"), 5);
}

TEST_F(EmployeeServiceTest, FailedBaseDownloadStillCompletes) {
  // Both attempts at the request are cut off, so the download fails. Its completion task must run
  // all the same, or a window waiting for the end would wait on.
  CloseTwice("0006");
  TRecorder view("ygjfjscx_handle");
  Service()->StartUpdateYgjfjs(kA);
  ASSERT_TRUE(view.WaitFor(2));  // the worker's notice and the completion task's
  EXPECT_FALSE(Info()->GetYgjfjsSuccess());
  EXPECT_FALSE(Info()->GetYgjfjsErrorText().empty());
  EXPECT_TRUE(Info()->GetYgjfjsDone());
  // Says that the download has ended, not that it succeeded; the outcome is in the update info.
  EXPECT_EQ(Marker(kA, "ygjfjs_updated"), "1");
  EXPECT_EQ(Bag()->GetString("ygjfjs_update_djxh", ""), kA);
  Info()->Reset();
  EXPECT_TRUE(Info()->GetYgjfjsErrorText().empty());
}

TEST_F(EmployeeServiceTest, AFailureWithoutATextEndsTheWaitWithTheGenericText) {
  struct TCase {
    const char* name;
    TDaoFault fault;
    bool staff;
  };
  const TCase cases[] = {
      {"clearing answers false", TDaoFault::ClearFails, true},
      {"clearing throws", TDaoFault::ClearThrows, true},
      {"a staff page throws", TDaoFault::StaffPageThrows, true},
      {"a base page throws", TDaoFault::BasePageThrows, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the outcome of the case before, which could otherwise satisfy the checks below.
    Info()->Reset();
    g_daoFault = c.fault;
    // The two downloads notify windows under different keys, so the recorder has to listen under
    // the one that belongs to the case.
    TRecorder view(c.staff ? "ygcbxx_handle" : "ygjfjscx_handle");
    if (c.staff)
      Service()->StartUpdateYgcbxx(kA);
    else
      Service()->StartUpdateYgjfjs(kA);
    ASSERT_TRUE(view.WaitFor(1));
    // Every download of the case has ended (and the worker has told the window).
    baseservice::FreeAsyncCallsHelper();
    // Lifted only after the download has ended; lifting it earlier could let the call under test
    // reach the real object.
    g_daoFault = TDaoFault::None;
    if (c.staff) {
      EXPECT_FALSE(Info()->GetSuccess());
      EXPECT_EQ(Info()->GetErrorText(), declservice::SystemErrorText);
      // The windows decide by this function whether they may stop waiting, so a failure that came
      // without a text must still count as a known outcome.
      EXPECT_TRUE(dunmere::StaffOutcomeKnown(*Info()));
    } else {
      EXPECT_FALSE(Info()->GetYgjfjsSuccess());
      EXPECT_EQ(Info()->GetYgjfjsErrorText(), declservice::SystemErrorText);
      EXPECT_TRUE(dunmere::BasesOutcomeKnown(*Info()));
    }
    // The base download's completion task notices the window once more.
    if (!c.staff) {
      EXPECT_TRUE(view.WaitFor(2));
    }
  }
  // The direct call gives the same text.
  g_daoFault = TDaoFault::BasePageThrows;
  std::string error;
  EXPECT_FALSE(Bases(error));
  EXPECT_EQ(error, declservice::SystemErrorText);
}

// The process's thread ids. Threads of libraries (name resolution, the event loop) may end
// meanwhile, so a check asks for no new thread rather than for the same count.
std::set<std::string> ThreadIds() {
  // Linux lists each thread of the process as a folder in /proc/self/task, named by its id.
  std::set<std::string> ids;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) ids.insert(e.path().filename().string());
  return ids;
}

std::vector<std::string> NewThreads(const std::set<std::string>& before) {
  std::vector<std::string> added;
  for (const std::string& id : ThreadIds())
    if (!before.count(id)) added.push_back(id);
  return added;
}

TEST_F(EmployeeServiceTest, ModuleEndWaitsForTheDownloadAndJoinsTheTaskWorker) {
  // As in the module: the task service stops first among the final procedures; the
  // runtime has ended the module's asynchronous calls before them.
  baseservice::AddServiceFinalProc(&declservice::StopBgTaskService);
  Ref<declservice::IBgTaskService> tasks;
  declservice::GetBgTaskService(tasks);
  // The worker started by the fixture is stopped before the threads are noted. Otherwise its id
  // would be among the known ones, and a worker that was not joined could go unnoticed.
  tasks->Stop();
  baseservice::FreeAsyncCallsHelper();
  const std::set<std::string> before = ThreadIds();
  tasks->Start();
  g_peer->SetAnswerDelay(kPath0003, 200);
  Service()->StartUpdateYgcbxx(kA);
  // Holds on until the first request has arrived, so that the module's end falls into a running
  // download.
  ASSERT_TRUE(WaitUntil([] { return g_peer->Bodies(kPath0003).size() >= 1; }));
  ServicesFinal_50F165E61988();
  // A joined thread can stay listed for a moment after the join returns; one that was never
  // joined stays for good.
  EXPECT_TRUE(WaitUntil([&before] { return NewThreads(before).empty(); }));
  // All three pages were requested although the end came during the first: the running download is
  // waited for, not cut short.
  EXPECT_EQ(Bodies(kPath0003).size(), 3u);
  EXPECT_EQ(Count("sb_ryxxb"), 5);
  EXPECT_EQ(Marker(kA, "ygcbxx_qlgx"), "y");
  // The completion task the download queued either ran before the worker stopped or
  // stays queued and in the task file for the next start.
  EXPECT_EQ(win::TIniFile((g_m7 / "Task" / "TaskFile.ini").string()).ReadSections().size(),
            static_cast<size_t>(tasks->GetTaskCount()));
  // Exactly two outcomes are allowed: the task has run, with the marker "1" and an empty queue, or
  // it has not run and still waits in the queue.
  EXPECT_EQ(Marker(kA, "ygcbxx_updated") == "1", tasks->GetTaskCount() == 0);
}

// ---- Update info ----

TEST(EmployeeUpdateInfo, ResetKeepsTheExtraFlagAndReleaseNeverFrees) {
  // This test has no fixture and works on the same shared object as the others, so it has to put
  // back what Reset leaves alone.
  Ref<IEmployeeUpdateInfo> info = Info();
  info->SetAddCount(3);
  info->SetUpdateCount(4);
  info->SetSuccess(true);
  info->SetErrorText("x");
  info->SetYgcbxxDone(true);
  info->SetYgjfjsDone(true);
  info->SetExtraFlag(true);
  for (int i = 0; i < 5; ++i) info->Release();  // more releases than references
  info->Reset();
  EXPECT_EQ(info->GetAddCount(), 0);
  EXPECT_EQ(info->GetUpdateCount(), 0);
  EXPECT_FALSE(info->GetSuccess());
  EXPECT_EQ(info->GetErrorText(), "");
  EXPECT_FALSE(info->GetYgcbxxDone());
  EXPECT_FALSE(info->GetYgjfjsDone());
  EXPECT_TRUE(info->GetExtraFlag());
  info->SetExtraFlag(false);
  // Balances the five surplus releases above, so the shared object goes on with the count it had.
  for (int i = 0; i < 5; ++i) info->AddRef();
}

// ---- Exports ----

class ExportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The seed's rules as the office's rule file, loaded by the dictionary manager.
    const json seed = json::parse(TAuthorityPeer::DemoSeed());
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before LoadGzwj reads it.
    std::ofstream(g_m7 / "Dictionary" / (std::string(kOffice) + "_规则文件.dat"), std::ios::binary)
        << seed["rules"].dump();
    Ref<declservice::IDictMgr> dicts;
    declservice::GetDictMgr(dicts);
    dicts->LoadGzwj(kOffice);
  }
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("dunwick_export_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The exports fill a workbook that already exists, so each test works on a fresh copy of a
  // template and leaves the template itself as it was.
  fs::path Copy(const char* tpl) {
    const fs::path target = dir_ / "out.xlsx";
    fs::copy_file(g_m7 / "Templates" / "Export" / tpl, target, fs::copy_options::overwrite_existing);
    return target;
  }
  // Opens the file anew and so shows what was really saved. Column and row count from 0; row 0 is
  // the heading.
  static std::string Cell(const fs::path& file, int col, int row) {
    workbook::TWorkbook book;
    book.Open(file.string());
    return book.Sheet(0).CellText(col, row);
  }
  fs::path dir_;
};

TEST_F(ExportTest, StaffListFillsRowsAfterTheHeading) {
  const fs::path file = Copy("员工社会保险费缴费登记表.xlsx");
  const std::string heading = Cell(file, 1, 0);
  declservice::TYgcbxxList list(3);
  const char* names[] = {"张伟", "李娜", "王五"};
  for (int i = 0; i < 3; ++i) {
    list[i].xm = names[i];
    // Gives 1, 2 and 0 for the three rows: 男, 女 and a value without a name, for which the cell is
    // left alone.
    list[i].xb = i + 1 == 3 ? 0 : i + 1;
    list[i].zjlx = "201";
    list[i].zjhm = "ID" + std::to_string(i);
    list[i].csrq = "1990-01-0" + std::to_string(i + 1);
    list[i].gjdq = "156";
    // 1 is written as 正常缴费 and 0 as 停止缴费; 5 has no text, so its cell stays empty.
    list[i].jfzt = i == 0 ? 1 : i == 1 ? 0 : 5;
  }
  std::string error;
  ASSERT_TRUE(Service()->exportData(file.string(), list, error)) << error;
  workbook::TWorkbook book;
  book.Open(file.string());
  workbook::TWorksheet& sheet = book.Sheet(0);
  EXPECT_EQ(sheet.CellText(1, 0), heading);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sheet.CellText(0, i + 1), names[i]);
    EXPECT_EQ(sheet.CellText(3, i + 1), "ID" + std::to_string(i));
    EXPECT_EQ(sheet.CellText(4, i + 1), "1990-01-0" + std::to_string(i + 1));
    // Columns 2 and 5 hold names looked up for the codes "201" and "156". The test asks that a
    // name is there, not which one.
    EXPECT_FALSE(sheet.CellText(2, i + 1).empty());
    EXPECT_FALSE(sheet.CellText(5, i + 1).empty());
  }
  EXPECT_EQ(sheet.CellText(1, 1), "男");
  EXPECT_EQ(sheet.CellText(1, 2), "女");
  EXPECT_EQ(sheet.CellText(1, 3), "");  // as the template has it
  EXPECT_EQ(sheet.CellText(6, 1), "正常缴费");
  EXPECT_EQ(sheet.CellText(6, 2), "停止缴费");
  EXPECT_EQ(sheet.CellText(6, 3), "");
  // The row after the last employee must stay empty: three entries fill rows 1 to 3.
  EXPECT_EQ(sheet.CellText(0, 4), "");
}

TEST_F(ExportTest, BaseListWritesFourteenColumnsWithNames) {
  const fs::path file = Copy("员工参保信息表.xlsx");
  declservice::TYgjfjscxList list(1);
  auto& e = list[0];
  e.xm = "张伟";
  e.zjlx = 201;
  e.zjhm = "320102199001010011";
  e.jfjs = *win::Currency::FromDouble(5000);
  // Lies exactly between two cents and must come out as "1234.57", so the half is rounded up.
  // Currency keeps four decimals and therefore holds 1234.5650 without loss.
  e.jfgz = *win::Currency::FromDouble(1234.565);
  e.zsxmdm = "10212";
  e.zspmdm = "102121000";
  e.zszmdm = "102121001";
  e.ksjfyf = "2019-01";
  e.tzjfyf = "9999-12";
  e.grsbbm = "3201000011";
  e.dwsbbm = "320100000001";
  e.sbjbjgdm = "32010000";
  std::string error;
  ASSERT_TRUE(Service()->exportJfjscxData(file.string(), list, error)) << error;
  // What column by column should stand in row 1: amounts with two decimals and names in place of
  // the item and agency codes. The empty text at index 2 is a placeholder, because that column is
  // only checked for being filled.
  const std::vector<std::string> expected = {"1", "张伟", "", "320102199001010011", "5000.00", "1234.57",
                                             "基本养老保险费", "企业职工基本养老保险", "单位缴纳", "2019-01",
                                             "9999-12", "3201000011", "320100000001", "示范市社会保险经办中心"};
  workbook::TWorkbook book;
  book.Open(file.string());
  for (int col = 0; col < 14; ++col) {
    SCOPED_TRACE(col);
    if (col == 2) EXPECT_FALSE(book.Sheet(0).CellText(col, 1).empty());
    else EXPECT_EQ(book.Sheet(0).CellText(col, 1), expected[col]);
  }
}

TEST_F(ExportTest, FileThatIsNoWorkbookFailsWithTheComponentsText) {
  // Has the right extension but plain text inside, so the failure comes from reading the content
  // and not from finding the file.
  const fs::path file = dir_ / "plain.xlsx";
  std::ofstream(file) << "not a workbook";
  std::string error;
  EXPECT_FALSE(Service()->exportData(file.string(), declservice::TYgcbxxList(1), error));
  EXPECT_NE(error.find("无法读取工作簿"), std::string::npos) << error;
  // A path without a file fails with a different text, even though the list is empty and there
  // would be no row to write.
  EXPECT_FALSE(Service()->exportJfjscxData((dir_ / "missing.xlsx").string(), {}, error));
  EXPECT_NE(error.find("文件不存在"), std::string::npos) << error;
}

}  // namespace
