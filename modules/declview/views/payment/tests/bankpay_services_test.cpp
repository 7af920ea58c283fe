// The online voucher payment and the voucher printer over the real services of the views'
// test bed: the preview's "缴款" with the merchant keys of the area's key file, the
// payer's record, the global bag, the area's switches and the host's serials; the printer
// with the installation's template, the insurance-item names and the office dictionary,
// exported to PDF from the preview.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QToolButton>

#include "brantle/keys.h"
#include "declview/testing/viewsbed.h"
#include "report/ReportView.h"
#include "sorrel/codec.h"
#include "views/payment/MerKey.h"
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

const auto* g_bed = AddViewsEnvironment([] {
  TBedOptions o;
  o.programName = "declview_bankpay_services_tests";
  return o;
}());

constexpr const char* kMerId = "898350273990001";
constexpr const char* kMerKeyText = "Kx7pQ2mZ";
constexpr const char* kPayPage = "https://pay.example.invalid/pay";
constexpr const char* kVoucherNo = "350204240300001234";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of the key in the address's query ("" when absent).
std::string QueryValue(const std::string& url, const std::string& key) {
  const std::string query = url.substr(url.find('?') + 1);
  std::istringstream in(query);
  std::string pair;
  while (std::getline(in, pair, '&'))
    if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
  return {};
}

class BankPayServices : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    ReleasePaymentObjects();
    SetYlPayOpener([this](const std::string& url) {
      opened.push_back(url);
      return openerAnswer;
    });
    SetPreviewPayHandler(&btnSdyljkClick);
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
    std::error_code ec;
    fs::remove(KeyFile(), ec);
    fs::remove_all(dir, ec);
    TViewsTest::TearDown();
  }

  fs::path KeyFile() const { return Bed().m7 / "AppComs/Difference/33/merKey.dat"; }
  void PutMerKeys(const json& entries) {
    std::string bytes = entries.dump(), key8;
    ASSERT_TRUE(sorrel::codec::DesKeyOfText(brantle::MerKeyPassPhrase(), key8));
    ASSERT_TRUE(sorrel::codec::DesEcbTransform(bytes, key8, true));
    fs::create_directories(KeyFile().parent_path());
    std::ofstream(KeyFile(), std::ios::binary) << bytes;
  }
  void OnlineRegion(const std::string& yldz = kPayPage) {
    SetSwitches({{"sdmsylzf", "Y"}, {"merId", kMerId}, {"yldz", yldz}});
    PutMerKeys(json::array({{{"merId", kMerId}, {"key", kMerKeyText}}}));
  }

  // Shows a one-page preview as a fresh voucher's and presses "缴款" once.
  void PressPay() {
    SetGlobalBoolean("yhdjkpzdy", true);
    SetGlobalBoolean("clickYljk", false);
    SetGlobalText("dzsphm", kVoucherNo);
    TfrxReport report;
    ASSERT_TRUE(report.LoadFromText(
        R"(<R><TfrxReportPage Name="P"><TfrxHeader Name="H" Height="30"><M Name="m" Text="凭证"/></TfrxHeader></TfrxReportPage></R>)"));
    payVisible = false;
    closedByPay = false;
    SetPreviewShowHook([this](TfrxPreviewForm& f) {
      payVisible = !f.btnSdyljk->isHidden();
      f.btnSdyljk->click();
      closedByPay = !f.isVisible();
      if (!closedByPay) f.reject();
    });
    EXPECT_TRUE(ShowReport(report));
    SetGlobalBoolean("yhdjkpzdy", false);
  }

  std::vector<std::string> PdfTexts(const fs::path& pdf) {
    const fs::path txt = dir / "text.txt";
    int code = -1;
    const win::DWORD pid = win::CreateProcess("/usr/bin/pdftotext", {"-enc", "UTF-8", pdf.string(), txt.string()});
    if (pid == 0 || !win::WaitForProcess(pid, 120000, code) || code != 0) return {};
    std::vector<std::string> pages;
    std::string page;
    for (char c : ReadFile(txt)) {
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
  const std::string req = QueryValue(url, "reqMsgId");
  EXPECT_EQ(req.size(), 32u);
  EXPECT_EQ(req.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << req;
  TYlPayValues v;
  v.payerRegistrationCode = kNsrsbh;
  v.payableVoucherNo = kVoucherNo;
  v.taxAuthorityCode = QueryValue(url, "taxAuthorityCode");
  v.merId = kMerId;
  v.reqMsgId = req;
  v.timestamp = "20240315090507";
  EXPECT_EQ(QueryValue(url, "sign"), MakeYlSign(v.InOrder(), kMerKeyText));
  EXPECT_TRUE(GlobalBoolean("clickYljk", false));
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Error).empty());
}

TEST_F(BankPayServices, NoKeyOrNoPageLeavesThePreviewOpen) {
  struct TCase {
    const char* name;
    const char* merIdOfFile;
    const char* yldz;
    size_t opens;
    const char* error;
  };
  for (const TCase& c : {TCase{"no key for merId", "898350273990009", kPayPage, 0, kSignFailed},
                         TCase{"empty yldz", kMerId, "", 1, kOpenFailed}}) {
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
  SetAreaCode("44");
  EXPECT_EQ(GetMerKey().Count(), 0);
  EXPECT_EQ(GetMerKey().GetKey("1"), "");
}

TEST_F(BankPayServices, VouchersPrintOnePageEachFromTheInstalledTemplate) {
  auto line = [](const std::string& no, const std::string& sjje, int item) {
    return json{{"dzsphm", no},   {"zsjgDm", kOfficeA}, {"jkqx", "2024-03-31"}, {"sjje", sjje},
                {"zsxmDm", kItemsA[item].zsxmDm}, {"zspmDm", kItemsA[item].zspmDm}};
  };
  const json lines = json::array({line("B0001", "100.00", 0), line("A0001", "20", 1), line("B0001", "200.50", 1),
                                  line("C0001", "1", 0)});
  const fs::path pdf = dir / "vouchers.pdf";
  bool exported = false;
  SetPreviewShowHook([&](TfrxPreviewForm& f) {
    exported = ExportToPdf(GetYhjkdPrint().Report(), pdf.string());
    f.reject();
  });
  ASSERT_TRUE(GetYhjkdPrint().PrintJkpz(lines.dump())) << GetYhjkdPrint().GetErrorMsg();
  ASSERT_TRUE(exported);
  const std::vector<std::string> pages = PdfTexts(pdf);
  ASSERT_EQ(pages.size(), 3u);
  TYhjkdPrintServicesEnv names;
  const std::string item0 = names.CbxmMc({kItemsA[0].zsxmDm});
  const std::string sub1 = names.CbxmMc({kItemsA[1].zsxmDm, kItemsA[1].zspmDm});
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
  for (const auto& e : fs::directory_iterator(Bed().m7 / "TEMP"))
    EXPECT_NE(e.path().extension(), ".fr3") << e.path();
}

}  // namespace
