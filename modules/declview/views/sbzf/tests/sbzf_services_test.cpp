// The void views over the real services on the views' test bed: declarations made through
// the assessed declaration manager against the authority peer, downloaded for a span of
// dates (the first download fetching the pending results first), chosen, voided and their
// void results fetched, a declaration's detail lines, the settlement view without a
// service, and the date dialog's span rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTreeView>

#include <deque>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "declservice/items.h"
#include "declview/testing/viewsbed.h"
#include "views/accessors.h"
#include "views/hdsb/HdsbPresenter.h"
#include "views/sbzf/SbzfEnv.h"
#include "views/sbzf/ViewJssbSbzf.h"
#include "views/sbzf/ViewRcsbSbzf.h"
#include "views/sbzf/f_FrmSbmxxx.h"
#include "views/sbzf/f_FrmSbrqxz.h"

namespace dunmere::testing {
namespace {

using nlohmann::json;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::TUIBoxKind;

// The seed edit runs before the peer starts and supplies the items "HD01", "HD04" and "HD10" that
// the cases declare.
const auto* g_bed = AddViewsEnvironment({"declview_sbzf_services_tests", AssessedItems});

// The real surroundings answering the date dialog and recording what it was given.
class TDatesEnv : public sbzf::TSbzfServicesEnv {
 public:
  TDatesEnv() : TSbzfServicesEnv(nullptr) {}
  // The dates are left as they came in, so an accepted call downloads the view's own default span.
  // The call is recorded before the answer is looked up, which means cancelled dialogs are counted
  // too. Each queued answer serves one call; with the queue empty the dialog is accepted.
  bool ChooseDates(int kind, std::string& start, std::string& end) override {
    kinds.push_back(kind);
    firstDates.emplace_back(start, end);
    if (!answers.empty()) {
      const bool ok = answers.front();
      answers.pop_front();
      return ok;
    }
    return true;
  }
  std::vector<int> kinds;
  std::vector<std::pair<std::string, std::string>> firstDates;
  std::deque<bool> answers;
};

sorrel::Ref<declservice::IHdsbMgr> Mgr() {
  sorrel::Ref<declservice::IHdsbMgr> mgr;
  GetHdsbMgr(mgr);
  return mgr;
}

class SbzfView : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    // Voiding comes before the deletes and ClearReceived, so whatever it stores locally or sends
    // to the peer is gone when the case starts and Received counts from zero.
    VoidAllAtThePeer();
    for (const char* t : {"sb_rcsbryjfmxb", "sb_rcsbmxb", "sb_rcsbkzxxb", "sb_sbzb"})
      Exec(std::string("delete from ") + t);
    Peer().ClearReceived();
    boxes.clear();
  }
  void TearDown() override {
    // The hook goes first because a case's lambda captures its locals by reference, and those have
    // ended by now. The windows follow, since the base fixture expects them freed before its own
    // TearDown.
    sbzf::SetSbzfDialogHook(nullptr);
    form.reset();
    jssb.reset();
    TViewsTest::TearDown();
  }
  // The peer keeps its declarations between cases: every live one is voided (which frees
  // its assessed items for the next declaration).
  void VoidAllAtThePeer() {
    auto mgr = Mgr();
    int32_t count = 0;
    ASSERT_TRUE(mgr->Ysbjlxz(count, "2000-01-01", "2099-12-31", nullptr, 100)) << mgr->GetErrorMsg();
    std::string list;
    mgr->GetYsbData("{}", list, -1, -1);
    for (const json& r : json::parse(list)) {
      std::string one = r.dump();
      mgr->Sbzf(one, nullptr, 100);
    }
  }
  // One declaration per assessed item (office A), stored by the manager; with results,
  // their "0009" fetched (state 1 and the voucher number stored).
  std::vector<std::string> Declare(std::initializer_list<const char*> ids, bool results) {
    // Each id gets a list of its own and therefore its own SbSend and voucher number. The numbers
    // come back sorted by voucher, not in the order of the ids, so numbers[0] is the lowest number
    // and need not belong to the first id.
    auto mgr = Mgr();
    EXPECT_GT(mgr->HdsbxxXz(0, "00", 100, nullptr), 0) << mgr->GetErrorMsg();
    sorrel::Ref<declservice::IItems> all;
    EXPECT_TRUE(mgr->BuildHdsbList(0, "00", all));
    for (const char* id : ids)
      for (const auto& item : hdsb::ItemsOf(all.get()))
        if (item->GetDwhdid() == id) {
          sorrel::Ref<declservice::IItems> lines(new declservice::TItems());
          lines->Add(item.get());
          std::string record = R"({"sbms":0})";
          EXPECT_TRUE(mgr->SbSend(lines.get(), record, 100, nullptr)) << mgr->GetErrorMsg();
        }
    // Without this step the results stay pending, which is what a case needs to see the view fetch
    // them itself.
    if (results) EXPECT_TRUE(sbzf::FetchPendingDeclarationResults(*mgr, nullptr, 100)) << mgr->GetErrorMsg();
    return Column("select yzpzxh as v from sb_sbzb order by yzpzxh");
  }
  int Received(const std::string& code) {
    // Follow-up polls are left out, so the count is the number of times an operation was started,
    // however often its result was asked for.
    int n = 0;
    for (const auto& r : Peer().Received()) {
      std::string c;
      bool poll = false;
      if (Peer().RouteOf(r.path, c, poll) && c == code && !poll) ++n;
    }
    return n;
  }
  // The daily void view, shown, after its first download (the date dialog answered OK).
  void Open(bool waitRows = true) {
    auto env = std::make_unique<TDatesEnv>();
    // The raw pointer is taken before the move, as env is empty afterwards. The form owns the
    // object, so rec is valid just as long as the form it was opened with.
    rec = env.get();
    form = std::make_unique<TFrmRcsbSbzf>(nullptr, "", std::move(env));
    form->resize(1200, 600);
    form->show();
    // The download starts from a timer after the window is shown; an inactive timer alone is not
    // enough, so the wait also asks that the date dialog has been reached.
    ASSERT_TRUE(WaitUntil([&] { return !form->tmrInit->isActive() && !rec->kinds.empty(); }));
    // A span without declarations ends in a box instead of rows; waiting for rows alone would then
    // run until the time limit.
    if (waitRows) ASSERT_TRUE(WaitUntil([&] { return P().RowCount() > 0 || !boxes.empty(); }));
  }
  sbzf::TSbzfPresenter& P() { return form->Presenter(); }
  std::string Cell(int row, int column) {
    return form->model->data(form->model->index(row, column), Qt::DisplayRole).toString().toStdString();
  }
  void Check(int row, bool on) {
    form->model->setData(form->model->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  }

  std::unique_ptr<TFrmRcsbSbzf> form;
  std::unique_ptr<TFrmJssbSbzf> jssb;
  TDatesEnv* rec = nullptr;
};

TEST_F(SbzfView, FirstDownloadFetchesPendingResultsFirst) {
  // The results are left unfetched, so the single "0009" counted below can come only from the
  // view's own first download.
  Declare({"HD01"}, false);
  Open();
  ASSERT_EQ(rec->kinds, std::vector<int>{1});
  const auto [start, end] = sbzf::DefaultDates(1, win::Date());
  // The dialog is offered the defaults of kind 1: 1 January of the current year up to today.
  EXPECT_EQ(rec->firstDates[0], std::make_pair(start, end));
  EXPECT_EQ(start.substr(5), "01-01");
  EXPECT_EQ(Received("0009"), 1);
  EXPECT_EQ(Received("0020"), 1);
  ASSERT_EQ(form->cbbSwjg->count(), 1);
  EXPECT_EQ(form->cbbSwjg->currentText().toStdString(), "示范市税务局");
  ASSERT_EQ(form->cbbRq->count(), 1);
  const std::string ssqq = P().Row(0).at("ssqq");
  EXPECT_EQ(form->cbbRq->currentText().toStdString(), sbzf::PeriodText(ssqq));
  EXPECT_EQ(form->cbbRq->currentText().size(), 6);
  ASSERT_EQ(P().RowCount(), 1);
  EXPECT_EQ(Cell(0, 1), Column("select yzpzxh as v from sb_sbzb")[0]);
  EXPECT_EQ(Cell(0, 4), "示范市税务局");
  EXPECT_EQ(Cell(0, 6), "申报成功");
  EXPECT_EQ(form->model->data(form->model->index(0, 6), Qt::ForegroundRole).value<QColor>(),
            corvell::ColorToQColor(sbzf::kSuccessColor));
  EXPECT_TRUE(P().ResultsFetched());
  EXPECT_EQ(form->lblPageRecCount->text().toStdString(), "共1条记录");
  // The state box filters by the related value.
  form->cbbSbzt->setCurrentIndex(4);  // 申报失败
  form->btnSearchClick();
  // The query carries the state's stored value and not the box's index: index 4 becomes "2".
  EXPECT_EQ(P().CurrentQuery().value("sbzt", ""), "2");
  EXPECT_EQ(P().RowCount(), 0);
  EXPECT_EQ(form->lblPageRecCount->text().toStdString(), "共0条记录");
  form->cbbSbzt->setCurrentIndex(3);  // 申报成功
  form->btnSearchClick();
  EXPECT_EQ(P().RowCount(), 1);
  form->cbbSbzt->setCurrentIndex(0);
  form->btnSearchClick();
  // Index 0 stands for no filter, and the key is then left out of the query altogether instead of
  // being sent empty.
  EXPECT_FALSE(P().CurrentQuery().contains("sbzt"));
  EXPECT_EQ(P().RowCount(), 1);

  // The second download does not fetch again; a cancelled dialog downloads nothing.
  form->btnDownClick();
  // ResultsFetched stays set after the first download, so "0009" remains at one while the list
  // request "0020" goes up to two.
  EXPECT_EQ(Received("0009"), 1);
  EXPECT_EQ(Received("0020"), 2);
  rec->answers = {false};
  form->btnDownClick();
  EXPECT_EQ(Received("0020"), 2);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SbzfView, NothingDeclaredInTheSpan) {
  Open();
  // The box is also what ends the wait inside Open here, as no row will appear.
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{sbzf::kNothingDeclared});
  EXPECT_EQ(P().RowCount(), 0);
  EXPECT_EQ(form->cbbSwjg->count(), 0);
}

TEST_F(SbzfView, VoidChecksTheChoiceFirst) {
  const auto numbers = Declare({"HD01", "HD04"}, true);
  ASSERT_EQ(numbers.size(), 2u);
  // The state is written straight into the local table, giving one failed and one successful
  // declaration; the case relies on the download in Open leaving it in place.
  Exec("update sb_sbzb set sbzt = 2 where yzpzxh = ?", {numbers[0]});
  Open();
  ASSERT_EQ(P().RowCount(), 2);
  EXPECT_FALSE(form->btnSbzf->isEnabled());
  // None chosen.
  form->btnSbzfClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Error), std::vector<std::string>{sbzf::kNothingChosen});
  // A failed declaration chosen.
  boxes.clear();
  // The order of the rows is not assumed; the failed one is found by its state.
  int failed = P().Row(0).at("sbzt") == 2 ? 0 : 1;
  EXPECT_EQ(Cell(failed, 6), "申报失败");
  EXPECT_EQ(form->model->data(form->model->index(failed, 6), Qt::FontRole).value<QFont>().underline(), true);
  Check(failed, true);
  EXPECT_TRUE(form->btnSbzf->isEnabled());
  // SelectAllState is 1 when some rows are checked, here one of two, and 2 when all are.
  EXPECT_EQ(P().SelectAllState(), 1);
  form->btnSbzfClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Error), std::vector<std::string>{"只能作废申报成功和作废失败的记录。"});
  // The choice is checked before anything is sent, so the peer sees no void request.
  EXPECT_EQ(Received("0018"), 0);
  Check(failed, false);
  EXPECT_FALSE(form->btnSbzf->isEnabled());
}

TEST_F(SbzfView, VoidsAndTheirResults) {
  const auto numbers = Declare({"HD01", "HD04", "HD10"}, true);
  ASSERT_EQ(numbers.size(), 3u);
  Open();
  ASSERT_EQ(P().RowCount(), 3);
  form->chkSelAllClick();
  EXPECT_EQ(P().SelectAllState(), 2);
  EXPECT_TRUE(form->btnSbzf->isEnabled());
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(P().RowChecked(r));
  form->btnSbzfClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Question), std::vector<std::string>{"是否确认作废选择的3条申报记录？"});
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{sbzf::kVoidSent});
  // The question names the three records together, but each declaration is voided by a request of
  // its own.
  EXPECT_EQ(Received("0018"), 3);
  // The list is not reloaded.
  EXPECT_EQ(Cell(0, 6), "申报成功");

  // The manager's records hold the voids: the result fetch finds the three.
  boxes.clear();
  // The scripts are used up in turn, one per result request. The expected text pairs them with the
  // voucher numbers in ascending order: the first voided, the second refused with its reason, the
  // third not ready.
  Peer().AddScript("0019", TCodeScript{TScriptKind::Data, 0, "SUCCESS", "", R"({"code":"00000","message":""})"});
  Peer().AddScript("0019", TCodeScript{TScriptKind::Data, 0, "SUCCESS", "", R"({"code":"E200","message":"基数错误"})"});
  Peer().AddScript("0019", TCodeScript{TScriptKind::NotReady, 0, "ERROR", "", ""});
  form->btnZffkClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Question), std::vector<std::string>{sbzf::kResultQuestion});
  const auto results = BoxTexts(TUIBoxKind::MessageBox);
  ASSERT_EQ(results.size(), 1u);
  // The lines are joined as they are, so the two settled ones run together and the only line break
  // is the one that ends the pending line.
  EXPECT_EQ(results[0], "应征凭证序号:[" + numbers[0] + "]作废成功应征凭证序号:[" + numbers[1] +
                            "]作废失败，基数错误应征凭证序号:[" + numbers[2] + "]正在处理中，请稍后重试\r\n");
  EXPECT_EQ(Received("0019"), 3);

  // The third still waits; a refusal now reads as a failure with its reason.
  boxes.clear();
  // One script is enough: the first two voids are settled and are not asked for again, so the new
  // text begins with the third number.
  Peer().AddScript("0019", TCodeScript{TScriptKind::Error, 0, "SUCCESS", "E100", "报文有误"});
  form->btnZffkClick();
  const auto again = BoxTexts(TUIBoxKind::MessageBox);
  ASSERT_EQ(again.size(), 1u);
  // rfind with position 0 tests for a prefix. The wording after [E100] is left open because the
  // bed's message table has its own text for that code; the closing line break is checked
  // separately.
  EXPECT_EQ(again[0].rfind("应征凭证序号:[" + numbers[2] + "]获取作废结果失败：[E100]", 0), 0u) << again[0];
  EXPECT_EQ(again[0].substr(again[0].size() - 2), "\r\n");
}

TEST_F(SbzfView, FirstRefusedVoidStopsTheRest) {
  Declare({"HD01", "HD04", "HD10"}, true);
  Open();
  ASSERT_EQ(P().RowCount(), 3);
  for (int r = 0; r < 3; ++r) Check(r, true);
  EXPECT_EQ(P().SelectAllState(), 2);
  // The first void is accepted and the second refused, so the third is never sent and the count
  // stops at two. No "sent" box appears, even though one void went through.
  Peer().AddScript("0018", TCodeScript{TScriptKind::Data, 0, "SUCCESS", "", R"({"code":"00000","message":""})"});
  Peer().AddScript("0018", TCodeScript{TScriptKind::Error, 0, "ERROR", "E100", "报文有误"});
  form->btnSbzfClick();
  const auto errors = BoxTexts(TUIBoxKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("E100"), std::string::npos) << errors[0];
  EXPECT_TRUE(BoxTexts(TUIBoxKind::Information).empty());
  EXPECT_EQ(Received("0018"), 2);
  // A "no" sends nothing.
  boxes.clear();
  answers = {false};
  form->btnSbzfClick();
  EXPECT_EQ(Received("0018"), 2);
}

TEST_F(SbzfView, NothingPendingAndTheDetail) {
  // The declaration has its result but was never voided, so there is nothing to ask "0019" for and
  // the view answers with a box alone.
  Declare({"HD01"}, true);
  Open();
  form->btnZffkClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{sbzf::kNothingPending});
  EXPECT_EQ(Received("0019"), 0);

  // The -1 shows up as a failure below if the detail dialog never opened or was of another type.
  int rows = -1;
  std::string item, office;
  // The hook stands in for the user. It accepts whatever dialog it is given, including one of
  // another type, so that a modal dialog cannot hold up the case.
  sbzf::SetSbzfDialogHook([&](QDialog& d) {
    auto* mx = dynamic_cast<sbzf::TFrmSbmxxx*>(&d);
    if (mx) {
      rows = mx->grid->rowCount();
      item = mx->grid->item(0, 4)->text().toStdString();
      office = mx->grid->item(0, 11)->text().toStdString();
    }
    d.accept();
  });
  // The double-click handler works on the current row and takes no position, so the row has to be
  // made current first.
  form->vstSbjl->setCurrentIndex(form->model->index(0, 1));
  form->vstSbjlDblClick();
  EXPECT_EQ(rows, 1);
  EXPECT_FALSE(item.empty());
  EXPECT_EQ(office, "示范市税务局");
}

TEST_F(SbzfView, SettlementViewHasNoActions) {
  jssb = std::make_unique<TFrmJssbSbzf>(nullptr, "", std::make_unique<TDatesEnv>());
  jssb->resize(1000, 500);
  jssb->show();
  ASSERT_TRUE(WaitUntil([&] { return !jssb->tmrInit->isActive(); }));
  // The condition never holds, so this just runs the Qt loop for 200 ms; a late request or box
  // would then be caught by the checks at the end.
  WaitUntil([] { return false; }, 200);
  EXPECT_FALSE(jssb->btnDown->isEnabled());
  EXPECT_FALSE(jssb->btnSbzf->isEnabled());
  EXPECT_FALSE(jssb->btnZffk->isEnabled());
  EXPECT_EQ(jssb->lblRq->text().toStdString(), "结算年份：");
  EXPECT_EQ(jssb->model->columnCount(), sbzf::kJssbColumnCount);
  // Both handlers are called directly on a view without rows and must neither reach the peer nor
  // show a box.
  jssb->btnSearchClick();
  jssb->chkSelAllClick();
  EXPECT_TRUE(Peer().Received().empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SbzfView, WidthsReturnWhenOpenedAgain) {
  Open();
  form->vstSbjl->header()->resizeSection(1, 211);
  // Destroying the form ends the first opening; the new one can know the width of 211 only from
  // the stored user configuration. Column 2 was not resized and must come back with its default
  // width. The first opening's box is still in boxes, so the second Open does not wait for one of
  // its own.
  form.reset();
  Open();
  EXPECT_EQ(form->vstSbjl->header()->sectionSize(1), 211);
  EXPECT_EQ(form->vstSbjl->header()->sectionSize(2), sbzf::kRcsbColumns[2].width);
}

TEST_F(SbzfView, DateDialogKeepsTheSpanWithinTwelveMonths) {
  struct TCase {
    const char* start;
    const char* end;
    const char* error;  // "" accepted
  };
  const TCase cases[] = {
      {"2019-01-01", "2020-01-01", sbzf::kSpanTooLong}, {"2019-01-01", "2019-12-31", ""},
      {"2020-01-01", "2020-12-31", ""},                 {"2020-02-29", "2021-02-28", sbzf::kSpanTooLong},
      {"2020-02-29", "2021-02-27", ""},                 {"2020-05-02", "2020-05-01", sbzf::kEndBeforeStart},
  };
  // The real surroundings are used here, not TDatesEnv, so the error goes through the
  // user-interface service and lands in boxes.
  sbzf::TSbzfServicesEnv env(nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " / " + c.end);
    boxes.clear();
    // A new dialog per case starts with a result other than Accepted. It is never run modally:
    // btnOKClick is called directly, and a refused span has to leave that result unchanged.
    sbzf::TFrmSbrqxz dialog(env);
    dialog.SetDates(c.start, c.end);
    dialog.btnOKClick();
    // Tests the first character, so "" means the span is accepted; the dates must then read back
    // exactly as they were set.
    if (*c.error) {
      EXPECT_EQ(BoxTexts(TUIBoxKind::Error), std::vector<std::string>{c.error});
      EXPECT_NE(dialog.result(), QDialog::Accepted);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.StartText(), c.start);
      EXPECT_EQ(dialog.EndText(), c.end);
    }
  }
}

}  // namespace
}  // namespace dunmere::testing
