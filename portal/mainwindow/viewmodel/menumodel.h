#pragma once
// The menu model of a sub-application view: a tree of menu nodes, built from the
// sub-application's menu records (main view) or from the menus view model a tax-view module
// supplies (child views). Qt-free; main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brantle/simplemenu.h"
#include "viewmodel/navmodel.h"

namespace brantle {
struct TSubAppInfo;
}

namespace corvell {

// What the menu rights need of the container, set by the program (or the container) when
// it starts; without them a "CheckVisibleByFunccode" check keeps the entry as it is and the
// product type is empty.
struct TMenuRightsHooks {
  // Runs a function code with in/out parameters (no application code); 0 when it succeeds.
  std::function<int(std::string_view funcCode, std::string& params)> executeDiffAppsFunc;
  // The micro portal's "ProductType".
  std::function<std::string()> productType;
};
void SetMenuRightsHooks(TMenuRightsHooks hooks);

// One menu entry. A node owns its children; freeing a node frees its subtree and removes
// it from its parent. Reference counted for holders through interfaces; the portal works
// on nodes directly.
class TAppMenuNode {
 public:
  TAppMenuNode();
  ~TAppMenuNode();
  TAppMenuNode(const TAppMenuNode&) = delete;
  TAppMenuNode& operator=(const TAppMenuNode&) = delete;

  int AddRef();
  int Release();  // frees the node at zero
  // The nodes alive in the process (for leak checks).
  static int Instances();

  // Copies the entry's description (not the parent, children, level or AppCode).
  void Assign(const TAppMenuNode& other);
  // Copies an item of a menus view model: flags, ids, texts, pictures (their normal
  // pictures), font and command.
  void AssignAction(IAction& action);
  // Stores the text only when it differs.
  void SetAppCode(const std::string& code) {
    if (code != AppCode) AppCode = code;
  }
  TAppMenuNode* AddChild();                 // child's Parent = this, ParentId = Id
  void DeleteChild(int index);              // detaches and frees
  TAppMenuNode* RemoveChild(int index);     // detaches, the caller owns it
  TAppMenuNode* GetChild(int index) const;  // nullptr out of range
  int GetChildCount() const;
  void SetLevel(int level) { Level = level; }
  int GetLevel() const { return Level; }
  const std::string& GetCaption() const { return Caption; }
  const std::string& GetId() const { return Id; }
  TAppMenuNode* GetParent() const { return Parent; }

  std::string AppCode;
  TAppMenuNode* Parent = nullptr;
  bool Enabled = false;
  bool Visible = false;
  int Level = 0;
  std::string Id, ParentId, Caption, Hint, FuncCode;
  std::string ExecAppCode;  // the command's application code
  std::string ExecParams;   // the command's parameter text
  std::string IconFile;       // the picture of every state
  std::string BackImageFile;  // the background picture of every state
  std::string FontName;       // empty: the presenter's font
  int FontSize = 0;
  bool Flag = false;
  bool AlwaysVisible = false;
  int Tag = 0;

 private:
  std::vector<TAppMenuNode*> children_;
  int refs_ = 0;
};

// Builds the menu tree of one view below a root node.
class TAppViewMenuModelMaker {
 public:
  explicit TAppViewMenuModelMaker(brantle::TSubAppInfo* subApp);
  ~TAppViewMenuModelMaker();
  TAppViewMenuModelMaker(const TAppViewMenuModelMaker&) = delete;
  TAppViewMenuModelMaker& operator=(const TAppViewMenuModelMaker&) = delete;

  void SetRoot(TAppMenuNode* root) { root_ = root; }
  TAppMenuNode* GetRoot() const { return root_; }
  // Detaches every child of the root (last first), names the root after the
  // sub-application, takes it from its parent, level -1. The detached nodes stay readable
  // until the next Clear or until the maker is freed (bar items built from the previous
  // tree may still point at them).
  void Clear();
  // From the sub-application's menu records.
  void BuildFromMenuList();
  // From the menus view model set with SetMenusModel (nothing without one).
  void BuildFromViewModel();
  void SetMenusModel(IMenusViewModel* model);
  IMenusViewModel* GetMenusModel() const { return model_; }
  // The first node with that id in pre-order below the root; nullptr for "" or none.
  TAppMenuNode* FindNode(std::string_view id) const;
  // Whether an entry with that command is available: the function-code lists, the
  // sub-application, the product type, the check function and the version type of its
  // parameters.
  bool CheckMenuRights(const IExecPropModel& exec) const;
  // Every node the last build created, in build order (not owned).
  const std::vector<TAppMenuNode*>& Built() const { return built_; }

  std::string DefaultFontName;       // skin "MenuDefaultFontName"
  std::string DefaultFontSize;       // skin "MenuDefaultFontSize"

 private:
  void FreeRetired();

  brantle::TSubAppInfo* subApp_;
  TAppMenuNode* root_ = nullptr;
  std::vector<TAppMenuNode*> built_;
  std::vector<TAppMenuNode*> retired_;  // detached by the last Clear, owned
  IMenusViewModel* model_ = nullptr;
};

// What the flat menu needs of the container, set when the main window starts.
struct TSimpleMenuHooks {
  // The sub-application record of the view host of (AppCode, ViewId); nullptr: no such view.
  std::function<brantle::TSubAppInfo*(std::string_view appCode, std::string_view viewId)> viewApp;
  // The menus view model of a child view (sub-application folder, ViewId); nullptr: none.
  // The caller releases the reference it gets.
  std::function<IMenusViewModel*(std::string_view appFolder, std::string_view viewId)> menusView;
  // The navigation-bar menu loader.
  std::function<bool(std::string& data)> navbarMenu;
};

class TSimpleMenuMakerImpl : public brantle::TAbstractSimpleMenuMaker {
 public:
  explicit TSimpleMenuMakerImpl(TSimpleMenuHooks hooks) : hooks_(std::move(hooks)) {}
  // The visible entries (a hidden entry hides its subtree) as a JSON array of objects with
  // "Id", "Name", "FuncCode", "ParentId", "Icon", "AppCode" and "include_appmenu", every
  // value a string; "[]" for an empty AppCode or an unknown view.
  std::string GetMenuJson(std::string_view appCode, std::string_view viewId) override;
  bool GetNavbarMenu(std::string& data) override;

 private:
  TSimpleMenuHooks hooks_;
};

// Creates the process's flat-menu maker and installs it in the core library (replacing an
// earlier one); FreeSimpleMenuMaker uninstalls and frees it.
void CreateSimpleMenuMaker(TSimpleMenuHooks hooks);
void FreeSimpleMenuMaker();

}  // namespace corvell
