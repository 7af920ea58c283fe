#pragma once
// The bulletin window the bulletin module's exports receive: a hidden window owned by the
// main window until the bulletin view itself is built.
class QWidget;

namespace corvell {

// Creates the hidden bulletin window as a child of owner and hands its handle to the
// component manager (SetBulletinWindowProvider); 0 is passed once owner is gone.
void InstallBulletinWindow(QWidget* owner);

}  // namespace corvell
