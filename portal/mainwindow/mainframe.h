#pragma once
// Tfrm_MainFrame: the portal's main window, with the members start-up reads and sets.
#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>

#include "mainwindow/appbanner.h"
#include "win/window.h"

class QLabel;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

namespace corvell {
class IAppBannerIntf;
}

// The class lies outside the namespace: the layer names its window class after the C++
// class as Qt knows it, "Tfrm_MainFrame".
class Tfrm_MainFrame;

namespace corvell {

// Message 1366 (in-process only): WParam is a routine `LRESULT (*)(LPARAM)`, LParam its
// argument; the routine runs on the main thread and its result is the answer.
inline constexpr win::UINT WM_RUN_MAIN_THREAD_PROC = 1366;
using TMainThreadProc = win::LRESULT (*)(win::LPARAM);

}  // namespace corvell

class Tfrm_MainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit Tfrm_MainFrame(QWidget* parent = nullptr);
  ~Tfrm_MainFrame() override;

  win::HWND Handle();

  // The banner of the type; until the banner registry exists, always the standard one.
  corvell::IAppBannerIntf* GetAppBanner(const std::string& typeName = {});

  // Flags start-up reads and sets.
  std::uint8_t firstStart = 0;
  std::uint8_t postStartDone = 0;
  bool menuEnabled = true;
  std::string inParam;

  // Controls.
  QTimer* tm_LoadDefault = nullptr;
  QWidget* pnl_Client = nullptr;
  QWidget* pnlBroswer = nullptr;
  QWidget* pnlTools = nullptr;
  QWidget* pnl_ListBox = nullptr;
  QTabWidget* pcWindows = nullptr;
  QMenuBar* mu_Main = nullptr;
  QLabel* lblNavHome = nullptr;
  QLabel* lbl_qymc_bottom = nullptr;
  QLabel* imgFootLogo = nullptr;
  QLabel* lblAppStatusBar = nullptr;
  QLabel* lblMenuCaption = nullptr;
  QPushButton* pngbtnPageClose = nullptr;
  QWidget* mnbrLeftMenu = nullptr;

  // The post-start actions; for now they only stop the timer and set postStartDone.
  void tm_LoadDefaultTimer();
  // Start-up's group 31: set the timer to 100 ms and start it.
  void EnableLoadDefault();

 private:
  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  std::unique_ptr<corvell::IAppBannerIntf> banner_;
  bool handlerSet_ = false;
};

namespace corvell {

using ::Tfrm_MainFrame;

// The application's main form (frm_MainFrame); nullptr before start-up created it.
Tfrm_MainFrame* MainFrame();
// Creates the main form (start-up group 15.1), publishes its handle as the core library's
// gsMainFrameHandle and hands it to the pop-up panels of the shell controls.
Tfrm_MainFrame* CreateMainFrame();

// With True sets the named event "LQMH30_SafeExit" (created with manual reset, set,
// closed). The company-file step comes with the window-enable monitor's work; the USB-key
// step never applies here.
void InvokeWLXAPIOnClose(bool flag);
// The assistant sprite is not part of this system: false.
bool IsHelpAgentEnabled();

}  // namespace corvell
