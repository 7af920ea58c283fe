#pragma once
// The messages between an embedded view and the host form of another module that shows it,
// and the record of the close query. Free of Qt; the host side (the bridge's host form)
// includes it too. Everything here is in-process only: the parameters carry addresses.
#include <cstdint>
#include <string>

#include "win/window.h"

namespace declview {

// Host -> view, sent. WParam: address of a TViewSize {host width, host height}, or 0;
// LParam: the host's window handle. The view becomes a child of the host, filling it.
inline constexpr win::UINT WM_VIEW_ATTACH = 0x8301;
// View -> host, posted. LParam: the view's new window handle (its window was made anew
// while attaching); the host drops the old handle and keeps the new one.
inline constexpr win::UINT WM_VIEW_HANDLE_CHANGED = 0x8302;
// View -> host, sent. WParam: the view's close action (TCloseAction); the host closes.
inline constexpr win::UINT WM_VIEW_CLOSED = 0x8303;
// View -> host. WParam: a form of this process the host runs the step guide for.
inline constexpr win::UINT WM_VIEW_SHOW_GUIDE = 0x8304;
// Host -> view, sent. LParam: address of a TCloseQueryRec; may the view close?
inline constexpr win::UINT WM_VIEW_CLOSE_QUERY = 0x8305;
// Host -> view, sent: the host form was activated again.
inline constexpr win::UINT WM_VIEW_ACTIVATED = 0x8306;
// View -> itself, posted from its show: its first data load, once it is on screen.
inline constexpr win::UINT WM_VIEW_LOAD_DATA = 0x8307;
// Host -> view, sent: free the view (deferred, after the message was handled).
inline constexpr win::UINT CM_RELEASE = 0xB021;
// Background work -> view windows, posted, no parameters: the staff data changed.
inline constexpr win::UINT WM_STAFF_DATA_UPDATED = 0x8400;
// A form -> the records view it was opened from, sent, no parameters: a declaration was
// saved; the view reloads its current page.
inline constexpr win::UINT WM_RECORDS_RELOAD = 0x668;

// The size the host gives with WM_VIEW_ATTACH.
struct TViewSize {
  std::int32_t x = 0;  // width
  std::int32_t y = 0;  // height
};

// The close actions a view reports with WM_VIEW_CLOSED.
enum TCloseAction : std::int32_t { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

// The host allocates it (CanClose true, Msg empty), sends WM_VIEW_CLOSE_QUERY and frees it
// after the call. A view that refuses clears CanClose and may leave a reason in Msg (UTF-8).
struct TCloseQueryRec {
  bool CanClose = true;
  std::string Msg;
};

// The view module's export: the handle of a new view of the code, or -1.
inline constexpr const char* InternalViewCenterExport = "InternalViewCenter";
using TInternalViewCenter = std::intptr_t (*)(std::int32_t host, const char* viewCode, const char* params);

}  // namespace declview
