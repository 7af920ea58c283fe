#pragma once
// The program's web-view factory on the embedded engine: views of ordinary pages, the
// in-process engine of the browse control, and the save dialog of downloads.
#include <QString>

#include <functional>

class QWidget;

namespace corvell::engine {

// Installs the factory for the browse controls (once, on the GUI thread after the
// application object exists) and the profile's download handling; the parked views are
// freed when the application quits.
void InstallWebViewFactory();

// The save dialog of a download: gets the proposed path, answers the chosen one (empty:
// the download is cancelled). Tests replace it; an empty function restores the file dialog.
using TDownloadDialog = std::function<QString(QWidget* parent, const QString& proposedPath)>;
void SetDownloadDialog(TDownloadDialog dialog);

}  // namespace corvell::engine
