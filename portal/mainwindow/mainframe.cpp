#include "mainwindow/mainframe.h"

#include <algorithm>

#include <QAction>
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
#include "viewmodel/menumodel.h"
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
  actCloseAllWindows = new QAction(QString::fromUtf8("关闭所有窗口"), this);
  addAction(actCloseAllWindows);
  connect(actCloseAllWindows, &QAction::triggered, this, [this] {
    // Each work form may refuse; the tabs of those that close go with them.
    auto& tabs = corvell::HostState().gsFormTabsList;
    for (int i = pcWindows->count() - 1; i >= 0; --i) {
      QWidget* page = pcWindows->widget(i);
      if (!page || !page->close()) continue;
      const auto handle = static_cast<std::uintptr_t>(win::HandleOf(page));
      std::erase_if(tabs, [handle](const auto& t) { return t && t->FormHandle == handle; });
      pcWindows->removeTab(i);
      page->deleteLater();
    }
  });
  menuEnabled = true;
}

Tfrm_MainFrame::~Tfrm_MainFrame() {
  if (corvell::gMainFrame == this) {
    corvell::gMainFrame = nullptr;
    brantle::SetMainFrameHandle(0);
  }
  if (&corvell::MainFrameServices() == this) corvell::SetMainFrameServices(nullptr);
}

void Tfrm_MainFrame::CloseAllWorkForms() {
  try {
    actCloseAllWindows->trigger();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[Tfrm_MainFrame.CloseAllWorkForms]") + e.what());
  }
}

void Tfrm_MainFrame::CloseAllWorkTabs() {
  while (pcWindows->count() > 0) {
    QWidget* page = pcWindows->widget(0);
    pcWindows->removeTab(0);
    if (page) page->deleteLater();
  }
  corvell::HostState().gsFormTabsList.clear();
  corvell::HostState().gsActiveTabPageIndex = -1;
}

void Tfrm_MainFrame::ShowFormAgain(const std::string& viewKey, std::uintptr_t formHandle) {
  QWidget* form = win::WidgetOf(static_cast<win::HWND>(formHandle));
  if (!form) {
    brantle::WriteDebugLog("ShowFormAgain: no form for " + viewKey);
    return;
  }
  const int index = pcWindows->indexOf(form);
  if (index >= 0) {
    pcWindows->setCurrentIndex(index);
  } else if (QWidget* parent = corvell::HostState().gsCurSubAppParentForm; parent && form->parentWidget() != parent) {
    form->setParent(parent);
  }
  form->show();
}

void Tfrm_MainFrame::SubAppLoaded(const std::string& code) {
  if (std::find(loadedSubApps.begin(), loadedSubApps.end(), code) == loadedSubApps.end()) loadedSubApps.push_back(code);
}

void Tfrm_MainFrame::SetLeftMenuVisible(bool visible) {
  pnl_ListBox->setVisible(visible);
  if (!visible) {
    brantle::GetMainFrameDataVO().setStringParameter("CurNavCaption", "首页");
    lblNavHome->setText(QString::fromUtf8("首页"));
  }
}

void Tfrm_MainFrame::SetToolPanelVisible(bool visible) { pnlTools->setVisible(visible); }

// The browse control has no pop-up area on this window yet.
void Tfrm_MainFrame::HideBrowsePopup() {}

void Tfrm_MainFrame::HideBrowserPanel() { pnlBroswer->hide(); }

void Tfrm_MainFrame::RefreshLeftMenu() { mnbrLeftMenu->update(); }

void Tfrm_MainFrame::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

win::HWND Tfrm_MainFrame::ClientPanelHandle() { return win::HandleOf(pnl_Client); }

namespace corvell {

void TMenuViewPresenter::Refresh() {
  items_.clear();
  if (!root_) return;
  for (int i = 0; i < root_->GetChildCount(); ++i)
    if (const TAppMenuNode* n = root_->GetChild(i)) items_.push_back(n->GetCaption());
}

void TMenuViewPresenter::MenuSelected(TAppMenuNode* node) const {
  if (onSelected_) onSelected_(node);
}

void TMenuViewPresenter::MenuClick(TAppMenuNode* node) const {
  if (onClick_) onClick_(node);
}

}  // namespace corvell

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
