/*
 * Takes one sub-application from its status check to being loaded in the running portal.
 * PerformDeployment gets the record of the code from the status cache, refreshes it, then
 * downloads if the source calls for it, installs and loads, answering false at the first step that
 * fails. Meanwhile the deployment object reports through OnProgress to TDeploymentProcess, which
 * turns phase and percentage into splash text. Reports may arrive on a transfer thread, so with a
 * Qt application present the last shown text is changed only on its thread.
 */
#include "deploy/performdeployment.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <exception>
#include <thread>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "brantle/splash.h"
#include "deploy/appdeployment.h"
#include "deploy/deployment.h"
#include "hosting/appcontainer.h"
#include "startup/appinitframe.h"
#include "startup/framework.h"
#include "win/text.h"

namespace corvell {
namespace {

// Puts the values into the "%s" and "%d" marks from left to right, whichever comes first. The
// search goes on behind each inserted value, so a mark inside a value stays as text: "「%s」 %d%"
// with "A%d" and "40" gives "「A%d」 40%". The closing "%" is not a mark and remains. Values beyond
// the last mark are dropped.
std::string Fill(std::string text, std::initializer_list<std::string_view> values) {
  std::size_t from = 0;
  for (const auto v : values) {
    const std::size_t s = text.find("%s", from), d = text.find("%d", from);
    const std::size_t pos = std::min(s, d);
    if (pos == std::string::npos) break;
    text.replace(pos, 2, v);
    from = pos + v.size();
  }
  return text;
}

std::string& InstallerSlot() {
  static std::string program;
  return program;
}

// Closes the splash on every way out of an installation.
struct TSplashCloser {
  ~TSplashCloser() { brantle::CloseSplash(); }
};

}  // namespace

// Shared with queued calls, which may run after the TDeploymentProcess itself is gone. name is
// fixed at construction and can be read from another thread; last changes only in HandleProgress.
struct TDeploymentProcess::TState {
  std::string name;
  std::string last;
};

TDeploymentProcess::TDeploymentProcess(std::string displayName) : state_(std::make_shared<TState>()) {
  state_->name = std::move(displayName);
}

const std::string& TDeploymentProcess::DisplayName() const { return state_->name; }
std::string TDeploymentProcess::LastText() const { return state_->last; }

std::string TDeploymentProcess::ProgressText(int phase, int state, int percent) const {
  if (state != kStateRunning && state != kStateDone) return {};
  const std::string& name = state_->name;
  switch (phase) {
    case kPhaseDownload:
      return Fill("正在下载「%s」 %d%", {name, std::to_string(percent)});
    case kPhaseInstall:
      return Fill("正在安装「%s」 %d%", {name, std::to_string(percent)});
    case kPhaseStore:
      return Fill("正往%s添加「%s」", {brantle::GetSysConfigParam("SysCofig", "QelvarDisplayName", "安全U盾"), name});
    default:
      return {};
  }
}

void TDeploymentProcess::HandleProgress(int phase, int state, int percent) {
  const std::string text = ProgressText(phase, state, percent);
  // On the GUI thread: compare, show, pause and let pending events run. From another
  // thread (the download's transfer): the GUI thread does the same when it next serves its
  // queue, without running the queue again from inside it.
  const auto apply = [](TState& s, const std::string& t, bool pump) {
    // An empty text is remembered but not shown, so the sequence "A", "", "A" shows "A" twice.
    if (win::SameTextAscii(t, s.last)) return;
    s.last = t;
    if (t.empty()) return;
    brantle::SplashStatus(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Pending events run inside this call, so their handlers can execute while the installation is
    // still under way.
    if (pump) QCoreApplication::processEvents();
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    std::shared_ptr<TState> s = state_;
    // Captures the shared state and not this, which keeps the state alive until the GUI thread
    // serves the call.
    QMetaObject::invokeMethod(app, [s, text, apply] { apply(*s, text, false); }, Qt::QueuedConnection);
    return;
  }
  apply(*state_, text, app != nullptr);
}

void SetDeploymentInstaller(std::string program) { InstallerSlot() = std::move(program); }

bool AppNeedsInstalling(std::string_view code) {
  return GetDeploymentStatusCache().GetStatus(code).state == kDeployToInstall;
}

bool PerformDeployment(std::string_view code) {
  TDeploymentStatusCache& cache = GetDeploymentStatusCache();
  // A reference, so the state set further down is written to the same record that Refresh fills
  // and the deployment points to.
  TAppDeploymentStatus& status = cache.GetStatus(code);
  if (status.state == kDeployNotInstallable) {
    // Registered since (the sub-applications were loaded again).
    if (!brantle::GetpSubAppInfo(code)) return false;
    status.state = kDeployPresent;
    return true;
  }
  if (status.state == kDeployPresent) return true;

  const std::string name = status.entry ? status.entry->Get_desc() : std::string();
  std::string error;
  if (!cache.Refresh(status, error)) {
    brantle::InfoMsgBox(error.empty() ? "获取应用中心「" + name + "」相关信息失败，请重试或联系服务提供商。" : error);
    return false;
  }
  if (status.source == kSourceAppCenter) {
    const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo();
    // Without micro portal information the value is "1", so the user is asked; a setting other
    // than "1" skips the question.
    const std::string tip =
        micro ? brantle::GetSubAppIndividuationParam(micro->SubAppCode.str(), "NeedDownloadTip", "1") : "1";
    if (tip == "1" && !brantle::ConfirmMsgBoxA("您确定要下载并安装「" + name + "」吗？")) return false;
  }

  // Declared before process and deployment, so it is destroyed after them. The deployment goes
  // first because its OnProgress refers to process.
  TSplashCloser splashCloser;
  const std::string installer = InstallerSlot().empty() ? DefaultInstallerProgram() : InstallerSlot();
  TDeploymentProcess process(name);
  std::unique_ptr<TCustomDeployment> deployment;
  if (brantle::ISRunAtQelvar())
    deployment = std::make_unique<TWLXDeployment>(&status, installer);
  else
    deployment = std::make_unique<TDiskDeployment>(&status, installer);
  deployment->OnProgress = [&process](int phase, int state, int percent) {
    process.HandleProgress(phase, state, percent);
  };

  // Packages from other sources skip the download and go straight to Install.
  if (status.source == kSourceAppCenter && !deployment->Download()) {
    brantle::InfoMsgBox(Fill("下载「%s」失败：%s", {name, deployment->ErrorText()}));
    return false;
  }
  if (!deployment->Install()) {
    brantle::InfoMsgBox(Fill("安装「%s」失败：%s", {name, deployment->ErrorText()}));
    return false;
  }
  status.state = kDeployPresent;
  brantle::SplashStatus("正在初始化「" + name + "」");
  if (!GetAppInitFrame().InitChangesSunApp()) return false;
  brantle::WriteDebugLog("PerformDeployment LoadAppNavBarView begin");
  brantle::ResetFuncConfigHash(code);
  GetAppContainer()->FastRefreshAppNavBar();
  brantle::WriteDebugLog("PerformDeployment LoadAppNavBarView end");
  std::string caption;
  GetAppFrameWork().LocateChildViewMenu(std::string(code), caption);
  return true;
}

}  // namespace corvell

// Exceptions must not cross the C interface, so one raised during the check is answered with
// false. A null code is treated as an empty one.
extern "C" bool NeedAppTobeInstalled(const char* appCode) {
  try {
    return corvell::AppNeedsInstalling(appCode ? std::string_view(appCode) : std::string_view());
  } catch (...) {
    return false;
  }
}
