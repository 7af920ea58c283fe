/*
 * Wraps a view window that belongs to another module in a form of this application. Show, resize,
 * activation and close events of the form are passed on to the view, and the view's own messages
 * come back through WndProc. The form holds the view's handle, which can be exchanged while the
 * form lives, and tells the view to release itself when the form goes. Because the view may vanish
 * on its own, the handle is tested before the sends that depend on an answer.
 */
#include "bridge/warpedform.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QToolBar>

#include "declview/frame.h"
#include "declview/viewprotocol.h"
#include "win/widgets.h"

namespace bridge {

Tfrm_DKDJWarpedCustom::Tfrm_DKDJWarpedCustom(QWidget* owner, win::HWND viewWindow)
    : corvell::Tfrm_CustomEx(owner), viewWindow_(viewWindow) {
  setObjectName(QStringLiteral("frm_DKDJWarpedCustom"));
  setWindowTitle(QString::fromUtf8("代扣代缴封装窗体"));
  ModuleToolbar->hide();
  Handle();  // the window procedure is bound before anyone sends the form a message
}

Tfrm_DKDJWarpedCustom::~Tfrm_DKDJWarpedCustom() {
  // No exception may leave a destructor, so a failing release is swallowed.
  try {
    if (win::IsWindow(viewWindow_)) win::SendMessage(viewWindow_, declview::CM_RELEASE, 0, 0);
  } catch (...) {
  }
  viewWindow_ = 0;
}

void Tfrm_DKDJWarpedCustom::FormShow() {
  if (!win::IsWindow(viewWindow_)) return;
  // The size is a local passed by address, which holds because SendMessage returns only after the
  // view has handled the message.
  declview::TViewSize size{width(), height()};
  win::SendMessage(viewWindow_, declview::WM_VIEW_ATTACH, reinterpret_cast<win::WPARAM>(&size),
                   static_cast<win::LPARAM>(Handle()));
}

void Tfrm_DKDJWarpedCustom::FormResize() {
  if (!win::IsWindow(viewWindow_)) return;
  // A handle without a widget behind it gives null, and then nothing is resized.
  if (QWidget* view = win::WidgetOf(viewWindow_)) view->setGeometry(0, 0, width(), height());
}

bool Tfrm_DKDJWarpedCustom::AskView() {
  // The view refuses by setting CanClose to false in this record. A view that does not know the
  // message leaves it true and so agrees.
  declview::TCloseQueryRec rec;  // CanClose true, Msg empty
  win::SendMessage(viewWindow_, declview::WM_VIEW_CLOSE_QUERY, 0, reinterpret_cast<win::LPARAM>(&rec));
  return rec.CanClose;
}

bool Tfrm_DKDJWarpedCustom::FormCloseQuery() {
  // After a busy query the view has already been asked, so closing does not ask a second time.
  if (win::IsWindow(viewWindow_) && !asked_) return AskView();
  return true;
}

void Tfrm_DKDJWarpedCustom::showEvent(QShowEvent* e) {
  corvell::Tfrm_CustomEx::showEvent(e);
  try {
    FormShow();
  } catch (const std::exception& ex) {
    declview::LogText(std::string("[Tfrm_DKDJWarpedCustom.FormShow]") + ex.what());
  }
}

void Tfrm_DKDJWarpedCustom::resizeEvent(QResizeEvent* e) {
  corvell::Tfrm_CustomEx::resizeEvent(e);
  try {
    FormResize();
  } catch (const std::exception& ex) {
    declview::LogText(std::string("[Tfrm_DKDJWarpedCustom.FormResize]") + ex.what());
  }
}

void Tfrm_DKDJWarpedCustom::closeEvent(QCloseEvent* e) {
  // Stays true if the query throws, so a broken view cannot keep the form open.
  bool canClose = true;
  try {
    canClose = FormCloseQuery();
  } catch (const std::exception& ex) {
    declview::LogText(std::string("[Tfrm_DKDJWarpedCustom.FormCloseQuery]") + ex.what());
  }
  if (!canClose) {
    e->ignore();
    return;
  }
  corvell::Tfrm_CustomEx::closeEvent(e);
}

void Tfrm_DKDJWarpedCustom::DoFormActivated() {
  corvell::Tfrm_CustomEx::DoFormActivated();
  win::SendMessage(viewWindow_, declview::WM_VIEW_ACTIVATED, 0, 0);  // also to a gone window: no effect
}

win::LRESULT Tfrm_DKDJWarpedCustom::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  try {
    switch (msg) {
      case WM_FORM_BUSY_QUERY: {
        // Set before the question and kept even after a refusal: the next close goes through
        // unasked.
        asked_ = true;
        if (win::IsWindow(viewWindow_) && !AskView()) return kFormBusy;
        return 0;
      }
      case declview::WM_VIEW_HANDLE_CHANGED:
        // The old view is released before its handle is overwritten; afterwards the form knows
        // only the new one.
        if (win::IsWindow(viewWindow_)) win::SendMessage(viewWindow_, declview::CM_RELEASE, 0, 0);
        viewWindow_ = static_cast<win::HWND>(lp);
        return 0;
      case declview::WM_VIEW_CLOSED:
        // Goes through closeEvent, so a view that still exists is asked first unless a busy query
        // came before.
        close();
        return 0;
      case declview::WM_VIEW_SHOW_GUIDE:
        // No guide file is configured for the wrapped views: nothing to show.
        declview::LogData("Tfrm_DKDJWarpedCustom: 向导请求 " + std::to_string(wp));
        return 0;
      default:
        break;
    }
  } catch (const std::exception& e) {
    declview::LogText(std::string("[Tfrm_DKDJWarpedCustom.WndProc]") + e.what());
    // After an exception the message counts as handled and the base class does not see it.
    return 0;
  }
  return corvell::Tfrm_CustomEx::WndProc(hwnd, msg, wp, lp);
}

}  // namespace bridge
