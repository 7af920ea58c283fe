// The online payment view over the real services of the views' test bed: the arrears of
// two vouchers and a lone line from the authority peer, the security check with the
// seed's declaration password, the method dialog and the confirmation acted on while
// their modal loops run, and the payment by agreement, its refusal and its timeout with
// the result fetched at the next load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

#include "controls/buttons/QMXRadioButton.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/QMXEdit.h"
#include "declview/testing/viewsbed.h"
#include "views/onlinepay/FrmJkfsXz.h"
#include "views/onlinepay/ViewOnlinePayment.h"
#include "report/ReportView.h"
#include "views/payment/PaymentDialogs.h"
#include "views/payment/YlPayButton.h"

namespace {

using namespace dunmere;
using namespace dunmere::onlinepay;
using namespace dunmere::testing;
using ::testing::ElementsAre;
using nlohmann::json;

// The arrears: voucher ...0101 of two lines, voucher ...0102 of two lines and the lone
// voucher ...0103, all at the unit's own office.
void Arrears(json& seed) {
  auto line = [&](const char* yzpzxh, const char* mxxh, const char* zsuuid, const char* qfje, const char* zsxm,
                  const char* zspm) {
    seed["arrears"].push_back(json{{"yzpzxh", yzpzxh}, {"yzpzmxxh", mxxh}, {"zsuuid", zsuuid}, {"qfje", qfje},
                                   {"jkqx", "2026-12-15"}, {"hsjg", "32010000"}, {"sbbm", ""},
                                   {"sbjbjgDm", "32010000"}, {"skssqq", "2026-11-01"}, {"skssqz", "2026-11-30"},
                                   {"zsxmDm", zsxm}, {"zspmDm", zspm}, {"zszmDm", std::string(zspm, 6) + "001"},
                                   {"yskmDm", "1020101"}, {"ysfpblDm", "01"}, {"yjjcDm", "1"},
                                   {"skgkDm", "3201000000"}, {"zsjgDm", "13201000100"}});
  };
  seed["arrears"] = json::array();
  line("10013200000000000101", "1", "Q0000000000000000001", "1440.00", "10212", "102121000");
  line("10013200000000000101", "2", "Q0000000000000000002", "380.00", "10213", "102131000");
  line("10013200000000000102", "1", "Q0000000000000000003", "100.10", "10212", "102121000");
  line("10013200000000000102", "2", "Q0000000000000000004", "200.20", "10213", "102131000");
  line("10013200000000000103", "1", "Q0000000000000000005", "0.05", "10212", "102121000");
}

const auto* g_bed = AddViewsEnvironment([] {
  TBedOptions o;
  o.programName = "declview_onlinepay_services_tests";
  o.editSeed = &Arrears;
  return o;
}());

constexpr const char* kPassword = "123456";

// Acts on the modal dialogs in turn as their loops run: each step takes the active modal
// widget and answers true when it acted on it (the action itself runs queued, outside the
// polling timer, so nested dialogs are reached too).
class TDialogScript {
 public:
  using TStep = std::function<bool(QWidget*)>;
  TDialogScript() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  void Add(TStep step) { steps_.push_back({std::move(step), false}); }
  // A step that may act on the dialog the step before acted on (it stayed open).
  void AddAgain(TStep step) { steps_.push_back({std::move(step), true}); }
  bool Done() const { return steps_.empty(); }

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || steps_.empty() || (w == last_ && !steps_.front().again)) return;
    if (steps_.front().step(w)) {
      steps_.pop_front();
      last_ = w;
    }
  }
  QTimer timer_;
  struct TEntry {
    TStep step;
    bool again;
  };
  std::deque<TEntry> steps_;
  QWidget* last_ = nullptr;
};

template <class T>
TDialogScript::TStep On(std::function<void(T&)> action) {
  return [action](QWidget* w) {
    auto* d = dynamic_cast<T*>(w);
    if (!d) return false;
    QTimer::singleShot(0, d, [d, action] { action(*d); });
    return true;
  };
}

class OnlinePayServices : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    Exec("DELETE FROM sb_jkcslsb");
    Exec("DELETE FROM sb_fkjnxxb");
  }
  void TearDown() override {
    form.reset();
    SetPreviewShowHook(nullptr);
    payment::ReleasePaymentObjects();
    TViewsTest::TearDown();
  }

  TFrmOnlinePayment& Open() {
    form = std::make_unique<TFrmOnlinePayment>(nullptr, "");
    form->resize(1200, 700);
    form->show();
    EXPECT_TRUE(WaitUntil([&] { return !form->tmrDown->isActive() && !form->Presenter().Busy(); }));
    return *form;
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> out;
    for (int r = 0; r < form->grdMain->rowCount(); ++r) out.push_back(form->grdMain->item(r, column)->text().toStdString());
    return out;
  }
  // Ticks the voucher's box; false when the voucher is not listed (a case before paid it
  // at the peer, when the cases share one process).
  bool Tick(const std::string& yzpzxh) {
    for (int r = 0; r < form->grdMain->rowCount(); ++r)
      if (form->grdMain->item(r, 8)->text().toStdString() == yzpzxh) {
        form->ToggleRow(r);
        return true;
      }
    return false;
  }
  bool Listed(const std::string& yzpzxh) const {
    for (int r = 0; r < form->grdMain->rowCount(); ++r)
      if (form->grdMain->item(r, 8)->text().toStdString() == yzpzxh) return true;
    return false;
  }
  void TickAll() {
    for (const auto& [first, count] : form->Presenter().Blocks()) form->ToggleRow(first);
  }
  // The security check with the declaration password.
  void PassSecurity(const std::string& password = kPassword) {
    script.Add(On<TFrmSecurity>([password](TFrmSecurity& d) {
      for (int i = 0; i < d.cbbYzfs->ItemCount(); ++i)
        if (d.cbbYzfs->Item(i) == "申报密码") d.cbbYzfs->SetItemIndex(i);
      d.cbbYzfsChange();
      d.edtPassword->SetText(password);
      d.btnOkClick();
    }));
  }
  void PayByAgreement() {
    script.Add(On<TFrmJkfsXz>([](TFrmJkfsXz& d) {
      d.Pick(1);
      d.cbbSfxy->SetItemIndex(1);
      d.btnOkClick();
    }));
    script.Add(On<TFrmJkqr>([](TFrmJkqr& d) { d.btnOkClick(); }));
  }
  std::vector<std::string> Infos() const { return BoxTexts(sorrel::TUIBoxKind::Information); }
  // The error boxes but the load's note on the unit's second office, which the peer does
  // not serve.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const std::string& t : BoxTexts(sorrel::TUIBoxKind::Error))
      if (t.find("欠费信息获取失败") == std::string::npos) out.push_back(t);
    return out;
  }

  std::unique_ptr<TFrmOnlinePayment> form;
  TDialogScript script;
};

TEST_F(OnlinePayServices, LoadShowsTheVouchersWithOneBoxEach) {
  auto& f = Open();
  ASSERT_EQ(f.grdMain->rowCount(), 5) << f.Presenter().Arrears().dump();
  EXPECT_THAT(Column(1), ElementsAre("1,440.00", "380.00", "100.10", "200.20", "0.05"));
  EXPECT_THAT(Column(2), ElementsAre("待缴费", "待缴费", "待缴费", "待缴费", "待缴费"));
  EXPECT_EQ(f.grdMain->rowSpan(0, 0), 2);
  EXPECT_EQ(f.grdMain->rowSpan(2, 0), 2);
  EXPECT_EQ(f.grdMain->rowSpan(4, 0), 1);
  EXPECT_EQ(f.lblZs->text().toStdString(), "5");
  EXPECT_FALSE(f.btnljjk->isEnabled());
  EXPECT_EQ(Peer().Bodies("/dkdj/rw/0014").size(), 1u);
  EXPECT_EQ(Peer().Bodies("/dkdj/rw/0011").size(), 1u);
  ASSERT_TRUE(f.Presenter().AgreementList());
  EXPECT_EQ(f.Presenter().AgreementList()->size(), 1u);
  f.ToggleRow(3);
  EXPECT_EQ(f.lblYxsl->text().toStdString(), "2");
  EXPECT_EQ(f.lblZje->text().toStdString(), "300.30");
  f.ToggleRow(4);
  EXPECT_EQ(f.lblYxsl->text().toStdString(), "3");
  EXPECT_EQ(f.lblZje->text().toStdString(), "300.35");
  EXPECT_TRUE(f.btnljjk->isEnabled());
}

TEST_F(OnlinePayServices, AWrongPasswordKeepsTheCheckOpen) {
  auto& f = Open();
  f.ToggleRow(4);
  PassSecurity("999999");
  script.AddAgain(On<TFrmSecurity>([](TFrmSecurity& d) { d.reject(); }));
  f.btnljjkClick();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind("申报密码验证失败：", 0), 0u) << Errors()[0];
  EXPECT_EQ(f.grdMain->rowCount(), 5);
  EXPECT_TRUE(Peer().Bodies("/dkdj/rw/0012").empty());
}

TEST_F(OnlinePayServices, ARefusedPaymentClosesTheDialogAndLeavesTheLinesPayable) {
  auto& f = Open();
  ASSERT_TRUE(Tick("10013200000000000103"));
  Peer().AddScript("0012", {sim::authority::TScriptKind::Error, 0, "ERROR", "E100", "报文有误"});
  PassSecurity();
  PayByAgreement();
  f.btnljjkClick();
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind("缴款失败：", 0), 0u) << Errors()[0];
  EXPECT_NE(Errors()[0].find("E100"), std::string::npos) << Errors()[0];
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_THAT(Column(2), ElementsAre("待缴费", "待缴费", "待缴费", "待缴费", "待缴费"));
  f.ToggleRow(4);
  EXPECT_TRUE(f.btnljjk->isEnabled());
}

TEST_F(OnlinePayServices, ATimeoutLeavesTheLinesInProcessingUntilTheNextLoad) {
  auto& f = Open();
  const std::string lone = "10013200000000000103";
  if (!Tick(lone)) GTEST_SKIP() << "paid by an earlier case of this process";
  Peer().AddScript("0012", {sim::authority::TScriptKind::NotReady, 1000, "ERROR", "", ""});
  PassSecurity();
  PayByAgreement();
  f.btnljjkClick();
  EXPECT_TRUE(script.Done());
  EXPECT_THAT(Errors(), ElementsAre(kPayTimeout));
  const int row = f.grdMain->rowCount() - 1;
  ASSERT_EQ(f.grdMain->item(row, 8)->text().toStdString(), lone);
  EXPECT_EQ(f.grdMain->item(row, 2)->text().toStdString(), "处理中");
  EXPECT_FALSE(f.pnlHint->isHidden());
  f.ToggleRow(row);
  EXPECT_EQ(f.lblYxsl->text().toStdString(), "0");

  // A refused result query says nothing about the payment: the batch stays and the text says why.
  Peer().ClearScripts();
  Peer().AddScript("0013", {sim::authority::TScriptKind::Error, 0, "ERROR", "E500", "内部错误"});
  boxes.clear();
  f.btnRefreshClick();
  EXPECT_TRUE(WaitUntil([&] { return !f.Presenter().Busy(); }));
  ASSERT_FALSE(Infos().empty());
  EXPECT_NE(Infos()[0].find("[E500]"), std::string::npos) << Infos()[0];
  EXPECT_EQ(Peer().Bodies("/dkdj/rw/0013").size(), 1u);

  // The next load gets the result.
  Peer().ClearScripts();
  boxes.clear();
  f.btnRefreshClick();
  EXPECT_TRUE(WaitUntil([&] { return !f.Presenter().Busy(); }));
  ASSERT_FALSE(Infos().empty());
  EXPECT_NE(Infos()[0].find("应征凭证序号：" + lone + "，三方协议缴款成功"), std::string::npos) << Infos()[0];
  EXPECT_FALSE(Listed(lone));
}

TEST_F(OnlinePayServices, AcceptedButNotStoredClosesTheDialogAndTakesThePaidLinesOff) {
  auto& f = Open();
  const std::string voucher = "10013200000000000102";
  if (!Tick(voucher)) GTEST_SKIP() << "paid by an earlier case of this process";
  RefuseWrites("sb_fkjnxxb", "INSERT", "磁盘已满");
  PassSecurity();
  PayByAgreement();
  f.btnljjkClick();
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind("缴款失败：服务端已受理（业务流水号：", 0), 0u) << Errors()[0];
  EXPECT_NE(Errors()[0].find("请勿重复提交"), std::string::npos) << Errors()[0];
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(Listed(voucher));
  EXPECT_EQ(Peer().Bodies("/dkdj/rw/0012").size(), 1u);
}

TEST_F(OnlinePayServices, BankSideVouchersAreIssuedPrintedAndLeave) {
  SetSwitches({{"jkfs", "4"}});
  auto& f = Open();
  const std::string voucher = "10013200000000000101";
  if (!Tick(voucher)) GTEST_SKIP() << "paid by an earlier case of this process";
  int previews = 0;
  SetPreviewShowHook([&](TfrxPreviewForm& p) {
    ++previews;
    p.reject();
  });
  PassSecurity();
  script.Add(On<TFrmJkqr>([](TFrmJkqr& d) { d.btnOkClick(); }));
  f.btnljjkClick();
  SetPreviewShowHook(nullptr);
  EXPECT_TRUE(script.Done());
  EXPECT_THAT(Infos(), ::testing::Contains(std::string(kVoucherIssued)));
  EXPECT_EQ(previews, 1);
  EXPECT_FALSE(Listed(voucher));
  const std::vector<std::string> bodies = Peer().Bodies("/dkdj/rw/0016");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(json::parse(bodies[0])["mxlb"][0]["yzpzxh"], voucher);
  EXPECT_TRUE(Peer().Bodies("/dkdj/rw/0012").empty());
}

// Last: it pays every line at the peer.
TEST_F(OnlinePayServices, EveryLinePaidByAgreementLeavesAndOpensThePaymentRecords) {
  auto& f = Open();
  const size_t vouchers = f.Presenter().Blocks().size();
  if (vouchers == 0) GTEST_SKIP() << "paid by earlier cases of this process";
  TickAll();
  PassSecurity();
  PayByAgreement();
  Bed().mainFrameTexts.clear();
  f.btnljjkClick();
  EXPECT_TRUE(script.Done());
  EXPECT_THAT(Infos(), ::testing::Contains(std::string(kPaySucceeded)));
  EXPECT_EQ(f.grdMain->rowCount(), 0);
  std::vector<std::string> runs;
  for (const auto& t : Bed().mainFrameTexts)
    if (t.find(kPaymentRecordsFunc) != std::string::npos) runs.push_back(t);
  EXPECT_EQ(runs.size(), 1u);
  // The request named the vouchers with their lines and the agreement.
  const std::vector<std::string> bodies = Peer().Bodies("/dkdj/rw/0012");
  ASSERT_EQ(bodies.size(), 1u);
  const json body = json::parse(bodies[0]);
  EXPECT_EQ(body["sfxyh"], "32010000000000000001");
  ASSERT_EQ(body["yzpzxhGridlb"].size(), vouchers);
  EXPECT_EQ(body["yzpzxhGridlb"][0]["yzpzmxxhGridlb"].size(), 2u);
  // The passing method is remembered for the company.
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  EXPECT_EQ(funcs->ReadIniValue(pm->GetSubAppUserConfigFile("M7"), kUnit, "yzfs", ""), "1");
}

}  // namespace
