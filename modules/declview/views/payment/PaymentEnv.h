#pragma once
// The online voucher payment's and the voucher printer's surroundings over the real
// services: the payer record, the global parameter bag, the current area's switches, the
// common functions, the merchant keys, the platform manager's folders and company, the
// dictionaries, messages through the user-interface service and the module's log. The
// clock is replaceable for tests. No Qt.
#include <functional>
#include <string>

#include "views/payment/BankPaymentPresenter.h"
#include "views/payment/YhjkdPrint.h"
#include "views/payment/YlPay.h"
#include "win/values.h"

namespace dunmere::payment {

// The clock of the payment views (empty: win::Now).
using TPaymentClock = std::function<win::TDateTime()>;
void SetPaymentClock(TPaymentClock clock);
win::TDateTime PaymentNow();

// The opener of the payment page's address; true when it was opened. Replaceable for
// tests (empty: the default, YlPayButton.h's OpenInBrowser).
using TUrlOpener = std::function<bool(const std::string& url)>;
void SetYlPayOpener(TUrlOpener opener);
const TUrlOpener& YlPayOpener();

class TYlPayServicesEnv : public IYlPayEnv {
 public:
  std::string PayerCode() override;
  std::string TaxOffice() override;
  std::string GlobalText(std::string_view name, std::string_view defaultValue) override;
  void SetGlobalBoolean(std::string_view name, bool value) override;
  std::string SysDiffer(std::string_view code) override;
  std::string NewSerial() override;
  std::string NowText() override;
  std::string MerKey(std::string_view merId) override;
  bool OpenUrl(const std::string& url) override;
  void ShowError(std::string_view text) override;
  void Log(const std::string& text) override;
};

class TYhjkdPrintServicesEnv : public IYhjkdPrintEnv {
 public:
  std::string SubAppPath() override;
  std::string NewSerial() override;
  std::string CbxmMc(const std::vector<std::string>& path) override;
  std::string SwjgMc(std::string_view code) override;
  std::string CompanyNsrsbh() override;
  std::string CompanyName() override;
  std::string AmountToCapital(double amount) override;
  std::string TodayText() override;
  void Log(const std::string& text) override;
};

// The bank-side vouchers view over the real services: the payment manager through the
// views' accessor, the host's progress window and boxes, the payment road's result
// question, the detail dialog and the process's voucher printer.
class TBankPaymentServicesEnv : public IBankPaymentEnv {
 public:
  std::string SysDiffer(std::string_view code) override;
  sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() override;
  sorrel::Ref<sorrel::ICustomProgress> Progress() override;
  void ShowError(std::string_view text) override;
  bool AskYljkResult(std::string_view text) override;
  void ShowYhjkpzMx(const std::string& lines) override;
  bool PrintJkpz(const std::string& lines, std::string& error) override;
  bool GlobalBoolean(std::string_view name, bool defaultValue) override;
  void SetGlobalBoolean(std::string_view name, bool value) override;
  void SetGlobalText(std::string_view name, std::string_view value) override;
};

// The global parameter bag's boolean / text (the view's flags "yhdjkpzdy", "clickYljk",
// "dzsphm").
bool GlobalBoolean(std::string_view name, bool defaultValue);
void SetGlobalBoolean(std::string_view name, bool value);
void SetGlobalText(std::string_view name, std::string_view value);

}  // namespace dunmere::payment
