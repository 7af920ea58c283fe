// The navigation bar's data for callers outside the banner (a JSON array of the visible
// channel actions) and the fast refresh of the banner's channel bar after an installation.
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "brantle/log.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "hosting/barviewmodels.h"
#include "hosting/mainframeservices.h"
#include "hosting/subappview.h"
#include "hosting/zevopolymer.h"
#include "mainwindow/appbanner.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "startup/paramstr.h"
#include "viewmodel/execprop.h"
#include "win/text.h"

namespace corvell {

namespace {

// The first action of the list with that id (ASCII case ignored).
IAction* FindAction(IActionList* actions, const std::string& id) {
  // A null list counts as empty, and null entries are passed over below.
  const int count = actions ? actions->GetCount() : 0;
  for (int i = 0; i < count; ++i) {
    IAction* action = actions->GetItem(i);
    if (action && win::SameTextAscii(action->GetId(), id)) return action;
  }
  return nullptr;
}

}  // namespace

// Takes the first view configuration, in the table's key order, that names a navigation bar file;
// later ones are not consulted. The text is assigned just before success, so a false answer leaves
// the caller's text as it was.
bool TAppContainer::GetNavbarMenuData(std::string& text) {
  try {
    auto& table = brantle::FrameTables().gsAppMainViewCfgHash;
    brantle::TAppViewEntity* entity = nullptr;
    for (const std::string& key : table.keys()) {
      brantle::TAppViewEntity* e = table.Find(key);
      if (e && !e->NavBarConfig.empty()) {
        entity = e;
        break;
      }
    }
    if (!entity) return false;
    INavigatorViewModel* view = nullptr;
    try {
      // The configured name is appended to the folder of the application that owns the entry. An
      // exception here is treated like a missing view.
      view = GetZevoPolymer()->GetNavbarView(brantle::GetSubAppPath(entity->AppCode) + entity->NavBarConfig);
    } catch (...) {
      view = nullptr;
    }
    if (!view) return false;
    // Releases the view on every way out, exceptions included; the action list obtained from it is
    // used within this scope.
    TReleaseOnExit<INavigatorViewModel> release{view};
    // The ordered variant keeps the fields in the order they are added, where plain json would
    // sort them by name.
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    IActionList* actions = view->GetChannelBar();
    const int count = actions ? actions->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
      IAction* action = actions->GetItem(i);
      // Hidden actions are dropped, so a position in the array need not be the position in the
      // channel bar.
      if (!action || !action->GetVisible()) continue;
      IExecPropModel* exec = action->GetExecProp();
      const std::string params = exec ? exec->GetParams() : std::string();
      nlohmann::ordered_json item;
      item["channelId"] = action->GetId();
      item["displayName"] = action->GetCaption();
      item["childViewID"] = ReadParamValue(params, "childViewID");
      item["AppCode"] = exec ? exec->GetAppCode() : std::string();
      // Keeps the low seven bits and writes them as text: 0x85 gives "5". An action without a
      // command gives "0".
      item["execmode"] = std::to_string(exec ? (exec->GetExecMode() & 0x7F) : 0);
      item["FuncCode"] = ReadParamValue(params, "FuncCode");
      items.push_back(std::move(item));
    }
    // One line without indentation. Invalid UTF-8 is replaced; the default handling would throw
    // and lose the whole answer.
    text = items.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return true;
  } catch (...) {
    return false;
  }
}

// Reads the configuration afresh and carries its visibility over to the buttons already on the
// bar; buttons are neither added nor removed. True needs both a loaded view and a banner.
bool TAppContainer::FastRefreshAppNavBar() {
  const std::string file = ChooseNavBarConfigFile();
  if (file.empty()) return false;
  INavigatorViewModel* view = nullptr;
  try {
    std::string params = "canLoad3rd=" + GetCanLoad3rd();
    GetZevoPolymer()->InitParams(params);
    view = GetZevoPolymer()->GetNavbarView(file);
  } catch (...) {
    // No early return: without a view the code below changes no item and ok stays false.
    view = nullptr;
  }
  TReleaseOnExit<INavigatorViewModel> release{view};
  brantle::WriteDebugLog("begin TAppContainer.FastRefreshAppNavBar ");
  bool ok = false;
  TTvMenus* menus = nullptr;
  try {
    auto& mf = MainFrameServices();
    IAppBannerIntf* banner = mf.GetAppBanner("");
    TMenuBar* bar = banner ? banner->GetNavigatorChannelBar() : nullptr;
    if (bar) {
      // Declared outside the try block, so that the EndUpdate below can balance BeginUpdate even
      // after an exception.
      menus = &bar->Menus();
      menus->BeginUpdate();
    }
    if (view && banner) {
      INavigateDispatch* dispatch = mf.GetNavigateDispatch();
      IActionList* actions = view->GetChannelBar();
      for (int i = 0; menus && i < menus->Count(); ++i) {
        TTvMenuItem* item = menus->Items(i);
        // A button belongs to the action whose id equals its name. One without a matching action
        // keeps its present visibility.
        IAction* action = item ? FindAction(actions, item->Name()) : nullptr;
        if (!action) continue;
        // The dispatcher's decision goes before the action's own flag, which counts when there is
        // no dispatcher.
        const bool visible = dispatch ? dispatch->CheckMenuVisible(action) : action->GetVisible();
        // Written to the action as well, since the same list is handed to SetPopMenuMore below and
        // should agree with the bar.
        action->SetVisible(visible);
        item->SetVisible(visible);
      }
      if (dispatch) dispatch->SetPopMenuMore(banner->GetMorePopupMenu(), actions, 5);
      mf.ArrangeChannelBar();
      ok = true;
    }
  } catch (...) {
    brantle::WriteLog("TAppContainer.FastRefreshAppNavBar err :" + ExceptionText(std::current_exception()));
    ok = false;
  }
  if (menus) {
    try {
      // Has its own try, so a failure here does not change the result already found.
      menus->EndUpdate();
    } catch (...) {
    }
  }
  brantle::WriteDebugLog("end TAppContainer.FastRefreshAppNavBar");
  return ok;
}

}  // namespace corvell
