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
#include "viewmodel/execprop.h"
#include "viewmodel/models.h"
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

// The availability rules of a command (function-code lists, sub-application, product type,
// check function, version type) run from a start value: the menu maker starts from true,
// the navigation bars from the item's own visibility.
bool CheckMenuRightsFrom(const IExecPropModel& exec, bool start);

// One menu entry: an IAction over its own fields and six owned models. A node owns its
// children; freeing a node frees its subtree and removes it from its parent. The root
// belongs to whoever created it. The reference count only guards holders through the
// interface and never frees a node: the portal works on nodes directly.
class TAppMenuNode : public TInfModel<IAction> {
 public:
  TAppMenuNode();
  ~TAppMenuNode() override;
  TAppMenuNode(const TAppMenuNode&) = delete;
  TAppMenuNode& operator=(const TAppMenuNode&) = delete;

  // The nodes alive in the process (for leak checks).
  static int Instances();
  // The node's identity: a serial from a process-wide counter, given at creation and never
  // reused. FromSerial answers the live node of a serial, nullptr once it was freed.
  std::uint64_t Serial() const { return serial_; }
  static TAppMenuNode* FromSerial(std::uint64_t serial);

  // Copies the entry's description and its six models by value (not AppCode, Level,
  // the parent, the children, Flag or GlyphLayout).
  void Assign(const TAppMenuNode& other);
  // Copies an item of a menus view model: flags, ids, texts, Tag, the models of its
  // colour, icons, background, font, command and sub-menu sign, margins and size.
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
  TAppMenuNode* GetParent() const { return Parent; }

  // IBaseViewModel
  IColorModel* GetBackColor() const override { return BackColor.get(); }
  IImageModel* GetBackImage() const override { return BackImage.get(); }
  bool GetEnabled() const override { return Enabled; }
  std::int32_t GetHeight() const override { return Height; }
  bool GetVisible() const override { return Visible; }
  std::int32_t GetWidth() const override { return Width; }
  void SetBackColor(IColorModel* value) override { BackColor->Assign(value); }
  void SetBackImage(IImageModel* value) override { BackImage->Assign(value); }
  void SetEnabled(bool value) override { Enabled = value; }
  void SetHeight(std::int32_t value) override { Height = value; }
  void SetVisible(bool value) override { Visible = value; }
  void SetWidth(std::int32_t value) override { Width = value; }
  // IAction
  std::string GetId() const override { return Id; }
  std::string GetCaption() const override { return Caption; }
  bool GetFlag() const override { return Flag; }
  std::string GetParentId() const override { return ParentId; }
  std::int32_t GetTag() const override { return Tag; }
  std::string GetFuncCode() const override { return FuncCode; }
  bool GetAlwaysVisible() const override { return AlwaysVisible; }
  IExecPropModel* GetExecProp() const override { return ExecProp.get(); }
  IFont* GetFont() const override { return Font.get(); }
  std::string GetHint() const override { return Hint; }
  IImageModel* GetIcon() const override { return Icon.get(); }
  std::int32_t GetMarginTop() const override { return MarginTop; }
  std::int32_t GetMarginLeft() const override { return MarginLeft; }
  std::int32_t GetMarginRight() const override { return MarginRight; }
  std::int32_t GetMarginBottom() const override { return MarginBottom; }
  std::int32_t GetTitleMarginTop() const override { return TitleMarginTop; }
  std::int32_t GetTitleMarginLeft() const override { return TitleMarginLeft; }
  std::int32_t GetTitleMarginRight() const override { return TitleMarginRight; }
  std::int32_t GetTitleMarginBottom() const override { return TitleMarginBottom; }
  std::uint8_t GetGlyphLayout() const override { return ReadGlyphLayout(GlyphLayout); }
  IImageModel* GetSubMenuSign() const override { return SubMenuSign.get(); }
  bool GetShowDivider() const override { return ShowDivider; }
  void SetId(const std::string& value) override { Id = value; }
  void SetParentId(const std::string& value) override { ParentId = value; }
  void SetCaption(const std::string& value) override { Caption = value; }
  void SetFlag(bool value) override { Flag = value; }
  void SetTag(std::int32_t value) override { Tag = value; }
  void SetFuncCode(const std::string& value) override { FuncCode = value; }
  void SetAlwaysVisible(bool value) override { AlwaysVisible = value; }
  void SetExecProp(IExecPropModel* value) override { ExecProp->Assign(value); }
  void SetFont(IFont* value) override { Font->Assign(value); }
  void SetHint(const std::string& value) override { Hint = value; }
  void SetIcon(IImageModel* value) override { Icon->Assign(value); }
  void SetMarginTop(std::int32_t value) override { MarginTop = value; }
  void SetMarginLeft(std::int32_t value) override { MarginLeft = value; }
  void SetMarginRight(std::int32_t value) override { MarginRight = value; }
  void SetMarginBottom(std::int32_t value) override { MarginBottom = value; }
  void SetTitleMarginTop(std::int32_t value) override { TitleMarginTop = value; }
  void SetTitleMarginLeft(std::int32_t value) override { TitleMarginLeft = value; }
  void SetTitleMarginRight(std::int32_t value) override { TitleMarginRight = value; }
  void SetTitleMarginBottom(std::int32_t value) override { TitleMarginBottom = value; }
  void SetGlyphLayout(std::uint8_t value) override { GlyphLayout = value; }
  void SetSubMenuSign(IImageModel* value) override { SubMenuSign->Assign(value); }
  void SetShowDivider(bool value) override { ShowDivider = value; }
  std::uint32_t GetDividerColor() const override { return DividerColor; }
  void SetDividerColor(std::uint32_t value) override { DividerColor = value; }

  std::string AppCode;
  TAppMenuNode* Parent = nullptr;
  bool Enabled = false;
  bool Visible = false;
  int Level = 0;
  std::string Id, ParentId, Caption, Hint, FuncCode;
  bool Flag = false;
  bool AlwaysVisible = false;
  std::int32_t Tag = 0;
  const std::unique_ptr<TBaseColorModel> BackColor = std::make_unique<TBaseColorModel>();
  const std::unique_ptr<TBaseImageModel> Icon = std::make_unique<TBaseImageModel>();
  const std::unique_ptr<TBaseImageModel> BackImage = std::make_unique<TBaseImageModel>();
  const std::unique_ptr<TBaseFontModel> Font = std::make_unique<TBaseFontModel>();
  const std::unique_ptr<TExecPropModel> ExecProp = std::make_unique<TExecPropModel>();  // owner: this node
  std::int32_t MarginTop = 0, MarginLeft = 0, MarginRight = 0, MarginBottom = 0, Width = 0, Height = 0;
  std::uint8_t GlyphLayout = kGlyphAbove;
  const std::unique_ptr<TBaseImageModel> SubMenuSign = std::make_unique<TBaseImageModel>();
  bool ShowDivider = false;
  std::uint32_t DividerColor = 0;
  std::int32_t TitleMarginRight = 0, TitleMarginBottom = 0, TitleMarginTop = 0, TitleMarginLeft = 0;

 private:
  const std::uint64_t serial_;
  std::vector<TAppMenuNode*> children_;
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
