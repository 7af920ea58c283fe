/*
 * Answers the presenters' requests by fetching the needed service through an accessor on each call
 * and forwarding to it, so no service reference is held between calls. Lookups hand back plain
 * strings, and the confirmation, the save dialog and the report preview take the widget given at
 * construction as their parent. The pre-processing detail is the exception: it goes through one
 * process-wide function that is installed separately, guarded by a mutex and copied out before it
 * is called.
 */
#include "views/hdsb/HdsbEnv.h"

#include <QFileDialog>

#include <mutex>

#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "forms/CountDownForm.h"
#include "report/ReportView.h"
#include "views/accessors.h"
#include "views/hdsb/ViewHdsbfsqr.h"
#include "win/files.h"
#include "win/paths.h"

namespace dunmere::hdsb {
namespace {

// Guards reading and replacing the opener; it is not held while the opener runs.
std::mutex g_openerMutex;
TPreprocessDetailOpener& Opener() {
  // Created on first use and never deleted, so the opener stays usable while other static objects
  // are being constructed or destroyed.
  static auto* opener = new TPreprocessDetailOpener();
  return *opener;
}

}  // namespace

void SetPreprocessDetailOpener(TPreprocessDetailOpener opener) {
  std::lock_guard<std::mutex> lock(g_openerMutex);
  // Replaces an opener installed earlier; an empty function brings back the logging in
  // ShowPreprocessDetail.
  Opener() = std::move(opener);
}

void ShowPreprocessDetail(const TItem& item) {
  TPreprocessDetailOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_openerMutex);
    // The copy lets the opener run after the lock is released. An opener that itself called
    // SetPreprocessDetailOpener would otherwise block on this non-recursive mutex.
    opener = Opener();
  }
  // Without an opener the item's GetDwhdid text is logged, or an empty text for a null item.
  if (opener)
    opener(item);
  else
    declview::LogText("[ShowPreprocessDetail]", item ? item->GetDwhdid() : std::string());
}

std::string THdsbServicesEnv::Param(std::string_view params, std::string_view key) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  return funcs->GetParamValue(params, key);
}

std::string THdsbServicesEnv::AreaCode() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm->GetAreaCode();
}

// The area may be empty: the presenter passes an empty one for switches it reads without regard to
// the area.
std::string THdsbServicesEnv::SysDiffer(std::string_view code, std::string_view area) {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  return differ->GetValue(code, area);
}

std::string THdsbServicesEnv::Rule(std::string_view name, std::string_view defaultValue) {
  sorrel::Ref<baseservice::ICskzGz> rules;
  declview::GetCskzGz(rules);
  return rules->GetRule(name, defaultValue);
}

// The presenters call through the result without testing it and so rely on the throw that IHdsbEnv
// describes.
sorrel::Ref<declservice::IHdsbMgr> THdsbServicesEnv::Manager() {
  sorrel::Ref<declservice::IHdsbMgr> mgr;
  GetHdsbMgr(mgr);
  return mgr;
}

std::string THdsbServicesEnv::DictName(std::string_view kind, std::string_view code) {
  sorrel::Ref<declservice::IDictionary> d;
  // Any kind other than "sbjbjg" ends up in the second dictionary, so a new kind needs its own
  // branch here.
  if (kind == "sbjbjg")
    declservice::GetSbjbjgDictionary(d);
  else
    declservice::GetSwjgDictionary(d);
  std::string name;
  // Without a dictionary the name stays empty, and the grid cell with it.
  if (d) d->GetMc(code, name);
  return name;
}

// The path lists codes from the outer level inwards; the presenter passes one, two or three of
// them for its three item columns.
std::string THdsbServicesEnv::CbxmMc(const std::vector<std::string>& path) {
  sorrel::Ref<declservice::ICbxmIntf> tree;
  declservice::GetXzGzDictionary(tree);
  std::string name;
  if (tree) tree->GetCbxmMc(path, name);
  return name;
}

void THdsbServicesEnv::ShowInformation(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  ui->ShowInformation(text, 0);
}

void THdsbServicesEnv::ShowError(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  ui->ShowError(text, 0);
}

bool THdsbServicesEnv::AskQuestion(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  return ui->AskQuestion(text, 0);
}

sorrel::Ref<sorrel::ICustomProgress> THdsbServicesEnv::Progress() {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  sorrel::Ref<sorrel::ICustomProgress> progress;
  ui->GetProgress(progress);
  return progress;
}

bool THdsbServicesEnv::ShowCountDown(std::string_view format, int seconds, std::string_view title) {
  // Results other than 1 become false, which makes AutoFeedback skip the fetch.
  return TUIServiceEx::ShowCountDown(format, seconds, title) == 1;
}

void THdsbServicesEnv::RunPortalFunction(std::string_view funcCode, std::string_view params) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  pm->RunPortalFunction(0, funcCode, params);
}

std::string THdsbServicesEnv::SubAppPath() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm->GetSubAppPath(pm->GetSubAppCode());
}

bool THdsbServicesEnv::FileExists(std::string_view path) { return win::FileExists(path); }

std::string THdsbServicesEnv::PayerName() {
  sorrel::Ref<baseservice::IKjywrInfo> info;
  baseservice::GetKjywrInfo(info);
  return info->GetKJYWRMC();
}

std::string THdsbServicesEnv::PayerNumber() {
  sorrel::Ref<baseservice::IKjywrInfo> info;
  baseservice::GetKjywrInfo(info);
  return info->GetKJYWRBM();
}

void THdsbServicesEnv::Log(std::string_view text) { declview::LogText(text); }

int THdsbServicesEnv::ShowSubmitConfirm(const TGroups& groups, nlohmann::json& submitted, int sbtype) {
  // Passing this lets the dialog work over the same environment, and submitted is filled in place
  // for the caller. The hdsb:: prefix is needed because the member of the same name hides the free
  // function.
  return hdsb::ShowSubmitConfirm(groups, submitted, sbtype, this, parent_);
}

// Without the prefix this would call itself without end.
void THdsbServicesEnv::ShowPreprocessDetail(const TItem& item) { hdsb::ShowPreprocessDetail(item); }

bool THdsbServicesEnv::ChooseSaveFile(std::string_view filter, std::string_view defaultName, std::string& path) {
  // An installed prompts object takes the place of the dialog; path is written only when a choice
  // was made.
  if (prompts) {
    auto chosen = prompts->ChooseSaveFile(filter, defaultName);
    if (!chosen) return false;
    path = *chosen;
    return true;
  }
  // Keeps the part before the first "|": "*.pdf|*.pdf" becomes "*.pdf". A filter without "|" is
  // taken whole, since substr accepts npos as the length.
  const std::string pattern(filter.substr(0, filter.find('|')));
  // The overwrite question is switched off because the presenter may still change the extension
  // and then refuses an existing file itself.
  const QString file = QFileDialog::getSaveFileName(parent_, QString(), QString::fromStdString(std::string(defaultName)),
                                                    QString::fromStdString(pattern), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
  // An empty name means the dialog was cancelled; path keeps its old value.
  if (file.isEmpty()) return false;
  path = file.toStdString();
  return true;
}

bool THdsbServicesEnv::ShowReport(TfrxReport& report) {
  return dunmere::ShowReport(report, parent_);
}

bool THdsbServicesEnv::PrepareReport(TfrxReport& report) { return report.PrepareReport(); }

bool THdsbServicesEnv::ExportToPdf(TfrxReport& report, const std::string& path) {
  return dunmere::ExportToPdf(report, path);
}

}  // namespace dunmere::hdsb
