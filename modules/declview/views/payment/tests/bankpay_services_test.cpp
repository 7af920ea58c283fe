// The online voucher payment, the voucher printer and the bank-side vouchers view over the
// real services of the views'
// test bed: the preview's "缴款" with the merchant keys of the area's key file, the
// payer's record, the global bag, the area's switches and the host's serials; the printer
// with the installation's template, the insurance-item names and the office dictionary,
// exported to PDF from the preview.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "brantle/keys.h"
#include "declview/testing/viewsbed.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/dateedit/DateEdit.h"
#include "report/ReportView.h"
#include "sorrel/codec.h"
#include "views/payment/FrmYhjkpzMx.h"
#include "views/payment/MerKey.h"
#include "views/payment/PaymentDialogs.h"
#include "views/payment/ViewBankPayment.h"
#include "views/payment/PaymentEnv.h"
#include "views/payment/YhjkdPrint.h"
#include "views/payment/YlPay.h"
#include "views/payment/YlPayButton.h"
#include "win/process.h"

namespace {

namespace fs = std::filesystem;
using namespace dunmere;
using namespace dunmere::payment;
using namespace dunmere::testing;
using nlohmann::json;

// The bed is registered by the initializer of a namespace-scope pointer, so it is in place before
// main runs and no test has to ask for it.
const auto* g_bed = AddViewsEnvironment([] {
  TBedOptions o;
  o.programName = "declview_bankpay_services_tests";
  return o;
}());

constexpr const char* kMerId = "898350273990001";
constexpr const char* kMerKeyText = "Kx7pQ2mZ";
constexpr const char* kPayPage = "https://pay.example.invalid/pay";
constexpr const char* kVoucherNo = "350204240300001234";

// Reads the bytes unchanged. A file that cannot be opened gives "", which PdfTexts turns into an
// empty page list.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of the key in the address's query ("" when absent).
std::string QueryValue(const std::string& url, const std::string& key) {
  // Without a '?' find returns npos, and npos + 1 wraps to 0, so the whole address is then
  // searched as a query. The value comes back as it stands in the address, with no
  // percent-decoding.
  const std::string query = url.substr(url.find('?') + 1);
  std::istringstream in(query);
  std::string pair;
  // The '=' belongs to the compared prefix, so "merId" does not match a pair such as "merIdX=1".
  // The first matching pair wins.
  while (std::getline(in, pair, '&'))
    if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
  return {};
}

// The opener, the pay handler, the preview hook and the clock are set through free functions and
// outlive a test, so TearDown puts each of them back. The payment objects are released at both
// ends, so keys loaded by one test do not reach the next.
class BankPayServices : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    ReleasePaymentObjects();
    // The lambda holds this, so it must be removed before the fixture is destroyed. It records the
    // address and starts no browser.
    SetYlPayOpener([this](const std::string& url) {
      opened.push_back(url);
      return openerAnswer;
    });
    SetPreviewPayHandler(&btnSdyljkClick);
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/bankpay_services_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    SetPreviewShowHook(nullptr);
    SetPreviewPayHandler(nullptr);
    SetYlPayOpener(nullptr);
    SetPaymentClock({});
    ReleasePaymentObjects();
    // With an error_code a failed removal does not throw out of TearDown, and the base class still
    // gets its turn.
    std::error_code ec;
    fs::remove(KeyFile(), ec);
    fs::remove_all(dir, ec);
    TViewsTest::TearDown();
  }

  fs::path KeyFile() const { return Bed().m7 / "AppComs/Difference/33/merKey.dat"; }
  // The entries are dumped as JSON, encrypted in place with the DES key made from the pass phrase,
  // and written over the previous file. A failed ASSERT leaves this helper, not the calling test.
  void PutMerKeys(const json& entries) {
    std::string bytes = entries.dump(), key8;
    ASSERT_TRUE(sorrel::codec::DesKeyOfText(brantle::MerKeyPassPhrase(), key8));
    ASSERT_TRUE(sorrel::codec::DesEcbTransform(bytes, key8, true));
    fs::create_directories(KeyFile().parent_path());
    std::ofstream(KeyFile(), std::ios::binary) << bytes;
  }
  // The merId switch and the merId in the key file must agree, because the key for signing is
  // looked up by that number. NoKeyOrNoPageLeavesThePreviewOpen breaks the match on purpose.
  void OnlineRegion(const std::string& yldz = kPayPage) {
    SetSwitches({{"sdmsylzf", "Y"}, {"merId", kMerId}, {"yldz", yldz}});
    PutMerKeys(json::array({{{"merId", kMerId}, {"key", kMerKeyText}}}));
  }

  // Shows a one-page preview as a fresh voucher's and presses "缴款" once.
  void PressPay() {
    // The globals are set before the preview is shown, since the button's handler takes the
    // voucher number from them. Putting clickYljk back to false means that a true found afterwards
    // comes from this press.
    SetGlobalBoolean("yhdjkpzdy", true);
    SetGlobalBoolean("clickYljk", false);
    SetGlobalText("dzsphm", kVoucherNo);
    TfrxReport report;
    ASSERT_TRUE(report.LoadFromText(
        R"(<R><TfrxReportPage Name="P"><TfrxHeader Name="H" Height="30"><M Name="m" Text="凭证"/></TfrxHeader></TfrxReportPage></R>)"));
    payVisible = false;
    closedByPay = false;
    // The hook presses the button and then looks at whether the form is still visible. If the
    // payment did not close the form, the hook rejects it, so that ShowReport can return.
    SetPreviewShowHook([this](TfrxPreviewForm& f) {
      payVisible = !f.btnSdyljk->isHidden();
      f.btnSdyljk->click();
      closedByPay = !f.isVisible();
      if (!closedByPay) f.reject();
    });
    // EXPECT and not ASSERT, so the flag below is lowered even when the preview fails.
    EXPECT_TRUE(ShowReport(report));
    SetGlobalBoolean("yhdjkpzdy", false);
  }

  // Runs pdftotext and cuts its output into pages. A process that does not start, does not end in
  // time or ends with an error gives an empty list, so the caller's page count check fails.
  std::vector<std::string> PdfTexts(const fs::path& pdf) {
    const fs::path txt = dir / "text.txt";
    int code = -1;
    const win::DWORD pid = win::CreateProcess("/usr/bin/pdftotext", {"-enc", "UTF-8", pdf.string(), txt.string()});
    if (pid == 0 || !win::WaitForProcess(pid, 120000, code) || code != 0) return {};
    std::vector<std::string> pages;
    std::string page;
    for (char c : ReadFile(txt)) {
      // pdftotext ends each page with a form feed, so three pages give three entries and nothing
      // is left over after the last one. Cutting by bytes is fine for UTF-8, where this byte does
      // not occur inside a longer character.
      if (c == '\f') {
        pages.push_back(page);
        page.clear();
      } else {
        page += c;
      }
    }
    return pages;
  }

  fs::path dir;
  std::vector<std::string> opened;
  bool openerAnswer = true;
  bool payVisible = false;
  bool closedByPay = false;
};

TEST_F(BankPayServices, PayOpensTheSignedPageAndClosesThePreview) {
  OnlineRegion();
  // A fixed clock makes the timestamp exact: 2024-03-15 09:05:07 becomes 20240315090507, with each
  // part padded by zeros.
  SetPaymentClock([] { return win::EncodeDateTime(2024, 3, 15, 9, 5, 7, 0); });
  PressPay();
  EXPECT_TRUE(payVisible);
  EXPECT_TRUE(closedByPay);
  ASSERT_EQ(opened.size(), 1u);
  const std::string& url = opened[0];
  EXPECT_EQ(url.rfind(std::string(kPayPage) + "?payerRegistrationCode=", 0), 0u) << url;
  EXPECT_EQ(QueryValue(url, "payerRegistrationCode"), kNsrsbh);
  EXPECT_EQ(QueryValue(url, "payableVoucherNo"), kVoucherNo);
  EXPECT_EQ(QueryValue(url, "merId"), kMerId);
  EXPECT_EQ(QueryValue(url, "timestamp"), "20240315090507");
  // The request number is not known beforehand, so its form is checked, 32 hex digits, and its
  // value is taken over into the signature below.
  const std::string req = QueryValue(url, "reqMsgId");
  EXPECT_EQ(req.size(), 32u);
  EXPECT_EQ(req.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << req;
  // The signature is computed a second time from the values in the address and the plain merchant
  // key. It matches only if the page was signed over the same values, in the order InOrder gives.
  // The office code is copied from the address, so here it is checked through the signature alone.
  TYlPayValues v;
  v.payerRegistrationCode = kNsrsbh;
  v.payableVoucherNo = kVoucherNo;
  v.taxAuthorityCode = QueryValue(url, "taxAuthorityCode");
  v.merId = kMerId;
  v.reqMsgId = req;
  v.timestamp = "20240315090507";
  EXPECT_EQ(QueryValue(url, "sign"), MakeYlSign(v.InOrder(), kMerKeyText));
  // The default is false, so a flag that was not set fails the check.
  EXPECT_TRUE(GlobalBoolean("clickYljk", false));
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Error).empty());
}

TEST_F(BankPayServices, NoKeyOrNoPageLeavesThePreviewOpen) {
  // In the first case the file holds a key for another merchant, so signing fails and the opener
  // is not reached (0 opens). In the second the key is found but the page is empty, so the opener
  // is called once and refuses.
  struct TCase {
    const char* name;
    const char* merIdOfFile;
    const char* yldz;
    size_t opens;
    const char* error;
  };
  for (const TCase& c : {TCase{"no key for merId", "898350273990009", kPayPage, 0, kSignFailed},
                         TCase{"empty yldz", kMerId, "", 1, kOpenFailed}}) {
    // Keys stay loaded until the objects are released, so without this the second case would still
    // work with the first case's file. The boxes are emptied because the error list is compared as
    // a whole.
    ReleasePaymentObjects();
    boxes.clear();
    opened.clear();
    SetSwitches({{"sdmsylzf", "Y"}, {"merId", kMerId}, {"yldz", c.yldz}});
    PutMerKeys(json::array({{{"merId", c.merIdOfFile}, {"key", kMerKeyText}}}));
    SetYlPayOpener([this](const std::string& url) {
      opened.push_back(url);
      return OpenInBrowser(url);  // the default refuses an address that is no web page
    });
    PressPay();
    EXPECT_FALSE(closedByPay) << c.name;
    EXPECT_EQ(opened.size(), c.opens) << c.name;
    EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Error), std::vector<std::string>{c.error}) << c.name;
    // The default is true here, so a missing flag fails as well as a raised one.
    EXPECT_FALSE(GlobalBoolean("clickYljk", true)) << c.name;
  }
}

TEST_F(BankPayServices, KeysLoadOncePerProcessFromTheAreaFile) {
  PutMerKeys(json::array({{{"merId", "1"}, {"key", "a"}}, {{"merId", "2"}, {"key", "b"}}}));
  EXPECT_EQ(GetMerKey().GetKey("1"), "a");
  EXPECT_EQ(GetMerKey().GetKey("2"), "b");
  PutMerKeys(json::array({{{"merId", "1"}, {"key", "changed"}}}));
  EXPECT_EQ(GetMerKey().GetKey("1"), "a");  // until the module loads again
  ReleasePaymentObjects();
  EXPECT_EQ(GetMerKey().GetKey("1"), "changed");
  ReleasePaymentObjects();
  // The key file lies in the folder of area 33, so area 44 has none, which gives a count of 0 and
  // an empty key, not an error. The release before it matters: keys already loaded would still
  // answer.
  SetAreaCode("44");
  EXPECT_EQ(GetMerKey().Count(), 0);
  EXPECT_EQ(GetMerKey().GetKey("1"), "");
}

TEST_F(BankPayServices, VouchersPrintOnePageEachFromTheInstalledTemplate) {
  auto line = [](const std::string& no, const std::string& sjje, int item) {
    return json{{"dzsphm", no},   {"zsjgDm", kOfficeA}, {"jkqx", "2024-03-31"}, {"sjje", sjje},
                {"zsxmDm", kItemsA[item].zsxmDm}, {"zspmDm", kItemsA[item].zspmDm}};
  };
  // The two B0001 lines are apart on purpose. Lines are gathered by number and pages follow the
  // first appearance, so four lines give the pages B0001, A0001, C0001, and the first one totals
  // 100.00 + 200.50 = 300.50.
  const json lines = json::array({line("B0001", "100.00", 0), line("A0001", "20", 1), line("B0001", "200.50", 1),
                                  line("C0001", "1", 0)});
  const fs::path pdf = dir / "vouchers.pdf";
  bool exported = false;
  // The export runs while the preview is open, and the reject then lets PrintJkpz return.
  SetPreviewShowHook([&](TfrxPreviewForm& f) {
    exported = ExportToPdf(GetYhjkdPrint().Report(), pdf.string());
    f.reject();
  });
  ASSERT_TRUE(GetYhjkdPrint().PrintJkpz(lines.dump())) << GetYhjkdPrint().GetErrorMsg();
  ASSERT_TRUE(exported);
  const std::vector<std::string> pages = PdfTexts(pdf);
  ASSERT_EQ(pages.size(), 3u);
  TYhjkdPrintServicesEnv names;
  // One code asks for the name of the item, two codes for the name of the sub-item under it.
  const std::string item0 = names.CbxmMc({kItemsA[0].zsxmDm});
  const std::string sub1 = names.CbxmMc({kItemsA[1].zsxmDm, kItemsA[1].zspmDm});
  // An empty name would be found in every page text, so the searches below prove something only
  // when the dictionary really gave names.
  ASSERT_FALSE(item0.empty());
  ASSERT_FALSE(sub1.empty());
  // The company's number as the host gives it (the bed's host gives none).
  for (const std::string& t : {std::string("B0001"), std::string("金额合计(小写)：300.50"),
                               std::string("金额合计(大写)：叁佰元伍角"), std::string(kOfficeAName), item0, sub1,
                               names.CompanyNsrsbh(), std::string("2024-03-31")})
    EXPECT_NE(pages[0].find(t), std::string::npos) << t << "\n" << pages[0];
  EXPECT_NE(pages[1].find("A0001"), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find("金额合计(小写)：20.00"), std::string::npos) << pages[1];
  EXPECT_NE(pages[2].find("C0001"), std::string::npos) << pages[2];
  EXPECT_NE(pages[2].find(kOfficeAName), std::string::npos) << pages[2];
  EXPECT_EQ(pages[2].find("B0001"), std::string::npos);
  // No .fr3 file may remain in TEMP after printing. The directory itself must exist, since the
  // iterator throws otherwise.
  for (const auto& e : fs::directory_iterator(Bed().m7 / "TEMP"))
    EXPECT_NE(e.path().extension(), ".fr3") << e.path();
}

// ---- The view over the real services ----

std::string S(const QString& s) { return s.toStdString(); }
std::string GlobalText(const std::string& name) { return TYlPayServicesEnv().GlobalText(name, ""); }

// Runs the action on the modal dialog of type T as soon as its loop runs.
template <class T>
void WhenShown(std::function<void(T&)> action) {
  // The dialog's own loop blocks the caller, so a timer polls from inside that loop. Call this
  // before the action that opens the dialog. Another modal dialog is passed over and polling goes
  // on. Whatever the action captures by reference must live until it has run.
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before the action, which may run events itself and would otherwise be entered again.
    // deleteLater is used because the timer is still emitting its signal.
    timer->stop();
    timer->deleteLater();
    action(*dialog);
  });
  timer->start();
}

// Works on real rows of sb_fkjnxxb: a test adds lines, opens the form, acts on the grid and then
// reads the state back from the table.
class BankPaymentView : public BankPayServices {
 protected:
  // The amount is bound twice, as qfje and as sjje. Lines differ in number, states, amount and
  // print time, while item, office and due date are the same. The date search works on dysj.
  void AddLine(const std::string& dzsphm, const std::string& yzpzxh, int jkzt, int dyzt, double sjje,
               const std::string& dysj = "2024-03-15 10:00:00") {
    Exec("insert into sb_fkjnxxb (djxh, yzpzxh, yzpzmxxh, zsxmDm, zspmDm, qfje, zsjgDm, jkqx, jkzt, sjje, dyzt, "
         "dysj, dzsphm, jkfs, skssqq, skssqz) values (?, ?, '1', ?, ?, ?, ?, '2024-03-31', ?, ?, ?, ?, ?, 3, "
         "'2024-02-01', '2024-02-29')",
         {std::string(kUnit), yzpzxh, std::string(kItemsA[0].zsxmDm), std::string(kItemsA[0].zspmDm), sjje,
          std::string(kOfficeA), int64_t{jkzt}, sjje, int64_t{dyzt}, dysj, dzsphm});
  }
  // A missing row gives -1, which cannot be taken for the state 0 of an unpaid voucher.
  int JkztOf(const std::string& yzpzxh) {
    const auto v = Column("select jkzt as v from sb_fkjnxxb where yzpzxh = ?", {yzpzxh});
    return v.empty() ? -1 : std::stoi(v[0]);
  }
  // Lines and switches have to be in place before this call, because the form loads its first
  // page, and asks for results, while it opens. The wait ends when that page is current.
  TFrmBankPayment& Open() {
    form = std::make_unique<TFrmBankPayment>(nullptr, "");
    form->resize(1100, 600);
    form->show();
    EXPECT_TRUE(WaitUntil([&] { return form->CurrentPage == 1; }));
    return *form;
  }
  // The cell must exist. RowOf gives -1 for an unknown number, and that must not be passed on to
  // here.
  std::string Cell(int r, int c) { return form->grdMain->item(r, c)->text().toStdString(); }
  int RowOf(const std::string& dzsphm) {
    for (int r = 0; r < form->grdMain->rowCount(); ++r)
      if (Cell(r, 0) == dzsphm) return r;
    return -1;
  }
  // The "0017" requests (not their polls) with their yzpzxh, in order.
  std::vector<std::string> DeductionQueries() {
    std::vector<std::string> out;
    for (const auto& r : Peer().Received()) {
      std::string code;
      bool poll = false;
      if (!Peer().RouteOf(r.path, code, poll) || code != "0017" || poll) continue;
      // Parsing does not throw. A body that is no object is listed as "?", so it shows up in the
      // comparison and is not silently lost.
      const json body = json::parse(r.plainBody, nullptr, false);
      out.push_back(body.is_object() ? body.value("yzpzxh", "") : "?");
    }
    return out;
  }
  void TearDown() override {
    // The form goes first, while the payment objects and the bed it works with still exist.
    form.reset();
    BankPayServices::TearDown();
  }
  std::unique_ptr<TFrmBankPayment> form;
};

TEST_F(BankPaymentView, ResultQueryAsksEachWaitingVoucherOnce) {
  SetSwitches({{"sfktKkjgCx", "Y"}});
  AddLine("V0", "Y0", 0, 1, 10);
  AddLine("V1", "Y1", 1, 1, 20);
  AddLine("V2", "Y2", 2, 1, 30);
  AddLine("V3", "Y3", 3, 1, 40);
  using sim::authority::TCodeScript;
  using sim::authority::TScriptKind;
  // The scripts are used up in the order of the requests, so Y0 gets the first, Y1 the error and
  // Y2 the third. They must be queued before Open. A wjkje of 0 means nothing is left to pay, and
  // Y0 moves to state 3. Y3 is already in that state and is not asked.
  Peer().AddScript("0017", TCodeScript{TScriptKind::Data, 0, "", "", R"({"wjkje":0,"yjkje":10})"});
  Peer().AddScript("0017", TCodeScript{TScriptKind::Error, 0, "ERROR", "E100", "查询失败"});
  Peer().AddScript("0017", TCodeScript{TScriptKind::Data, 0, "", "", R"({"yjkje":10})"});
  auto& f = Open();
  EXPECT_EQ(DeductionQueries(), (std::vector<std::string>{"Y0", "Y1", "Y2"}));
  EXPECT_EQ(JkztOf("Y0"), 3);
  EXPECT_EQ(JkztOf("Y1"), 1);  // failed query: skipped
  EXPECT_EQ(JkztOf("Y2"), 2);  // no wjkje: skipped
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Error).empty());
  ASSERT_EQ(f.grdMain->rowCount(), 4);
  EXPECT_EQ(f.grdMain->columnWidth(kColPayState), 70);
  EXPECT_EQ(Cell(RowOf("V0"), kColPayState), "缴款成功");
  EXPECT_EQ(Cell(RowOf("V1"), kColPayState), "处理中");
  EXPECT_EQ(S(f.lblPageRecCount->text()), "共4条记录");
}

TEST_F(BankPaymentView, SearchDetailAndFailingLines) {
  AddLine("V0", "Y0", 0, 1, 1234.5, "2024-03-15 10:00:00");
  AddLine("V1", "Y1", 0, 1, 20, "2024-04-02 10:00:00");
  auto& f = Open();
  ASSERT_EQ(f.grdMain->rowCount(), 2);
  // Without the result query switch the state column has no width; with it the column is 70 wide,
  // as in the test above.
  EXPECT_EQ(f.grdMain->columnWidth(kColPayState), 0);
  EXPECT_EQ(Cell(RowOf("V0"), 2), "1,234.50");
  EXPECT_EQ(Cell(RowOf("V0"), 1), "2024-03-15");
  EXPECT_EQ(Cell(RowOf("V0"), kColAction), "重新打印");

  // A start of 1 April drops V0, printed on 15 March, and keeps V1, printed on 2 April. An end of
  // 1 March then lies before the start and brings the error.
  f.dtKjrqq->SetDate(win::EncodeDate(2024, 4, 1));
  f.btnSearchClick();
  ASSERT_EQ(f.grdMain->rowCount(), 1);
  EXPECT_EQ(Cell(0, 0), "V1");
  f.dtKjrqz->SetDate(win::EncodeDate(2024, 3, 1));
  f.btnSearchClick();
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Error), std::vector<std::string>{kDatesReversed});
  f.btnResetClick();
  f.btnSearchClick();
  ASSERT_EQ(f.grdMain->rowCount(), 2);

  bool seen = false;
  // Armed before the click, which does not return until the dialog is closed; the reject at the
  // end closes it.
  WhenShown<TFrmYhjkpzMx>([&](TFrmYhjkpzMx& d) {
    seen = true;
    EXPECT_EQ(d.grdMain->rowCount(), 1);
    EXPECT_EQ(d.grdMain->item(0, 0)->text().toStdString(), "1,234.50");
    EXPECT_EQ(d.grdMain->item(0, 6)->text().toStdString(), "Y0");
    EXPECT_FALSE(d.grdMain->item(0, 4)->text().isEmpty());
    d.reject();
  });
  f.grdMainClickCell(RowOf("V0"), kColDetail);
  EXPECT_TRUE(seen);

  // A store that cannot be read: the service's text.
  boxes.clear();
  // With the table renamed the next read fails, while RowOf still works because it looks at rows
  // already in the grid. The name is put back before the ASSERT, which could otherwise leave the
  // table missing.
  Exec("alter table sb_fkjnxxb rename to sb_fkjnxxb_gone");
  f.grdMainClickCell(RowOf("V0"), kColDetail);
  Exec("alter table sb_fkjnxxb_gone rename to sb_fkjnxxb");
  ASSERT_EQ(BoxTexts(sorrel::TUIBoxKind::Error).size(), 1u);
  EXPECT_FALSE(BoxTexts(sorrel::TUIBoxKind::Error)[0].empty());
}

TEST_F(BankPaymentView, OnlinePayMarksTheVoucherAfterTheAnswer) {
  OnlineRegion();
  AddLine("V0", "Y0", 0, 1, 100);
  auto& f = Open();
  ASSERT_EQ(Cell(0, kColAction), "缴费");
  bool flagWhileShown = false;
  SetPreviewShowHook([&](TfrxPreviewForm& p) {
    // The print flag must be up while the preview is shown and down again once the click returns,
    // so it is read inside the hook and again afterwards.
    flagWhileShown = GlobalBoolean("yhdjkpzdy", false);
    EXPECT_FALSE(p.btnSdyljk->isHidden());
    EXPECT_EQ(GlobalText("dzsphm"), "V0");
    p.btnSdyljk->click();
    if (p.isVisible()) p.reject();
  });
  // Pressing the success button answers the question asked after the preview. Without the result
  // query switch that answer alone moves the voucher from state 0 to 3.
  WhenShown<TFrmYljkcgqr>([](TFrmYljkcgqr& d) { d.btnSuccess->Click(); });
  f.grdMainClickCell(0, kColAction);
  EXPECT_TRUE(flagWhileShown);
  EXPECT_FALSE(GlobalBoolean("yhdjkpzdy", true));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(QueryValue(opened[0], "payableVoucherNo"), "V0");
  EXPECT_EQ(JkztOf("Y0"), 3);
  EXPECT_EQ(Cell(0, kColAction), "缴款成功");  // the page was read again
}

TEST_F(BankPaymentView, OnlinePayWithResultQueryWaitsForTheResult) {
  OnlineRegion();
  SetSwitches({{"sdmsylzf", "Y"}, {"merId", kMerId}, {"yldz", kPayPage}, {"sfktKkjgCx", "Y"}});
  AddLine("V0", "Y0", 0, 1, 100);
  auto& f = Open();
  // No answer is prepared for a question dialog: with sfktKkjgCx on, the voucher goes to state 1
  // and its result is left to the later query.
  SetPreviewShowHook([&](TfrxPreviewForm& p) {
    p.btnSdyljk->click();
    if (p.isVisible()) p.reject();
  });
  f.grdMainClickCell(0, kColAction);
  EXPECT_EQ(JkztOf("Y0"), 1);
  EXPECT_EQ(Cell(0, kColAction), "处理中");
  Peer().ClearReceived();
  f.grdMainClickCell(0, kColAction);  // "处理中": nothing happens
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(BankPaymentView, MissingTemplateIsShownAndNothingIsAsked) {
  OnlineRegion();
  AddLine("V0", "Y0", 0, 1, 100);
  const fs::path tpl = Bed().m7 / "Templates/print/银行端缴税凭证.fr3";
  const fs::path aside = dir / "aside.fr3";
  // The template is moved after the path of its return is known and moved back before the checks,
  // so a failed ASSERT does not take it from other tests. A rename works within one file system,
  // so the bed and the temporary folder must share one.
  fs::rename(tpl, aside);
  auto& f = Open();
  f.grdMainClickCell(0, kColAction);
  fs::rename(aside, tpl);
  const auto errors = BoxTexts(sorrel::TUIBoxKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  // The text ends with the path of the template, so just its beginning is compared.
  EXPECT_EQ(errors[0].rfind("找不到打印模板：", 0), 0u) << errors[0];
  EXPECT_FALSE(GlobalBoolean("yhdjkpzdy", true));
  EXPECT_EQ(JkztOf("Y0"), 0);
}

}  // namespace
