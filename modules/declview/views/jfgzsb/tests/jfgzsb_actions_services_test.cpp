// The contribution-wage view's actions over the real services (the views' test bed): the
// submit with its questions, the authority's answers and the records it opens; additions of
// all employees and of one unit number; the import of a filled template and of a file that
// is no workbook; delete with a refusing database; exports, downloads and the template.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "controls/popmenu/PopMenuControl.h"
#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "declview/testing/viewsbed.h"
#include "views/jfgzsb/JfgzsbEnv.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace {

using namespace dunmere::testing;
using namespace dunmere::jfgzsb;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using sorrel::TUIBoxKind;
namespace fs = std::filesystem;

// The pointer itself is not needed later; initialising it at namespace scope makes the
// registration run before the tests start.
const auto* g_bed = AddViewsEnvironment({"declview_jfgzsb_actions_services_tests"});

// Answers the form's file dialogs from a queue and logs each request, so that a test can script
// the choices and afterwards check the filter and proposed name.
struct TestPrompts : dunmere::IViewPrompts {
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> asked;
  // An empty queue answers like a cancelled dialog. A test that queues too few paths therefore
  // sees a cancel, not a hang or a crash on front().
  std::optional<std::string> Next() {
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::string> ChooseSaveFile(std::string_view filter, std::string_view name) override {
    // Logged before the answer is taken, so a cancelled dialog shows up in the list too. The form
    // is "save:<filter>|<name>", for instance "save:*.xlsx|参保职工列表.xlsx".
    asked.push_back("save:" + std::string(filter) + "|" + std::string(name));
    return Next();
  }
  std::optional<std::string> ChooseOpenFile(std::string_view filter) override {
    asked.push_back("open:" + std::string(filter));
    return Next();
  }
};

// Only the choice of a unit number can be scripted here; single entry and batch update behave as
// if the user had closed the dialog without a result.
struct TestDialogs : IJfgzsbDialogs {
  std::optional<std::string> dwbh;
  bool AddSingle(int, int) override { return false; }
  bool BatchUpdate(int, int, declservice::TOwningList<declservice::TJfgzsbEntity>&) override { return false; }
  bool SelectDwbh(std::string& out) override {
    // While dwbh is unset the dialog counts as cancelled and out is left untouched.
    if (!dwbh) return false;
    out = *dwbh;
    return true;
  }
};

// Each test opens the real form over the bed's services and database. The form owns the scripted
// prompts and dialogs; the fixture keeps plain pointers to them, which are valid only while that
// form lives.
class JfgzsbActionServices : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    // The process id keeps test processes that run side by side out of each other's files;
    // remove_all then clears what an earlier process with the same id may have left behind.
    dir = fs::temp_directory_path() / ("jfgzsb_actions_bed_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The form goes first, while the bed and the services it works with are still up.
    form.reset();
    std::error_code ec;
    // With the error_code overload a file that cannot be removed does not throw out of the
    // teardown.
    fs::remove_all(dir, ec);
    TViewsTest::TearDown();
  }

  // Opens the form for one sbtype (0 annual, 1 daily) and returns it with its first load finished.
  // A test that opens a second form resets the first one before it changes the data, and must read
  // prompts and dialogs anew, since both pointers then belong to the new form.
  TfrmJfgzsb& Open(int sbtype) {
    const std::string params = "sbtype=" + std::to_string(sbtype);
    auto p = std::make_unique<TestPrompts>();
    auto d = std::make_unique<TestDialogs>();
    // Taken before the move below; afterwards p and d are empty and the form is the owner.
    prompts = p.get();
    dialogs = d.get();
    form = std::make_unique<TfrmJfgzsb>(nullptr, params, std::make_unique<TJfgzsbServicesEnv>(params), std::move(p),
                                        std::move(d));
    form->resize(1200, 700);
    form->show();
    // The load is over when the last recorded wait entry is "close". Acting earlier would mix the
    // load's own waits with those of the action under test.
    EXPECT_TRUE(WaitUntil([&] { return !waits.empty() && waits.back() == "close"; }));
    // Messages and waits of the opening are dropped, so the expectations in a test can list
    // exactly what its own clicks produced.
    boxes.clear();
    waits.clear();
    return *form;
  }
  std::vector<std::string> Infos() const { return BoxTexts(TUIBoxKind::Information); }
  std::vector<std::string> Errors() const { return BoxTexts(TUIBoxKind::Error); }
  std::vector<std::string> Questions() const { return BoxTexts(TUIBoxKind::Question); }
  // Counts the rows of the database table, independent of what the form shows. Tests compare it
  // with RecordCount to see that list and table agree.
  int Pending() { return Count("sb_jfgzsbb"); }
  std::string File(const std::string& name) const { return (dir / name).string(); }
  // Read in binary mode so that two files can be compared byte for byte. A file that cannot be
  // opened gives an empty string.
  static std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Template(int sbly) const {
    // sbly 1 takes the template by item, other values the one by employee.
    return (Bed().m7 / "Templates" / "Export" / (sbly == 1 ? "缴费工资申报_按险种.xlsx" : "缴费工资申报_按人员.xlsx"))
        .string();
  }
  std::vector<std::string> Submits() {
    std::vector<std::string> out;
    for (const auto& r : Peer().Received())
      if (r.plainBody.find("0004-0") != std::string::npos || r.path.find("0004-0") != std::string::npos)
        out.push_back(r.path);
    return out;
  }
  int RowOf(const std::string& id, const std::string& office = kOfficeA) const {
    for (int r = 0; r < form->Presenter().RowCount(); ++r)
      if (form->Presenter().Row(r)->rydjxh == Employee(id).rydjxh && form->Presenter().Row(r)->swjgdm == office)
        return r;
    return -1;
  }

  std::unique_ptr<TfrmJfgzsb> form;
  TestPrompts* prompts = nullptr;
  TestDialogs* dialogs = nullptr;
  fs::path dir;
};

// ---- Submit ----

TEST_F(JfgzsbActionServices, SubmitStopsAtTheQuestionsAndTheMonthCheck) {
  // "No" to the first question: nothing reaches the authority.
  FillPending(0, 0, "7000");
  // The 26 rows belong to two tax offices: 25 to office A and one to office B, as the refused
  // submit further down shows.
  auto& f = Open(0);
  answers = {false};
  // Dropping earlier requests first is what lets IsEmpty below speak about this click alone.
  Peer().ClearReceived();
  f.btnSubmitClick();
  EXPECT_THAT(Questions(), ElementsAre("共[26]条数据，是否确认提交申报？"));
  EXPECT_THAT(Peer().Received(), IsEmpty());
  // Annual, one wage 0, "no" to the wage question: nothing sent.
  Exec("UPDATE sb_jfgzsbb SET xjfgz = 0 WHERE rydjxh = ?", {Employee("E3").rydjxh});
  boxes.clear();
  // Taken in order: yes to the submit question, no to the wage question.
  answers = {true, false};
  f.btnSubmitClick();
  EXPECT_THAT(Questions(), ElementsAre("共[26]条数据，是否确认提交申报？", kNoWageQuestion));
  EXPECT_THAT(Peer().Received(), IsEmpty());
  // Stopping at a question must leave the button usable, or the user could not submit after
  // correcting the wage.
  EXPECT_TRUE(f.btnSubmit->isEnabled());
  // The form is closed before its rows are deleted and refilled for the daily case.
  form.reset();

  // Daily: a row without month ends the check before any wage question.
  Exec("DELETE FROM sb_jfgzsbb");
  FillPending(1, 0, "7000", "2026-12");
  // Both faults are present at once, a missing month for E2 and a wage of 0 for E3. Only the month
  // refusal may appear, which pins the order of the two checks.
  Exec("UPDATE sb_jfgzsbb SET sxny = '' WHERE rydjxh = ?", {Employee("E2").rydjxh});
  Exec("UPDATE sb_jfgzsbb SET xjfgz = 0 WHERE rydjxh = ?", {Employee("E3").rydjxh});
  auto& d = Open(1);
  // No answer is scripted this time; the expectations rely on an unanswered question counting as
  // yes.
  d.btnSubmitClick();
  EXPECT_THAT(Questions(), ElementsAre("共[26]条数据，是否确认提交申报？"));
  EXPECT_THAT(Errors(), ElementsAre(kNoMonthRefusal));
  EXPECT_THAT(Peer().Received(), IsEmpty());
}

TEST_F(JfgzsbActionServices, SubmitAcceptedOpensTheRecordsWithTheFeedbackSwitch) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> switches;
    bool autoresponse;
  } cases[] = {{"switch TRUE", {{"zdfk_jfgzsb", "TRUE"}}, true}, {"no switch", {}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Records of the previous case would otherwise be counted with the two expected below.
    Exec("DELETE FROM sb_jfgzsbjlb");
    SetSwitches(c.switches);
    FillPending(0, 0, "7000");
    auto& f = Open(0);
    Bed().mainFrameTexts.clear();
    f.btnSubmitClick();
    EXPECT_THAT(Infos(), ElementsAre(kSubmitDone));
    // One record for each tax office, so the 26 rows become two records.
    EXPECT_THAT(Column("SELECT zt AS v FROM sb_jfgzsbjlb ORDER BY swjgdm"), ElementsAre("1", "1"));
    std::vector<std::string> runs;
    for (const auto& t : Bed().mainFrameTexts)
      if (t.find(kRecordsFunction) != std::string::npos) runs.push_back(t);
    // The main frame may receive other texts as well, so only those naming the records function
    // are counted. It must be opened exactly once, and runs[0] is read next.
    ASSERT_EQ(runs.size(), 1u);
    // Comparing the presence of the parameter with the expected flag covers both cases: it must be
    // there with the switch and must be absent without it.
    EXPECT_EQ(runs[0].find("autoresponse=1") != std::string::npos, c.autoresponse) << runs[0];
    // Accepted rows leave the pending list, and with an empty list there is nothing left to
    // submit, hence the disabled button.
    EXPECT_EQ(f.Presenter().RowCount(), 0);
    EXPECT_FALSE(f.btnSubmit->isEnabled());
    form.reset();
  }
}

TEST_F(JfgzsbActionServices, SubmitRefusedByTheAuthority) {
  // Office A refused, office B accepted: A's 25 rows stay listed.
  FillPending(0, 0, "7000");
  // One script entry refuses one request. The submit sends one for each office, so the first,
  // office A's, fails and office B's goes through.
  Peer().AddScript("0004-01", {sim::authority::TScriptKind::Error, 0, "ERROR", "E100", "报文有误"});
  auto& f = Open(0);
  f.btnSubmitClick();
  ASSERT_EQ(Infos().size(), 1u);
  // rfind with position 0 tests for a prefix, so the text after the error code stays open. The
  // counts add up: 1 accepted and 25 refused make 26.
  EXPECT_EQ(Infos()[0].rfind("本次共提交[26]条数据\r\n成功[1]条，请在“申报记录”模块获取反馈\r\n失败[25]条，错误原因 \r\n[E100]", 0),
            0u)
      << Infos()[0];
  EXPECT_EQ(f.Presenter().RowCount(), 25);
  EXPECT_TRUE(f.btnSubmit->isEnabled());
  // Both refused: the failure with the error lines; the button enabled again.
  boxes.clear();
  // The first entry is used up, so another is queued. Only office A's 25 rows are still pending,
  // so this single refusal fails the whole submit and the message changes from the counts to the
  // plain failure.
  Peer().AddScript("0004-01", {sim::authority::TScriptKind::Error, 0, "ERROR", "E100", "报文有误"});
  f.btnSubmitClick();
  ASSERT_EQ(Infos().size(), 1u);
  EXPECT_EQ(Infos()[0].rfind("提交失败：\r\n[E100]", 0), 0u) << Infos()[0];
  EXPECT_EQ(f.Presenter().RowCount(), 25);
  EXPECT_TRUE(f.btnSubmit->isEnabled());
}

// ---- Additions ----

TEST_F(JfgzsbActionServices, AddingAllEmployeesTwiceReplacesTheRows) {
  auto& f = Open(0);
  // The second pass runs over the rows of the first. If the old rows were not cleared, the count
  // would be 52 instead of 26.
  for (int i = 0; i < 2; ++i) {
    boxes.clear();
    f.ppAddPopSelect("add_zczg");
    EXPECT_THAT(Infos(), ElementsAre(kAddDone));
    EXPECT_EQ(Pending(), 26);
    EXPECT_EQ(f.RecordCount, 26);
  }
  EXPECT_THAT(waits, Contains(std::string("show:") + kAddingText));
  // The last entry must be "close", otherwise the wait window would still cover the form.
  EXPECT_EQ(waits.back(), "close");
}

TEST_F(JfgzsbActionServices, AddingByUnitNumberReplacesOnlyThatUnitsEmployees) {
  FillPending(0, 0, "0");
  // Two different marker wages on top of 0: E2 is outside the chosen unit and must keep 8888, E1
  // is inside it and must lose 9999.
  Exec("UPDATE sb_jfgzsbb SET xjfgz = 8888 WHERE rydjxh = ?", {Employee("E2").rydjxh});
  Exec("UPDATE sb_jfgzsbb SET xjfgz = 9999 WHERE rydjxh = ?", {Employee("E1").rydjxh});
  auto& f = Open(0);
  // No choice: nothing.
  f.ppAddPopSelect("add_dwbh");
  EXPECT_THAT(boxes, IsEmpty());
  // Until here dwbh was unset, so the first selection above was a cancel.
  dialogs->dwbh = kDwsbbmB;
  f.ppAddPopSelect("add_dwbh");
  EXPECT_THAT(Infos(), ElementsAre(kAddDone));
  EXPECT_THAT(Column("SELECT printf('%.2f', xjfgz) AS v FROM sb_jfgzsbb WHERE rydjxh = ?", {Employee("E2").rydjxh}),
              ElementsAre("8888.00"));
  // E1's rows were made anew.
  for (const auto& v :
       Column("SELECT printf('%.2f', xjfgz) AS v FROM sb_jfgzsbb WHERE rydjxh = ?", {Employee("E1").rydjxh}))
    EXPECT_EQ(v, "0.00");
  // The loop above passes without checking anything if E1 has no rows at all, so their existence
  // is tested separately.
  EXPECT_FALSE(Column("SELECT swjgdm AS v FROM sb_jfgzsbb WHERE rydjxh = ?", {Employee("E1").rydjxh}).empty());
}

TEST_F(JfgzsbActionServices, AnnualAdditionOutsideOfficeBsPeriod) {
  // Office B's rule: a period of three months that leaves out the current one.
  const fs::path file = Bed().m7 / "Dictionary" / (std::string(kOfficeA) + "_规则文件.dat");
  ASSERT_TRUE(fs::exists(file)) << file;
  // The exact bytes are kept so that the shared rules file can be put back unchanged for the other
  // tests.
  const std::string original = Bytes(file.string());
  int year = 0, month = 0, day = 0;
  win::DecodeDate(win::Now(), year, month, day);
  // Picks a start that leaves the current month out and keeps all three months in the same year.
  // In May it gives 6, so June to August; in September 10, so October to December; from October on
  // it gives 1, so January to March.
  const int first = month <= 9 ? month + 1 : 1;
  char from[16], to[16], kssbyf[16];
  std::snprintf(from, sizeof from, "%04d%02d", year, first);
  std::snprintf(to, sizeof to, "%04d%02d", year, first + 2);
  // The rule holds the month alone, such as "06", while the message shows year and month, such as
  // "202606".
  std::snprintf(kssbyf, sizeof kssbyf, "%02d", first);
  nlohmann::json rules = nlohmann::json::parse(original);
  bool found = false;
  for (auto& rule : rules["jfjsfwGz"]["gzLb"])
    if (rule.value("swjgdm", "") == kOfficeB) {
      rule["kssbyf"] = kssbyf;
      rule["sbsc"] = "3";
      found = true;
    }
  // Checked before the file is written: without a rule for office B the test would run on
  // unchanged rules and prove nothing.
  ASSERT_TRUE(found);
  auto reload = [&](const std::string& bytes) {
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete when the dictionary manager reads it again.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    sorrel::Ref<declservice::IDictMgr> mgr;
    declservice::GetDictMgr(mgr);
    mgr->LoadGzwj(kOfficeA);
  };
  reload(rules.dump());
  auto& f = Open(0);
  f.ppAddPopSelect("add_zczg");
  // Restored straight after the action and before the checks, so a failed expectation leaves no
  // changed rules behind.
  reload(original);
  EXPECT_THAT(Infos(), ElementsAre(std::string("【") + kOfficeBName + "】当前时间不允许进行年度缴费工资申报，允许申报时间【" +
                                   from + "】至【" + to + "】。"));
  // Office B's single row is left out: 26 - 1 = 25. Office A's rows are added in spite of the
  // message.
  EXPECT_EQ(Pending(), 25);
  EXPECT_EQ(f.RecordCount, 25);
}

// ---- Import ----

TEST_F(JfgzsbActionServices, AFileThatIsNoWorkbookKeepsTheRows) {
  // Rows have to be pending, both for the import question to appear and to show that a bad file
  // does not remove them.
  AddZczg(0, 0);
  auto& f = Open(0);
  const std::string file = File("x.xlsx");
  std::ofstream(file) << "just some text\n";
  prompts->answers = {file};
  f.ppAddPopSelect("import");
  EXPECT_THAT(Questions(), ElementsAre(kImportQuestion));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind(kImportFailed, 0), 0u);
  // Longer than the fixed text means that a cause follows it; its wording is left open.
  EXPECT_GT(Errors()[0].size(), std::string(kImportFailed).size());
  EXPECT_EQ(Pending(), 26);
  EXPECT_THAT(prompts->asked, ElementsAre("open:*.xlsx *.xls"));
}

TEST_F(JfgzsbActionServices, ImportOfTheDownloadedTemplate) {
  auto& f = Open(0);
  // The template download: the proposed name, a byte copy, no message; an existing file.
  const std::string file = File("filled.xlsx");
  // The same path is given twice: the first download creates the file, the second finds it there.
  prompts->answers = {file, file};
  f.ppAddPopSelect("download_template");
  EXPECT_THAT(prompts->asked, ElementsAre("save:*.xlsx|参保职工列表模板.xlsx"));
  EXPECT_THAT(boxes, IsEmpty());
  EXPECT_EQ(Bytes(file), Bytes(Template(0)));
  f.ppAddPopSelect("download_template");
  EXPECT_THAT(Infos(), ElementsAre("[" + file + "]已经存在，请选择其他文件名。"));
  boxes.clear();

  struct Case {
    const char* name;
    bool oneBad;
    std::string box;
  } cases[] = {
      {"one bad", true, "共 4 条数据，成功导入 3 条数据。\r\n可打开导入文件，查询导入错误信息。"},
      {"all good", false, "共 4 条数据，成功导入 4 条数据。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const std::string book = File(std::string(c.name) + ".xlsx");
    fs::copy_file(Template(0), book);
    {
      // The inner block ends the life of this workbook object before the import opens the same
      // file.
      workbook::TWorkbook w;
      w.Open(book);
      auto& s = w.Sheet(0);
      // Row 3 is the first data row of the template, so the four employees fill rows 3 to 6.
      int row = 3;
      for (const char* id : {"E2", "E3", "E4", "E5"}) {
        const TSeedEmployee& e = Employee(id);
        s.SetCellText(0, row, "201 - 居民身份证");
        s.SetCellText(1, row, e.zjhm);
        s.SetCellText(2, row, e.xm);
        s.SetCellText(3, row, e.wage);
        // In the bad case row 4, which is E3, gets a wage in words that cannot be read as a
        // number. The other three rows stay good, hence 3 of 4.
        s.SetCellText(4, row, c.oneBad && row == 4 ? "七千" : "7000");
        ++row;
      }
      w.Save();
    }
    const std::string before = Bytes(book);
    prompts->answers = {book};
    f.ppAddPopSelect("import");
    EXPECT_THAT(Infos(), ElementsAre(c.box));
    EXPECT_EQ(Pending(), c.oneBad ? 3 : 4);
    EXPECT_EQ(f.RecordCount, c.oneBad ? 3 : 4);
    if (!c.oneBad) {
      // An import without errors must not write to the user's file at all.
      EXPECT_EQ(Bytes(book), before);
      continue;
    }
    workbook::TWorkbook w;
    w.Open(book);
    auto& s = w.Sheet(0);
    // Only the bad row is marked: a font colour on its name cell and an error text in column 6.
    // Row 3 just above it has no such text.
    EXPECT_EQ(s.FontColor(2, 4), 0xFF0000u);
    EXPECT_FALSE(s.CellText(6, 4).empty());
    EXPECT_TRUE(s.CellText(6, 3).empty());
  }
}

// ---- Delete ----

TEST_F(JfgzsbActionServices, DeleteTheCheckedRows) {
  AddZczg(0, 0);
  auto& f = Open(0);
  f.Presenter().SetChecked(0, true);
  f.Presenter().SetChecked(1, true);
  answers = {false};
  f.btnDeleteClick();
  EXPECT_THAT(Questions(), ElementsAre("是否确认删除选择的 2 条数据？"));
  EXPECT_EQ(Pending(), 26);
  boxes.clear();
  // The two rows are not checked again, so the "no" above must have kept the check marks. The
  // unscripted question now counts as yes and 26 - 2 = 24 rows remain.
  f.btnDeleteClick();
  EXPECT_THAT(Infos(), ElementsAre(kDeleteDone));
  EXPECT_EQ(Pending(), 24);
  EXPECT_EQ(f.RecordCount, 24);
  // A refused delete is said.
  RefuseWrites("sb_jfgzsbb", "DELETE", "删除被拒绝");
  boxes.clear();
  f.Presenter().SetChecked(0, true);
  f.btnDeleteClick();
  EXPECT_THAT(Infos(), IsEmpty());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_THAT(Errors()[0], HasSubstr("删除失败："));
  EXPECT_THAT(Errors()[0], HasSubstr("删除被拒绝"));
  EXPECT_EQ(Pending(), 24);
}

// ---- Exports and downloads ----

TEST_F(JfgzsbActionServices, ExportTheCheckedOrTheMatchingRows) {
  FillPending(0, 0, "7000");
  auto& f = Open(0);
  f.ppExportPopSelect("select_item");
  EXPECT_THAT(Infos(), ElementsAre("导出失败：请先选择要导出的数据。"));
  f.Presenter().SetChecked(2, true);
  f.Presenter().SetChecked(5, true);
  // Noted before the export, to compare the file's rows with what the list showed.
  const std::string names[2] = {f.Presenter().Row(2)->xm, f.Presenter().Row(5)->xm};
  const std::string existing = File("old.xlsx");
  std::ofstream(existing) << "keep";
  const std::string picked = File("picked.xlsx"), matching = File("matching.xlsx");
  prompts->answers = {existing, picked};
  boxes.clear();
  f.ppExportPopSelect("select_item");
  // The same command again without new check marks: the refusal over the existing file must not
  // have cleared them.
  f.ppExportPopSelect("select_item");
  EXPECT_THAT(Infos(), ElementsAre("导出失败：[" + existing + "]已经存在，请选择其他文件名", kExportDone));
  EXPECT_EQ(Bytes(existing), "keep");
  {
    workbook::TWorkbook w;
    w.Open(picked);
    auto& s = w.Sheet(0);
    EXPECT_EQ(s.CellText(2, 3), names[0]);
    EXPECT_EQ(s.CellText(2, 4), names[1]);
    // The row after the two names is empty, so no unchecked row was written.
    EXPECT_EQ(s.CellText(2, 5), "");
  }
  // "全部数据" with a name condition: its matches only.
  f.edtXm->SetText("张");
  prompts->answers = {matching};
  boxes.clear();
  f.ppExportPopSelect("all_item");
  EXPECT_THAT(Infos(), ElementsAre(kExportDone));
  workbook::TWorkbook w;
  w.Open(matching);
  auto& s = w.Sheet(0);
  int n = 0;
  // Data starts at row 3, and the first empty name cell ends the count.
  while (!s.CellText(2, 3 + n).empty()) {
    EXPECT_THAT(s.CellText(2, 3 + n), HasSubstr("张"));
    ++n;
  }
  // Without the count a file with no rows would pass the loop unnoticed.
  EXPECT_EQ(n, 4);
}

TEST_F(JfgzsbActionServices, ExportOfAnEmptyPage) {
  auto& f = Open(0);
  f.ppExportPopSelect("all_item");
  EXPECT_THAT(Infos(), ElementsAre("导出失败：没有数据可以导出。"));
  // The refusal comes before the file dialog, so the user is not asked for a name in vain.
  EXPECT_THAT(prompts->asked, IsEmpty());
}

TEST_F(JfgzsbActionServices, DownloadOfRegisteredEmployees) {
  auto& f = Open(0);
  const std::string all = File("all.xlsx");
  // Twice the same path, so the second click meets the file written by the first.
  prompts->answers = {all, all};
  f.btnExportCbzgClick();
  f.btnExportCbzgClick();
  EXPECT_THAT(prompts->asked, ElementsAre("save:*.xlsx|参保职工列表.xlsx", "save:*.xlsx|参保职工列表.xlsx"));
  EXPECT_THAT(Infos(), ElementsAre(kExportDone, "[" + all + "]已经存在，请选择其他文件名"));

  // By item: the list opens (no custom click) and one item writes only its employees.
  f.Presenter().SetMode(1);
  // With a custom click set, the button acts directly; by item it has to be unset so that the list
  // of items can open.
  EXPECT_FALSE(static_cast<bool>(f.ppExportCbzg->OnCustomClick));
  const std::string item = File("item.xlsx");
  prompts->answers = {item};
  boxes.clear();
  f.ppExportCbzgPopSelect(kItemB.zspmDm);
  // The log still holds the two requests from above, so the request by item is the third.
  ASSERT_EQ(prompts->asked.size(), 3u);
  EXPECT_EQ(prompts->asked[2], std::string("save:*.xlsx|【") + kItemB.zspmMc + "】参保职工列表.xlsx");
  EXPECT_THAT(Infos(), ElementsAre(kExportDone));
  workbook::TWorkbook w;
  w.Open(item);
  auto& s = w.Sheet(0);
  EXPECT_EQ(s.CellText(2, 3), Employee("E1").xm);
  EXPECT_EQ(s.CellText(5, 3), kItemB.zspmDm);
  // E1 is the only employee written for item B, so the next row is empty.
  EXPECT_EQ(s.CellText(2, 4), "");
}

}  // namespace
