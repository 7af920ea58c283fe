// The local operator and the notices on the keyed fixture database of the declaration
// client's schema, with the service library in the test process; the notice download
// against the authority peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "authority/peer.h"
#include "baseservice/asynccalls.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/netcommobj.h"
#include "baseservice/operatornoticeimpl.h"
#include "baseservice/runtime.h"
#include "baseservice/sysdiffer.h"
#include "sorrel/host.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace {

using namespace baseservice;
using sim::authority::TAuthorityPeer;
using sorrel::Ref;
namespace fs = std::filesystem;

// Shared by the whole test program. It is null until the environment's SetUp has run and again
// after its TearDown, so the fixture checks it before any use.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;

class SandboxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_sandbox = new sorrel::testdb::TSorrelSandbox("DebugActive=1");
    // A failed assertion here does not stop the program by itself, which is why the fixture's
    // SetUp checks ok() again before it touches the sandbox.
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
  }
  void TearDown() override {
    // The helper goes first because freeing it waits for a running call, and such a call still
    // needs the services and the sandbox's database. The getters are reset next, and the sandbox
    // is deleted last.
    FreeAsyncCallsHelper();
    ResetServiceGetters();
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// Registration happens while the statics are initialised, so the environment is known before the
// tests start. Googletest owns the object and deletes it, so nothing here may do so.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

struct TServiceRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// The one list behind registering, forgetting and unregistering. A service added here takes part
// in all three steps; one registered elsewhere would outlive the test that used it.
const TServiceRow kServices[] = {
    {&ICzyService::IID, &CzyServiceServiceClass},   {&ICzyDao::IID, &CzyDaoServiceClass},
    {&IKjywrInfo::IID, &KjywrInfoServiceClass},     {&ISysDiffer::IID, &SysDifferServiceClass},
    {&INetCommIntf::IID, &NetCommServiceClass},     {&ITzggService::IID, &TzggServiceServiceClass},
    {&ITzggDao::IID, &TzggDaoServiceClass},         {&IMessageConvert::IID, &MessageConvertServiceClass},
};

// Gives a local text for code E1 alone. The failure test relies on E2 being absent, so that the
// server's own text shows through for it.
const char* kMessages = R"({"xjxx":[{"code":"E1","message":"表中的文字"}],"hxxx":[]})";

// Binary mode keeps the bytes as they are on disk, so GBK and UTF-8 content passes unchanged. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before a service reads it.
  std::ofstream(file, std::ios::binary) << bytes;
}

// Counts matches that do not overlap, since the search resumes behind each match: "aa" is found
// once in "aaa". The part must not be empty, because the search advances by its length.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Gives each test cleared tables, a sub-application folder of its own making and freshly
// constructed services, although the database itself is shared by all tests through the sandbox. A
// test that alters the schema or the connection's settings must therefore put them back.
class OperatorNoticeTest : public ::testing::Test {
 protected:
  // The order matters: the folder's files are written before the host learns the path, and old
  // singletons are dropped before the classes are registered, so that no service starts with an
  // earlier test's settings.
  void SetUp() override {
    ASSERT_TRUE(g_sandbox && g_sandbox->ok());
    factory = g_sandbox->Factory();
    host = g_sandbox->Host();
    ASSERT_TRUE(factory && host);
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    subApp = fs::path(g_sandbox->Folder()) / "M7";
    WriteFile(subApp / "AppComs/Task/Task.xml",
              ReadFile(std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/AppComs/Task/Task.xml"));
    // The literal is UTF-8 in the source, while the dictionary file is written in GBK. The result
    // is dereferenced unchecked, so the text must stay within what GBK can express.
    WriteFile(subApp / "Dictionary/CodeMessage.dat", *win::Utf8ToGbk(kMessages));
    // The peer's address becomes the default for "host", which sends the download to the test's
    // own peer. The peer is a fixture member and so already exists when SetUp asks for its
    // address.
    WriteFile(subApp / "AppComs/Difference/Differ.json",
              R"({"topAreaCode":"32","differs":[{"code":"host","default":")" + peer.BaseUrl() +
                  R"(","areas":[]},{"code":"CommType","default":"indy","areas":[]}]})");
    host->SetSubAppPath("M7", subApp.string() + "/");
    veyra::SetCurSubAppCode("M7");
    ForgetServices();
    for (const TServiceRow& row : kServices) RegisterServiceClass(*row.iid, row.serviceClass);
    db = Connection();
    ASSERT_TRUE(db);
  }

  // Calls still running are awaited before the singletons are forgotten and the classes
  // unregistered. Both must still be there while a call works.
  void TearDown() override {
    FreeAsyncCallsHelper();
    ForgetServices();
    for (const TServiceRow& row : kServices) UnregisterServiceClass(*row.iid);
    host->SetSubAppPath("M7", "");
    veyra::SetCurSubAppCode("");
  }

  // Singletons of earlier tests go, so that the next getter constructs anew.
  void ForgetServices() {
    TTaskObj::Reset();
    ResetServiceGetters();
    // Registering null under the interface displaces the instance that the factory held.
    for (const TServiceRow& row : kServices) factory->RegisterSingleton(*row.iid, nullptr);
  }

  // Gives an empty reference when the manager or the connection is missing; SetUp turns that into
  // a failed assertion, so tests may use db unchecked.
  static Ref<sorrel::IDBObject> Connection() {
    Ref<sorrel::IDBObject> connection;
    Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
    if (!pm || !pm->GetConnection("DunlinMainCon", connection)) return {};
    return connection;
  }

  // The rows of a query, each as its columns' texts joined by "|".
  std::vector<std::string> Rows(const std::string& sql, const std::vector<std::string>& columns) {
    std::vector<std::string> out;
    Ref<sorrel::IDBRecordSet> rs;
    if (!db->OpenQuery(sql, rs)) {
      // The failure is recorded although the result is empty. Without it, a test that expects no
      // rows would pass on a broken query.
      ADD_FAILURE() << sql << ": " << db->LastError();
      return out;
    }
    Ref<sorrel::IDBFields> fields;
    // Fetched once before the loop: the fields object follows the record set, so its values change
    // with each Next().
    rs->Fields(fields);
    for (; !rs->Eof(); rs->Next()) {
      std::string row;
      for (size_t i = 0; i < columns.size(); ++i) {
        Ref<sorrel::IDBField> f;
        fields->FieldByName(columns[i], f);
        // The bar goes in front of each column but the first, so n columns give n - 1 bars even
        // when texts are empty. The eight operator columns of a blank row read "||||||0|0": six
        // empty texts, then two flags.
        row += (i == 0 ? "" : "|") + f->AsString();
      }
      out.push_back(row);
    }
    return out;
  }

  // The schema's statement that creates the table.
  static std::string CreateStatement(const std::string& table) {
    // Reads the statements from the schema file, so that a table dropped by a test returns in the
    // form the schema gives it. Both sides are upper-cased for the search, and the first match in
    // version order is returned.
    std::vector<sorrel::testdb::TSchemaVersion> versions;
    std::string error;
    // EXPECT is needed here because the ASSERT macros return without a value and do not compile in
    // a function that returns a string.
    EXPECT_TRUE(sorrel::testdb::ReadSchema(sorrel::testdb::SchemaFile(), versions, error)) << error;
    for (const auto& v : versions)
      for (const std::string& s : v.statements)
        if (win::AsciiUpper(s).find("CREATE TABLE " + win::AsciiUpper(table)) != std::string::npos) return s;
    ADD_FAILURE() << "no statement creates " << table;
    return {};
  }

  // Reads the whole log of the current day anew on each call. The fixture does not empty the log
  // between tests, so a text found in it may stem from an earlier test; where that matters,
  // compare counts from before and after.
  static std::string LogText() {
    return ReadFile(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
  }

  Ref<sorrel::IServiceFactory> factory;
  Ref<sorrel::IServiceHost> host;
  Ref<sorrel::IDBObject> db;
  fs::path subApp;
  // Googletest builds a new fixture object per test, so each test has its own peer. As the last
  // member it is destroyed first, by which time TearDown has already waited for the running calls.
  TAuthorityPeer peer;
};

// ---- Operator ----
const std::vector<std::string> kCzyColumns = {"XM", "SJ", "GDDH", "GW", "LXDZ", "MM", "SFQY", "SFJZMM"};

TEST_F(OperatorNoticeTest, FirstServiceOnAnEmptyTableAddsOneEmptyOperator) {
  ASSERT_TRUE(Rows(" select * from CZYXXB ", kCzyColumns).empty());
  Ref<ICzyService> service;
  GetCzyService(service);
  ASSERT_TRUE(service);
  // Merely constructing the service has written the row: six empty texts and both switches off.
  EXPECT_EQ(Rows(" select * from CZYXXB ", kCzyColumns), std::vector<std::string>{"||||||0|0"});
  EXPECT_FALSE(service->IsEnabled());
  EXPECT_FALSE(service->IsPasswordRemembered());
  Ref<IDataVO> vo;
  service->GetDataVO(vo);
  ASSERT_TRUE(vo);
  EXPECT_EQ(vo->GetCount(), 0);

  // A further service finds the row and adds none.
  Ref<TCzyServiceImpl> second(new TCzyServiceImpl());
  EXPECT_EQ(Rows(" select * from CZYXXB ", kCzyColumns).size(), 1u);
}

TEST_F(OperatorNoticeTest, SwitchesAreWrittenToTheFirstRow) {
  Ref<ICzyService> service;
  GetCzyService(service);
  service->SetEnabled(true);
  EXPECT_TRUE(service->IsEnabled());
  EXPECT_FALSE(service->IsPasswordRemembered());
  // The two switches are set in turn, and the other one is checked after each step, because both
  // live in the same row and a write of one must not reset the other.
  service->SetPasswordRemembered(true);
  EXPECT_TRUE(service->IsPasswordRemembered());
  service->SetEnabled(false);
  EXPECT_FALSE(service->IsEnabled());
  EXPECT_TRUE(service->IsPasswordRemembered());
  EXPECT_EQ(Rows(" select * from CZYXXB ", kCzyColumns), std::vector<std::string>{"||||||0|1"});

  // The other texts go through the service's own write and read.
  TCzyEntity entity;
  entity.XM = "张三";
  entity.SJ = "13800000000";
  entity.GDDH = "025-1";
  entity.GW = "会计";
  entity.LXDZ = "南京";
  entity.SFQY = true;
  std::string error;
  ASSERT_TRUE(service->addOrUpdateData(entity, error)) << error;
  std::vector<TCzyEntity> list;
  ASSERT_TRUE(service->getData(list, error)) << error;
  // Still one row: the write has updated the one that the service's construction added. The entity
  // is written as a whole, so the remembered switch, left at its default here, goes back from true
  // to false.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].XM, "张三");
  EXPECT_EQ(list[0].LXDZ, "南京");
  EXPECT_TRUE(list[0].SFQY);
  EXPECT_FALSE(list[0].SFJZMM);
}

TEST_F(OperatorNoticeTest, PasswordsAreKeptAsDigestsComparedWithoutCase) {
  Ref<ICzyService> service;
  GetCzyService(service);
  ASSERT_TRUE(service->SetPassword(""));
  // An empty password is stored as empty text, not as the digest of an empty string. That is why
  // the check of "" below fails.
  EXPECT_EQ(Rows(" select * from CZYXXB ", {"MM"}), std::vector<std::string>{""});
  EXPECT_FALSE(service->CheckPassword("x"));
  EXPECT_FALSE(service->CheckPassword(""));  // no digest is empty

  ASSERT_TRUE(service->SetPassword("密码1"));
  const std::string digest = Rows(" select * from CZYXXB ", {"MM"}).at(0);
  EXPECT_FALSE(digest.empty());
  EXPECT_NE(digest, "密码1");
  EXPECT_TRUE(service->CheckPassword("密码1"));
  EXPECT_FALSE(service->CheckPassword("密码2"));
  // Changes the case of the stored digest behind the service's back; the same password must still
  // match.
  ASSERT_TRUE(db->ExecSQL("UPDATE CZYXXB SET MM = ?", {win::AsciiUpper(digest)}));
  EXPECT_TRUE(service->CheckPassword("密码1"));

  // A text without a GBK form has no digest.
  const char* noGbk = "\xF0\x9F\x98\x80";
  EXPECT_FALSE(service->SetPassword(noGbk));
  EXPECT_FALSE(service->CheckPassword(noGbk));
  // The refused text has left the stored digest alone, so the former password remains valid.
  EXPECT_TRUE(service->CheckPassword("密码1"));

  const std::string log = LogText();
  EXPECT_EQ(log.find("密码1"), std::string::npos);
  // Neither the password nor its digest may reach the log. Both sides are upper-cased, so a digest
  // logged in another case would be found too.
  EXPECT_EQ(win::AsciiUpper(log).find(win::AsciiUpper(digest)), std::string::npos);
}

TEST_F(OperatorNoticeTest, ASecondRowIsNeverChanged) {
  ASSERT_TRUE(db->ExecSQL("INSERT INTO CZYXXB (XM, MM, SFQY, SFJZMM) VALUES ('一', '', 0, 0)"));
  // The second row differs from the first in name, password and switch, so a write without a row
  // condition, or a read of the wrong row, shows up in the checks below.
  ASSERT_TRUE(db->ExecSQL("INSERT INTO CZYXXB (XM, MM, SFQY, SFJZMM) VALUES ('二', 'keep', 1, 0)"));
  Ref<ICzyService> service;
  GetCzyService(service);
  EXPECT_FALSE(service->IsEnabled());  // the first row's
  service->SetEnabled(true);
  service->SetPasswordRemembered(true);
  ASSERT_TRUE(service->SetPassword("p"));
  EXPECT_TRUE(service->CheckPassword("p"));
  const auto rows = Rows(" select * from CZYXXB ", {"XM", "MM", "SFQY", "SFJZMM"});
  ASSERT_EQ(rows.size(), 2u);
  // Four bytes: the character takes three in UTF-8 and the bar one. The rest of the row holds the
  // new digest, which the test does not spell out.
  EXPECT_EQ(rows[0].substr(0, 4), "一|");
  EXPECT_EQ(rows[1], "二|keep|1|0");
}

TEST_F(OperatorNoticeTest, DroppedTableReadsAsNoOperator) {
  Ref<ICzyService> service;
  GetCzyService(service);
  // The service was obtained beforehand because its construction reads the table and adds a row.
  // From here to the end, checks must be EXPECT: an ASSERT would return early and leave the shared
  // database without the table.
  ASSERT_TRUE(db->ExecSQL("DROP TABLE CZYXXB"));
  // Counted before the failing read, as the day's log may already hold such entries from other
  // tests.
  const size_t before = Count(LogText(), "[异常]TCzyDaoImpl.getData：[");
  Ref<ICzyDao> dao;
  GetCzyDao(dao);
  // Starts with one entry to show that a failed read empties the caller's list and leaves no stale
  // operator in it.
  std::vector<TCzyEntity> list(1);
  std::string error;
  EXPECT_FALSE(dao->getData(list, error));
  EXPECT_TRUE(list.empty());
  EXPECT_NE(error.find("no such table"), std::string::npos) << error;
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "[异常]TCzyDaoImpl.getData：["), before + 1);
  EXPECT_NE(log.find("[异常]TCzyDaoImpl.getData：[" + error + "]"), std::string::npos);

  EXPECT_FALSE(service->IsEnabled());
  EXPECT_FALSE(service->IsPasswordRemembered());
  // The setter reports no result, so all that can be checked is that the engine's error does not
  // escape as an exception.
  EXPECT_NO_THROW(service->SetEnabled(true));
  EXPECT_FALSE(service->SetPassword("p"));
  EXPECT_FALSE(service->CheckPassword("p"));
  EXPECT_FALSE(dao->addOrUpdateData(TCzyEntity{}, error));
  EXPECT_NE(error.find("no such table"), std::string::npos) << error;

  // Later tests share this database, and the fixture's SetUp clears tables but does not create
  // them.
  ASSERT_TRUE(db->ExecSQL(CreateStatement("CZYXXB"))) << db->LastError();
}

TEST_F(OperatorNoticeTest, AWriteTheEngineRefusesIsAFailure) {
  Ref<ICzyService> service;
  GetCzyService(service);
  ASSERT_TRUE(service->SetPassword("旧密码"));
  // SQLite now refuses writes on this connection while reads go on working. The setting belongs to
  // the connection, so the test depends on the service writing through the same one as db. Checks
  // up to the reset must be EXPECT, or an early return would leave the connection read-only.
  ASSERT_TRUE(db->ExecSQL("PRAGMA query_only = 1")) << db->LastError();
  Ref<ICzyDao> dao;
  GetCzyDao(dao);
  std::string error;
  TCzyEntity entity;
  entity.XM = "x";
  EXPECT_FALSE(dao->addOrUpdateData(entity, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(service->SetPassword("新密码"));
  service->SetEnabled(true);
  ASSERT_TRUE(db->ExecSQL("PRAGMA query_only = 0")) << db->LastError();
  // Checked after writing is allowed again: the switch that was set during the refusal has not
  // been kept, neither in the table nor in the service.
  EXPECT_FALSE(service->IsEnabled());
  EXPECT_TRUE(service->CheckPassword("旧密码"));
  EXPECT_FALSE(service->CheckPassword("新密码"));
  const std::string log = LogText();
  EXPECT_NE(log.find("[异常]TCzyDaoImpl.addOrUpdateData：[" + error + "]"), std::string::npos);
  // The two characters occur in both the old and the new password, so one search covers both.
  EXPECT_EQ(log.find("密码"), std::string::npos);
}

// ---- Notices ----
TTzggEntity Notice(const std::string& xxId, const std::string& fbgxsj, int32_t sfyd = 0) {
  // Only the identifier, the publishing time and the read flag vary between notices. The row
  // number e.id is not set; the stored row gets it from the database.
  TTzggEntity e;
  e.xxId = xxId;
  e.bt = "标题" + xxId;
  e.lx = "1";
  e.nr = "内容";
  e.yxqq = "2024-01-01";
  e.yxqz = "2024-12-31";
  e.fbgxsj = fbgxsj;
  e.djs = 5;
  e.sftc = 1;
  e.sfyd = sfyd;
  return e;
}

std::vector<std::string> Ids(const std::vector<TTzggEntity>& list) {
  std::vector<std::string> ids;
  for (const auto& e : list) ids.push_back(e.xxId);
  return ids;
}

TEST_F(OperatorNoticeTest, NoticesComePageByPageNewestFirst) {
  // Stored out of order, so the local row numbers do not follow the times.
  std::vector<TTzggEntity> notices;
  std::vector<std::string> newestFirst;
  for (int i = 0; i < 25; ++i) {
    // 7 and 25 have no common divisor, so n takes each value from 0 to 24 once, in the order 0, 7,
    // 14, 21, 3 and so on. N3 is therefore stored fifth, and sorting by row number would give a
    // wrong order.
    const int n = (i * 7) % 25;
    char time[32];
    // Seconds are padded to two digits so that the order of the texts is the order of the times;
    // unpadded, "9" would sort behind "10".
    snprintf(time, sizeof time, "2024-03-01 10:00:%02d", n);
    notices.push_back(Notice("N" + std::to_string(n), time));
  }
  for (int n = 24; n >= 0; --n) newestFirst.push_back("N" + std::to_string(n));
  Ref<ITzggService> service;
  GetTzggService(service);
  std::string error;
  ASSERT_TRUE(service->addOrUpdateData(notices, error)) << error;

  // Pages count from 1, and page -1 means all notices whatever the size. With 25 notices and size
  // 10, page 3 starts at index 20 and holds the remaining 5. Page 4 lies past the end and succeeds
  // with an empty list.
  struct Case {
    int32_t page, size;
    size_t first, count;
  } cases[] = {{-1, 10, 0, 25}, {1, 10, 0, 10}, {2, 10, 10, 10}, {3, 10, 20, 5}, {4, 10, 0, 0}};
  for (const Case& c : cases) {
    // Filled with three blank entries beforehand, so that a read which appended instead of
    // replacing would be noticed.
    std::vector<TTzggEntity> page(3);
    ASSERT_TRUE(service->getData(page, error, c.page, c.size)) << error;
    EXPECT_EQ(Ids(page), std::vector<std::string>(newestFirst.begin() + c.first, newestFirst.begin() + c.first + c.count))
        << "page " << c.page;
  }
  std::vector<TTzggEntity> all;
  ASSERT_TRUE(service->getData(all, error, -1, 0));
  // The result is dereferenced without a check against end(), which holds because page -1 returns
  // all the notices, N3 among them, even with size 0.
  const TTzggEntity& n3 = *std::find_if(all.begin(), all.end(), [](const auto& e) { return e.xxId == "N3"; });
  EXPECT_EQ(n3.bt, "标题N3");
  EXPECT_EQ(n3.nr, "内容");
  EXPECT_EQ(n3.yxqq, "2024-01-01");
  EXPECT_EQ(n3.yxqz, "2024-12-31");
  EXPECT_EQ(n3.djs, 5);
  EXPECT_EQ(n3.sftc, 1);
  EXPECT_GT(n3.id, 0);
}

TEST_F(OperatorNoticeTest, LatestNoticeIsTheHighestRowNumber) {
  Ref<ITzggService> service;
  GetTzggService(service);
  TTzggEntity latest;
  // Preset so that the check below proves the text is cleared. False with an empty error means
  // that there is no notice; false with a text means that the read failed.
  std::string error = "x";
  EXPECT_FALSE(service->getLatestData(latest, error));
  EXPECT_EQ(error, "");
  // The notices are stored in list order, so A gets the higher row number despite its earlier
  // date.
  ASSERT_TRUE(service->addOrUpdateData({Notice("B", "2024-05-01"), Notice("A", "2023-01-01")}, error));
  ASSERT_TRUE(service->getLatestData(latest, error)) << error;
  EXPECT_EQ(latest.xxId, "A");  // stored last, though published first
  const auto ids = Rows("select max(id) as m from TZGGXXB", {"m"});
  EXPECT_EQ(std::to_string(latest.id), ids.at(0));

  std::vector<TTzggEntity> none;
  // Nothing to store counts as false without an error text, in the same way as an empty table does
  // for the latest notice.
  EXPECT_FALSE(service->addOrUpdateData(none, error));
  EXPECT_EQ(error, "");
}

TEST_F(OperatorNoticeTest, DroppedNoticeTableGivesTheEnginesText) {
  Ref<ITzggService> service;
  GetTzggService(service);
  // The table is missing until the last statement puts it back, so the checks in between are
  // EXPECT and let the test run on to that point.
  ASSERT_TRUE(db->ExecSQL("DROP TABLE TZGGXXB"));
  std::vector<TTzggEntity> list(2);
  std::string error;
  EXPECT_FALSE(service->getData(list, error, 1, 10));
  EXPECT_TRUE(list.empty());
  EXPECT_NE(error.find("no such table"), std::string::npos) << error;
  TTzggEntity latest;
  EXPECT_FALSE(service->getLatestData(latest, error));
  EXPECT_NE(error.find("no such table"), std::string::npos) << error;
  EXPECT_FALSE(service->addOrUpdateData({Notice("A", "1")}, error));
  EXPECT_NE(error.find("no such table"), std::string::npos) << error;
  const std::string log = LogText();
  for (const char* op : {"getData", "getLatestData", "addOrUpdateData"})
    EXPECT_NE(log.find(std::string("[异常]TTzggDaoImpl.") + op + "：["), std::string::npos) << op;
  ASSERT_TRUE(db->ExecSQL(CreateStatement("TZGGXXB"))) << db->LastError();
}

// ---- Download through service "0028" ----
const char* kPath = "/dkdj/rw/0028";

// Wraps the given JSON as the notice list of a successful answer. It is inserted as it stands, so
// a test can also pass something that is not an array.
std::string ListAnswer(const std::string& listJson) {
  return TAuthorityPeer::ReadyAnswer(R"({"tzggxxList":)" + listJson + "}");
}

const std::vector<std::string> kNoticeColumns = {"xxId", "bt", "lx", "nr", "yxqq", "yxqz", "fbgxsj", "djs", "sftc", "sfyd"};

TEST_F(OperatorNoticeTest, UpdateStoresTheNewNoticesAndAsksFromTheNewest) {
  peer.SetAnswer(kPath, ListAnswer(R"([
    {"id":"X1","bt":"一","lx":"2","nr":"正文","yxqq":"2024-01-01","yxqz":"2024-02-01","fbgxsj":"2024-01-05 08:00:00","djs":"x","sftc":"1.5"},
    {"id":77,"bt":"二","fbgxsj":"2024-01-06 09:00:00","djs":"3","sftc":1,"sfyd":1}])"));
  Ref<ITzggService> service;
  GetTzggService(service);
  std::string error = "old";
  ASSERT_TRUE(service->updateData(error)) << error;
  EXPECT_EQ(error, "");
  // With no notice stored there is nothing to ask from, so both the identifier and the time are
  // sent as empty texts.
  EXPECT_EQ(peer.Bodies(kPath), std::vector<std::string>{R"({"qqkhdlx":"0","maxid":"","fbgxsj":""})"});
  // Shows the conversions: "x" and "1.5" are not whole numbers and become 0, the text "3" becomes
  // 3, the numeric id 77 becomes text, and fields absent from the answer are stored empty or as 0.
  EXPECT_EQ(Rows("select * from TZGGXXB order by id", kNoticeColumns),
            (std::vector<std::string>{"X1|一|2|正文|2024-01-01|2024-02-01|2024-01-05 08:00:00|0|0|0",
                                      "77|二|||||2024-01-06 09:00:00|3|1|0"}));

  // The next update asks from the newest stored notice; a notice sent again replaces its
  // row, read flag included.
  ASSERT_TRUE(db->ExecSQL("UPDATE TZGGXXB SET sfyd = 1"));
  peer.SetAnswer(kPath, ListAnswer(R"([{"id":"X1","bt":"改","fbgxsj":"2024-01-07 10:00:00","djs":2,"sftc":0}])"));
  ASSERT_TRUE(service->updateData(error)) << error;
  // 77 has the later publishing time of the two stored notices, so its identifier and time go out
  // together.
  EXPECT_EQ(peer.Bodies(kPath).back(), R"({"qqkhdlx":"0","maxid":"77","fbgxsj":"2024-01-06 09:00:00"})");
  // X1 still comes first by row number, so its row was updated in place. Its read flag fell back
  // to 0, while 77, which was not sent again, keeps its 1.
  EXPECT_EQ(Rows("select * from TZGGXXB order by id", {"xxId", "bt", "fbgxsj", "djs", "sfyd"}),
            (std::vector<std::string>{"X1|改|2024-01-07 10:00:00|2|0", "77|二|2024-01-06 09:00:00|3|1"}));
  const std::string log = LogText();
  EXPECT_NE(log.find("ENTER TTzggServiceImpl.updateData"), std::string::npos);
  EXPECT_NE(log.find("LEAVE TTzggServiceImpl.updateData"), std::string::npos);
}

TEST_F(OperatorNoticeTest, QuotesInAnIdentifierAreStoredAndSentBack) {
  peer.SetAnswer(kPath, ListAnswer(R"([{"id":"a'b\"c","fbgxsj":"2024-02-01"}])"));
  Ref<ITzggService> service;
  GetTzggService(service);
  std::string error;
  ASSERT_TRUE(service->updateData(error)) << error;
  // The identifier holds both a single quote, which would end an SQL literal, and a double quote,
  // which would end a JSON string. It must survive storing here and the request below, where the
  // double quote is escaped.
  EXPECT_EQ(Rows("select * from TZGGXXB", {"xxId"}), std::vector<std::string>{"a'b\"c"});
  ASSERT_TRUE(service->updateData(error)) << error;  // the same notice again
  EXPECT_EQ(peer.Bodies(kPath).back(), R"({"qqkhdlx":"0","maxid":"a'b\"c","fbgxsj":"2024-02-01"})");
  EXPECT_EQ(Rows("select * from TZGGXXB", {"xxId"}).size(), 1u);
}

TEST_F(OperatorNoticeTest, AnswersWithoutNoticesStoreNothing) {
  Ref<ITzggService> service;
  GetTzggService(service);
  // Data without the list, an empty list and null data are treated alike: false with the error
  // text cleared, as opposed to a failure that carries a text.
  for (const std::string answer : {TAuthorityPeer::ReadyAnswer(R"({"code":"00000"})"), ListAnswer("[]"),
                                   TAuthorityPeer::ReadyAnswer("null")}) {
    peer.SetAnswer(kPath, answer);
    std::string error = "old";
    EXPECT_FALSE(service->updateData(error)) << answer;
    EXPECT_EQ(error, "") << answer;
  }
  EXPECT_TRUE(Rows("select * from TZGGXXB", {"xxId"}).empty());
}

TEST_F(OperatorNoticeTest, ServerAndAnswerFailuresGiveTheirTexts) {
  Ref<ITzggService> service;
  GetTzggService(service);
  struct Case {
    std::string answer;
    std::string error;
  } cases[] = {
      {TAuthorityPeer::ErrorAnswer("ERROR", "E1", "server text"), "[E1]表中的文字"},
      {TAuthorityPeer::ErrorAnswer("ERROR", "E2", "server text"), "[E2]server text"},
      {R"({"type":"SUCCESS","data":"no json"})", "系统异常，请稍后再试"},
      {ListAnswer(R"({"id":"1"})"), "系统异常，请稍后再试"},
      {ListAnswer(R"([1])"), "系统异常，请稍后再试"},
  };
  // E1 has an entry in the message dictionary, which replaces the server's text; E2 has none and
  // keeps it. The other three answers cannot be read as a list of notices and give the general
  // text, with the details left to the log.
  for (const Case& c : cases) {
    peer.SetAnswer(kPath, c.answer);
    std::string error;
    EXPECT_FALSE(service->updateData(error)) << c.answer;
    EXPECT_EQ(error, c.error) << c.answer;
  }
  EXPECT_NE(LogText().find("[TTzggServiceImpl.updateData]异常："), std::string::npos);
  EXPECT_TRUE(Rows("select * from TZGGXXB", {"xxId"}).empty());

  // No answer at all: the component's text.
  peer.Stop();
  std::string error;
  EXPECT_FALSE(service->updateData(error));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error, "系统异常，请稍后再试");
}

TEST_F(OperatorNoticeTest, OneRefusedNoticeLeavesTheOthersStoredAndFails) {
  // The trigger makes SQLite refuse just the row named 'bad'. ABORT undoes the refused statement
  // alone, so rows stored before it remain.
  ASSERT_TRUE(db->ExecSQL("CREATE TRIGGER refuse_bad BEFORE INSERT ON TZGGXXB WHEN NEW.xxId = 'bad' "
                          "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"))
      << db->LastError();
  // The refused notice stands in the middle: g1 shows that earlier rows are kept, g2 that storing
  // goes on after the failure.
  peer.SetAnswer(kPath, ListAnswer(R"([{"id":"g1","fbgxsj":"1"},{"id":"bad","fbgxsj":"2"},{"id":"g2","fbgxsj":"3"}])"));
  Ref<ITzggService> service;
  GetTzggService(service);
  std::string error;
  EXPECT_FALSE(service->updateData(error));
  EXPECT_NE(error.find("refused by the test"), std::string::npos) << error;
  EXPECT_EQ(Rows("select * from TZGGXXB order by id", {"xxId"}), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_NE(LogText().find("[异常]TTzggDaoImpl.addOrUpdateData：["), std::string::npos);
  // The trigger would otherwise stay in the shared database, since clearing tables does not remove
  // it.
  ASSERT_TRUE(db->ExecSQL("DROP TRIGGER refuse_bad"));
}

// ---- The module's pool ----
TEST_F(OperatorNoticeTest, AsynchronousUpdateIsAwaitedWhenTheHelperIsFreed) {
  peer.SetAnswer(kPath, ListAnswer(R"([{"id":"A1","fbgxsj":"2024-04-01"}])"));
  // Holds the answer back so that the check right after the call finds the table still empty.
  // Without the delay, the download could finish first.
  peer.SetAnswerDelay(kPath, 300);
  Ref<ITzggService> service;
  GetTzggService(service);
  service->updateDataAsync();
  EXPECT_TRUE(Rows("select * from TZGGXXB", {"xxId"}).empty());  // returned before the answer
  // Exact because TearDown frees the helper after each test, so calls of earlier tests are not
  // counted.
  EXPECT_EQ(GetAsyncCallsHelper().AddedCount(), 1);
  // Once the call runs (a call that has not started is cancelled at unit end) ...
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (peer.Received().empty() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(peer.Received().empty());
  // ... freeing the helper waits for it.
  FreeAsyncCallsHelper();
  EXPECT_EQ(Rows("select * from TZGGXXB", {"xxId"}), std::vector<std::string>{"A1"});
}

TEST_F(OperatorNoticeTest, AFailingJobOfTheModuleIsLoggedAsAnError) {
  IAsyncCall call = GetAsyncCallsHelper().Run([] { throw std::runtime_error("job of the test failed"); });
  // The exception stays inside the pool: Wait returns normally, and the log entry is the only
  // trace the test looks for.
  call->Wait();
  EXPECT_NE(LogText().find("asynchronous call failed: job of the test failed"), std::string::npos);
}

}  // namespace
