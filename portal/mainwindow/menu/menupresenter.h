#pragma once
// The presenters of the main window's left area: the menu-view presenter turns a view's menu
// tree into the items of the left menu bar, styles them by level, loads sub-menus on demand,
// shows item tips and hands selections and clicks to the container; the menu-bar presenter
// (menubarpresenter.h) styles the area around the bar. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "hosting/mainframeservices.h"
#include "menu/menuplan.h"
#include "menubar/MenuBar.h"

class QWidget;

namespace corvell {

class TExecPropModel;

// What the left menu needs of the main window.
struct TMenuViewHost {
  QWidget* window = nullptr;       // raised by GuardSelect; the balloon's window
  TMenuBar* bar = nullptr;         // the left menu bar
  QWidget* bottomPanel = nullptr;  // hidden while the bar is built
  QWidget* listPanel = nullptr;    // the bar shows after a build when this is visible
  void** currentItem = nullptr;    // the window's remembered selected item
  void** modalItem = nullptr;      // the item whose selection opened a modal run
};

// The skin values of the left menu (skin scheme section, with their defaults).
TMenuSkin ReadMenuSkin();

class TMenuViewLayout {
 public:
  using TSelectEvent = IMenuViewPresenter::TSelectCallback;
  using TExecuteEvent = IMenuViewPresenter::TExecuteCallback;

  TMenuViewLayout(TMenuViewHost host, TMenuSkin skin);
  ~TMenuViewLayout();
  TMenuViewLayout(const TMenuViewLayout&) = delete;
  TMenuViewLayout& operator=(const TMenuViewLayout&) = delete;

  TMenuSkin& Skin() { return skin_; }
  void SetImageDir(const std::string& dir) { skin_.ImageDir = dir; }
  // Tests replace the platform's file test.
  void SetFileExists(TFileExistsFn exists) { exists_ = std::move(exists); }

  TSelectEvent OnSelect;
  TExecuteEvent OnExecute;

  // The whole bar from the root's children.
  void CreateRootMenuItems(TAppMenuNode* root);
  // The node's sub-items under its existing item; false when no item shows the node.
  bool RebuildNode(TAppMenuNode* node);
  // The item named name, depth-first through all sub-menus.
  TTvMenuItem* FindItem(const std::string& name) const;

  void FillItem(TTvMenuItem* item, TAppMenuNode* node);
  void FillHeaderItem(TTvMenuItem* item, TAppMenuNode* node);
  void ClickLoad(TTvMenuItem* item);
  void ClickSelectable(TTvMenuItem* item);
  void GuardSelect(TTvMenuItem* item, bool& allowed);
  void ShowTips(TTvMenuItem* item);

  TTvMenuItem* LastSelected() const { return lastSelected_; }
  // The command an item carries (nullptr for none).
  static TExecPropModel* Command(const TTvMenuItem* item);

 private:
  void AddChildren(TTvMenus& menus, TAppMenuNode* node);
  void LoadChildren(TTvMenuItem* item, TAppMenuNode* node);
  void BindEvents(TTvMenuItem* item, int eventType);
  void NudgeHover();
  TExecPropModel* NewCommand(const IExecPropModel& from, TAppMenuNode* owner);

  TMenuViewHost host_;
  TMenuSkin skin_;
  TFileExistsFn exists_;
  TTvMenuItem* lastSelected_ = nullptr;
  // The commands of the items; the items never free them.
  std::vector<std::unique_ptr<TExecPropModel>> commands_;
};

class TMenuViewPresenter : public IMenuViewPresenter {
 public:
  explicit TMenuViewPresenter(TMenuViewHost host);
  ~TMenuViewPresenter() override;

  void SetAppPath(const std::string& path) override;
  void SetRoot(TAppMenuNode* root) override { root_ = root; }
  void SetOnMenuSelected(TSelectCallback callback) override { onSelect_ = std::move(callback); }
  void SetOnMenuClick(TExecuteCallback callback) override { onExecute_ = std::move(callback); }
  // ShowMenus without a node.
  void Refresh() override { ShowMenus(nullptr); }

  // Without a node the whole bar from Root, with one that node's sub-items; false when the
  // build failed.
  bool ShowMenus(TAppMenuNode* node);

  const std::string& AppPath() const { return appPath_; }
  TAppMenuNode* Root() const { return root_; }
  TMenuViewLayout& Layout() { return *layout_; }

 private:
  TMenuViewHost host_;
  std::unique_ptr<TMenuViewLayout> layout_;
  TAppMenuNode* root_ = nullptr;
  std::string appPath_;
  TSelectCallback onSelect_;
  TExecuteCallback onExecute_;
};

}  // namespace corvell
