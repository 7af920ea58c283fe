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

#include "hosting/mainframeservices.h"
#include "navigation/navrules.h"
#include "viewmodel/execprop.h"

namespace corvell {

class TMenuBar;
class TTvMenuItem;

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
};
TNavigationHooks& NavigationHooks();
void ResetNavigationHooks();

class TNavigateDispatch : public INavigateDispatch {
 public:
  TNavigateDispatch();
  ~TNavigateDispatch() override;
  TNavigateDispatch(const TNavigateDispatch&) = delete;
  TNavigateDispatch& operator=(const TNavigateDispatch&) = delete;

  // ---- INavigateDispatch ----
  void SetAppPath(const std::string& path) override { ImageDir = path; }
  void SetViewModel(INavigatorViewModel* view) override;
  void SetOnSelected(TSelectCallback callback) override { OnSelected = std::move(callback); }
  void SetOnClick(TClickCallback callback) override { OnClick = std::move(callback); }
  IBaseBannerDeal* BannerDeal() override { return nullptr; }
  void ApplySysButtons() override {}
  bool CheckMenuVisible(IAction* action) override;

  // Fills the bar with one item per action (skip rules, grouping), divider and colours
  // from the list.
  void BindActionList(TMenuBar* bar, IActionList* list, int padding);
  // Styles and wires one item.
  void BindItem(TTvMenuItem* item, IAction* action, int padding);
  // A new command copied from the model (FuncCode stays empty), kept in Commands.
  TExecPropModel* CreateCommand(const IExecPropModel* model, TObject* owner);

  // The industry list of the program folder; true when it is not empty.
  bool LoadIndustries(std::vector<nav::TIndustry>& list) const;
  // Makes the entry the current company's industry (see the note file of the company
  // values): false when the change was refused.
  bool SetCompanyIndustry(const nav::TIndustry& entry);
  // The entry whose code is the current company's industry code, as the company manager of
  // the folder's "Modules/Quillon.so" gives it (the program folder when empty); none when the
  // library, its service or the code is missing (logged).
  std::optional<nav::TIndustry> FindCompanyIndustry(const std::vector<nav::TIndustry>& list,
                                                    const std::string& programDir = {}) const;

  std::string GetExtraText() const { return extraText_; }
  void SetExtraText(const std::string& text) { extraText_ = text; }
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

  INavigatorViewModel* model_ = nullptr;
  std::string extraText_;
  std::vector<std::unique_ptr<TExecPropModel>> commands_;
};

// The process's dispatch, created on first use, freed at program end.
TNavigateDispatch* GetNavigateDispatch();

}  // namespace corvell
