#pragma once
// The records and results views' surroundings over the real services: the record services
// through the views' accessors, the parameter text through the common functions, the
// regional switches, the portal's function run, the count-down prompt, and what the
// contribution-wage view's surroundings already give (registration number, area,
// dictionaries, messages, wait text, clock: the clock set there is this one too).
#include <string>

#include "views/jfgzsb/JfgzsbEnv.h"
#include "views/jfgzsbjl/JfgzsbjlPresenter.h"

namespace dunmere::jfgzsbjl {

class TJfgzsbjlServicesEnv : public IJfgzsbjlEnv {
 public:
  explicit TJfgzsbjlServicesEnv(std::string params) : params_(params), base_(std::move(params)) {}

  std::string Djxh() override { return base_.Djxh(); }
  std::string Param(std::string_view key) override;
  std::string AreaCode() override { return base_.AreaCode(); }
  std::string SysDiffer(std::string_view code, std::string_view area) override;
  sorrel::Ref<declservice::IJfgzsbjlService> RecordService() override;
  sorrel::Ref<declservice::IJfgzsbjlmxService> DetailService() override;
  std::string DictName(std::string_view kind, std::string_view code) override { return base_.DictName(kind, code); }
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override {
    base_.DictItems(kind, names, codes);
  }
  std::string CbxmMc(const std::vector<std::string>& path) override { return base_.CbxmMc(path); }
  void ShowInformation(std::string_view text) override { base_.ShowInformation(text); }
  void ShowError(std::string_view text) override { base_.ShowError(text); }
  bool AskQuestion(std::string_view text) override { return base_.AskQuestion(text); }
  void ShowWaitBox(std::string_view text) override { base_.ShowWaitBox(text); }
  void CloseWaitBox() override { base_.CloseWaitBox(); }
  void Delay(uint32_t milliseconds) override { base_.Delay(milliseconds); }
  std::string CurrentMonth() override { return base_.CurrentMonth(); }
  bool ShowCountDown(std::string_view format, int seconds, std::string_view title) override;
  void SetParamValue(std::string& params, std::string_view key, std::string_view value) override;
  void RunPortalFunction(std::string_view funcCode, std::string_view params) override;
  std::string SubAppPath(std::string_view subAppCode) override;
  bool FileExists(std::string_view path) override;
  bool CopyFile(std::string_view from, std::string_view to) override;

 private:
  std::string params_;
  jfgzsb::TJfgzsbServicesEnv base_;
};

}  // namespace dunmere::jfgzsbjl
