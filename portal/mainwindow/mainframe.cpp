#include "mainwindow/mainframe.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "hosting/appcontainer.h"
#include "listmenu/ListMenuPanel.h"
#include "win/kernel.h"
#include "win/widgets.h"

namespace corvell {
namespace {

Tfrm_MainFrame* gMainFrame = nullptr;

}  // namespace

TAppStandardBanner::TAppStandardBanner(QWidget* parent) {
  lblCompany_ = new QLabel(parent);
  lblCompany_->setObjectName("lbl_qymc_top");
}

TAppStandardBanner::~TAppStandardBanner() = default;

TMenuBar* TAppStandardBanner::GetNavigatorChannelBar() {
  brantle::WriteLog("错误：GetNavigatorChannelBar未实现！");
  return nullptr;
}

void TAppStandardBanner::SetTitleInfo(const std::string& text) { title_ = text; }

void TAppStandardBanner::SetCompanyName(const std::string& name) {
  company_ = name;
  if (lblCompany_) lblCompany_->setText(QString::fromStdString(name));
}

}  // namespace corvell

Tfrm_MainFrame::Tfrm_MainFrame(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frm_MainFrame");
  resize(1024, 700);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  pnlTools = new QWidget(central);
  pnl_ListBox = new QWidget(central);
  mnbrLeftMenu = new QWidget(pnl_ListBox);
  pnl_Client = new QWidget(central);
  pnlBroswer = new QWidget(pnl_Client);
  pcWindows = new QTabWidget(pnl_Client);
  pngbtnPageClose = new QPushButton(central);
  lblNavHome = new QLabel(QString::fromUtf8("首页"), central);
  lbl_qymc_bottom = new QLabel(central);
  imgFootLogo = new QLabel(central);
  lblAppStatusBar = new QLabel(central);
  lblMenuCaption = new QLabel(central);
  for (QWidget* w : {pnlTools, pnl_ListBox, pnl_Client, static_cast<QWidget*>(lblNavHome),
                     static_cast<QWidget*>(lbl_qymc_bottom), static_cast<QWidget*>(lblAppStatusBar)})
    layout->addWidget(w);
  setCentralWidget(central);
  mu_Main = new QMenuBar(this);
  setMenuBar(mu_Main);
  tm_LoadDefault = new QTimer(this);
  tm_LoadDefault->setSingleShot(false);
  connect(tm_LoadDefault, &QTimer::timeout, this, [this] { tm_LoadDefaultTimer(); });
  menuEnabled = true;
}

Tfrm_MainFrame::~Tfrm_MainFrame() {
  if (corvell::gMainFrame == this) {
    corvell::gMainFrame = nullptr;
    brantle::SetMainFrameHandle(0);
  }
}

win::HWND Tfrm_MainFrame::Handle() {
  const win::HWND h = win::HandleOf(this);
  if (!handlerSet_) {
    handlerSet_ = true;
    win::SetWindowHandler(h, [this](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) {
      return WndProc(hw, m, w, l);
    });
  }
  return h;
}

win::LRESULT Tfrm_MainFrame::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == corvell::WM_RUN_MAIN_THREAD_PROC) {
    try {
      auto proc = reinterpret_cast<corvell::TMainThreadProc>(wp);
      return proc ? proc(lp) : 0;
    } catch (...) {
      return 0;
    }
  }
  return win::DefWindowProc(hwnd, msg, wp, lp);
}

// The banner is created from the class registered under the type name (through the
// program's exports), "TAppStandardBanner" when none is given or found.
corvell::IAppBannerIntf* Tfrm_MainFrame::GetAppBanner(const std::string& typeName) {
  if (banner_) return banner_.get();
  const corvell::TBannerClass* cls = nullptr;
  if (!typeName.empty()) cls = corvell::GetBannerByType(typeName);
  if (!cls) cls = corvell::GetBannerByType("TAppStandardBanner");
  try {
    if (cls && cls->Create) banner_.reset(cls->Create(this));
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[Tfrm_MainFrame.GetAppBanner]") + e.what());
  }
  if (!banner_) banner_ = std::make_unique<corvell::TAppStandardBanner>(this);
  return banner_.get();
}

void Tfrm_MainFrame::tm_LoadDefaultTimer() {
  tm_LoadDefault->stop();
  postStartDone = 1;
}

void Tfrm_MainFrame::EnableLoadDefault() {
  tm_LoadDefault->setInterval(100);
  tm_LoadDefault->start();
}

namespace corvell {

Tfrm_MainFrame* MainFrame() { return gMainFrame; }

Tfrm_MainFrame* CreateMainFrame() {
  if (gMainFrame) return gMainFrame;
  gMainFrame = new Tfrm_MainFrame();
  brantle::SetMainFrameHandle(gMainFrame->Handle());
  SetPopupMainFormLookup([] { return static_cast<QWidget*>(gMainFrame); });
  return gMainFrame;
}

void InvokeWLXAPIOnClose(bool flag) {
  if (!flag) return;
  win::HANDLE h = win::CreateEvent(nullptr, true, false, "LQMH30_SafeExit");
  if (!h) return;
  win::SetEvent(h);
  win::CloseHandle(h);
}

bool IsHelpAgentEnabled() { return false; }

}  // namespace corvell
