// The payment manager's documents against the authority peer through the real network
// component: payment certificates ("0030") and their workbook, the seal of an electronic
// voucher ("0032") that never loses the unsealed file, the bank-side voucher workbook with
// one sheet per voucher and its preview, and the payment record workbook.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/dictmgr.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/getters.h"
#include "declservice/payment.h"
#include "declservice/paymentdaoimpl.h"
#include "declservice/paymentmgrimpl.h"
#include "declservice/sysparamimpl.h"
#include "declservice/testing/authoritybed.h"
#include "sorrel/host.h"
#include "win/paths.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace {

using declservice::IPaymentMgr;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::Ref;
namespace fs = std::filesystem;

// Payer id set on the payer info in the environment's SetUp. It is also the djxh of the voucher
// lines and print records that the tests insert, so the manager and the database rows speak of the
// same unit.
constexpr const char* kUnit = "10113200000000000001";  // the peer's demo employer
constexpr const char* kOffice = "13201000100";         // "示范市税务局第一税务分局" in the rules
// TestSeed() builds item ids from the digits after the sixteenth, here "9012" against "9009"
// below. Keep these endings different, or the items of the two persons get the same ids.
constexpr const char* kPersonOf12 = "20113200000000009012";
constexpr const char* kPersonOf9 = "20113200000000009009";
constexpr const char* kNsrsbh = "91320100MA00000001";
constexpr const char* kCompany = "示范科技有限公司";

// Set up once for the whole program and shared by the tests below. Its database is not emptied
// between tests, so they compare row counts before and after a call instead of expecting fixed
// totals.
declservice::testing::TAuthorityBed g_bed;
// The manager as the views reach it: the factory's one instance.
baseservice::TSingletonGetter<IPaymentMgr> g_mgr{"创建平台组件接口[IPaymentMgr]失败！"};


// Pairs each interface id with the service class behind it. The environment hands the table to the
// bed, so the manager under test works with these real services rather than with mocks.
const declservice::testing::TServiceRow kServices[] = {
    {&baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {&baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {&baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {&declservice::iid::ISysParamIntf, &declservice::SysParamServiceClass},
    {&declservice::iid::ISysParamDao, &declservice::SysParamDaoServiceClass},
    {&declservice::iid::IDictMgr, &declservice::DictMgrServiceClass},
    {&declservice::IPaymentDAO::IID, &declservice::PaymentDAOServiceClass},
    {&IPaymentMgr::IID, &declservice::PaymentMgrServiceClass},
};

// The company the portal has current.
class TPortalHost final : public sorrel::IPlatformHost {
 public:
  // Clears the out-pointer before the id is checked, so a refused request leaves null behind. The
  // pointer is given out without counting, because AddRef and Release here keep no count.
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (!(iid == sorrel::IInterface::IID) && !(iid == sorrel::IPlatformHost::IID)) return sorrel::E_NOINTERFACE;
    *object = static_cast<sorrel::IPlatformHost*>(this);
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return 2; }  // static lifetime
  // Never reports zero, so no holder can conclude that the last reference is gone. The object is a
  // global and must not be deleted.
  int32_t Release() noexcept override { return 1; }
  bool GetAreaCode(std::string&) override { return false; }
  bool GetRunEnvCode(std::string&) override { return false; }
  // The comma expression assigns first and then yields true. The voucher sheet tests expect
  // exactly this value and the company name below in their header cells.
  bool GetCompanyNsrsbh(std::string& v) override { return (v = kNsrsbh), true; }
  bool GetCompanyName(std::string& v) override { return (v = kCompany), true; }
  bool GetPlatformPath(std::string&) override { return false; }
  bool GetSubAppPath(std::string_view, std::string&) override { return false; }
  bool GetSubAppVersion(std::string_view, std::string&) override { return false; }
  bool GetSubAppUserConfigFile(std::string_view, std::string&) override { return false; }
  bool GetProxyParams(sorrel::TProxySettings&) override { return false; }
  uint64_t GetMainWindow() override { return 0; }
  bool GetPortalCompanyId(std::string_view, int32_t&) override { return false; }
  bool SetPortalCurCompany(int32_t, int32_t, bool&) override { return false; }
  bool FindPortalUser(std::string_view, bool&, int32_t&) override { return false; }
  bool AddPortalUser(std::string_view, int32_t&) override { return false; }
  bool RegisterPortalCompany(std::string_view, int32_t&) override { return false; }
  bool RemovePortalCompany(std::string_view, int32_t&) override { return false; }
  bool ShowNetSetting(bool&) override { return false; }
  bool DecryptStoredText(std::string_view, bool&, std::string&) override { return false; }
};
TPortalHost g_host;

// The preview opener of the suite: records the files and starts nothing.
std::mutex g_openedMutex;
// Guarded by g_openedMutex and emptied before each fixture test, so that Opened() never returns a
// workbook of an earlier test.
std::vector<std::string> g_opened;
bool g_openerAnswers = true;
// Returns g_openerAnswers to the export. Setting that to false plays a machine without a
// spreadsheet program, while the file name is still recorded.
bool RecordingOpener(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(g_openedMutex);
  g_opened.push_back(fileName);
  return g_openerAnswers;
}

// Two more employees of the demo employer: one with 12 insurance items, one with 9, every
// item with a contribution wage of 1234.5 (certificates at the rate 1).
std::string TestSeed() {
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  // A copy, not a reference: the loop appends to seed["employees"], and growing that array could
  // move its elements away from under a reference.
  const json model = seed["employees"][0];
  const char* codes[][3] = {{"10212", "102121000", "102121001"},
                            {"10213", "102131000", "102131001"},
                            {"10214", "102141000", "102141001"}};
  // The counts 12 and 9 are chosen for their digits: two-digit and one-digit totals make the
  // running numbers in the certificate workbook pad differently.
  for (const auto& [djxh, count] : {std::pair{kPersonOf12, 12}, std::pair{kPersonOf9, 9}}) {
    json employee = model;
    employee["djxh"] = djxh;
    json registration = model["registrations"][0];
    json items = json::array();
    for (int i = 0; i < count; ++i) {
      json item = model["registrations"][0]["items"][0];
      // Gives each item its own id. For the person with 12 items the ids run from "9012100" to
      // "9012111", for the one with 9 from "9009100" to "9009108".
      item["cbxzId"] = std::string(djxh).substr(16) + std::to_string(100 + i);
      // The three code rows repeat by i % 3, so items 0, 3, 6 and so on share the first row. The
      // workbook test relies on this order when it expects a different name in each of its first
      // three rows.
      item["zsxmDm"] = codes[i % 3][0];
      item["zspmDm"] = codes[i % 3][1];
      item["zszmDm"] = codes[i % 3][2];
      item["jfgz"] = "1234.5";
      items.push_back(item);
    }
    // Replaces the model's own items, and the next line keeps a single registration, so the number
    // of certificates equals count exactly.
    registration["items"] = items;
    employee["registrations"] = json::array({registration});
    seed["employees"].push_back(employee);
  }
  // With this rate the certificate amount equals the contribution wage, which is why the tests
  // expect 1234.5 back without further arithmetic.
  seed["certificateRate"] = "1";
  return seed.dump();
}

// Prepares what the tests share, once per run. Order matters: the Qt application comes first, then
// the bed, then the host, payer and dictionary that live inside it. TearDown releases them before
// the bed goes, and the application last.
class PaymentDocsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Must run before the application object is created, because Qt picks its platform plugin
    // there. A value already set in the environment is respected; otherwise the tests run without
    // a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps a reference to argc and the pointer to argv for the life of the application, so
    // these have to outlive SetUp and are static.
    static int argc = 1;
    static char name[] = "dunwick_paymentdocs_tests";
    static char* argv[] = {name, nullptr};
    // Needed by WriteVoucherPdf(): drawing text with QPainter uses the font system, which requires
    // a QGuiApplication.
    app_ = new QGuiApplication(argc, argv);

    sim::authority::TPeerConfig config;
    config.seedJson = TestSeed();
    std::string error;
    // A failed assertion returns from SetUp at once. The steps after it dereference the sandbox
    // and would crash without a bed.
    ASSERT_TRUE(g_bed.SetUp("dunwick_paymentdocs", declservice::testing::ServiceRows(kServices),
                            R"({"xjxx":[],"hxxx":[]})", config, error))
        << error;
    g_bed.sandbox->Host()->SetPlatformHost(&g_host);
    Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    payer->SetDJXH(kUnit);
    payer->SetKJYWRBM(kNsrsbh);
    payer->SetZGSWJG("13201000000");

    // The office's rule file gives the item and office names.
    std::ofstream(g_bed.m7 / "Dictionary" / (std::string(kOffice) + "_规则文件.dat"), std::ios::binary)
        << json::parse(TAuthorityPeer::DemoSeed())["rules"].dump();
    Ref<declservice::IDictMgr> dicts;
    declservice::GetDictMgr(dicts);
    // Has to follow the writing of the rule file. The stream above is a temporary, destroyed at
    // the end of its statement, so the file is flushed and closed before it is read here.
    dicts->LoadGzwj(kOffice);
    declservice::payment::SetPreviewOpener(&RecordingOpener);
  }
  void TearDown() override {
    declservice::payment::SetPreviewOpener(nullptr);
    // Drops the suite's reference to the manager while the sandbox still exists. Released after
    // the bed, it would outlive the services and the database it was created with.
    g_mgr.Reset();
    // The sandbox may be null when SetUp failed early, since TearDown runs all the same.
    if (g_bed.sandbox) g_bed.sandbox->Host()->SetPlatformHost(nullptr);
    g_bed.TearDown();
    delete app_;
    app_ = nullptr;
  }

 private:
  QGuiApplication* app_ = nullptr;
};
// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, and nothing here may delete it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new PaymentDocsEnvironment());

// ---- Helpers ----

Ref<IPaymentMgr> Mgr() {
  Ref<IPaymentMgr> mgr;
  g_mgr.Get(mgr);
  // One manager instance serves all the tests and keeps its last error text. Clearing it on each
  // fetch stops a message of an earlier call from satisfying a later check.
  mgr->SetErrorMsg("");
  return mgr;
}

// Uses EXPECT because the ASSERT macros contain a plain return and therefore compile only in
// functions returning void. On failure a null reference may come back, and the caller's next call
// through it would crash.
Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_bed.sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// ASSERT ends this helper but not the test that called it. The caller goes on after a failed
// statement, though the test is still marked as failed.
void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// Reads one column of a query as text. The query must name that column v, hence the "as v" in the
// callers, and a database null becomes the text "NULL". No rows give an empty vector, on which the
// callers' at(0) throws.
std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {}) {
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  EXPECT_TRUE(Db()->OpenQuery(sql, values, rows)) << sql << ": " << Db()->LastError();
  if (!rows) return out;
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> v;
  // The field is looked up once and read again after each Next(), so it stands for the column of
  // the current row rather than for a fixed value.
  fields->FieldByName("v", v);
  for (; !rows->Eof(); rows->Next()) out.push_back(v->IsNull() ? "NULL" : v->AsString());
  return out;
}

// Binary mode keeps the bytes exact for comparing PDFs. A file that cannot be opened reads as an
// empty string instead of failing.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log of the current day, whole. Tests remember its size before a call and search only what
// follows that mark, so an equal message logged earlier cannot pass for the expected one.
std::string LogText() {
  return ReadBytes(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
}

TCodeScript Script(TScriptKind kind, std::string code, std::string message) {
  TCodeScript s;
  s.kind = kind;
  s.code = std::move(code);
  s.message = std::move(message);
  return s;
}

// Today's date in local time in the form the voucher sheet prints, with month and day padded to
// two digits, such as "2026年01月05日".
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y年%m月%d日", &local);
  return text;
}

// Progress display that keeps the last position set and counts the calls of Close(), which lets a
// test check both without any window.
class TFakeProgress final : public sorrel::ICustomProgress {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (!(iid == sorrel::IInterface::IID) && !(iid == sorrel::ICustomProgress::IID)) return sorrel::E_NOINTERFACE;
    *object = static_cast<sorrel::ICustomProgress*>(this);
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return 2; }  // lives on the test's stack
  int32_t Release() noexcept override { return 1; }
  int32_t GetPosition() override { return position; }
  void SetPosition(int32_t p) override { position = p; }
  void SetText(std::string_view) override {}
  void Show(std::string_view, int32_t, std::string_view) override {}
  void Close() override { ++closed; }

  int32_t position = 0;
  int closed = 0;
};

class PaymentDocsTest : public ::testing::Test {
 protected:
  // Resets what a test can leave behind at the peer, at the opener and on disk. The database and
  // the manager's templates are not restored here, so a test that moves a template must put it
  // back itself.
  void SetUp() override {
    g_bed.peer->ClearScripts();
    g_bed.peer->ClearReceived();
    {
      std::lock_guard<std::mutex> lock(g_openedMutex);
      g_opened.clear();
      g_openerAnswers = true;
    }
    // The process id keeps parallel runs of this program out of each other's folder. The folder is
    // emptied before use because every fixture test of a run gets the same name.
    dir_ = fs::temp_directory_path() / ("dunwick_paymentdocs_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    g_bed.peer->ClearScripts();
    fs::remove_all(dir_);
  }

  // The voucher workbook the last export handed to the opener.
  static std::string Opened() {
    std::lock_guard<std::mutex> lock(g_openedMutex);
    return g_opened.empty() ? std::string() : g_opened.back();
  }

  // Copies the payment record template under the given name. The certificate export fills a
  // workbook that already exists, so its tests need a fresh copy, and overwriting lets a loop
  // reuse one name.
  fs::path TemplateCopy(const char* name) const {
    const fs::path target = dir_ / name;
    fs::copy_file(g_bed.m7 / "Templates" / "Export" / "缴款记录.xlsx", target, fs::copy_options::overwrite_existing);
    return target;
  }

  fs::path dir_;
};

// ---- Certificates ("0030") ----

TEST_F(PaymentDocsTest, CertificatesComeAsLinesAndTheirBodyHasTheKeysInOrder) {
  std::string list;
  TFakeProgress progress;
  Ref<IPaymentMgr> mgr = Mgr();
  // The last argument is the share of the progress display this call may use up. Starting from 0,
  // the position must end at exactly 100.
  ASSERT_TRUE(mgr->GetZgJfzmList(kUnit, kPersonOf12, "2026-01", "2026-03", list, &progress, 100))
      << mgr->GetErrorMsg();
  const json lines = json::parse(list);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0]["zsxmDm"], "10212");
  EXPECT_EQ(lines[0]["fkssqq"], "2026-01");
  EXPECT_EQ(lines[0]["zsswjgMc"], json::parse(TAuthorityPeer::DemoSeed())["unit"]["zgswksMc"]);
  // The type is checked apart from the value: the lines must carry the amount as a JSON number and
  // not as text.
  EXPECT_TRUE(lines[0]["sjtfe"].is_number());
  EXPECT_DOUBLE_EQ(lines[0]["sjtfe"].get<double>(), 1234.5);
  EXPECT_EQ(progress.position, 100);

  const std::vector<std::string> bodies = g_bed.peer->Bodies("/dkdj/rw/0030");
  ASSERT_FALSE(bodies.empty());
  // The plain json type sorts its keys by name, which would hide the order in which they were
  // sent. ordered_json keeps that order, so the key comparison below really tests it.
  const nlohmann::ordered_json body = nlohmann::ordered_json::parse(bodies.back());
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"yblsh", "rydjxh", "jfrlx", "dwdjxh", "fkssqq", "fkssqz"}));
  EXPECT_EQ(body["jfrlx"], "2");
  EXPECT_EQ(body["rydjxh"], kPersonOf12);
}

// Covers a business refusal, a reply without the list node, and a text that is no XML. In each
// case the call must return false, set its own error text and leave the caller's list alone.
TEST_F(PaymentDocsTest, CertificateRepliesThatAreNoListFail) {
  // Scripted data of "0030" is coded by the peer as its answers are (Base64 of the text).
  const std::string noList =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><code>00000</code><message>成功</message></taxML>";
  struct TCase {
    TCodeScript script;
    const char* error;
    // Null when the case expects no particular log entry; the check is then skipped.
    const char* log;
  };
  const TCase cases[] = {
      {Script(TScriptKind::BusinessCode, "E001", "人员不存在"), "【E001】人员不存在", nullptr},
      {Script(TScriptKind::Data, "", noList), "反馈报文缺少<grsbfjfqdList>节点。", nullptr},
      {Script(TScriptKind::Data, "", "<not xml"), "服务端反馈报文异常", "[TPaymentMgr.ParseZgjfzm]异常："},
  };
  for (const TCase& c : cases) {
    g_bed.peer->ClearScripts();
    g_bed.peer->AddScript("0030", c.script);
    const size_t mark = LogText().size();
    // A marker value: if the manager wrote even an empty result on failure, the comparison below
    // would notice.
    std::string list = "unchanged";
    Ref<IPaymentMgr> mgr = Mgr();
    EXPECT_FALSE(mgr->GetZgJfzmList(kUnit, kPersonOf9, "2026-01", "2026-03", list, nullptr, 100)) << c.error;
    EXPECT_EQ(mgr->GetErrorMsg(), c.error);
    EXPECT_EQ(list, "unchanged");
    if (c.log) {
      EXPECT_NE(LogText().substr(mark).find(c.log), std::string::npos) << c.log;
    }
  }
  // A refusal of the envelope carries the network component's text.
  g_bed.peer->ClearScripts();
  g_bed.peer->AddScript("0030", Script(TScriptKind::Error, "E500", "内部错误"));
  std::string list;
  Ref<IPaymentMgr> mgr = Mgr();
  EXPECT_FALSE(mgr->GetZgJfzmList(kUnit, kPersonOf9, "2026-01", "2026-03", list, nullptr, 100));
  // Looks for the code alone, since the words around it come from the network component and not
  // from the manager.
  EXPECT_NE(mgr->GetErrorMsg().find("E500"), std::string::npos) << mgr->GetErrorMsg();
}

TEST_F(PaymentDocsTest, CertificateWorkbookNumbersRowsToTheCountsDigits) {
  for (const auto& [person, count] : {std::pair{kPersonOf12, 12}, std::pair{kPersonOf9, 9}}) {
    std::string list;
    Ref<IPaymentMgr> mgr = Mgr();
    ASSERT_TRUE(mgr->GetZgJfzmList(kUnit, person, "2026-01", "2026-03", list, nullptr, 100)) << mgr->GetErrorMsg();
    const fs::path file = TemplateCopy("certificates.xlsx");
    ASSERT_TRUE(mgr->ExportZgjfzm(list, file.string())) << mgr->GetErrorMsg();

    workbook::TWorkbook book;
    book.Open(file.string());
    workbook::TWorksheet& sheet = book.Sheet(0);
    // CellText() takes the column first and then the row, both from 0. Row 0 is the header, so
    // certificate n stands in row n.
    EXPECT_EQ(sheet.CellText(0, 0), "序号");  // the header row stays
    // Numbers are padded to as many digits as the total has: 12 certificates start at "01", 9
    // start at "1".
    EXPECT_EQ(sheet.CellText(0, 1), count == 12 ? "01" : "1");
    EXPECT_EQ(sheet.CellText(0, count), std::to_string(count));
    // The row after the last certificate must stay blank, which shows that no line too many was
    // written.
    EXPECT_EQ(sheet.CellText(0, count + 1), "");
    const json lines = json::parse(list);
    EXPECT_EQ(sheet.CellText(3, 1), lines[0]["grsbbm"]);
    EXPECT_EQ(sheet.CellText(4, 1), lines[0]["dwsbbm"]);
    EXPECT_EQ(sheet.CellText(5, 1), "基本养老保险费");
    EXPECT_EQ(sheet.CellText(6, 1), "企业职工基本养老保险");
    EXPECT_EQ(sheet.CellText(7, 1), "单位缴纳");
    // Row 2 is the second seeded item. Its codes come from the second row of the table in
    // TestSeed(), so the names change from row to row.
    EXPECT_EQ(sheet.CellText(5, 2), "基本医疗保险费");
    EXPECT_EQ(sheet.CellText(6, 3), "失业保险");
    EXPECT_EQ(sheet.CellText(8, 1), "2026-01");
    EXPECT_EQ(sheet.CellText(9, 1), "2026-03");
    EXPECT_EQ(sheet.CellText(10, 1), "2026-03");
    EXPECT_EQ(sheet.CellText(11, 1), "1,234.50");
  }
  // This export does not create its target: a path without a file is an error, even when there are
  // no lines to write.
  const std::string missing = (dir_ / "none.xlsx").string();
  Ref<IPaymentMgr> mgr = Mgr();
  EXPECT_FALSE(mgr->ExportZgjfzm("[]", missing));
  EXPECT_EQ(mgr->GetErrorMsg(), missing + "不存在。");
}

// ---- Voucher seal ("0032") ----

// A one-page voucher PDF as the printing view writes it.
fs::path WriteVoucherPdf(const fs::path& file) {
  QPdfWriter writer(QString::fromStdString(file.string()));
  writer.setPageSize(QPageSize(QPageSize::A5));
  QPainter painter(&writer);
  painter.drawText(200, 400, QStringLiteral("电子缴款凭证 A0001"));
  // Finishes the PDF on disk. The callers read the file's bytes right after this function returns
  // and compare them later.
  painter.end();
  return file;
}

// Adds one payment line for the demo unit and returns its row id. Two calls with the same dzsphm
// give two lines of the same voucher, as the seal test needs.
int64_t InsertVoucherLine(const std::string& dzsphm) {
  Exec("insert into sb_fkjnxxb (djxh, yzpzxh, yzpzmxxh, dzsphm, jkfs, dyzt, jkzt) values (?, ?, '1', ?, 3, 1, 0)",
       {std::string(kUnit), "Y" + dzsphm, dzsphm});
  return Db()->LastInsertId();
}

TEST_F(PaymentDocsTest, SealReplacesTheVoucherAndStoresItsFirstPrint) {
  const fs::path pdf = WriteVoucherPdf(dir_ / "voucher.pdf");
  const std::string unsealed = ReadBytes(pdf);
  ASSERT_EQ(unsealed.compare(0, 5, "%PDF-"), 0);
  const int64_t a = InsertVoucherLine("S0001"), b = InsertVoucherLine("S0001");
  const std::string before = Column("select count(*) as v from sb_dzjfpzdyjl").at(0);

  // The id 0 marks a first print, which has no record yet. The list names the payment lines that
  // must point to the new record afterwards.
  std::string record = json{{"pdfFile", pdf.string()}, {"id", 0}, {"dycs", 1}, {"no", "20260101001"},
                            {"sign", "签章"}, {"list", json::array({{{"id", a}}, {{"id", b}}})}}
                           .dump();
  TFakeProgress progress;
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_TRUE(mgr->DzjfpzElecSeal(record, &progress, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(progress.position, 100);

  const std::vector<std::string> bodies = g_bed.peer->Bodies("/dkdj/rw/0032");
  ASSERT_FALSE(bodies.empty());
  const json body = json::parse(bodies.back());
  // What was sent must be the file as it was before the call, byte for byte; the variable was read
  // before the seal replaced the file.
  EXPECT_EQ(TAuthorityPeer::Base64Decode(body["base64Pdf"].get<std::string>()), unsealed);
  const std::string sealed = ReadBytes(pdf);
  // The simulated peer seals by appending one line with the yblsh of the request. The sealed file
  // must therefore begin with all the old bytes and end with that line, which also ties the reply
  // to this very request.
  EXPECT_EQ(sealed.compare(0, unsealed.size(), unsealed), 0);
  const std::string seal = "%simulated seal " + body["yblsh"].get<std::string>() + "\n";
  ASSERT_GE(sealed.size(), seal.size());
  EXPECT_EQ(sealed.substr(sealed.size() - seal.size()), seal);

  EXPECT_EQ(std::stoi(Column("select count(*) as v from sb_dzjfpzdyjl").at(0)), std::stoi(before) + 1);
  const std::string id = Column("select max(id) as v from sb_dzjfpzdyjl").at(0);
  EXPECT_EQ(Column("select no as v from sb_dzjfpzdyjl where id = ?", {std::stoll(id)}).at(0), "20260101001");
  // Both lines were inserted for one voucher, so both must carry the id of the single new print
  // record.
  EXPECT_EQ(Column("select dzjfpzdyID as v from sb_fkjnxxb where id in (?, ?)", {a, b}),
            (std::vector<std::string>{id, id}));
}

TEST_F(PaymentDocsTest, SealOfAReprintCountsItOnly) {
  Exec("insert into sb_dzjfpzdyjl (id, djxh, dysj, dycs, no, sign) values (7, ?, '2024-01-01 08:00:00', 1, 'N7', 'S7')",
       {std::string(kUnit)});
  const fs::path pdf = WriteVoucherPdf(dir_ / "reprint.pdf");
  const std::string count = Column("select count(*) as v from sb_dzjfpzdyjl").at(0);
  // An id other than 0 names an existing print record. The "no" sent along must not replace the
  // stored one.
  std::string record = json{{"pdfFile", pdf.string()}, {"id", 7}, {"no", "ignored"}}.dump();
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_TRUE(mgr->DzjfpzElecSeal(record, nullptr, 100)) << mgr->GetErrorMsg();
  // The three columns are joined to check them at once: the count went from 1 to 2, while number
  // and sign kept their stored values.
  EXPECT_EQ(Column("select dycs || '|' || no || '|' || sign as v from sb_dzjfpzdyjl where id = 7").at(0), "2|N7|S7");
  EXPECT_NE(Column("select dysj as v from sb_dzjfpzdyjl where id = 7").at(0), "2024-01-01 08:00:00");
  EXPECT_EQ(Column("select count(*) as v from sb_dzjfpzdyjl").at(0), count);
}

TEST_F(PaymentDocsTest, SealRepliesThatAreNoPdfKeepTheVoucherAndStoreNothing) {
  // Two ways to fail: data that yields no PDF, and text with spaces and an exclamation mark, which
  // the Base64 alphabet lacks.
  for (const char* data : {"aGVsbG8=", "this is not Base64!"}) {
    g_bed.peer->ClearScripts();
    g_bed.peer->AddScript("0032", Script(TScriptKind::Data, "", data));
    const fs::path pdf = WriteVoucherPdf(dir_ / "kept.pdf");
    const std::string unsealed = ReadBytes(pdf);
    const std::string count = Column("select count(*) as v from sb_dzjfpzdyjl").at(0);
    const size_t mark = LogText().size();
    std::string record = json{{"pdfFile", pdf.string()}, {"id", 0}, {"dycs", 1}, {"no", "X"}, {"sign", ""},
                              {"list", json::array()}}
                             .dump();
    Ref<IPaymentMgr> mgr = Mgr();
    EXPECT_FALSE(mgr->DzjfpzElecSeal(record, nullptr, 100)) << data;
    // rfind() with position 0 tests for a prefix. The next check requires more text after it, so
    // the message has to give a reason too.
    EXPECT_EQ(mgr->GetErrorMsg().rfind("返回数据异常：", 0), 0u) << mgr->GetErrorMsg();
    EXPECT_GT(mgr->GetErrorMsg().size(), std::string("返回数据异常：").size());
    EXPECT_EQ(ReadBytes(pdf), unsealed) << data;
    EXPECT_EQ(Column("select count(*) as v from sb_dzjfpzdyjl").at(0), count) << data;
    EXPECT_NE(LogText().substr(mark).find("[TPaymentMgr.DzjfpzElecSeal]服务端返回数据异常："), std::string::npos);
    // No temporary file is left beside the voucher.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << data;
  }
}

// ---- Bank-side voucher workbook ----

json VoucherLine(const std::string& dzsphm, const std::string& sjje, int item = 0) {
  const char* codes[][2] = {{"10212", "102121000"}, {"10213", "102131000"}, {"10214", "102141000"}};
  // The amount is parsed as JSON, so the caller chooses its type: "10.5" becomes a number, and
  // "\"200.50\"" with inner quotes becomes a string.
  return {{"dzsphm", dzsphm}, {"zsjgDm", kOffice},     {"jkqx", "2026-12-15"},
          {"zsxmdm", codes[item % 3][0]}, {"zspmdm", codes[item % 3][1]}, {"sjje", json::parse(sjje)}};
}

TEST_F(PaymentDocsTest, VoucherSheetsGrowPastFourLinesAndKeepTheirTotalsBelow) {
  struct TCase {
    int lines;
    int totalRow;  // from 1
  };
  // The template has room for four lines, in rows 8 to 11, with the total in row 12. Three or four
  // lines leave it there; five push it to row 13 and six to row 14.
  for (const TCase& c : {TCase{3, 12}, TCase{4, 12}, TCase{5, 13}, TCase{6, 14}}) {
    json lines = json::array();
    for (int i = 0; i < c.lines; ++i) lines.push_back(VoucherLine("V0001", "10.5", i));
    TFakeProgress progress;
    Ref<IPaymentMgr> mgr = Mgr();
    ASSERT_TRUE(mgr->ExportXls(lines.dump(), &progress, 100)) << mgr->GetErrorMsg();
    // Integer steps per line: three lines move by 33 each and end at 99, six move by 16 and end at
    // 96. The display need not reach 100.
    EXPECT_EQ(progress.position, 100 / c.lines * c.lines) << c.lines;
    EXPECT_EQ(progress.closed, 1);
    const std::string file = Opened();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(g_bed.m7 / "Temp"));
    EXPECT_EQ(fs::path(file).filename().string().rfind("银行端缴税凭证_", 0), 0u) << file;

    workbook::TWorkbook book;
    book.Open(file);
    ASSERT_EQ(book.SheetCount(), 1);
    workbook::TWorksheet& sheet = book.Sheet(0);
    for (int i = 0; i < c.lines; ++i) {
      EXPECT_EQ(sheet.CellText(0, 7 + i), i % 3 == 0 ? "基本养老保险费" : i % 3 == 1 ? "基本医疗保险费" : "失业保险费");
      EXPECT_EQ(sheet.CellText(4, 7 + i), "10.50");
    }
    EXPECT_EQ(sheet.CellText(0, c.totalRow - 1), "金额合计（小写）") << c.lines;
    char total[32];
    // Builds the expected total with two decimals, for instance "31.50" for three lines of 10.5.
    std::snprintf(total, sizeof total, "%.2f", 10.5 * c.lines);
    EXPECT_EQ(sheet.CellText(1, c.totalRow - 1), total) << c.lines;
    EXPECT_EQ(sheet.CellText(0, c.totalRow), "金额合计（大写）");
    EXPECT_FALSE(sheet.CellText(1, c.totalRow).empty());
    EXPECT_EQ(sheet.CellText(4, c.totalRow - 1), "");  // no line was written into the totals
  }
}

TEST_F(PaymentDocsTest, VoucherSheetHeaderAndAmountWords) {
  // The braces make a JSON array here because the elements are objects. The amounts mix numbers
  // and a string on purpose, and all of them must count: 100 + 200.50 + 0.25 = 300.75.
  const json lines = {VoucherLine("V0002", "100.00"), VoucherLine("V0002", "\"200.50\"", 1),
                      VoucherLine("V0002", "0.25", 2)};
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_TRUE(mgr->ExportXls(lines.dump(), nullptr, 100)) << mgr->GetErrorMsg();
  workbook::TWorkbook book;
  book.Open(Opened());
  workbook::TWorksheet& sheet = book.Sheet(0);
  EXPECT_EQ(sheet.CellText(2, 1), "V0002");
  EXPECT_EQ(sheet.CellText(5, 1), Today());
  EXPECT_EQ(sheet.CellText(1, 2), kNsrsbh);
  EXPECT_EQ(sheet.CellText(1, 3), kCompany);
  EXPECT_EQ(sheet.CellText(4, 2), kOffice);
  EXPECT_EQ(sheet.CellText(4, 3), "示范市税务局第一税务分局");
  EXPECT_EQ(sheet.CellText(4, 5), "2026-12-15");
  EXPECT_EQ(sheet.CellText(2, 7), "企业职工基本养老保险");
  EXPECT_EQ(sheet.CellText(4, 8), "200.50");
  EXPECT_EQ(sheet.CellText(1, 11), "300.75");
  EXPECT_EQ(sheet.CellText(1, 12), "叁佰元柒角伍分");
}

TEST_F(PaymentDocsTest, VouchersInMixedOrderGetASheetEach) {
  // Two vouchers whose lines alternate, one of them written once with a small v. The export must
  // group by number without regard to case and order the sheets by number, not by first
  // appearance.
  const json lines = {VoucherLine("V0020", "1.00"), VoucherLine("V0010", "2.00"), VoucherLine("v0020", "3.00"),
                      VoucherLine("V0010", "4.00")};
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_TRUE(mgr->ExportXls(lines.dump(), nullptr, 100)) << mgr->GetErrorMsg();
  workbook::TWorkbook book;
  book.Open(Opened());
  ASSERT_EQ(book.SheetCount(), 2);
  // No sheet may still bear the name of the template's sheet once there are several vouchers.
  for (int i = 0; i < 2; ++i) EXPECT_NE(book.Sheet(i).Name(), "银行端缴税凭证");
  EXPECT_EQ(book.Sheet(0).CellText(2, 1), "V0010");
  // The sum of 2.00 and 4.00. The second sheet likewise adds 1.00 and 3.00, which holds only if
  // "v0020" was counted with "V0020".
  EXPECT_EQ(book.Sheet(0).CellText(1, 11), "6.00");
  EXPECT_EQ(book.Sheet(0).CellText(4, 9), "");
  EXPECT_EQ(book.Sheet(1).CellText(1, 11), "4.00");
  EXPECT_EQ(book.Sheet(1).CellText(1, 2), kNsrsbh);
  EXPECT_EQ(book.Sheet(1).CellText(5, 1), Today());
}

TEST_F(PaymentDocsTest, VoucherWorkbookEdges) {
  // Nothing to export: true, no file, no preview.
  Ref<IPaymentMgr> mgr = Mgr();
  const fs::path temp = g_bed.m7 / "Temp";
  // With the folder gone, its absence after the call proves that an empty list wrote nothing at
  // all.
  fs::remove_all(temp);
  EXPECT_TRUE(mgr->ExportXls("[]", nullptr, 100));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(Opened(), "");

  // Without a spreadsheet program the export still succeeds.
  g_openerAnswers = false;
  const size_t mark = LogText().size();
  EXPECT_TRUE(mgr->ExportXls(json::array({VoucherLine("V0003", "1.00")}).dump(), nullptr, 100));
  // The workbook must exist although the preview was refused; that refusal shows up in the log,
  // not in the return value.
  EXPECT_TRUE(fs::exists(Opened()));
  EXPECT_NE(LogText().substr(mark).find("您未安装Excel，无法预览"), std::string::npos);

  // A missing template.
  const fs::path tpl = g_bed.m7 / "Templates" / "Export" / "银行端缴税凭证.xlsx";
  const fs::path away = dir_ / "away.xlsx";
  // The template belongs to the shared bed. It is moved to the test's folder and has to be back
  // before the test ends, or later voucher exports fail.
  fs::rename(tpl, away);
  EXPECT_FALSE(mgr->ExportXls(json::array({VoucherLine("V0003", "1.00")}).dump(), nullptr, 100));
  EXPECT_EQ(mgr->GetErrorMsg(), "缺少文件：" + tpl.string());
  // A template that is no workbook: the failure names itself.
  { std::ofstream(tpl, std::ios::binary) << "not a workbook"; }
  // Without this the message about the missing template would still be set, and the check for a
  // non-empty error would prove nothing.
  mgr->SetErrorMsg("");
  EXPECT_FALSE(mgr->ExportXls(json::array({VoucherLine("V0003", "1.00")}).dump(), nullptr, 100));
  EXPECT_FALSE(mgr->GetErrorMsg().empty());
  // Renaming over the broken file replaces it, so the bed has its real template again.
  fs::rename(away, tpl);
}

TEST(PaymentDocsOpener, WithoutTheOpenerOnThePathNothingStarts) {
  const fs::path empty = fs::temp_directory_path() / ("dunwick_paymentdocs_path_" + std::to_string(::getpid()));
  fs::create_directories(empty);
  // Copied into a string before the change, because setenv() may invalidate the pointer that
  // getenv() returned.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", empty.c_str(), 1);
  // With an empty folder as the whole search path no program can be found, so the call must report
  // false.
  EXPECT_FALSE(declservice::payment::OpenWithDesktop("/nonexistent.xlsx"));
  ::setenv("PATH", saved.c_str(), 1);
  fs::remove_all(empty);
}

// ---- Payment record workbook ----

TEST_F(PaymentDocsTest, PaymentRecordsFillTheRecordSheet) {
  json lines = json::array();
  // One line for each jkfs from 1 to 4. The first three have a method name; 4 has none and must
  // give an empty cell instead of an error.
  for (int jkfs = 1; jkfs <= 4; ++jkfs)
    lines.push_back({{"dzsphm", "D" + std::to_string(jkfs)}, {"qfje", "1234.5"}, {"skssqq", "2024-03-01"},
                     {"skssqz", "2024-03-31"}, {"jkqx", "2024-04-15"}, {"jksj", "2024-03-15 10:20:30"},
                     {"jkfs", jkfs}, {"zsxmdm", "10213"}, {"zspmdm", "102131000"}, {"yzpzxh", "YZ1"},
                     {"yzpzmxxh", std::to_string(jkfs)}});
  // Unlike the certificate export, this one creates its target from the template, so the file does
  // not exist beforehand.
  const fs::path file = dir_ / "缴款记录.xlsx";
  TFakeProgress progress;
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_TRUE(mgr->ExportXls_Sfxyjkjl(lines.dump(), file.string(), &progress, 10)) << mgr->GetErrorMsg();
  EXPECT_EQ(progress.position, 8);  // 2.5 a row: each row moves the display by 2, the rest is dropped

  workbook::TWorkbook book;
  book.Open(file.string());
  workbook::TWorksheet& sheet = book.Sheet(0);
  EXPECT_EQ(sheet.CellText(0, 0), "序号");
  const char* methods[] = {"三方协议支付", "银联支付", "银行端缴款凭证缴款", ""};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sheet.CellText(0, i + 1), std::to_string(i + 1));
    EXPECT_EQ(sheet.CellText(7, i + 1), methods[i]);
  }
  // The first record as it should appear: the text amount "1234.5" gets a thousands separator and
  // two decimals, the payment time is cut to its date, and the codes are replaced by their names.
  const std::vector<std::string> row = {"1",          "D1",         "1,234.50",   "2024-03-01",     "2024-03-31",
                                        "2024-04-15", "2024-03-15", "三方协议支付", "基本医疗保险费", "职工基本医疗保险",
                                        "YZ1",        "1"};
  for (int col = 0; col < 12; ++col) EXPECT_EQ(sheet.CellText(col, 1), row[col]) << col;

  // A missing template, and a target that cannot be written.
  const fs::path tpl = g_bed.m7 / "Templates" / "Export" / "缴款记录.xlsx";
  const fs::path away = dir_ / "away.xlsx";
  fs::rename(tpl, away);
  EXPECT_FALSE(mgr->ExportXls_Sfxyjkjl(lines.dump(), file.string(), nullptr, 10));
  EXPECT_EQ(mgr->GetErrorMsg(), "缺少文件：" + tpl.string());
  fs::rename(away, tpl);
  // The folders on this path do not exist, so the target cannot be created even though the
  // template is back in place.
  EXPECT_FALSE(mgr->ExportXls_Sfxyjkjl(lines.dump(), (dir_ / "no" / "such" / "folder.xlsx").string(), nullptr, 10));
  EXPECT_EQ(mgr->GetErrorMsg(), "生成目标文件失败。");
  // Broken JSON must end in the general error text and a false result, not in an exception that
  // reaches the caller.
  EXPECT_FALSE(mgr->ExportXls_Sfxyjkjl("{not json", file.string(), nullptr, 10));
  EXPECT_EQ(mgr->GetErrorMsg(), "系统异常。");
}

// ---- Readers ----

TEST(PaymentDocsReaders, RunningNumbersAndSealedPdf) {
  using declservice::payment::RunningNumber;
  // The index counts from 0 and the printed number from 1, padded to the digits of the total:
  // index 4 of 100 gives 5 in three digits, "005".
  EXPECT_EQ(RunningNumber(0, 12), "01");
  EXPECT_EQ(RunningNumber(11, 12), "12");
  EXPECT_EQ(RunningNumber(0, 9), "1");
  EXPECT_EQ(RunningNumber(4, 100), "005");
  EXPECT_EQ(declservice::payment::ReadSealedPdf(TAuthorityPeer::Base64Encode("%PDF-1.4 x")), "%PDF-1.4 x");
  // Among these are an empty text, one with an asterisk outside the Base64 alphabet, and one of
  // seven characters, which is no multiple of four. Each must throw rather than return partial
  // data.
  for (const char* bad : {"", "aGVsbG8=", "JVBERi0x*==", "JVBERi0"})
    EXPECT_THROW(declservice::payment::ReadSealedPdf(bad), std::runtime_error) << bad;

  // The first element of a name wins, names ignore case, a missing one reads "".
  const std::string xml =
      "<taxML><code>00000</code><grsbfjfqdList><grsbfjfqd><YZPZXH>A</YZPZXH><yzpzxh>B</yzpzxh>"
      "<sjtfe>abc</sjtfe></grsbfjfqd></grsbfjfqdList></taxML>";
  const auto reply = declservice::payment::ReadCertificates(TAuthorityPeer::Base64Encode(xml));
  ASSERT_TRUE(reply.hasList);
  ASSERT_EQ(reply.lines.size(), 1u);
  EXPECT_EQ(reply.lines[0]["yzpzxh"], "A");
  EXPECT_EQ(reply.lines[0]["grsbbm"], "");
  // An amount that is no number reads as 0.0, so one bad value does not make the whole reply fail.
  EXPECT_EQ(reply.lines[0]["sjtfe"], 0.0);
}

}  // namespace
