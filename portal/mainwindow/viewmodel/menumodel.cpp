// The menu model of sub-application views.
#include "viewmodel/menumodel.h"

#include <algorithm>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "win/paths.h"

namespace corvell {

// ---- TAppMenuNode ----

TAppMenuNode::TAppMenuNode() = default;

// Leaves the parent's list first, so the parent keeps no dangling pointer. The children are then
// moved to a local list and their Parent cleared before each delete; otherwise each child's
// destructor would erase itself from the list this loop is walking.
TAppMenuNode::~TAppMenuNode() {
  if (Parent) {
    auto& siblings = Parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    Parent = nullptr;
  }
  std::vector<TAppMenuNode*> children;
  children.swap(children_);
  for (TAppMenuNode* c : children) {
    c->Parent = nullptr;
    delete c;
  }
}

// The count starts at 0 and AddChild takes no reference, so a node in a tree lives by its parent's
// ownership until somebody counts it.
int TAppMenuNode::AddRef() { return ++refs_; }

// Dropping the last reference frees the node even while it hangs in a tree; the destructor then
// takes it out of its parent. The count is kept in a local because the member is gone after the
// delete.
int TAppMenuNode::Release() {
  const int r = --refs_;
  if (r <= 0) delete this;
  return r;
}

// The background picture, font, Flag, AlwaysVisible and Tag also keep their own values.
void TAppMenuNode::Assign(const TAppMenuNode& other) {
  if (&other == this) return;
  Id = other.Id;
  Enabled = other.Enabled;
  Visible = other.Visible;
  ParentId = other.ParentId;
  Caption = other.Caption;
  Hint = other.Hint;
  FuncCode = other.FuncCode;
  ExecAppCode = other.ExecAppCode;
  ExecParams = other.ExecParams;
  IconFile = other.IconFile;
}

// ParentId is copied once, so the parent's Id must be set before children are added; a later
// change does not reach them.
TAppMenuNode* TAppMenuNode::AddChild() {
  auto* child = new TAppMenuNode;
  child->Parent = this;
  child->ParentId = Id;
  children_.push_back(child);
  return child;
}

// An index out of range is harmless: RemoveChild returns nullptr and deleting that does nothing.
void TAppMenuNode::DeleteChild(int index) { delete RemoveChild(index); }

TAppMenuNode* TAppMenuNode::RemoveChild(int index) {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  TAppMenuNode* child = children_[static_cast<std::size_t>(index)];
  // Later siblings move down by one, so an index taken before the call may name another child
  // afterwards.
  children_.erase(children_.begin() + index);
  child->Parent = nullptr;
  return child;
}

TAppMenuNode* TAppMenuNode::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

int TAppMenuNode::GetChildCount() const { return static_cast<int>(children_.size()); }

// ---- TAppViewMenuModelMaker ----

namespace {

// The first existing picture: the sub-application's own icon, else the base
// application's "Default.png"; "" when neither exists.
std::string MenuIconFile(const std::string& appFolder, const std::string& icon) {
  if (!icon.empty() && !appFolder.empty()) {
    const std::string own = win::NativePath(icon, appFolder);
    if (win::FileExists(own)) return own;
  }
  const std::string baseFolder = brantle::GetSubAppPath(brantle::FrameTables().Const_BaseAppCode);
  if (!baseFolder.empty()) {
    // No separator is added, so this relies on GetSubAppPath ending the folder with one.
    const std::string fallback = baseFolder + "Default.png";
    if (win::FileExists(fallback)) return fallback;
  }
  return {};
}

// Turns the flat record list into a tree, depth first. Each level scans the whole list for records
// with the wanted parent code, so siblings keep the order of the list.
struct TMenuListBuild {
  const brantle::TSubAppInfo& app;
  std::string appFolder;
  std::string verType;
  std::vector<std::string> path;  // the codes from the top down to the entry being built

  // Builds the nodes of every record below `parentCode` under `parent`. A record that
  // names one of its own ancestors as parent is not built again (records that point at
  // each other would otherwise nest without end).
  void Children(TAppMenuNode* parent, std::string_view parentCode) {
    for (const auto& rec : app.MenuPosConfigs) {
      if (!rec || rec->ParentCode.str() != parentCode) continue;
      // With A below the base menu, B below A and a second record A below B, the path is A, B when
      // the second A comes up, so it is skipped. The same code in separate branches is still
      // built, because the path is popped on the way back.
      if (std::find(path.begin(), path.end(), rec->Code.str()) != path.end()) continue;
      TAppMenuNode* node = Node(parent, *rec);
      if (!node) continue;
      path.push_back(node->Id);
      Children(node, node->Id);
      path.pop_back();
    }
  }

  // One record's node, or nullptr when it names an unknown function (its records below
  // are then never reached).
  TAppMenuNode* Node(TAppMenuNode* parent, const brantle::TMenuPosConfig& rec) {
    const std::string& code = rec.Code.str();
    bool available = true;
    // A root at -1, as Clear leaves it, and one at the default 0 both give their direct entries
    // level 1; the entries below those get 2.
    const int level = parent->GetLevel() < 0 ? 1 : parent->GetLevel() + 1;
    std::string caption = rec.DisplayName.str();
    std::string appCode;
    const brantle::TFuncNode* func = brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(code));
    if (func) {
      appCode = func->GetAPPCODE();
      // A hidden function does not drop the entry: its node is built disabled and invisible, and
      // the records below it are still built.
      if (!func->GetVISIBLE()) available = false;
    }
    const std::string versions = rec.CodeDef.str();
    if (!verType.empty() && versions.find(verType + "=") != std::string::npos)
      caption = brantle::GetFuncParamsValue(versions, verType);
    // Without a function, only codes that contain the non-function marker go on. The check comes
    // before AddChild, so a rejected record leaves no half-filled node in the tree.
    if (!func && code.find(brantle::Const_NonFunctionMenu_Code) == std::string::npos) return nullptr;

    TAppMenuNode* node = parent->AddChild();
    // The caption for the version type replaces the display name even when it comes out empty; the
    // function's own name then fills in.
    if (caption.empty() && func) caption = func->GetDISPLAY();
    node->Caption = caption;
    node->AppCode = appCode;
    node->Id = code;
    node->IconFile = MenuIconFile(appFolder, rec.Icon.str());
    // The command: the entry's own parameters, with its code as "funccode".
    std::string params = rec.MenuFuncParams;
    if (!rec.MenuFuncParams.empty()) brantle::WriteDebugLog("MENUFUNCPARAMS:" + rec.MenuFuncParams);
    params = brantle::SetFuncParamsValue(params, "funccode", code);
    if (!rec.DetailTips.empty()) params = brantle::SetFuncParamsValue(params, "DETAILTIPS", rec.DetailTips);
    node->ExecAppCode = appCode;
    node->ExecParams = params;
    node->Enabled = available;
    node->Visible = node->Enabled;
    node->SetLevel(level);
    node->FuncCode = code;
    return node;
  }
};

}  // namespace

TAppViewMenuModelMaker::TAppViewMenuModelMaker(brantle::TSubAppInfo* subApp) : subApp_(subApp) {}

TAppViewMenuModelMaker::~TAppViewMenuModelMaker() { SetMenusModel(nullptr); }

void TAppViewMenuModelMaker::Clear() {
  if (!root_) return;
  while (root_->GetChildCount() > 0) root_->DeleteChild(root_->GetChildCount() - 1);
  root_->Caption = subApp_ ? subApp_->SubAppName.str() : std::string();
  // RemoveChild needs an index, so the root is looked up among its siblings. It is only detached,
  // not freed, and the loop must stop because the list has just shrunk.
  if (TAppMenuNode* parent = root_->GetParent()) {
    for (int i = 0; i < parent->GetChildCount(); ++i)
      if (parent->GetChild(i) == root_) {
        parent->RemoveChild(i);
        break;
      }
  }
  root_->SetLevel(-1);
}

// Adds to whatever the root already holds, so building again without Clear would double the
// entries. Records whose parent chain does not lead up to the base menu code are not reached.
void TAppViewMenuModelMaker::BuildFromMenuList() {
  if (!root_ || !subApp_ || subApp_->MenuPosConfigs.empty()) return;
  TMenuListBuild build{*subApp_, brantle::GetSubAppPath(subApp_->SubAppCode.str()),
                       brantle::FrameTables().gsAppVerTypeCode, {}};
  build.Children(root_, brantle::Const_BaseMenu_Code);
}

void TAppViewMenuModelMaker::BuildFromViewModel() {
  // A menus view model comes from the tax-view module binding; until that binding exists
  // there is nothing to build from.
}

// The new model is referenced before the old one is released, so it survives even if the old one
// held its last reference. Passing nullptr, as the destructor does, just drops the current one.
void TAppViewMenuModelMaker::SetMenusModel(IMenusViewModel* model) {
  if (model == model_) return;
  if (model) model->AddRef();
  if (model_) model_->Release();
  model_ = model;
}

namespace {
// Tests a child, then its subtree, then the next sibling: with A holding A1, followed by B, the
// order is A, A1, B. The starting node itself is not compared, and with duplicate ids the first in
// this order wins.
TAppMenuNode* FindBelow(const TAppMenuNode& node, std::string_view id) {
  for (int i = 0; i < node.GetChildCount(); ++i) {
    TAppMenuNode* child = node.GetChild(i);
    if (child->GetId() == id) return child;
    if (TAppMenuNode* found = FindBelow(*child, id)) return found;
  }
  return nullptr;
}
}  // namespace

TAppMenuNode* TAppViewMenuModelMaker::FindNode(std::string_view id) const {
  // An empty id would otherwise match a node whose Id was not filled in.
  if (!root_ || id.empty()) return nullptr;
  return FindBelow(*root_, id);
}

}  // namespace corvell
