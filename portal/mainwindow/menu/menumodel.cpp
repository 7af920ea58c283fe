// The menu model of sub-application views.
#include "menu/menumodel.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "brantle/skin.h"
#include "brantle/subappuse.h"
#include "startup/commonfuncs2.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {

// ---- TAppMenuNode ----

namespace {
// Goes up in the constructor and down in the destructor, so it counts live nodes. It is a plain
// int because nodes are used on the main thread only.
int g_nodes = 0;
// Serials are never reused; the registry holds the live nodes only (main thread).
std::uint64_t g_lastSerial = 0;
// The map holds plain pointers and owns nothing. As a function-local static it is built on first
// use, so it exists before the first node registers itself.
std::unordered_map<std::uint64_t, TAppMenuNode*>& LiveNodes() {
  static std::unordered_map<std::uint64_t, TAppMenuNode*> nodes;
  return nodes;
}

// Copies a picture model whole: the four pictures and the alignment.
void CopyImages(TBaseImageModel& to, const TBaseImageModel& from) {
  to.Assign(&from);
  to.HorzAlign = from.HorzAlign;
  to.VertAlign = from.VertAlign;
}
}  // namespace

// The counter is raised before it is read, so the first serial is 1 and 0 never names a node.
TAppMenuNode::TAppMenuNode() : serial_(++g_lastSerial) {
  ++g_nodes;
  LiveNodes()[serial_] = this;
  ExecProp->SetOwner(this);
}

int TAppMenuNode::Instances() { return g_nodes; }

// Lets a holder keep a number instead of a pointer that may dangle: the destructor erases the
// entry, so the serial of a freed node gives nullptr.
TAppMenuNode* TAppMenuNode::FromSerial(std::uint64_t serial) {
  auto& nodes = LiveNodes();
  const auto it = nodes.find(serial);
  return it == nodes.end() ? nullptr : it->second;
}

TAppMenuNode::~TAppMenuNode() {
  --g_nodes;
  LiveNodes().erase(serial_);
  // Set when a node is deleted directly while still in the tree; without this step the parent
  // would keep a dangling pointer. After RemoveChild, Parent is already null and there is nothing
  // to search.
  if (Parent) {
    auto& siblings = Parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    Parent = nullptr;
  }
  // The children are moved to a local list and their Parent is cleared before each delete.
  // Otherwise each child's destructor would erase itself from the very vector being walked.
  std::vector<TAppMenuNode*> children;
  children.swap(children_);
  for (TAppMenuNode* c : children) {
    c->Parent = nullptr;
    delete c;
  }
}

// Only the description is copied, so the node keeps its place in the tree. ParentId is copied as
// text and may afterwards differ from the Id of the actual Parent.
void TAppMenuNode::Assign(const TAppMenuNode& other) {
  if (&other == this) return;
  Id = other.Id;
  Enabled = other.Enabled;
  Visible = other.Visible;
  ShowDivider = other.ShowDivider;
  ParentId = other.ParentId;
  Caption = other.Caption;
  Hint = other.Hint;
  FuncCode = other.FuncCode;
  AlwaysVisible = other.AlwaysVisible;
  Tag = other.Tag;
  BackColor->Assign(other.BackColor.get());
  CopyImages(*Icon, *other.Icon);
  CopyImages(*BackImage, *other.BackImage);
  Font->Assign(other.Font.get());
  ExecProp->Assign(other.ExecProp.get());
  ExecProp->LinkKind = other.ExecProp->LinkKind;
  CopyImages(*SubMenuSign, *other.SubMenuSign);
  MarginTop = other.MarginTop;
  MarginLeft = other.MarginLeft;
  MarginRight = other.MarginRight;
  MarginBottom = other.MarginBottom;
  Width = other.Width;
  Height = other.Height;
  DividerColor = other.DividerColor;
  TitleMarginTop = other.TitleMarginTop;
  TitleMarginLeft = other.TitleMarginLeft;
  TitleMarginRight = other.TitleMarginRight;
  TitleMarginBottom = other.TitleMarginBottom;
}

// Title margins, divider settings, Flag, GlyphLayout and AppCode are not taken over and keep the
// node's own values. ParentId becomes the item's, replacing the one AddChild set.
void TAppMenuNode::AssignAction(IAction& action) {
  Enabled = action.GetEnabled();
  Visible = action.GetVisible();
  Id = action.GetId();
  ParentId = action.GetParentId();
  Caption = action.GetCaption();
  Hint = action.GetHint();
  FuncCode = action.GetFuncCode();
  SubMenuSign->Assign(action.GetSubMenuSign());
  AlwaysVisible = action.GetAlwaysVisible();
  Tag = action.GetTag();
  BackColor->Assign(action.GetBackColor());
  Icon->Assign(action.GetIcon());
  BackImage->Assign(action.GetBackImage());
  Font->Assign(action.GetFont());
  ExecProp->Assign(action.GetExecProp());
  MarginTop = action.GetMarginTop();
  MarginLeft = action.GetMarginLeft();
  MarginRight = action.GetMarginRight();
  MarginBottom = action.GetMarginBottom();
  Width = action.GetWidth();
  Height = action.GetHeight();
}

// The parent's Id is copied at this moment and does not follow later changes. A node therefore
// needs its final Id before children are added, which the builders ensure by filling a node before
// descending.
TAppMenuNode* TAppMenuNode::AddChild() {
  auto* child = new TAppMenuNode;
  child->Parent = this;
  child->ParentId = Id;
  children_.push_back(child);
  return child;
}

// An index out of range is harmless: RemoveChild returns nullptr and deleting that does nothing.
void TAppMenuNode::DeleteChild(int index) { delete RemoveChild(index); }

// Later siblings move down by one, so a loop that removes while counting upwards has to stop or
// adjust its index. Parent is cleared so that the node's destructor will not look for it here.
TAppMenuNode* TAppMenuNode::RemoveChild(int index) {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  TAppMenuNode* child = children_[static_cast<std::size_t>(index)];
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
  // The entry's own icon needs both a name and a folder; if either is empty, or the file does not
  // exist, the lookup goes on to the shared picture.
  if (!icon.empty() && !appFolder.empty()) {
    const std::string own = win::NativePath(icon, appFolder);
    if (win::FileExists(own)) return own;
  }
  const std::string baseFolder = brantle::GetSubAppPath(brantle::FrameTables().Const_BaseAppCode);
  if (!baseFolder.empty()) {
    // The name is appended without a separator, so this relies on GetSubAppPath returning the
    // folder with a trailing one.
    const std::string fallback = baseFolder + "Default.png";
    if (win::FileExists(fallback)) return fallback;
  }
  return {};
}

// The four state pictures of an entry from one file (none: the files stay as they are),
// not stretched, visible.
void SetStatePictures(TBaseImageModel& images, const std::string& file) {
  for (TBaseImageProperty* p : {images.Normal.get(), images.Selected.get(), images.Disabled.get(), images.Focused.get()}) {
    if (!file.empty()) p->FileName = file;
    p->Stretch = false;
    p->Visible = true;
  }
}

// Builds the tree from menu records, depth first: Children picks the records of one parent, Node
// turns a record into a node, and Children then descends into it. It holds references to the
// maker, the application and the result list, so it must not outlive the call that creates it.
struct TMenuListBuild {
  const TAppViewMenuModelMaker& maker;
  const brantle::TSubAppInfo& app;
  std::string appFolder;
  std::string verType;
  std::vector<TAppMenuNode*>& built;
  std::vector<std::string> path;  // the codes from the top down to the entry being built

  // Builds the nodes of every record below `parentCode` under `parent`. A record that
  // names one of its own ancestors as parent is not built again (records that point at
  // each other would otherwise nest without end).
  void Children(TAppMenuNode* parent, std::string_view parentCode) {
    // The whole record list is scanned again for each parent, so records may come in any order,
    // and siblings appear in record order.
    for (const auto& rec : app.MenuPosConfigs) {
      if (!rec || rec->ParentCode.str() != parentCode) continue;
      // For example, with A under the base, B under A and a second record A under B, the path is
      // A, B when the second A is met, so the branch ends there. The same code in two separate
      // branches is built twice.
      if (std::find(path.begin(), path.end(), rec->Code.str()) != path.end()) continue;
      TAppMenuNode* node = Node(parent, *rec);
      if (!node) continue;
      // The node is listed before its children are built, so Built() has a parent ahead of its
      // descendants.
      built.push_back(node);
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
    // A root at level -1, as Clear leaves it, gives its children level 1, their children level 2,
    // and so on.
    const int level = parent->GetLevel() < 0 ? 1 : parent->GetLevel() + 1;
    std::string caption = rec.DisplayName.str();
    std::string appCode;
    const brantle::TFuncNode* func = brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(code));
    if (func) {
      appCode = func->GetAPPCODE();
      // A known function that is not visible still gets a node, disabled and hidden below, and its
      // child records are still built.
      if (!func->GetVISIBLE()) available = false;
    }
    const std::string versions = rec.CodeDef.str();
    // The record can carry a caption per version type: with type "50" and a definition "50=Title"
    // the caption becomes "Title". If this yields an empty text, the function's display name is
    // used further down.
    if (!verType.empty() && versions.find(verType + "=") != std::string::npos)
      caption = brantle::GetFuncParamsValue(versions, verType);
    // An entry without a function is accepted only when its code contains the non-function marker.
    // The test comes before AddChild, so a refused record leaves no node in the tree.
    if (!func && code.find(brantle::Const_NonFunctionMenu_Code) == std::string::npos) return nullptr;

    TAppMenuNode* node = parent->AddChild();
    if (caption.empty() && func) caption = func->GetDISPLAY();
    node->Caption = caption;
    node->AppCode = appCode;
    node->Id = code;
    const std::string icon = MenuIconFile(appFolder, rec.Icon.str());
    SetStatePictures(*node->Icon, icon);
    // The command: the entry's own parameters, with its code as "funccode".
    TExecPropModel& exec = *node->ExecProp;
    exec.EventType = kEventSelect;
    exec.AppType = kAppTypePortal;
    exec.ExecMode = kExecFunction;
    exec.AppCode = appCode;
    exec.FuncCode = code;
    std::string params = exec.Params + ";" + rec.MenuFuncParams;
    if (!rec.MenuFuncParams.empty()) brantle::WriteDebugLog("MENUFUNCPARAMS:" + rec.MenuFuncParams);
    // Set after the record's parameters are joined in, so the entry's code takes the place of any
    // "funccode" they contain.
    params = brantle::SetFuncParamsValue(params, "funccode", code);
    if (!rec.DetailTips.empty()) params = brantle::SetFuncParamsValue(params, "DETAILTIPS", rec.DetailTips);
    exec.Params = params;
    // A background picture relative to the sub-application folder.
    const std::string backImage = brantle::GetFuncParamsValue(params, "backimage");
    if (!backImage.empty()) {
      brantle::WriteDebugLog("Result.ExecProp.Params:" + params);
      const std::string file = appFolder.empty() ? backImage : win::NativePath(backImage, appFolder);
      brantle::WriteDebugLog("sbackimage:" + file);
      // If the file does not exist, the background model is left as the node was created.
      if (win::FileExists(file)) SetStatePictures(*node->BackImage, file);
    }
    // This must come after the command is filled, because the rights check reads its parameters
    // and application code. For an invisible function the check, including any check function it
    // would run, is skipped.
    node->Enabled = available && maker.CheckMenuRights(exec);
    node->Visible = node->Enabled;
    node->SetLevel(level);
    node->FuncCode = code;
    // Without a font name in the skin the node's font stays untouched, and the configured size is
    // ignored too.
    if (!maker.DefaultFontName.empty()) {
      node->Font->Name = maker.DefaultFontName;
      node->Font->Size = 10;
      try {
        std::size_t used = 0;
        const int size = std::stoi(maker.DefaultFontSize, &used);
        // The number must use up the whole text: "12" gives 12, while "12px" stops after two of
        // four characters and leaves 10. Empty, non-numeric or out-of-range text throws in stoi
        // and also leaves 10.
        if (used == maker.DefaultFontSize.size()) node->Font->Size = size;
      } catch (const std::exception&) {
      }
    }
    return node;
  }
};

}  // namespace

// The font settings are read from the skin once, here. A root has to be set with SetRoot before
// building, since both build methods do nothing without one.
TAppViewMenuModelMaker::TAppViewMenuModelMaker(brantle::TSubAppInfo* subApp)
    : DefaultFontName(brantle::GetSysSkinConfigParam("SysSkin", "MenuDefaultFontName", "")),
      DefaultFontSize(brantle::GetSysSkinConfigParam("SysSkin", "MenuDefaultFontSize", "10")),
      subApp_(subApp) {}

// Frees the detached nodes and releases the view model. The tree still hanging below the root is
// not touched; it goes with the root.
TAppViewMenuModelMaker::~TAppViewMenuModelMaker() {
  FreeRetired();
  SetMenusModel(nullptr);
}

void TAppViewMenuModelMaker::FreeRetired() {
  std::vector<TAppMenuNode*> retired;
  retired.swap(retired_);
  for (TAppMenuNode* node : retired) delete node;
}

// A node survives one Clear in retired_ and is freed by the next, so pointers into the previous
// tree stay valid for one rebuild. Without a root, the retired nodes are still freed and the build
// list is emptied.
void TAppViewMenuModelMaker::Clear() {
  FreeRetired();
  built_.clear();
  if (!root_) return;
  while (root_->GetChildCount() > 0) retired_.push_back(root_->RemoveChild(root_->GetChildCount() - 1));
  root_->Caption = subApp_ ? subApp_->SubAppName.str() : std::string();
  if (TAppMenuNode* parent = root_->GetParent()) {
    for (int i = 0; i < parent->GetChildCount(); ++i)
      if (parent->GetChild(i) == root_) {
        // The result is dropped on purpose: this only detaches the root, which belongs to whoever
        // created it. The loop must end here because the removal shifts the indices.
        parent->RemoveChild(i);
        break;
      }
  }
  root_->SetLevel(-1);
}

// Appends below the root and to the build list without emptying them, so call Clear first or a
// second build adds the entries again.
void TAppViewMenuModelMaker::BuildFromMenuList() {
  if (!root_ || !subApp_ || subApp_->MenuPosConfigs.empty()) return;
  TMenuListBuild build{*this, *subApp_, brantle::GetSubAppPath(subApp_->SubAppCode.str()),
                       brantle::FrameTables().gsAppVerTypeCode, built_, {}};
  build.Children(root_, brantle::Const_BaseMenu_Code);
}

namespace {

// The counterpart of the record builder for a view model's flat action list, where parent ids
// define the tree. It also writes the computed state back into the items.
struct TViewModelBuild {
  const TAppViewMenuModelMaker& maker;
  IActionList& list;
  std::vector<TAppMenuNode*>& built;
  std::vector<std::string> path;  // the ids from the top down to the entry being built

  void Children(TAppMenuNode* parent, const std::string& parentId) {
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
      IAction* item = list.GetItem(i);
      if (!item || item->GetParentId() != parentId) continue;
      const std::string id = item->GetId();
      // An item that names one of its own ancestors as parent ends the branch.
      if (std::find(path.begin(), path.end(), id) != path.end()) continue;
      TAppMenuNode* node = Node(parent, *item);
      built.push_back(node);
      path.push_back(id);
      Children(node, id);
      path.pop_back();
    }
  }

  TAppMenuNode* Node(TAppMenuNode* parent, IAction& item) {
    const int level = parent->GetLevel() < 0 ? 1 : parent->GetLevel() + 1;
    IExecPropModel* exec = item.GetExecProp();
    // The function code is taken from the command's parameters, not from the item's own FuncCode
    // field.
    const std::string funcCode = exec ? brantle::GetFuncParamsValue(exec->GetParams(), "funccode") : std::string();
    const bool always = item.GetAlwaysVisible();
    bool allowed = true;
    if (!funcCode.empty()) {
      if (always) item.SetVisible(true);
      const brantle::TFuncNode* func = brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(funcCode));
      // An unknown function does not block an item here, unlike in the record build. An invisible
      // one does, unless the item is marked always visible.
      if (func && !func->GetVISIBLE()) allowed = always;
    }
    // The item is updated first because AssignAction below copies these flags into the node.
    item.SetEnabled(allowed && (!exec || maker.CheckMenuRights(*exec)));
    // An always-visible item that fails the rights check is therefore shown but disabled; other
    // items are hidden when disabled.
    item.SetVisible(always ? true : item.GetEnabled());
    TAppMenuNode* node = parent->AddChild();
    node->AssignAction(item);
    node->SetLevel(level);
    // Replaces the code AssignAction has just copied, and may leave it empty when the parameters
    // name none.
    node->FuncCode = funcCode;
    return node;
  }
};

}  // namespace

void TAppViewMenuModelMaker::BuildFromViewModel() {
  if (!root_ || !model_) return;
  try {
    IActionList* list = model_->GetActions();
    if (!list) return;
    TViewModelBuild build{*this, *list, built_, {}};
    // Top-level items are those with an empty parent id.
    build.Children(root_, "");
  } catch (const std::exception&) {
    // The model failed: the nodes built so far stay.
  }
}

// The maker holds its own reference, so the caller still has to release the one it has. The new
// model is referenced before the old one is released, in case the old one was keeping it alive.
// Passing nullptr just drops the current model.
void TAppViewMenuModelMaker::SetMenusModel(IMenusViewModel* model) {
  if (model == model_) return;
  if (model) model->AddRef();
  if (model_) model_->Release();
  model_ = model;
}

namespace {
// A child's whole subtree is searched before its next sibling, so among duplicate ids the first in
// menu order wins. The starting node itself is not compared.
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
  if (!root_ || id.empty()) return nullptr;
  return FindBelow(*root_, id);
}

// ---- menu rights ----

namespace {

// Both hooks start out empty, so they are tested before each call.
TMenuRightsHooks& RightsHooks() {
  static TMenuRightsHooks hooks;
  return hooks;
}

// Replaces each '%' and the character after it with the next argument, whatever that character is.
// The search resumes behind the inserted text, so a '%' inside an argument is kept: "a:%s,%d" with
// "x%" and "7" gives "a:x%,7". Surplus arguments are dropped.
std::string Format(std::string text, std::initializer_list<std::string_view> args) {
  std::size_t at = 0;
  for (std::string_view arg : args) {
    at = text.find('%', at);
    if (at == std::string::npos || at + 1 >= text.size()) break;
    text.replace(at, 2, arg);
    at += arg.size();
  }
  return text;
}

// 2 from the list check: any mode, every listed code unknown or disabled; all mode, every
// listed code enabled.
bool ListGivesTwo(std::string_view list, bool allMode) {
  return CheckFuncCodeVisibleEx("", list, false, true, allMode) == 2;
}

// The cast matters: tolower is undefined for negative values, which bytes of non-ASCII text can be
// where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void SetMenuRightsHooks(TMenuRightsHooks hooks) { RightsHooks() = std::move(hooks); }

bool TAppViewMenuModelMaker::CheckMenuRights(const IExecPropModel& exec) const { return CheckMenuRightsFrom(exec, true); }

// The rules run in a fixed order on one running result. The code lists come first, and some of
// them assign the result outright, so they can turn a false start into true. The product,
// check-function and version rules run only while the result is true and can only withdraw it.
bool CheckMenuRightsFrom(const IExecPropModel& exec, bool start) {
  const std::string params = exec.GetParams();
  const std::string appCode = exec.GetAppCode();
  const auto value = [&](std::string_view key) { return brantle::GetFuncParamsValue(params, key); };
  const bool appUnusable = !appCode.empty() && !brantle::CheckSubAppCanUse(appCode);
  bool r = start;
  // "reffunccodes" / "checkAuthfunccodes": unusable application or every code unavailable.
  const auto required = [&](const std::string& list) {
    if (appUnusable)
      r = false;
    else if (!win::Trim(list).empty() && ListGivesTwo(list, false))
      r = false;
  };
  // "defunccodes" / "DecheckAuthfunccodes": available again when the codes are unavailable.
  const auto exempting = [&](const std::string& list) {
    // Overwrites the result instead of combining it, so an earlier refusal can be lifted. An empty
    // or unusable application code gives true without looking at the list.
    r = appCode.empty() || appUnusable || ListGivesTwo(list, false);
  };
  required(value("reffunccodes"));
  if (const std::string de = win::Trim(value("defunccodes")); !de.empty()) exempting(de);
  // Replaces whatever the two rules before it decided: the entry is available exactly when every
  // listed code is enabled. The authorization lists that follow can still change this.
  if (const std::string all = value("refAllfunccodes"); !win::Trim(all).empty()) r = ListGivesTwo(all, true);
  required(value("checkAuthfunccodes"));
  if (const std::string de = value("DecheckAuthfunccodes"); !de.empty()) exempting(de);

  if (r) {
    const std::string deRef = value("deRefProductType");
    const std::string ref = value("RefProductType");
    if (!deRef.empty() || !ref.empty()) {
      const auto& hook = RightsHooks().productType;
      // The commas on both sides make the search match whole entries: product "1" is not found in
      // ",10,11,". With no hook the text is ",,", so a RefProductType of "A" refuses the entry
      // while a deRefProductType of "A" does not.
      const std::string product = "," + (hook ? hook() : std::string()) + ",";
      if (!deRef.empty() && ("," + deRef + ",").find(product) != std::string::npos) r = false;
      if (r && !ref.empty() && ("," + ref + ",").find(product) == std::string::npos) r = false;
    }
  }

  if (r) {
    const std::string check = value("CheckVisibleByFunccode");
    const auto& run = RightsHooks().executeDiffAppsFunc;
    // A check function that cannot be used cancels the check, and the entry keeps its state.
    if (!check.empty() && !brantle::CheckFunctionCanUse(check)) {
      brantle::WriteLog(Format("CheckVisibleByFunccode :%s, 该功能点未授权,不可用,校验逻辑将取消.", {check}));
    } else if (!check.empty() && run) {
      // The call gets a copy of the parameters and may change it; its answer is read back from the
      // same string.
      std::string io = brantle::SetFuncParamsValue(params, "HideMenu", "0");
      try {
        const int ret = run(check, io);
        if (ret != 0) {
          r = false;
          brantle::WriteLog(Format(
              "CheckVisibleByFunccode :%s,sCheckVisibleFuncParams:%s, RetMsg:%s,RetVal:%d, 该功能点校验返回值为false.",
              {check, io, io, std::to_string(ret)}));
        } else {
          // Success of the call alone is not enough: the returned parameters must hold
          // "ChannelCanVisible" as "1", and a missing value hides the entry.
          r = brantle::GetFuncParamsValue(io, "ChannelCanVisible") == "1";
          brantle::WriteLog(Format("CheckVisibleByFunccode :%s,sCheckVisibleFuncParams:%s, 该功能点校验返回值为true.",
                                   {check, io}));
        }
      } catch (const std::exception& e) {
        r = false;
        brantle::WriteLog(
            Format("ExecuteFuncEx  Err! funcode :%s,sCheckVisibleFuncParams:%s,err:%s 该功能点校验返回值为false.",
                   {check, io, e.what()}));
      } catch (...) {
        // Exceptions not derived from std::exception are caught as well, so a failing check hides
        // this entry instead of breaking off the whole menu build.
        r = false;
        brantle::WriteLog(
            Format("ExecuteFuncEx  Err! funcode :%s,sCheckVisibleFuncParams:%s,err:%s 该功能点校验返回值为false.",
                   {check, io, "unknown error"}));
      }
    }
  }

  if (r) {
    const std::string typeVer = Lower(value("AppTypeVer"));
    if (!typeVer.empty()) {
      const std::string& ver = brantle::FrameTables().gsAppVerTypeCode;
      // The version code selects a word that must occur somewhere in the lowered parameter:
      // "Agency,Normal" admits versions "100" and "10" but not "50". For any other version code, a
      // non-empty AppTypeVer refuses the entry.
      const char* word = ver == "100" ? "agency" : ver == "50" ? "mul" : ver == "10" ? "normal" : nullptr;
      if (!word || typeVer.find(word) == std::string::npos) r = false;
    }
  }
  return r;
}

// ---- the flat menu ----

namespace {

// Flattens the tree in pre-order, so a parent comes before its children and the reader can rebuild
// the nesting from ParentId.
void AppendVisible(const TAppMenuNode& node, std::string_view appCode, nlohmann::json& out) {
  for (int i = 0; i < node.GetChildCount(); ++i) {
    const TAppMenuNode& child = *node.GetChild(i);
    if (!child.Visible) continue;
    const std::string& execApp = child.ExecProp->AppCode;
    // Entries whose command names no application are reported under the one the menu was requested
    // for.
    const std::string code = execApp.empty() ? std::string(appCode) : execApp;
    out.push_back({{"Id", child.Id},
                   {"Name", child.Caption},
                   {"FuncCode", child.FuncCode},
                   {"ParentId", child.ParentId},
                   {"Icon", child.Icon->Normal->FileName},
                   {"AppCode", code},
                   {"include_appmenu", brantle::GetFuncParamsValue(child.ExecProp->Params, "include_appmenu")}});
    AppendVisible(child, appCode, out);
  }
}

// The sizes are compared first because this form of std::equal takes no end for the second range
// and would otherwise read past a shorter one.
bool SameCode(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Texts that are not UTF-8 are replaced rather than failing the whole array.
std::string Dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Owns the installed maker; the core library is handed just a plain pointer to it.
std::unique_ptr<TSimpleMenuMakerImpl>& Installed() {
  static std::unique_ptr<TSimpleMenuMakerImpl> maker;
  return maker;
}

}  // namespace

std::string TSimpleMenuMakerImpl::GetMenuJson(std::string_view appCode, std::string_view viewId) {
  nlohmann::json out = nlohmann::json::array();
  if (appCode.empty()) return Dump(out);
  brantle::TSubAppInfo* app = hooks_.viewApp ? hooks_.viewApp(appCode, viewId) : nullptr;
  if (!app) return Dump(out);
  // Declared before the maker so that it is destroyed after it: the maker holds a pointer to this
  // root. The tree lives for this call only and is freed with the root.
  TAppMenuNode root;
  TAppViewMenuModelMaker maker(app);
  maker.SetRoot(&root);
  maker.Clear();
  // A failure while building is swallowed, and the nodes made up to that point are still returned.
  try {
    const brantle::TAppViewEntity* cfg = brantle::GetAppViewCfgHash(appCode, viewId);
    // A view whose id equals its application code, ignoring case, is built from the menu records.
    // Other views, and those without a configuration, go through the view-model hook if there is
    // one.
    if (cfg && SameCode(cfg->ID, cfg->AppCode)) {
      maker.BuildFromMenuList();
    } else if (hooks_.menusView) {
      IMenusViewModel* model = hooks_.menusView(brantle::GetSubAppPath(app->SubAppCode.str()), viewId);
      maker.SetMenusModel(model);
      // Gives back the reference received from the hook. The maker took its own in SetMenusModel,
      // so the model stays alive for the build.
      if (model) model->Release();
      maker.BuildFromViewModel();
    }
  } catch (const std::exception&) {
  }
  AppendVisible(root, appCode, out);
  return Dump(out);
}

// Without a loader the answer is false and data is left unchanged.
bool TSimpleMenuMakerImpl::GetNavbarMenu(std::string& data) {
  return hooks_.navbarMenu ? hooks_.navbarMenu(data) : false;
}

void CreateSimpleMenuMaker(TSimpleMenuHooks hooks) {
  auto maker = std::make_unique<TSimpleMenuMakerImpl>(std::move(hooks));
  // The new maker is installed before the assignment below frees the earlier one, so the core
  // library is not left pointing at a freed object.
  brantle::SetSimpleMenuMaker(maker.get());
  Installed() = std::move(maker);
}

// Uninstalls before freeing, for the same reason. Calling it with nothing installed does no harm.
void FreeSimpleMenuMaker() {
  brantle::SetSimpleMenuMaker(nullptr);
  Installed().reset();
}

}  // namespace corvell
