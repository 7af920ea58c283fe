#pragma once
// Window handles of Qt forms. A form's handle is registered on first use with the form's
// class name (its C++ class as Qt knows it, "Tfrm_MainFrame") and its window title as the
// caption (kept current); it goes when the form is destroyed. WM_CLOSE closes the form by
// default, activation restores, raises and activates it, DestroyWindow deletes it.
#include "win/window.h"

class QWidget;

namespace win {

// The form's handle, registered on first use (0 for nullptr). Call on the GUI thread.
HWND HandleOf(QWidget* form);
// The form of a handle of this process; nullptr for other handles.
QWidget* WidgetOf(HWND hwnd);

}  // namespace win
