// The report engine's Qt half, offscreen: PDF export read back with poppler's tools, the
// preview's navigation, printing through the print dialog seam and the pay button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolButton>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "baseservice/datavo.h"
#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declservice/sysparam.h"
#include "declview/frame.h"
#include "fake_host.h"
#include "report/ReportView.h"
#include "report_fixtures.h"
#include "win/process.h"

namespace {

namespace fs = std::filesystem;
using namespace dunmere;
using report_test::TThreeVouchers;

// Creates the application on the first call and never deletes it. argc and argv are static because
// QApplication keeps referring to them for as long as it lives. The platform variable has to be
// set before the constructor, which reads it; a value already in the environment wins.
QApplication& App() {
  static int argc = 1;
  static char name[] = "report_view_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a program to its end (generous limit) with its standard output in a file.
std::string RunCapturing(const std::string& program, const std::vector<std::string>& args, const fs::path& out) {
  // Text still buffered here would otherwise be written after descriptor 1 has been switched, and
  // so land in the captured file.
  std::fflush(stdout);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return {};
  // The child inherits descriptor 1, so it is pointed at the file just long enough to start the
  // program. The test's own output is restored before the wait begins.
  const int saved = ::dup(1);
  ::dup2(fd, 1);
  const win::DWORD pid = win::CreateProcess(program, args);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fd);
  // An empty string stands for every failure alike: no output file, no start, a timeout or a
  // non-zero exit code.
  if (pid == 0) return {};
  int code = -1;
  if (!win::WaitForProcess(pid, 120000, code) || code != 0) return {};
  return ReadFile(out);
}

// Gives each test its own temporary folder and the helpers that read a PDF back from it. The
// helpers put their text files in that folder too, so they vanish with it.
class ReportView : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    char pattern[] = "/tmp/report_view_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The installed functions capture locals of the test by reference. Left in place, they would
    // refer to dead variables when the next test opens a preview or prints.
    SetPrintDialogFunc(nullptr);
    SetPreviewShowHook(nullptr);
    SetPreviewPayHandler(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Takes the number after "Pages:" in pdfinfo's output; atoi skips the padding in between, so
  // "Pages:   3" gives 3. A failed run gives an empty text and therefore -1, which no page count
  // can match.
  int PdfPages(const fs::path& pdf) {
    const std::string info = RunCapturing("/usr/bin/pdfinfo", {pdf.string()}, dir / "info.txt");
    const size_t at = info.find("Pages:");
    if (at == std::string::npos) return -1;
    return std::atoi(info.c_str() + at + 6);
  }
  // The text of each page (pdftotext ends each page with a form feed).
  std::vector<std::string> PdfTexts(const fs::path& pdf) {
    const fs::path txt = dir / "text.txt";
    int code = -1;
    const win::DWORD pid = win::CreateProcess("/usr/bin/pdftotext", {"-enc", "UTF-8", pdf.string(), txt.string()});
    if (pid == 0 || !win::WaitForProcess(pid, 120000, code) || code != 0) return {};
    std::vector<std::string> pages;
    std::string all = ReadFile(txt), page;
    for (char c : all) {
      if (c == '\f') {
        pages.push_back(page);
        page.clear();
      } else {
        page += c;
      }
    }
    // A page is stored only when its form feed arrives, so three pages give exactly three entries
    // and no empty fourth one.
    return pages;
  }
  // Shared by the export and the print tests, so both outputs must carry the same content. The
  // expected texts repeat the rows and totals of TThreeVouchers and change together with them. An
  // ASSERT failing here leaves only this helper; the calling test goes on.
  void ExpectVoucherPdf(const fs::path& pdf) {
    const std::string bytes = ReadFile(pdf);
    ASSERT_EQ(bytes.compare(0, 5, "%PDF-"), 0);
    EXPECT_EQ(PdfPages(pdf), 3);
    const std::vector<std::string> texts = PdfTexts(pdf);
    // Must stop here on a mismatch, since the loop below indexes texts up to 2.
    ASSERT_EQ(texts.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {
        {"银行端缴税凭证", "A0001", "测试单位", "养老保险", "职工基本养老保险", "934.50", "医疗保险",
         "金额合计(小写)：1,234.50"},
        {"A0002", "测试单位2", "工伤保险", "工伤保险费", "300.00", "金额合计(小写)：300.00"},
        {"A0003", "失业保险", "生育保险", "大病医疗", "30.00", "金额合计(小写)：60.00"}};
    for (size_t i = 0; i < 3; ++i)
      for (const std::string& t : expected[i]) EXPECT_NE(texts[i].find(t), std::string::npos) << "page " << i + 1 << ": " << t << "\n" << texts[i];
    // Guards against the first page's number being carried over to the second.
    EXPECT_EQ(texts[1].find("A0001"), std::string::npos);
  }

  fs::path dir;
};

TEST_F(ReportView, PdfExportHasEveryPageAndItsText) {
  TThreeVouchers v;
  const fs::path pdf = dir / "凭证.pdf";
  ASSERT_TRUE(ExportToPdf(v.report, pdf.string())) << (v.report.Errors().empty() ? "" : v.report.Errors().back());
  ExpectVoucherPdf(pdf);
  // Nothing but the file is left in the folder.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.path().extension() == ".pdf";
  EXPECT_EQ(files, 1);
}

TEST_F(ReportView, PdfIntoAMissingFolderFailsAndLeavesNoFile) {
  TThreeVouchers v;
  const fs::path pdf = dir / "none" / "a.pdf";
  EXPECT_FALSE(ExportToPdf(v.report, pdf.string()));
  ASSERT_FALSE(v.report.Errors().empty());
  EXPECT_EQ(v.report.Errors().back(), "PDF文件写入失败：" + pdf.string());
  EXPECT_FALSE(fs::exists(pdf));
  // The export must not create the missing folder on its own.
  EXPECT_FALSE(fs::exists(dir / "none"));
}

// The template loads, but no data set is ever added to the report, so it is the preparation inside
// ExportToPdf that fails. The absent file shows that nothing is written before that point.
TEST_F(ReportView, PdfOfAReportThatCannotBePreparedFails) {
  TfrxReport report;
  ASSERT_TRUE(report.LoadFromFile(report_test::Fixture("missing_dataset.fr3")));
  EXPECT_FALSE(ExportToPdf(report, (dir / "a.pdf").string()));
  EXPECT_EQ(report.Errors().back(), "数据集不存在：myDataSet9");
  EXPECT_FALSE(fs::exists(dir / "a.pdf"));
}

// The hook plays the user: it clicks through the form ShowReport has opened and finally closes it.
// What it sees is gathered in locals and compared after ShowReport has returned.
TEST_F(ReportView, PreviewNavigatesPrintsAndCloses) {
  TThreeVouchers v;
  std::vector<std::string> labels;
  int dialogs = 0;
  bool accept = true;
  const fs::path printed = dir / "printed.pdf";
  SetPrintDialogFunc([&](QPrinter& printer, QWidget*) {
    // Counted before the answer is chosen, so the cancelled dialog counts as well: one cancelled
    // and one accepted make the 2 expected below.
    ++dialogs;
    if (!accept) return false;
    // Turns the print job into a PDF file, which lets ExpectVoucherPdf read the printed pages like
    // an export.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(printed.string()));
    return true;
  });
  bool hookRan = false;
  SetPreviewShowHook([&](TfrxPreviewForm& f) {
    hookRan = true;
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.PageCount(), 3);
    labels.push_back(f.lblPage->text().toStdString());
    f.btnNext->click();
    labels.push_back(f.lblPage->text().toStdString());
    f.btnLast->click();
    labels.push_back(f.lblPage->text().toStdString());
    f.btnNext->click();  // stays on the last page
    labels.push_back(f.lblPage->text().toStdString());
    f.btnPrior->click();
    labels.push_back(f.lblPage->text().toStdString());
    f.btnFirst->click();
    labels.push_back(f.lblPage->text().toStdString());
    f.btnZoomIn->click();
    f.btnZoomOut->click();
    f.btnWholePage->click();
    f.btnPageWidth->click();
    accept = false;
    f.btnPrint->click();  // cancelled: nothing printed
    EXPECT_FALSE(fs::exists(printed));
    accept = true;
    f.btnPrint->click();
    EXPECT_TRUE(f.btnSdyljk->isHidden());  // no regional switches here
    f.btnClose->click();
  });
  EXPECT_TRUE(ShowReport(v.report));
  EXPECT_TRUE(hookRan);
  // One label on opening, then one after each of next, last, next, prior and first. The repeated
  // "3/3" is the click on next at the last page.
  EXPECT_EQ(labels, (std::vector<std::string>{"1/3", "2/3", "3/3", "3/3", "2/3", "1/3"}));
  EXPECT_EQ(dialogs, 2);
  ASSERT_TRUE(fs::exists(printed));
  ExpectVoucherPdf(printed);
}

// The hook still closes the form, so a preview opened by mistake fails the test through the shown
// flag instead of staying open.
TEST_F(ReportView, ShowReportOfAFailedPreparationShowsNothing) {
  TfrxReport report;
  ASSERT_TRUE(report.LoadFromFile(report_test::Fixture("missing_dataset.fr3")));
  bool shown = false;
  SetPreviewShowHook([&](TfrxPreviewForm& f) {
    shown = true;
    f.btnClose->click();
  });
  EXPECT_FALSE(ShowReport(report));
  EXPECT_FALSE(shown);
}

// The dialog function sets up the PDF output before it answers, even when it cancels. The missing
// file therefore shows that PrintReport obeyed the answer, not that the printer had nowhere to
// write.
TEST_F(ReportView, PrintReportCancelledPrintsNothing) {
  TThreeVouchers v;
  const fs::path printed = dir / "direct.pdf";
  bool accept = false;
  SetPrintDialogFunc([&](QPrinter& printer, QWidget*) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(printed.string()));
    return accept;
  });
  EXPECT_FALSE(PrintReport(v.report));
  EXPECT_FALSE(fs::exists(printed));
  accept = true;
  EXPECT_TRUE(PrintReport(v.report));
  EXPECT_EQ(PdfPages(printed), 3);
}

// ---- The pay button ----

class FakeSysDiffer final : public runtime_test::TObject<baseservice::ISysDiffer> {
 public:
  std::map<std::string, std::string> values;
  std::string GetValue(std::string_view code, std::string_view) override {
    auto it = values.find(std::string(code));
    // A code the test has not set reads as empty text, which the pay button treats as switched
    // off.
    return it == values.end() ? "" : it->second;
  }
};

// Only GetGlobalParams matters to these tests; the other methods give neutral answers. It hands
// out the same bag each time, so a value the test sets later is seen through references given out
// earlier.
class FakeSysParam final : public runtime_test::TObject<declservice::ISysParamIntf> {
 public:
  sorrel::Ref<baseservice::IDataVO> bag = baseservice::NewDataVO();
  void SetDjxh(std::string_view) override {}
  void GetGlobalParams(sorrel::Ref<baseservice::IDataVO>& out) override { out = bag; }
  void GetValue(std::string_view, std::string& value) override { value.clear(); }
  void GetValueDef(std::string_view, std::string_view d, std::string& value) override { value = std::string(d); }
  void SetValue(std::string_view, std::string_view) override {}
  void SetDjxhValue(std::string_view, std::string_view, std::string_view) override {}
  void GetPublicIp(std::string& text) override { text.clear(); }
  void GetMacAddr(std::string& text) override { text.clear(); }
};

// Puts the two fakes behind the service lookups that decide whether the pay button appears. The
// getters are reset on both sides of a test so that none carries a service over from another
// test's host; TearDown does this while host and fakes, being members, still exist.
class PayButton : public ReportView {
 protected:
  void SetUp() override {
    ReportView::SetUp();
    Reset();
    host.factory->RegisterSingleton(baseservice::ISysDiffer::IID, static_cast<baseservice::ISysDiffer*>(differ.get()));
    host.factory->RegisterSingleton(declservice::ISysParamIntf::IID,
                                    static_cast<declservice::ISysParamIntf*>(params.get()));
  }
  void TearDown() override {
    Reset();
    ReportView::TearDown();
  }
  static void Reset() {
    baseservice::ResetServiceGetters();
    declservice::ResetDeclServiceGetters();
    declview::ResetFrameGetters();
  }
  // The form is built from the prepared pages and outlives the report, which ends with this call.
  // Nothing done to the returned form may rely on the report or its data sets.
  std::unique_ptr<TfrxPreviewForm> NewForm() {
    TThreeVouchers v;
    EXPECT_TRUE(v.report.PrepareReport());
    return std::make_unique<TfrxPreviewForm>(v.report.PreparedPages());
  }

  runtime_test::FakeHost host;
  sorrel::Ref<FakeSysDiffer> differ{new FakeSysDiffer()};
  sorrel::Ref<FakeSysParam> params{new FakeSysParam()};
};

TEST_F(PayButton, VisibleOnlyOnlineAndForAFreshVoucher) {
  struct TCase {
    const char* sdmsylzf;
    bool yhdjkpzdy;
    bool visible;
  };
  // Both conditions must hold. "y" passes and "YY" does not, so the switch is compared as a whole
  // text without regard to case; an empty value counts as off.
  for (const TCase& c : {TCase{"Y", true, true}, TCase{"y", true, true}, TCase{"N", true, false},
                         TCase{"Y", false, false}, TCase{"", true, false}, TCase{"YY", true, false}}) {
    differ->values["sdmsylzf"] = c.sdmsylzf;
    params->bag->SetBoolean("yhdjkpzdy", c.yhdjkpzdy);
    auto form = NewForm();
    // isHidden asks for the button's own state. isVisible would be false in every case, because
    // the form around it is never shown here.
    EXPECT_EQ(!form->btnSdyljk->isHidden(), c.visible) << c.sdmsylzf << " " << c.yhdjkpzdy;
  }
}

// The flag is turned on only after the form exists. The button stays hidden even through show(),
// so a change of the parameters needs a new form.
TEST_F(PayButton, DecidedWhenTheFormIsCreated) {
  differ->values["sdmsylzf"] = "Y";
  params->bag->SetBoolean("yhdjkpzdy", false);
  auto form = NewForm();
  params->bag->SetBoolean("yhdjkpzdy", true);
  form->show();
  EXPECT_TRUE(form->btnSdyljk->isHidden());
}

TEST_F(PayButton, ClickRunsTheInstalledHandlerOnce) {
  differ->values["sdmsylzf"] = "Y";
  params->bag->SetBoolean("yhdjkpzdy", true);
  auto form = NewForm();
  ASSERT_FALSE(form->btnSdyljk->isHidden());
  // click() works on a form that was never shown, and it must not show the form either.
  form->btnSdyljk->click();  // no handler: nothing happens
  EXPECT_FALSE(form->isVisible());
  int calls = 0;
  TfrxPreviewForm* seen = nullptr;
  SetPreviewPayHandler([&](TfrxPreviewForm& f) {
    ++calls;
    seen = &f;
  });
  form->btnSdyljk->click();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, form.get());
  // A handler that throws is caught at the button.
  SetPreviewPayHandler([](TfrxPreviewForm&) { throw std::runtime_error("broken"); });
  // An exception getting out of click() would fail the test, so returning normally is the check.
  form->btnSdyljk->click();
}

}  // namespace
