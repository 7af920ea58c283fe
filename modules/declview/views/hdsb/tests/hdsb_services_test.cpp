// The assessed declaration form over the real services on the views' test bed: the items
// of the "0007" seed downloaded by the real manager, their layout, texts and check boxes,
// the confirmation and submission against the authority peer (scripted answers), the steps
// after it with the count-down, the close query, the employee details, and the declared
// record's detail with its printed form as PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTimer>
#include <QLabel>

#include <filesystem>
#include <fstream>

#include "controls/buttons/QMXSpeedButton.h"
#include "baseservice/services.h"
#include "declview/frame.h"
#include "declview/testing/viewsbed.h"
#include "forms/CountDownForm.h"
#include "win/process.h"
#include "declservice/items.h"
#include "views/accessors.h"
#include "views/hdsb/ViewHdsbMx.h"
#include "views/hdsb/ViewHdsbbbtx.h"
#include "views/hdsb/ViewHdsbfsqr.h"
#include "report/ReportView.h"
#include <QToolButton>

namespace dunmere::testing {
namespace {

using hdsb::TFrmHdsbfsqr;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::TUIBoxKind;

const auto* g_bed = AddViewsEnvironment({"declview_hdsb_services_tests", AssessedItems});

// The real surroundings, recording the portal runs, the detail openings and the report
// preview, and answering the save dialog.
class TRecordingEnv : public hdsb::THdsbServicesEnv {
 public:
  // The null argument goes straight to the real surroundings; the overrides below replace just the
  // calls that would leave the form.
  TRecordingEnv() : THdsbServicesEnv(nullptr) {}
  void RunPortalFunction(std::string_view code, std::string_view params) override {
    // The base is not called, so a jump is recorded without a portal function being opened.
    runs.emplace_back(code);
    (void)params;
  }
  void ShowPreprocessDetail(const hdsb::TItem& item) override { details.push_back(item->GetDwhdid()); }
  bool ChooseSaveFile(std::string_view, std::string_view defaultName, std::string& path) override {
    // The proposed name is kept before the cancel check, so a test can read it whichever way the
    // dialog is answered.
    chosenDefault = std::string(defaultName);
    // An empty saveAs plays the user cancelling: false is returned and path stays untouched.
    if (saveAs.empty()) return false;
    path = saveAs;
    return true;
  }
  bool ShowReport(TfrxReport& report) override {
    ++previews;
    // Without realPreview the report is still prepared, so template and data are worked through,
    // but no preview window has to be closed.
    return realPreview ? THdsbServicesEnv::ShowReport(report) : report.PrepareReport();
  }
  // Tests set subAppPath to point the template lookup at their own directory; left empty, the real
  // path is used.
  std::string SubAppPath() override { return subAppPath.empty() ? THdsbServicesEnv::SubAppPath() : subAppPath; }

  std::vector<std::string> runs, details;
  std::string saveAs, chosenDefault, subAppPath;
  int previews = 0;
  bool realPreview = false;
};

// Every test starts with no stored declaration and a temporary directory named after the process
// id. Open builds the form, P() reaches its presenter, and OnConfirm must be armed before a submit
// click, because that click does not return until the confirmation is closed.
class HdsbView : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    ClearDeclarations();
    tmp = std::filesystem::temp_directory_path() / ("hdsb_" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
  }
  // The timer goes first so that it can't act on a dialog any more. The hooks may refer to locals
  // of the finished test and are cleared next, and the form is destroyed before the base takes the
  // bed's state down.
  void TearDown() override {
    confirmTimer_.reset();
    SetPreviewShowHook(nullptr);
    hdsb::SetDeclaredDetailHook(nullptr);
    TUIServiceEx::SetCreatedHook(nullptr);
    form.reset();
    // The error_code overload keeps a failed removal from throwing out of the tear-down.
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
    TViewsTest::TearDown();
  }

  // No declaration stored (so every assessed item is offered again).
  void ClearDeclarations() {
    for (const char* t : {"sb_rcsbryjfmxb", "sb_rcsbmxb", "sb_rcsbkzxxb", "sb_sbzb"}) Exec(std::string("delete from ") + t);
  }
  // A stand-alone form with the parameters, shown, after its first refresh.
  void Open(const std::string& params) {
    auto env = std::make_unique<TRecordingEnv>();
    // The form takes ownership in the next line, so the raw pointer is fetched before the move. It
    // is valid only as long as this form lives.
    rec = env.get();
    form = std::make_unique<TfrmHdsbbbtx>(nullptr, params, std::move(env));
    form->resize(1200, 600);
    form->show();
    // A refresh ends either with items or with a message, so both stop the wait. A box left over
    // from an earlier step would stop it at once, which is why loops clear boxes before calling
    // Open.
    ASSERT_TRUE(WaitUntil([&] { return P().ItemCount() > 0 || !boxes.empty(); }));
  }
  hdsb::THdsbbbtxPresenter& P() { return form->Presenter(); }
  std::vector<std::string> Ids() {
    std::vector<std::string> out;
    // The common "HD" is cut off: "HD02" is listed as "02".
    for (const auto& item : P().Items()) out.push_back(item->GetDwhdid().substr(2));
    return out;
  }
  // The confirmation's next showing: inspected, then submitted (or cancelled).
  void OnConfirm(bool submit, std::function<void(TFrmHdsbfsqr&)> inspect = {}) {
    // The confirmation runs its own event loop inside btnTjsbClick, so nothing after that call can
    // reach it. This timer fires within that loop every 10 ms until the active modal widget is the
    // confirmation. A new call replaces the former timer.
    confirmTimer_ = std::make_unique<QTimer>();
    QTimer* timer = confirmTimer_.get();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, submit, inspect] {
      auto* dlg = dynamic_cast<TFrmHdsbfsqr*>(QApplication::activeModalWidget());
      if (!dlg) return;
      // Stopped before the callback, so that a further tick can't handle the same dialog twice.
      timer->stop();
      if (inspect) inspect(*dlg);
      if (submit)
        dlg->btnLjtjClick();
      else
        dlg->reject();
    });
    timer->start();
  }
  // One answer is queued for each post expected, and a submission posts once per group: two groups
  // need Accept0008(2).
  void Accept0008(int times) {
    for (int i = 0; i < times; ++i)
      Peer().AddScript("0008", TCodeScript{TScriptKind::Data, 0, "SUCCESS", "", R"({"code":"00000","message":"申报已受理"})"});
  }
  int Received(const std::string& code) {
    int n = 0;
    for (const auto& r : Peer().Received()) {
      std::string c;
      bool poll = false;
      // Requests without a known route and polls for a result are left out, so the count is of
      // actual posts with this code.
      if (Peer().RouteOf(r.path, c, poll) && c == code && !poll) ++n;
    }
    return n;
  }
  // Checks the run of the item (row of the table) as the user does.
  void Check(int index, bool state) {
    // A run's box sits in its first row, so index has to be the first row of a run; the rows below
    // are covered by the span.
    form->FGrid->item(index, 0)->setCheckState(state ? Qt::Checked : Qt::Unchecked);
  }

  std::unique_ptr<QTimer> confirmTimer_;
  std::unique_ptr<TfrmHdsbbbtx> form;
  TRecordingEnv* rec = nullptr;
  std::filesystem::path tmp;
};

TEST_F(HdsbView, LayoutByKindSwitchAndEmbedding) {
  struct TCase {
    int sbtype;
    const char* sbftsjfms;  // nullptr: none
    bool embedded;
    int col2, col18;
    bool hint;
  };
  // Kind 0 shows column 2 and hides column 18, and kind 1 does the opposite. The hint needs all
  // three: kind 1, the switch at "n" and a form that is not embedded.
  for (const TCase& c : {TCase{0, nullptr, false, 80, 0, false}, TCase{1, "n", false, 0, 190, true},
                         TCase{1, "y", false, 0, 190, false}, TCase{1, "n", true, 0, 190, false}}) {
    SCOPED_TRACE(std::to_string(c.sbtype) + (c.sbftsjfms ? c.sbftsjfms : "-") + (c.embedded ? " embedded" : ""));
    boxes.clear();
    // A null entry leaves the switch out of the map altogether, which is a different case from
    // setting it to "n".
    SetSwitches(c.sbftsjfms ? std::map<std::string, std::string>{{"sbftsjfms", c.sbftsjfms}}
                            : std::map<std::string, std::string>{});
    auto env = std::make_unique<TRecordingEnv>();
    form = std::make_unique<TfrmHdsbbbtx>(nullptr, "sbtype=" + std::to_string(c.sbtype), std::move(env));
    // The record is set before the form is shown, as showing a form without one starts the
    // download of assessed items.
    if (c.embedded) form->SetRecord(1, c.sbtype, 1, "");
    form->show();
    if (!c.embedded) {
      ASSERT_TRUE(WaitUntil([&] { return P().ItemCount() > 0 || !boxes.empty(); }));
    }
    EXPECT_EQ(form->FGrid->columnWidth(2), c.col2);
    EXPECT_EQ(form->FGrid->columnWidth(18), c.col18);
    EXPECT_EQ(form->pnlHint->isVisible(), c.hint);
    form.reset();
  }
}

TEST_F(HdsbView, RefreshListsTheKindsItemsGathered) {
  Open("sbtype=0");
  ASSERT_EQ(P().ItemCount(), 5) << ::testing::PrintToString(BoxTexts(TUIBoxKind::Information));
  const std::vector<std::string> ids = Ids();
  // Office and period runs stand together.
  auto key = [&](int i) { return P().Items()[i]->GetZgswjgDm() + P().Items()[i]->GetFkssqq(); };
  // If two items at least two rows apart share a key, the row right after the first must share it
  // too. An order A, B, A fails at i = 0, j = 2, since key(1) is B.
  for (int i = 0; i < P().ItemCount(); ++i)
    for (int j = i + 2; j < P().ItemCount(); ++j)
      if (key(i) == key(j)) {
        EXPECT_EQ(key(i + 1), key(i)) << ::testing::PrintToString(ids);
      }
  // By period first, then gathered: office A (January, then March's pension items HD01
  // and HD10 before its medical item HD04), then office B.
  EXPECT_EQ(ids, (std::vector<std::string>{"02", "01", "10", "04", "03"}));
  EXPECT_TRUE(P().Dirty());
  // Released explicitly, because the assignment in Open would build the second form while the
  // first still exists.
  form.reset();

  Open("sbtype=1");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"05", "06"}));
}

// The levy mode "01" of the parameter rules: the "03" items, gathered by office and notice.
TEST_F(HdsbView, LevyModeZeroOneListsTheAgencyItems) {
  // Publishes the rule on the peer, then makes the client fetch it. Both steps are needed before
  // Open, since the form works with the client's copy; the last assertion confirms that the new
  // value has arrived.
  auto publish = [&](const char* md5, const char* zsms) {
    ASSERT_TRUE(Peer().SetRule("cskzGz", nlohmann::json{{"md5", md5},
                                                        {"gzLb", {{{"swjgdm", ""}, {"mc", "zsms"}, {"nr", zsms}}}}}
                                             .dump()));
    sorrel::Ref<baseservice::ICskzGz> rules;
    declview::GetCskzGz(rules);
    std::string error;
    ASSERT_TRUE(rules->UpdateCskzGz(error, nullptr, 0)) << error;
    ASSERT_EQ(rules->GetRule("zsms", "00"), zsms);
  };
  publish("hdsb-zsms-01", "01");
  SetSwitches({{"sfyxdcsbyclxx", "01"}});
  Open("sbtype=0");
  EXPECT_EQ(P().Zsms(), "01");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"08", "07", "09"}));
  // Three items in two runs: one box covers two of them.
  EXPECT_EQ(P().Runs().size(), 2u);  // office A's notice Z1, office B's Z3
  form.reset();
  // Puts the mode back to "00", so that "01" does not stay in force after this test.
  publish("hdsb-zsms-00", "00");
}

TEST_F(HdsbView, NothingWaitingAndAFailedDownload) {
  struct TCase {
    const char* params;
    const char* sbftsjfms;
    const char* text;
  };
  // The special-payment text needs both kind 1 and the switch at "n"; with "y" the same kind gets
  // the monthly text.
  for (const TCase& c : {TCase{"sbtype=0", "n", hdsb::kNothingMonthly}, TCase{"sbtype=1", "n", hdsb::kNothingSpecial},
                         TCase{"sbtype=1", "y", hdsb::kNothingMonthly}}) {
    SCOPED_TRACE(c.params + std::string(c.sbftsjfms));
    boxes.clear();
    SetSwitches({{"sbftsjfms", c.sbftsjfms}});
    Peer().AddScript("0007", TCodeScript{TScriptKind::BusinessCode, 0, "SUCCESS", "30001", "没有核定信息"});
    Open(c.params);
    EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{c.text});
    // Nothing was listed, so there is nothing that leaving the page could lose.
    EXPECT_FALSE(P().Dirty());
    form.reset();
  }
  // A failed post after items were shown: the text, the grid unchanged.
  boxes.clear();
  Open("sbtype=0");
  ASSERT_EQ(form->FGrid->rowCount(), 5);
  // Queued after the first refresh has finished, so it is the button's download that meets the
  // error. The message must start with the fixed text and carry the peer's reason, and the five
  // rows must survive.
  Peer().AddScript("0007", TCodeScript{TScriptKind::Error, 0, "ERROR", "E500", "服务暂不可用"});
  form->btnDownloadClick();
  const auto texts = BoxTexts(TUIBoxKind::Information);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(hdsb::kDownloadFailed, 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("服务暂不可用"), std::string::npos) << texts[0];
  EXPECT_EQ(form->FGrid->rowCount(), 5);
}

TEST_F(HdsbView, CellTexts) {
  Open("sbtype=0");
  int hd01 = -1;
  // Rows are gathered by office and period, so the item is looked up by its id rather than by a
  // fixed row.
  for (int i = 0; i < P().ItemCount(); ++i)
    if (P().Items()[i]->GetDwhdid() == "HD01") hd01 = i;
  ASSERT_GE(hd01, 0);
  auto cell = [&](int c) { return form->FGrid->item(hd01, c)->text().toStdString(); };
  EXPECT_EQ(cell(3), "1,234.50");
  EXPECT_EQ(cell(4), "1,000.00");
  EXPECT_EQ(cell(5), "16%");
  EXPECT_EQ(cell(6), "0.10");
  EXPECT_EQ(cell(7), kItemsA[0].zsxmMc);
  EXPECT_EQ(cell(10), "2026-03-01");
  EXPECT_EQ(cell(12), "税务核定");
  EXPECT_EQ(cell(13), "正常");
  EXPECT_EQ(cell(14), kOfficeAName);
  EXPECT_EQ(cell(15), "示范市社会保险经办中心");
  EXPECT_EQ(cell(16), kDwsbbmA);
  // Keyed by id for the same reason; a missing item would read as an empty text and fail its
  // comparison.
  std::map<std::string, std::string> rates;
  for (int i = 0; i < P().ItemCount(); ++i)
    rates[P().Items()[i]->GetDwhdid()] = form->FGrid->item(i, 5)->text().toStdString();
  EXPECT_EQ(rates["HD02"], "7%");
  EXPECT_EQ(rates["HD03"], "29%");
  EXPECT_EQ(rates["HD04"], "0.75%");
  // The data set behind the printed form: 13 texts per item.
  EXPECT_EQ(P().DataSet().RecordCount(), 5);
}

TEST_F(HdsbView, ColumnWidthsReturnOnReopening) {
  Open("sbtype=0");
  EXPECT_EQ(form->FGrid->columnWidth(3), 155);
  // Widths are written when a form is destroyed and read when the next one is set up, so the first
  // form has to be gone before the second Open.
  form->FGrid->setColumnWidth(3, 222);
  form->FGrid->setColumnWidth(17, 99);
  form.reset();  // kept under "hdsbbbtx" when the form goes
  Open("sbtype=0");
  EXPECT_EQ(form->FGrid->columnWidth(3), 222);
  EXPECT_EQ(form->FGrid->columnWidth(17), 99);
  EXPECT_EQ(form->FGrid->columnWidth(2), 80);
}

TEST_F(HdsbView, WithoutTheSwitchEveryItemIsSelected) {
  Open("sbtype=0");
  // The box column is hidden by its zero width. As the user then has no way to select, everything
  // must be selected and the submit button usable from the start.
  EXPECT_EQ(form->FGrid->columnWidth(0), 0);
  for (int i = 0; i < P().ItemCount(); ++i) EXPECT_TRUE(P().Selected(i));
  EXPECT_TRUE(form->btnTjsb->isEnabled());
}

TEST_F(HdsbView, CheckBoxesOverRunsOfEqualKeys) {
  SetSwitches({{"sfyxdcsbyclxx", "01"}});
  Open("sbtype=0");
  EXPECT_EQ(form->FGrid->columnWidth(0), 40);
  ASSERT_EQ(P().Runs().size(), 4u);  // HD01 and HD10 share one box
  EXPECT_FALSE(form->btnTjsb->isEnabled());
  int pair = -1;
  for (size_t r = 0; r < P().Runs().size(); ++r)
    if (P().Runs()[r].second > P().Runs()[r].first) pair = static_cast<int>(r);
  ASSERT_GE(pair, 0);
  const int first = P().Runs()[pair].first;
  EXPECT_EQ(form->FGrid->rowSpan(first, 0), 2);
  Check(first, true);
  EXPECT_TRUE(P().Selected(first));
  EXPECT_TRUE(P().Selected(first + 1));
  EXPECT_TRUE(form->btnTjsb->isEnabled());
  EXPECT_EQ(form->FGrid->horizontalHeaderItem(0)->checkState(), Qt::Unchecked);
  for (size_t r = 0; r < P().Runs().size(); ++r) {
    Check(P().Runs()[r].first, true);
    // The header box may turn on only with the last run. The shared run is already checked, but it
    // stands second of four (02, then 01 with 10, then 04, then 03), so it doesn't complete the
    // set early.
    const bool last = r + 1 == P().Runs().size();
    EXPECT_EQ(form->FGrid->horizontalHeaderItem(0)->checkState() == Qt::Checked, last) << r;
  }
  Check(first, false);
  EXPECT_EQ(form->FGrid->horizontalHeaderItem(0)->checkState(), Qt::Unchecked);
  for (const auto& [a, b] : P().Runs()) Check(a, false);
  EXPECT_FALSE(form->btnTjsb->isEnabled());
  // Called directly, past the disabled button: the handler does its own check and reports an empty
  // selection.
  form->btnTjsbClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Error), std::vector<std::string>{hdsb::kNothingSelected});
}

// Adds a selection that gives exactly two posts. Tests queue the peer's answers, arm the
// confirmation and then click; the click returns after the submission and its follow-up questions
// are done.
class HdsbSubmit : public HdsbView {
 protected:
  // The January item of office A and the February one of office B: two groups.
  void SelectTwoGroups() {
    SetSwitches({{"sfyxdcsbyclxx", "01"}});
    Open("sbtype=0");
    for (int i = 0; i < P().ItemCount(); ++i) {
      const std::string id = P().Items()[i]->GetDwhdid();
      // Each of these two is a run of its own, so its row is also the first row of its box.
      if (id == "HD02" || id == "HD03") Check(i, true);
    }
  }
};

TEST_F(HdsbSubmit, BothAccepted) {
  SelectTwoGroups();
  int mx = 0, sbjl = 0, rows = 0;
  std::string office, sum;
  // The locals captured by reference are filled while btnTjsbClick is still running and are read
  // after it returns.
  OnConfirm(true, [&](TFrmHdsbfsqr& d) {
    mx = d.lblMxCount->text().toInt();
    sbjl = d.lblSbjlCount->text().toInt();
    rows = d.FGrid->rowCount();
    office = d.FGrid->item(0, 2)->text().toStdString();
    sum = d.FGrid->item(0, 4)->text().toStdString();
  });
  Accept0008(2);
  answers = {true};  // items are left: stay
  form->btnTjsbClick();
  EXPECT_EQ(mx, 2);
  EXPECT_EQ(sbjl, 2);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(office, kOfficeAName);
  EXPECT_EQ(sum, "1.00");
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{hdsb::kSubmitDone});
  ASSERT_EQ(P().Submitted().size(), 2u);
  for (const auto& o : P().Submitted()) EXPECT_FALSE(o.value("yblsh", "").empty());
  EXPECT_EQ(BoxTexts(TUIBoxKind::Question), std::vector<std::string>{hdsb::kItemsLeftQuestion});
  // Five items were offered and two declared, which leaves three.
  EXPECT_EQ(Ids().size(), 3u);  // the declared items left the list
  // Answering that the user stays must not jump to the records function.
  EXPECT_TRUE(rec->runs.empty());
}

TEST_F(HdsbSubmit, SecondRefused) {
  SelectTwoGroups();
  OnConfirm(true);
  // The queue order decides the outcome: the first group takes the acceptance, the second the
  // refusal.
  Accept0008(1);
  Peer().AddScript("0008", TCodeScript{TScriptKind::Error, 0, "ERROR", "E009", "拒绝受理"});
  answers = {true};
  form->btnTjsbClick();
  const auto info = BoxTexts(TUIBoxKind::Information);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info[0].rfind("本次共提交申报2条\r\n成功1条\r\n失败1条，原因：", 0), 0u) << info[0];
  EXPECT_NE(info[0].find("E009"), std::string::npos) << info[0];
  EXPECT_EQ(P().Submitted().size(), 1u);
}

TEST_F(HdsbSubmit, BothRefusedAndCancelled) {
  SelectTwoGroups();
  OnConfirm(true);
  // One refusal is enough for two groups, because a first refusal with nothing accepted ends the
  // submission before the second group is posted.
  Peer().AddScript("0008", TCodeScript{TScriptKind::Error, 0, "ERROR", "E009", "拒绝受理"});
  form->btnTjsbClick();
  const auto info = BoxTexts(TUIBoxKind::Information);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].rfind(hdsb::kSubmitFailed, 0), 0u) << info[0];
  EXPECT_NE(info[0].find("E009"), std::string::npos);
  EXPECT_TRUE(P().Submitted().empty());
  // With nothing accepted there is no follow-up: no question about items left, and the list keeps
  // all five.
  EXPECT_TRUE(BoxTexts(TUIBoxKind::Question).empty());
  EXPECT_EQ(Ids().size(), 5u);
  boxes.clear();
  OnConfirm(false);
  form->btnTjsbClick();
  EXPECT_TRUE(boxes.empty());
  // One post over both clicks: the first click stopped at the refusal, and the cancelled
  // confirmation sent nothing.
  EXPECT_EQ(Received("0008"), 1);
}

TEST_F(HdsbSubmit, AcceptedButNotStoredLeavesTheGrid) {
  SelectTwoGroups();
  OnConfirm(true);
  Accept0008(1);
  // The peer accepts the first group, then the local insert fails. HD02 is therefore not counted
  // as submitted, yet it must leave the list, where it would be offered for declaration again.
  // HD03 stays, so four of five remain.
  RefuseWrites("sb_rcsbmxb", "INSERT", "refused");
  form->btnTjsbClick();
  EXPECT_TRUE(P().Submitted().empty());
  for (const std::string& id : Ids()) EXPECT_NE(id, "02");
  EXPECT_EQ(Ids().size(), 4u);
}

TEST_F(HdsbSubmit, AfterSubmittingTheQuestionTheCountDownAndTheJump) {
  struct TCase {
    const char* name;
    bool zdfk;
    bool cancel;
  };
  for (const TCase& c : {TCase{"zdfk run out", true, false}, TCase{"zdfk cancelled", true, true}}) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    // The first case stores a declaration of HD02, which would otherwise be missing from the
    // second case's list; the received posts are cleared so that each case counts its own.
    ClearDeclarations();
    Peer().ClearReceived();
    SetSwitches({{"sfyxdcsbyclxx", "01"}, {"zdfk_hdsb", c.zdfk ? "TRUE" : "false"}, {"zdfk_hdsb_ddms", "1"}});
    Open("sbtype=0");
    for (int i = 0; i < P().ItemCount(); ++i)
      if (P().Items()[i]->GetDwhdid() == "HD02") Check(i, true);
    TUIServiceEx::SetCreatedHook([&c](TFrmCountDown& prompt) {
      // Shortens the tick to 20 ms so the count-down runs out quickly.
      prompt.tmrCountDown->setInterval(20);
      // The zero timer queues the click until the prompt's event loop runs. With the prompt as
      // context object, the call is dropped if the prompt is destroyed first.
      if (c.cancel) QTimer::singleShot(0, &prompt, [&prompt] { prompt.btnCancel->Click(); });
    });
    OnConfirm(true);
    Accept0008(1);
    Peer().AddScript("0009", TCodeScript{TScriptKind::Data, 0, "SUCCESS", "",
                                         R"({"sfcg":"Y","yzpzxh":"10013201000000000009","yzpzzldm":"BDA0610222","sbyy":""})"});
    answers = {false};  // items are left: go
    form->btnTjsbClick();
    // Running out sends the "0009" post once, while cancelling sends none; the jump to the records
    // happens in both cases.
    EXPECT_EQ(Received("0009"), c.cancel ? 0 : 1);
    const auto info = BoxTexts(TUIBoxKind::Information);
    EXPECT_EQ(std::count(info.begin(), info.end(), std::string(hdsb::kFeedbackDone)), c.cancel ? 0 : 1);
    EXPECT_EQ(rec->runs, std::vector<std::string>{hdsb::kRecordsFuncCode});
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(P().Dirty());
    // The timer stops only when it has met the confirmation, so this proves that the dialog was
    // really shown.
    EXPECT_FALSE(confirmTimer_->isActive());
    form.reset();
    // The hook refers to the loop's case by reference and must not outlive it.
    TUIServiceEx::SetCreatedHook(nullptr);
  }
}

TEST_F(HdsbSubmit, NothingLeftWithoutTheSwitchAndCloseQueries) {
  Open("sbtype=1");  // HD05 and HD06: two groups, every item selected
  ASSERT_EQ(P().ItemCount(), 2);
  // After a refresh with items, "否" keeps the view.
  answers = {false};
  declview::TCloseQueryRec query;
  // SendMessage returns only after the form has handled the message, so the record on the stack
  // can be passed by address and read straight away.
  win::SendMessage(form->Handle(), declview::WM_VIEW_CLOSE_QUERY, 0, reinterpret_cast<win::LPARAM>(&query));
  EXPECT_FALSE(query.CanClose);
  EXPECT_EQ(BoxTexts(TUIBoxKind::Question), std::vector<std::string>{hdsb::kLeaveQuestion});
  boxes.clear();
  OnConfirm(true);
  Accept0008(2);
  form->btnTjsbClick();
  // With no item left there is nothing to ask: a second message announces the jump, and it follows
  // without a question.
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information), (std::vector<std::string>{hdsb::kSubmitDone, hdsb::kJumpLater}));
  EXPECT_EQ(rec->runs, std::vector<std::string>{hdsb::kRecordsFuncCode});
  // After a complete submission no question.
  declview::TCloseQueryRec after;
  win::SendMessage(form->Handle(), declview::WM_VIEW_CLOSE_QUERY, 0, reinterpret_cast<win::LPARAM>(&after));
  EXPECT_TRUE(after.CanClose);
  EXPECT_TRUE(BoxTexts(TUIBoxKind::Question).empty());
}

TEST_F(HdsbView, EmployeeDetails) {
  Open("sbtype=0");
  int hd01 = -1, hd02 = -1;
  for (int i = 0; i < P().ItemCount(); ++i) {
    if (P().Items()[i]->GetDwhdid() == "HD01") hd01 = i;
    if (P().Items()[i]->GetDwhdid() == "HD02") hd02 = i;
  }
  ASSERT_GE(hd01, 0);
  form->GridCellClick(hd02, 2);  // no details: nothing
  EXPECT_TRUE(boxes.empty());
  ASSERT_FALSE(form->FIconDownloaded.isNull());
  ASSERT_FALSE(form->FIconNotDownloaded.isNull());
  const QImage notYet = form->FIconNotDownloaded.toImage();
  // Icons are compared as rendered 16 x 16 images, because the cell holds a copy and not the
  // form's own pixmap object.
  EXPECT_EQ(form->FGrid->item(hd01, 2)->icon().pixmap(16, 16).toImage(), notYet);
  form->GridCellClick(hd01, 2);
  EXPECT_EQ(BoxTexts(TUIBoxKind::Question), std::vector<std::string>{hdsb::kDetailQuestion});
  EXPECT_EQ(Received("0010"), 1);
  EXPECT_TRUE(P().DetailsDownloaded(hd01));
  EXPECT_EQ(form->FGrid->item(hd01, 2)->icon().pixmap(16, 16).toImage(), form->FIconDownloaded.toImage());
  EXPECT_EQ(rec->details, std::vector<std::string>{"HD01"});
  // Downloaded already: the detail at once.
  boxes.clear();
  // The second click neither asks nor downloads; it only adds a second opening to details.
  form->GridCellClick(hd01, 2);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(rec->details.size(), 2u);
  // A failing download.
  int hd10 = -1;
  for (int i = 0; i < P().ItemCount(); ++i)
    if (P().Items()[i]->GetDwhdid() == "HD10") hd10 = i;
  // The failed download shows the fixed text as an error and opens no detail, so the count stays
  // at two.
  Peer().AddScript("0010", TCodeScript{TScriptKind::Error, 0, "ERROR", "E010", "明细不存在"});
  form->GridCellClick(hd10, 2);
  const auto errors = BoxTexts(TUIBoxKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(hdsb::kDetailFailed, 0), 0u) << errors[0];
  EXPECT_EQ(rec->details.size(), 2u);
}

// ---- The declared record ----

class HdsbRecord : public HdsbView {
 protected:
  // Declares HD01, HD10 and HD04 (office A, March) through the manager; the record's id.
  int Declare() {
    sorrel::Ref<declservice::IHdsbMgr> mgr;
    GetHdsbMgr(mgr);
    // The manager's steps depend on each other: the download fills the store, the list is built
    // from it, and the chosen lines are copied to a list of their own for sending.
    EXPECT_GT(mgr->HdsbxxXz(0, "00", 100, nullptr), 0) << mgr->GetErrorMsg();
    sorrel::Ref<declservice::IItems> all;
    EXPECT_TRUE(mgr->BuildHdsbList(0, "00", all));
    sorrel::Ref<declservice::IItems> lines(new declservice::TItems());
    for (const auto& item : hdsb::ItemsOf(all.get())) {
      const std::string id = item->GetDwhdid();
      if (id == "HD01" || id == "HD10" || id == "HD04") lines->Add(item.get());
    }
    EXPECT_EQ(lines->GetCount(), 3);
    // All three lines go out in one post, so one answer is enough.
    Accept0008(1);
    // Passed in with the kind and changed by SbSend, which adds the new record's "ID"; if that is
    // missing, the value below becomes -1.
    std::string record = R"({"sbms":0})";
    EXPECT_TRUE(mgr->SbSend(lines.get(), record, 100, nullptr)) << mgr->GetErrorMsg();
    const int id = nlohmann::json::parse(record).value("ID", -1);
    // Sets the state directly in the database, without waiting for the peer's processing.
    Exec("update sb_sbzb set sbzt = 1 where ID = ?", {int64_t{id}});
    return id;
  }
  void OpenRecord(int id, int sbms, int sbzt) {
    auto env = std::make_unique<TRecordingEnv>();
    rec = env.get();
    form = std::make_unique<TfrmHdsbbbtx>(nullptr, "", std::move(env));
    // Given before show, so the form lists the record's items instead of starting a download. No
    // wait is needed: callers read the rows right after this method.
    form->SetRecord(id, sbms, sbzt, "");
    form->resize(1200, 600);
    form->show();
  }
};

TEST_F(HdsbRecord, HeaderByStateAndKind) {
  const int id = Declare();
  struct TCase {
    int sbms, sbzt;
    bool header;
  };
  // The header and its buttons need kind 0 and state 1 together. The stored record is the same in
  // each case, so the form goes by the values handed to SetRecord.
  for (const TCase& c : {TCase{0, 1, true}, TCase{0, 2, false}, TCase{1, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.sbms) + "/" + std::to_string(c.sbzt));
    OpenRecord(id, c.sbms, c.sbzt);
    EXPECT_EQ(form->pnlHead->isVisible(), c.header);
    EXPECT_EQ(form->btnPrint->isVisible(), c.header);
    EXPECT_EQ(form->btnExport->isVisible(), c.header);
    EXPECT_FALSE(form->btnTjsb->isVisible());
    EXPECT_EQ(form->FGrid->columnWidth(0), 0);
    EXPECT_EQ(form->FGrid->rowCount(), 3);
    form.reset();
  }
}

TEST_F(HdsbRecord, PdfOfTheDeclaredItems) {
  const int id = Declare();
  OpenRecord(id, 0, 1);
  ASSERT_EQ(P().ItemCount(), 3);
  EXPECT_EQ(hdsb::MoneyText(P().YjfeTotal()), "0.60");
  // "a.txt" becomes "a.pdf".
  rec->saveAs = (tmp / "a.txt").string();
  // The argument picks the action: 1 exports the PDF, 0 opens the preview.
  form->btnPrintClick(1);
  EXPECT_EQ(rec->chosenDefault, hdsb::kPdfName);
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information), std::vector<std::string>{hdsb::kPdfDone})
      << ::testing::PrintToString(BoxTexts(TUIBoxKind::Error));
  const std::filesystem::path pdf = tmp / "a.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::filesystem::path txt = tmp / "out.txt";
  int code = -1;
  // The PDF is read back through the external pdftotext, which must exist at this path; the wait
  // is limited to 120000 ms.
  const win::DWORD pid = win::CreateProcess("/usr/bin/pdftotext", {"-enc", "UTF-8", pdf.string(), txt.string()});
  ASSERT_TRUE(pid != 0 && win::WaitForProcess(pid, 120000, code) && code == 0);
  std::ifstream in(txt);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(kUnitName), std::string::npos) << text;
  EXPECT_NE(text.find(kNsrsbh), std::string::npos);
  EXPECT_NE(text.find("0.60"), std::string::npos);
  for (int i = 0; i < 3; ++i)
    for (int column : hdsb::kReportColumns) {
      const std::string cell = P().CellText(i, column);
      // An empty text is found in any string, so checking empty cells would prove nothing.
      if (!cell.empty()) {
        EXPECT_NE(text.find(cell), std::string::npos) << cell;
      }
    }
  // An existing file is refused and left as it is.
  boxes.clear();
  // The size is noted beforehand to show that the refused export did not write to the file.
  const auto size = std::filesystem::file_size(pdf);
  rec->saveAs = pdf.string();
  form->btnPrintClick(1);
  EXPECT_EQ(BoxTexts(TUIBoxKind::Error), std::vector<std::string>{"\"" + pdf.string() + "\"已经存在。"});
  EXPECT_EQ(std::filesystem::file_size(pdf), size);
  // "打印" opens the preview.
  boxes.clear();
  form->btnPrintClick(0);
  EXPECT_EQ(rec->previews, 1);
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(BoxTexts(TUIBoxKind::Error));
  // No template; a template that is not XML.
  rec->subAppPath = (tmp / "sub").string() + "/";
  form->btnPrintClick(0);
  EXPECT_EQ(BoxTexts(TUIBoxKind::Error),
            std::vector<std::string>{"缺少文件：" + rec->subAppPath + hdsb::kTemplateFile});
  boxes.clear();
  // An output stream creates no directories, so the template's folder has to exist first.
  std::filesystem::create_directories(tmp / "sub/Templates/print");
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // the click loads it.
  std::ofstream(tmp / "sub" / hdsb::kTemplateFile) << "not xml <";
  form->btnPrintClick(0);
  EXPECT_EQ(BoxTexts(TUIBoxKind::Error),
            std::vector<std::string>{"加载" + rec->subAppPath + hdsb::kTemplateFile + "异常。"});
}


TEST_F(HdsbRecord, PrintOpensThePreviewOfTheDeclaredItems) {
  const int id = Declare();
  OpenRecord(id, 0, 1);
  // Goes through the real preview, whose event loop would hold btnPrintClick until someone closes
  // the window.
  rec->realPreview = true;
  int pages = 0;
  // Runs when the preview is shown; it counts the pages and then closes the window, which lets the
  // click below return.
  SetPreviewShowHook([&](TfrxPreviewForm& preview) {
    pages = preview.PageCount();
    preview.btnClose->click();
  });
  form->btnPrintClick(0);
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(BoxTexts(TUIBoxKind::Error));
  // The presenter's report keeps its memos after the preview has closed, so the filled-in texts
  // can still be read.
  EXPECT_EQ(P().Report().FindMemo("mmoDwmc")->Text, kUnitName);
  EXPECT_EQ(P().Report().FindMemo("mmoYjfeZe")->Text, "0.60");
  EXPECT_EQ(P().Report().FindMemo("mmoJfjsZe")->Text, "3,000.00");
  EXPECT_TRUE(form->btnPrint->isEnabled());
}

// The records view's detail: the dialog with the embedded form and the record's items.
struct TFrmHdsbMxProbe {
  bool maximise = false, restore = false;
  std::string title;
  // Starts at -1, so a hook that never ran can't be taken for an empty grid.
  int rows = -1;
  bool print = false;
};
// The hook below is a lambda without captures and finds the running test's probe through this
// pointer.
TFrmHdsbMxProbe* g_probe = nullptr;

TEST_F(HdsbRecord, DeclaredDetailDialog) {
  const int id = Declare();
  TFrmHdsbMxProbe probe;
  g_probe = &probe;
  hdsb::SetDeclaredDetailHook([](hdsb::TFrmHdsbMx& dialog) {
    g_probe->title = dialog.lblSysTitle->text().toStdString();
    // isHidden asks about the button's own flag, so a button in a parent that is not shown still
    // counts as present. The pointer is checked first.
    g_probe->maximise = dialog.btn_Max && !dialog.btn_Max->isHidden();
    g_probe->restore = dialog.btn_Restore && !dialog.btn_Restore->isHidden();
    g_probe->rows = dialog.Form->FGrid->rowCount();
    g_probe->print = dialog.Form->btnPrint->isVisible();
    // Ends the dialog's loop, without which ShowDeclaredDetail would not return.
    dialog.done(0);
  });
  hdsb::ShowDeclaredDetail(id, 0, 1, "");
  // The probe is a local of this test, so the pointer is cleared before it goes.
  g_probe = nullptr;
  EXPECT_EQ(probe.title, "申报明细");
  EXPECT_TRUE(probe.maximise);
  EXPECT_TRUE(probe.restore);
  EXPECT_EQ(probe.rows, 3);
  EXPECT_TRUE(probe.print);
}

// Embedded with a declared voucher number, the employee lines come by "0022".
TEST_F(HdsbRecord, EmbeddedDetailsByVoucher) {
  const int id = Declare();
  auto env = std::make_unique<TRecordingEnv>();
  rec = env.get();
  form = std::make_unique<TfrmHdsbbbtx>(nullptr, "", std::move(env));
  // The last argument is the voucher number, which the other record tests leave empty; it switches
  // the detail download from "0010" to "0022".
  form->SetRecord(id, 0, 1, "10013201000000000001");
  form->show();
  int withDetails = -1;
  for (int i = 0; i < P().ItemCount(); ++i)
    if (P().HasDetails(i)) withDetails = i;
  ASSERT_GE(withDetails, 0);
  // Drops the requests made while declaring, so only those of the click are counted.
  Peer().ClearReceived();
  form->GridCellClick(withDetails, 2);
  EXPECT_EQ(Received("0022"), 1);
  EXPECT_EQ(Received("0010"), 0);
}
}  // namespace
}  // namespace dunmere::testing
