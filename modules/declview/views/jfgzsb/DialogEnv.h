#pragma once
// The contribution-wage dialogs' surroundings over the real services: the declaration,
// employee, employee-detail and registration services through their accessors, the
// dictionaries and period rules of the dictionary manager, and what the view's own
// surroundings (JfgzsbEnv.h) already give: the employer's registration number, messages,
// the wait text and the clock.
#include "views/jfgzsb/DialogLogic.h"
#include "views/jfgzsb/JfgzsbEnv.h"

namespace dunmere::jfgzsb {

class TJfgzsbDlgServicesEnv : public IJfgzsbDlgEnv {
 public:
  std::string Djxh() override { return view_.Djxh(); }
  sorrel::Ref<declservice::IJfgzsbService> JfgzsbService() override { return view_.JfgzsbService(); }
  bool Employees(std::string_view djxh, declservice::TYgcbxxList& list, std::string& error) override;
  bool SwjgJfgz(std::string_view djxh, std::string_view rydjxh, std::vector<declservice::TSwjgJfgzEntity>& list,
                std::string& error) override;
  bool Registrations(std::string_view djxh, declservice::TDwcbxxList& list, std::string& error) override;
  bool IsInPeriod(std::string_view swjgdm, std::string& firstMonth, std::string& lastMonth) override;
  std::string DictName(std::string_view kind, std::string_view code) override { return view_.DictName(kind, code); }
  std::string CbxmMc(const std::vector<std::string>& path) override { return view_.CbxmMc(path); }
  void ShowInformation(std::string_view text) override { view_.ShowInformation(text); }
  void ShowError(std::string_view text) override { view_.ShowError(text); }
  void ShowWaitBox(std::string_view text) override { view_.ShowWaitBox(text); }
  void CloseWaitBox() override { view_.CloseWaitBox(); }
  void Delay(uint32_t milliseconds) override { view_.Delay(milliseconds); }
  std::string CurrentMonth() override { return view_.CurrentMonth(); }

 private:
  TJfgzsbServicesEnv view_{""};
};

}  // namespace dunmere::jfgzsb
