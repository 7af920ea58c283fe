/*
 * Connects the void views to the running application by forwarding dictionary lookups, message
 * boxes, progress and logging to the services. The clock and the dialog hook are process-wide and
 * shared by all instances, so they are read and replaced under one mutex. Both dialogs are built
 * on the stack for one modal run, with the hook queued just before it.
 */
#include "views/sbzf/SbzfEnv.h"

#include <QTimer>

#include <mutex>

#include "declservice/getters.h"
#include "declview/frame.h"
#include "views/sbzf/f_FrmSbmxxx.h"
#include "views/sbzf/f_FrmSbrqxz.h"

namespace dunmere::sbzf {
namespace {

std::mutex g_mutex;
// Allocated once on first use and not deleted, so it stays usable during static destruction.
// Callers hold g_mutex while touching the reference.
TSbzfServicesEnv::TClock& Clock() {
  static auto* clock = new TSbzfServicesEnv::TClock();
  return *clock;
}
std::function<void(QDialog&)>& Hook() {
  static auto* hook = new std::function<void(QDialog&)>();
  return *hook;
}

// The hook is copied under the lock and called outside it, so a hook may itself call
// SetSbzfDialogHook without deadlock. The zero timer fires only once exec() runs the event loop,
// and having the dialog as context drops the call if the dialog is gone first.
void RunHook(QDialog& dialog) {
  std::function<void(QDialog&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    hook = Hook();
  }
  if (hook) QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
}

sorrel::Ref<sorrel::IUIService> Ui() {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  return ui;
}

}  // namespace

void TSbzfServicesEnv::SetClock(TClock clock) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Clock() = std::move(clock);
}

void SetSbzfDialogHook(std::function<void(QDialog&)> hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Hook() = std::move(hook);
}

std::string TSbzfServicesEnv::DictName(std::string_view kind, std::string_view code) {
  sorrel::Ref<declservice::IDictionary> d;
  // Any kind other than "sbjbjg" falls through to the Swjg dictionary.
  if (kind == "sbjbjg")
    declservice::GetSbjbjgDictionary(d);
  else
    declservice::GetSwjgDictionary(d);
  std::string name;
  if (d) d->GetMc(code, name);
  return name;
}

std::string TSbzfServicesEnv::CbxmMc(const std::vector<std::string>& path) {
  sorrel::Ref<declservice::ICbxmIntf> tree;
  declservice::GetXzGzDictionary(tree);
  std::string name;
  if (tree) tree->GetCbxmMc(path, name);
  return name;
}

void TSbzfServicesEnv::ShowInformation(std::string_view text) { Ui()->ShowInformation(text, 0); }
void TSbzfServicesEnv::ShowError(std::string_view text) { Ui()->ShowError(text, 0); }
bool TSbzfServicesEnv::AskQuestion(std::string_view text) { return Ui()->AskQuestion(text, 0); }
void TSbzfServicesEnv::ShowMessageBox(std::string_view text, std::string_view button, std::string_view title) {
  Ui()->ShowMessageBox(text, button, title);
}

sorrel::Ref<sorrel::ICustomProgress> TSbzfServicesEnv::Progress() {
  sorrel::Ref<sorrel::ICustomProgress> progress;
  Ui()->GetProgress(progress);
  return progress;
}

win::TDateTime TSbzfServicesEnv::Today() {
  TClock clock;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    clock = Clock();
  }
  // Called after the lock is released, so a clock may take its time or call SetClock.
  return clock ? clock() : win::Date();
}

bool TSbzfServicesEnv::ChooseDates(int dateKind, std::string& start, std::string& end) {
  TFrmSbrqxz dialog(*this, parent_);
  dialog.SetDateKind(dateKind);
  dialog.SetDates(start, end);
  RunHook(dialog);
  // On cancel the caller's start and end keep their values.
  if (dialog.exec() != QDialog::Accepted) return false;
  start = dialog.StartText();
  end = dialog.EndText();
  return true;
}

void TSbzfServicesEnv::ShowDetailLines(const std::string& swjgdm, const nlohmann::json& lines) {
  TFrmSbmxxx dialog(*this, parent_);
  dialog.ShowMx(swjgdm, lines);
  RunHook(dialog);
  dialog.exec();
}

void TSbzfServicesEnv::Log(std::string_view text) { declview::LogText(text); }

}  // namespace dunmere::sbzf
