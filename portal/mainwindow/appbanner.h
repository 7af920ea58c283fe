#pragma once
// The two interfaces between the banner and the rest of the portal: what a banner asks of
// the navigation dispatch (IBaseBannerDeal) and what the portal asks of a banner
// (IAppBannerIntf). The banners themselves are in banner/baseappbanner.h.
#include <functional>
#include <string>
#include <vector>

#include "viewmodel/navmodel.h"

class QLabel;
class QWidget;

namespace corvell {

class TMenuBar;        // the channel bar
class TTvMenuItem;     // an item of a bar
class TMenuDivider;    // the divider of a bar
class TTavrinPopupMenu;  // the "more" popup
class TTavrinMenuItem;   // an item of a popup
class TVuskPanel;
class TImage;
class TPNGImageButtonEx;
class TObject;
class TExecPropModel;  // the command model of a menu entry
namespace nav {
struct TIndustry;
}

// What a banner asks of the navigation dispatch, in the interface's order. The dispatch is
// a component: AddRef and Release count nothing and never free it.
class IBaseBannerDeal : public IInfBase {
 public:
  static constexpr const char* kIID = "{CE37D7D9-9118-4568-A4BE-037A7715CA9F}";
  using TSelectEvent = std::function<void(TObject* sender, bool& allowed)>;

  // Size, state and colour of a panel from a model.
  virtual void ApplyPanelModel(QWidget* control, IBaseViewModel* model) = 0;
  // The banner logo from the model's Normal picture.
  virtual void ApplyLogo(TImage* image, IImageModel* model) = 0;
  // The file a logo value names (empty when none exists).
  virtual void ResolveLogoPath(const std::string& folder, const std::string& value, std::string& path) = 0;
  virtual void ApplyPanelBackground(TVuskPanel* panel, IImageModel* model) = 0;
  virtual void BindActionList(TMenuBar* bar, IActionList* list, int padding) = 0;
  virtual void PrepareBar(TMenuBar* bar) = 0;
  virtual void BindItem(TTvMenuItem* item, IAction* action, int padding) = 0;
  virtual void SetPopMenuMore(TTavrinPopupMenu* popup, IActionList* list, int padding) = 0;
  // True when a divider picture was loaded.
  virtual bool ApplyDivider(TMenuDivider* divider, IAction* action, int position) = 0;
  virtual std::string GetExtraText() = 0;
  virtual void SetExtraText(const std::string& text) = 0;
  virtual TSelectEvent GetOnSelected() = 0;
  virtual void ShowItemHint(TObject* item) = 0;
  virtual void HideItemHint() = 0;
  // True when the list is not empty.
  virtual bool LoadIndustries(std::vector<nav::TIndustry>& list) = 0;
  virtual bool SetCompanyIndustry(const nav::TIndustry& entry) = 0;
  // True with the entry of the current company's industry code.
  virtual bool FindCompanyIndustry(const std::vector<nav::TIndustry>& list, nav::TIndustry& found) = 0;
  virtual void BindPopupItem(TTavrinMenuItem* item, IAction* action, int padding) = 0;
  virtual TExecPropModel* CreateCommand(const IExecPropModel* model, TObject* owner) = 0;
  virtual bool CheckMenuVisible(IAction* action) = 0;

 protected:
  ~IBaseBannerDeal() = default;
};

// What the rest of the portal asks of a banner, in the interface's order (the dispatch and
// the container call it by position). A banner is a component of the main window: nothing
// is counted, the main window owns and frees it.
class IAppBannerIntf : public IInfBase {
 public:
  static constexpr const char* kIID = "{DBBC4DD4-B509-40BA-91A5-83245DB4CB9E}";
  virtual TMenuBar* GetNavigatorChannelBar() = 0;
  virtual TMenuBar* GetNavigatorToolBar() = 0;
  virtual TMenuBar* GetSysbar() = 0;
  virtual QLabel* Getlbl_qymc_top() = 0;
  virtual QLabel* Getlbl_qymc_bottom() = 0;
  virtual TVuskPanel* GetPnlNavbar_Main() = 0;
  virtual TVuskPanel* GetPnlNavbar_right() = 0;
  virtual TVuskPanel* GetPnlRightArea() = 0;
  virtual TVuskPanel* GetPnlChannel() = 0;
  virtual TVuskPanel* GetPnlNavbar_Left() = 0;
  virtual std::string GetTitleInfo() = 0;
  virtual void SetTitleInfo(const std::string& text) = 0;
  virtual QWidget* GetPnlAppBanner() = 0;
  virtual QWidget* GetVuskpnlMini() = 0;
  virtual bool CanPopMenuMore() = 0;
  virtual TImage* GetImg_logo() = 0;
  virtual TImage* GetIMGNavbar_Cap() = 0;
  virtual QWidget* GetshpLeft() = 0;
  virtual QWidget* GetshpSysbarHeader() = 0;
  virtual QWidget* GetshpToolbarHeader() = 0;
  virtual TPNGImageButtonEx* GetBtnSysMenu() = 0;
  virtual TPNGImageButtonEx* GetBtnQelvarMenu() = 0;
  virtual bool CanUseViewModel() = 0;
  // Called after a model was bound, with the parameter text ("canLoad3rd=..."; not read).
  virtual bool ViewModelLoaded(const std::string& params) = 0;
  virtual void SetViewModel(INavigatorViewModel* model) = 0;
  virtual INavigatorViewModel* GetViewModel() = 0;
  virtual void SetBannerDeal(IBaseBannerDeal* deal) = 0;
  virtual void SetMorePopupMenu(TTavrinPopupMenu* menu) = 0;
  virtual IBaseBannerDeal* GetBannerDeal() = 0;
  virtual TTavrinPopupMenu* GetMorePopupMenu() = 0;
  virtual bool SetViewModelToControls() = 0;
  virtual bool SetViewModelToNavigatebar() = 0;
  virtual bool SetViewModelToSysbar() = 0;
  virtual bool SetViewModelToToolbar() = 0;
  virtual bool SetViewModelToOtherToolbar() = 0;
  virtual void ClearChannelSelection(const std::string& appCode, const std::string& funcCode) = 0;
  virtual void SelectChannelItem(const std::string& appCode, const std::string& code) = 0;
  virtual TExecPropModel* FindChannelCommand(const std::string& appCode, const std::string& code) = 0;
  virtual std::string GetIndustryName() = 0;
  virtual std::string GetCompanyName() = 0;
  virtual void SetIndustryName(const std::string& name) = 0;
  virtual void SetCompanyName(const std::string& name) = 0;
  virtual void RefreshBanner() = 0;

  virtual ~IAppBannerIntf() = default;
};

}  // namespace corvell
