// The web-show manager: browse controls kept per parent, "ie" page lists, docked web forms
// and modal web dialogs, and the owner registry.
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <exception>

#include "baseforms/customdlg.h"
#include "baseforms/customform.h"
#include "brantle/funcexec.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "browser/browsermanager.h"
#include "browser/plugin/browseplugin.h"
#include "browser/tavrinbrowse.h"
#include "browser/webshow.h"
#include "browser/webshowmultiproc.h"
#include "veyra/ui.h"
#include "win/widgets.h"

namespace corvell {
namespace {

// Keeps a control over the whole of its parent, as the parent's size changes.
class TClientAlign final : public QObject {
 public:
  // Being a QObject child of the control, the aligner is freed with it, and Qt then drops the
  // event filter from the parent. Nobody else has to own or delete it.
  TClientAlign(QWidget* control, QWidget* parent) : QObject(control), control_(control) {
    parent->installEventFilter(this);
    control->setGeometry(parent->rect());
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The comparison with the current parent makes resizes of a former parent harmless once the
    // control has moved elsewhere. `control_` is a QPointer, so it reads as null after the control
    // has gone.
    if (e->type() == QEvent::Resize && control_ && watched == control_->parentWidget())
      control_->setGeometry(control_->parentWidget()->rect());
    // Returning false lets the parent still handle its own resize; the filter only listens.
    return false;
  }

 private:
  QPointer<QWidget> control_;
};

// Looks for an aligner among the control's children first. ShowBrowseControl calls this for a
// reused control on each request, and without the search every call would add another filter doing
// the same work.
void ClientAlign(QWidget* control, QWidget* parent) {
  if (!control || !parent) return;
  for (QObject* child : control->children())
    if (dynamic_cast<TClientAlign*>(child)) {
      control->setGeometry(parent->rect());
      return;
    }
  new TClientAlign(control, parent);
}

// The browse control of a web form takes the room the form keeps for its client area.
void FormAlign(QWidget* control, QWidget* form) {
  // The cast gives nullptr both for a form without a layout and for one whose layout is not a box;
  // both cases fall back to covering the whole form.
  auto* box = qobject_cast<QBoxLayout*>(form->layout());
  if (!box) return ClientAlign(control, form);
  // Runs from the end because takeAt shifts the later items down, which would make a forward loop
  // skip one. takeAt also hands the item over to the caller, hence the delete. With the spacers
  // gone, the control added with stretch 1 gets the room they held.
  for (int i = box->count() - 1; i >= 0; --i)
    if (box->itemAt(i)->spacerItem()) delete box->takeAt(i);
  box->addWidget(control, 1);
}

void BringToFront(QWidget* w) {
  if (!w) return;
  w->show();
  w->raise();
}

void LogIgnored(const char* where, const char* what) {
  brantle::WriteLog(std::string("TWebShowProcManager.") + where + " err :" + what);
}

// Runs a step whose failure must not stop the request: the exception is logged under the step's
// name and the caller carries on with the next line. Anything the step had not finished stays
// undone.
template <class F>
void Ignoring(const char* where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    LogIgnored(where, e.what());
  } catch (...) {
    LogIgnored(where, "unknown error");
  }
}

std::string ColourSheet(std::int32_t color) {
  // The colour holds red in the lowest byte, then green, then blue; the top byte is dropped.
  // 0x00FF8040 gives rgb(64,128,255). Going through unsigned keeps the shifts free of sign bits
  // for negative values.
  const unsigned c = static_cast<unsigned>(color);
  return "#pnlBody { background: rgb(" + std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
         std::to_string((c >> 16) & 0xFF) + "); border: 1px solid #CACACA; }";
}

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

// `context_` is the last member declared, so it is destroyed first. That ends the
// destroyed-connections while the registry, its lock and the last-window pointers still exist;
// keep it last when adding members.
TWebShowProcManager::TWebShowProcManager() : context_(std::make_unique<QObject>()) {}

TWebShowProcManager::~TWebShowProcManager() {
  // After the application object has gone its widgets cannot be freed any more.
  if (QCoreApplication::instance())
    Ignoring("Destroy", [this] { iePages_.reset(); });
  else
    (void)iePages_.release();
  // Taken only after the page list is freed: widgets destroyed there may be watched, and their
  // handler locks this same non-recursive mutex.
  std::lock_guard lock(registryLock_);
  pairs_.clear();
  watched_.clear();
}

// ---------------------------------------------------------------- owner registry

void TWebShowProcManager::Watch(QObject* object) {
  // registryLock_ is held.
  if (!object || std::find(watched_.begin(), watched_.end(), object) != watched_.end()) return;
  // Each object is connected once, however many pairs name it, since the handler removes all of
  // its pairs in one go.
  watched_.push_back(object);
  // The direct connection runs the handler inside the object's destructor, on whichever thread
  // destroys it, so no pair outlives its object. Inside the handler `gone` serves only as an
  // address to compare; its derived parts no longer exist.
  QObject::connect(object, &QObject::destroyed, context_.get(), [this](QObject* gone) {
    {
      // The inner block releases the lock before the two Remove calls, which take it themselves;
      // holding it across them would deadlock. Dropping the address from `watched_` matters too,
      // because a later object may be allocated at the same place and must be watched anew.
      std::lock_guard lock(registryLock_);
      watched_.erase(std::remove(watched_.begin(), watched_.end(), gone), watched_.end());
    }
    RemoveOwnerControl(gone);
    RemoveOwner(gone);
  }, Qt::DirectConnection);
}

void TWebShowProcManager::RegisterOwnerControl(QObject* owner, QObject* control) {
  if (!control) return;
  std::lock_guard lock(registryLock_);
  // Only the newest pair is compared, which covers repeated requests for one parent. Registering
  // (A,x), (B,y), (A,x) keeps three pairs; lookups still answer x for A, and the removals erase
  // every match.
  if (!pairs_.empty() && pairs_.back() == std::make_pair(owner, control)) return;
  pairs_.emplace_back(owner, control);
  Watch(control);
  Watch(owner);
}

QObject* TWebShowProcManager::FindOwnerControl(const QObject* owner) const {
  std::lock_guard lock(registryLock_);
  // Searched from the newest end, so a control registered later for the same owner hides the
  // earlier ones until it is destroyed.
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
    if (it->first == owner) return it->second;
  return nullptr;
}

void TWebShowProcManager::RemoveOwnerControl(const QObject* control) {
  std::lock_guard lock(registryLock_);
  pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(), [&](const auto& p) { return p.second == control; }),
               pairs_.end());
}

void TWebShowProcManager::RemoveOwner(const QObject* owner) {
  std::lock_guard lock(registryLock_);
  pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(), [&](const auto& p) { return p.first == owner; }),
               pairs_.end());
}

int TWebShowProcManager::OwnerPairCount() const {
  std::lock_guard lock(registryLock_);
  return static_cast<int>(pairs_.size());
}

// ---------------------------------------------------------------- service

void TWebShowProcManager::ShowModuleWeb(win::HWND parent, const std::string& url, const std::string& moduleFuncs,
                                        void* module, const std::string& params) {
  // The library handle travels on as a plain number; a handle without a widget becomes a null
  // parent, which ModuleWebShowEx deals with for each kind of window.
  ModuleWebShow(win::WidgetOf(parent), url, moduleFuncs, reinterpret_cast<std::uintptr_t>(module), params);
}

void TWebShowProcManager::OpenMultiProcBrowser(win::HWND owner, const std::string& url, bool useIE,
                                               const std::string& options, const std::string&, const std::string&) {
  IncMultiProcWebBrowserByHandle(owner, url, useIE, options);
}

void TWebShowProcManager::RefreshModuleWeb() { ModuleWebRefresh(); }

void TWebShowProcManager::SetHooks(TWebShowHooks hooks) { hooks_ = std::move(hooks); }

// ---------------------------------------------------------------- showing pages

TTavrinBrowse* TWebShowProcManager::ModuleWebShow(QWidget* parent, const std::string& url,
                                                  const std::string& moduleFuncs, std::uint64_t moduleHandle,
                                                  const std::string& funcParams) {
  return ModuleWebShowEx(parent, url, moduleFuncs, nullptr, moduleHandle, funcParams);
}

TTavrinBrowse* TWebShowProcManager::ModuleWebShowEx(QWidget* parent, const std::string& url,
                                                    const std::string& moduleFuncs, IBrowsePlugin* plugin,
                                                    std::uint64_t moduleHandle, const std::string& funcParams) {
  // The debug log masks secret values such as cookies.
  brantle::WriteDebugLog("Param:" + funcParams);
  // The request is stored before anything is shown, because the Show helpers, SetupBrowse and
  // Attach read these members instead of taking arguments. A new request replaces all of them,
  // even when it ends up showing nothing.
  parent_ = parent;
  url_ = url;
  moduleFuncs_ = moduleFuncs;
  moduleHandle_ = moduleHandle;
  funcParams_ = funcParams;
  params_ = ReadWebShowParams(funcParams);
  // The control path is decided first, so "showmodal" has no effect together with "ctrType=1". The
  // plug-in reaches only ShowBrowseControl; the page list, form and dialog work without it.
  if (params_.ctrType1) {
    if (!parent) {
      // A control without a parent would show as a window of its own.
      brantle::WriteLog("TWebShowProcManager.ModuleWebShowEx: no parent for the page control, url=" + url);
      return nullptr;
    }
    if (params_.isIE) {
      ShowIEPage();
      return nullptr;
    }
    return ShowBrowseControl(plugin);
  }
  if (params_.showModal)
    ShowWebDialog();
  else
    ShowWebForm();
  return nullptr;
}

void TWebShowProcManager::SetupBrowse(TTavrinBrowse& browse, IBrowsePlugin* plugin, bool withPageControl) {
  // Every setting is written again on each request, so a reused control does not keep values of
  // the previous one. All callers do this before Open.
  browse.Plugin = sorrel::Ref<IBrowsePlugin>(plugin);
  browse.ModuleFuncs = moduleFuncs_;
  browse.SyncFuncs = params_.syncFuncs;
  browse.ModuleHandle = moduleHandle_;
  browse.IsLocal = params_.isLocal;
  browse.IsIE = params_.isIE;
  browse.Url = url_;
  browse.ShowToolBar = params_.showToolBar;
  browse.OpenState = params_.openState;
  // The dialog passes false here and leaves the control's own page-tab setting as it is.
  if (withPageControl) browse.HidePageControl = params_.hidePageControl;
}

TTavrinBrowse* TWebShowProcManager::ShowBrowseControl(IBrowsePlugin* plugin) {
  QWidget* parent = parent_;
  // IncMultiProcWebBrowser registers its controls in the same registry. When the newest control of
  // this parent is of another type, the cast gives nullptr and a new browse control is made beside
  // it.
  TTavrinBrowse* browse = dynamic_cast<TTavrinBrowse*>(FindOwnerControl(parent));
  if (browse && params_.needClear) {
    TTavrinBrowse* old = browse;
    // Cleared before the delete so that a new control is made even if freeing the old one throws.
    // The destroyed handler takes the old control's pairs out of the registry.
    browse = nullptr;
    Ignoring("FreeBrowse", [old] { delete old; });
  }
  if (!browse) browse = new TTavrinBrowse(parent);
  RegisterOwnerControl(parent, browse);
  if (parent && browse->parentWidget() != parent) browse->setParent(parent);
  ClientAlign(browse, parent);
  SetupBrowse(*browse, plugin, true);
  browse->show();
  BringToFront(parent);
  browse->Open();
  // Asked for after Open, since the window handle comes from the browser object, which may still
  // be missing; 0 stands for no window.
  Attach(browse->Browser() ? static_cast<win::HWND>(browse->Browser()->GetBrowserHandle()) : 0);
  return browse;
}

void TWebShowProcManager::ShowIEPage() {
  // There is one page list for the whole manager, so an "ie" request for another parent also
  // closes the pages of the previous one.
  Ignoring("FreeIEPages", [this] { iePages_.reset(); });
  iePages_ = std::make_unique<TBrowserManager>(parent_, params_.showToolBar, params_.multiTab);
  BringToFront(parent_);
  // A local file name becomes its full path; an address that names no file stays as it is.
  const std::string file = brantle::GetExistsFullImagePath("", url_);
  // Url() answers the full path from here on, not the text the caller passed.
  if (!file.empty()) url_ = file;
  TBrowserPage* page = iePages_->OpenPage(url_, params_.modalCaption, true, funcParams_);
  if (page && page->Browser()) Attach(win::HandleOf(page->Browser()));
}

void TWebShowProcManager::ShowWebForm() {
  auto* form = new TfrmWebShow(parent_);
  lastWebForm_ = form;
  // The pointer is cleared only if it still names this form. With form A shown and then B, closing
  // A must leave B as the one ModuleWebRefresh reloads.
  QObject::connect(form, &QObject::destroyed, context_.get(), [this, form] {
    if (lastWebForm_ == form) lastWebForm_ = nullptr;
  });
  form->SetRefreshOnActivate(params_.activeRef);
  // If the browser cannot be set up, the error is logged and the form is still docked below.
  Ignoring("ShowWebForm", [&] {
    if (!form->browser) {
      form->browser = new TTavrinBrowse(form);
      FormAlign(form->browser, form);
    }
    SetupBrowse(*form->browser, nullptr, true);
    form->browser->Open();
  });
  if (!veyra::ModuleFormShowProc(parent_, form, funcParams_, false, "", "", true)) {
    // Nowhere to dock it: not kept as a hidden window.
    brantle::WriteLog("TWebShowProcManager.ShowWebForm: no parent for the web form");
    // The destroyed handler above resets `lastWebForm_` during this delete.
    delete form;
  }
}

void TWebShowProcManager::ShowWebDialog() {
  auto* dlg = new TfrmWebShowDlg(nullptr);
  lastWebDialog_ = dlg;
  QObject::connect(dlg, &QObject::destroyed, context_.get(), [this, dlg] {
    if (lastWebDialog_ == dlg) lastWebDialog_ = nullptr;
  });
  // The default size applies only when the request gave no size text; otherwise the two parsed
  // numbers are used as they are.
  if (params_.modalSize.empty())
    dlg->resize(800, 600);
  else
    dlg->resize(params_.modalWidth, params_.modalHeight);
  dlg->SetTitle(params_.modalCaption);
  if (dlg->sbtn_Max) dlg->sbtn_Max->setVisible(params_.showMaxBtn);
  if (dlg->btn_SysTitile) {
    // A hidden icon leaves its place in the title bar's row to the title.
    dlg->btn_SysTitile->setVisible(params_.showIcon);
  }
  if (dlg->pnl_Titile) dlg->pnl_Titile->setVisible(params_.showCaption);
  if (dlg->pnlBody) dlg->pnlBody->setStyleSheet(QString::fromStdString(ColourSheet(params_.borderColor)));
  Ignoring("ShowWebDialog", [&] {
    if (!dlg->browser) {
      QWidget* client = dlg->pnl_client ? dlg->pnl_client : dlg;
      dlg->browser = new TTavrinBrowse(client);
      ClientAlign(dlg->browser, client);
    }
    SetupBrowse(*dlg->browser, nullptr, false);
    dlg->browser->ShowModal = params_.showModal;
    dlg->browser->Open();
  });
  // Blocks until the dialog closes while events go on being handled, so another request may
  // overwrite `params_` meanwhile. Everything taken from it is therefore read before this call.
  dlg->ShowModal();
  // Also resets `lastWebDialog_`, so ModuleWebRefresh reaches a dialog only while it is open.
  delete dlg;
}

void TWebShowProcManager::ModuleWebRefresh() {
  if (lastWebForm_ && lastWebForm_->browser) lastWebForm_->browser->Refresh();
  if (lastWebDialog_ && lastWebDialog_->browser) lastWebDialog_->browser->Refresh();
}

void TWebShowProcManager::Attach(win::HWND pageWindow) {
  const win::HWND host = static_cast<win::HWND>(params_.hostHandle);
  // Most requests name no host window and stop here; a handle whose window has since gone is
  // refused as well.
  if (host == 0 || !parent_ || !win::IsWindow(host)) return;
  QWidget* frmView = hooks_.frmView ? hooks_.frmView() : nullptr;
  QWidget* panel = hooks_.browserPanel ? hooks_.browserPanel() : nullptr;
  // Only pages on the view host form or the browser panel are moved. A missing hook leaves
  // nullptr, which cannot match because `parent_` was checked above.
  if (parent_ != frmView && parent_ != panel) return;
  const auto app = static_cast<std::intptr_t>(params_.appHandle);
  if (hooks_.attach)
    hooks_.attach(pageWindow, host, app);
  else
    brantle::AttatchToOtherAppForm(pageWindow, host, app);
}

// ---------------------------------------------------------------- the process's manager

namespace {
std::unique_ptr<TWebShowProcManager>& ManagerSlot() {
  static std::unique_ptr<TWebShowProcManager> manager;
  return manager;
}
std::mutex g_managerLock;
}  // namespace

TWebShowProcManager& WebShowProcManager() {
  // The lock covers the check and the creation, so two threads asking first still get the same
  // manager.
  std::lock_guard lock(g_managerLock);
  auto& slot = ManagerSlot();
  if (!slot) slot = std::make_unique<TWebShowProcManager>();
  return *slot;
}

void InstallWebShowManager(TWebShowHooks hooks) {
  TWebShowProcManager& manager = WebShowProcManager();
  manager.SetHooks(std::move(hooks));
  // The empty deleter leaves ownership with the manager slot; dropping the last service pointer
  // must not free the manager.
  SetDefaultWebShowService(std::shared_ptr<IWebShowService>(&manager, [](IWebShowService*) {}));
}

}  // namespace corvell

extern "C" __attribute__((visibility("default"))) corvell::IBrowseControl* ModuleWebShowProcEx(
    win::HWND parent, const char* url, const char* moduleFuncs, corvell::IBrowsePlugin* plugin, void* module,
    const char* params) {
  // No exception may cross the C boundary: a failed call answers nullptr, the same as the paths
  // that return no control.
  try {
    corvell::TTavrinBrowse* browse = corvell::WebShowProcManager().ModuleWebShowEx(
        win::WidgetOf(parent), corvell::Text(url), corvell::Text(moduleFuncs), plugin,
        reinterpret_cast<std::uintptr_t>(module), corvell::Text(params));
    return browse;
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("ModuleWebShowProcEx err :") + e.what());
  } catch (...) {
  }
  return nullptr;
}
