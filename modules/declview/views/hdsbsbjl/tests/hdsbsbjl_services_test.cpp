// The assessed declaration records and the pre-processing detail over the real services on
// the views' test bed: declarations made through the assessed declaration manager against
// the authority peer, their states, payment states and links, the silent and the manual
// result fetch, the void with its automatic result after the count-down, the conditions,
// and an item's employee lines (the peer's "0010") with their numbers, filter and export.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <unistd.h>

#include "baseservice/base64.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "declview/testing/viewsbed.h"
#include "declview/viewprotocol.h"
#include "forms/CountDownForm.h"
#include "views/accessors.h"
#include "views/hdsb/HdsbEnv.h"
#include "views/hdsbsbjl/HdsbsbjlEnv.h"
#include "views/hdsbsbjl/ViewHdsbryxx.h"
#include "views/hdsbsbjl/ViewHdsbsbjl.h"
#include "win/window.h"
#include "workbook/workbook.h"

namespace dunmere::testing {
namespace {

using nlohmann::json;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::TUIBoxKind;

// Initialised at namespace scope, so the bed is registered before the first test starts.
const auto* g_bed = AddViewsEnvironment({"declview_hdsbsbjl_services_tests", AssessedItems});

// The real services with two ends replaced: a portal function is noted instead of started, and the
// save dialog is answered from saveAs.
class TRecordingEnv : public hdsb::THdsbServicesEnv {
 public:
  TRecordingEnv() : THdsbServicesEnv(nullptr) {}
  void RunPortalFunction(std::string_view code, std::string_view) override { runs.emplace_back(code); }
  bool ChooseSaveFile(std::string_view filter, std::string_view name, std::string& path) override {
    filters.emplace_back(filter);
    names.emplace_back(name);
    // An empty saveAs plays a cancelled dialog. Filter and name are recorded before that, so a
    // test can check them in either case.
    if (saveAs.empty()) return false;
    path = saveAs;
    return true;
  }
  std::vector<std::string> runs, filters, names;
  std::string saveAs;
};

// Notes each opening of the declared detail as "id/sbms/sbzt/yzpzxh" instead of showing it, and
// can point the template folder elsewhere; with m7 empty the real path is used.
class TRecordingMore : public hdsbsbjl::THdsbsbjlServicesEnv {
 public:
  void ShowDeclaredDetail(int id, int sbms, int sbzt, const std::string& yzpzxh) override {
    details.push_back(std::to_string(id) + "/" + std::to_string(sbms) + "/" + std::to_string(sbzt) + "/" + yzpzxh);
  }
  std::string M7Path() override { return m7.empty() ? THdsbsbjlServicesEnv::M7Path() : m7; }
  std::vector<std::string> details;
  std::string m7;
};

sorrel::Ref<declservice::IHdsbMgr> Mgr() {
  sorrel::Ref<declservice::IHdsbMgr> mgr;
  GetHdsbMgr(mgr);
  return mgr;
}

class HdsbRecords : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    Clean();
    // The process id keeps test programs that run side by side out of each other's files.
    tmp = std::filesystem::temp_directory_path() / ("hdsbsbjl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
  }
  // No declaration at the peer (it keeps them between cases) or in the tables, nothing
  // received, no box.
  void Clean() {
    auto mgr = Mgr();
    int32_t count = 0;
    // Fetches what the peer still holds over a span wide enough for the cases' dates, so that the
    // loop below has each of those records in the local list and can void it.
    ASSERT_TRUE(mgr->Ysbjlxz(count, "2000-01-01", "2099-12-31", nullptr, 100)) << mgr->GetErrorMsg();
    std::string list;
    mgr->GetYsbData("{}", list, -1, -1);
    for (const json& r : json::parse(list)) {
      std::string one = r.dump();
      mgr->Sbzf(one, nullptr, 100);
    }
    for (const char* t : {"sb_rcsbryjfmxb", "sb_rcsbmxb", "sb_rcsbkzxxb", "sb_sbzb"})
      Exec(std::string("delete from ") + t);
    // Last, because the calls above reach the peer themselves and would show up in a case's
    // counts.
    Peer().ClearReceived();
    boxes.clear();
  }
  void TearDown() override {
    // The hook and the clock are static and outlive the fixture; left set, they would act on the
    // next case.
    TUIServiceEx::SetCreatedHook(nullptr);
    hdsbsbjl::THdsbsbjlServicesEnv::SetClock(nullptr);
    // The forms go before the base's TearDown, as closing them still uses the environment: the
    // records form saves its column widths in its destructor.
    form.reset();
    detail.reset();
    // With an error code a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
    TViewsTest::TearDown();
  }
  // One declaration per item (office A), each with its result fetched: state 1, unpaid.
  std::vector<int> Declare(std::initializer_list<const char*> ids) {
    auto mgr = Mgr();
    EXPECT_GT(mgr->HdsbxxXz(0, "00", 100, nullptr), 0) << mgr->GetErrorMsg();
    sorrel::Ref<declservice::IItems> all;
    EXPECT_TRUE(mgr->BuildHdsbList(0, "00", all));
    for (const char* id : ids)
      for (const auto& item : hdsb::ItemsOf(all.get()))
        if (item->GetDwhdid() == id) {
          // A fresh list for each id, so three ids make three declarations and not one with three
          // items.
          sorrel::Ref<declservice::IItems> lines(new declservice::TItems());
          lines->Add(item.get());
          std::string record = R"({"sbms":0})";
          // The same record string passes from SbSend to SbFk, so the result fetched is that of
          // the declaration just sent.
          EXPECT_TRUE(mgr->SbSend(lines.get(), record, 100, nullptr)) << mgr->GetErrorMsg();
          EXPECT_TRUE(mgr->SbFk(record, nullptr, 100)) << mgr->GetErrorMsg();
        }
    std::vector<int> out;
    // SetUp has emptied the table, so a case that calls Declare once gets back the IDs of its own
    // declarations.
    for (const std::string& v : Column("select ID as v from sb_sbzb order by ID")) out.push_back(std::stoi(v));
    // Drops the requests made here; what a case counts afterwards comes from the view.
    Peer().ClearReceived();
    return out;
  }
  // Counts the requests with this code and leaves out polls for a pending answer, so a request
  // that is polled three times still counts as one.
  int Received(const std::string& code) {
    int n = 0;
    for (const auto& r : Peer().Received()) {
      std::string c;
      bool poll = false;
      if (Peer().RouteOf(r.path, c, poll) && c == code && !poll) ++n;
    }
    return n;
  }
  // The records view, shown, after its silent fetch and first list.
  void Open() {
    auto env = std::make_unique<TRecordingEnv>();
    auto more = std::make_unique<TRecordingMore>();
    // Plain pointers taken before ownership moves into the form; they are good for as long as the
    // form lives.
    rec = env.get();
    recMore = more.get();
    form = std::make_unique<TFrmHdsbsbjl>(nullptr, "", std::move(env), std::move(more));
    form->resize(1400, 600);
    form->show();
    // Two conditions, because a single-shot timer is already inactive when its slot starts: the
    // page number tells that the list has come in as well.
    ASSERT_TRUE(WaitUntil([&] { return !form->tmrSearch->isActive() && form->CurrentPage > 0; }));
  }
  hdsbsbjl::THdsbsbjlPresenter& P() { return form->Presenter(); }
  std::string Cell(int row, int column) {
    QTableWidgetItem* item = form->grid->item(row + 1, column);
    return item ? item->text().toStdString() : std::string("<none>");
  }
  // SendMessage returns after the message has been handled, so the next line of a case sees the
  // new list.
  void Reload() { win::SendMessage(form->Handle(), declview::WM_RECORDS_RELOAD, 0, 0); }

  std::unique_ptr<TFrmHdsbsbjl> form;
  std::unique_ptr<TfrmHdsbryxx> detail;
  TRecordingEnv* rec = nullptr;
  TRecordingMore* recMore = nullptr;
  std::filesystem::path tmp;
};

TEST_F(HdsbRecords, StatesPaymentStatesAndLinks) {
  // "Y" brings the payment column and one deduction request for the unpaid record; with "N" the
  // next case finds the column at width 0 and no request.
  SetSwitches({{"sfktKkjgCx", "Y"}});
  const auto ids = Declare({"HD01"});
  ASSERT_EQ(ids.size(), 1u);
  Open();
  ASSERT_EQ(P().RowCount(), 1);
  EXPECT_EQ(Received("0017"), 1);  // the unpaid record's deduction state
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(0, 2), "日常申报");
  EXPECT_EQ(Cell(0, 4), "示范市税务局");
  EXPECT_EQ(Cell(0, 6), "申报成功");
  EXPECT_EQ(Cell(0, 7), "未缴款");
  EXPECT_EQ(Cell(0, 8), "查看");
  EXPECT_EQ(Cell(0, 9), "缴款");
  EXPECT_EQ(Cell(0, 10), "作废");
  // Right-aligned state and payment state stand close together under their merged header.
  EXPECT_TRUE(form->grid->item(1, 6)->textAlignment() & Qt::AlignRight);
  EXPECT_EQ(form->grid->columnWidth(7), 75);
  EXPECT_EQ(form->grid->columnWidth(9), 45);
  EXPECT_EQ(form->grid->columnWidth(2), 120);
  EXPECT_EQ(form->grid->columnSpan(0, 6), 2);
  EXPECT_EQ(form->grid->columnSpan(0, 8), 3);
  EXPECT_EQ(form->lblPageRecCount->text().toStdString(), "共1条记录");

  // "查看" and a double click open the detail; "缴款" the payment.
  form->GridClick(0, 8);
  form->GridDblClick(0, 3);
  form->GridDblClick(0, 7);
  const std::string yzpzxh = Column("select yzpzxh as v from sb_sbzb")[0];
  // Three mouse actions but two openings: a double click does not open the detail from just any
  // column. The 0 and 1 are the sbms and sbzt of a declaration that succeeded.
  EXPECT_EQ(recMore->details, std::vector<std::string>(2, std::to_string(ids[0]) + "/0/1/" + yzpzxh));
  form->GridClick(0, 9);
  EXPECT_EQ(rec->runs, std::vector<std::string>{"M7300-01-05-01-00"});

  // Partly paid: "缴款", no "作废"; a special payment; a failed declaration's state.
  Exec("update sb_sbzb set jkzt = 2");
  // The table was changed behind the view's back; the cells follow after a reload.
  Reload();
  EXPECT_EQ(Cell(0, 7), "部分缴款");
  EXPECT_EQ(Cell(0, 9), "缴款");
  EXPECT_EQ(Cell(0, 10), "");
  Exec("update sb_rcsbkzxxb set sbms = 1");
  // jkzt is still 2 from the step before, yet the payment cell is expected empty: a failed
  // declaration shows no payment state.
  Exec("update sb_sbzb set sbzt = 2, sbjgxxxx = '缴费基数有误'");
  Reload();
  EXPECT_EQ(Cell(0, 2), "特殊缴费申报");
  EXPECT_EQ(Cell(0, 6), "申报失败");
  EXPECT_EQ(Cell(0, 7), "");
  // Cell gives just the text; font, colour and tooltip need the item itself, and data row 0 is
  // grid row 1.
  QTableWidgetItem* state = form->grid->item(1, 6);
  EXPECT_TRUE(state->font().underline());
  EXPECT_EQ(state->foreground().color(), corvell::ColorToQColor(16024898));
  EXPECT_EQ(state->toolTip().toStdString(), "缴费基数有误");
  EXPECT_TRUE(P().HandCursor(0, 6));
  form->GridClick(0, 6);
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{"缴费基数有误"});
}

TEST_F(HdsbRecords, WithoutTheDeductionQuery) {
  // The second switch takes away column 2, which is 120 wide in the other cases; a lower-case "y"
  // counts too.
  SetSwitches({{"sfktKkjgCx", "N"}, {"sbftsjfms", "y"}});
  Declare({"HD01"});
  Open();
  ASSERT_EQ(P().RowCount(), 1);
  EXPECT_EQ(form->grid->columnWidth(7), 0);
  EXPECT_EQ(form->grid->columnWidth(9), 0);
  EXPECT_EQ(form->grid->columnWidth(2), 0);
  EXPECT_FALSE(form->grid->item(1, 6)->textAlignment() & Qt::AlignRight);
  EXPECT_EQ(Received("0017"), 0);
  // Nothing pending: the manual fetch says so and does not reload.
  EXPECT_TRUE(boxes.empty());
  // A marker for a reload: had the fetch loaded the list again, column 2 would now read "特殊缴费申报".
  // The old text checked below shows that it did not.
  Exec("update sb_rcsbkzxxb set sbms = 1");
  form->btnGetResponseClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{hdsbsbjl::kNothingPending});
  EXPECT_EQ(Cell(0, 2), "日常申报");
  EXPECT_EQ(Received("0017"), 0);
}

TEST_F(HdsbRecords, ManualFetchReportsEachReasonOnceThenReloads) {
  SetSwitches({{"sfktKkjgCx", "Y"}});
  const auto ids = Declare({"HD01", "HD04", "HD10"});
  ASSERT_EQ(ids.size(), 3u);
  Open();
  Peer().ClearReceived();
  // One record waits for its declaration result and one for its void result; the third stays as
  // declared, unpaid.
  Exec("update sb_sbzb set sbzt = 0 where ID = ?", {int64_t{ids[0]}});
  Exec("update sb_sbzb set sbzt = 3, yblsh = 'Z1' where ID = ?", {int64_t{ids[1]}});
  // Both fetches fail with the same code and text, so the message must hold that reason once and
  // not once per record.
  Peer().AddScript("0009", TCodeScript{TScriptKind::Error, 0, "SUCCESS", "E001", "无"});
  Peer().AddScript("0019", TCodeScript{TScriptKind::Error, 0, "SUCCESS", "E001", "无"});
  // Nothing left to pay and 3.6 paid: the third record has to turn into "缴款成功" on the reload.
  Peer().AddScript("0017", TCodeScript{TScriptKind::Data, 0, "SUCCESS", "", R"({"wjkje":0,"yjkje":3.6})"});
  form->btnGetResponseClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Question), std::vector<std::string>{hdsbsbjl::kFetchQuestion});
  const auto errors = BoxTexts(TUIBoxKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 tests for a prefix, as the rest of the text is the peer's.
  EXPECT_EQ(errors[0].rfind(std::string(hdsbsbjl::kFetchFailed) + "[E001]", 0), 0u) << errors[0];
  // Searching from behind the heading, a further line break would mean a second reason line.
  EXPECT_EQ(errors[0].find("\r\n", std::string(hdsbsbjl::kFetchFailed).size()), std::string::npos) << errors[0];
  // The buttons come back although both fetches failed.
  EXPECT_TRUE(form->btnGetResponse->isEnabled());
  EXPECT_TRUE(form->btnSearch->isEnabled());
  // The reload shows the paid record.
  EXPECT_EQ(Received("0017"), 1);
  // Looked up by ID, so the case does not depend on the order of the list.
  int paid = -1;
  for (int r = 0; r < P().RowCount(); ++r)
    if (P().Row(r).value("ID", -1) == ids[2]) paid = r;
  ASSERT_GE(paid, 0);
  EXPECT_EQ(Cell(paid, 7), "缴款成功");
}

TEST_F(HdsbRecords, VoidWithAndWithoutItsAutomaticResult) {
  struct TCase {
    const char* name;
    const char* zdfk;
    const char* answer;  // "0019"'s code
    const char* info;
    bool voidAgain;
  };
  // An empty answer means that no result request is expected. A null info means that an error box
  // is expected instead of an information box, as in the refused case, where "作废" is offered
  // again.
  const TCase cases[] = {
      {"switched off", "false", "", hdsbsbjl::kVoidSent, false},
      {"done", "true", "00000", hdsbsbjl::kVoidDone, false},
      {"refused", "true", "E100", nullptr, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer keeps declarations between rounds, so each round starts empty like a case of its
    // own.
    Clean();
    SetSwitches({{"sfktKkjgCx", "N"}, {"zdfk_sbzf", c.zdfk}, {"zdfk_sbzf_ddms", "1"}});
    Declare({"HD01"});
    // Ticks of 20 ms let the count-down run out quickly.
    TUIServiceEx::SetCreatedHook([](TFrmCountDown& prompt) { prompt.tmrCountDown->setInterval(20); });
    Open();
    ASSERT_EQ(P().RowCount(), 1);
    if (*c.answer)
      Peer().AddScript("0019", TCodeScript{TScriptKind::Data, 0, "SUCCESS", "",
                                           std::string(R"({"code":")") + c.answer + R"(","message":"基数错误"})"});
    form->GridClick(0, 10);
    EXPECT_EQ(BoxTexts(TUIBoxKind::Question), std::vector<std::string>{hdsbsbjl::kVoidQuestion});
    EXPECT_EQ(Received("0018"), 1);
    EXPECT_EQ(Received("0019"), *c.answer ? 1 : 0);
    if (c.info) {
      EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{c.info});
    } else {
      const auto errors = BoxTexts(TUIBoxKind::Error);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(hdsbsbjl::kVoidFailed, 0), 0u) << errors[0];
    }
    // The state follows the answer: none leaves the void waiting, "00000" completes it and "E100"
    // makes it fail.
    EXPECT_EQ(Cell(0, 6), !*c.answer ? "作废待反馈" : c.voidAgain ? "作废失败" : "作废成功");
    EXPECT_EQ(Cell(0, 10), c.voidAgain ? "作废" : "");
    // The form reads the switches once, so the next round needs a new one to see its own.
    form.reset();
  }
}

TEST_F(HdsbRecords, ConditionsResetAndReload) {
  Declare({"HD01"});
  // With the clock at 10 February 2024 a reset must give the whole month, the 1st to the 29th,
  // 2024 being a leap year.
  hdsbsbjl::THdsbsbjlServicesEnv::SetClock([] { return win::EncodeDate(2024, 2, 10); });
  Open();
  EXPECT_FALSE(form->dtSbrqq->IsValidDate());
  EXPECT_FALSE(form->dtSbrqz->IsValidDate());
  form->btnResetClick();
  EXPECT_EQ(win::FormatDateTime("yyyy-mm-dd", form->dtSbrqq->GetDate()), "2024-02-01");
  EXPECT_EQ(win::FormatDateTime("yyyy-mm-dd", form->dtSbrqz->GetDate()), "2024-02-29");
  EXPECT_EQ(form->cbbZt->currentIndex(), 0);
  // 1 March lies after the end date of 29 February that the reset has left, so the search is
  // refused.
  form->dtSbrqq->SetDate(win::EncodeDate(2024, 3, 1));
  form->btnSearchClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Error), std::vector<std::string>{hdsbsbjl::kDatesReversed});
  EXPECT_EQ(P().RowCount(), 1);  // the list stays
  // A span without the declaration; a state filter.
  boxes.clear();
  form->dtSbrqq->SetDate(win::EncodeDate(2024, 2, 1));
  form->btnSearchClick();
  EXPECT_EQ(P().RowCount(), 0);
  EXPECT_EQ(P().CurrentQuery().value("sbrqq", ""), "2024-02-01");

  // Emptying the edits makes their dates invalid, which the view reports as no date, so the state
  // alone filters from here on.
  form->dtSbrqq->EditControl()->SetText("");
  form->dtSbrqz->EditControl()->SetText("");
  form->cbbZt->setCurrentIndex(3);  // 申报失败
  form->btnSearchClick();
  EXPECT_EQ(P().CurrentQuery().value("sbjkzt", ""), "sbzt=2");
  EXPECT_EQ(P().RowCount(), 0);
  // The entry before it lets the successful declaration through, which shows that the empty list
  // above came from the state and not from the dates.
  form->cbbZt->setCurrentIndex(2);
  form->btnSearchClick();
  EXPECT_EQ(P().RowCount(), 1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HdsbRecords, WidthsReturnExceptTheFixedColumns) {
  SetSwitches({{"sfktKkjgCx", "N"}});
  Open();
  // One free column and two fixed ones: 7 is hidden by the switch and 2 is held at 120.
  form->grid->setColumnWidth(3, 222);
  form->grid->setColumnWidth(7, 99);
  form->grid->setColumnWidth(2, 77);
  // Destroying the form saves the widths and the next Open loads them. 222 comes back, while the
  // fixed widths are laid over the stored 99 and 77.
  form.reset();
  Open();
  EXPECT_EQ(form->grid->columnWidth(3), 222);
  EXPECT_EQ(form->grid->columnWidth(7), 0);
  EXPECT_EQ(form->grid->columnWidth(2), 120);
}

// ---- The pre-processing detail ----

std::string EmployeeLines(int n) {
  std::string list;
  for (int i = 1; i <= n; ++i) {
    // Every thirtieth name starts with "张": 120 lines have four (30, 60, 90 and 120), the number
    // the name filter must find.
    const std::string xm = i % 30 == 0 ? "张" + std::to_string(i) : "职工" + std::to_string(i);
    // 10 + i % 90 stays between 10 and 99, so the document number has 18 digits for any i; numbers
    // repeat after 90 lines.
    list += "<sbfYghdmx><yghdid>Y" + std::to_string(i) + "</yghdid><xm>" + xm +
            "</xm><sfzjlxDm>201</sfzjlxDm><sfzjhm>3201001990010100" + std::to_string(10 + i % 90) +
            "</sfzjhm><ygsbbm>G" + std::to_string(i) +
            "</ygsbbm><zsxmDm>10212</zsxmDm><zspmDm>102121000</zspmDm><zszmDm>102121001</zszmDm>"
            "<jfjs>5000.00</jfjs><jfbl>0.16</jfbl><yjfe>800.00</yjfe><zzgz>5000.00</zzgz></sbfYghdmx>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><code>00000</code><message>成功</message>"
         "<sbfYghdmxList>" + list + "</sbfYghdmxList></taxML>";
}

class HdsbDetail : public HdsbRecords {
 protected:
  // An item of office A whose n employee lines the peer's "0010" gives.
  hdsb::TItem Item(int n) {
    auto mgr = Mgr();
    EXPECT_GT(mgr->HdsbxxXz(0, "00", 100, nullptr), 0) << mgr->GetErrorMsg();
    sorrel::Ref<declservice::IItems> all;
    EXPECT_TRUE(mgr->BuildHdsbList(0, "00", all));
    hdsb::TItem item;
    for (const auto& i : hdsb::ItemsOf(all.get()))
      if (i->GetDwhdid() == "HD01") item = i;
    EXPECT_TRUE(item);
    // EXPECT_TRUE notes the failure but goes on, so an empty item must leave here before it is
    // used.
    if (!item) return item;
    // Scripted before the download below, which is the request it answers.
    Peer().AddScript("0010", TCodeScript{TScriptKind::Data, 0, "SUCCESS", "", EmployeeLines(n)});
    EXPECT_TRUE(item->YgmxhdxxXz(false, nullptr, 100)) << item->GetErrorMsg();
    return item;
  }
  void OpenDetail(hdsb::TItem item) {
    auto env = std::make_unique<TRecordingEnv>();
    auto more = std::make_unique<TRecordingMore>();
    rec = env.get();
    recMore = more.get();
    detail = std::make_unique<TfrmHdsbryxx>(nullptr, std::move(item), std::move(env), std::move(more));
    detail->show();
    // The page number turns positive once the list is loaded; before that a row count would say
    // nothing.
    ASSERT_TRUE(WaitUntil([&] { return detail->CurrentPage > 0; }));
  }
  std::string Cell(int row, int column) {
    // Asks the model directly. Its titles come from headerData, so row 0 is the first employee
    // here and not a header as in the records grid.
    return detail->model->data(detail->model->index(row, column), Qt::DisplayRole).toString().toStdString();
  }
};

TEST_F(HdsbDetail, RowNumbersFollowTheCountsDigits) {
  // A page of 200 holds the 120 lines, so the last one can be checked without turning pages.
  StorePageSize(200);
  OpenDetail(Item(120));
  ASSERT_EQ(detail->Presenter().RowCount(), 120);
  // The count's digits set the width: 120 lines give "001", while the 4 matches further down give
  // "1".
  EXPECT_EQ(Cell(0, 0), "001");
  EXPECT_EQ(Cell(119, 0), "120");
  EXPECT_EQ(Cell(0, 1), "职工1");
  // The peer's 5000.00 and 0.16 are shown as an amount with a thousands separator and as a
  // percentage.
  EXPECT_EQ(Cell(0, 4), "5,000.00");
  EXPECT_EQ(Cell(0, 6), "16%");
  EXPECT_EQ(Cell(0, 8), "G1");
  EXPECT_FALSE(Cell(0, 2).empty());  // the document type's name
  EXPECT_TRUE(detail->btnExport->isEnabled());
  EXPECT_EQ(detail->lblPageRecCount->text().toStdString(), "共120条记录");
  // " 张 " finds the names with "张".
  detail->edtXm->SetText(" 张 ");
  detail->btnSearchClick();
  ASSERT_EQ(detail->Presenter().RowCount(), 4);
  EXPECT_EQ(Cell(0, 1), "张30");
  EXPECT_EQ(Cell(0, 0), "1");
  detail.reset();

  OpenDetail(Item(9));
  ASSERT_EQ(detail->Presenter().RowCount(), 9);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(8, 0), "9");
}

TEST_F(HdsbDetail, WithoutAnItem) {
  // A string argument selects the view constructor, which takes no item and uses the real
  // services, not the recording ones.
  detail = std::make_unique<TfrmHdsbryxx>(nullptr, std::string());
  detail->show();
  ASSERT_TRUE(WaitUntil([&] { return detail->CurrentPage > 0; }));
  EXPECT_EQ(detail->Presenter().RowCount(), 0);
  EXPECT_FALSE(detail->btnExport->isEnabled());
  EXPECT_GT(detail->cbbZjlx->count(), 1);
  EXPECT_EQ(detail->cbbZjlx->itemText(0).toStdString(), "请选择");
  // Called past the disabled button: the handler itself has to stop without an item, and without a
  // message.
  detail->btnExportClick();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HdsbDetail, ExportIntoACopyOfTheTemplate) {
  OpenDetail(Item(12));
  const std::string file = (tmp / "明细").string();
  // The name is given as ".xls" although the dialog offers "*.xlsx"; the export must come out as
  // ".xlsx", the file opened below.
  rec->saveAs = file + ".xls";
  detail->btnExportClick();
  ASSERT_EQ(rec->filters, std::vector<std::string>{"*.xlsx|*.xlsx"});
  const hdsb::TItem& item = detail->Presenter().Item();
  const std::string tail = "_" + item->GetFkssqq() + "至" + item->GetFkssqz() + "_预处理信息明细.xlsx";
  ASSERT_EQ(rec->names.size(), 1u);
  // Strictly greater, so something has to stand in front of the dates.
  ASSERT_GT(rec->names[0].size(), tail.size());
  EXPECT_EQ(rec->names[0].substr(rec->names[0].size() - tail.size()), tail);
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{hdsbsbjl::kExportDone});
  workbook::TWorkbook book;
  book.Open(file + ".xlsx");
  workbook::TWorksheet& sheet = book.Sheet(0);
  // CellText takes the column first, then the row. Row 0 holds the titles, so (8, 12) is the staff
  // number of the twelfth and last line.
  EXPECT_EQ(sheet.CellText(0, 0), "序号");
  EXPECT_EQ(sheet.CellText(8, 0), "人员编号");
  EXPECT_EQ(sheet.CellText(0, 1), "01");
  EXPECT_EQ(sheet.CellText(1, 1), "职工1");
  EXPECT_EQ(sheet.CellText(1, 12), "职工12");
  EXPECT_EQ(sheet.CellText(8, 12), "G12");

  // The file exists now: refused, left as it is.
  boxes.clear();
  rec->saveAs = file + ".xlsx";
  // Taken before the second export, to show that the refusal left the file alone.
  const auto size = std::filesystem::file_size(file + ".xlsx");
  detail->btnExportClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Error), std::vector<std::string>{"\"" + file + ".xlsx\"已经存在。"});
  EXPECT_EQ(std::filesystem::file_size(file + ".xlsx"), size);

  // No template.
  boxes.clear();
  // A folder that does not exist, so the template cannot be found there; no target file may be
  // left behind either.
  recMore->m7 = (tmp / "none").string() + "/";
  rec->saveAs = (tmp / "other.xlsx").string();
  detail->btnExportClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Error), std::vector<std::string>{hdsbsbjl::kNoTemplate});
  EXPECT_FALSE(std::filesystem::exists(tmp / "other.xlsx"));
}

TEST_F(HdsbDetail, TheAssessedFormsOpenerShowsTheItemModally) {
  hdsb::TItem item = Item(5);
  int rows = -1;
  bool modal = false;
  QTimer poll;
  poll.setInterval(10);
  // ShowPreprocessDetail blocks until the form is closed, so the check has to run from a timer
  // inside the modal loop.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = dynamic_cast<TfrmHdsbryxx*>(w); f && f->isVisible() && f->CurrentPage > 0) {
        // Stopped before the form closes, so no further tick meets it. The results go into locals
        // because the form is to be gone when the expectations run.
        poll.stop();
        rows = f->Presenter().RowCount();
        modal = f->windowModality() == Qt::ApplicationModal && f->parentWidget() == nullptr;
        f->btn_CloseClick();
      }
  });
  poll.start();
  hdsb::ShowPreprocessDetail(item);
  EXPECT_EQ(rows, 5);
  EXPECT_TRUE(modal);
}

TEST_F(HdsbDetail, TitleBarMaximisesToTheWorkArea) {
  OpenDetail(Item(3));
  const QRect normal = detail->geometry();
  detail->pnl_TitileDblClick();
  EXPECT_TRUE(detail->Maximised());
  // The available geometry leaves out the task bar, which the full screen geometry would cover.
  EXPECT_EQ(detail->geometry(), detail->screen()->availableGeometry());
  EXPECT_TRUE(detail->btn_Max->isHidden());
  detail->pnl_TitileDblClick();
  EXPECT_FALSE(detail->Maximised());
  // The second double click must bring back the exact bounds from before the first.
  EXPECT_EQ(detail->geometry(), normal);
}

}  // namespace
}  // namespace dunmere::testing
