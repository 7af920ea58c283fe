#pragma once
// The employees' insurance data view's and update popup's surroundings over the real
// services: the employee service and the registrations through their accessors, the
// process-wide parameter bag and the company's stored parameters, the regional switches
// and parameter rules, the debugging trace, the template copy, and what the
// contribution-wage view's surroundings already give (registration number, area,
// dictionaries, messages, wait text, delay).
#include <functional>
#include <string>

#include "views/jfgzsb/JfgzsbEnv.h"
#include "views/ygcbxx/YgcbxxMxPresenter.h"
#include "views/ygcbxx/YgcbxxPresenter.h"

namespace dunmere::ygcbxx {

class TYgcbxxServicesEnv : public IYgcbxxEnv {
 public:
  using TDetailOpener = std::function<void(std::string_view djxh, std::string_view rydjxh)>;
  explicit TYgcbxxServicesEnv(TDetailOpener openDetail = {}) : base_(""), openDetail_(std::move(openDetail)) {}

  std::string Djxh() override { return base_.Djxh(); }
  sorrel::Ref<declservice::IEmployeeService> EmployeeService() override;
  sorrel::Ref<declservice::IDwcbxxService> DwcbxxService() override;
  std::string DictName(std::string_view kind, std::string_view code) override { return base_.DictName(kind, code); }
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override {
    base_.DictItems(kind, names, codes);
  }
  void ShowInformation(std::string_view text) override { base_.ShowInformation(text); }
  void ShowError(std::string_view text) override { base_.ShowError(text); }
  bool AskQuestion(std::string_view text) override { return base_.AskQuestion(text); }
  void ShowWaitBox(std::string_view text) override { base_.ShowWaitBox(text); }
  void CloseWaitBox() override { base_.CloseWaitBox(); }
  void Delay(uint32_t milliseconds) override { base_.Delay(milliseconds); }
  bool GlobalBool(std::string_view key) override;
  void SetGlobalBool(std::string_view key, bool value) override;
  int64_t GlobalHandle(std::string_view key) override;
  void SetGlobalHandle(std::string_view key, int64_t handle) override;
  std::string StoredParam(std::string_view key) override;
  std::string AreaCode() override { return base_.AreaCode(); }
  std::string SysDiffer(std::string_view code, std::string_view area) override;
  std::string CskzRule(std::string_view name, std::string_view defaultValue) override;
  void LogEnter(std::string_view name) override;
  void LogLeave(std::string_view name) override;
  std::string SubAppPath(std::string_view subAppCode) override;
  bool FileExists(std::string_view path) override;
  bool CopyFile(std::string_view from, std::string_view to, std::string& error) override;
  bool ShowUpdate(int mode, std::string_view waitText) override;
  void ShowDetail(std::string_view djxh, std::string_view rydjxh) override;

 private:
  jfgzsb::TJfgzsbServicesEnv base_;
  TDetailOpener openDetail_;
};

// The detail dialog's surroundings over the real services.
class TYgcbxxMxServicesEnv : public IYgcbxxMxEnv {
 public:
  TYgcbxxMxServicesEnv() : base_("") {}
  sorrel::Ref<declservice::IEmployeeDetailService> DetailService() override;
  std::string DictName(std::string_view kind, std::string_view code) override { return base_.DictName(kind, code); }
  std::string CbxmMc(const std::vector<std::string>& codes) override { return base_.CbxmMc(codes); }
  void ShowError(std::string_view text) override { base_.ShowError(text); }
  void ShowWaitBox(std::string_view text) override { base_.ShowWaitBox(text); }
  void CloseWaitBox() override { base_.CloseWaitBox(); }
  void Delay(uint32_t milliseconds) override { base_.Delay(milliseconds); }

 private:
  jfgzsb::TJfgzsbServicesEnv base_;
};

}  // namespace dunmere::ygcbxx
