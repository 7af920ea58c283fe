#pragma once
// The online payment road over the real services: the switches of the current area, the
// payment manager through the views' accessor, the host's progress window, boxes and wait
// box, the payment dialogs, the voucher printer, the global parameter bag, the payer
// record and service, the remembered verification method in the sub-application's user
// configuration file, the certificate checks, the road's two dialogs and the portal's
// functions. No Qt in this header.
#include "views/onlinepay/OnlinePayRules.h"

namespace dunmere::onlinepay {

class TOnlinePayServicesEnv : public IOnlinePayEnv {
 public:
  std::string SysDiffer(std::string_view code) override;
  sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() override;
  sorrel::Ref<sorrel::ICustomProgress> Progress() override;
  void ShowError(std::string_view text) override;
  void ShowInformation(std::string_view text) override;
  void ShowWaitBox(std::string_view text) override;
  void CloseWaitBox() override;
  bool ShowJkqr(int method, const std::string& amount, const json* agreement) override;
  void ShowJksbDetail(int total, const json& failedLines) override;
  void ShowYljkTip(const std::string& text) override;
  bool AskYljkResult(const std::string& text) override;
  bool PrintJkpz(const std::string& lines, std::string& error) override;
  bool GlobalBoolean(std::string_view name, bool defaultValue) override;
  void SetGlobalBoolean(std::string_view name, bool value) override;
  void SetGlobalText(std::string_view name, std::string_view value) override;
  std::string Djxh() override;
  std::string Nsrsbh() override;
  std::string RememberedYzfs(std::string_view djxh) override;
  void RememberYzfs(std::string_view djxh, int code) override;
  bool VerifySBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view password,
                   std::string& message) override;
  bool LoginByWtmm(std::string_view djxh, std::string_view password, std::string& message) override;
  bool VerifyCaByPlugin(std::string_view nsrsbh, std::string_view djxh, std::string_view password,
                        std::string& message) override;
  bool VerifyCaByCom(std::string_view nsrsbh, std::string_view djxh, std::string_view password,
                     std::string& message) override;
  bool ShowSecurity() override;
  TPayResult ShowJkfsXz(json& lines, const std::optional<json>& agreements, const std::string& amount) override;
  void RunPortalFunction(std::string_view code) override;
  std::string CbxmMc(const std::vector<std::string>& path) override;
};

}  // namespace dunmere::onlinepay
