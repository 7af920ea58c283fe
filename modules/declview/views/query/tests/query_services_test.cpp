// The insurance queries over the real services on the views' test bed: the employer's
// registrations (boxes, filters, pages, the download anew, the export), the employees'
// contribution bases (the once-per-run download the application waits for, its failure and
// its silence, the conditions, the export) and the payment records (the fee-period months,
// cells, pages and the export).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "declservice/getters.h"
#include "declservice/payment.h"
#include "declview/testing/viewsbed.h"
#include "fakes.h"
#include "views/UpdateYgcbxx.h"
#include "views/ViewPrompts.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/query/QueryEnv.h"
#include "views/query/ViewDwcbxxcx.h"
#include "views/query/ViewJfjlcx.h"
#include "views/query/ViewYgjfjscx.h"
#include "win/values.h"
#include "win/window.h"
#include "workbook/workbook.h"

namespace {

namespace fs = std::filesystem;
using namespace dunmere::testing;
using namespace dunmere::query;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::TUIBoxKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using nlohmann::json;

// Request paths of the base download at the simulated peer. One case delays both to make the wait
// visible, and the bodies received on the first tell whether a download was asked for.
constexpr const char* kPath0006 = "/dkdj/rw/0006";
constexpr const char* kPoll0006 = "/dkdj/rw/0006/jg";

// The registrations of the queries: office A's agency with three items, office B's with
// two; the added ones stopped in 2025-12, the seed's own run on ("9999-12").
void QueryItems(json& seed) {
  // Builds one registration item from its three codes; the fixed end month "2025-12" is what the
  // paging case later looks for among the open ends.
  auto item = [](const char* xm, const char* pm, const char* zm) {
    return json{{"zsxmDm", xm},       {"zspmDm", pm},         {"zszmDm", zm},       {"tcqBm", "320100"},
                {"tcqMc", "示范市"},   {"dwcbjfztDm", "1"},    {"dwcbjfztMc", "正常缴费"}, {"dwcbtslbDm", ""},
                {"dwcbtslbMc", ""},    {"jsbzDm", "01"},       {"ksjfyf", "2019-01"},  {"tzjfyf", "2025-12"}};
  };
  // The seed must already hold two registrations. One item is added to each, which gives the 3 + 2
  // = 5 rows the cases count on.
  json& registrations = seed["registrations"];
  registrations[0]["items"].push_back(item("10210", "102101000", "102101001"));
  registrations[1]["items"].push_back(item("10211", "102111000", "102111001"));
}

// Runs during static initialisation, because googletest needs its environments registered before
// the tests start.
const auto* g_bed = AddViewsEnvironment({"declview_query_services_tests", QueryItems});

// Answers the save dialog with a preset name and records what was proposed, so a case can also
// prove that no dialog was opened.
struct TSavePrompts : dunmere::IViewPrompts {
  std::string file;
  std::vector<std::string> proposed;
  std::optional<std::string> ChooseSaveFile(std::string_view filter, std::string_view name) override {
    // Filter and proposed name joined by a blank, for example "*.xlsx|*.xlsx 缴款记录.xlsx".
    proposed.push_back(std::string(filter) + " " + std::string(name));
    return file;
  }
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return std::nullopt; }
};

// The progress window as the presenters drive it.
class TRecordingProgress final : public runtime_test::TObject<sorrel::ICustomProgress> {
 public:
  // The calls in order, as short texts: "show:导出/100" for an opening with its maximum, "pos:20"
  // for a step, "close" at the end. Cases compare these instead of looking at a window.
  std::vector<std::string> events;
  int32_t position = 0;
  int32_t GetPosition() override { return position; }
  void SetPosition(int32_t p) override {
    position = p;
    events.push_back("pos:" + std::to_string(p));
  }
  void SetText(std::string_view) override {}
  void Show(std::string_view text, int32_t maximum, std::string_view) override {
    events.push_back("show:" + std::string(text) + "/" + std::to_string(maximum));
  }
  void Close() override { events.push_back("close"); }
};

// The real environment with just the progress window exchanged. The recorder is shared with the
// fixture, so its events can still be read after the view has gone.
class TTestEnv : public TQueryServicesEnv {
 public:
  explicit TTestEnv(sorrel::Ref<TRecordingProgress> progress) : progress_(std::move(progress)) {}
  sorrel::Ref<sorrel::ICustomProgress> Progress() override { return sorrel::Ref<sorrel::ICustomProgress>(progress_.get()); }

 private:
  sorrel::Ref<TRecordingProgress> progress_;
};

// The surroundings of the export's failures: a sub-application folder without templates, or
// a name that another program takes between the view's check and the copy (the first
// checks report no file).
class TCopyEnv final : public TTestEnv {
 public:
  TCopyEnv(sorrel::Ref<TRecordingProgress> progress, bool noTemplates, int unseen)
      : TTestEnv(std::move(progress)), noTemplates_(noTemplates), unseen_(unseen) {}
  // Points to a folder that the tests do not create, so looking for a template there finds
  // nothing.
  std::string SubAppPath(std::string_view code) override {
    return noTemplates_ ? (fs::temp_directory_path() / "query_views_no_templates/").string()
                        : TTestEnv::SubAppPath(code);
  }
  // The first unseen_ checks answer that the file does not exist, later ones look at the disk.
  // With 1, the view's own check passes and the copy then meets the existing file, as if it had
  // appeared in between.
  bool FileExists(std::string_view path) override {
    if (unseen_ > 0) {
      --unseen_;
      return false;
    }
    return TTestEnv::FileExists(path);
  }

 private:
  bool noTemplates_;
  int unseen_;
};

// The real employee service whose contribution-base download never reports.
class TSilentEmployees final : public runtime_test::TObject<declservice::IEmployeeService> {
 public:
  // Wraps the real service and forwards each call except the start of the base download, so stored
  // rows can still be read during the wait.
  explicit TSilentEmployees(sorrel::Ref<declservice::IEmployeeService> real) : r_(std::move(real)) {}
  int starts = 0;
  void GetUpdateInfo(sorrel::Ref<declservice::IEmployeeUpdateInfo>& i) override { r_->GetUpdateInfo(i); }
  bool GetYgcbxxList(std::string_view a, declservice::TYgcbxxList& b, std::string& c, int32_t d, int32_t e,
                     std::string_view f, std::string_view g, std::string_view h, int32_t i,
                     std::string_view j) override {
    return r_->GetYgcbxxList(a, b, c, d, e, f, g, h, i, j);
  }
  bool GetRyCounts(std::string_view a, int32_t& b, int32_t& c, int32_t& d, std::string& e) override {
    return r_->GetRyCounts(a, b, c, d, e);
  }
  bool updateYgcbxx(std::string_view a, std::string& b) override { return r_->updateYgcbxx(a, b); }
  bool updateYgjfjs(std::string_view a, std::string& b) override { return r_->updateYgjfjs(a, b); }
  void StartUpdateYgcbxx(std::string_view a) override { r_->StartUpdateYgcbxx(a); }
  // Counts the request and returns without starting anything, so no notice follows. A case decides
  // itself when, or whether, the download ends.
  void StartUpdateYgjfjs(std::string_view) override { ++starts; }
  bool getJfjscxData(std::string_view a, declservice::TYgjfjscxList& b, std::string& c, int32_t d, int32_t e,
                     std::string_view f, std::string_view g, std::string_view h) override {
    return r_->getJfjscxData(a, b, c, d, e, f, g, h);
  }
  bool exportData(std::string_view a, const declservice::TYgcbxxList& b, std::string& c) override {
    return r_->exportData(a, b, c);
  }
  bool exportJfjscxData(std::string_view a, const declservice::TYgjfjscxList& b, std::string& c) override {
    return r_->exportJfjscxData(a, b, c);
  }
  int32_t GetYgzs(std::string_view a) override { return r_->GetYgzs(a); }
  bool GetRyxxByGrsbbm(std::string_view a, declservice::TYgcbxxEntity& b, std::string_view c, std::string_view d,
                       std::string& e) override {
    return r_->GetRyxxByGrsbbm(a, b, c, d, e);
  }
  void UpdateRyJfgz(std::string_view a) override { r_->UpdateRyJfgz(a); }

 private:
  sorrel::Ref<declservice::IEmployeeService> r_;
};

// Finds the box entry that carries a code. The codes run parallel to the entries, so the result
// can be passed to setCurrentIndex; -1 means the code is not there.
int IndexOfCode(dunmere::TQMXComboBox* box, const std::string& code) {
  for (int i = 0; i < box->RelateItems().Count(); ++i)
    if (box->RelateItems()[i] == code) return i;
  return -1;
}

// Opens the three views on the real services, with recorded progress and prompts. Every case
// starts without a finished base download and with an empty folder for exported files. The helpers
// store data through the services themselves, so the views read it by their normal path.
class QueryServices : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    progress = sorrel::Ref<TRecordingProgress>(new TRecordingProgress);
    TQueryServicesEnv bag;
    // These two values live outside the view and would survive from an earlier case. A done flag
    // left at true would suppress the download that several cases wait for.
    bag.SetGlobalBool(dunmere::query::ygjfjs::kDoneKey, false);
    bag.SetGlobalHandle(dunmere::query::ygjfjs::kHandleKey, 0);
    Exec("delete from sb_fkjnxxb");
    // The process id keeps test programs running at the same time out of each other's folders.
    folder = fs::temp_directory_path() / ("query_views_" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    // The views go first: their destructors still save widths and clear the stored handle, which
    // needs the test bed in place.
    dwcbxx.reset();
    ygjfjs.reset();
    jfjl.reset();
    other.reset();
    dunmere::SetStaffUpdateTimeout(std::chrono::milliseconds(0));
    // The peer is shared by the cases, so a delay left behind would slow the next one.
    Peer().SetAnswerDelay(kPath0006, 0);
    Peer().SetAnswerDelay(kPoll0006, 0);
    // A download's completion task still queued would notify the next case's view.
    EXPECT_TRUE(WaitForBackgroundTasks());
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // stop the rest of the clean-up.
    fs::remove_all(folder, ec);
    TViewsTest::TearDown();
  }

  // The form becomes the owner; prompts is a borrowed pointer to the same object. It is valid
  // until that form is reset, and the next opened view replaces it.
  std::unique_ptr<TSavePrompts> Prompts() {
    auto p = std::make_unique<TSavePrompts>();
    prompts = p.get();
    return p;
  }
  // Opens the view and returns once its load has run. An ASSERT here leaves just the helper, so
  // the case itself would go on after a failure.
  void OpenDwcbxx() {
    dwcbxx = std::make_unique<TfrmDwcbxxcx>(nullptr, "", std::make_unique<TTestEnv>(progress), Prompts());
    dwcbxx->resize(1300, 700);
    dwcbxx->show();
    ASSERT_TRUE(WaitUntil([&] { return dwcbxx->Loaded(); }));
  }
  // Unlike the other two helpers this one does not wait for the rows, because some cases must look
  // at the view while the download is still running.
  void OpenYgjfjs() {
    ygjfjs = std::make_unique<TfrmYgjfjscx>(nullptr, "", std::make_unique<TTestEnv>(progress), Prompts());
    ygjfjs->resize(1300, 700);
    ygjfjs->show();
  }
  void OpenJfjl() {
    jfjl = std::make_unique<TfrmJfjlcx>(nullptr, "", std::make_unique<TTestEnv>(progress), Prompts());
    jfjl->resize(1300, 700);
    jfjl->show();
    ASSERT_TRUE(WaitUntil([&] { return jfjl->Searched(); }));
  }
  // The bases fetched once by the service itself, so rows are stored before the view opens.
  void StoreBases() {
    // Goes through the service directly and does not touch the done flag, so the view still starts
    // its own download. Rows are then present even when that download fails or stays silent.
    sorrel::Ref<declservice::IEmployeeService> employees;
    declservice::GetEmployeeService(employees);
    ASSERT_TRUE(employees);
    std::string error;
    ASSERT_TRUE(employees->updateYgjfjs(kUnit, error)) << error;
  }
  // A fresh environment object can read the flag, because the value is kept by the application and
  // not by the environment instance.
  bool Done() { return TQueryServicesEnv().GlobalBool(dunmere::query::ygjfjs::kDoneKey); }
  int64_t StoredHandle() { return TQueryServicesEnv().GlobalHandle(dunmere::query::ygjfjs::kHandleKey); }
  // Text of the latest information box, or "" when none appeared. Earlier boxes stay in the list,
  // so a case that needs an exact count compares BoxTexts instead.
  std::string Info() {
    const auto texts = BoxTexts(TUIBoxKind::Information);
    return texts.empty() ? std::string() : texts.back();
  }

  // Payment lines stored as paid by the method.
  void StorePaid(const std::vector<json>& lines, int method) {
    sorrel::Ref<declservice::IPaymentDAO> dao;
    declservice::GetPaymentDAO(dao);
    ASSERT_TRUE(dao);
    ASSERT_TRUE(dao->SaveJkxx(json(lines).dump(), method)) << dao->GetErrorMsg();
  }
  // One payment line whose numbers derive from the id: "01" gives the voucher "PZ01" and the
  // receipt "SP01". Amount, period and payment time are the parts that cases vary; the remaining
  // fields are fixed.
  static json PaidLine(const std::string& id, const std::string& from, const std::string& to, const std::string& jksj,
                       const std::string& qfje = "100") {
    return {{"yzpzxh", "PZ" + id}, {"yzpzmxxh", "1"},          {"skssqq", from},
            {"skssqz", to},        {"zsxmDm", kItemsA[0].zsxmDm}, {"zspmDm", kItemsA[0].zspmDm},
            {"zszmDm", kItemsA[0].zszmDm}, {"qfje", qfje},     {"zsjgDm", kOfficeA},
            {"jksj", jksj},        {"jkqx", "2024-12-15"},     {"dzsphm", "SP" + id},
            {"jkzh", "6222000011112222"}, {"yhyywdMc", "示范银行青松支行"}};
  }
  // One agreement payment for each month from January to March 2024, each paid in the following
  // month, so that order by payment time and order by period agree.
  void StoreQuarter() {
    StorePaid({PaidLine("01", "2024-01-01", "2024-01-31", "2024-02-10 09:00:00"),
               PaidLine("02", "2024-02-01", "2024-02-29", "2024-03-10 09:00:00"),
               PaidLine("03", "2024-03-01", "2024-03-31", "2024-04-10 09:00:00")},
              1);
    // A fourth line for March, paid by another method. The cases expect three records, so this
    // line shows that the list leaves such a method out.
    StorePaid({PaidLine("B3", "2024-03-01", "2024-03-31", "2024-04-12 09:00:00")}, 3);
  }
  // Reads a column of the page on display, top to bottom. It relies on every cell having an item,
  // which FillGrid ensures.
  std::vector<std::string> Column(QTableWidget* grid, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < grid->rowCount(); ++r) out.push_back(grid->item(r, column)->text().toStdString());
    return out;
  }

  sorrel::Ref<TRecordingProgress> progress;
  std::unique_ptr<TfrmDwcbxxcx> dwcbxx;
  std::unique_ptr<TfrmYgjfjscx> ygjfjs;
  std::unique_ptr<TfrmJfjlcx> jfjl;
  std::unique_ptr<QWidget> other;
  TSavePrompts* prompts = nullptr;
  fs::path folder;
};

// ---- 单位参保信息查询 ----

TEST_F(QueryServices, RegistrationsAreFilteredByOfficeAgencyAndUnitAndPaged) {
  // With two rows per page the five registrations need three pages, so the record count has to
  // come from the whole result and not from the visible rows.
  StorePageSize(2);
  OpenDwcbxx();
  TfrmDwcbxxcx& f = *dwcbxx;
  EXPECT_EQ(f.RecordCount, 5);
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共5条记录");
  EXPECT_EQ(f.cbbSwjg->itemText(0).toStdString(), "请选择");
  // The prompt entry "请选择" plus the two offices.
  EXPECT_EQ(f.cbbSwjg->count(), 3);
  EXPECT_EQ(f.cbbSbjbjg->count(), 3);
  EXPECT_FALSE(f.cbbDwsbbm->isEnabled());
  EXPECT_EQ(f.vtMain->header()->count(), dwcbxx::kColumnCount);
  EXPECT_EQ(f.PanelHeight(), 126);

  const int agencyA = IndexOfCode(f.cbbSbjbjg, kSbjbjgA);
  // Index 0 is the prompt and -1 means not found, so a usable agency must lie above 0.
  ASSERT_GT(agencyA, 0);
  EXPECT_EQ(f.cbbSbjbjg->itemText(agencyA).toStdString(), "示范市社会保险经办中心");
  f.cbbSbjbjg->setCurrentIndex(agencyA);
  EXPECT_TRUE(f.cbbDwsbbm->isEnabled());
  // Choosing an agency fills the unit box: the prompt and the one unit registered there.
  ASSERT_EQ(f.cbbDwsbbm->count(), 2);
  EXPECT_EQ(f.cbbDwsbbm->itemText(1).toStdString(), kDwsbbmA);
  f.btnSearchClick();
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共3条记录");
  // Three rows at two per page make two pages.
  EXPECT_EQ(f.PageInfo(), "1/2");
  ASSERT_EQ(f.Presenter().RowCount(), 2);
  EXPECT_EQ(f.Presenter().CellText(0, 0), "1");
  EXPECT_EQ(f.Presenter().CellText(0, 10), kDwsbbmA);
  EXPECT_EQ(f.Presenter().CellText(0, 11), "示范市社会保险经办中心");
  EXPECT_EQ(f.Presenter().CellText(0, 12), kOfficeAName);
  EXPECT_EQ(f.Presenter().CellText(0, 8), "其他有限责任公司");
  EXPECT_EQ(f.Presenter().CellText(0, 9), "软件开发");
  f.SetCurrentPage(2);
  ASSERT_EQ(f.Presenter().RowCount(), 1);
  // Row numbers go on across pages: page 1 holds 1 and 2, so the single row of page 2 is number 3.
  EXPECT_EQ(f.Presenter().CellText(0, 0), "3");

  // The open end shows empty, a real one as it is; names of one to three codes.
  f.SetCurrentPage(1);
  // Collects the end month of each item by its name, over both pages. Three distinct names prove
  // that no row was skipped or listed twice.
  std::map<std::string, std::string> ends;
  for (int page = 1; page <= 2; ++page) {
    f.SetCurrentPage(page);
    for (int r = 0; r < f.Presenter().RowCount(); ++r) ends[f.Presenter().CellText(r, 1)] = f.Presenter().CellText(r, 5);
  }
  EXPECT_EQ(ends[kItemsA[0].zsxmMc], "");
  EXPECT_EQ(ends[kItemsA[1].zsxmMc], "");
  ASSERT_EQ(ends.size(), 3u);
  // The added item's name is not fixed here, so the case looks for its end month "2025-12" under
  // whatever name it has.
  bool stopped = false;
  for (const auto& [name, end] : ends) stopped = stopped || end == "2025-12";
  EXPECT_TRUE(stopped);

  // "请选择" empties and disables the unit box again.
  f.cbbSbjbjg->setCurrentIndex(0);
  EXPECT_FALSE(f.cbbDwsbbm->isEnabled());
  EXPECT_EQ(f.cbbDwsbbm->count(), 1);

  // The office filter, then "重置": the boxes go back without a search.
  f.cbbSwjg->setCurrentIndex(IndexOfCode(f.cbbSwjg, kOfficeB));
  f.btnSearchClick();
  EXPECT_EQ(f.RecordCount, 2);
  // Gives the reset an agency and an enabled unit box to undo, in addition to the office.
  f.cbbSbjbjg->setCurrentIndex(agencyA);
  f.btnResetClick();
  EXPECT_EQ(f.cbbSwjg->currentIndex(), 0);
  EXPECT_EQ(f.cbbSbjbjg->currentIndex(), 0);
  EXPECT_FALSE(f.cbbDwsbbm->isEnabled());
  // Still the count of office B: the boxes are back at the prompt, but the rows change with the
  // next search.
  EXPECT_EQ(f.RecordCount, 2);

  f.lblExpandClick();
  EXPECT_EQ(f.PanelHeight(), 56);
  EXPECT_EQ(f.lblExpand->text().toStdString(), "展开查询条件");
}

TEST_F(QueryServices, RegistrationsUpdateReportsTheDownloadAndReloads) {
  OpenDwcbxx();
  dwcbxx->btnUpdateClick();
  // The superset check ignores order and allows further steps between; the three checks after it
  // pin the first two events and the last one.
  EXPECT_THAT(progress->events, ::testing::IsSupersetOf({"show:参保登记信息更新中/100", "pos:20", "pos:100", "close"}));
  EXPECT_EQ(progress->events.front(), "show:参保登记信息更新中/100");
  EXPECT_EQ(progress->events[1], "pos:20");
  EXPECT_EQ(progress->events.back(), "close");
  EXPECT_EQ(Info(), "单位参保信息更新成功。");
  EXPECT_EQ(dwcbxx->RecordCount, 5);

  // A request on a kept connection that the peer closes is sent once more on a new one.
  Peer().AddScript("0001", TCodeScript{TScriptKind::Close});
  Peer().AddScript("0001", TCodeScript{TScriptKind::Close});
  dwcbxx->btnUpdateClick();
  const std::string text = Info();
  const std::string prefix = "单位参保信息更新失败，失败原因：";
  // rfind with position 0 looks at the beginning alone, so this checks for a prefix. The size
  // check below it demands an actual reason after the prefix.
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  EXPECT_GT(text.size(), prefix.size());
  // A failed download leaves the stored registrations alone, so all five rows are still listed.
  EXPECT_EQ(dwcbxx->RecordCount, 5);
  EXPECT_EQ(dwcbxx->Presenter().RowCount(), 5);
  Peer().ClearScripts();
}

TEST_F(QueryServices, RegistrationsExportEveryRowWithItsNames) {
  StorePageSize(2);
  OpenDwcbxx();
  TfrmDwcbxxcx& f = *dwcbxx;
  // Office B with agency A: nothing.
  f.cbbSwjg->setCurrentIndex(IndexOfCode(f.cbbSwjg, kOfficeB));
  f.cbbSbjbjg->setCurrentIndex(IndexOfCode(f.cbbSbjbjg, kSbjbjgA));
  f.btnSearchClick();
  EXPECT_FALSE(f.btnExport->isEnabled());
  // Calls the handler directly, past the disabled button. The export refuses by itself, and it
  // does so before a file name is asked for.
  f.btnExportClick();
  EXPECT_EQ(Info(), "导出失败：没有数据可以导出。");
  EXPECT_THAT(prompts->proposed, IsEmpty());

  f.btnResetClick();
  f.btnSearchClick();
  ASSERT_TRUE(f.btnExport->isEnabled());
  prompts->file = (folder / "exists.xlsx").string();
  { std::ofstream(prompts->file) << "x"; }
  // The chosen name exists already, so the export must refuse it. The braces above close the
  // stream first, so the file is complete on disk.
  f.btnExportClick();
  EXPECT_EQ(Info(), "导出失败：[" + prompts->file + "]已经存在，请选择其他文件名");
  // One proposal in total, which shows that the refused export without rows did not open the
  // dialog.
  EXPECT_THAT(prompts->proposed, ElementsAre("*.xlsx|*.xlsx 单位参保信息表.xlsx"));

  prompts->file = (folder / "单位.xlsx").string();
  f.btnExportClick();
  EXPECT_EQ(Info(), "导出成功。");
  workbook::TWorkbook book;
  book.Open(prompts->file);
  workbook::TWorksheet& sheet = book.Sheet(0);
  for (int c = 0; c < dwcbxx::kColumnCount; ++c) EXPECT_EQ(sheet.CellText(c, 0), dwcbxx::kColumns[c].title) << c;
  // One title row and all five registrations, although the page shows two: the export is not
  // limited to the current page.
  EXPECT_EQ(sheet.RowCount(), 6);
  // The sheet takes column first and row second, the reverse of the presenter's CellText(row,
  // column). This is the number of the fifth row.
  EXPECT_EQ(sheet.CellText(0, 5), "5");
  EXPECT_EQ(sheet.CellText(1, 1), f.Presenter().CellText(0, 1));
  EXPECT_EQ(sheet.CellText(11, 1), f.Presenter().CellText(0, 11));
  EXPECT_EQ(sheet.CellText(12, 1), f.Presenter().CellText(0, 12));
}

TEST_F(QueryServices, RegistrationColumnWidthsReturnAtTheNextOpening) {
  OpenDwcbxx();
  dwcbxx->vtMain->header()->resizeSection(2, 333);
  // Closing the view is what stores the widths. Column 3, which was not changed, must come back
  // with its default of 200.
  dwcbxx.reset();
  OpenDwcbxx();
  EXPECT_EQ(dwcbxx->vtMain->header()->sectionSize(2), 333);
  EXPECT_EQ(dwcbxx->vtMain->header()->sectionSize(3), 200);
}

// ---- 员工缴费基数查询 ----

TEST_F(QueryServices, BasesAreFetchedOncePerRunWhileTheApplicationWaits) {
  // Set at the peer before the download, so the "5,000.00" found later can only have come through
  // this fetch.
  ASSERT_TRUE(Peer().SetEmployeeWage(Employee("E1").rydjxh, "5000"));
  other = std::make_unique<QWidget>();
  other->setObjectName("otherWindow");
  other->show();
  // The download is slow: the wait can be seen.
  Peer().SetAnswerDelay(kPath0006, 1500);
  Peer().SetAnswerDelay(kPoll0006, 1500);
  StorePageSize(10);
  OpenYgjfjs();
  // Waiting for either state means that a view which loads without blocking fails the next check
  // at once instead of running into the time limit.
  ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Blocked() || ygjfjs->Loaded(); }));
  EXPECT_TRUE(ygjfjs->Blocked());
  EXPECT_FALSE(other->isEnabled());
  // The view does not paint during the wait either; the disabled other window alone would not show
  // that.
  EXPECT_FALSE(ygjfjs->updatesEnabled());
  EXPECT_THAT(waits, ElementsAre("show:数据加载中..."));
  // The service's notice is addressed to this stored handle.
  EXPECT_EQ(StoredHandle(), static_cast<int64_t>(ygjfjs->Handle()));

  ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Loaded(); }, 60000));
  EXPECT_TRUE(other->isEnabled());
  EXPECT_TRUE(ygjfjs->isEnabled());
  EXPECT_TRUE(ygjfjs->updatesEnabled());
  // One opening and one closing of the wait box: it is neither left open nor shown a second time.
  EXPECT_THAT(waits, ElementsAre("show:数据加载中...", "close"));
  EXPECT_TRUE(Done());
  EXPECT_THAT(BoxTexts(TUIBoxKind::Information), IsEmpty());
  const int all = ygjfjs->RecordCount;
  EXPECT_GT(all, kInsured);
  EXPECT_EQ(ygjfjs->lblPageRecCount->text().toStdString(), "共" + std::to_string(all) + "条记录");
  ASSERT_EQ(ygjfjs->Presenter().RowCount(), 10);

  // E1's base and wage, names, open end, agency.
  TfrmYgjfjscx& f = *ygjfjs;
  f.edtXm->SetText(Employee("E1").xm);
  f.btnSearchClick();
  ASSERT_GE(f.Presenter().RowCount(), 1);
  bool seen = false;
  for (int r = 0; r < f.Presenter().RowCount(); ++r) {
    // The name can have several rows, so the details are checked on the row of unit A. The seen
    // flag makes the case fail if no such row exists, since the loop would then check nothing.
    if (f.Presenter().CellText(r, 12) != kDwsbbmA) continue;
    seen = true;
    EXPECT_EQ(f.Presenter().CellText(r, 1), Employee("E1").xm);
    EXPECT_EQ(f.Presenter().CellText(r, 2), "居民身份证");
    EXPECT_EQ(f.Presenter().CellText(r, 3), Employee("E1").zjhm);
    EXPECT_EQ(f.Presenter().CellText(r, 4), "5,000.00");
    EXPECT_EQ(f.Presenter().CellText(r, 10), "");
    EXPECT_EQ(f.Presenter().CellText(r, 13), "示范市社会保险经办中心");
    EXPECT_FALSE(f.Presenter().CellText(r, 6).empty());
  }
  EXPECT_TRUE(seen);

  // The placeholder applies no condition; a number matches a part; the type exactly.
  f.btnResetClick();
  EXPECT_EQ(f.edtXm->Text(), "");
  // After the reset the number edit holds the placeholder as its text. The search that follows
  // must give the full count again, so this text is not used as a number.
  EXPECT_EQ(f.edtZjhm->Text(), ygjfjs::kZjhmPlaceholder);
  f.btnSearchClick();
  EXPECT_EQ(f.RecordCount, all);
  f.edtZjhm->SetText("0101001");
  f.btnSearchClick();
  // More than none and fewer than all: the number part really filters. The loop then checks that
  // each listed number contains it.
  EXPECT_GT(f.RecordCount, 0);
  EXPECT_LT(f.RecordCount, all);
  for (int r = 0; r < f.Presenter().RowCount(); ++r)
    EXPECT_NE(f.Presenter().CellText(r, 3).find("0101001"), std::string::npos);
  f.btnResetClick();
  f.cbbZjlx->setCurrentIndex(IndexOfCode(f.cbbZjlx, "201"));
  f.btnSearchClick();
  // Everyone in the test data has type "201", so an exact match keeps the full count, while "208"
  // below matches nobody and disables the export.
  EXPECT_EQ(f.RecordCount, all);
  f.cbbZjlx->setCurrentIndex(IndexOfCode(f.cbbZjlx, "208"));
  f.btnSearchClick();
  EXPECT_EQ(f.RecordCount, 0);
  EXPECT_FALSE(f.btnExport->isEnabled());

  // The export: every row, 14 columns.
  f.btnResetClick();
  f.btnSearchClick();
  prompts->file = (folder / "基数.xlsx").string();
  f.btnExportClick();
  EXPECT_EQ(Info(), "导出成功。");
  EXPECT_THAT(prompts->proposed, ElementsAre("*.xlsx|*.xlsx 职工缴费基数表.xlsx"));
  {
    workbook::TWorkbook book;
    book.Open(prompts->file);
    workbook::TWorksheet& sheet = book.Sheet(0);
    // The title row plus every record, not just the ten of the current page.
    EXPECT_EQ(sheet.RowCount(), all + 1);
    EXPECT_EQ(sheet.CellText(13, 0), "社保经办机构");
    EXPECT_EQ(sheet.CellText(1, 1), f.Presenter().CellText(0, 1));
    EXPECT_EQ(sheet.CellText(13, 1), f.Presenter().CellText(0, 13));
  }

  // A second opening sends nothing and lists at once.
  const int64_t first = StoredHandle();
  ygjfjs.reset();
  EXPECT_EQ(StoredHandle(), 0);
  EXPECT_NE(first, 0);
  Peer().ClearReceived();
  waits.clear();
  OpenYgjfjs();
  ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Loaded(); }));
  EXPECT_FALSE(ygjfjs->Blocked());
  EXPECT_EQ(ygjfjs->RecordCount, all);
  // The received bodies were cleared before the second opening, so an empty list proves that it
  // sent no new download.
  EXPECT_THAT(Peer().Bodies(kPath0006), IsEmpty());
  // The wait box still appears around listing the rows; what is absent on a second opening is the
  // blocking of the windows.
  EXPECT_THAT(waits, ElementsAre("show:数据加载中...", "close"));
}

TEST_F(QueryServices, AFailedBaseDownloadIsReportedAndAskedAgainAtTheNextOpening) {
  // Rows from a successful fetch are stored first, so the view has something to list after its own
  // download fails.
  StoreBases();
  Peer().AddScript("0006", TCodeScript{TScriptKind::Error, 0, "ERROR", "E100", "报文有误"});
  OpenYgjfjs();
  ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Loaded(); }, 60000));
  const std::string text = Info();
  EXPECT_EQ(text.rfind("更新失败： ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("更新失败： ").size());
  // The done flag stays false after a failure, and this is what makes the next opening ask again.
  EXPECT_FALSE(Done());
  EXPECT_FALSE(ygjfjs->Blocked());
  EXPECT_GT(ygjfjs->RecordCount, 0);
  EXPECT_THAT(waits, ElementsAre("show:数据加载中...", "close"));

  ygjfjs.reset();
  Peer().ClearScripts();
  // Without this, the bodies of the failed attempt would satisfy the check for a second request.
  Peer().ClearReceived();
  OpenYgjfjs();
  ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Loaded(); }, 60000));
  EXPECT_THAT(Peer().Bodies(kPath0006), ::testing::Not(IsEmpty()));
  EXPECT_TRUE(Done());
}

TEST_F(QueryServices, ABaseDownloadThatNeverReportsEndsAfterTheWaitLimit) {
  sorrel::Ref<sorrel::IServiceFactory> factory = Bed().sandbox->Factory();
  ASSERT_TRUE(factory);
  sorrel::Ref<declservice::IEmployeeService> real;
  declservice::GetEmployeeService(real);
  ASSERT_TRUE(real);
  // Must run before the service is exchanged, while the getter still returns the real one.
  StoreBases();
  sorrel::Ref<TSilentEmployees> silent(new TSilentEmployees(real));
  factory->RegisterSingleton(declservice::IEmployeeService::IID, silent.get());
  // Makes the getters look the service up again; otherwise the view could go on with the instance
  // they already hold.
  declservice::ResetDeclServiceGetters();
  // Short enough to reach the limit quickly; no notice will come, so the timeout is the one way
  // for this wait to end.
  dunmere::SetStaffUpdateTimeout(std::chrono::milliseconds(300));
  other = std::make_unique<QWidget>();
  other->show();

  OpenYgjfjs();
  ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Loaded(); }));
  EXPECT_EQ(silent->starts, 1);
  EXPECT_TRUE(other->isEnabled());
  EXPECT_TRUE(ygjfjs->updatesEnabled());
  EXPECT_FALSE(ygjfjs->Blocked());
  // A timeout does not count as a finished download, so a later opening will ask for the bases
  // again.
  EXPECT_FALSE(Done());
  EXPECT_GT(ygjfjs->RecordCount, 0);
  EXPECT_THAT(waits, ElementsAre("show:数据加载中...", "close"));
  // The handle stays stored after the timeout as long as the view is open; closing it clears the
  // value.
  EXPECT_NE(StoredHandle(), 0);
  ygjfjs.reset();
  EXPECT_EQ(StoredHandle(), 0);

  // The later cases share this factory, so the real service is put back before the case ends.
  factory->RegisterSingleton(declservice::IEmployeeService::IID, real.get());
  declservice::ResetDeclServiceGetters();
}

// The background step after an earlier download notifies the same window: a notice that
// finds this run's download without an outcome leaves the application waiting, whatever
// that earlier download's outcome was; the run's own notice ends the wait.
TEST_F(QueryServices, AnEarlierDownloadsNoticeDoesNotEndTheWait) {
  sorrel::Ref<sorrel::IServiceFactory> factory = Bed().sandbox->Factory();
  ASSERT_TRUE(factory);
  sorrel::Ref<declservice::IEmployeeService> real;
  declservice::GetEmployeeService(real);
  ASSERT_TRUE(real);
  // Puts the real service back in its destructor, so a failed ASSERT that leaves the case early
  // restores it too.
  struct TRestore {
    sorrel::IServiceFactory* factory;
    declservice::IEmployeeService* real;
    ~TRestore() {
      factory->RegisterSingleton(declservice::IEmployeeService::IID, real);
      declservice::ResetDeclServiceGetters();
    }
  };
  for (const bool earlierSucceeded : {true, false}) {
    SCOPED_TRACE(earlierSucceeded ? "earlier download succeeded" : "earlier download failed");
    std::string error;
    if (!earlierSucceeded) Peer().AddScript("0006", TCodeScript{TScriptKind::Error, 0, "ERROR", "E100", "报文有误"});
    // Runs the earlier download to its end through the real service, leaving a success or a
    // failure on record before the view opens.
    ASSERT_EQ(real->updateYgjfjs(kUnit, error), earlierSucceeded) << error;
    Peer().ClearScripts();
    waits.clear();
    boxes.clear();
    // This run's download is held back until the test lets it end.
    sorrel::Ref<TSilentEmployees> silent(new TSilentEmployees(real));
    factory->RegisterSingleton(declservice::IEmployeeService::IID, silent.get());
    declservice::ResetDeclServiceGetters();
    // Declared after silent and therefore destroyed before it, so the real service is registered
    // again while the substitute still exists.
    TRestore restore{factory.get(), real.get()};

    OpenYgjfjs();
    ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Blocked() || ygjfjs->Loaded(); }));
    ASSERT_EQ(silent->starts, 1);
    ASSERT_TRUE(ygjfjs->Blocked());
    // SendMessage returns after the window has handled the notice, so the state can be checked on
    // the next line without waiting.
    win::SendMessage(ygjfjs->Handle(), declservice::WM_STAFF_DATA_UPDATED, 0, 0);
    EXPECT_TRUE(ygjfjs->Blocked());
    EXPECT_FALSE(ygjfjs->Loaded());
    EXPECT_TRUE(ygjfjs->Presenter().Waiting());
    EXPECT_FALSE(Done());
    EXPECT_THAT(BoxTexts(TUIBoxKind::Information), IsEmpty());
    EXPECT_THAT(waits, ElementsAre("show:数据加载中..."));

    // This run's download ends.
    ASSERT_TRUE(real->updateYgjfjs(kUnit, error)) << error;
    win::SendMessage(ygjfjs->Handle(), declservice::WM_STAFF_DATA_UPDATED, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Loaded(); }));
    EXPECT_FALSE(ygjfjs->Blocked());
    EXPECT_TRUE(Done());
    EXPECT_THAT(BoxTexts(TUIBoxKind::Information), IsEmpty());
    EXPECT_THAT(waits, ElementsAre("show:数据加载中...", "close"));
    EXPECT_GT(ygjfjs->RecordCount, 0);
    ygjfjs.reset();
    // The successful round has set the flag. The second round needs it false again, or its view
    // would not start a download.
    TQueryServicesEnv().SetGlobalBool(ygjfjs::kDoneKey, false);
    EXPECT_TRUE(WaitForBackgroundTasks());
  }
}

// The writer fills only the copy the export made: without the template, or when the name was
// taken between the check and the copy, the export stops with its failure text, makes no
// file and leaves the other program's file as it was.
TEST_F(QueryServices, AFailedTemplateCopyStopsTheExport) {
  StoreBases();
  // With the flag set the view lists the stored rows at once, so the case is about the export
  // alone.
  TQueryServicesEnv().SetGlobalBool(ygjfjs::kDoneKey, true);
  struct TCase {
    const char* name;
    bool bases;  // the contribution-base view, else the registrations
    bool noTemplates;
  };
  const TCase cases[] = {
      {"registrations, no template", false, true},
      {"registrations, name taken", false, false},
      {"bases, no template", true, true},
      {"bases, name taken", true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The two faults are kept apart: without templates every check looks at the disk, and for the
    // taken name exactly the first one reports no file.
    auto env = std::make_unique<TCopyEnv>(progress, c.noTemplates, c.noTemplates ? 0 : 1);
    std::function<void()> exportClick;
    if (c.bases) {
      ygjfjs = std::make_unique<TfrmYgjfjscx>(nullptr, "", std::move(env), Prompts());
      ygjfjs->show();
      ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Loaded(); }));
      exportClick = [&] { ygjfjs->btnExportClick(); };
    } else {
      dwcbxx = std::make_unique<TfrmDwcbxxcx>(nullptr, "", std::move(env), Prompts());
      dwcbxx->show();
      ASSERT_TRUE(WaitUntil([&] { return dwcbxx->Loaded(); }));
      exportClick = [&] { dwcbxx->btnExportClick(); };
    }
    prompts->file = (folder / (std::string(c.name) + ".xlsx")).string();
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the export looks.
    if (!c.noTemplates) std::ofstream(prompts->file) << "another program's";
    boxes.clear();
    exportClick();
    const std::string text = Info();
    if (c.noTemplates) {
      EXPECT_EQ(text.rfind("导出失败：", 0), 0u) << text;
      EXPECT_GT(text.size(), std::string("导出失败：").size()) << text;
      EXPECT_FALSE(fs::exists(prompts->file));
    } else {
      EXPECT_EQ(text, "导出失败：[" + prompts->file + "]已经存在，请选择其他文件名");
      std::ifstream in(prompts->file);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another program's");
    }
    // Exactly one message: the failure is reported once and no success text follows it.
    EXPECT_THAT(BoxTexts(TUIBoxKind::Information), ElementsAre(text));
    std::vector<std::string> made;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) made.push_back(e.path().filename().string());
    // Counts what lies in the folder, so a partly written workbook under another name would be
    // noticed too. Without templates nothing may be there, otherwise just the other program's
    // file.
    EXPECT_EQ(made.size(), c.noTemplates ? 0u : 1u) << ::testing::PrintToString(made);
    // Copied now, because prompts belongs to the form and is gone after the resets below.
    const std::string file = prompts->file;
    ygjfjs.reset();
    dwcbxx.reset();  // the prompts go with the form
    std::error_code ec;
    fs::remove(file, ec);
  }
}

// ---- The three forms' query panel ----

// Each form's panel spans its top, the list fills the rest down to the page bar, and the
// expand label folds the conditions away and back, in every size.
TEST_F(QueryServices, ThePanelFoldsAndTheListFillsTheRest) {
  StoreBases();
  // Lets the contribution-base view open without a download, so its windows are not blocked while
  // the layout is checked.
  TQueryServicesEnv().SetGlobalBool(ygjfjs::kDoneKey, true);
  struct TForm {
    const char* name;
    int folded;
  };
  for (const TForm& c : {TForm{"registrations", 56}, TForm{"bases", 56}, TForm{"payments", 55}}) {
    SCOPED_TRACE(c.name);
    Tfrm_PageViewBase* form = nullptr;
    QWidget *panel = nullptr, *body = nullptr, *search = nullptr;
    QLabel* expand = nullptr;
    std::function<void()> click;
    std::function<int()> height;
    if (std::string(c.name) == "registrations") {
      OpenDwcbxx();
      form = dwcbxx.get();
      panel = dwcbxx->pnlTop;
      body = dwcbxx->vtMain;
      search = dwcbxx->btnSearch;
      expand = dwcbxx->lblExpand;
      click = [&] { dwcbxx->lblExpandClick(); };
      height = [&] { return dwcbxx->PanelHeight(); };
    } else if (std::string(c.name) == "bases") {
      OpenYgjfjs();
      ASSERT_TRUE(WaitUntil([&] { return ygjfjs->Loaded(); }));
      form = ygjfjs.get();
      panel = ygjfjs->pnlTop;
      body = ygjfjs->vtMain;
      search = ygjfjs->btnSearch;
      expand = ygjfjs->lblExpand;
      click = [&] { ygjfjs->lblExpandClick(); };
      height = [&] { return ygjfjs->PanelHeight(); };
    } else {
      OpenJfjl();
      form = jfjl.get();
      panel = jfjl->pnlTop;
      body = jfjl->pnlGrid;
      search = jfjl->btnSearch;
      expand = jfjl->lblExpand;
      click = [&] { jfjl->lblExpandClick(); };
      height = [&] { return jfjl->PanelHeight(); };
    }
    ASSERT_TRUE(form && form->pnlPageContrl);
    // Checks the stack from top to bottom: panel, list, page bar. At a form height of 500 with the
    // panel folded to 56, the list gets 500 - 56 less the bar's height, and it never goes below 0.
    auto expectLayout = [&](int top, bool conditions) {
      const int bar = form->pnlPageContrl->height();
      EXPECT_EQ(height(), top);
      EXPECT_EQ(panel->geometry(), QRect(0, 0, form->width(), top));
      EXPECT_EQ(body->geometry(), QRect(0, top, form->width(), std::max(0, form->height() - top - bar)));
      EXPECT_EQ(search->isVisibleTo(panel), conditions);
    };
    EXPECT_EQ(expand->text().toStdString(), "收起查询条件");
    expectLayout(126, true);
    click();
    EXPECT_EQ(expand->text().toStdString(), "展开查询条件");
    expectLayout(c.folded, false);
    // Resized while folded, to show that the new layout keeps the folded height and does not bring
    // the conditions back.
    form->resize(900, 500);
    QApplication::processEvents();
    expectLayout(c.folded, false);
    click();
    EXPECT_EQ(expand->text().toStdString(), "收起查询条件");
    expectLayout(126, true);
    dwcbxx.reset();
    ygjfjs.reset();
    jfjl.reset();
  }
}

// ---- 缴费记录查询 ----

TEST_F(QueryServices, PaymentRecordsByFeePeriodMonths) {
  StoreQuarter();
  OpenJfjl();
  TfrmJfjlcx& f = *jfjl;
  // The first search, with both months empty: the agreement lines, newest first.
  EXPECT_EQ(f.dtFkssqq->EditControl()->Text(), "");
  // Four lines are stored, but the one paid by the other method is not counted.
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共3条记录");
  EXPECT_THAT(Column(f.grdMain, 1), ElementsAre("SP03", "SP02", "SP01"));
  EXPECT_TRUE(f.btnExport->isEnabled());

  // An empty month leaves its side open: "2024-02" alone gives February and later, "2024-01" as
  // the end gives January. Equal months on both sides select that single month.
  struct TCase {
    const char* from;
    const char* to;
    std::vector<std::string> expected;
  } cases[] = {
      {"2024-03", "2024-03", {"SP03"}},
      {"2024-02", "", {"SP03", "SP02"}},
      {"", "2024-01", {"SP01"}},
      {"", "", {"SP03", "SP02", "SP01"}},
  };
  for (const TCase& c : cases) {
    f.SetMonths(c.from, c.to);
    f.btnSearchClick();
    EXPECT_EQ(Column(f.grdMain, 1), c.expected) << c.from << ".." << c.to;
    EXPECT_EQ(f.RecordCount, static_cast<int>(c.expected.size()));
  }
  EXPECT_THAT(BoxTexts(TUIBoxKind::Information), IsEmpty());

  // An end before the start is refused: list and count stay.
  f.SetMonths("2024-02", "");
  f.btnSearchClick();
  f.SetMonths("2024-03", "2024-02");
  f.btnSearchClick();
  EXPECT_EQ(Info(), "费款所属期起不能大于费款所属期止。");
  EXPECT_EQ(f.RecordCount, 2);
  EXPECT_THAT(Column(f.grdMain, 1), ElementsAre("SP03", "SP02"));

  f.btnResetClick();
  EXPECT_EQ(f.dtFkssqq->EditControl()->Text(), "");
  EXPECT_EQ(f.dtFkssqz->EditControl()->Text(), "");
  EXPECT_EQ(f.PanelHeight(), 126);
  f.lblExpandClick();
  EXPECT_EQ(f.PanelHeight(), 55);
}

TEST_F(QueryServices, PaymentRecordCellsAndPages) {
  std::vector<json> lines;
  // Each line is paid one day after the one before, so the payment time alone settles the order.
  // The last line has its own amount to test the number format.
  for (int n = 1; n <= 25; ++n) {
    char id[8], day[32];
    std::snprintf(id, sizeof id, "%02d", n);
    std::snprintf(day, sizeof day, "2024-03-%02d 10:20:30", n);
    lines.push_back(PaidLine(id, "2024-03-01", "2024-03-31", day, n == 25 ? "1234.5" : "100"));
  }
  StorePaid(lines, 1);
  StorePageSize(10);
  OpenJfjl();
  TfrmJfjlcx& f = *jfjl;
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共25条记录");
  EXPECT_EQ(f.grdMain->rowCount(), 10);
  EXPECT_EQ(f.grdMain->columnCount(), jfjl::kColumnCount);
  // Newest first: the 25th line leads.
  EXPECT_EQ(f.grdMain->item(0, 1)->text().toStdString(), "SP25");
  EXPECT_EQ(f.grdMain->item(0, 2)->text().toStdString(), "1,234.50");
  EXPECT_EQ(f.grdMain->item(0, 6)->text().toStdString(), "2024-03-25");
  EXPECT_EQ(f.grdMain->item(0, 7)->text().toStdString(), "三方协议支付");
  EXPECT_EQ(f.grdMain->item(0, 8)->text().toStdString(), kItemsA[0].zsxmMc);
  EXPECT_EQ(f.grdMain->item(0, 9)->text().toStdString(), kItemsA[0].zspmMc);
  EXPECT_EQ(f.grdMain->item(0, 10)->text().toStdString(), "PZ25");
  // textAlignment combines horizontal and vertical flags, so the mask picks out the right
  // alignment.
  EXPECT_EQ(f.grdMain->item(0, 2)->textAlignment() & Qt::AlignRight, Qt::AlignRight);
  f.SetCurrentPage(3);
  ASSERT_EQ(f.grdMain->rowCount(), 5);
  // Page 3 begins after 20 rows and holds the remaining five, numbered on from the pages before.
  EXPECT_THAT(Column(f.grdMain, 0), ElementsAre("21", "22", "23", "24", "25"));

  // Without lines "导出" is disabled.
  f.SetMonths("2023-01", "2023-01");
  f.btnSearchClick();
  EXPECT_EQ(f.RecordCount, 0);
  EXPECT_FALSE(f.btnExport->isEnabled());
}

TEST_F(QueryServices, PaymentRecordsExport) {
  StoreQuarter();
  OpenJfjl();
  TfrmJfjlcx& f = *jfjl;
  // "a.txt" and "a" become "a.xlsx"; an existing file is refused.
  const std::string target = (folder / "a.xlsx").string();
  { std::ofstream(target) << "x"; }
  // Both names turn into the existing "a.xlsx", which shows that the check uses the completed name
  // and not the typed one. This view reports it in an error box, the other two in an information
  // box.
  for (const char* chosen : {"a.txt", "a"}) {
    prompts->file = (folder / chosen).string();
    f.btnExportClick();
    EXPECT_EQ(BoxTexts(TUIBoxKind::Error).back(), "\"" + target + "\"已经存在。") << chosen;
  }
  EXPECT_EQ(prompts->proposed.front(), "*.xlsx|*.xlsx 缴款记录.xlsx");
  // With the file out of the way the same choice "a" must now succeed.
  fs::remove(target);

  progress->events.clear();
  prompts->file = (folder / "a").string();
  f.btnExportClick();
  EXPECT_EQ(Info(), "导出成功。");
  EXPECT_EQ(progress->events.front(), "show:导出/100");
  EXPECT_EQ(progress->events.back(), "close");
  {
    workbook::TWorkbook book;
    book.Open(target);
    workbook::TWorksheet& sheet = book.Sheet(0);
    // The title row and the three agreement payments; the first data row is the newest one, as in
    // the list.
    EXPECT_EQ(sheet.RowCount(), 4);
    EXPECT_EQ(sheet.CellText(1, 1), "SP03");
    EXPECT_EQ(sheet.CellText(6, 1), "2024-04-10");
  }

  // Without the service's own template.
  const fs::path tpl = Bed().m7 / "Templates" / "Export" / "缴款记录.xlsx";
  const fs::path aside = folder / "template.keep";
  ASSERT_TRUE(fs::exists(tpl));
  fs::rename(tpl, aside);
  prompts->file = (folder / "b.xlsx").string();
  f.btnExportClick();
  // The template is put back before the checks, so it is in place for the other cases whatever
  // their result.
  fs::rename(aside, tpl);
  const std::string text = Info();
  EXPECT_EQ(text.rfind("导出失败：缺少文件：", 0), 0u) << text;
  EXPECT_NE(text.find("缴款记录.xlsx"), std::string::npos);
}

TEST_F(QueryServices, PaymentColumnWidthsReturnAtTheNextOpening) {
  OpenJfjl();
  jfjl->grdMain->setColumnWidth(1, 277);
  // The destructor saves the widths and the next view loads them while building its table. Column
  // 2 was left alone and keeps its default of 100.
  jfjl.reset();
  OpenJfjl();
  EXPECT_EQ(jfjl->grdMain->columnWidth(1), 277);
  EXPECT_EQ(jfjl->grdMain->columnWidth(2), 100);
}

}  // namespace
