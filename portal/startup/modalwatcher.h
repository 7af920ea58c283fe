#pragma once
// Keeps ModalFormCount() (startup/asyncexec.h): the application-modal windows shown now,
// progress forms (class "Tfrm_CustomProgress", any case) left out.
class QObject;

namespace corvell {

// Installs the watcher on the application (once; the program does it after creating the
// application object). Returns the filter object (owned by the application).
QObject* InstallModalFormWatcher();

}  // namespace corvell
