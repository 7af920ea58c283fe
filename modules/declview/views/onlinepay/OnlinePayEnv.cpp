/*
 * Implements the payment rules' environment by forwarding calls to platform services, payment
 * dialogs and certificate checks. The class holds no state: services are fetched again when a call
 * needs them, and results and error texts pass through largely unchanged. It also closes the
 * circle between rules and forms, because its two dialog methods open forms that receive this same
 * object as their environment.
 */
#include "views/onlinepay/OnlinePayEnv.h"

#include <stdexcept>

#include "baseservice/kjywr.h"
#include "baseservice/services.h"
#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "security/CaVerify.h"
#include "views/accessors.h"
#include "views/onlinepay/FrmJkfsXz.h"
#include "views/payment/PaymentDialogs.h"
#include "views/payment/PaymentEnv.h"
#include "views/payment/YhjkdPrint.h"
#include "views/payment/YlPayButton.h"

namespace dunmere::onlinepay {
namespace {

sorrel::Ref<sorrel::IPlatformManager> Platform() {
  return Required(baseservice::GetPlatformManager, "平台管理接口不可用");
}

sorrel::Ref<sorrel::IBaseFuncs> Funcs() { return Required(baseservice::GetBaseFuncs, "公共函数接口不可用"); }

sorrel::Ref<sorrel::IUIService> Ui() { return Fetched(declview::GetUIService); }

sorrel::Ref<baseservice::IKjywrInfo> Payer() {
  return Required(baseservice::GetKjywrInfo, "纳税人信息接口不可用");
}

sorrel::Ref<baseservice::IKjywrService> PayerService() { return Fetched(baseservice::GetKjywrService); }

// One reference serves both calls, so the sub-application code and the file path come from the
// same manager.
std::string UserConfigFile() {
  sorrel::Ref<sorrel::IPlatformManager> pm = Platform();
  return pm->GetSubAppUserConfigFile(pm->GetSubAppCode());
}

}  // namespace

// Without the service the answer is an empty text, and callers then use their defaults: the
// payment mask becomes 7, and switches compared with "Y" count as off.
std::string TOnlinePayServicesEnv::SysDiffer(std::string_view code) {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  return differ ? differ->GetValue(code, "") : std::string();
}

sorrel::Ref<declservice::IPaymentMgr> TOnlinePayServicesEnv::PaymentMgr() { return Fetched(GetPaymentMgr); }

// The reference is still null if the host hands out no window; TProgressScope checks for that.
sorrel::Ref<sorrel::ICustomProgress> TOnlinePayServicesEnv::Progress() {
  sorrel::Ref<sorrel::ICustomProgress> progress;
  Ui()->GetProgress(progress);
  return progress;
}

void TOnlinePayServicesEnv::ShowError(std::string_view text) { Ui()->ShowError(text, 0); }
void TOnlinePayServicesEnv::ShowInformation(std::string_view text) { Ui()->ShowInformation(text, 0); }
void TOnlinePayServicesEnv::ShowWaitBox(std::string_view text) { Platform()->ShowWaitBox(text); }
void TOnlinePayServicesEnv::CloseWaitBox() { Platform()->CloseWaitBox(); }

// The namespace prefix is needed because this method's own name hides the free function. The icon
// is added here, which keeps pictures out of the rules.
bool TOnlinePayServicesEnv::ShowJkqr(int method, const std::string& amount, const json* agreement) {
  return dunmere::ShowJkqr(method, amount, PaymentMethodIcon(method), agreement);
}

void TOnlinePayServicesEnv::ShowJksbDetail(int total, const json& failedLines) {
  dunmere::ShowJksbDetail(total, failedLines);
}

void TOnlinePayServicesEnv::ShowYljkTip(const std::string& text) { dunmere::ShowYljkTip(text); }
bool TOnlinePayServicesEnv::AskYljkResult(const std::string& text) { return dunmere::AskYljkResult(text); }

// Clears error on success, so a text left over from an earlier call cannot be taken for a new
// failure.
bool TOnlinePayServicesEnv::PrintJkpz(const std::string& lines, std::string& error) {
  payment::TYhjkdPrint& printer = payment::GetYhjkdPrint();
  const bool ok = printer.PrintJkpz(lines);
  error = ok ? std::string() : printer.GetErrorMsg();
  return ok;
}

bool TOnlinePayServicesEnv::GlobalBoolean(std::string_view name, bool defaultValue) {
  return payment::GlobalBoolean(name, defaultValue);
}
void TOnlinePayServicesEnv::SetGlobalBoolean(std::string_view name, bool value) {
  payment::SetGlobalBoolean(name, value);
}
void TOnlinePayServicesEnv::SetGlobalText(std::string_view name, std::string_view value) {
  payment::SetGlobalText(name, value);
}

std::string TOnlinePayServicesEnv::Djxh() { return Payer()->GetDJXH(); }
std::string TOnlinePayServicesEnv::Nsrsbh() { return Payer()->GetKJYWRBM(); }

// The payer's djxh is the section name, so payers sharing the file keep separate choices. The
// default is empty, which the security check reads as no remembered method.
std::string TOnlinePayServicesEnv::RememberedYzfs(std::string_view djxh) {
  return Funcs()->ReadIniValue(UserConfigFile(), djxh, "yzfs", "");
}

// Writes the method's code, not its list position, as decimal text: code 4 is stored as "4". The
// choice therefore survives a change in the offered methods.
void TOnlinePayServicesEnv::RememberYzfs(std::string_view djxh, int code) {
  Funcs()->WriteIniValue(UserConfigFile(), djxh, "yzfs", std::to_string(code));
}

// Takes djxh before nsrsbh, while the two certificate checks below take them the other way round.
// Both are string views, so a swap would compile unnoticed.
bool TOnlinePayServicesEnv::VerifySBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view password,
                                        std::string& message) {
  return PayerService()->verifySBPwd(djxh, nsrsbh, password, message);
}

bool TOnlinePayServicesEnv::LoginByWtmm(std::string_view djxh, std::string_view password, std::string& message) {
  return PayerService()->loginByWtmm_JS(djxh, password, message);
}

bool TOnlinePayServicesEnv::VerifyCaByPlugin(std::string_view nsrsbh, std::string_view djxh,
                                             std::string_view password, std::string& message) {
  return declview::VerifyCaByPlugin(nsrsbh, djxh, password, message);
}

bool TOnlinePayServicesEnv::VerifyCaByCom(std::string_view nsrsbh, std::string_view djxh, std::string_view password,
                                          std::string& message) {
  return declview::VerifyCaByCom(nsrsbh, djxh, password, message);
}

// The prefix selects the free function; without it the method would find itself.
bool TOnlinePayServicesEnv::ShowSecurity() { return onlinepay::ShowSecurity(*this); }

// The lines go through by reference, so the statuses that the dialog collects reach the caller.
TPayResult TOnlinePayServicesEnv::ShowJkfsXz(json& lines, const std::optional<json>& agreements,
                                             const std::string& amount) {
  return onlinepay::ShowJkfsXz(*this, lines, agreements, amount);
}

void TOnlinePayServicesEnv::RunPortalFunction(std::string_view code) { Platform()->RunPortalFunction(0, code, ""); }

// Looks up a name by its path of codes, one code for a category or two for an item within it. The
// name stays empty when there is no dictionary.
std::string TOnlinePayServicesEnv::CbxmMc(const std::vector<std::string>& path) {
  sorrel::Ref<declservice::ICbxmIntf> tree;
  declservice::GetXzGzDictionary(tree);
  std::string name;
  if (tree) tree->GetCbxmMc(path, name);
  return name;
}

}  // namespace dunmere::onlinepay
