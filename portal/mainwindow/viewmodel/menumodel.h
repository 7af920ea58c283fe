#pragma once
// The menu model of a sub-application view: a tree of menu nodes, built from the
// sub-application's menu records (main view) or from the menus view model a tax-view module
// supplies (child views). Qt-free; main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brantle {
struct TSubAppInfo;
}

namespace corvell {

// The menus view model of a child view (supplied by the tax-view module).
class IMenusViewModel {
 public:
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;

 protected:
  ~IMenusViewModel() = default;
};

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

  // Copies the entry's description (not the parent, children, level or AppCode).
  void Assign(const TAppMenuNode& other);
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
  std::string IconFile;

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
  // Detaches every child of the root (they are freed), names the root after the
  // sub-application, level -1.
  void Clear();
  // From the sub-application's menu records.
  void BuildFromMenuList();
  // From the menus view model set with SetMenusModel (nothing without one).
  void BuildFromViewModel();
  void SetMenusModel(IMenusViewModel* model);
  IMenusViewModel* GetMenusModel() const { return model_; }
  // The first node with that id in pre-order below the root; nullptr for "" or none.
  TAppMenuNode* FindNode(std::string_view id) const;

 private:
  brantle::TSubAppInfo* subApp_;
  TAppMenuNode* root_ = nullptr;
  IMenusViewModel* model_ = nullptr;
};

}  // namespace corvell
