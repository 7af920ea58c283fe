// The update popup and the employees' view over the real services on the views' test bed:
// a full reload reported by mode, the automatic mode of a company whose data have no update
// time, the wait's end with a service that never reports, and the view's first load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <optional>
#include <memory>
#include <functional>
#include <tuple>
#include <variant>

#include "declservice/getters.h"
#include "declservice/sysparam.h"
#include "declview/testing/viewsbed.h"
#include "fake_ygcbxx.h"
#include "views/UpdateYgcbxx.h"
#include "views/accessors.h"
#include "views/ygcbxx/ViewYgcbxx.h"
#include "views/ygcbxx/YgcbxxEnv.h"
#include "workbook/workbook.h"
#include "views/ygcbxx/ViewYgcbxxMx.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/QMXUnicodeEdit.h"

namespace {

using namespace dunmere::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto* g_bed = AddViewsEnvironment({"declview_ygcbxx_services_tests"});

class YgcbxxServices : public TViewsTest {
 protected:
  static sorrel::Ref<declservice::ISysParamIntf> Params() {
    sorrel::Ref<declservice::ISysParamIntf> p;
    declservice::GetSysParamIntf(p);
    return p;
  }
  static int64_t StoredHandle() {
    sorrel::Ref<baseservice::IDataVO> bag;
    Params()->GetGlobalParams(bag);
    const baseservice::TVariant v = bag->GetVariant("ygcbxx_handle");
    const auto* h = std::get_if<int64_t>(&v);
    return h ? *h : 0;
  }
  size_t infos_before_ = 0;
  void TearDown() override {
    dunmere::SetStaffUpdateTimeout(std::chrono::milliseconds(0));
    // A download's completion task still running would change the next case's markers.
    EXPECT_TRUE(WaitForBackgroundTasks());
    TViewsTest::TearDown();
  }
};

// The bed's company has no incremental marker, so each download is a full reload of the
// 26 employees, which user mode counts.
TEST_F(YgcbxxServices, AFullReloadIsReportedByMode) {
  struct Case {
    int mode;
    const char* text;
  };
  // The stored parameters are read for the current company; no earlier download left the
  // incremental marker.
  Params()->SetDjxh(kUnit);
  Params()->SetDjxhValue(kUnit, "ygcbxx_qlgx", "");
  for (const Case& c : {Case{1, "更新成功，本次操作新增 26条职工参保信息。"}}) {
    infos_before_ = BoxTexts(sorrel::TUIBoxKind::Information).size();
    waits.clear();
    std::string gxsj;
    Params()->GetValue("ygcbxx_gxsj", gxsj);
    ASSERT_FALSE(gxsj.empty()) << c.mode;
    EXPECT_TRUE(dunmere::ShowUpdateYgcbxx(c.mode, "参保登记信息更新中")) << c.mode;
    const auto infos = BoxTexts(sorrel::TUIBoxKind::Information);
    ASSERT_EQ(infos.size(), infos_before_ + 1) << c.mode;
    EXPECT_EQ(infos.back(), c.text);
    EXPECT_THAT(waits, ElementsAre("show:参保登记信息更新中", "close"));
    EXPECT_EQ(StoredHandle(), 0);
  }
}

TEST_F(YgcbxxServices, AutomaticUpdateWithoutUpdateTimeSendsNothing) {
  std::string before;
  Params()->GetValue("ygcbxx_gxsj", before);
  Params()->SetValue("ygcbxx_gxsj", "");
  Peer().ClearReceived();
  EXPECT_FALSE(dunmere::ShowUpdateYgcbxx(0, "w"));
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Information), IsEmpty());
  EXPECT_THAT(waits, IsEmpty());
  EXPECT_THAT(Peer().Received(), IsEmpty());
  EXPECT_EQ(StoredHandle(), 0);
  Params()->SetValue("ygcbxx_gxsj", before);
}

TEST_F(YgcbxxServices, AServiceThatNeverReportsEndsInTheTimeOut) {
  sorrel::Ref<ygcbxx_test::FakeEmployeeService> fake(new ygcbxx_test::FakeEmployeeService);
  sorrel::Ref<sorrel::IServiceFactory> factory = Bed().sandbox->Factory();
  ASSERT_TRUE(factory);
  sorrel::Ref<declservice::IEmployeeService> real;
  declservice::GetEmployeeService(real);
  factory->RegisterSingleton(declservice::IEmployeeService::IID, fake.get());
  declservice::ResetDeclServiceGetters();
  dunmere::SetStaffUpdateTimeout(std::chrono::milliseconds(300));

  EXPECT_FALSE(dunmere::ShowUpdateYgcbxx(1, "参保登记信息更新中"));
  EXPECT_THAT(fake->calls, ElementsAre("start:" + std::string(kUnit)));
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Information), ElementsAre("更新失败： 等待更新结果超时。"));
  EXPECT_THAT(waits, ElementsAre("show:参保登记信息更新中", "close"));
  EXPECT_EQ(StoredHandle(), 0);

  factory->RegisterSingleton(declservice::IEmployeeService::IID, real.get());
  declservice::ResetDeclServiceGetters();
}

TEST_F(YgcbxxServices, TheViewListsTheStaffWithoutAsking) {
  StorePageSize(10);
  auto form = std::make_unique<TfrmYgcbxx>(nullptr, "");
  form->resize(1200, 700);
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return !waits.empty() && waits.back() == "close"; }));
  EXPECT_EQ(form->model->rowCount(), 10);
  EXPECT_EQ(form->RecordCount, 26);
  EXPECT_EQ(form->lblTotal->text().toStdString(), "26");
  EXPECT_EQ(form->lblStop->text().toStdString(), "1");
  // The question's timer has run by now (100 ms after the load).
  QTest::qWait(300);
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Question), IsEmpty());
  form.reset();
}

// What the detail dialog showed once loaded (the hook closes it).
struct TSeenDetail {
  int opened = 0;
  std::string xm, xb, zjhm;
  int agencies = -1, agencyIndex = -1;
  std::string agencyCode, unit;
  std::vector<std::vector<std::string>> items;
};
TSeenDetail g_seen;
std::vector<std::string>* g_waits = nullptr;

void SeeDetail(TfrmYgcbxxMx& d) {
  ++g_seen.opened;
  // The dialog's load shows its wait text and closes it.
  const size_t before = g_waits->size();
  WaitUntil([&] { return g_waits->size() >= before + 2 && g_waits->back() == "close"; });
  g_seen.xm = d.lblXm->text().toStdString();
  g_seen.xb = d.lblXb->text().toStdString();
  g_seen.zjhm = d.lblZjhm->text().toStdString();
  g_seen.agencies = d.cbbSbjbjg->count();
  g_seen.agencyIndex = d.cbbSbjbjg->currentIndex();
  if (g_seen.agencyIndex >= 0) g_seen.agencyCode = d.cbbSbjbjg->RelateItems()[g_seen.agencyIndex];
  g_seen.unit = d.cbbDwsbbm->currentText().toStdString();
  g_seen.items.clear();
  for (int r = 0; r < d.model->rowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < d.model->columnCount(); ++c)
      row.push_back(d.model->data(d.model->index(r, c), Qt::DisplayRole).toString().toStdString());
    g_seen.items.push_back(row);
  }
  d.done(0);
}

// E1 is registered at two agencies: the first is chosen with its unit number, and the
// items show the wage as money and the open end month empty. A double click and a click
// in the last column open the focused row's detail.
TEST_F(YgcbxxServices, TheDetailOfAnEmployeeAtTwoAgencies) {
  g_seen = {};
  g_waits = &waits;
  dunmere::SetYgcbxxMxHook(&SeeDetail);
  StorePageSize(10);
  auto form = std::make_unique<TfrmYgcbxx>(nullptr, "");
  form->resize(1200, 700);
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return form->model->rowCount() > 0; }));
  const TSeedEmployee& e1 = Employee("E1");
  form->edtXm->SetText(e1.xm);
  form->btnSearchClick();
  int row = -1;
  for (int r = 0; r < form->Presenter().RowCount(); ++r)
    if (form->Presenter().Row(r)->rydjxh == e1.rydjxh) row = r;
  ASSERT_GE(row, 0);
  form->vtMain->setCurrentIndex(form->model->index(row, 1));
  form->vtMainDblClick();
  ASSERT_EQ(g_seen.opened, 1);
  EXPECT_EQ(g_seen.xm, e1.xm);
  EXPECT_EQ(g_seen.xb, "男");
  EXPECT_EQ(g_seen.zjhm, e1.zjhm);
  EXPECT_EQ(g_seen.agencies, 2);
  EXPECT_EQ(g_seen.agencyIndex, 0);
  const bool atA = g_seen.agencyCode == "32010000";
  EXPECT_EQ(g_seen.unit, atA ? "DW001" : "DW002");
  ASSERT_EQ(g_seen.items.size(), atA ? 2u : 1u);
  EXPECT_EQ(g_seen.items[0][3], atA ? "5,100.00" : "6,200.00");
  EXPECT_EQ(g_seen.items[0][5], "");
  EXPECT_FALSE(g_seen.items[0][0].empty());
  EXPECT_FALSE(g_seen.items[0][2].empty());

  form->vtMainColumnClick(1);
  EXPECT_EQ(g_seen.opened, 1);
  form->vtMainColumnClick(dunmere::ygcbxx::kColOpen);
  EXPECT_EQ(g_seen.opened, 2);
  dunmere::SetYgcbxxMxHook(nullptr);
  g_waits = nullptr;
  form.reset();
}

// An employee the service does not know: the basic data stay empty and no agency is offered.
TEST_F(YgcbxxServices, TheDetailOfAnUnknownEmployeeIsEmpty) {
  g_seen = {};
  g_waits = &waits;
  dunmere::SetYgcbxxMxHook(&SeeDetail);
  dunmere::ShowYgcbxxMx(kUnit, "29999999999999999999");
  dunmere::SetYgcbxxMxHook(nullptr);
  g_waits = nullptr;
  ASSERT_EQ(g_seen.opened, 1);
  EXPECT_EQ(g_seen.xm, "");
  EXPECT_EQ(g_seen.agencies, 0);
  EXPECT_TRUE(g_seen.items.empty());
}

struct TSaveTo : dunmere::IViewPrompts {
  std::string file;
  std::optional<std::string> ChooseSaveFile(std::string_view, std::string_view) override { return file; }
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return std::nullopt; }
};

// The export of all employees ignores the conditions; the checked rows export only those.
// The workbook is read back: the template's header, then one row per employee.
TEST_F(YgcbxxServices, ExportWritesAllOrTheCheckedRows) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ygcbxx_export_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  StorePageSize(10);
  auto prompts = std::make_unique<TSaveTo>();
  TSaveTo* save = prompts.get();
  auto form = std::make_unique<TfrmYgcbxx>(nullptr, "", std::make_unique<dunmere::ygcbxx::TYgcbxxServicesEnv>(),
                                           std::move(prompts));
  form->resize(1200, 700);
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return form->CurrentPage == 1 && !form->tmrInquery.isActive(); }));
  form->edtXm->SetText("张");
  form->btnSearchClick();
  ASSERT_EQ(form->RecordCount, 4);

  save->file = (folder / "all.xlsx").string();
  form->ppExportPopSelect("all_item");
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information).back(), "导出成功。");
  {
    workbook::TWorkbook book;
    book.Open(save->file);
    workbook::TWorksheet& sheet = book.Sheet(0);
    EXPECT_EQ(sheet.CellText(0, 0), "姓名");
    EXPECT_EQ(sheet.RowCount(), 27);
  }
  form->Presenter().SetChecked(0, true);
  form->Presenter().SetChecked(2, true);
  save->file = (folder / "checked.xlsx").string();
  form->ppExportPopSelect("select_item");
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information).back(), "导出成功。");
  {
    workbook::TWorkbook book;
    book.Open(save->file);
    workbook::TWorksheet& sheet = book.Sheet(0);
    EXPECT_EQ(sheet.RowCount(), 3);
    EXPECT_EQ(sheet.CellText(0, 1), form->Presenter().Row(0)->xm);
    EXPECT_EQ(sheet.CellText(0, 2), form->Presenter().Row(2)->xm);
  }
  // The same name again is refused.
  form->ppExportPopSelect("select_item");
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information).back(),
            "导出失败：[" + save->file + "]已经存在，请选择其他文件名");
  form.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// ---- The popup's runs by what the peer has ----

// After a successful download the service keeps the incremental marker, so a further run
// asks only for what changed since (nothing: false). An employee the peer changed is a
// change; one the peer changed that is missing here is an addition; a closed connection
// is a failure, shown in user mode only; without the marker the run is a full reload,
// which automatic mode reports without counts.
class YgcbxxPopupRuns : public YgcbxxServices {
 public:
  void SetUp() override {
    YgcbxxServices::SetUp();
    Params()->SetDjxh(kUnit);
  }
  void TearDown() override {
    Peer().ClearScripts();
    YgcbxxServices::TearDown();
  }
  static void SetIncremental(bool yes) { Params()->SetDjxhValue(kUnit, "ygcbxx_qlgx", yes ? "y" : ""); }
  // The employee is dropped here and touched at the peer: the next run adds him.
  void DropHere(const std::string& id) {
    const std::string rydjxh = Employee(id).rydjxh;
    for (const char* t : {"sb_rycbxmb", "sb_rycbjgxxb", "sb_ryxxb"})
      Exec(std::string("delete from ") + t + " where rydjxh = ?", {rydjxh});
    ASSERT_TRUE(Peer().SetEmployeeWage(rydjxh, Employee(id).wage));
  }
  void Touch(const std::string& id) { ASSERT_TRUE(Peer().SetEmployeeWage(Employee(id).rydjxh, "9100.00")); }
  // The run's answer and the information it showed ("" none).
  std::pair<bool, std::string> Run(int mode) {
    const size_t before = BoxTexts(sorrel::TUIBoxKind::Information).size();
    const bool result = dunmere::ShowUpdateYgcbxx(mode, "参保登记信息更新中");
    const auto infos = BoxTexts(sorrel::TUIBoxKind::Information);
    EXPECT_LE(infos.size(), before + 1);
    EXPECT_EQ(StoredHandle(), 0) << mode;
    return {result, infos.size() > before ? infos.back() : std::string()};
  }
};

TEST_F(YgcbxxPopupRuns, UserModeByWhatThePeerHas) {
  struct Case {
    const char* name;
    std::function<void(YgcbxxPopupRuns&)> arrange;
    bool result;
    std::string text;
  };
  const Case cases[] = {
      {"nothing changed", [](YgcbxxPopupRuns&) {}, false, "已是最新数据，无需更新。"},
      {"two new", [](YgcbxxPopupRuns& t) { t.DropHere("E2"), t.DropHere("E4"); }, true,
       "更新成功，本次操作新增 2条职工参保信息。"},
      {"one new, one changed", [](YgcbxxPopupRuns& t) { t.DropHere("E5"), t.Touch("E6"); }, true,
       "更新成功，本次操作新增 1条职工参保信息，变更 1条职工参保信息。"},
      {"nothing changed again", [](YgcbxxPopupRuns&) {}, false, "已是最新数据，无需更新。"},
  };
  for (const Case& c : cases) {
    SetIncremental(true);
    c.arrange(*this);
    waits.clear();
    const auto [result, text] = Run(1);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_THAT(waits, ElementsAre("show:参保登记信息更新中", "close")) << c.name;
  }
  EXPECT_EQ(Count("sb_ryxxb"), 26);
}

TEST_F(YgcbxxPopupRuns, ClosedConnectionAndAutomaticFullReload) {
  // Every attempt of the transport meets a closed connection.
  auto closeAll = [this] {
    Peer().ClearScripts();
    for (int i = 0; i < 16; ++i) Peer().AddScript("0003", sim::authority::TCodeScript{sim::authority::TScriptKind::Close});
  };
  SetIncremental(true);
  closeAll();
  auto [result, text] = Run(1);
  EXPECT_FALSE(result);
  EXPECT_EQ(text.rfind("更新失败： ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("更新失败： ").size()) << text;

  closeAll();
  std::tie(result, text) = Run(0);
  EXPECT_FALSE(result);
  EXPECT_EQ(text, "");
  Peer().ClearScripts();

  // Without the marker: the staff are cleared and loaded again, reported without counts.
  SetIncremental(false);
  std::tie(result, text) = Run(0);
  EXPECT_TRUE(result);
  EXPECT_EQ(text, "更新成功。");
  EXPECT_EQ(Count("sb_ryxxb"), 26);
}

// The first opening for a company without staff asks once; after "no" a second opening
// does not ask again. A full reload afterwards gives the staff back.
TEST_F(YgcbxxPopupRuns, TheQuestionComesOncePerCompany) {
  // The run's memory of the question starts empty, as in a fresh portal run.
  dunmere::ygcbxx::TYgcbxxServicesEnv().SetGlobalBool(std::string(dunmere::ygcbxx::kInqueryKey) + kUnit, false);
  for (const char* t : {"sb_rycbxmb", "sb_rycbjgxxb", "sb_ryxxb"}) Exec(std::string("delete from ") + t);
  StorePageSize(10);
  answers = {false};
  for (int opening = 0; opening < 2; ++opening) {
    auto form = std::make_unique<TfrmYgcbxx>(nullptr, "");
    form->resize(1200, 700);
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return form->CurrentPage == 1; }));
    EXPECT_EQ(form->RecordCount, 0);
    // The question's timer was started by the load; it has run once it is idle.
    ASSERT_TRUE(WaitUntil([&] { return !form->tmrInquery.isActive(); }));
    form.reset();
  }
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Question),
              ElementsAre("当前还未获取职工参保信息，是否现在进行更新获取？"));
  SetIncremental(false);
  EXPECT_TRUE(Run(1).first);
  EXPECT_EQ(Count("sb_ryxxb"), 26);
}

// An update that changed nothing does not reload the view: an employee stored behind it
// (without registration, so counted but not listed) stays out of the summary; one that
// added an employee reloads the list and the summary.
TEST_F(YgcbxxPopupRuns, TheViewReloadsOnlyAfterNews) {
  StorePageSize(10);
  auto form = std::make_unique<TfrmYgcbxx>(nullptr, "");
  form->resize(1200, 700);
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return form->CurrentPage == 1 && !form->tmrInquery.isActive(); }));
  ASSERT_EQ(form->RecordCount, 26);
  Exec("insert into sb_ryxxb (djxh, rydjxh, xm, zjlx, zjhm, gjdq, csrq, xb) values (?, ?, ?, 201, ?, '156', "
       "'1990-01-01', 1)",
       {std::string(kUnit), std::string("20113200000000009999"), std::string("后来者"),
        std::string("320101199001019999")});
  SetIncremental(true);
  answers = {true};
  form->btnUpdateClick();
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information).back(), "已是最新数据，无需更新。");
  EXPECT_EQ(form->RecordCount, 26);
  EXPECT_EQ(form->lblTotal->text().toStdString(), "26");

  DropHere("E7");
  answers = {true};
  form->btnUpdateClick();
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information).back(), "更新成功，本次操作新增 1条职工参保信息。");
  EXPECT_EQ(form->RecordCount, 26);
  EXPECT_EQ(form->lblTotal->text().toStdString(), "27");
  form.reset();
  Exec("delete from sb_ryxxb where rydjxh = '20113200000000009999'");
}

}  // namespace
