// The settlement declaration form and its records over the real services (the views' test
// bed): the authority peer's proposal ("0021": three adjustment items, two of them
// increasing, and two lines), the checks of the declarations already stored for the office
// and year, editing and the amounts, saving (a second save changes the same declaration),
// leaving; the records' counters, state filter, check marks, deleting and opening.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <deque>
#include <memory>
#include <string>

#include "authority/peer.h"
#include "controls/buttons/QMXRadioButton.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "declview/testing/viewsbed.h"
#include "views/accessors.h"
#include "views/jssb/JssbEnv.h"
#include "views/jssb/ViewJssbBbtx.h"
#include "views/jssb/ViewJssbSbjl.h"
#include "win/values.h"

namespace {

using namespace dunmere::testing;
using namespace dunmere::jssb;
using sorrel::TUIBoxKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The initializer runs during static initialization, before the test runner starts its first test,
// so the bed is added by then. The pointer only gives the call a place at namespace scope.
const auto* g_bed = AddViewsEnvironment({"declview_jssb_services_tests"});

// The real surroundings; the portal runs and the records reloads are also kept, and the
// three-way question can be given its answers (1 yes, 2 no, 3 the third).
struct TRecorded {
  // One entry for each portal call, as "code|params"; OpenedParams cuts it at the first '|', so
  // the code itself must not hold that character.
  std::vector<std::string> runs;
  std::vector<uint64_t> reloads;
  // Taken from the front, one for each question. While it is empty, the bed's own answer is
  // returned.
  std::deque<int> threeWay;
};

class TTestEnv : public TJssbServicesEnv {
 public:
  // Keeps a reference to the record, not a copy, so the TRecorded must outlive the view that owns
  // this object.
  TTestEnv(std::string params, TRecorded& r) : TJssbServicesEnv(std::move(params)), r_(r) {}
  // The base is not called, so no form opens from here. A test takes the recorded parameters and
  // opens the form itself.
  void RunPortalFunction(std::string_view code, std::string_view params) override {
    r_.runs.push_back(std::string(code) + "|" + std::string(params));
  }
  // Recorded first, then passed on, so a test can check the handle and also see the records view
  // really load again.
  void SendRecordsReload(uint64_t handle) override {
    r_.reloads.push_back(handle);
    TJssbServicesEnv::SendRecordsReload(handle);
  }
  // The base is asked even when a scripted answer waits, because the bed notes the question there
  // and the tests count the YesNoCancel boxes.
  int AskYesNoCancel(std::string_view text) override {
    const int base = TJssbServicesEnv::AskYesNoCancel(text);  // recorded by the bed
    if (r_.threeWay.empty()) return base;
    const int answer = r_.threeWay.front();
    r_.threeWay.pop_front();
    return answer;
  }

 private:
  TRecorded& r_;
};

class JssbServices : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    // These three tables are emptied completely, while sb_sbzb loses only its rows with sbzl 2,
    // the kind StoreDeclaration writes and Declarations counts.
    for (const char* table : {"sb_jssbtzxmb", "sb_jssbmxb", "sb_jssbkzxxb"}) Exec(std::string("delete from ") + table);
    Exec("delete from sb_sbzb where sbzl = 2");
    // The fixed time makes derived values predictable: the form's first year is 2026 and a new
    // declaration gets the sbdh "0304050607".
    TJssbServicesEnv::SetClock([] { return win::EncodeDateTime(2026, 3, 4, 5, 6, 7, 0); });
  }
  void TearDown() override {
    // Both views go while the bed and the fixed clock are still in place. The clock is set through
    // a static call and would outlast this test, so it is reset here as well.
    form.reset();
    records.reset();
    TJssbServicesEnv::SetClock({});
    TViewsTest::TearDown();
  }

  static sorrel::Ref<declservice::IJssbIntf> Jssb() {
    sorrel::Ref<declservice::IJssbIntf> s;
    dunmere::GetJssbIntf(s);
    return s;
  }

  void OpenForm(const std::string& params = "") {
    // The view and its environment get the same parameter text. The new form is built before the
    // assignment destroys the old one, so a test that needs the old one closed first calls
    // form.reset() itself.
    form = std::make_unique<TFrmJssbBbtx>(nullptr, params, std::make_unique<TTestEnv>(params, rec));
    form->resize(1200, 700);
    form->show();
  }
  void OpenRecords() {
    records = std::make_unique<TFrmJssbSbjl>(nullptr, "", std::make_unique<TTestEnv>("", rec));
    records->resize(1200, 700);
    records->show();
    // The page arrives some time after show(), and CurrentPage stays 0 until then. A timeout ends
    // only this helper; the calling test goes on.
    ASSERT_TRUE(WaitUntil([&] { return records->CurrentPage != 0; }));
  }
  // Year and office on the first page; "确定".
  void Choose(int year, const std::string& office) {
    // A year of 0 leaves the date box as it is, which lets a test keep a box it has emptied. The
    // month and day are arbitrary.
    if (year > 0) form->dtJsnf->SetDate(win::EncodeDate(year, 6, 1));
    // An office that is not in the list leaves index 0, the "请选择" entry, so "" stands for no
    // choice.
    int index = 0;
    for (int i = 0; i < form->cbbSwjg->RelateItems().Count(); ++i)
      if (form->cbbSwjg->RelateItems()[i] == office) index = i;
    form->cbbSwjg->setCurrentIndex(index);
    form->btnOKClick();
  }
  // A new declaration of office A for the year, downloaded.
  void NewDeclaration(int year = 2025) {
    OpenForm();
    Choose(year, kOfficeA);
    // Reaching the adjustment page shows that the stored declarations did not stop the form and
    // that the download succeeded.
    ASSERT_EQ(form->Presenter().Page(), TBbtxPage::Adjustment);
  }
  // A declaration of office A stored through the service, then given the state.
  int64_t StoreDeclaration(const std::string& year, int sbzt, const std::string& bz = "") {
    // An id of -1 marks a declaration not stored yet. The head is always saved as pending (-1);
    // the wanted state is written afterwards.
    nlohmann::ordered_json head = {{"id", -1},       {"sbzl", 2},    {"sbdh", "0101010101"}, {"swjgdm", kOfficeA},
                                   {"sbzt", -1},     {"jkzt", 0},    {"jsnf", year},         {"jhsx", "00"},
                                   {"bz", bz},       {"ybjfehj", 10}};
    std::string lines;
    // The lines come from the authority peer, so this call counts as a request too. A test that
    // compares Downloads() must take its first count after storing.
    EXPECT_TRUE(Jssb()->Jssbsjxz(year, kOfficeA, lines, nullptr, 0)) << Jssb()->GetErrorMsg();
    head["mxlb"] = nlohmann::ordered_json::parse(lines);
    std::string text = head.dump();
    EXPECT_TRUE(Jssb()->SaveData(text)) << Jssb()->GetErrorMsg();
    // SaveData writes its result back into the text it was given, and the new id is read from
    // there.
    const int64_t id = nlohmann::json::parse(text).at("id");
    // The state is set directly in the table, so a test can have a declared or failed declaration
    // without submitting one.
    Exec("update sb_sbzb set sbzt = ? where ID = ?", {int64_t{sbzt}, id});
    return id;
  }
  int Declarations() { return std::stoi(Column("select count(*) as v from sb_sbzb where sbzl = 2").at(0)); }
  // The requests the peer received (only the download asks it here).
  size_t Downloads() { return Peer().Received().size(); }
  // The parameter text the records view hands the form for its row.
  std::string OpenedParams(int row) {
    // Earlier runs are dropped, so the count of 1 below speaks for this Open call alone.
    rec.runs.clear();
    records->Presenter().Open(row);
    EXPECT_EQ(rec.runs.size(), 1u);
    // With no run recorded, back() must not be called. The empty text then fails the code check,
    // and since npos + 1 is 0 the final substr returns "" instead of throwing.
    const std::string run = rec.runs.empty() ? "" : rec.runs.back();
    EXPECT_EQ(run.substr(0, run.find('|')), kFormFuncCode);
    return run.substr(run.find('|') + 1);
  }
  std::string AdjText(int row, int column) {
    QTableWidgetItem* item = form->FAdjGrid->item(row, column);
    return item ? item->text().toStdString() : "<none>";
  }
  std::string MainText(int row, int column) {
    QTableWidgetItem* item = form->FMainGrid->item(row, column);
    return item ? item->text().toStdString() : "<none>";
  }

  // Declared before the views, so it is destroyed after them; their environments hold references
  // to it.
  TRecorded rec;
  std::unique_ptr<TFrmJssbBbtx> form;
  std::unique_ptr<TFrmJssbSbjl> records;
};

TEST_F(JssbServices, FirstPageRefusesMissingChoicesAndAFailedDownload) {
  OpenForm();
  EXPECT_EQ(form->Presenter().Page(), TBbtxPage::Choose);
  EXPECT_TRUE(form->pnlJsnfxz->isVisible());
  EXPECT_FALSE(form->pnlFooter->isVisible());
  // The payer's two offices after "请选择"; the year is this year.
  ASSERT_EQ(form->cbbSwjg->count(), 3);
  EXPECT_EQ(form->cbbSwjg->itemText(0).toStdString(), "请选择");
  EXPECT_EQ(form->cbbSwjg->itemText(1).toStdString(), kOfficeAName);
  EXPECT_EQ(form->cbbSwjg->RelateItems()[1], kOfficeA);
  // The year comes from the clock fixed in SetUp, not from the machine's date.
  EXPECT_EQ(win::FormatDateTime("yyyy", form->dtJsnf->GetDate()), "2026");

  // The first Choose passes year 0 and so keeps the emptied date with a valid office; the second
  // sets the year but no office. Each click therefore lacks exactly one choice and adds one
  // message.
  form->dtJsnf->EditControl()->SetText("");
  Choose(0, kOfficeA);
  Choose(2025, "");
  EXPECT_THAT(BoxTexts(TUIBoxKind::Error), ElementsAre("请选择结算年份。", "请选择主管税务机关。"));

  boxes.clear();
  sim::authority::TCodeScript refusal;
  refusal.kind = sim::authority::TScriptKind::BusinessCode;
  refusal.code = "20001";
  refusal.message = "无数据";
  // The script makes the peer refuse request "0021", the proposal download, with a business code.
  // Both choices are valid this time, so the error can only come from the download, and the form
  // must stay on its first page.
  Peer().AddScript("0021", refusal);
  Choose(2025, kOfficeA);
  ASSERT_EQ(BoxTexts(TUIBoxKind::Error).size(), 1u);
  EXPECT_THAT(BoxTexts(TUIBoxKind::Error)[0], HasSubstr("20001"));
  EXPECT_EQ(form->Presenter().Page(), TBbtxPage::Choose);
}

TEST_F(JssbServices, StoredDeclarationsOfTheOfficeAndYearAreAllChecked) {
  struct TCase {
    const char* name;
    // States of the declarations stored for 2025, in the order they are stored: -1 is pending, 1
    // declared, 2 failed.
    std::vector<int> states;
    const char* outcome;  // "blocked", "asked", "download"
  };
  // A pending declaration blocks wherever it stands in the list: {-1, 2} is blocked although a
  // failed one was stored after it. A declared one only asks, and twice declared still asks once.
  // A failed one alone counts like none.
  const TCase cases[] = {
      {"one pending", {-1}, "blocked"},     {"one declared", {1}, "asked"},
      {"pending and failed", {-1, 2}, "blocked"}, {"two declared", {1, 1}, "asked"},
      {"one failed", {2}, "download"},      {"none", {}, "download"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the declarations of the case before, which would otherwise change
    // its outcome.
    Exec("delete from sb_sbzb where sbzl = 2");
    for (int state : c.states) StoreDeclaration("2025", state);
    // Another year's pending declaration does not count.
    StoreDeclaration("2024", -1);
    boxes.clear();
    // The yes/no question is answered "否", so a case that asks must end without a download.
    answers = {false};
    OpenForm();
    // Counted after the cases' declarations are stored, because StoreDeclaration downloads lines
    // too.
    const size_t before = Downloads();
    Choose(2025, kOfficeA);
    const std::string outcome = c.outcome;
    if (outcome == "blocked") {
      EXPECT_THAT(BoxTexts(TUIBoxKind::Error),
                  ElementsAre("当前主管税务机关及结算年份存在待申报的核定信息，不可进行结算申报"));
      EXPECT_TRUE(BoxTexts(TUIBoxKind::Question).empty());
    } else if (outcome == "asked") {
      EXPECT_THAT(BoxTexts(TUIBoxKind::Question), ElementsAre("当前主管税务机关及结算年份已进行结算申报，是否继续申报？"));
    }
    if (outcome == "download") {
      EXPECT_GT(Downloads(), before);
      EXPECT_EQ(form->Presenter().Page(), TBbtxPage::Adjustment);
    } else {
      // "否" and the block download nothing.
      EXPECT_EQ(Downloads(), before);
      EXPECT_EQ(form->Presenter().Page(), TBbtxPage::Choose);
    }
    form.reset();
  }
}

TEST_F(JssbServices, DownloadedSheetsEditAndSave) {
  NewDeclaration();
  EXPECT_FALSE(form->pnlJsnfxz->isVisible());
  EXPECT_TRUE(form->pnlBb->isVisible());
  EXPECT_TRUE(form->pnlFooter->isVisible());
  EXPECT_EQ(form->lblJsnf->text().toStdString(), "2025年");
  EXPECT_EQ(form->lblSwjg->text().toStdString(), kOfficeAName);
  // Month, day, hour, minute and second of the fixed clock: 03-04 05:06:07 gives "0304050607".
  EXPECT_EQ(form->Presenter().Head().at("sbdh"), "0304050607");
  // Two increase items and one decrease item: 3 + 2 + 8 rows; two lines from column 2.
  ASSERT_EQ(form->FAdjGrid->rowCount(), 13);
  // Two label columns and one column for each of the two lines.
  ASSERT_EQ(form->FAdjGrid->columnCount(), 4);
  ASSERT_EQ(form->FMainGrid->rowCount(), 2);
  // Rows 0 to 6 are fixed. Then come the increase items in 7 and 8 with their total in 9, the
  // decrease item in 10 with its total in 11, and the deductible amount in 12.
  EXPECT_EQ(AdjText(5, 2), "0.16");
  EXPECT_EQ(AdjText(7, 0), "调增项目");
  EXPECT_EQ(AdjText(12, 0), "可扣减项目金额：");
  // The section label covers its two items and their total. In the fixed rows the label covers
  // both label columns instead.
  EXPECT_EQ(form->FAdjGrid->rowSpan(7, 0), 3);
  EXPECT_EQ(form->FAdjGrid->columnSpan(0, 0), 2);
  EXPECT_TRUE(form->FAdjGrid->item(7, 2)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(form->FAdjGrid->item(9, 2)->flags() & Qt::ItemIsEditable);
  // Column 7 holds the wage total that the user types; column 8 is the deductible amount carried
  // over from the adjustment sheet.
  EXPECT_TRUE(form->FMainGrid->item(0, 7)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(form->FMainGrid->item(0, 8)->flags() & Qt::ItemIsEditable);

  // An editor's text reaches the sheet: "abc" counts 0.
  form->FAdjGrid->item(7, 2)->setText("abc");
  // The text was set on the grid's item, as an editor does, and may reach the presenter later,
  // hence the wait. The EditAdj calls below go to the presenter directly.
  ASSERT_TRUE(WaitUntil([&] { return form->Presenter().Modified(); }));
  EXPECT_EQ(AdjText(7, 2), "0.00");
  EXPECT_EQ(AdjText(9, 2), "0.00");
  auto& p = form->Presenter();
  p.EditAdj(7, 2, "100");
  p.EditAdj(8, 2, "200");
  p.EditAdj(10, 2, "500");
  // 100 + 200 = 300 for the increases; 500 - 300 = 200 is deductible and also appears in the first
  // line of the main sheet.
  EXPECT_EQ(AdjText(9, 2), "300.00");
  EXPECT_EQ(AdjText(12, 2), "200.00");
  EXPECT_EQ(MainText(0, 8), "200.00");
  p.EditMain(0, "100000");
  p.EditMain(1, "50000");
  // The typed 100000 less the deductible 200 is 99800.
  EXPECT_EQ(MainText(0, 9), "99800.00");
  const std::string expected = AmountText(p.Sheets().Total()) + "元";
  EXPECT_EQ(form->lblYbjfehj->text().toStdString(), expected);
  EXPECT_EQ(AmountText(p.Sheets().Total()),
            AmountText(AmountOf(p.Sheets().Lines()[0], "ybjfe") + AmountOf(p.Sheets().Lines()[1], "ybjfe")));

  // The steps.
  form->btnStepClick();
  EXPECT_EQ(p.Page(), TBbtxPage::Main);
  EXPECT_EQ(form->StepState(), 2);
  EXPECT_TRUE(form->btnSave->isVisible());
  // On the last page the step button stands to the left of the save button with a gap of 10.
  EXPECT_EQ(form->btnStep->x() + form->btnStep->width() + 10, form->btnSave->x());
  // This choice is stored as jhsx "01", which the query after the save checks.
  form->rdZcxbj->setChecked(true);
  form->mmoBz->setPlainText("备注;a=b");

  // Saved: one record; saved again: still one, with the new amounts and remarks.
  form->btnSaveClick();
  EXPECT_THAT(BoxTexts(TUIBoxKind::Information), ElementsAre("保存成功"));
  EXPECT_FALSE(p.Modified());
  EXPECT_EQ(Declarations(), 1);
  // Column returns a value for each row, so a list of one also shows that only one row was
  // written.
  EXPECT_EQ(Column("select jhsx as v from sb_jssbkzxxb"), std::vector<std::string>{"01"});
  p.EditMain(1, "60000");
  form->mmoBz->setPlainText("第二次");
  form->btnSaveClick();
  EXPECT_EQ(Declarations(), 1);
  EXPECT_EQ(Column("select bz as v from sb_jssbkzxxb"), std::vector<std::string>{"第二次"});
  std::string list;
  // The first save put the stored id into the head. Reading the lines back by that id shows that
  // the second save reached the same declaration; index 1 is the line changed to 60000.
  ASSERT_TRUE(Jssb()->GetMxbData(static_cast<int32_t>(p.Head().at("id").get<int64_t>()), list));
  EXPECT_EQ(AmountText(AmountOf(nlohmann::ordered_json::parse(list)[1], "gzze")), "60000.00");

  // A refused save: the table's text, still modified.
  boxes.clear();
  // Both statements are refused, so the save fails whichever of them it uses for this table.
  RefuseWrites("sb_jssbkzxxb", "UPDATE", "refused");
  RefuseWrites("sb_jssbkzxxb", "INSERT", "refused");
  p.EditMain(0, "1");
  form->btnSaveClick();
  ASSERT_EQ(BoxTexts(TUIBoxKind::Error).size(), 1u);
  EXPECT_TRUE(p.Modified());
}

TEST_F(JssbServices, ANewDeclarationsRefusedInsertKeepsItModified) {
  NewDeclaration();
  // Only the table of adjustment items refuses. The count of 0 at the end shows that no head row
  // stays behind when a later part of the save fails.
  RefuseWrites("sb_jssbtzxmb", "INSERT", "refused");
  form->Presenter().EditMain(0, "1000");
  form->btnSaveClick();
  EXPECT_THAT(BoxTexts(TUIBoxKind::Error), ElementsAre("数据库插入失败"));
  EXPECT_TRUE(form->Presenter().Modified());
  EXPECT_EQ(Declarations(), 0);
}

TEST_F(JssbServices, LeavingAsksWhenModified) {
  struct TCase {
    const char* name;
    bool modify;
    // The remark alone must count as a change, without any edit in the sheets.
    bool memoOnly;
    int answer;  // 0: no question expected
    bool closed;
    int stored;
  };
  // Unmodified closes without asking. Yes saves and closes, no closes without saving, and the
  // third answer keeps the form open with nothing stored.
  const TCase cases[] = {
      {"unmodified", false, false, 0, true, 0}, {"yes", true, false, 1, true, 1},  {"no", true, false, 2, true, 0},
      {"third", true, false, 3, false, 0},      {"memo yes", true, true, 1, true, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from sb_sbzb where sbzl = 2");
    boxes.clear();
    NewDeclaration();
    if (c.modify && c.memoOnly) form->mmoBz->setPlainText("x");
    if (c.modify && !c.memoOnly) form->Presenter().EditMain(0, "1000");
    // Queued only where a question is expected, so no answer is left over for the next case.
    if (c.answer) rec.threeWay = {c.answer};
    form->btnCancelClick();
    EXPECT_EQ(BoxTexts(TUIBoxKind::YesNoCancel).size(), c.answer ? 1u : 0u);
    EXPECT_EQ(form->ClosedByForm(), c.closed);
    EXPECT_EQ(Declarations(), c.stored);
    form.reset();
  }
  // "是" with a refused save stays.
  Exec("delete from sb_sbzb where sbzl = 2");
  NewDeclaration();
  RefuseWrites("sb_sbzb", "INSERT", "refused");
  form->Presenter().EditMain(0, "1000");
  // The answer is yes but the insert is refused; closing here would lose the user's entries.
  rec.threeWay = {1};
  form->btnCancelClick();
  EXPECT_FALSE(form->ClosedByForm());
}

TEST_F(JssbServices, SavedDeclarationsOpenByTheirState) {
  // The remark holds ';' and '=', and the form opened from its row must show it whole.
  const int64_t pending = StoreDeclaration("2025", -1, "a;b=c");
  StoreDeclaration("2025", 1);
  // StoreDeclaration saves "00", so the checked rdZcxbj below can only come from this stored
  // value.
  Exec("update sb_jssbkzxxb set jhsx = '01' where zbid = ?", {pending});
  OpenRecords();
  // The rows by state: "2025" the one to be submitted, "2024" the declared one.
  std::map<std::string, int> row;
  // The keys are only labels for the two rows; both declarations were stored for 2025. Looking
  // them up by state avoids relying on the order of the rows.
  for (int r = 0; r < records->Presenter().RowCount(); ++r)
    row[records->Presenter().State(r) == -1 ? "2025" : "2024"] = r;
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(records->Presenter().CellText(row["2025"], 8), "修改");
  EXPECT_EQ(records->Presenter().CellText(row["2024"], 8), "查看");
  EXPECT_EQ(records->Presenter().CellText(row["2024"], 9), "作废");
  EXPECT_EQ(records->Presenter().CellText(row["2025"], 9), "");

  OpenForm(OpenedParams(row["2025"]));
  EXPECT_TRUE(form->Presenter().Editable());
  // The parameters carry the records view's handle, which the form needs to ask for a reload after
  // saving.
  EXPECT_EQ(form->Presenter().RecordsView(), records->Handle());
  EXPECT_EQ(form->mmoBz->toPlainText().toStdString(), "a;b=c");
  EXPECT_TRUE(form->rdZcxbj->isChecked());
  EXPECT_EQ(form->lblJsnf->text().toStdString(), "2025年");
  EXPECT_EQ(form->lblSwjg->text().toStdString(), kOfficeAName);
  EXPECT_EQ(form->FMainGrid->rowCount(), 2);
  EXPECT_TRUE(form->mmoBz->isEnabled());
  // Filling the controls from a stored declaration must not count as a change, or leaving would
  // ask needlessly.
  EXPECT_FALSE(form->Presenter().Modified());
  // A save reloads the records view's page.
  form->Presenter().EditMain(0, "100000");
  form->btnSaveClick();
  EXPECT_THAT(rec.reloads, ElementsAre(records->Handle()));
  const std::string total = AmountText(form->Presenter().Sheets().Total());
  // The reload runs after the save has returned, so the new total in column 4 is waited for.
  EXPECT_TRUE(WaitUntil([&] { return records->grid->item(row["2025"], 4)->text().toStdString() == total; }));
  form.reset();

  OpenForm(OpenedParams(row["2024"]));
  EXPECT_FALSE(form->Presenter().Editable());
  EXPECT_FALSE(form->mmoBz->isEnabled());
  EXPECT_FALSE(form->pnlJhsx->isEnabled());
  // A declared declaration is only for viewing, so even the item cells that take editors in a
  // pending one must refuse them.
  for (int r = 0; r < form->FAdjGrid->rowCount(); ++r)
    for (int c = 0; c < form->FAdjGrid->columnCount(); ++c)
      EXPECT_FALSE(form->FAdjGrid->item(r, c)->flags() & Qt::ItemIsEditable) << r << "," << c;
  form->btnStepClick();
  EXPECT_FALSE(form->btnSave->isVisible());
  EXPECT_FALSE(form->FMainGrid->item(0, 7)->flags() & Qt::ItemIsEditable);
  form.reset();

  // A handle of a window that is gone gets nothing.
  const std::string params = OpenedParams(row["2025"]);
  // The parameters were taken while the view existed, so the handle in them now belongs to no
  // window.
  records.reset();
  OpenForm(params);
  form->Presenter().EditMain(0, "5");
  rec.reloads.clear();
  form->btnSaveClick();
  // TTestEnv records a reload before passing it on, so an empty list means the form noticed the
  // missing window itself and never made the call.
  EXPECT_TRUE(rec.reloads.empty());
}

TEST_F(JssbServices, RecordsCountFilterAndDelete) {
  OpenRecords();
  // The payer's two offices are counted even when no declaration exists; the other counter starts
  // at 0.
  EXPECT_EQ(records->lblZgswjgSL->text().toStdString(), "2");
  EXPECT_FALSE(records->grid->showGrid());  // it draws its own lines
  EXPECT_EQ(records->lblYjssbSL->text().toStdString(), "0");
  EXPECT_EQ(records->Presenter().RowCount(), 0);
  records.reset();

  const int64_t a = StoreDeclaration("2025", -1);
  const int64_t b = StoreDeclaration("2025", -1);
  StoreDeclaration("2025", 1);
  OpenRecords();
  EXPECT_EQ(records->cbbJsnf->currentText().toStdString(), "2025");
  EXPECT_EQ(records->cbbZgswjg->currentText().toStdString(), kOfficeAName);
  // Three declarations are listed, but only the one with state 1 counts as declared.
  EXPECT_EQ(records->lblYjssbSL->text().toStdString(), "1");
  EXPECT_EQ(records->Presenter().RowCount(), 3);
  EXPECT_EQ(records->lblPageRecCount->text().toStdString(), "共3条记录");
  // Grabbing the grid makes it paint at once, so its drawing code runs with real rows.
  EXPECT_FALSE(records->grid->grab().isNull());  // painted with its rows and lines

  // State filter "申报成功".
  records->cbbSbzt->setCurrentIndex(3);
  // The chosen state takes effect through the search, so each change of the box is followed by a
  // click.
  records->btnSearchClick();
  ASSERT_EQ(records->Presenter().RowCount(), 1);
  EXPECT_EQ(records->Presenter().CellText(0, 5), "申报成功");
  records->cbbSbzt->setCurrentIndex(0);
  records->btnSearchClick();
  ASSERT_EQ(records->Presenter().RowCount(), 3);

  // Finds the row by the declaration's id, since the test does not rely on the list's order; -1
  // means it is not shown.
  auto rowOf = [&](int64_t id) {
    for (int r = 0; r < records->Presenter().RowCount(); ++r)
      if (records->Presenter().Row(r).at("id").get<int64_t>() == id) return r;
    return -1;
  };
  int submitted = -1;
  for (int r = 0; r < 3; ++r)
    if (records->Presenter().State(r) == 1) submitted = r;
  // Nothing checked.
  records->btnDelClick();
  EXPECT_THAT(BoxTexts(TUIBoxKind::Error), ElementsAre("请选择要删除的记录"));
  // The header check follows the rows.
  records->SetHeaderCheck(true);
  EXPECT_TRUE(records->grid->item(0, 0)->checkState() == Qt::Checked);
  EXPECT_TRUE(records->btnDel->isEnabled());
  // The header is checked only while all rows are: unchecking one of the three clears it, and
  // checking that row again restores it.
  records->SetRowCheck(0, false);
  EXPECT_FALSE(records->Presenter().HeaderChecked());
  records->SetRowCheck(0, true);
  EXPECT_TRUE(records->Presenter().HeaderChecked());
  records->SetHeaderCheck(false);
  EXPECT_FALSE(records->btnDel->isEnabled());
  // A submitted one with an unsubmitted one: nothing deleted.
  boxes.clear();
  records->SetRowCheck(submitted, true);
  // One submitted row in the selection stops the whole deletion, so the pending one beside it must
  // survive too.
  records->SetRowCheck(rowOf(a), true);
  records->btnDelClick();
  EXPECT_THAT(BoxTexts(TUIBoxKind::Error), ElementsAre("已提交的记录不能删除"));
  EXPECT_EQ(Declarations(), 3);
  // Two unsubmitted.
  boxes.clear();
  records->SetRowCheck(submitted, false);
  // The row of a is still checked from the refused attempt, so adding b makes the 2 in the
  // question.
  records->SetRowCheck(rowOf(b), true);
  records->btnDelClick();
  EXPECT_THAT(BoxTexts(TUIBoxKind::Question), ElementsAre("确定要删除选中的2条记录？"));
  EXPECT_THAT(BoxTexts(TUIBoxKind::Information), ElementsAre("删除成功"));
  EXPECT_EQ(Declarations(), 1);
  EXPECT_EQ(records->Presenter().RowCount(), 1);
}

TEST_F(JssbServices, ColumnWidthsReturnWhenTheViewsAreOpenedAgain) {
  NewDeclaration();
  // Only some columns are changed; the others must come back with their default widths, such as
  // 100 and 150.
  form->FAdjGrid->setColumnWidth(1, 123);
  form->FAdjGrid->setColumnWidth(3, 177);
  form->FMainGrid->setColumnWidth(4, 222);
  // The form must be gone before the next one opens. OpenForm alone would build the new form while
  // the old one still exists.
  form.reset();
  NewDeclaration();
  EXPECT_EQ(form->FAdjGrid->columnWidth(0), 100);
  EXPECT_EQ(form->FAdjGrid->columnWidth(1), 123);
  EXPECT_EQ(form->FAdjGrid->columnWidth(2), 150);
  EXPECT_EQ(form->FAdjGrid->columnWidth(3), 177);
  EXPECT_EQ(form->FMainGrid->columnWidth(4), 222);
  EXPECT_EQ(form->FMainGrid->columnWidth(13), 170);
  form.reset();

  OpenRecords();
  EXPECT_EQ(records->grid->columnWidth(2), 200);
  records->grid->setColumnWidth(2, 260);
  // The records view is also destroyed first, for the same reason.
  records.reset();
  OpenRecords();
  EXPECT_EQ(records->grid->columnWidth(2), 260);
}

}  // namespace
