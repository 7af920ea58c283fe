// Both electronic voucher views over the real services of the views' test bed: paid lines
// stored through the payment store, the search's month checks, ticking, vouchers built and
// numbered on from the day's highest stored number, sealed by the authority peer ("0032"),
// opened and recorded; the records view's detail and reprint. PDF text read with pdftotext.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QTableWidget>

#include "baseservice/base64.h"
#include "baseservice/services.h"
#include "common/Graphics.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "declservice/getters.h"
#include "declview/testing/viewsbed.h"
#include "views/dzjfpz/DzjfpzEnv.h"
#include "views/dzjfpz/f_FrmDzjfpzDy.h"
#include "views/dzjfpz/f_FrmDzjfpzDyjl.h"
#include "win/process.h"

namespace {

namespace fs = std::filesystem;
using namespace dunmere;
using namespace dunmere::dzjfpz;
using namespace dunmere::testing;
using sim::authority::TScriptKind;

// Initialised with the file's globals, so the bed is set up before the first test starts. The
// variable exists for the sake of that call.
const auto* g_bed = AddViewsEnvironment([] {
  TBedOptions o;
  o.programName = "declview_dzjfpz_services_tests";
  return o;
}());

// Reads in binary, as a PDF is not text. A file that cannot be opened gives an empty string, so
// the searches on the result fail instead of the read.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// pdftotext puts spaces, line breaks and form feeds where the layout has them, which could split a
// searched phrase. Text looked for in the result must therefore have no blanks itself.
std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\f') out += c;
  return out;
}

// What a case may vary in a paid line. The tests fill it by position, as in {"T", "ACC",
// "1320100000"}, so the order of the fields matters and new ones belong at the end.
struct TPaid {
  std::string dzsphm;
  std::string jkzh = "6222000011112222";
  std::string skgk = "1320100000";
  std::string qfje = "100.00";
};

// Each test starts with no paid lines and no voucher records, a clock that stands still and a
// shell opener that notes paths instead of opening them. The usual order is Store, Open, PrintAll:
// the form reads the stored lines when it loads, so they must be there first.
class Dzjfpz : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    Exec("delete from sb_fkjnxxb");
    Exec("delete from sb_dzjfpzdyjl");
    // The process id keeps test programs that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("dzjfpz_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Today, at a fixed time of day.
    now = win::Date() + (9 * 3600 + 30 * 60 + 5) / 86400.0 + 0.123 / 86400.0;
    // The lambda reads the member at each call, so a test that changes now moves the clock.
    // Standing still, it lets a test compute the signed time itself.
    SetClock([this] { return now; });
    SetShellOpener([this](const std::string& path) { opened.push_back(path); });
  }
  // The forms go first, while the hooks they may still use are in place. The clock and the opener
  // hold this fixture's pointer and have to be cleared before it is destroyed.
  void TearDown() override {
    form.reset();
    records.reset();
    SetClock({});
    SetShellOpener({});
    SetDetailShowHook(nullptr);
    std::error_code ec;
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not fail the test.
    fs::remove_all(dir, ec);
    TViewsTest::TearDown();
  }

  static std::string Today(const char* format) { return win::FormatDateTime(format, win::Date()); }

  // Saves the lines through the payment store, as real ones would be. The counter gives each line
  // its own "yzpzxh", such as P20-1 to P20-20, so lines with one receipt number stay separate.
  // Their tax period is the current month, which keeps them inside the searched range.
  void Store(const std::vector<TPaid>& paid) {
    nlohmann::json lines = nlohmann::json::array();
    int n = 0;
    for (const TPaid& p : paid)
      lines.push_back({{"yzpzxh", p.dzsphm + "-" + std::to_string(++n)}, {"skssqq", Today("yyyy-mm") + "-01"},
                       {"skssqz", Today("yyyy-mm") + "-01"}, {"zsxmDm", kItemsA[0].zsxmDm},
                       {"zspmDm", kItemsA[0].zspmDm}, {"zszmDm", kItemsA[0].zszmDm}, {"skgkDm", p.skgk},
                       {"qfje", p.qfje}, {"zsjgDm", kOfficeA}, {"jksj", Today("yyyy-mm-dd")}, {"dzsphm", p.dzsphm},
                       {"jkzh", p.jkzh}, {"yhyywdMc", "示范银行青松支行"}, {"skgkMc", "示范国库" + p.skgk},
                       {"zsswjgMc", kOfficeAName}});
    sorrel::Ref<declservice::IPaymentDAO> dao;
    declservice::GetPaymentDAO(dao);
    // A failed ASSERT leaves this helper only; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(dao);
    ASSERT_TRUE(dao->SaveJkxx(lines.dump(), 1)) << dao->GetErrorMsg();
  }

  void Open() {
    form = std::make_unique<TFrmDzjfpzDy>(nullptr, "");
    form->resize(1100, 600);
    form->show();
    // Showing the form does not mean its lines are there yet, so the test waits until they are
    // loaded.
    ASSERT_TRUE(WaitUntil([&] { return form->Loaded(); }));
  }

  // Ticks every block and calls the click handler directly. The button is checked first, because
  // the handler call alone would not show that ticking had enabled it.
  void PrintAll() {
    form->SetAllTicked(true);
    ASSERT_TRUE(form->btnPrint->Enabled());
    form->btnPrintClick();
  }

  // Reads the vouchers from the presenter, which still holds them after printing, when the new
  // search has already emptied the grid.
  std::vector<std::string> Numbers() {
    std::vector<std::string> out;
    for (const auto& v : form->Presenter().Vouchers()) out.push_back(v["no"].get<std::string>());
    return out;
  }
  std::vector<size_t> Sizes() {
    std::vector<size_t> out;
    for (const auto& v : form->Presenter().Vouchers()) out.push_back(v["list"].size());
    return out;
  }

  // Returns an empty string if pdftotext does not start, takes longer than 120 seconds or ends
  // with an error. Each call overwrites text.txt, so the file is read before the next one.
  std::string PdfText(const std::string& pdf) {
    const fs::path txt = dir / "text.txt";
    int code = -1;
    const win::DWORD pid = win::CreateProcess("/usr/bin/pdftotext", {"-enc", "UTF-8", pdf, txt.string()});
    if (pid == 0 || !win::WaitForProcess(pid, 120000, code) || code != 0) return {};
    return ReadFile(txt);
  }

  fs::path dir;
  win::TDateTime now = 0;
  // The paths given to the shell opener, in the order of the calls.
  std::vector<std::string> opened;
  std::unique_ptr<TFrmDzjfpzDy> form;
  std::unique_ptr<TFrmDzjfpzDyjl> records;
};

// The shapes of the rules test again, this time from stored lines to opened files, with the first
// number taken from the records table.
TEST_F(Dzjfpz, VouchersOfTheTickedLines) {
  struct Case {
    const char* name;
    std::vector<TPaid> paid;
    std::string highest;  // today's highest stored sequence ("" none)
    std::vector<size_t> sizes;
    std::vector<std::string> sequences;
  };
  // Twenty equal lines are fine here, as Store numbers them apart.
  std::vector<TPaid> twenty(20, TPaid{"P20"}), alternating, twoBlocks, treasuries;
  for (const char* a : {"A", "B", "A", "B"}) alternating.push_back({"P4", a});
  for (int i = 0; i < 3; ++i) twoBlocks.push_back({"Q1"});
  for (int i = 0; i < 3; ++i) twoBlocks.push_back({"Q2"});
  treasuries = {{"T", "ACC", "1320100000"}, {"T", "ACC", "1320200000"}};
  const Case cases[] = {
      {"20 lines", twenty, "", {18, 2}, {"00000001", "00000002"}},
      {"alternating accounts", alternating, "", {1, 1, 1, 1}, {"00000001", "00000002", "00000003", "00000004"}},
      {"two blocks", twoBlocks, "00000012", {3, 3}, {"00000013", "00000014"}},
      {"two treasuries", treasuries, "", {1, 1}, {"00000001", "00000002"}},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole table of cases. Without these deletes the vouchers of one case
    // would raise the first number of the next.
    Exec("delete from sb_fkjnxxb");
    Exec("delete from sb_dzjfpzdyjl");
    // Stores an earlier voucher of today as the highest one: its number ends in 00000012, so the
    // case expects to go on with 00000013.
    if (!c.highest.empty())
      Exec("insert into sb_dzjfpzdyjl (djxh, dysj, dycs, no, sign) values (?, ?, 1, ?, 'S')",
           {std::string(kUnit), Today("yyyy-mm-dd") + " 08:00:00", Today("yyyymmdd") + c.highest});
    Store(c.paid);
    opened.clear();
    boxes.clear();
    Open();
    ASSERT_EQ(form->grdMain->rowCount(), static_cast<int>(c.paid.size())) << c.name;
    PrintAll();
    EXPECT_EQ(Sizes(), c.sizes) << c.name;
    std::vector<std::string> numbers;
    for (const std::string& s : c.sequences) numbers.push_back(Today("yyyymmdd") + s);
    EXPECT_EQ(Numbers(), numbers) << c.name;
    EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information), std::vector<std::string>{"打印成功。"}) << c.name;
    EXPECT_EQ(opened.size(), c.sizes.size()) << c.name;
    // Printed lines are on a voucher now: the search again lists none.
    EXPECT_EQ(form->grdMain->rowCount(), 0) << c.name;
    // Open assigns a new form, and that would be built before the old one is destroyed. The reset
    // keeps the two from being alive together.
    form.reset();
  }
}

TEST_F(Dzjfpz, TheSearchTakesTheLastSixMonths) {
  Store({{"S1"}, {"S1"}, {"S2"}});
  Open();
  EXPECT_EQ(form->grdMain->rowCount(), 3);
  // Newest receipt number first: S2, then the block of S1's two lines.
  EXPECT_EQ(form->grdMain->rowSpan(0, 0), 1);
  // Column 0 is merged over a block, so one tick cell stands for both lines.
  EXPECT_EQ(form->grdMain->rowSpan(1, 0), 2);
  EXPECT_FALSE(form->btnPrint->Enabled());
  // The tick is set on the block's second line and read on its first, then removed through the
  // first: either line acts for the whole block.
  form->SetRowTicked(2, true);
  EXPECT_TRUE(form->Presenter().Ticked(1));
  EXPECT_FALSE(form->Presenter().Ticked(0));
  EXPECT_TRUE(form->btnPrint->Enabled());
  form->SetRowTicked(1, false);
  EXPECT_FALSE(form->btnPrint->Enabled());
  form->SetAllTicked(true);
  EXPECT_TRUE(form->Presenter().Ticked(0) && form->Presenter().Ticked(2));
  form->SetAllTicked(false);
  EXPECT_FALSE(form->btnPrint->Enabled());

  int y = 0, m = 0, d = 0;
  win::DecodeDate(win::Date(), y, m, d);
  auto monthsAgo = [&](int n) {
    // Counts months in one number so that going back crosses the year by itself. From February
    // 2026, 6 back: 2026 * 12 + 1 - 6 = 24307, which is 2025 with remainder 7, so August 2025. Day
    // 1 exists in every month, unlike today's day.
    int total = y * 12 + (m - 1) - n;
    return win::EncodeDate(total / 12, total % 12 + 1, 1);
  };
  struct Case {
    int startAgo;
    bool start;
    const char* error;  // "" accepted
  };
  // Six months back is still accepted and seven is not. -1 starts next month, after the end date
  // of today, and the last case leaves the start empty.
  const Case cases[] = {{7, true, "只能查询最近6个月以内的记录。"},
                        {6, true, ""},
                        {-1, true, "起始日期不能大于结束日期。"},
                        {0, false, "请选择起始日期"}};
  for (const Case& c : cases) {
    boxes.clear();
    // Set again in each round, so that only the start date decides the outcome.
    form->dtFkssqz->SetDate(win::Date());
    if (c.start)
      form->dtFkssqq->SetDate(monthsAgo(c.startAgo));
    else
      form->dtFkssqq->EditControl()->SetText("");
    form->btnQueryClick();
    const auto errors = BoxTexts(sorrel::TUIBoxKind::Error);
    if (*c.error)
      EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.startAgo;
    else
      EXPECT_TRUE(errors.empty()) << c.startAgo;
    // Three rows in every case: an accepted search finds the same lines, and a refused one leaves
    // the list as it was.
    EXPECT_EQ(form->grdMain->rowCount(), 3) << c.startAgo;
  }
}

TEST_F(Dzjfpz, TwoSealedVouchersArePrintedOpenedAndRecorded) {
  // Different receipt numbers form two blocks, hence two vouchers.
  Store({{"V1", "ACC1", "1320100000", "1234.50"}, {"V2", "ACC2", "1320100000", "20.00"}});
  Open();
  PrintAll();
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information), std::vector<std::string>{"打印成功。"});
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(Count("sb_dzjfpzdyjl"), 2);
  const auto& vouchers = form->Presenter().Vouchers();
  ASSERT_EQ(vouchers.size(), 2u);
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  for (size_t i = 0; i < 2; ++i) {
    const auto& v = vouchers[i];
    EXPECT_EQ(opened[i], v["pdfFile"].get<std::string>());
    const std::string pdf = ReadFile(opened[i]);
    // Searched in the raw bytes: a PDF treats what follows % as a comment, which does not appear
    // in the extracted text.
    EXPECT_NE(pdf.find("%simulated seal "), std::string::npos);
    // Computes the signature independently: the signed text at the fixture's fixed time, its
    // digest, then Base64. It matches only because the clock stands still between printing and
    // this line.
    const std::string sign = baseservice::EncodeBase64Text(funcs->Digest(
        SignText(v, win::FormatDateTime("yyyymmddhhnnsszzz", now))));
    EXPECT_EQ(v["sign"], sign);
    const std::string text = WithoutBlanks(PdfText(opened[i]));
    EXPECT_NE(text.find("No." + v["no"].get<std::string>()), std::string::npos) << text;
    EXPECT_NE(text.find("电子签名串："), std::string::npos) << text;
    EXPECT_NE(text.find(sign), std::string::npos) << text;
    EXPECT_NE(text.find("第1次打印"), std::string::npos) << text;
  }
  // Finds the voucher of V1 by its line, so the amount checks do not depend on the order of the
  // vouchers.
  const size_t v1 = vouchers[0]["list"][0]["dzsphm"] == "V1" ? 0 : 1;
  const std::string first = WithoutBlanks(PdfText(opened[v1]));
  // 1234.50 appears with a thousands separator and again in Chinese capital numerals, where the
  // zero cents are not named.
  EXPECT_NE(first.find("￥1,234.50"), std::string::npos) << first;
  EXPECT_NE(first.find("壹仟贰佰叁拾肆元伍角"), std::string::npos) << first;
}

TEST_F(Dzjfpz, RefusedSeals) {
  Store({{"R1", "ACC1"}, {"R2", "ACC2"}});
  Open();
  // An answer of NotReady does not count as a refusal: the first voucher is still expected to
  // succeed, and the error lands on the second.
  Peer().AddScript("0032", {TScriptKind::NotReady, 0});
  Peer().AddScript("0032", {TScriptKind::Error, 0, "ERROR", "E032", "签章失败"});
  PrintAll();
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information), std::vector<std::string>{"共打印2份，成功1份"});
  const auto& vouchers = form->Presenter().Vouchers();
  ASSERT_EQ(vouchers.size(), 2u);
  // Only the sealed voucher is opened, though the other one was built and numbered as well.
  EXPECT_EQ(opened, std::vector<std::string>{vouchers[0]["pdfFile"].get<std::string>()});
  const std::string errmsg = vouchers[1]["errmsg"].get<std::string>();
  EXPECT_NE(errmsg.find("签章失败"), std::string::npos) << errmsg;
  // The refusal is copied from the voucher to each of its lines.
  for (const auto& line : vouchers[1]["list"]) EXPECT_EQ(line["errmsg"], errmsg);
  // The refused voucher is not recorded, so its line stays printable and is the one row the new
  // search lists.
  EXPECT_EQ(Count("sb_dzjfpzdyjl"), 1);
  EXPECT_EQ(form->grdMain->rowCount(), 1);

  // Refused for all: no new search, nothing opened.
  opened.clear();
  boxes.clear();
  // One scripted error is enough, as a single line is left to print.
  Peer().AddScript("0032", {TScriptKind::Error, 0, "ERROR", "E032", "签章失败"});
  Exec("delete from sb_fkjnxxb where dzsphm = 'R2'");
  PrintAll();
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Error), std::vector<std::string>{"打印失败。"});
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(form->grdMain->rowCount(), 1);
  EXPECT_EQ(Count("sb_dzjfpzdyjl"), 1);
}

TEST_F(Dzjfpz, RecordsShowTheLinesAndPrintAgain) {
  Store({{"D1"}, {"D1"}});
  Open();
  PrintAll();
  ASSERT_EQ(Count("sb_dzjfpzdyjl"), 1);
  // Copied now, because the form and its presenter are destroyed before the records view opens.
  const std::string no = form->Presenter().Vouchers()[0]["no"].get<std::string>();
  const std::string sign = form->Presenter().Vouchers()[0]["sign"].get<std::string>();
  form.reset();
  opened.clear();

  records = std::make_unique<TFrmDzjfpzDyjl>(nullptr, "");
  records->resize(1100, 600);
  records->show();
  // The first search runs from a timer after creation, so the rows are not there at once.
  ASSERT_TRUE(WaitUntil([&] { return records->Searched(); }));
  ASSERT_EQ(records->grdMain->rowCount(), 1);
  EXPECT_EQ(records->grdMain->item(0, 0)->text().toStdString(), no);
  EXPECT_EQ(records->grdMain->item(0, 2)->text().toStdString(), "1");

  // The "操作" columns: links in the action colour with a hand pointer; the header reads
  // them as one cell; the query panel collapses and expands.
  EXPECT_TRUE(records->HandOver(0, 3));
  EXPECT_TRUE(records->HandOver(0, 4));
  EXPECT_FALSE(records->HandOver(0, 0));
  EXPECT_EQ(records->grdMain->item(0, 3)->text().toStdString(), "查看");
  EXPECT_EQ(records->grdMain->item(0, 4)->text().toStdString(), "重新打印");
  EXPECT_EQ(records->grdMain->item(0, 3)->foreground().color(), corvell::ColorToQColor(kActionColor));
  EXPECT_TRUE(records->grdMain->item(0, 3)->textAlignment() & Qt::AlignRight);
  EXPECT_NE(dynamic_cast<TDyjlHeader*>(records->grdMain->horizontalHeader()), nullptr);
  // With no border to the right of column 3, the two link cells look like one, as their header
  // does.
  EXPECT_FALSE(TDzjfpzDyjlPresenter::RightBorder(3));
  EXPECT_TRUE(TDzjfpzDyjlPresenter::RightBorder(4));
  records->lblExpandClick();
  EXPECT_FALSE(records->Expanded());
  EXPECT_EQ(records->lblExpand->text().toStdString(), "展开查询条件");
  // The collapsed height of the query panel; 126 below is the expanded one.
  EXPECT_EQ(records->pnlTop->height(), 55);
  records->lblExpandClick();
  EXPECT_EQ(records->pnlTop->height(), 126);

  // Print dates reversed.
  boxes.clear();
  records->dtDyrqq->SetDate(win::Date() + 1);
  records->dtDyrqz->SetDate(win::Date());
  records->btnSearchClick();
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Error), std::vector<std::string>{"开具日期起不能大于开具日期止。"});
  // Puts the reversed dates back, without which the next search would be refused again.
  records->btnResetClick();
  records->btnSearchClick();
  ASSERT_EQ(records->grdMain->rowCount(), 1);

  // "查看", then again after the lines were deleted: the kept lines.
  std::vector<int> shown;
  // Runs inside the click on "查看". Detail mode hides the tick column by giving it no width and
  // shows no query panel; reject() closes the dialog so that the click can return without a user.
  SetDetailShowHook([&](TFrmDzjfpzMx& dialog) {
    shown.push_back(dialog.View->grdMain->rowCount());
    EXPECT_TRUE(dialog.View->Presenter().DetailMode());
    EXPECT_EQ(dialog.View->grdMain->columnWidth(0), 0);
    EXPECT_FALSE(dialog.View->pnlQuery->isVisible());
    EXPECT_EQ(dialog.width(), 1150);
    dialog.reject();
  });
  records->grdMainClickCell(0, 3);
  Exec("delete from sb_fkjnxxb");
  records->grdMainClickCell(0, 3);
  // Two entries show that both clicks opened a dialog, and the second still had its two lines.
  EXPECT_EQ(shown, (std::vector<int>{2, 2}));

  // "重新打印" refused by the seal: count and date as before, the text shown.
  boxes.clear();
  // Used up by the first reprint, so the second one below is sealed normally.
  Peer().AddScript("0032", {TScriptKind::Error, 0, "ERROR", "E032", "签章失败"});
  const std::string dysj = records->grdMain->item(0, 1)->text().toStdString();
  records->grdMainClickCell(0, 4);
  ASSERT_EQ(BoxTexts(sorrel::TUIBoxKind::Error).size(), 1u);
  EXPECT_NE(BoxTexts(sorrel::TUIBoxKind::Error)[0].find("签章失败"), std::string::npos);
  // The presenter's record is checked too, not just the grid: a higher count left behind here
  // would make the next print the third.
  EXPECT_EQ(records->Presenter().Records()[0]["dycs"], 1);
  EXPECT_EQ(records->Presenter().Records()[0]["dysj"], dysj);
  EXPECT_TRUE(opened.empty());

  // "重新打印": the second print with the same number.
  records->grdMainClickCell(0, 4);
  // The paid lines were deleted above, so this print works from the lines kept with the record.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(records->grdMain->item(0, 2)->text().toStdString(), "2");
  EXPECT_EQ(records->grdMain->item(0, 1)->text().toStdString(), Today("yyyy-mm-dd"));
  const std::string text = WithoutBlanks(PdfText(opened[0]));
  EXPECT_NE(text.find("第2次打印"), std::string::npos) << text;
  EXPECT_NE(text.find("No." + no), std::string::npos) << text;
  // The signature is still that of the first print, although the print date and count have moved
  // on.
  EXPECT_NE(text.find(sign), std::string::npos) << text;
  // A single value of 2 means the existing record was updated and no second one added.
  EXPECT_EQ(Column("select dycs as v from sb_dzjfpzdyjl"), std::vector<std::string>{"2"});
}

}  // namespace
