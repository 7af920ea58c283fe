#pragma once
// The browser control that web forms, web dialogs and module areas host. It holds one engine
// of three kinds behind TTavrinBrowserBase: the page control ("ie" pages), the in-process
// engine (local pages of the installation through the "tavrin" scheme, with "external") and
// the out-of-process host (online pages). The engines come from the web-view factory (see
// webviewfactory.h); without one the control keeps what it was told and shows nothing.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sorrel/intf.h"

namespace corvell {

class IBrowsePlugin;
class TTavrinBrowse;

// The control's operations for callers that hold it by interface.
class IBrowseControl {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{71D64C3A-E271-4427-A5D4-7C1989BF476D}");
  // Runs code in the page's main frame (in-process engine only; ignored otherwise).
  virtual void ExecuteScript(const std::string& code, const std::string& url) = 0;
  // A non-empty moduleFuncs replaces the function list, a non-empty url the address; with an
  // address, opens it and answers true; else false.
  virtual bool Navigate(const std::string& url, const std::string& moduleFuncs) = 0;
  virtual bool IsLoaded() = 0;
  // Serves events (1 ms sleeps between) until the page is loaded or timeoutMs passed (0: no
  // limit). Only the in-process engine reports loading: other engines answer their flag at once.
  virtual bool WaitLoaded(int timeoutMs) = 0;
  virtual std::string GetUrl() = 0;
  virtual std::string GetModuleFuncs() = 0;
  // The page bridge's external function names, comma separated.
  virtual std::string GetExternalNames() = 0;

 protected:
  ~IBrowseControl() = default;
};

enum class TBrowserEngineKind { IE, Webkit, WebkitOnline };

// The engine of a browse control.
class TTavrinBrowserBase {
 public:
  explicit TTavrinBrowserBase(TTavrinBrowse& owner);
  virtual ~TTavrinBrowserBase();
  TTavrinBrowserBase(const TTavrinBrowserBase&) = delete;
  TTavrinBrowserBase& operator=(const TTavrinBrowserBase&) = delete;

  // The window handle of the engine's view (0 for none).
  virtual std::uint64_t GetBrowserHandle() = 0;
  virtual void Back() = 0;
  virtual void Go() = 0;
  virtual void Refresh() = 0;
  virtual void New() = 0;
  virtual void Open() = 0;
  virtual TBrowserEngineKind Kind() const = 0;
  // Runs code in the main frame (in-process engine only).
  virtual void ExectJavaScript(const std::string& code, const std::string& url);
  // Whether this is a placeholder (no factory installed).
  virtual bool IsPlaceholder() const { return false; }

  bool Loaded() const { return loaded_; }
  TTavrinBrowse& Owner() const { return owner_; }

  // Settings (handed over by the browse control's Open).
  std::string Url;
  std::string ConfigText;
  bool IsLocal = true;
  std::uint64_t ModuleHandle = 0;
  std::string SyncFuncs;
  bool ShowModal = false;
  bool ShowToolBar = false;
  bool HidePageControl = true;
  bool ModuleMode = false;
  sorrel::Ref<IBrowsePlugin> Plugin;
  // The comma list of module functions; the list keeps its items trimmed, empty ones dropped.
  void SetModuleFuncs(std::string_view funcs);
  const std::string& ModuleFuncs() const { return moduleFuncs_; }
  const std::vector<std::string>& ModuleFuncList() const { return moduleFuncList_; }

 protected:
  void SetLoaded(bool loaded) { loaded_ = loaded; }

 private:
  TTavrinBrowse& owner_;
  std::string moduleFuncs_;
  std::vector<std::string> moduleFuncList_;
  bool loaded_ = false;
};

class TTavrinBrowse : public QWidget, public IBrowseControl {
 public:
  explicit TTavrinBrowse(QWidget* parent = nullptr);
  ~TTavrinBrowse() override;

  // Settings.
  std::string Url;
  bool IsIE = false;
  bool IsLocal = false;
  std::uint64_t ModuleHandle = 0;
  std::string ModuleFuncs;
  std::string SyncFuncs;
  bool ShowModal = false;
  bool ShowToolBar = false;
  int OpenState = 1;  // TOpenState, OSNewWindow
  bool HidePageControl = true;
  std::string ConfigText;
  sorrel::Ref<IBrowsePlugin> Plugin;
  std::function<void(TTavrinBrowse*)> OnFree;

  // (Re)creates the engine for the current settings, hands it the settings and opens it.
  void Open();
  // Forwarded to the engine (nothing without one).
  void Back();
  void Go();
  void Refresh();
  void New();
  TTavrinBrowserBase* Browser() const { return browser_.get(); }

  // IBrowseControl.
  void ExecuteScript(const std::string& code, const std::string& url) override;
  bool Navigate(const std::string& url, const std::string& moduleFuncs) override;
  bool IsLoaded() override;
  bool WaitLoaded(int timeoutMs) override;
  std::string GetUrl() override { return Url; }
  std::string GetModuleFuncs() override { return ModuleFuncs; }
  std::string GetExternalNames() override;

  // The web forms' one-argument form: Navigate(url, "").
  void Navigate(std::string_view url) { Navigate(std::string(url), std::string()); }
  const std::string& CurrentUrl() const { return Url; }
  int RefreshCount() const { return refreshCount_; }

  // Lays an engine's view over the whole control.
  void HostView(QWidget* view);

 private:
  std::unique_ptr<TTavrinBrowserBase> browser_;
  int refreshCount_ = 0;
};

}  // namespace corvell
