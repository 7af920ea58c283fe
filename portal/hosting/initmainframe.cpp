/*
 * Sets up the main window's bars and opens the page it starts with. InitMainFrame loads the bars,
 * passes an existing window and its client panel on to the core library, and shows the window.
 * LoadDefaultSubApp opens either the default view named by the main-view entity, or the
 * sub-application itself followed by a default view from the portal records or the configuration.
 * OpenDefaultView turns such a reference into a switch of sub-application or child view, and
 * LocateChildViewMenu sets the matching captions. While the page opens, gsMainCloseEnabled in the
 * shared host state is false.
 */
#include "hosting/initmainframe.h"

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/records.h"
#include "brantle/splash.h"
#include "hosting/appcontainer.h"
#include "hosting/mainframeservices.h"
#include "hosting/menucommand.h"
#include "mainwindow/appbanner.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "startup/framework.h"
#include "startup/paramstr.h"
#include "viewmodel/execprop.h"
#include "win/text.h"

namespace corvell {
namespace {

constexpr const char* kLoadingPageText = "正在加载页面，请稍候 ...";

// Opens a default view for the sub-application `holder`: a view part naming a
// sub-application switches to it and locates its channel; any other view part is a child
// view of the reference's application, or of the holder when the reference names none.
void OpenDefaultView(TAppContainer& c, const TViewRef& ref, const std::string& holder) {
  if (ref.view.empty()) return;
  if (brantle::GetpSubAppInfo(ref.view)) {
    bool canSelect = true;
    c.SwitchSubApp(ref.view, canSelect, true);
    std::string caption;
    // Called for its effect on the menu and tab captions; the returned text is not used.
    GetAppFrameWork().LocateChildViewMenu(ref.view, caption);
    return;
  }
  std::string params;
  bool canSelect = true;
  c.SwitchChildView(ref.app.empty() ? holder : ref.app, ref.view, params, canSelect);
}

// The sub-application's [MainView] settings over its main-view configuration, when it names
// a show export.
void ApplyMainViewSettings(const std::string& code, brantle::TAppViewEntity* cfg) {
  if (!cfg) return;
  const auto setting = [&code](const char* key, const char* def = "") {
    return brantle::GetSubAppSysConfigParam(code, "MainView", key, def);
  };
  const std::string showExport = setting("ShowIntfName");
  // Without ShowIntfName the configuration stays untouched, whatever the other settings say.
  if (showExport.empty()) return;
  cfg->ExportNameShow = showExport;
  // The settings work in one direction: menu bar and tool bar can only be switched on, the
  // navigation tool bar only off. A NavToolBarVisible of false stays false even if the setting is
  // 1.
  cfg->MenuBarVisible = cfg->MenuBarVisible || setting("MenubarVisible", "0") == "1";
  cfg->NavToolBarVisible = cfg->NavToolBarVisible && setting("NavToolBarVisible", "1") == "1";
  cfg->ToolBarVisible = cfg->ToolBarVisible || setting("ToolBarVisible", "0") == "1";
  const std::string display = setting("DisplayType");
  // An empty DisplayType keeps the configured type; a text other than WEB means Window.
  if (!display.empty())
    cfg->DisplayType =
        win::SameTextAscii(display, "WEB") ? brantle::TViewDisplayType::Web : brantle::TViewDisplayType::Window;
  cfg->MenuBarCaption = setting("MenuBarCaptin");
}

void ClearCurrentSubApp() {
  THostState& h = HostState();
  h.gsCurSubAppVo = nullptr;
  h.gsCurSubAppParentForm = nullptr;
  h.gsCurSubAppInfo = nullptr;
  h.gsCurSubAppPath.clear();
  h.gsCurSubAppCode.clear();
  h.gsCurFuncCode.clear();
}

}  // namespace

TViewRef ParseViewRef(std::string_view text) {
  TViewRef ref;
  // The first # splits the text: A#V gives application A and view V, V alone gives only the view,
  // and A# gives nothing, because callers test just the view.
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) {
    ref.view = win::Trim(text);
  } else {
    ref.app = win::Trim(text.substr(0, hash));
    ref.view = win::Trim(text.substr(hash + 1));
  }
  if (ref.view.empty()) ref.app.clear();
  return ref;
}

bool InitMainFrame(bool /*firstStart*/, std::string& msg) {
  msg.clear();
  TAppContainer* c = GetAppContainer();
  IMainFrameServices& mf = MainFrameServices();
  c->LoadAppNavBarView();
  mf.ApplyMessageBadgeStyle();
  c->LoadAppMenuBarView();

  // Only a window that exists names itself (the services without a window answer 0).
  if (const win::HWND window = mf.WindowHandle()) {
    brantle::SetMainFrameHandle(window);
    HostState().gsMainFrameParentForm = mf.ClientPanel();
    // Functions that modules run place their forms on the client panel.
    brantle::SetFuncExecuteParent(mf.ClientPanelHandle());
    c->MainMenu = mf.MainMenu();
  }

  GetAppFrameWork().ShowCompanyStatus();
  // In silence mode the window is prepared in the same way but not shown here.
  if (!brantle::IsSilenceMode()) mf.ShowWindow();
  return true;
}

void TAppFrameWork::LoadDefaultSubApp(const std::string& code) {
  THostState& h = HostState();
  try {
    brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
    brantle::SplashStatus(kLoadingPageText);
    h.gsMainCloseEnabled = false;
    if (rec) {
      const std::string own = rec->SubAppCode.str();
      TAppContainer* c = GetAppContainer();
      brantle::TAppViewEntity* cfg = brantle::GetAppMainViewCfgHash(own);
      const brantle::TAppViewEntity* entity = c->GetAppMainViewEntity(own, false);
      // A default child view on the entity is opened directly; the settings, the switch and the
      // portal records below are skipped.
      if (entity && !entity->DefaultChildViewID.empty()) {
        OpenDefaultView(*c, ParseViewRef(entity->DefaultChildViewID), own);
      } else {
        ApplyMainViewSettings(own, cfg);
        bool canSelect = true;
        c->SwitchSubApp(own, canSelect, false);
        // After a refused switch the shared state must not go on naming a current sub-application.
        if (!canSelect) {
          ClearCurrentSubApp();
        } else {
          // The first portal record that names a default view, else the main view's own.
          TViewRef ref;
          std::string holder;
          auto& t = brantle::FrameTables();
          for (const brantle::TSubAppInfo* p :
               {static_cast<const brantle::TSubAppInfo*>(t.gsMicroPortalInfo),
                static_cast<const brantle::TSubAppInfo*>(t.gsDefaultMicroPortalInfo),
                static_cast<const brantle::TSubAppInfo*>(brantle::GetPortalInfoByRTPosture(1))}) {
            if (!p) continue;
            ref = ParseViewRef(brantle::GetSubAppSysConfigParam(p->SubAppCode.str(), "individuation", "DefaultViewID"));
            if (!ref.view.empty()) {
              holder = p->SubAppCode.str();
              break;
            }
          }
          if (ref.view.empty()) {
            // The application part stays empty, so OpenDefaultView falls back to holder for a
            // child view.
            ref = TViewRef{{}, cfg ? win::Trim(cfg->DefaultChildViewID) : std::string()};
            holder = own;
          }
          OpenDefaultView(*c, ref, holder);
        }
      }
    }
  } catch (...) {
    // Opening the default page is best effort: the window stays usable without it.
  }
  // Stands after the catch, so closing is enabled again and the splash goes away even when the
  // code is unknown or an exception cut the opening short.
  h.gsMainCloseEnabled = true;
  brantle::CloseSplash();
}

void TAppFrameWork::LocateChildViewMenu(const std::string& code, std::string& caption) {
  IMainFrameServices& mf = MainFrameServices();
  if (!code.empty()) {
    IAppBannerIntf* banner = mf.Banner();
    TMenuBar* bar = banner ? banner->GetNavigatorChannelBar() : nullptr;
    if (bar) {
      const TTvMenus& menus = bar->Menus();
      for (int i = 0; i < menus.Count(); ++i) {
        TTvMenuItem* item = menus.Items(i);
        const auto* cmd = item ? dynamic_cast<const TExecPropModel*>(item->Data()) : nullptr;
        // Looks for the entry that switches to the application itself, hence the empty
        // childViewID. The loop does not stop at a match, so with several the last one sets the
        // caption.
        if (!cmd || cmd->LinkKind != kLinkNone || !win::SameTextAscii(cmd->AppCode, code) ||
            cmd->ExecMode != kExecSwitch || !ReadParamValue(cmd->Params, "childViewID").empty())
          continue;
        const brantle::TAppViewEntity* main = brantle::GetAppMainViewCfgHash(code);
        // A configured caption wins over the item's title; the left margin is set only along with
        // the item's title.
        if (main && !main->MenuBarCaption.empty()) {
          mf.SetMenuCaption(main->MenuBarCaption);
        } else {
          mf.SetMenuCaption(GetAppContainer()->GetMenuBarTitle(item));
          mf.SetMenuCaptionLeft(
              StrToIntDef(ReadParamValue(cmd->Params, "MenuBarTitleLeftMargin"), kDefaultTitleLeftMargin));
        }
      }
    }
  }
  // Read back from the window, so the caller gets the current caption even when no entry matched
  // or code is empty.
  caption = mf.MenuCaption();
  if (!code.empty()) mf.SetFormTabCaption(code, caption);
}

}  // namespace corvell
