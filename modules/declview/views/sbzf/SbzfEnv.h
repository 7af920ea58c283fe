#pragma once
// The void views' surroundings over the real services: the dictionaries and insurance-item
// rules, the user-interface service's boxes and progress window, the clock, the date
// dialog (TFrmSbrqxz) and the detail dialog (TFrmSbmxxx).
#include <functional>

#include "views/sbzf/SbzfPresenter.h"

class QDialog;
class QWidget;

namespace dunmere::sbzf {

class TSbzfServicesEnv : public ISbzfEnv {
 public:
  explicit TSbzfServicesEnv(QWidget* parent) : parent_(parent) {}

  std::string DictName(std::string_view kind, std::string_view code) override;
  std::string CbxmMc(const std::vector<std::string>& path) override;
  void ShowInformation(std::string_view text) override;
  void ShowError(std::string_view text) override;
  bool AskQuestion(std::string_view text) override;
  void ShowMessageBox(std::string_view text, std::string_view button, std::string_view title) override;
  sorrel::Ref<sorrel::ICustomProgress> Progress() override;
  win::TDateTime Today() override;
  bool ChooseDates(int dateKind, std::string& start, std::string& end) override;
  void ShowDetailLines(const std::string& swjgdm, const nlohmann::json& lines) override;
  void Log(std::string_view text) override;

  // The clock of Today; replaceable for tests (empty: win::Date).
  using TClock = std::function<win::TDateTime()>;
  static void SetClock(TClock clock);

 private:
  QWidget* parent_;
};

// Called with each date or detail dialog right after it is shown, before its modal loop
// (tests act on it and end it). Null: none.
void SetSbzfDialogHook(std::function<void(QDialog&)> hook);

}  // namespace dunmere::sbzf
