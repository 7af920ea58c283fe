/*
 * Routes each address by its mode number to a page strip, a popup or an outside browser. The page
 * strip belongs to the opener and is built on first need, whereas the other two routes go through
 * a process-wide set of hooks that can be swapped. The opener itself sits in a static slot that
 * GetBrowseControl fills and FreeBrowseControl empties, so a pointer obtained earlier dangles
 * after the free.
 */
#include "mainwindow/popups/browsecontrol.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "brantle/log.h"
#include "browser/browsermanager.h"
#include "mainwindow/popups/popupbrowser.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/registry.h"

namespace corvell {
namespace {

std::unique_ptr<TBrowseControl>& Instance() {
  static std::unique_ptr<TBrowseControl> instance;
  return instance;
}

TUrlOpenerHooks DefaultHooks() {
  TUrlOpenerHooks h;
  h.showPopupBrowser = [](const std::string& address, const std::string& caption, const std::string& params) {
    ShowPopupBrowser(address, caption, params);
  };
  h.startProgram = [](const std::string& program, const std::vector<std::string>& arguments) {
    return win::CreateProcess(program, arguments) != 0;
  };
  h.openWithDefaultHandler = [](const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  };
  return h;
}

// An unquoted command, a missing registry value or a program file that does not exist leads to the
// default handler. A program that exists but fails to start is only logged. The address is passed
// as one argument of its own; the rest of the registered command is not used.
void OpenInDefaultBrowser(const std::string& address) {
  const std::string command =
      win::RegReadString(win::HKEY_CLASSES_ROOT, "HTTP\\Shell\\open\\command", "").value_or("");
  const std::string program = BrowserProgramOfCommand(command);
  auto& hooks = UrlOpenerHooks();
  if (!program.empty() && win::FileExists(program)) {
    if (hooks.startProgram && hooks.startProgram(program, {address})) return;
    brantle::WriteLog("TBrowseControl.OpenURL: " + program + " did not start");
    return;
  }
  // No registered browser: the desktop's default handler takes the address.
  if (hooks.openWithDefaultHandler) hooks.openWithDefaultHandler(address);
}

}  // namespace

TBrowseControl::TBrowseControl() = default;
TBrowseControl::~TBrowseControl() = default;

void TBrowseControl::SetBoundControl(QWidget* control) {
  if (bound_ != control) pages_.reset();  // the pages lived on the old host
  bound_ = control;
}

void TBrowseControl::OpenURL(const std::string& address, int mode, const std::string& params,
                             const std::string& caption) {
  switch (mode) {
    case kOpenUrlInPages:
      if (!pages_) pages_ = std::make_unique<TBrowserManager>(bound_, true, true);
      if (bound_) {
        bound_->show();
        bound_->raise();
      }
      pages_->OpenPage(address, caption, true, params);
      break;
    case kOpenUrlInPopup:
      // An empty hook makes this mode do nothing.
      if (auto& show = UrlOpenerHooks().showPopupBrowser) show(address, caption, params);
      break;
    case kOpenUrlInDefaultBrowser:
      OpenInDefaultBrowser(address);
      break;
    default:
      break;
  }
}

void TBrowseControl::HidePopup() {
  if (bound_) bound_->hide();
}

void TBrowseControl::ClosePages() {
  if (pages_) pages_->DeletePagesFrom(0);
}

TBrowseControl* GetBrowseControl(QWidget* control) {
  auto& instance = Instance();
  if (!instance) instance = std::make_unique<TBrowseControl>();
  // A null control keeps the earlier binding, so callers can fetch the opener without unbinding
  // it.
  if (control) instance->SetBoundControl(control);
  return instance.get();
}

void FreeBrowseControl() { Instance().reset(); }

// For "/usr/bin/x" %1 with its quotes the positions are 0 and 11, so 10 characters are taken from
// position 1. An unclosed quote gives an empty result.
std::string BrowserProgramOfCommand(std::string_view command) {
  const auto first = command.find('"');
  if (first == std::string_view::npos) return {};
  const auto second = command.find('"', first + 1);
  if (second == std::string_view::npos) return {};
  return std::string(command.substr(first + 1, second - first - 1));
}

// Returned by reference: a changed member holds for the whole process until ResetUrlOpenerHooks.
TUrlOpenerHooks& UrlOpenerHooks() {
  static TUrlOpenerHooks hooks = DefaultHooks();
  return hooks;
}

void ResetUrlOpenerHooks() { UrlOpenerHooks() = DefaultHooks(); }

}  // namespace corvell
