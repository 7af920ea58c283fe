// The employee payment certificate over the real services of the views' test bed: the
// employees of the staff download, the checks before the authority is asked, the peer's
// certificate lines ("0030": E1 has 12 lines, E2 9, E2's amounts sum to 1234.50), the
// preview and the PDF certificate read back with pdftotext.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QTableWidget>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/search/IntelligentSearch.h"
#include "declview/testing/viewsbed.h"
#include "report/ReportView.h"
#include "views/zgjfzm/ZgjfzmEnv.h"
#include "views/zgjfzm/f_FrmZgjfzm.h"
#include "win/process.h"

namespace {

namespace fs = std::filesystem;
using namespace dunmere;
using namespace dunmere::testing;
using nlohmann::json;

// E1 gets 9 more items at office A (12 lines with his item at B), E2 7 more (9 lines); E2's
// first item's wage gives 1234.50 at the seed's rate 0.08, his others nothing.
void MoreItems(json& seed) {
  for (json& person : seed["employees"]) {
    const std::string rydjxh = person.value("djxh", "");
    // Employees other than these two get 0 and keep their items as seeded.
    const int more = rydjxh == Employee("E1").rydjxh ? 9 : rydjxh == Employee("E2").rydjxh ? 7 : 0;
    if (!more) continue;
    json& items = person["registrations"][0]["items"];
    // A copy, not a reference: push_back below may move the array's elements.
    const json model = items[0];
    for (int i = 0; i < more; ++i) {
      json item = model;
      // The suffix gives each copy an id of its own, from X0 up to X8 for E1 and X6 for E2.
      item["cbxzId"] = model["cbxzId"].get<std::string>() + "X" + std::to_string(i);
      items.push_back(item);
    }
    if (rydjxh == Employee("E2").rydjxh)
      for (size_t i = 0; i < items.size(); ++i) items[i]["jfgz"] = i == 0 ? "15431.25" : "0";
  }
}

// Runs during static initialization, so the options and the seed editor are in place before the
// first test starts.
const auto* g_bed = AddViewsEnvironment([] {
  TBedOptions o;
  o.programName = "declview_zgjfzm_services_tests";
  o.editSeed = MoreItems;
  return o;
}());

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Text read back from a PDF may be broken at line and page ends, so texts are compared without
// blanks. Dropping single bytes is harmless to UTF-8, whose multi-byte characters contain no ASCII
// bytes.
std::string WithoutBlanks(std::string s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\f') out += c;
  return out;
}

// Plays the save dialog: each call records the proposed name and takes the next answer. With no
// answers left it behaves like a cancelled dialog.
class TPrompts : public IViewPrompts {
 public:
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> proposed;
  std::optional<std::string> ChooseSaveFile(std::string_view, std::string_view name) override {
    proposed.emplace_back(name);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return std::nullopt; }
};

class Zgjfzm : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    // The process id keeps test programs running at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("zgjfzm_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto p = std::make_unique<TPrompts>();
    // The form takes ownership of the prompts; this pointer is for scripting answers and is valid
    // only while that form lives.
    prompts = p.get();
    form = std::make_unique<TFrmZgjfzm>(nullptr, "", std::make_unique<zgjfzm::TZgjfzmServicesEnv>(), std::move(p));
    form->resize(1200, 700);
    form->show();
    // The load is posted to the event loop by the show event, so the employees are there only
    // after waiting.
    ASSERT_TRUE(WaitUntil([&] { return form->Loaded(); }));
  }
  void TearDown() override {
    // The form goes before the test bed because its destructor still saves the column widths. The
    // hook is removed since it may refer to locals of the finished test.
    form.reset();
    SetPreviewShowHook(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
    TViewsTest::TearDown();
  }

  size_t IndexOf(const std::string& zjhm) {
    const auto& list = form->Presenter().Employees();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].zjhm == zjhm) return i;
    // The 0 returned after this merely lets the caller go on; the test has already failed.
    ADD_FAILURE() << "no employee " << zjhm;
    return 0;
  }
  void Choose(const std::string& id) {
    // Adds 1 as FillSearches does, so this takes the same way as a candidate picked by hand.
    form->SearchCompleteSelect(reinterpret_cast<void*>(IndexOf(Employee(id).zjhm) + 1));
  }
  // The day does not matter, as the form passes on just year and month.
  void Months(int y1, int m1, int y2, int m2) {
    form->dtFkssqq->SetDate(win::EncodeDate(y1, m1, 1));
    form->dtFkssqz->SetDate(win::EncodeDate(y2, m2, 1));
  }
  // Counts the requests that reached the peer for the certificate, which shows whether a check
  // stopped a query early.
  size_t CertificateRequests() {
    size_t n = 0;
    for (const auto& r : Peer().Received())
      if (r.path.find("0030") != std::string::npos) ++n;
    return n;
  }
  std::vector<std::string> Column(int c) {
    std::vector<std::string> out;
    for (int r = 0; r < form->grdMain->rowCount(); ++r) out.push_back(form->grdMain->item(r, c)->text().toStdString());
    return out;
  }
  // A process that does not start, takes over 120 seconds or ends with an error gives an empty
  // text, so the searches in it fail.
  std::string PdfText(const fs::path& pdf) {
    const fs::path txt = dir / "text.txt";
    int code = -1;
    const win::DWORD pid = win::CreateProcess("/usr/bin/pdftotext", {"-enc", "UTF-8", pdf.string(), txt.string()});
    if (pid == 0 || !win::WaitForProcess(pid, 120000, code) || code != 0) return {};
    return ReadFile(txt);
  }

  fs::path dir;
  TPrompts* prompts = nullptr;
  std::unique_ptr<TFrmZgjfzm> form;
};

TEST_F(Zgjfzm, ChoosingByNumberFillsTheNameAndTypeAndATypeChangeClearsAll) {
  EXPECT_FALSE(form->btnQuery->Enabled());
  EXPECT_FALSE(form->btnPrint->Enabled());
  EXPECT_FALSE(form->btnExport->Enabled());
  ASSERT_GE(form->cbbZjlx->ItemCount(), 2);
  EXPECT_EQ(form->cbbZjlx->Item(0), "请选择");
  EXPECT_EQ(form->cbbZjlx->ItemIndex(), 0);
  EXPECT_EQ(zgjfzm::TZgjfzmPresenter::TRow().size(), 12u);

  Choose("E2");
  EXPECT_EQ(QString::fromStdU16String(form->edtXm->Text()).toStdString(), Employee("E2").xm);
  EXPECT_EQ(QString::fromStdU16String(form->edtZjhm->Text()).toStdString(), Employee("E2").zjhm);
  const auto& codes = form->Presenter().TypeCodes();
  // Must hold before the index is used on the codes below; 0 would mean that the employee's type
  // was not found.
  ASSERT_GT(form->cbbZjlx->ItemIndex(), 0);
  EXPECT_EQ(codes[static_cast<size_t>(form->cbbZjlx->ItemIndex())], "201");
  EXPECT_TRUE(form->btnQuery->Enabled());

  Months(2026, 1, 2026, 3);
  form->btnQueryClick();
  EXPECT_EQ(form->grdMain->rowCount(), 9);
  EXPECT_TRUE(form->btnPrint->Enabled());

  // Setting the index and calling the handler stands for the user's pick. The presenter then drops
  // the employee and the rows, which blanks both boxes and disables the three buttons.
  form->cbbZjlx->SetItemIndex(0);
  form->cbbZjlxChange();
  EXPECT_TRUE(form->edtXm->Text().empty());
  EXPECT_TRUE(form->edtZjhm->Text().empty());
  EXPECT_EQ(form->grdMain->rowCount(), 0);
  EXPECT_FALSE(form->btnQuery->Enabled());
  EXPECT_FALSE(form->btnPrint->Enabled());
  EXPECT_FALSE(form->btnExport->Enabled());
}

TEST_F(Zgjfzm, MonthsAreCheckedBeforeTheAuthorityIsAsked) {
  Choose("E1");
  struct Case {
    int y1, m1, y2, m2;
    // Tell which pickers are filled; the zeros beside a false are placeholders and never reach
    // EncodeDate.
    bool start, end;
    const char* error;
  };
  const Case cases[] = {{0, 0, 2026, 3, false, true, "请选择费款所属期起。"},
                        {2026, 1, 0, 0, true, false, "请选择费款所属期止。"},
                        {2026, 3, 2026, 2, true, true, "费款所属期止不可早于费款所属期起。"}};
  for (const Case& c : cases) {
    // Boxes and pickers are emptied for each case, so neither a message nor a month is left from
    // the one before.
    boxes.clear();
    form->dtFkssqq->EditControl()->SetText("");
    form->dtFkssqz->EditControl()->SetText("");
    if (c.start) form->dtFkssqq->SetDate(win::EncodeDate(c.y1, c.m1, 1));
    if (c.end) form->dtFkssqz->SetDate(win::EncodeDate(c.y2, c.m2, 1));
    form->btnQueryClick();
    EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Error), std::vector<std::string>{c.error}) << c.error;
  }
  // The three refusals above must come from the presenter alone, with no request sent.
  EXPECT_EQ(CertificateRequests(), 0u);
  boxes.clear();
  // The same month twice is a valid range: 202602 is not less than 202602.
  Months(2026, 2, 2026, 2);
  form->btnQueryClick();
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Error).empty());
  EXPECT_EQ(form->grdMain->rowCount(), 12);
  EXPECT_EQ(Column(8)[0], "2026-02");
}

TEST_F(Zgjfzm, RowsAreNumberedToTheDigitsOfTheLineCountAndTotalled) {
  Choose("E1");
  Months(2026, 1, 2026, 3);
  form->btnQueryClick();
  std::vector<std::string> twelve;
  // Twelve lines make the width 2, so "01" to "09" are padded and "10" to "12" are not.
  for (int i = 1; i <= 12; ++i) twelve.push_back((i < 10 ? "0" : "") + std::to_string(i));
  EXPECT_EQ(Column(0), twelve);
  EXPECT_EQ(form->Presenter().DataSet().RecordCount(), 12);

  // The second query runs on the same form with the months still in the pickers. Nine rows
  // numbered without zeros show that the twelve before were replaced, not added to.
  Choose("E2");
  form->btnQueryClick();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  // A wage of 15431.25 at the rate 0.08 gives 1234.50. The other eight lines add 0, so the total
  // equals the first row's amount.
  EXPECT_EQ(Column(11)[0], "1,234.50");
  EXPECT_EQ(form->Presenter().TotalText(), "实缴(退)金额合计：1,234.50");
  TClientDataSet& ds = form->Presenter().DataSet();
  // The report's field holds both months, whereas the grid shows them in two columns.
  EXPECT_EQ(ds.Value(0, ds.FieldIndex("fkssqq")), "2026-01 至 2026-03");
  EXPECT_EQ(ds.Value(0, ds.FieldIndex("sjtje")), "1,234.50");
}

// Query returns false before it clears anything, so the nine rows of the first query must still be
// there after the refused one.
TEST_F(Zgjfzm, ARefusalOfTheAuthorityKeepsTheGrid) {
  Choose("E2");
  Months(2026, 1, 2026, 3);
  form->btnQueryClick();
  ASSERT_EQ(form->grdMain->rowCount(), 9);
  // The authority's refusal inside its certificate document.
  Peer().AddScript("0030", {sim::authority::TScriptKind::Data, 0, "", "",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><code>E001</code>"
                            "<message>职工不存在</message></taxML>"});
  boxes.clear();
  Choose("E1");
  form->btnQueryClick();
  const auto errors = BoxTexts(sorrel::TUIBoxKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 tests the beginning only: the presenter's own text followed by the
  // authority's code.
  EXPECT_EQ(errors[0].rfind("查询缴费证明失败：【E001】", 0), 0u) << errors[0];
  EXPECT_EQ(form->grdMain->rowCount(), 9);
  EXPECT_TRUE(form->btnPrint->Enabled());
}

TEST_F(Zgjfzm, ThePdfCertificate) {
  Choose("E2");
  Months(2026, 1, 2026, 3);
  form->btnQueryClick();
  // Cancelled: nothing.
  form->btnPrintClick(form->btnExport);
  ASSERT_EQ(prompts->proposed, std::vector<std::string>{Employee("E2").xm + "缴费证明.pdf"});
  // An existing file is refused and left alone.
  {
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the export looks.
    std::ofstream(dir / "old.pdf") << "mine";
    // The answer names old.txt, which does not exist; the refusal shows that the check is made on
    // the name after its extension was changed.
    prompts->answers = {(dir / "old.txt").string()};
    boxes.clear();
    form->btnPrintClick(form->btnExport);
    EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Error),
              std::vector<std::string>{"\"" + (dir / "old.pdf").string() + "\"已经存在。"});
    EXPECT_EQ(ReadFile(dir / "old.pdf"), "mine");
  }
  // The first name has its extension appended, the second has it replaced.
  for (const char* name : {"x", "y.txt"}) {
    boxes.clear();
    prompts->answers = {(dir / name).string()};
    form->btnPrintClick(form->btnExport);
    EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information), std::vector<std::string>{"导出PDF成功。"}) << name;
  }
  EXPECT_TRUE(fs::exists(dir / "x.pdf"));
  EXPECT_TRUE(fs::exists(dir / "y.pdf"));
  EXPECT_TRUE(form->btnPrint->Enabled());
  // The page text is stripped of blanks, so the expected texts must be too: the detail is stripped
  // below and the period is written without spaces.
  const std::string text = WithoutBlanks(PdfText(dir / "x.pdf"));
  std::string area;
  {
    zgjfzm::TZgjfzmServicesEnv env;
    area = env.AreaName();
  }
  const std::string detail = "兹证明" + Employee("E2").xm + "（纳税人识别号：" +
                             form->Presenter().Chosen()->rynsrsbh + "），在" + area +
                             "范围内，在税务机关缴纳社会保险费情况如下：";
  EXPECT_NE(text.find(WithoutBlanks(detail)), std::string::npos) << text;
  EXPECT_NE(text.find("实缴(退)金额合计：1,234.50"), std::string::npos) << text;
  EXPECT_NE(text.find("2026-01至2026-03"), std::string::npos) << text;
  EXPECT_NE(text.find(form->Presenter().Rows()[0][5]), std::string::npos) << text;
}

TEST_F(Zgjfzm, PrintShowsThePreviewAndAMissingTemplateIsNamed) {
  Choose("E2");
  Months(2026, 1, 2026, 3);
  form->btnQueryClick();
  int previews = 0;
  // The preview is modal; rejecting it at once lets the click return, and the counter shows that
  // it was opened.
  SetPreviewShowHook([&](TfrxPreviewForm& f) {
    ++previews;
    f.reject();
  });
  form->btnPrintClick(form->btnPrint);
  EXPECT_EQ(previews, 1);
  EXPECT_TRUE(form->btnPrint->Enabled());

  zgjfzm::TZgjfzmServicesEnv env;
  const std::string path = env.SubAppPath() + zgjfzm::kTemplate;
  ASSERT_TRUE(fs::exists(path)) << path;
  // Moving the template away makes the presenter stop before it loads anything.
  fs::rename(path, path + ".away");
  boxes.clear();
  form->btnPrintClick(form->btnPrint);
  // Put back before the checks, so a failing one cannot leave later tests without the template.
  fs::rename(path + ".away", path);
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Error), std::vector<std::string>{"缺少文件：" + path});
  // Still 1 from the first click: no preview opens without the template.
  EXPECT_EQ(previews, 1);
  EXPECT_TRUE(form->btnPrint->Enabled());
}

TEST_F(Zgjfzm, ColumnWidthsReturnWhenTheViewIsOpenedAgain) {
  EXPECT_EQ(form->grdMain->columnWidth(1), 220);
  EXPECT_EQ(form->grdMain->columnWidth(11), 150);
  form->grdMain->setColumnWidth(1, 333);
  // The old form must be destroyed first: it writes the widths in its destructor and the new one
  // reads them in its constructor. Assigning directly would build the new form while the old one
  // had not saved yet.
  form.reset();
  form = std::make_unique<TFrmZgjfzm>(nullptr, "", std::make_unique<zgjfzm::TZgjfzmServicesEnv>(),
                                      std::make_unique<TPrompts>());
  // The new form is never shown, as the widths are applied during construction and do not wait for
  // the load.
  EXPECT_EQ(form->grdMain->columnWidth(1), 333);
  EXPECT_EQ(form->grdMain->columnWidth(11), 150);
}

}  // namespace
