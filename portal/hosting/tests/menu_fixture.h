/*
 * Lets a test select a menu item and see where the command ended up. MenuTest installs the
 * recording services, then AddFunc registers functions and AddChannel hangs a command on the
 * banner's bar. A selection goes to the container's OnMenuItemSelected, and its effects are
 * collected in menu_.calls, the banner's calls, web_->shown, browsed_ and the log of the test
 * module. The fakes' public fields set the answers the container gets, so they have to be set
 * before the selection.
 */
#pragma once
// Menu commands over the view fixture: a recording main window with a banner whose channel
// bar is a real menu bar, a menu-bar presenter, a recording web-show service and function
// table entries served by the menu test module.
#include <QAction>

#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "browser/webshow.h"
#include "hosting/appcontainer.h"
#include "hosting/mainframeservices.h"
#include "hosting/menucommand.h"
#include "listmenu/ListMenuItems.h"
#include "mainwindow/appbanner.h"
#include "nullbanner.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "startup/paramstr.h"
#include "viewmodel/execprop.h"
#include "views_fixture.h"

namespace corvell::testing {

class TFakeBanner : public TNullBanner {
 public:
  TMenuBar* GetNavigatorChannelBar() override { return &bar; }
  QLabel* Getlbl_qymc_top() override { return nullptr; }
  std::string GetTitleInfo() override { return {}; }
  void SetTitleInfo(const std::string&) override {}
  bool CanUseViewModel() override { return canUseViewModel; }
  bool ViewModelLoaded(const std::string&) override { return true; }
  void SetViewModel(INavigatorViewModel*) override {}
  void SetBannerDeal(IBaseBannerDeal*) override {}
  void SetMorePopupMenu(TTavrinPopupMenu*) override {}
  TTavrinPopupMenu* GetMorePopupMenu() override { return nullptr; }
  void ClearChannelSelection(const std::string& app, const std::string& code) override {
    calls.push_back("Clear|" + app + "|" + code);
  }
  void SelectChannelItem(const std::string& app, const std::string& code) override {
    calls.push_back("Select|" + app + "|" + code);
  }
  // Gives the same answer for any application and code. A test sets found to make a command turn
  // up, and null means there is none.
  TExecPropModel* FindChannelCommand(const std::string&, const std::string&) override { return found; }
  std::string GetIndustryName() override { return {}; }
  std::string GetCompanyName() override { return {}; }
  void SetIndustryName(const std::string&) override {}
  void SetCompanyName(const std::string&) override {}

  TMenuBar bar;
  TExecPropModel* found = nullptr;
  bool canUseViewModel = true;
  std::vector<std::string> calls;
};

class TFakeMenuBarPresenter : public IAppMenuBarPresenter {
 public:
  void SetAppPath(const std::string&) override {}
  void SetViewModel(IMenuBarViewModel*) override {}
  void Rebuild() override {}
  void SetTitle(const std::string& t) override { title = t; }
  std::string Title() override { return title; }
  void SetLeftMargin(int m) override { margin = m; }
  void SetImage(const TPicture* p) override { image = p; }
  void LoadImageFile(const std::string& f) override { imageFile = f; }
  std::string title, imageFile;
  // -1 stands for "never set", since a real margin would replace it.
  int margin = -1;
  const TPicture* image = nullptr;
};

class TMenuServices : public TRecordingServices {
 public:
  bool MenuEnabled() override { return menuEnabled; }
  void SetWindowEnabled(bool v) override { calls.push_back(std::string("Enabled|") + (v ? "1" : "0")); }
  int QueryWorkFormBusy() override { return busyAnswer; }
  std::string ActiveWorkTabKey() override { return activeKey; }
  int ActiveWorkTabIndex() override { return activeIndex; }
  int WorkTabPageCount() override { return pages; }
  void SetPageCloseEnabled(bool v) override { calls.push_back(std::string("PageClose|") + (v ? "1" : "0")); }
  void SystemAction(const std::string& name) override { calls.push_back("System|" + name); }
  void SetHomeCaption(const std::string& caption) override {
    // Throws before recording, so a failed attempt leaves no "Home|" entry behind.
    if (throwOnHomeCaption) throw std::runtime_error("home label gone");
    calls.push_back("Home|" + caption);
  }
  void SetFormTabCaption(const std::string& name, const std::string& caption) override {
    calls.push_back("TabCaption|" + name + "|" + caption);
  }
  void RefreshLeftMenuFrom(const std::string& params) override { calls.push_back("RefreshLeft|" + params); }
  void ActivateWorkTab(const std::string& key) override { calls.push_back("Activate|" + key); }
  void ReshowActiveWorkForm() override { calls.push_back("Reshow"); }
  void SetMenuCaption(const std::string& text) override { menuCaption = text; }
  std::string MenuCaption() override { return menuCaption; }
  void SetMenuCaptionLeft(int left) override { menuCaptionLeft = left; }
  void CloseAllWorkForms() override {
    // The flag is noted before the possible throw, so a test can see its value during the call on
    // the failing path as well. The base class gets its turn only when nothing is thrown.
    closeEnabledOnCloseForms.push_back(HostState().gsMainCloseEnabled);
    if (throwOnCloseForms) throw std::runtime_error("work forms gone");
    TRecordingServices::CloseAllWorkForms();
  }
  IAppBannerIntf* Banner() override { return &banner; }
  win::HWND BrowserPanelHandle() override { return 55; }
  IAppMenuBarPresenter* GetAppMenuBarPresenter() override { return &presenter; }
  TMenuBar* LeftMenu() override { return &leftMenu; }
  // Needs the full text of a call, such as "PageClose|0"; a prefix does not match.
  bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

  bool menuEnabled = true;
  int busyAnswer = 0;
  std::string activeKey;
  int activeIndex = -1;
  int pages = 0;
  bool throwOnHomeCaption = false;
  bool throwOnCloseForms = false;
  std::vector<bool> closeEnabledOnCloseForms;  // gsMainCloseEnabled at each CloseAllWorkForms
  std::string menuCaption = "xx 子系统";
  int menuCaptionLeft = -1;
  TFakeBanner banner;
  TFakeMenuBarPresenter presenter;
  TMenuBar leftMenu;
};

class TRecordingWebShow : public IWebShowService {
 public:
  void ShowModuleWeb(win::HWND parent, const std::string& url, const std::string&, void*,
                     const std::string& params) override {
    // The module and the second text are left out here; the entry holds the parent, the address
    // and the parameters.
    shown.push_back(std::to_string(parent) + "|" + url + "|" + params);
  }
  void OpenMultiProcBrowser(win::HWND, const std::string& url, bool, const std::string&, const std::string&,
                            const std::string&) override {
    // The "multi|" prefix tells these entries from module pages, which start with the parent's
    // number, although both share one list.
    shown.push_back("multi|" + url);
  }
  std::vector<std::string> shown;
};

class MenuTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    SetMainFrameServices(&menu_);
    web_ = std::make_shared<TRecordingWebShow>();
    SetWebShowService(web_);
    // Addresses meant for the default browser are collected instead of opened. The lambda captures
    // this, so TearDown replaces it before the fixture goes away.
    SetDefaultBrowserOpener([this](const std::string& url) { browsed_.push_back(url); });
    ::unsetenv("MENUMODULE_LOGIN");
    brantle::FrameTables().gsAppFuncHash.Clear();
    AddApp("02", "Tax");
    // The external login's module of the base application.
    auto login = std::make_unique<brantle::ModuleRec>(*brantle::GetpSubAppInfo("01")->Modules[0]);
    login->ModuleCode = "01014";
    brantle::GetpSubAppInfo("01")->Modules.push_back(std::move(login));
    c_->MenuPathSettleMs = 0;
    while (IsBusyState()) LeaveBusyState();
  }
  void TearDown() override {
    while (IsBusyState()) LeaveBusyState();
    SetDefaultBrowserOpener({});
    SetWebShowService(nullptr);
    brantle::FrameTables().gsAppFuncHash.Clear();
    ViewsTest::TearDown();
  }
  // A function of the application served by the test module's export.
  void AddFunc(const std::string& code, const std::string& app, const std::string& exportName,
               const std::string& stype = "FORM") {
    auto rec = std::make_unique<brantle::TFuncConfig>();
    rec->CODE = code;
    rec->APPCODE = app;
    rec->MODULECODE = app + "01";
    rec->FUNC_NAME = exportName;
    rec->STYPE = stype;
    auto node = std::make_unique<brantle::TFuncNode>();
    // The node copies from the record, so this has to come before the record is moved into the
    // application's list. The node makes the function available at once, even if the application
    // is not loaded yet.
    node->Assign(*rec);
    brantle::FrameTables().gsAppFuncHash.Add(code, std::move(node));
    // Loading the application rebuilds its part of the table from its records.
    brantle::GetpSubAppInfo(app)->FuncConfigs.push_back(std::move(rec));
  }
  // A channel of the banner carrying the command; its selection runs the dispatch.
  TTvMenuItem* AddChannel(const std::string& name, TExecPropModel& cmd) {
    TTvMenuItem* item = menu_.banner.bar.Menus().Add();
    item->SetName(name);
    item->SetTitle("Title " + name);
    // The item keeps the address of the caller's command, not a copy. cmd must therefore live as
    // long as the item can be selected, and SetOwner gives it the way back to the item.
    item->SetData(&cmd);
    cmd.SetOwner(item);
    // Counts before dispatching, so selections_ also includes selections that the container
    // refuses.
    item->OnSelected = [this](TObject* s, bool& can) {
      ++selections_;
      c_->OnMenuItemSelected(s, can);
    };
    return item;
  }
  bool Select(TObject* sender) {
    // Starts as true, so a false result means that the container refused. This calls the container
    // directly and does not run the item's OnSelected, so the call itself does not raise
    // selections_.
    bool can = true;
    c_->OnMenuItemSelected(sender, can);
    return can;
  }
  // The parameter text an export received last.
  std::string LastIn(const std::string& exportName) const {
    std::string in;
    for (const auto& l : Calls())
      if (l.rfind(exportName + "|", 0) == 0) in = l.substr(exportName.size() + 1);
    return in;
  }

  TMenuServices menu_;
  std::shared_ptr<TRecordingWebShow> web_;
  std::vector<std::string> browsed_;
  int selections_ = 0;
};

}  // namespace corvell::testing
