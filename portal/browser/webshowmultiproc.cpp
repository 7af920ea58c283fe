/*
 * Opens pages in browser controls hosted on an owner widget, or in the separate browser program
 * when there is no owner. The main path resolves its flags from the parameter text, then looks in
 * the web-show manager's owner registry, so a second call for an owner navigates the control made
 * by the first. The "ie" path skips the registry and makes a new control on each call. The
 * exported functions at the end only convert handles, texts and events and keep exceptions inside.
 */
#include "browser/webshowmultiproc.h"

#include <QObject>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/moduleabi.h"
#include "brantle/params.h"
#include "brantle/paramstr.h"
#include "browser/cefhost/browserprogram.h"
#include "browser/cefhost/cefwebbrowser.h"
#include "browser/webshow.h"
#include "win/widgets.h"

namespace corvell {
namespace {

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// The keys of the multi-process browser with their defaults with and without an owner, in
// the order they are written back; the frame code goes in after the status bar.
struct TMultiProcKey {
  const char* key;
  const char* withOwner;
  const char* withoutOwner;
};
// The order of the rows matters: it decides the order in which keys are written back.
constexpr TMultiProcKey kMultiProcKeys[] = {
    {"OpenMode", "0", "2"},      {"HidePageControl", "1", "0"}, {"HideHeadBar", "1", "1"},
    {"HideStatusBar", "1", "1"}, {"HideNativate", "0", "0"},    {"HideToolBar", "1", "0"},
};

int ToIntDef(const std::string& text, int def) {
  int value = 0;
  const char* end = text.data() + text.size();
  // The whole text must be a number: "2" gives 2, while "2x", " 2", "+2", an empty text and a
  // value too large for int give the default.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty() ? value : def;
}

// An open state out of range opens the page in the control itself.
TOpenState OpenStateOf(int value) {
  return value >= OSInSelf && value <= OSAuto ? static_cast<TOpenState>(value) : OSInSelf;
}

}  // namespace

void IncMultiProcWebBrowser(QWidget* owner, const std::string& url, bool useIE, TProcWebBrowserEvent event,
                            std::string& funcParams) {
  brantle::WriteDebugLog("IncMultiProcWebBrowser url:" + url + ";aFuncParams:" + funcParams);

  int openMode = 0;
  cefhost::THostControlFlags flags;
  for (const TMultiProcKey& k : kMultiProcKeys) {
    // A key that is absent and one with an empty value are treated alike; both take the default.
    // With no owner and only "HideToolBar=1" given, the tool bar stays hidden while
    // "HidePageControl" resolves to "0".
    std::string value = brantle::GetFuncParamsValue(funcParams, k.key);
    if (value.empty()) value = owner ? k.withOwner : k.withoutOwner;
    const std::string_view key = k.key;
    if (key == "OpenMode") {
      openMode = ToIntDef(value, owner ? 0 : 2);
      // Writes the number back as text, so an unreadable mode such as "abc" reaches the browser
      // program as "2", not as it was typed.
      value = std::to_string(openMode);
    }
    if (!owner) funcParams = brantle::SetFuncParamsValue(funcParams, k.key, value);
    if (key == "HideStatusBar") funcParams = brantle::SetFuncParamsValue(funcParams, "framecode", brantle::GetRealFrameCode());
    // Only the exact text "1" switches a flag on; "true" or "01" counts as off.
    const bool on = value == "1";
    if (key == "HidePageControl") flags.hidePageControl = on;
    if (key == "HideHeadBar") flags.hideHeadBar = on;
    if (key == "HideStatusBar") flags.hideStatusBar = on;
    if (key == "HideNativate") flags.hideNativate = on;
    if (key == "HideToolBar") flags.hideToolBar = on;
  }

  if (!owner) {
    if (!cefhost::StartBrowserProgram(useIE, url, funcParams))
      brantle::WriteLog("IncMultiProcWebBrowser: the browser program did not start: " + cefhost::BrowserProgramFile());
    return;
  }

  // The manager's owner registry forgets a control when it is freed.
  TWebShowProcManager& manager = WebShowProcManager();
  // ShowBrowseControl registers its controls for the same owners. If the newest one is not a host
  // control, the cast gives nullptr and a new host control is made and registered after it.
  auto* control = qobject_cast<cefhost::TCefWebBrowser*>(manager.FindOwnerControl(owner));
  if (!control) {
    // The flags, open mode, engine choice and event reach the control only here. A call that finds
    // an existing control drops the event it was given.
    control = cefhost::CreateMultiProcBrowserControl(owner, flags, OpenStateOf(openMode), useIE, std::move(event),
                                                     funcParams);
    manager.RegisterOwnerControl(owner, control);
  }
  // The cookie text is stored escaped in the parameters ("&eq%", "&lim%").
  const std::string cookies = brantle::ReadParamValue(funcParams, "cookies");
  // A control made just now has no host window before it opens its first page: its
  // cookies follow the address then.
  const bool cookiesTaken = !cookies.empty() && control->SetCookies(cookies);
  // Cookies the control could take were set before this line, so the first request for the new
  // address already carries them.
  control->SetUrl(url);
  if (!cookies.empty() && !cookiesTaken) control->SetCookies(cookies);
}

void IncMultiProcWebBrowserByHandle(win::HWND owner, const std::string& url, bool useIE,
                                    const std::string& funcParams) {
  // The called function rewrites its parameter text, so it works on a copy and the caller's text
  // stays unchanged.
  std::string params = funcParams;
  IncMultiProcWebBrowser(owner ? win::WidgetOf(owner) : nullptr, url, useIE, {}, params);
}

void ModuleIEWebShowProcEx(QWidget* owner, const std::string& url, const std::string& params,
                           TProcWebBrowserEvent event) {
  (void)params;  // not passed on
  if (!owner) {
    if (!cefhost::StartBrowserProgram(true, url, ""))
      brantle::WriteLog("ModuleIEWebShowProcEx: the browser program did not start: " + cefhost::BrowserProgramFile());
    return;
  }
  cefhost::THostControlFlags flags;
  flags.hidePageControl = true;
  flags.hideHeadBar = true;
  flags.hideStatusBar = true;
  flags.hideToolBar = true;
  flags.hideNativate = false;
  cefhost::TCefWebBrowser* control =
      cefhost::CreateMultiProcBrowserControl(owner, flags, OSInSelf, true, std::move(event), "");
  // The address is set last, once the control already has its event, so the event can follow the
  // first page too.
  control->SetUrl(url);
}

void ModuleIEWebShowProc(QWidget* owner, const std::string& url, const std::string& params) {
  ModuleIEWebShowProcEx(owner, url, params, {});
}

TProcWebBrowserEvent EventOf(TProcWebBrowserEventC event) {
  if (!event.proc) return {};
  // The C event is captured by copy, so the returned function may outlive the argument. What
  // `event.data` points to is not copied and must stay valid as long as the control can raise
  // events.
  return [event](QWidget* sender, int eventType, const std::string& eventName, std::string& params) {
    // Sized for the text plus its terminator, and never below the module text size, so the
    // function has room to write a longer answer than it received.
    std::vector<char> buffer(std::max(params.size() + 1, brantle::kModuleTextBufferSize), '\0');
    std::copy(params.begin(), params.end(), buffer.begin());
    event.proc(event.data, sender, eventType, eventName.c_str(), buffer.data(), buffer.size());
    // The function may fill the buffer to its last byte; this zero makes sure the read below ends
    // inside it. The caller gets the text up to the first zero.
    buffer.back() = '\0';
    params.assign(buffer.data());
  };
}

}  // namespace corvell

extern "C" __attribute__((visibility("default"))) void ModuleIEWebShowProc(win::HWND owner, const char* url,
                                                                            const char* params) {
  // Exceptions are logged and stop here, as the callers are modules using a C interface. A zero
  // handle becomes a null owner, which starts the separate browser program.
  try {
    corvell::ModuleIEWebShowProc(owner ? win::WidgetOf(owner) : nullptr, corvell::Text(url), corvell::Text(params));
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("ModuleIEWebShowProc: ") + e.what());
  } catch (...) {
  }
}

extern "C" __attribute__((visibility("default"))) void ModuleIEWebShowProcEx(win::HWND owner, const char* url,
                                                                              const char* params,
                                                                              corvell::TProcWebBrowserEventC event) {
  try {
    corvell::ModuleIEWebShowProcEx(owner ? win::WidgetOf(owner) : nullptr, corvell::Text(url),
                                   corvell::Text(params), corvell::EventOf(event));
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("ModuleIEWebShowProcEx: ") + e.what());
  } catch (...) {
  }
}
