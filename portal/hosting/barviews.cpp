// The navigation-bar and menu-bar views: the configuration of the micro portal in force
// (else the default micro portal, the portal of posture 1, the first sub-application that
// has one) is turned into a view by the tax-view module and handed to the main window.
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brantle/log.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "hosting/barviewmodels.h"
#include "hosting/mainframeservices.h"
#include "hosting/subappview.h"
#include "hosting/zevopolymer.h"
#include "mainwindow/appbanner.h"

namespace corvell {

namespace {

using TConfigField = std::string brantle::TAppViewEntity::*;

// Reads the member that field points to, so the same lookup serves the navigation bar and the menu
// bar. Both outputs are overwritten on each call. A false result can still leave entity set: the
// record exists but its configuration is empty.
bool FindBarConfig(std::string_view code, TConfigField field, brantle::TAppViewEntity*& entity, std::string& config) {
  entity = brantle::FrameTables().gsAppMainViewCfgHash.Find(code);
  config = entity ? entity->*field : std::string();
  return !config.empty();
}

// The chosen configuration: the owning sub-application's folder and the file in it.
struct TBarConfig {
  std::string folder;
  std::string file;  // empty: none found
};

TBarConfig ChooseBarConfig(TConfigField field) {
  auto& t = brantle::FrameTables();
  brantle::TAppViewEntity* entity = nullptr;
  std::string config;
  bool found = false;
  const brantle::TSubAppInfo* candidates[] = {t.gsMicroPortalInfo, t.gsDefaultMicroPortalInfo,
                                               brantle::GetPortalInfoByRTPosture(1)};
  // The order of the candidates is their priority, and the first with a non-empty configuration
  // ends the search. A null record, or one whose configuration is empty, is passed over.
  for (const brantle::TSubAppInfo* rec : candidates) {
    if (rec && FindBarConfig(rec->SubAppCode.str(), field, entity, config)) {
      found = true;
      break;
    }
  }
  // The fallback scan runs only when no candidate matched; otherwise the loop gets an empty list.
  // It follows the order in which the hash gives its keys.
  for (const std::string& key : found ? std::vector<std::string>{} : t.gsAppMainViewCfgHash.keys()) {
    brantle::TAppViewEntity* e = t.gsAppMainViewCfgHash.Find(key);
    if (e && !(e->*field).empty()) {
      entity = e;
      config = e->*field;
      found = true;
      break;
    }
  }
  if (!found) return {};
  TBarConfig chosen;
  chosen.folder = brantle::GetSubAppPath(entity->AppCode);
  // Folder and name are joined as they are, so the separator has to be part of one of them:
  // "apps/x/" and "nav.xml" give "apps/x/nav.xml".
  chosen.file = chosen.folder + config;
  return chosen;
}

// The view a load obtained: when it was handed over it takes the place of the one held
// (which goes back to the module), else it goes back itself.
template <typename T>
class THandOver {
 public:
  THandOver(T*& held, T* view) : held_(held), view_(view) {}
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;
  // With A held and B new, a hand-over leaves B held and releases A; without one A stays held and
  // B is released. This also covers early returns and exceptions.
  ~THandOver() {
    if (handed_) std::swap(held_, view_);
    TReleaseOnExit<T> release{view_};
  }
  void Handed() { handed_ = true; }

 private:
  T*& held_;
  T* view_;
  bool handed_ = false;
};

}  // namespace

bool FindNavBarConfig(std::string_view code, brantle::TAppViewEntity*& entity, std::string& config) {
  return FindBarConfig(code, &brantle::TAppViewEntity::NavBarConfig, entity, config);
}

bool FindMenuBarConfig(std::string_view code, brantle::TAppViewEntity*& entity, std::string& config) {
  return FindBarConfig(code, &brantle::TAppViewEntity::MenuBarConfig, entity, config);
}

std::string ChooseNavBarConfigFile() { return ChooseBarConfig(&brantle::TAppViewEntity::NavBarConfig).file; }
std::string ChooseMenuBarConfigFile() { return ChooseBarConfig(&brantle::TAppViewEntity::MenuBarConfig).file; }

// The first sub-application of kind 1 or 4 with a non-empty own value decides, even if that value
// is "0". The general setting counts only when none of them has one.
std::string TAppContainer::GetCanLoad3rd() const {
  for (const auto& rec : brantle::FrameTables().gsSubAppInfoList) {
    if (!rec || (rec->Kind != 1 && rec->Kind != 4)) continue;
    const std::string code = rec->SubAppCode.str();
    if (!brantle::GetSubAppIndividuationParam(code, "canLoad3rd").empty())
      return brantle::GetSubAppIndividuationParam(code, "canLoad3rd", "0");
  }
  return brantle::GetIndividuationValue("canLoad3rd", "0");
}

bool TAppContainer::LoadAppNavBarView() {
  const TBarConfig cfg = ChooseBarConfig(&brantle::TAppViewEntity::NavBarConfig);
  if (cfg.file.empty()) return false;
  const std::string handOver = "canLoad3rd=" + GetCanLoad3rd();
  INavigatorViewModel* view = nullptr;
  try {
    // InitParams works on a copy, so handOver still has its original text for ViewModelLoaded at
    // the end.
    std::string params = handOver;
    GetZevoPolymer()->InitParams(params);
    view = GetZevoPolymer()->GetNavbarView(cfg.file);
  } catch (...) {
    view = nullptr;
  }
  if (!view) return false;
  // Declared outside the try block, so the former view is released only after the dispatcher and
  // the banner have been given the new one, and after a failure has been logged.
  THandOver<INavigatorViewModel> hold(navBarView_, view);
  try {
    auto& mf = MainFrameServices();
    INavigateDispatch* dispatch = mf.GetNavigateDispatch();
    if (dispatch) {
      dispatch->SetAppPath(cfg.folder);
      // Marked before the call: if SetViewModel throws after storing the pointer, the view must
      // stay alive. The same order is kept for the banner and the menu-bar presenter.
      hold.Handed();
      dispatch->SetViewModel(view);
      dispatch->SetOnSelected([this](TObject* sender, bool& canSelect) { OnMenuItemSelected(sender, canSelect); });
      dispatch->SetOnClick([this](TObject* sender) { SubAppMenuClick(sender); });
    }
    IAppBannerIntf* banner = mf.GetAppBanner(view->GetBannerClassName());
    if (!banner) return false;
    // A banner that can't use the view model is still told of the load, and the result is still
    // true. If there was no dispatcher either, the view goes back to the module on return.
    if (banner->CanUseViewModel()) {
      hold.Handed();
      banner->SetViewModel(view);
      banner->SetBannerDeal(dispatch ? dispatch->BannerDeal() : nullptr);
      if (dispatch) dispatch->ApplySysButtons();
      mf.ArrangeChannelBar();
    }
    banner->ViewModelLoaded(handOver);
    return true;
  } catch (...) {
    brantle::WriteLog("LoadAppNavBarView Err:" + ExceptionText(std::current_exception()));
    return false;
  }
}

void TAppContainer::ReleaseBarViews() {
  // The members are emptied before the release, so code that runs during it finds null instead of
  // a view on its way out. The menu-bar view goes first, as locals are destroyed in reverse order.
  INavigatorViewModel* nav = std::exchange(navBarView_, nullptr);
  IMenuBarViewModel* menuBar = std::exchange(menuBarView_, nullptr);
  TReleaseOnExit<INavigatorViewModel> releaseNav{nav};
  TReleaseOnExit<IMenuBarViewModel> releaseMenuBar{menuBar};
}

bool TAppContainer::LoadAppMenuBarView() {
  const TBarConfig cfg = ChooseBarConfig(&brantle::TAppViewEntity::MenuBarConfig);
  if (cfg.file.empty()) return false;
  IMenuBarViewModel* view = nullptr;
  try {
    view = GetZevoPolymer()->GetMenuBarView(cfg.file);
  } catch (...) {
    view = nullptr;
  }
  if (!view) return false;
  THandOver<IMenuBarViewModel> hold(menuBarView_, view);
  try {
    IAppMenuBarPresenter* presenter = MainFrameServices().GetAppMenuBarPresenter();
    // Without a presenter nobody has taken the pointer, so the new view goes back and the one held
    // before stays in place.
    if (!presenter) return false;
    presenter->SetAppPath(cfg.folder);
    hold.Handed();
    presenter->SetViewModel(view);
    presenter->Rebuild();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace corvell
