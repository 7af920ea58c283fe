// A tax-view module "01021" for the container's tests. Every export appends
// "<export>|<arguments>" to the file named by TAXVIEW_LOG (a freed navigation view adds
// "FreeNavView", a freed menu-bar view "FreeMenuBarView"). The file named by TAXVIEW_CONTROL chooses the answers, one "key=value" a
// line:
//   init=<integer>                      what "IniteVarnsParams" answers (default 0)
//   banner=<class name>                 the navigation view's banner class
//   action=id|caption|visible|app|kind|params   one channel action (visible "1" or "0")
//   child=id|module|displaytype         one child view (the first is the main view)
//   none=<export>                       that export hands back no interface
//   throw=<export>                      that export throws
// "TaxViewLiveObjects" answers how many of the module's counted objects are alive.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/moduleabi.h"
#include "hosting/zevopolymer.h"
#include "viewmodel/execprop.h"
#include "menu/menumodel.h"
#include "viewmodel/navmodel.h"
#include "viewmodel/tests/standinmodels.h"

namespace {

using corvell::IAction;
using corvell::IActionList;
using corvell::IChildView;
using corvell::IChildViewList;
using corvell::IExecPropModel;
using corvell::IMenuBarViewModel;
using corvell::IMenusViewModel;
using corvell::INavigatorViewModel;

// The variable is read and the file opened for append and closed again on each call, so a test can
// read the log straight after an export returns. With the variable unset or empty nothing is
// written.
void Record(const std::string& line) {
  const char* path = std::getenv("TAXVIEW_LOG");
  if (path && *path) std::ofstream(path, std::ios::app) << line << "\n";
}

// The file is read afresh on every call, so a test can change the answers between two exports
// without reloading the module. Rows stay in file order and keys may repeat, as "action" and
// "child" do. The split is at the first '=', so "action=7|Tax|1|M7|0|a=b" keeps "a=b" in its
// value. A line without '=' is skipped, and no variable or no file gives no rows.
std::vector<std::pair<std::string, std::string>> Control() {
  std::vector<std::pair<std::string, std::string>> rows;
  const char* path = std::getenv("TAXVIEW_CONTROL");
  if (!path || !*path) return rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) rows.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return rows;
}

// The first row with the key wins. A missing key and an empty value both give "", so callers
// cannot tell them apart.
std::string Value(const std::string& key) {
  for (const auto& [k, v] : Control())
    if (k == key) return v;
  return {};
}

// Compares key and value together because "none" and "throw" may appear on several rows, one per
// export; Value would see just the first of them.
bool Has(const std::string& key, const std::string& value) {
  for (const auto& [k, v] : Control())
    if (k == key && v == value) return true;
  return false;
}

// Records the call and tells whether the export answers an interface.
bool Enter(const std::string& name, const std::string& args) {
  // Logged before the control file is consulted, so a call that then throws or hands back nothing
  // still shows in the log.
  Record(name + "|" + args);
  if (Has("throw", name)) throw std::runtime_error(name + " failed");
  return !Has("none", name);
}

// Pads or cuts to six fields so callers can index p[0] to p[5] without checking: "01|01001"
// becomes "01", "01001" and four empty strings. A seventh field is dropped, so the last field of
// an action cannot itself contain '|'.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  for (std::string p; std::getline(s, p, '|');) parts.push_back(p);
  parts.resize(6);
  return parts;
}

// A plain int without locking, changed just by the constructor and destructor of TCounted, so each
// counted object adds exactly one whatever its interface.
int gLiveObjects = 0;

// The reference counting every object of the module shares.
template <typename Intf>
class TCounted : public Intf {
 public:
  TCounted() { ++gLiveObjects; }
  TCounted(const TCounted&) = delete;
  TCounted& operator=(const TCounted&) = delete;
  // Offers no other interface: the out pointer is cleared and -1 returned, and no reference is
  // added.
  long QueryInterface(const char*, void** out) override {
    if (out) *out = nullptr;
    return -1;
  }
  int AddRef() override { return ++refs_; }
  int Release() override {
    // The count is copied to a local because refs_ is gone once the object has deleted itself, and
    // the return value is still needed.
    const int n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Virtual, so that "delete this" in Release runs the derived destructor first; that is how lists
  // release their items and views write their "Free..." line.
  virtual ~TCounted() { --gLiveObjects; }

 private:
  // An object is born with one reference, owned by whoever created it. The exports pass that
  // reference on to the caller without an AddRef, so one Release by the caller frees the object.
  int refs_ = 1;
};

class TAction : public TCounted<corvell::standin::TAction> {
 public:
  // Logs calls made through the interface, for example "SetVisible|7|0". The starting value from
  // the control file is stored straight into the field and leaves no such line.
  void SetVisible(bool v) override {
    visible = v;
    Record("SetVisible|" + id + "|" + (v ? "1" : "0"));
  }
};

class TActionList : public TCounted<corvell::standin::TActionList> {
 public:
  // Gives up the one reference the list took over for each action; an action the container has
  // AddRef'd outlives the list.
  ~TActionList() override {
    for (IAction* a : items) a->Release();
  }
};

class TNavView : public TCounted<corvell::standin::TNavigator> {
 public:
  // The initialiser of bar has already run when this body starts, so channel and bar point to the
  // same list. The destructor releases it once, through bar.
  TNavView() { channel = bar; }
  ~TNavView() override {
    bar->Release();
    Record("FreeNavView");
  }
  TActionList* bar = new TActionList;
};

// The export names are fixed and match functions in viewmodule.cpp, so a child view can be
// initialised, shown and freed through that library. Identity, module and display type come from
// the control file.
class TChild : public TCounted<IChildView> {
 public:
  void Reserved1() override {}
  std::string GetID() override { return id; }
  std::string GetViewModuleCode() override { return module; }
  int GetDisplayType() override { return display; }
  bool GetMenuBarVisible() override { return true; }
  bool GetToolBarVisible() override { return false; }
  std::string GetDefaultMenuID() override { return id + "-menu"; }
  void Reserved2() override {}
  void Reserved3() override {}
  std::string GetExportNameInit() override { return "InitSubApp"; }
  std::string GetExportNameShow() override { return "ShowView"; }
  std::string GetExportNameFree() override { return "FreeView"; }
  std::string GetExportNameInitCompany() override { return "InitCompany"; }
  std::string GetExportNameFreeCompany() override { return "FreeCompany"; }
  std::string id, module;
  int display = 0;
};

class TChildList : public TCounted<IChildViewList> {
 public:
  ~TChildList() override {
    for (TChild* c : items) c->Release();
  }
  // Like GetChildView, hands out a borrowed pointer without AddRef: it stays good while the list
  // holds the child, unless the caller takes its own reference.
  IChildView* GetMainView() override { return items.empty() ? nullptr : items.front(); }
  // A negative index or one past the end answers null rather than reading outside the vector.
  IChildView* GetChildView(int i) override { return i >= 0 && i < GetCount() ? items[i] : nullptr; }
  int GetCount() override { return static_cast<int>(items.size()); }
  std::vector<TChild*> items;
};

class TMenuBarView : public TCounted<corvell::standin::TMenuBar> {
 public:
  ~TMenuBarView() override { Record("FreeMenuBarView"); }
};
// Writes no line when freed, so its release can be seen just in the live object count.
class TMenusView : public TCounted<corvell::standin::TMenus> {};

}  // namespace

// C linkage keeps the plain name for lookup by string, and default visibility keeps the symbol
// exported even when the library is built with hidden symbols.
#define TAXVIEW_EXPORT extern "C" __attribute__((visibility("default")))

TAXVIEW_EXPORT int TaxViewLiveObjects() { return gLiveObjects; }

// Logs the text and then the size VuskMemSize gives for the buffer. The buffer is not written to;
// the control file's "init" value is the whole answer and must be an integer.
TAXVIEW_EXPORT int IniteVarnsParams(char** buffer) {
  const std::string text = (buffer && *buffer) ? *buffer : "";
  Record("IniteVarnsParams|" + text + "|" + std::to_string(VuskMemSize(buffer ? *buffer : nullptr)));
  const std::string answer = Value("init");
  return answer.empty() ? 0 : std::stoi(answer);
}

TAXVIEW_EXPORT void GeteVarnsChildViews(IChildViewList** out, const char* path) {
  // When the control file says "none", *out is left as the caller set it, so the caller has to
  // start it at null.
  if (!Enter("GeteVarnsChildViews", path)) return;
  auto* list = new TChildList;
  for (const auto& [k, v] : Control()) {
    if (k != "child") continue;
    const auto p = Split(v);
    auto* c = new TChild;
    c->id = p[0];
    c->module = p[1];
    c->display = p[2].empty() ? 0 : std::stoi(p[2]);
    // The child's first reference moves to the list here, which is why no AddRef is needed; the
    // list's destructor releases it.
    list->items.push_back(c);
  }
  *out = list;
}

// The banner and the actions come from the control file. "action=7|Tax|0|M7|2|a=1" gives a hidden
// action "7" captioned "Tax" with AppCode "M7", ExecMode 2 and Params "a=1".
TAXVIEW_EXPORT void GeteVarnsNavbarView(INavigatorViewModel** out, const char* path) {
  if (!Enter("GeteVarnsNavbarView", path)) return;
  auto* view = new TNavView;
  view->banner = Value("banner");
  for (const auto& [k, v] : Control()) {
    if (k != "action") continue;
    const auto p = Split(v);
    auto* a = new TAction;
    a->id = p[0];
    a->caption = p[1];
    // Just "0" hides the action; a missing field also counts as visible.
    a->visible = p[2] != "0";
    a->exec.AppCode = p[3];
    // The empty check is needed because std::stoi throws on an empty string. The cast keeps the
    // low eight bits, so values above 255 wrap.
    a->exec.ExecMode = static_cast<std::uint8_t>(p[4].empty() ? 0 : std::stoi(p[4]));
    a->exec.Params = p[5];
    view->bar->items.push_back(a);
  }
  *out = view;
}

TAXVIEW_EXPORT void GeteVarnsMenuBarView(IMenuBarViewModel** out, const char* path) {
  if (Enter("GeteVarnsMenuBarView", path)) *out = new TMenuBarView;
}

TAXVIEW_EXPORT void GeteVarnsMenusView(IMenusViewModel** out, const char* path, const char* viewId) {
  // The view id is logged as a third field after the path, so a test can tell which view's menus
  // were asked for.
  if (Enter("GeteVarnsMenusView", std::string(path) + "|" + viewId)) *out = new TMenusView;
}

TAXVIEW_EXPORT void GetSysProcess(corvell::ISysProcess** out, const char* fileName) {
  // The answer of Enter is ignored since the result is null either way, but the call is still
  // logged and "throw=GetSysProcess" still takes effect.
  Enter("GetSysProcess", fileName);
  *out = nullptr;  // the step list is not this fake's
}
