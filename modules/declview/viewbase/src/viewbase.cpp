// The embeddable view base (declview/viewbase.h).
#include "declview/viewbase.h"

#include <QCloseEvent>
#include <QFont>

#include <exception>
#include <mutex>

#include "baseforms/baseforms.h"
#include "win/widgets.h"

namespace {

// Guards the process-wide hook that ReparentHook() returns. Attach copies the hook under this lock
// and calls the copy after letting go, so a hook may call SetReparentHook itself without blocking
// on this non-recursive mutex.
std::mutex g_hookMutex;
Tfrm_ViewBase::TReparentHook& ReparentHook() {
  // Allocated on first use and never deleted, so the hook still exists while other static objects
  // are destroyed at exit.
  static auto* hook = new Tfrm_ViewBase::TReparentHook();
  return *hook;
}

// The form font: the installed CJK families at 12 pixels.
QFont ViewFont() {
  QFont font = corvell::FormFont(0);
  font.setPixelSize(12);
  return font;
}

}  // namespace

Tfrm_ViewBase::Tfrm_ViewBase(QWidget* owner) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frm_ViewBase"));
  setWindowTitle(QStringLiteral("frm_ViewBase"));
  resize(657, 540);
  setFont(ViewFont());
  HostWindow = kNoHostWindow;
  // The owner is not the Qt parent, so Qt would not delete the view along with it; this connection
  // does. With the view as context object the connection ends when the view goes first, and the
  // lambda cannot run on a deleted view.
  if (owner) QObject::connect(owner, &QObject::destroyed, this, [this] { delete this; });
}

Tfrm_ViewBase::Tfrm_ViewBase(QWidget* owner, std::string params) : Tfrm_ViewBase(owner) {
  Params = std::move(params);
}

Tfrm_ViewBase::~Tfrm_ViewBase() {
  // Messages that still reach the handle while the widget goes get the default processing.
  if (boundHandle_ != 0 && win::IsWindow(boundHandle_)) win::SetWindowHandler(boundHandle_, nullptr);
}

void Tfrm_ViewBase::SetReparentHook(TReparentHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  ReparentHook() = std::move(hook);
}

// Binds Dispatch to the widget's present handle, and only when that handle differs from the one
// bound before. No view message reaches Dispatch until this has run once, and it must run again
// after a step that may replace the handle, as Attach does.
win::HWND Tfrm_ViewBase::Handle() {
  const win::HWND handle = win::HandleOf(this);
  if (handle != boundHandle_) {
    boundHandle_ = handle;
    // The handler captures this, which is why the destructor has to take it off the handle.
    win::SetWindowHandler(handle, [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
      return Dispatch(h, msg, wp, lp);
    });
  }
  return handle;
}

bool Tfrm_ViewBase::HostAlive() const { return HostWindow != kNoHostWindow && HostWindow != 0 && win::IsWindow(HostWindow); }

void Tfrm_ViewBase::ViewCloseQuery(declview::TCloseQueryRec& rec) { (void)rec; }
void Tfrm_ViewBase::ViewActivated() {}
void Tfrm_ViewBase::ViewLoadData() {}
void Tfrm_ViewBase::StaffDataUpdated() {}

win::LRESULT Tfrm_ViewBase::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Reports the value that action has at this moment, so an override that picks another action must
// set it before calling this base method.
void Tfrm_ViewBase::FormClose(declview::TCloseAction& action) {
  if (HostAlive()) win::SendMessage(HostWindow, declview::WM_VIEW_CLOSED, static_cast<win::WPARAM>(action), 0);
}

void Tfrm_ViewBase::closeEvent(QCloseEvent* event) {
  declview::TCloseAction action = declview::caHide;
  try {
    FormClose(action);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[Tfrm_ViewBase.FormClose]") + e.what());
  } catch (...) {
    declview::LogText("[Tfrm_ViewBase.FormClose]unknown exception");
  }
  // Reached after an exception too: the action is then whatever FormClose had set before it threw,
  // or caHide if it had set nothing.
  switch (action) {
    case declview::caNone:
      event->ignore();
      break;
    case declview::caMinimize:
      event->ignore();
      showMinimized();
      break;
    case declview::caFree:
      event->accept();
      // Deferred because closeEvent is still running on this object.
      deleteLater();
      break;
    default:
      event->accept();
      break;
  }
}

void Tfrm_ViewBase::Attach(win::WPARAM wParam, win::LPARAM lParam) {
  HostWindow = static_cast<win::HWND>(lParam);
  // Taken before setParent and the hook, either of which may lead to another handle; the end of
  // Attach compares against it.
  const win::HWND before = Handle();
  QWidget* host = win::WidgetOf(HostWindow);
  if (host) {
    setParent(host);  // a child now: the window flags become those of a child widget
    TReparentHook hook;
    {
      std::lock_guard<std::mutex> lock(g_hookMutex);
      hook = ReparentHook();
    }
    if (hook) hook(this);
  }
  if (wParam != 0) {
    // wParam carries a pointer to the sender's size record, so the message has to be sent, not
    // posted, for the record to be alive here.
    const auto* size = reinterpret_cast<const declview::TViewSize*>(wParam);
    setGeometry(0, 0, size->x, size->y);
  }
  // Needed even for a view that was visible before, since QWidget::setParent hides the widget.
  show();
  // The host's own rectangle wins over the size it sent; a host whose widget this process
  // cannot see keeps that size.
  if (host) {
    const QRect frame = host->frameGeometry();
    setGeometry(0, 0, frame.width(), frame.height());
  }
  // Also moves Dispatch to the new handle if there is one. The host is told by a posted message,
  // which it handles later and not in the middle of its own attach call.
  const win::HWND after = Handle();
  if (after != before && HostAlive())
    win::PostMessage(HostWindow, declview::WM_VIEW_HANDLE_CHANGED, 0, static_cast<win::LPARAM>(after));
}

// Turns window messages into calls of the virtual handlers. Exceptions end here in the log, with 0
// as the result, so none of them unwinds into the window layer that called.
win::LRESULT Tfrm_ViewBase::Dispatch(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  try {
    switch (msg) {
      case declview::WM_VIEW_ATTACH:
        Attach(wParam, lParam);
        return 0;
      case declview::WM_VIEW_CLOSE_QUERY:
        if (lParam) ViewCloseQuery(*reinterpret_cast<declview::TCloseQueryRec*>(lParam));
        return 0;
      case declview::WM_VIEW_ACTIVATED:
        ViewActivated();
        return 0;
      case declview::WM_VIEW_LOAD_DATA:
        ViewLoadData();
        return 0;
      case declview::WM_STAFF_DATA_UPDATED:
        StaffDataUpdated();
        return 0;
      case declview::CM_RELEASE:
        // Deferred because this call is still running inside the view's own handler.
        deleteLater();
        return 0;
      default:
        return WndProc(hwnd, msg, wParam, lParam);
    }
  } catch (const std::exception& e) {
    declview::LogText(std::string("[Tfrm_ViewBase.WndProc]") + e.what());
  } catch (...) {
    declview::LogText("[Tfrm_ViewBase.WndProc]unknown exception");
  }
  return 0;
}
