// The portal program's main block: exit at once, run a plug-in or start the portal, as the
// command line says; a normal start runs the start-up sequence and the message loop and
// always ends through the shutdown chain (exit code 0 after the message loop, 1 after a
// stopped start-up; 255 in plug-in mode).
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "brantle/aes.h"
#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/ui.h"
#include "browser/engine/webengine.h"
#include "browser/engine/webviewfactoryimpl.h"
#include "browser/htmlcontrol.h"
#include "browser/processhelpers.h"
#include "browser/webcs/webcsforms.h"
#include "browser/webshow.h"
#include "brantle/records.h"
#include "deploy/performdeployment.h"
#include "hosting/appcontainer.h"
#include "hosting/containercfg.h"
#include "hosting/frmview.h"
#include "hosting/initmainframe.h"
#include "hosting/risewell.h"
#include "hosting/standardbanner.h"
#include "hosting/subappconfig.h"
#include "hosting/zevopolymer.h"
#include "mainwindow/assistant/pipkinhelper.h"
#include "mainwindow/formcontext.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframeexports.h"
#include "mainwindow/popups/popups.h"
#include "mainwindow/banner/regionalregister.h"
#include "navigation/navdispatch.h"
#include "forms/progresscake.h"
#include "forms/clouddialogforms.h"
#include "forms/cloudpump.h"
#include "startup/appinitframe.h"
#include "startup/framework.h"
#include "startup/framestatusview.h"
#include "startup/modalwatcher.h"
#include "startup/cmdline.h"
#include "startup/mainblock.h"
#include "startup/paramstr.h"
#include "startup/processlog.h"
#include "startup/programhooks.h"
#include "startup/splashstatus.h"
#include "startup/sysprocess.h"
#include "win/debugout.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/text.h"
#include "win/values.h"

namespace {

// Process-wide values of the main block.
struct TMainBlockValues {
  std::string pluginParams;
  std::string pluginLibrary;
  std::string businessHandler;
  std::string exceptHandler;
  win::DWORD tolbrigPid = 0;
} gMain;

void Log(const std::string& text) {
  const std::string masked = brantle::MaskSecrets(text);
  brantle::WriteDebugLog(masked);
  corvell::WriteProcessLog(masked);
}

std::string CommandLineText() { return brantle::MaskSecrets(corvell::FullCommandLine()); }

// The names of the items of a parameter text ("a=1;b=2" -> "a;b"): what a log may say of
// a deciphered text whose values may be secrets.
std::string ItemNames(std::string_view params) {
  std::string names;
  size_t i = 0;
  while (i <= params.size()) {
    size_t end = params.find(';', i);
    if (end == std::string_view::npos) end = params.size();
    const std::string_view item = params.substr(i, end - i);
    const std::string name = win::Trim(item.substr(0, item.find('=')));
    if (!name.empty()) names += (names.empty() ? "" : ";") + name;
    i = end + 1;
  }
  return names;
}

// Plug-in mode: call the plug-in library's handler, then end the process (255).
[[noreturn]] void RunPluginMode() {
  brantle::SetDebug(true);
  try {
    gMain.pluginParams =
        brantle::Aes::DecryptString(corvell::GetCmdLineParam("data"), brantle::PluginParamKey(), 1, 0);
    Log("PluginParam Decrypt --->[" + ItemNames(gMain.pluginParams) + "]");
    gMain.pluginLibrary = corvell::ReadParamValue(gMain.pluginParams, "plugindll");
    gMain.businessHandler = corvell::ReadParamValue(gMain.pluginParams, "businessHandler");
    gMain.exceptHandler = corvell::ReadParamValue(gMain.pluginParams, "exceptHandler");
    Log("plugindll:[" + gMain.pluginLibrary + "] businessHandler:[" + gMain.businessHandler + "] exceptHandler:[" +
        gMain.exceptHandler + "] CommandLine:[" + CommandLineText() + "]");
    // Only a library inside the installation is loaded; any other path counts as not found.
    const auto library = corvell::PluginLibraryInInstallation(gMain.pluginLibrary);
    if (!library || !win::FileExists(*library)) {
      Log("DLL Path:[" + gMain.pluginLibrary + "] 未找到,本地执行将取消!");
    } else if (win::HMODULE h = win::LoadLibrary(*library); !h) {
      Log(" load Library Fail:[" + gMain.pluginLibrary + "],lastError:[" + std::to_string(win::GetLastError()) +
          "] " + win::GetLastErrorText());
    } else {
      std::string name = gMain.businessHandler;
      const char* which = "businessHandler";
      if (corvell::FindProcessByCmdLine(win::ProgramDir() + "tolbrig.exe", gMain.tolbrigPid)) {
        Log("由于当前 tolbrig.exe 进程[" + std::to_string(gMain.tolbrigPid) + "]正在启动, 当前命令行参数[" +
            CommandLineText() + "] 无效!");
        name = gMain.exceptHandler;
        which = "exceptHandler";
      }
      if (name.empty()) {
        Log(" Commonline:[" + CommandLineText() + "] 中 " + which + " 参数为空,请检查!");
      } else if (auto proc = reinterpret_cast<void (*)()>(win::GetProcAddress(h, name.c_str())); !proc) {
        Log("未找到dll[" + gMain.pluginLibrary + "]相关的导出方法[" + name + "],请检查");
      } else {
        proc();
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("执行异常! ") + e.what());
  } catch (...) {
    Log("执行异常! ");
  }
  Log("end Call plugin");
  win::TerminateProcess(win::GetCurrentProcessId(), 0xFFFFFFFF);
  win::ExitOwnProcess();
}

// Start-up measurement (bench/bench_startup): with CORVELL_BENCH_EXIT_AFTER_SHOW=1 the
// main window's first show is written to the daily log with the monotonic clock's
// nanoseconds and its size, and the window closes once start-up has run. Without the
// variable nothing changes.
bool BenchMode() {
  const char* v = std::getenv("CORVELL_BENCH_EXIT_AFTER_SHOW");
  return v && std::string(v) == "1";
}

class TFirstShowLogger : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !logged_) {
      logged_ = true;
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      const auto* w = static_cast<QWidget*>(watched);
      brantle::WriteLog("bench: first show at " +
          std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec) + " ns, " +
          std::to_string(w->width()) + "x" + std::to_string(w->height()));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool logged_ = false;
};

void CloseAfterStartupForBench() {
  QTimer::singleShot(0, [] {
    if (Tfrm_MainFrame* frame = corvell::MainFrame()) {
      corvell::SetMainCloseQuery(false);
      frame->close();
    }
  });
}

// The actions of the main window in the start-up table.
corvell::TInitActions StartupActions() {
  corvell::TInitActions a = corvell::DefaultInitActions();
  a["CreateMainForm"] = [](corvell::TInitContext&) {
    Tfrm_MainFrame* frame = corvell::CreateMainFrame();
    if (BenchMode()) frame->installEventFilter(new TFirstShowLogger(frame));
    corvell::InstallMainFrameStatusView(frame);
    // The container reaches the window's services and the views' host form.
    corvell::SetMainFrameServices(frame);
    // The module windows' base forms take the window's and the container's current values.
    corvell::InstallFormContextProvider();
    corvell::InstallFrmView();
    // The bulletin window (the bulletin module's exports receive it), the URL opener and the
    // message boxes' detail dialogs.
    corvell::InstallPopups(frame);
    // In silent mode the host program's window stands in front: the main form stays hidden.
    if (!brantle::IsSilenceMode()) frame->show();
    return true;
  };
  a["SetFirstStartFlag"] = [](corvell::TInitContext&) {
    if (auto* f = corvell::MainFrame()) f->firstStart = 1;
    return true;
  };
  a["EnableLoadDefaultTimer"] = [](corvell::TInitContext&) {
    // The start-up sequence has run: the main window may close from now on.
    corvell::HostState().gsMainCloseEnabled = true;
    if (auto* f = corvell::MainFrame()) f->EnableLoadDefault();
    return true;
  };
  a["CefLoadLibDefault"] = [](corvell::TInitContext&) {
    corvell::CefLoadLibDefault();
    return true;
  };
  a["ModuleWebReLoadProc"] = [](corvell::TInitContext&) {
    corvell::ModuleWebReLoadProc(0);
    return true;
  };
  a["IsHelpAgentEnabled"] = [](corvell::TInitContext&) { return corvell::IsHelpAgentEnabled(); };
  // The assistant's application monitor and its (empty) online help.
  a["StartHelpAgent"] = [](corvell::TInitContext&) {
    corvell::GetPipkinHelper().StartAppMonitor(0, 1);
    corvell::ShowAgentOnlineHelps("", "", 1);
    return true;
  };
  // The container's steps.
  a["LoadBaseAppContainerInfo"] = [](corvell::TInitContext& ctx) {
    return corvell::GetAppContainer()->LoadBaseAppContainerInfo(ctx.errorText);
  };
  a["LoadAppContainerInfo"] = [](corvell::TInitContext& ctx) {
    return corvell::GetAppContainer()->LoadAppContainerInfo(ctx.startValue, ctx.errorText);
  };
  a["LoadSubAppInfo"] = [](corvell::TInitContext& ctx) {
    return corvell::GetAppContainer()->LoadSubAppInfo(ctx.errorText);
  };
  a["InstallPathRecord"] = [](corvell::TInitContext&) {
    corvell::WriteInstallPathInfo();
    return true;
  };
  a["HasMicroPortalInfo"] = [](corvell::TInitContext&) { return brantle::GetMicroPortalInfo() != nullptr; };
  // Step 8: the upgrade notices of the new versions, once each.
  a["ShowRisewell"] = [](corvell::TInitContext&) {
    corvell::ShowRisewell();
    return true;
  };
  // Group 30: the main window's bar views, globals and status bar; shown unless silent.
  a["InitMainFrame"] = [](corvell::TInitContext& ctx) { return corvell::InitMainFrame(true, ctx.errorText); };
  return a;
}

// After a stopped start-up, in this order: splash, host form, temporary folders,
// portable-device notice, database connections, log.
void CleanUpAfterStoppedStart() {
  corvell::GetAppUniqInitStatus().CloseSplash();
  const bool handedOver = brantle::GetMainFrameDataVO().getStringParameter("SendCopyDataMsgStr") == "1";
  if (!handedOver) brantle::CloseHostHandleForm();
  // When the running instance took the start over, the temporary folders are its own.
  if (!handedOver && !corvell::GetAppInitFrame().StoppedByCheckAppIsRun()) {
    Log("Corvell.ClearZevoportalTempDir");
    corvell::ClearZevoportalTempDir();
  }
  Log("Corvell.InvokeWLXAPIOnClose");
  corvell::InvokeWLXAPIOnClose(false);
  Log("Corvell.CloseAllDBConn");
  corvell::CloseAllDBConn();
  Log("Corvell.FreeZevoLog");
  brantle::FreeZevoLog();
  Log("Corvell.AppInitFrame.InitSystem:not end");
}

[[noreturn]] void ShutdownChain() {
  try {
    Log("Corvell.AppInitFrame.FinallyApp");
    corvell::FinallyApp();
    Log("Corvell.TerminateProcess");
    const win::DWORD pid = win::GetCurrentProcessId();
    if (!corvell::AdjustProcessPrivilege(pid, "SeDebugPrivilege"))
      Log("Corvell.AdjustProcessPrivilege failed.Error:" + std::to_string(win::GetLastError()));
    QApplication::quit();
    if (corvell::WaitForKillProcess(pid, 5000) != 0)
      Log("Corvell.WaitForKillProcess failed.Error:" + std::to_string(win::GetLastError()));
    corvell::KillProcessByCmd(pid);
    Log("Corvell.KillProcessByCmd");
  } catch (...) {
  }
  win::ExitOwnProcess();
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv, argv + argc);
  corvell::SetCommandLine(args);

  // 1. The application object, then the sub-application container and the banner classes
  // (before anything of start-up runs). The view modules' pages (Qt WebEngine, loaded
  // with the modules) need the shared GL contexts set before the application object, and
  // the local pages' scheme is registered before it too.
  corvell::engine::RegisterTavrinScheme();
  // The multi-process web windows: the remote-debugging developer setting ([Browser]
  // "RemoteDebuggingPort", QTWEBENGINE_REMOTE_DEBUGGING) before the engine starts, and the
  // web-show service's ShowWebCS opening them.
  corvell::webcs::PrepareWebCS();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  corvell::engine::InstallWebViewFactory();  // the browse controls' views on the engine
  // The web-show manager answers the web-show calls; it attaches pages to another
  // program's window only from the views' host form and the main window's browser panel.
  corvell::InstallWebShowManager({[]() -> QWidget* {
                                    corvell::IFrmViewHost* host = corvell::GetFrmViewHost(false);
                                    return host ? host->Widget() : nullptr;
                                  },
                                  []() -> QWidget* {
                                    Tfrm_MainFrame* frame = corvell::MainFrame();
                                    return frame ? frame->pnlBroswer : nullptr;
                                  },
                                  nullptr});
  // The window-enable monitor counts the modal dialogs the application shows.
  corvell::InstallModalFormWatcher();
  // Long cloud runs show their progress on the ring window.
  corvell::cloud::UseProgressCake();
  corvell::cloud::UseCloudMessagePump();
  // The cloud workflow asks the user through its forms.
  corvell::cloud::forms::UseCloudDialogForms();
  corvell::GetAppContainer();
  corvell::SetLoadSubAppConfig(corvell::LoadSubAppConfig);
  corvell::SetMessagePump([] { QApplication::processEvents(); });
  corvell::InstallMicroPortalHooks();
  corvell::InstallStartupProgramHooks();
  // The navigation shows the entries of applications still to be installed (opening one
  // installs it).
  corvell::NavigationHooks().needAppTobeInstalled = [](std::string_view code) {
    return corvell::AppNeedsInstalling(code);
  };
  corvell::SetSysProcessSource(
      [](std::string_view fileName) { return corvell::GetZevoPolymer()->GetSysProcess(fileName); });
  corvell::RegisterBannerClasses();
  corvell::RegisterRegionalBanners();

  // 2. Immediate exit: nothing else runs.
  const std::string commandLine = corvell::FullCommandLine();
  if (corvell::IsImmediateExit(commandLine)) std::exit(0);
  // The process helpers' scratch folder in the program's folder (after the immediate exit,
  // which writes nothing).
  win::ForceDirectories(win::ProgramDir() + "Temp");

  corvell::StartProcessLog();
  // Debug output of the controls and the platform layer goes to the process log.
  win::SetDebugOutputSink([](std::string_view line) { corvell::WriteProcessLog(line); });

  // The "ie" page control's registry set-up, as every start has it (plug-in mode too).
  corvell::PrepareHtmlControl();

  // 3. Plug-in mode.
  if (corvell::IsPluginMode(commandLine, corvell::GetCmdLineParam("framecode"))) RunPluginMode();

  // 4. Normal start.
  corvell::GetStartupTimings().startTick = win::GetTickCount();
  win::OutputDebugString("+ [" + std::to_string(win::GetCurrentProcessId()) + "]主线程被 创建");
  brantle::ui::InstallQtPresenters();

  // 5. Start-up, the message loop or the clean-up; 6. the shutdown chain in every case.
  try {
    if (corvell::GetAppInitFrame().InitSystem(StartupActions(), corvell::DefaultInitHooks())) {
      if (BenchMode()) CloseAfterStartupForBench();
      QApplication::exec();
      win::SetExitCode(0);
    } else {
      win::SetExitCode(1);
      CleanUpAfterStoppedStart();
    }
  } catch (const std::exception& e) {
    Log(std::string("Corvell: ") + e.what());
  } catch (...) {
  }
  ShutdownChain();
}
