#pragma once
// The host control of online pages: a panel that has the browser-host library make a
// browser window for it, docks that window, forwards URLs, cookies and scripts, and turns
// the host's messages into calls of its web-browser event.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/cefhost/cefrecords.h"
#include "browser/plugin/browseplugin.h"

namespace corvell::cefhost {

class TWickview;

inline constexpr const char* kIID_IHostedBrowser = "{58222845-FB1D-422F-997E-1F03A5B8A89B}";

// A browser whose window lives in a host: its scripts, and taking it out of its panel.
class IHostedBrowser {
 public:
  // Runs script in the host's page `webId` (the current one when not positive); the host's
  // answer, or 0 without a host window.
  virtual int ExecuteScript(int webId, const std::string& script) = 0;
  virtual void PopOut(int left, int top, int width, int height) = 0;
  virtual void DockBack() = 0;

 protected:
  ~IHostedBrowser() = default;
};

class TCefWebBrowser : public QWidget, public IHostedBrowser {
  Q_OBJECT

 public:
  // `library`: the host library binding (nullptr: the process's Wickview()).
  explicit TCefWebBrowser(QWidget* parent = nullptr, TWickview* library = nullptr);
  ~TCefWebBrowser() override;

  // Published properties. Changed after the host window exists they are only stored.
  bool bHideToolBar = false;
  TOpenState OpenMode = OSNewWindow;
  TOpenState preOpenMode = OSNewWindow;
  bool bHidePageControl = false;
  bool bHideStatusBar = true;
  bool bHideHeadBar = true;
  bool bHideNativate = false;
  std::uint8_t bHideWebBoarder = 0;
  bool bUseIe = false;
  TProcWebBrowserEvent WebBrowserEvent;
  std::function<void(TCefWebBrowser*)> OnFreeEvent;
  std::string framecode = "A01";
  bool PopMax = false;
  bool SingProc = false;
  bool DisabledGpu = false;

  const std::string& Url() const { return url_; }
  // Stores the address, makes the host window when there is none, and opens the page.
  // A missing library or export throws (std::runtime_error).
  void SetUrl(const std::string& url);

  int ExecuteScript(int webId, const std::string& script) override;
  void PopOut(int left, int top, int width, int height) override;
  void DockBack() override;
  // Hands the cookies ("name=value" pairs separated by ";") to the host; true when it took them.
  bool SetCookies(const std::string& text);

  // The segment list a classified navigation's "funParams" names; nothing for another id.
  std::optional<std::vector<std::string>> Segments(std::int64_t id) const { return events_.Segments(id); }

  win::HWND PanelWindow();
  win::HWND HostWindow() const { return host_; }
  int WebId() const { return events_.WebId(); }
  bool PoppedOut() const { return popped_; }
  const TResultRecord& ResultRecord() const { return result_; }
  TStartOptions StartOptions();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void EnsureHost();
  void Dock();
  void Fit();
  win::LRESULT HandleMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  THostEvents::TRaise Raiser();
  void Raise(int type, const std::string& name, std::string& params);

  TWickview* library_;
  std::string url_;
  win::HWND panel_ = 0;
  win::HWND host_ = 0;
  TResultRecord result_{};
  bool popped_ = false;
  bool creating_ = false;
  THostEvents events_;
  std::int64_t nextPosted_ = 1;
  std::map<std::int64_t, std::unique_ptr<TAsyExecuteTavrinEvent>> posted_;
};

// Flags a caller of the multi-process browser gives the control it creates.
struct THostControlFlags {
  bool hidePageControl = true;
  bool hideHeadBar = true;
  bool hideStatusBar = true;
  bool hideNativate = false;
  bool hideToolBar = true;
};

// The control made for a multi-process browser with an owner: owned and parented by the
// owner, filling it, with the caller's flags, open mode, engine choice and event, and from
// the parameter string HideWebBoarder (default 0), framecode, PopMax (popURLMax "1"),
// SingProc ("1") and DisabledGpu ("1").
TCefWebBrowser* CreateMultiProcBrowserControl(QWidget* owner, const THostControlFlags& flags, TOpenState openMode,
                                              bool useIe, TProcWebBrowserEvent event, const std::string& funcParams,
                                              TWickview* library = nullptr);

}  // namespace corvell::cefhost
