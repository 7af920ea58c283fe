#pragma once
// The URL opener: addresses open as pages of a page strip on a bound control (mode 10), in
// the modal popup browser (mode 20) or in the user's default web browser (mode 30). One per
// process. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace corvell {

class TBrowserManager;

inline constexpr int kOpenUrlInPages = 10;
inline constexpr int kOpenUrlInPopup = 20;
inline constexpr int kOpenUrlInDefaultBrowser = 30;

class TBrowseControl {
 public:
  TBrowseControl();
  ~TBrowseControl();
  TBrowseControl(const TBrowseControl&) = delete;
  TBrowseControl& operator=(const TBrowseControl&) = delete;

  void OpenURL(const std::string& address, int mode, const std::string& params, const std::string& caption);
  // Hides the bound control (every tab change of the main window).
  void HidePopup();
  // Frees every page of the page strip (the company switch).
  void ClosePages();

  QWidget* BoundControl() const { return bound_; }
  void SetBoundControl(QWidget* control);
  // nullptr until mode 10 first ran.
  TBrowserManager* PageManager() const { return pages_.get(); }

 private:
  QWidget* bound_ = nullptr;
  std::unique_ptr<TBrowserManager> pages_;
};

// The process's opener, created on first use; a given control becomes the bound control.
TBrowseControl* GetBrowseControl(QWidget* control = nullptr);
// Frees it (the next GetBrowseControl creates a new one).
void FreeBrowseControl();

// The program of a default-browser command ("\"/usr/bin/x\" %1"): the text between the
// first two double quotes, "" when there are fewer than two.
std::string BrowserProgramOfCommand(std::string_view command);

// What mode 30 and mode 20 reach outside: replaceable (tests).
struct TUrlOpenerHooks {
  // The popup browser, shown modally.
  std::function<void(const std::string& address, const std::string& caption, const std::string& params)>
      showPopupBrowser;
  // Starts the program (no shell) with the arguments; false when it could not start.
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> startProgram;
  // The desktop's default handler of the address.
  std::function<void(const std::string& address)> openWithDefaultHandler;
};
TUrlOpenerHooks& UrlOpenerHooks();
void ResetUrlOpenerHooks();

}  // namespace corvell
