// A stand-in of the tax-view module's menus view for the view-model tests. Its export
// GeteVarnsMenusView hands back a menus view over a flat action list:
//   "A" (top), "A1" and "A2" under "A", "B" (top, always visible), with captions
//   "Caption <id>", commands with AppCode "01" and Params "funccode=<id>;" and a bold
//   font. For the view id "throw-at-3" reading the third item throws.
// The views are freed on their last release; "StandinLiveObjects" tells how many live.
#include <stdexcept>
#include <string>

#include "viewmodel/tests/standinmodels.h"

namespace {

int g_live = 0;

template <typename Base>
class TCounted : public Base {
 public:
  TCounted() { ++g_live; }
  virtual ~TCounted() { --g_live; }
  long QueryInterface(const char* iid, void** out) override {
    if (!out) return corvell::kInfNoInterface;
    if (iid && (std::string(iid) == Base::kIID || std::string(iid) == corvell::IInfBase::kIID)) {
      *out = this;
      ++refs_;
      return corvell::kInfOk;
    }
    *out = nullptr;
    return corvell::kInfNoInterface;
  }
  int AddRef() override { return ++refs_; }
  int Release() override {
    const int n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  int refs_ = 1;
};

class TAction : public TCounted<corvell::standin::TAction> {};

class TList : public TCounted<corvell::standin::TActionList> {
 public:
  ~TList() override {
    for (corvell::IAction* a : items) a->Release();
  }
  corvell::IAction* GetItem(std::int32_t index) const override {
    if (throwAt3 && index == 2) throw std::runtime_error("item 3 is broken");
    return TCounted<corvell::standin::TActionList>::GetItem(index);
  }
  bool throwAt3 = false;
};

class TMenus : public TCounted<corvell::standin::TMenus> {
 public:
  ~TMenus() override { list->Release(); }
  TList* list = new TList;
};

TAction* MakeAction(const std::string& id, const std::string& parentId) {
  auto* a = new TAction;
  a->id = id;
  a->parentId = parentId;
  a->caption = "Caption " + id;
  a->funcCode = id;
  a->exec.AppCode = "01";
  a->exec.ExecMode = corvell::kExecFunction;
  a->exec.Params = "funccode=" + id + ";";
  a->font.Bold = true;
  a->font.Size = 12;
  a->icon.Normal->FileName = id + ".png";
  return a;
}

}  // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT void GeteVarnsMenusView(corvell::IMenusViewModel** out, const char* /*path*/, const char* viewId) {
  if (!out) return;
  auto* menus = new TMenus;
  menus->actions = menus->list;
  menus->align = 2;
  menus->headerHeight = 30;
  menus->indent = 8;
  TList* list = menus->list;
  list->throwAt3 = viewId && std::string(viewId) == "throw-at-3";
  list->items = {MakeAction("A", ""), MakeAction("A1", "A"), MakeAction("A2", "A"), MakeAction("B", "")};
  static_cast<TAction*>(list->items[3])->alwaysVisible = true;
  list->tail = list->items[3];
  list->divider = list->items[0];
  *out = menus;
}

STANDIN_EXPORT int StandinLiveObjects() { return g_live; }
