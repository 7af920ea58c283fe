#pragma once
// The settlement views' surroundings over the real services: the settlement service
// through its accessor, the payer's tax offices of the company service, the parameter
// text through the common functions, the three-way question and the progress window of
// the user-interface service, the portal's function run, the records view's reload, and
// what the contribution-wage view's surroundings already give (registration number,
// dictionaries, names, messages).
#include <functional>
#include <string>

#include "views/jfgzsb/JfgzsbEnv.h"
#include "views/jssb/JssbPresenter.h"

namespace dunmere::jssb {

class TJssbServicesEnv : public IJssbEnv {
 public:
  explicit TJssbServicesEnv(std::string params) : params_(params), base_(std::move(params)) {}

  std::string Djxh() override { return base_.Djxh(); }
  std::string Param(std::string_view key) override;
  sorrel::Ref<declservice::IJssbIntf> Jssb() override;
  bool SwjgCodes(std::vector<std::string>& codes) override;
  std::string DictName(std::string_view kind, std::string_view code) override { return base_.DictName(kind, code); }
  std::string CbxmMc(const std::vector<std::string>& path) override { return base_.CbxmMc(path); }
  void ShowInformation(std::string_view text) override { base_.ShowInformation(text); }
  void ShowError(std::string_view text) override { base_.ShowError(text); }
  bool AskQuestion(std::string_view text) override { return base_.AskQuestion(text); }
  int AskYesNoCancel(std::string_view text) override;
  sorrel::Ref<sorrel::ICustomProgress> Progress() override;
  win::TDateTime Now() override;
  void SetParamValue(std::string& params, std::string_view key, std::string_view value) override;
  void RunPortalFunction(std::string_view funcCode, std::string_view params) override;
  bool IsWindow(uint64_t handle) override;
  void SendRecordsReload(uint64_t handle) override;

  // The clock of the declaration numbers; replaceable for tests (empty: win::Now).
  using TClock = std::function<win::TDateTime()>;
  static void SetClock(TClock clock);

 private:
  std::string params_;
  jfgzsb::TJfgzsbServicesEnv base_;
};

}  // namespace dunmere::jssb
