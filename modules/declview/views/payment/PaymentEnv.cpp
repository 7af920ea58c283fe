/*
 * Connects the payment button, the voucher printer and the bank-side voucher view to the running
 * application. Each method of the three environment classes fetches the service it needs at the
 * time of the call and passes the request on, so no service reference is stored here. What does
 * stay for the life of the process is the replaceable clock and the URL opener, both set through
 * free functions. Global flags and texts go through one parameter bag, which the free functions
 * and the classes share.
 */
#include "views/payment/PaymentEnv.h"

#include "baseservice/datavo.h"
#include "baseservice/services.h"
#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "declservice/sysparam.h"
#include "declview/frame.h"
#include "views/accessors.h"
#include "views/payment/FrmYhjkpzMx.h"
#include "views/payment/MerKey.h"
#include "views/payment/PaymentDialogs.h"
#include "views/payment/YlPayButton.h"

namespace dunmere::payment {
namespace {

// A local static is built at its first use, so setting the clock does not depend on the
// initialisation order of other source files. The reference lets the setter replace it.
TPaymentClock& Clock() {
  static TPaymentClock clock;
  return clock;
}

TUrlOpener& Opener() {
  static TUrlOpener opener;
  return opener;
}

// Throws when there is no bag, so the functions below use the result without a test of their own.
sorrel::Ref<baseservice::IDataVO> GlobalBag() {
  sorrel::Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  sorrel::Ref<baseservice::IDataVO> bag;
  params->GetGlobalParams(bag);
  if (!bag) throw std::runtime_error("全局参数不可用");
  return bag;
}

sorrel::Ref<sorrel::IPlatformManager> Platform() { return Fetched(baseservice::GetPlatformManager); }

sorrel::Ref<sorrel::IBaseFuncs> Funcs() { return Fetched(baseservice::GetBaseFuncs); }

sorrel::Ref<baseservice::IKjywrInfo> Payer() { return Fetched(baseservice::GetKjywrInfo); }

}  // namespace

void SetPaymentClock(TPaymentClock clock) { Clock() = std::move(clock); }
// An empty std::function would throw when called, so it is tested and the real time used in its
// place.
win::TDateTime PaymentNow() { return Clock() ? Clock()() : win::Now(); }

void SetYlPayOpener(TUrlOpener opener) { Opener() = std::move(opener); }
const TUrlOpener& YlPayOpener() { return Opener(); }

bool GlobalBoolean(std::string_view name, bool defaultValue) { return GlobalBag()->GetBoolean(name, defaultValue); }
void SetGlobalBoolean(std::string_view name, bool value) { GlobalBag()->SetBoolean(name, value); }
void SetGlobalText(std::string_view name, std::string_view value) { GlobalBag()->SetString(name, value); }

// ---- The pay button ----

std::string TYlPayServicesEnv::PayerCode() { return Payer()->GetKJYWRBM(); }
std::string TYlPayServicesEnv::TaxOffice() { return Payer()->GetZGSWJG(); }

std::string TYlPayServicesEnv::GlobalText(std::string_view name, std::string_view defaultValue) {
  return GlobalBag()->GetString(name, defaultValue);
}

// The qualifier is needed: the bare name would find this member first and call itself without end.
void TYlPayServicesEnv::SetGlobalBoolean(std::string_view name, bool value) { payment::SetGlobalBoolean(name, value); }

std::string TYlPayServicesEnv::SysDiffer(std::string_view code) {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  return differ->GetValue(code, "");
}

std::string TYlPayServicesEnv::NewSerial() { return Funcs()->NewSerial(); }
// "nn" stands for the minutes, as "mm" is taken by the month; a time of 14:07:09 ends the text
// with 140709.
std::string TYlPayServicesEnv::NowText() { return win::FormatDateTime("yyyymmddhhnnss", PaymentNow()); }
std::string TYlPayServicesEnv::MerKey(std::string_view merId) { return GetMerKey().GetKey(merId); }

bool TYlPayServicesEnv::OpenUrl(const std::string& url) {
  const TUrlOpener& opener = YlPayOpener();
  // An empty opener counts as "not opened"; calling it would throw.
  return opener && opener(url);
}

void TYlPayServicesEnv::ShowError(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  ui->ShowError(text, 0);
}

void TYlPayServicesEnv::Log(const std::string& text) { declview::LogText(text); }

// ---- The voucher printer ----

std::string TYhjkdPrintServicesEnv::SubAppPath() {
  sorrel::Ref<sorrel::IPlatformManager> pm = Platform();
  return pm->GetSubAppPath(pm->GetSubAppCode());
}

std::string TYhjkdPrintServicesEnv::NewSerial() { return Funcs()->NewSerial(); }

std::string TYhjkdPrintServicesEnv::CbxmMc(const std::vector<std::string>& path) {
  sorrel::Ref<declservice::ICbxmIntf> tree;
  declservice::GetXzGzDictionary(tree);
  // Stays empty when no dictionary is handed out, so the caller gets a blank name and not a null
  // access.
  std::string name;
  if (tree) tree->GetCbxmMc(path, name);
  return name;
}

std::string TYhjkdPrintServicesEnv::SwjgMc(std::string_view code) {
  sorrel::Ref<declservice::IDictionary> d;
  declservice::GetSwjgDictionary(d);
  std::string name;
  if (d) d->GetMc(code, name);
  return name;
}

std::string TYhjkdPrintServicesEnv::CompanyNsrsbh() { return Platform()->GetCompanyNsrsbh(); }
std::string TYhjkdPrintServicesEnv::CompanyName() { return Platform()->GetCompanyName(); }
std::string TYhjkdPrintServicesEnv::AmountToCapital(double amount) { return Funcs()->AmountToCapital(amount); }

std::string TYhjkdPrintServicesEnv::TodayText() {
  // The clock is read once, so year, month and day belong to the same moment even when midnight
  // passes between the three calls.
  const win::TDateTime now = PaymentNow();
  return win::FormatDateTime("yyyy", now) + "年" + win::FormatDateTime("mm", now) + "月" +
         win::FormatDateTime("dd", now) + "日";
}

void TYhjkdPrintServicesEnv::Log(const std::string& text) { declview::LogText(text); }

// ---- The bank-side vouchers view ----

std::string TBankPaymentServicesEnv::SysDiffer(std::string_view code) {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  return differ->GetValue(code, "");
}

sorrel::Ref<declservice::IPaymentMgr> TBankPaymentServicesEnv::PaymentMgr() { return Fetched(GetPaymentMgr); }

sorrel::Ref<sorrel::ICustomProgress> TBankPaymentServicesEnv::Progress() {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  sorrel::Ref<sorrel::ICustomProgress> progress;
  ui->GetProgress(progress);
  return progress;
}

void TBankPaymentServicesEnv::ShowError(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  ui->ShowError(text, 0);
}

bool TBankPaymentServicesEnv::AskYljkResult(std::string_view text) {
  // Without the qualifier the member would hide the free function of the same name. The text is
  // copied because the dialog takes a std::string.
  return dunmere::AskYljkResult(std::string(text));
}

void TBankPaymentServicesEnv::ShowYhjkpzMx(const std::string& lines) { payment::ShowYhjkpzMx(lines); }

bool TBankPaymentServicesEnv::PrintJkpz(const std::string& lines, std::string& error) {
  TYhjkdPrint& printer = GetYhjkdPrint();
  const bool ok = printer.PrintJkpz(lines);
  // Success clears `error`, so no text of an earlier attempt stays in the caller's string. The
  // message is taken from the same printer object straight after the failed call.
  error = ok ? std::string() : printer.GetErrorMsg();
  return ok;
}

bool TBankPaymentServicesEnv::GlobalBoolean(std::string_view name, bool defaultValue) {
  return payment::GlobalBoolean(name, defaultValue);
}
void TBankPaymentServicesEnv::SetGlobalBoolean(std::string_view name, bool value) {
  payment::SetGlobalBoolean(name, value);
}
void TBankPaymentServicesEnv::SetGlobalText(std::string_view name, std::string_view value) {
  payment::SetGlobalText(name, value);
}

}  // namespace dunmere::payment
