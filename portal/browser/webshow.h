#pragma once
// The web-show services of the browser. The program's exports ModuleWebShowProc and
// IncMultiProcWebBrowser, the portal's ModuleWebShowProcWebCS and ModuleWebReLoadProc
// forward to a replaceable IWebShowService; the service in use is the web-show manager
// (TWebShowProcManager) once the program installed it. The manager reads a request's
// parameter text (webshowparams.h), chooses the engine and the kind of window, creates or
// reuses the browse control and docks it. Main thread only, apart from the owner registry.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "browser/webshowparams.h"
#include "win/window.h"

class QObject;
class QWidget;

namespace corvell {

class IBrowseControl;
class IBrowsePlugin;
class TBrowserManager;
class TTavrinBrowse;
class TfrmWebShow;
class TfrmWebShowDlg;

class IWebShowService {
 public:
  virtual ~IWebShowService() = default;
  // Shows the page in or over the parent window as the parameter text asks ("ctrType",
  // "showmodal", "openMode", "modalSize", ...). moduleFuncs: the script functions the
  // calling module serves; module: the calling module's library handle.
  virtual void ShowModuleWeb(win::HWND parent, const std::string& url, const std::string& moduleFuncs,
                             void* module, const std::string& params) = 0;
  // Creates or reuses a browser window of its own and opens the address in it (the last two
  // texts are not used).
  virtual void OpenMultiProcBrowser(win::HWND owner, const std::string& url, bool useIE,
                                    const std::string& options, const std::string& arg4,
                                    const std::string& arg5) = 0;
  // Shows the address in a web form docked in the window, or as a modal dialog when the
  // parameter text asks for it. This default hands the call to the installed multi-process
  // web windows (SetShowWebCSProc); without them it logs its arguments and shows nothing.
  virtual void ShowWebCS(win::HWND window, const std::string& url, const std::string& params);
  // Reloads the pages of the last web form and web dialog (ModuleWebReLoadProc). This
  // default does nothing.
  virtual void RefreshModuleWeb() {}
};

// The multi-process web windows' entry the default ShowWebCS calls (nullptr: none). The
// program installs it before its application object.
using TShowWebCSProc = void (*)(win::HWND window, const std::string& url, const std::string& params);
void SetShowWebCSProc(TShowWebCSProc proc);

// Installs the service the exports forward to; nullptr restores the default: the web-show
// manager once InstallWebShowManager ran, before that a service that logs that there is no
// manager and shows nothing.
void SetWebShowService(std::shared_ptr<IWebShowService> service);
std::shared_ptr<IWebShowService> WebShowService();
// The service WebShowService() answers while none is installed (nullptr: the inert one).
void SetDefaultWebShowService(std::shared_ptr<IWebShowService> service);

// Whether the in-process browser engine is there: always, it is part of the program.
bool CefLoadLibDefault();
// Reloads the module pages (the flag is not used): RefreshModuleWeb of the service.
void ModuleWebReLoadProc(int flag);
// The service's ShowWebCS (exceptions of the service pass to the caller).
void ModuleWebShowProcWebCS(win::HWND window, const std::string& url, const std::string& params);
// The shared browser folder: "TavRin\CommonFiles\Ceflib\Browser\" under the common root
// (native, ending in "/"; an existing folder spelled in another case is used).
std::string GetCommonBrowserDir();

// What the manager needs of windows that live in libraries it does not link (the program
// hands them in at start). Empty functions count as "none".
struct TWebShowHooks {
  // The sub-application view host form when it exists (not created by asking).
  std::function<QWidget*()> frmView;
  // The main window's browser panel.
  std::function<QWidget*()> browserPanel;
  // Puts the page's window into another program's window; empty: the core library's
  // AttatchToOtherAppForm.
  std::function<bool(win::HWND page, win::HWND host, std::intptr_t app)> attach;
};

// The web-show manager: one for the process (WebShowProcManager()). It keeps the settings of
// the most recent request, the last web form and web dialog, the page list of the last "ie"
// request and the owner registry.
class TWebShowProcManager final : public IWebShowService {
 public:
  TWebShowProcManager();
  ~TWebShowProcManager() override;
  TWebShowProcManager(const TWebShowProcManager&) = delete;
  TWebShowProcManager& operator=(const TWebShowProcManager&) = delete;

  // ---- Owner registry (its own lock; any thread) ----
  // Adds the pair (owner, control). Destroying the control removes every pair that names
  // it, destroying the owner every pair that names the owner; callers set no free event.
  void RegisterOwnerControl(QObject* owner, QObject* control);
  // The control of the newest pair for the owner; nullptr when there is none.
  QObject* FindOwnerControl(const QObject* owner) const;
  // Removes every pair that names the control / the owner.
  void RemoveOwnerControl(const QObject* control);
  void RemoveOwner(const QObject* owner);
  int OwnerPairCount() const;

  // ---- IWebShowService ----
  // ModuleWebShow on the parent's widget (a handle without a widget: no parent).
  void ShowModuleWeb(win::HWND parent, const std::string& url, const std::string& moduleFuncs, void* module,
                     const std::string& params) override;
  // The multi-process browser for the owner's widget (corvell::IncMultiProcWebBrowser).
  void OpenMultiProcBrowser(win::HWND owner, const std::string& url, bool useIE, const std::string& options,
                            const std::string& arg4, const std::string& arg5) override;
  // ModuleWebRefresh.
  void RefreshModuleWeb() override;

  // ---- Showing pages ----
  // ModuleWebShowEx without a plug-in.
  TTavrinBrowse* ModuleWebShow(QWidget* parent, const std::string& url, const std::string& moduleFuncs,
                               std::uint64_t moduleHandle, const std::string& funcParams);
  // Shows the page as the parameter text asks. "ctrType=1": in a browse control on the
  // parent, kept per parent and returned ("NeedClear=1" makes a new one), or with
  // "openMode=ie" in the parent's "ie" page list; otherwise in a web form docked in the
  // parent, or with "showmodal=1" in a modal web dialog (returns when it closed). Answers
  // the browse control on the control path, nullptr on every other (and on the control
  // paths without a parent, which show nothing).
  TTavrinBrowse* ModuleWebShowEx(QWidget* parent, const std::string& url, const std::string& moduleFuncs,
                                 IBrowsePlugin* plugin, std::uint64_t moduleHandle, const std::string& funcParams);
  // Reloads the browse control of the last web form and of the last web dialog.
  void ModuleWebRefresh();
  // Does nothing.
  void ModuleWebActive() {}

  // ---- The last request ----
  const TWebShowParams& Params() const { return params_; }
  QWidget* Parent() const { return parent_; }
  const std::string& Url() const { return url_; }
  const std::string& ModuleFuncs() const { return moduleFuncs_; }
  std::uint64_t ModuleHandle() const { return moduleHandle_; }
  const std::string& FuncParams() const { return funcParams_; }
  TfrmWebShow* LastWebForm() const { return lastWebForm_; }
  TfrmWebShowDlg* LastWebDialog() const { return lastWebDialog_; }
  TBrowserManager* IEPageManager() const { return iePages_.get(); }

  void SetHooks(TWebShowHooks hooks);

 private:
  TTavrinBrowse* ShowBrowseControl(IBrowsePlugin* plugin);
  void ShowIEPage();
  void ShowWebForm();
  void ShowWebDialog();
  void SetupBrowse(TTavrinBrowse& browse, IBrowsePlugin* plugin, bool withPageControl);
  void Attach(win::HWND pageWindow);
  void Watch(QObject* object);

  TWebShowParams params_;
  QWidget* parent_ = nullptr;
  std::string url_;
  std::string moduleFuncs_;
  std::uint64_t moduleHandle_ = 0;
  std::string funcParams_;
  TfrmWebShow* lastWebForm_ = nullptr;
  TfrmWebShowDlg* lastWebDialog_ = nullptr;
  std::unique_ptr<TBrowserManager> iePages_;
  TWebShowHooks hooks_;

  mutable std::mutex registryLock_;
  std::vector<std::pair<QObject*, QObject*>> pairs_;  // (owner, control), oldest first
  std::vector<QObject*> watched_;                     // objects whose destruction we follow
  std::unique_ptr<QObject> context_;                  // ends those connections with the manager
};

// The process's manager, made at first use and freed at exit.
TWebShowProcManager& WebShowProcManager();
// Sets the manager's hooks and makes it the service WebShowService() answers by default.
void InstallWebShowManager(TWebShowHooks hooks);

}  // namespace corvell

// Exported by the program under these names. Texts are UTF-8, zero-terminated; nullptr
// reads as "". No exception leaves them.
extern "C" void ModuleWebShowProc(win::HWND parent, const char* url, const char* moduleFuncs, void* module,
                                  const char* params);
extern "C" void IncMultiProcWebBrowser(win::HWND owner, const char* url, int useIE, const char* options,
                                       const char* arg4, const char* arg5);
// ModuleWebShowEx of the manager: the browse control on the control path, else nullptr.
extern "C" corvell::IBrowseControl* ModuleWebShowProcEx(win::HWND parent, const char* url, const char* moduleFuncs,
                                                        corvell::IBrowsePlugin* plugin, void* module,
                                                        const char* params);
