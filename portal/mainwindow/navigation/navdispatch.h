#pragma once
// The navigation dispatch: binds the banner's navigation view model to the bars' items
// (styles, commands, visibility by the rights and the product type, the click of each item
// by its identifier), answers the container's visibility check and serves the industry
// list. One per process.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appbanner.h"
#include "hosting/mainframeservices.h"
#include "navigation/navrules.h"
#include "viewmodel/execprop.h"

class QWidget;

namespace corvell {

class TMenuBar;
class TTvMenuItem;
class TMenuIcon;
class TPictureLayer;
class TFont;

// What the dispatch calls outside itself. Each default logs "stand-in: <name>" and does
// nothing (answers false), until the main window's later work fills it.
struct TNavigationHooks {
  std::function<void(TTvMenuItem* item)> minimizeApp;
  std::function<void(TTvMenuItem* item)> closeMainFrame;
  std::function<void(TTvMenuItem* item)> toggleMaximized;
  std::function<void(TTvMenuItem* item)> moreChannelItemClick;
  std::function<void(TTvMenuItem* item)> showSystemMenu;
  std::function<void(TTvMenuItem* item)> reLoginWithGDAccount;
  std::function<void(TTvMenuItem* item)> gotoA01Frame;
  std::function<void(TTvMenuItem* item)> showQelvarDataTool;
  std::function<void(TTvMenuItem* item)> changeCompany;
  std::function<void(TTvMenuItem* item)> executeSettingFunc;
  // The message popup under the item (the dispatch's DefaultHandler).
  std::function<void(TTvMenuItem* item)> showMessagePopupAtItem;
  // Whether the application still has to be installed.
  std::function<bool(std::string_view appCode)> needAppTobeInstalled;
  // The main window remembers an item of a fixed identifier ("ZEVO-MESSAGE", "ZEVO-NAVMORE",
  // "ZEVO-MAX", "ZEVO-RESTORE").
  std::function<void(const std::string& id, TTvMenuItem* item)> rememberItem;
  // Whether the main window is maximised (decides "ZEVO-MAX" and "ZEVO-RESTORE").
  std::function<bool()> isMaximized;
  // Whether cloud backup can be used.
  std::function<bool()> isCloudEnabled;
  // Changes the company's industry (0 when it succeeded).
  std::function<int(std::string_view companyId, std::string_view code, std::string_view name)> changeIndustry;
  // Marks the learn centre's tips as read today (the micro portal's user setting
  // [learnCenter] "HasRead").
  std::function<void()> markTipsRead;
  // Publishes an event on the portal's event bus.
  std::function<void(const std::string& eventName, const std::string& params)> publish;
  // The banner area's height (the main window's banner panel).
  std::function<void(int height)> setBannerAreaHeight;
  // The main window when it is the active window, else none (item hints show only then).
  std::function<QWidget*()> activeMainWindow;
  // The main window's list of the "more" popup's identifiers.
  std::function<std::vector<std::string>&()> channelItemList;
  // The learn centre's tips picture when the tips have not been read today and the micro
  // portal's "LearnCenterTipsImg" names an existing file; empty otherwise.
  std::function<std::string()> learnTipsImage;
  // The banner's system-menu button: shown or hidden; shown with bindClick, its click opens
  // the system menu.
  std::function<void(bool visible, bool bindClick)> setSysMenuButton;
  // The banner's USB-key button shown or hidden; a shown button's click runs the data tool.
  std::function<void(bool visible)> setQelvarButton;
  // Has the banner bind the whole navigation model to its controls; its result.
  std::function<bool()> bindBannerModel;
  // What the system-button step reads of the run.
  std::function<nav::TSysButtonContext()> sysButtonContext;
};
TNavigationHooks& NavigationHooks();
void ResetNavigationHooks();

class TNavigateDispatch : public INavigateDispatch, public IBaseBannerDeal {
 public:
  TNavigateDispatch();
  ~TNavigateDispatch() override;
  TNavigateDispatch(const TNavigateDispatch&) = delete;
  TNavigateDispatch& operator=(const TNavigateDispatch&) = delete;

  // ---- Component counting: nothing is counted, nothing freed ----
  long QueryInterface(const char* iid, void** out) override;
  int AddRef() override { return -1; }
  int Release() override { return -1; }

  // ---- INavigateDispatch ----
  void SetAppPath(const std::string& path) override { ImageDir = path; }
  void SetViewModel(INavigatorViewModel* view) override;
  void SetOnSelected(TSelectCallback callback) override { OnSelected = std::move(callback); }
  void SetOnClick(TClickCallback callback) override { OnClick = std::move(callback); }
  IBaseBannerDeal* BannerDeal() override { return this; }
  // Hides the system-menu button when the micro portal asks, has the banner bind the
  // model, shows the USB-key button when the run allows it.
  void ApplySysButtons() override { BindSysButtons(); }
  bool BindSysButtons();

  // ---- IBaseBannerDeal ----
  void ApplyPanelModel(QWidget* control, IBaseViewModel* model) override;
  void ApplyLogo(TImage* image, IImageModel* model) override;
  void ResolveLogoPath(const std::string& folder, const std::string& value, std::string& path) override;
  void ApplyPanelBackground(TVuskPanel* panel, IImageModel* model) override;
  // Fills the bar with one item per action (skip rules, grouping), divider and colours
  // from the list.
  void BindActionList(TMenuBar* bar, IActionList* list, int padding) override;
  void PrepareBar(TMenuBar* bar) override;
  // Styles and wires one item.
  void BindItem(TTvMenuItem* item, IAction* action, int padding) override;
  // Fills the "more" popup and the main window's list of its identifiers.
  void SetPopMenuMore(TTavrinPopupMenu* popup, IActionList* list, int padding) override;
  bool ApplyDivider(TMenuDivider* divider, IAction* action, int position) override;
  std::string GetExtraText() override { return extraText_; }
  void SetExtraText(const std::string& text) override { extraText_ = text; }
  TSelectEvent GetOnSelected() override { return OnSelected; }
  void ShowItemHint(TObject* item) override;
  void HideItemHint() override;
  // The industry list of the program folder; true when it is not empty.
  bool LoadIndustries(std::vector<nav::TIndustry>& list) override;
  // Makes the entry the current company's industry (see the note file of the company
  // values): false when the change was refused.
  bool SetCompanyIndustry(const nav::TIndustry& entry) override;
  bool FindCompanyIndustry(const std::vector<nav::TIndustry>& list, nav::TIndustry& found) override;
  void BindPopupItem(TTavrinMenuItem* item, IAction* action, int padding) override;
  // A new command copied from the model (FuncCode stays empty), kept in Commands.
  TExecPropModel* CreateCommand(const IExecPropModel* model, TObject* owner) override;
  bool CheckMenuVisible(IAction* action) override;

  // The entry whose code is the current company's industry code, as the company manager of
  // the folder's "Modules/Quillon.so" gives it (the program folder when empty); none when the
  // library, its service or the code is missing (logged).
  std::optional<nav::TIndustry> FindCompanyIndustry(const std::vector<nav::TIndustry>& list,
                                                    const std::string& programDir) const;

  // A picture layer and an item icon from a picture model (files as the bar items take
  // them).
  void ApplyPicture(TPictureLayer& layer, const IImageProperty* picture);
  void ApplyIcon(TMenuIcon& icon, const IImageProperty* picture);

  INavigatorViewModel* NavigatorModel() const { return model_; }

  TSelectCallback OnSelected;
  TClickCallback OnClick;
  std::string ImageDir;
  // The run's values the skip rules read (filled from the run when a bar is bound, unless
  // a test fixed them).
  std::function<nav::TSkipContext()> SkipContext;
  const std::vector<std::unique_ptr<TExecPropModel>>& Commands() const { return commands_; }

 private:
  void WireFixed(TTvMenuItem* item, const std::string& id);
  void ApplyLearnTips(TTvMenuItem* item);
  // The navigation model's channel bar under the regional banner "TMRWYAppBanner" (its
  // colours style the "more" popup), else none.
  const IActionList* RegionalChannelBar() const;
  static constexpr std::uint32_t kPopupColor = 13801808;

  INavigatorViewModel* model_ = nullptr;
  std::string extraText_;
  std::vector<std::unique_ptr<TExecPropModel>> commands_;
};

// The process's dispatch, created on first use, freed at program end.
TNavigateDispatch* GetNavigateDispatch();

// A caption font from a font model: name, size when positive, colour and the styles it
// has. Nothing without a model.
void ApplyFontModel(const IFont* model, TFont& font);

}  // namespace corvell

// The dispatch for banners and modules (never counted: releasing it frees nothing).
extern "C" void GetNavDispatch(corvell::IBaseBannerDeal** out);
