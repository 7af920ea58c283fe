/*
 * Keeps a browser window made by the host library inside a Qt panel and carries traffic both ways.
 * SetUrl and resizes lead to EnsureHost, which builds a start record from the published
 * properties, has the library make the window and docks it. The host reports back with messages to
 * the panel's handle, and HandleMessage turns them into calls of the web-browser event, at once or
 * later through a posted key. Docking, fitting and host creation call one another, so popped_ and
 * creating_ decide which of them may act. Properties count only if set before the host is made.
 */
#include "browser/cefhost/cefwebbrowser.h"

#include <QApplication>
#include <QLayout>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstdlib>
#include <exception>

#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "browser/cefhost/wickviewlib.h"
#include "browser/engine/webengine.h"
#include "win/widgets.h"

namespace corvell::cefhost {

namespace {

// Clears a flag when the scope ends, also by an exception.
struct TFlagGuard {
  bool& flag;
  ~TFlagGuard() { flag = false; }
};

}  // namespace

TCefWebBrowser::TCefWebBrowser(QWidget* parent, TWickview* library)
    : QWidget(parent), library_(library ? library : &Wickview()) {
  // A child widget does not paint its own background by default; without this the white set below
  // would not show while no host window covers the panel.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setContentsMargins(0, 0, 0, 0);
}

// The host hears of the undocking first, then its widget is detached, because ~QWidget deletes the
// children it still has. The panel's handler goes before the object does, since its lambda holds
// `this`. Exceptions end here, as one leaving a destructor would terminate the process.
TCefWebBrowser::~TCefWebBrowser() {
  try {
    if (host_) {
      win::SendMessage(host_, kMsgHostDocked, 2, 2);
      // A popped-out host window has no parent here and is left where it is.
      if (QWidget* hostWidget = win::WidgetOf(host_); hostWidget && hostWidget->parentWidget() == this) {
        hostWidget->hide();
        hostWidget->setParent(nullptr);
      }
    }
    // result_ starts zeroed and a zero field gives a null handle, so nothing is posted when no
    // host was ever created.
    const win::HWND freeWindow = HandleOfField(ReadUInt32(result_.data(), kResultFreeWindow));
    if (freeWindow)
      win::PostMessage(freeWindow, kMsgHostFree, ReadUInt32(result_.data(), kResultHostWindow),
                       static_cast<win::LPARAM>(ReadUInt32(result_.data(), kResultFreeValue)));
    events_.Clear();
    posted_.clear();
    if (panel_) win::SetWindowHandler(panel_, nullptr);
    if (OnFreeEvent) OnFreeEvent(this);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[TCefWebBrowser] free: ") + e.what());
  } catch (...) {
  }
}

// Fetches the handle on first use and installs the message handler with it, so whoever gets the
// handle from here can already send to it.
win::HWND TCefWebBrowser::PanelWindow() {
  if (!panel_) {
    panel_ = win::HandleOf(this);
    win::SetWindowHandler(panel_, [this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) {
      return HandleMessage(msg, w, l);
    });
  }
  return panel_;
}

TStartOptions TCefWebBrowser::StartOptions() {
  TStartOptions o;
  o.panel = PanelWindow();
  o.useIe = bUseIe;
  o.openMode = static_cast<std::uint8_t>(OpenMode);
  o.hidePageControl = bHidePageControl;
  o.hideToolBar = bHideToolBar;
  o.hideNativate = bHideNativate;
  o.hideHeadBar = bHideHeadBar;
  o.hideStatusBar = bHideStatusBar;
  o.hideWebBoarder = bHideWebBoarder;
  o.frameCode = framecode;
  o.popMax = PopMax;
  o.singProc = SingProc;
  o.disabledGpu = DisabledGpu;
  return o;
}

// Keeps the present host if it still answers for this panel, otherwise makes and docks a new one.
// Dock calls Fit and Fit calls this again; creating_ makes that inner call return at once instead
// of creating a second window.
void TCefWebBrowser::EnsureHost() {
  if (creating_) return;
  creating_ = true;
  // Resets the flag on each way out, so a creation that threw can be tried again at the next URL
  // or resize.
  TFlagGuard guard{creating_};
  const win::HWND panel = PanelWindow();
  if (host_ && win::SendMessage(host_, kMsgHostServes, panel, 1) == kHostServesAnswer) return;
  // The host's pages stand on the portal's profile: make sure it exists in this process.
  engine::TavrinProfile();
  const TStartRecord start = BuildStartRecord(StartOptions());
  TResultRecord result{};
  library_->CreateWebbrowser(result, panel, start);
  result_ = result;
  const win::HWND host = HandleOfField(ReadUInt32(result_.data(), kResultHostWindow));
  if (host) {
    host_ = host;
    Dock();
  }
}

void TCefWebBrowser::Dock() {
  QWidget* hostWidget = win::WidgetOf(host_);
  if (!hostWidget) return;
  if (parentWidget()) {
    hostWidget->resize(1, 1);
    hostWidget->setParent(window());
    // This can deliver a pending resize of the control, which enters Fit before docking is done.
    QCoreApplication::processEvents();
  }
  // setParent hides a widget; Fit at the end shows it again.
  hostWidget->setParent(this);
  win::SendMessage(host_, kMsgHostDocked, 1, 1);
  Fit();
}

void TCefWebBrowser::Fit() {
  if (popped_) return;
  EnsureHost();
  QWidget* hostWidget = win::WidgetOf(host_);
  if (!hostWidget || hostWidget->parentWidget() != this) return;
  // Fit runs on each resize, and showing the window must not take the focus from where the user
  // is.
  hostWidget->setAttribute(Qt::WA_ShowWithoutActivating);
  hostWidget->setGeometry(0, 0, width(), height());
  hostWidget->show();
}

void TCefWebBrowser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  try {
    // Fit may create the host and so throw when the library is missing. Qt event handlers must not
    // let exceptions out, so here it is logged, while SetUrl passes it to its caller.
    Fit();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[TCefWebBrowser] ") + e.what());
  }
}

void TCefWebBrowser::SetUrl(const std::string& url) {
  url_ = url;
  EnsureHost();
  library_->OpenUrlEx(host_, url, bUseIe);
}

int TCefWebBrowser::ExecuteScript(int webId, const std::string& script) {
  if (!host_) return 0;
  // With webId 0 after an event that carried WebID=5, the script runs in page 5.
  return library_->ExecuteJavaScript(host_, webId > 0 ? webId : events_.WebId(), script, bUseIe);
}

void TCefWebBrowser::PopOut(int left, int top, int width, int height) {
  QWidget* hostWidget = win::WidgetOf(host_);
  if (!host_ || !hostWidget) return;
  // Set before the window moves, so that a resize of the panel meanwhile does not fit the window
  // back into it.
  popped_ = true;
  hostWidget->setParent(nullptr, Qt::Window);
  win::SendMessage(host_, kMsgHostPopped, 1, static_cast<win::LPARAM>(PanelWindow()));
  hostWidget->setAttribute(Qt::WA_ShowWithoutActivating);
  hostWidget->setGeometry(left, top, width, height);
  hostWidget->show();
}

void TCefWebBrowser::DockBack() {
  if (!popped_) return;
  // Must be cleared before Dock, whose closing Fit returns at once while the flag is set.
  popped_ = false;
  Dock();
  win::SendMessage(host_, kMsgHostPopped, 2, static_cast<win::LPARAM>(PanelWindow()));
}

bool TCefWebBrowser::SetCookies(const std::string& text) {
  std::string buffer = text;  // the host gets the text with its terminating zero
  win::COPYDATASTRUCT data;
  data.dwData = kCopyCookies;
  // Counts the terminating zero: "a=1" is sent as 4 bytes. SendMessage returns only after the host
  // has answered, so the local buffer lives long enough.
  data.cbData = static_cast<win::DWORD>(buffer.size() + 1);
  data.lpData = buffer.data();
  return win::SendMessage(host_, win::WM_COPYDATA, PanelWindow(), reinterpret_cast<win::LPARAM>(&data)) == 1;
}

void TCefWebBrowser::Raise(int type, const std::string& name, std::string& params) {
  if (WebBrowserEvent) WebBrowserEvent(this, type, name, params);
}

THostEvents::TRaise TCefWebBrowser::Raiser() {
  // An empty function tells THostEvents that nobody listens; it then answers the host with
  // "NONEWebBrowserEvent".
  if (!WebBrowserEvent) return {};
  return [this](int type, const std::string& name, std::string& params) { Raise(type, name, params); };
}

win::LRESULT TCefWebBrowser::HandleMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  try {
    switch (msg) {
      case kMsgHostCommand: {
        // Activation takes two rounds: command 4 raises the window and posts 1090 to the panel
        // with the same lParam; 1090 raises it again and reports to the window named in lParam.
        if (wParam == 4 || wParam == 1090) {
          raise();
          if (QWidget* top = window()) {
            top->raise();
            top->activateWindow();
          }
          if (wParam == 4)
            win::PostMessage(PanelWindow(), kMsgHostCommand, 1090, lParam);
          else
            win::PostMessage(static_cast<win::HWND>(lParam), kMsgActivateDone, 101,
                             static_cast<win::LPARAM>(PanelWindow()));
          return 0;
        }
        static const char* const kNames[] = {"MinWindow", "MaxWindow", "CloseWindow"};
        if (wParam >= 1 && wParam <= 3 && WebBrowserEvent) {
          std::string params;
          // wParam 2 gives kEventMinWindow + 1 and the name "MaxWindow".
          Raise(kEventMinWindow + static_cast<int>(wParam) - 1, kNames[wParam - 1], params);
        }
        return 0;
      }
      case kMsgHostEvent: {
        // The buffer belongs to the library and serves both directions: the event is read from it
        // and the answer is written back into it.
        std::uint8_t* data = library_->getPProcData(1);
        return events_.OnHostEvent(data, kEventDataSize, Raiser(), [this](TAsyExecuteTavrinEvent record) {
          const std::int64_t key = nextPosted_++;
          // Stored before the key is posted, so the message finds its record.
          posted_[key] = std::make_unique<TAsyExecuteTavrinEvent>(std::move(record));
          win::PostMessage(PanelWindow(), kMsgAsyncEvent, 0, static_cast<win::LPARAM>(key));
        });
      }
      case kMsgAsyncEvent: {
        // The message carries the key of a record this control keeps, never an address.
        auto it = posted_.find(static_cast<std::int64_t>(lParam));
        if (it == posted_.end()) return 0;
        std::unique_ptr<TAsyExecuteTavrinEvent> record = std::move(it->second);
        // Removed before the handler runs, so a repeated message with this key finds nothing and
        // the handler may cause new records to be added.
        posted_.erase(it);
        events_.OnAsyncEvent(*record, Raiser());
        return 0;
      }
      default:
        return win::DefWindowProc(PanelWindow(), msg, wParam, lParam);
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[TCefWebBrowser] message ") + std::to_string(msg) + ": " + e.what());
  } catch (...) {
    brantle::WriteLog("[TCefWebBrowser] message " + std::to_string(msg) + " failed");
  }
  return 0;
}

TCefWebBrowser* CreateMultiProcBrowserControl(QWidget* owner, const THostControlFlags& flags, TOpenState openMode,
                                              bool useIe, TProcWebBrowserEvent event, const std::string& funcParams,
                                              TWickview* library) {
  auto* control = new TCefWebBrowser(owner, library);
  if (owner) {
    QLayout* layout = owner->layout();
    if (!layout) {
      layout = new QVBoxLayout(owner);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
    }
    layout->addWidget(control);
  }
  control->bHidePageControl = flags.hidePageControl;
  control->bHideHeadBar = flags.hideHeadBar;
  control->bHideStatusBar = flags.hideStatusBar;
  control->bHideNativate = flags.hideNativate;
  control->bHideToolBar = flags.hideToolBar;
  control->OpenMode = openMode;
  control->bUseIe = useIe;
  control->WebBrowserEvent = std::move(event);
  // Text that is not a number gives 0, and the cast keeps the low 8 bits, so 256 also becomes 0.
  control->bHideWebBoarder =
      static_cast<std::uint8_t>(std::atoi(brantle::ReadParamValue(funcParams, "HideWebBoarder").c_str()));
  control->framecode = brantle::ReadParamValue(funcParams, "framecode");
  // Just the exact text "1" switches these three on; "true" leaves them off.
  control->PopMax = brantle::ReadParamValue(funcParams, "popURLMax") == "1";
  control->SingProc = brantle::ReadParamValue(funcParams, "SingProc") == "1";
  control->DisabledGpu = brantle::ReadParamValue(funcParams, "DisabledGpu") == "1";
  return control;
}

}  // namespace corvell::cefhost
