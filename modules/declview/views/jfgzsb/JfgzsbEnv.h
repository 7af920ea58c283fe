#pragma once
// The contribution-wage view's surroundings over the real services: the declaration
// service through its accessor, the company, employee and dictionary services, the
// employer's registration number, the parameter text's "sbtype", messages through the
// user-interface service and the wait text through the platform manager.
#include <functional>
#include <string>

#include "views/jfgzsb/JfgzsbPresenter.h"

namespace dunmere::jfgzsb {

class TJfgzsbServicesEnv : public IJfgzsbEnv {
 public:
  explicit TJfgzsbServicesEnv(std::string params) : params_(std::move(params)) {}

  std::string Djxh() override;
  int Sbtype() override;
  std::string AreaCode() override;
  sorrel::Ref<declservice::IJfgzsbService> JfgzsbService() override;
  declservice::TCodeList ZspmCodes(std::string_view djxh) override;
  int Ygzs(std::string_view djxh) override;
  bool IsJgsydw(std::string_view djxh) override;
  std::string SysDiffer(std::string_view code) override;
  std::string DictName(std::string_view kind, std::string_view code) override;
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override;
  std::string CbxmMc(const std::vector<std::string>& path) override;
  std::string ZspmMc(std::string_view zspmdm) override;
  void ShowInformation(std::string_view text) override;
  void ShowError(std::string_view text) override;
  bool AskQuestion(std::string_view text) override;
  void ShowWaitBox(std::string_view text) override;
  void CloseWaitBox() override;
  void Delay(uint32_t milliseconds) override;
  std::string CurrentMonth() override;
  std::string SysDifferOfArea(std::string_view code, std::string_view area) override;
  void SetParamValue(std::string& params, std::string_view key, std::string_view value) override;
  void RunPortalFunction(std::string_view funcCode, std::string_view params) override;
  std::string SubAppPath(std::string_view subAppCode) override;
  bool FileExists(std::string_view path) override;
  bool CopyTemplate(std::string_view from, std::string_view to, std::string& error) override;

  // The clock of CurrentMonth; replaceable for tests (empty: win::Now).
  using TClock = std::function<win::TDateTime()>;
  static void SetClock(TClock clock);

 private:
  std::string params_;
};

// The decimal integer of the text (blanks around it allowed); 0 for anything else.
int SbtypeFromText(std::string_view text);

}  // namespace dunmere::jfgzsb
