#pragma once
// The base form of every view a view module creates for the view centre. A view never
// shows itself as a window of its own: a host form of another module gets its window
// handle and from then on the two talk only through the messages of declview/viewprotocol.h.
// The base keeps the parameter text, becomes a child of the host on WM_VIEW_ATTACH, reports
// its closing, passes close queries, activation, its own load message and the staff-data
// message to virtual handlers, and frees itself on CM_RELEASE. GUI thread only.
#include <functional>
#include <string>
#include <string_view>

#include <QWidget>

#include "declview/frame.h"
#include "declview/viewprotocol.h"

class QCloseEvent;

// Outside any namespace: the window class of the form is the C++ class name as Qt knows
// it, "Tfrm_ViewBase".
class Tfrm_ViewBase : public QWidget {
  Q_OBJECT

 public:
  // A borderless top-level form "frm_ViewBase" of 657 by 540, not shown. When an owner is
  // given, the view is freed with it.
  explicit Tfrm_ViewBase(QWidget* owner);
  // The same, keeping the parameter text (key=value pairs separated by ";").
  Tfrm_ViewBase(QWidget* owner, std::string params);
  ~Tfrm_ViewBase() override;

  // The view's window handle, registered on first use; the view's messages are routed to
  // its window procedure.
  win::HWND Handle();

  // No host yet.
  static constexpr win::HWND kNoHostWindow = static_cast<win::HWND>(-1);
  // The host's window after WM_VIEW_ATTACH; kNoHostWindow until then.
  win::HWND HostWindow = kNoHostWindow;
  // The parameter text given to the constructor.
  std::string Params;

  // The layer keeps a widget's handle when it is given another parent. A hook run right
  // after the view was given its host as parent stands in for a layer that gives the
  // widget a new handle then (empty: none).
  using TReparentHook = std::function<void(QWidget* view)>;
  static void SetReparentHook(TReparentHook hook);

 protected:
  // Handlers of the protocol's messages that views override. The close query's default
  // leaves the record as it is, which allows closing.
  virtual void ViewCloseQuery(declview::TCloseQueryRec& rec);
  virtual void ViewActivated();
  virtual void ViewLoadData();
  virtual void StaffDataUpdated();
  // Every other message; the default is the layer's default processing (WM_CLOSE closes).
  virtual win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  // The form is closing: tells a live host with WM_VIEW_CLOSED and the action. Views that
  // set another action set it and then call the base.
  virtual void FormClose(declview::TCloseAction& action);

  void closeEvent(QCloseEvent* event) override;

 private:
  win::LRESULT Dispatch(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  void Attach(win::WPARAM wParam, win::LPARAM lParam);
  bool HostAlive() const;

  win::HWND boundHandle_ = 0;
};

namespace declview {

// The create function of a view class T (derived from Tfrm_ViewBase, constructed from
// (owner, parameter text)):
//   constexpr declview::ViewClass kHomePage{"Tfrm_HomePage", &declview::CreateView<Tfrm_HomePage>};
template <class T>
win::HWND CreateView(QWidget* owner, std::string_view params) {
  T* view = new T(owner, std::string(params));
  return view->Handle();
}

}  // namespace declview
