#pragma once
// The assessed declaration form's surroundings over the real services: the assessed
// declaration manager through the views' accessor, the parameter text through the common
// functions, the parameter rules, the regional switches, the dictionaries and insurance-item
// rules, the user-interface service's boxes and progress window, the count-down prompt, the
// portal's function run, the payer's name and number, the confirmation dialog, the
// pre-processing detail opener, the file choice and the report's preview and PDF export.
#include <functional>
#include <string>

#include "views/ViewPrompts.h"
#include "views/hdsb/HdsbPresenter.h"

class QWidget;

namespace dunmere::hdsb {

// Opens the pre-processing detail view for one item. The detail view's unit installs its
// opener; until then the call is logged and shows nothing.
using TPreprocessDetailOpener = std::function<void(const TItem& item)>;
void SetPreprocessDetailOpener(TPreprocessDetailOpener opener);
void ShowPreprocessDetail(const TItem& item);

class THdsbServicesEnv : public IHdsbEnv {
 public:
  // The parent of the dialogs it shows (may be null).
  explicit THdsbServicesEnv(QWidget* parent) : parent_(parent) {}

  std::string Param(std::string_view params, std::string_view key) override;
  std::string AreaCode() override;
  std::string SysDiffer(std::string_view code, std::string_view area) override;
  std::string Rule(std::string_view name, std::string_view defaultValue) override;
  sorrel::Ref<declservice::IHdsbMgr> Manager() override;
  std::string DictName(std::string_view kind, std::string_view code) override;
  std::string CbxmMc(const std::vector<std::string>& path) override;
  void ShowInformation(std::string_view text) override;
  void ShowError(std::string_view text) override;
  bool AskQuestion(std::string_view text) override;
  sorrel::Ref<sorrel::ICustomProgress> Progress() override;
  bool ShowCountDown(std::string_view format, int seconds, std::string_view title) override;
  void RunPortalFunction(std::string_view funcCode, std::string_view params) override;
  std::string SubAppPath() override;
  bool FileExists(std::string_view path) override;
  std::string PayerName() override;
  std::string PayerNumber() override;
  void Log(std::string_view text) override;
  int ShowSubmitConfirm(const TGroups& groups, nlohmann::json& submitted, int sbtype) override;
  void ShowPreprocessDetail(const TItem& item) override;
  bool ChooseSaveFile(std::string_view filter, std::string_view defaultName, std::string& path) override;
  bool ShowReport(TfrxReport& report) override;
  bool PrepareReport(TfrxReport& report) override;
  bool ExportToPdf(TfrxReport& report, const std::string& path) override;

  // The file choices (null: a save dialog over the parent).
  IViewPrompts* prompts = nullptr;

 private:
  QWidget* parent_;
};

}  // namespace dunmere::hdsb
