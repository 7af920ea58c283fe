#pragma once
// The bulletin window the bulletin module's exports receive and the framework shows: a
// stand-in (an empty frameless window owned by the main window, hidden until shown) until the
// bulletin view itself is built.
class QWidget;

namespace corvell {

// Creates the hidden bulletin window owned by owner and installs it (SetBulletinForm of
// startup/bulletinform.h; the component manager passes its handle); it is uninstalled when
// owner frees it.
void InstallBulletinWindow(QWidget* owner);

}  // namespace corvell
