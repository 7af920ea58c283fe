/*
 * Supplies the Qt side of the start-up programs as two callbacks, so that the code calling them
 * needs no Qt of its own.
 */
#include "startup/programhooks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QString>
#include <QUrl>

#include "mainwindow/mainframe.h"
#include "startup/startupprogs.h"

namespace corvell {

void InstallStartupProgramHooks() {
  TStartupProgramHooks hooks;
  hooks.openDocument = [](const std::string& path) {
    // fromLocalFile treats the text as a path, so a "#" in a file name is not read as the start of
    // a URL fragment.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  hooks.setAppIcon = [](const std::string& file) {
    const QIcon icon(QString::fromStdString(file));
    if (icon.isNull()) return;  // a file that does not load is ignored
    // The window and the application are each tested, so a missing one is skipped without losing
    // the other.
    if (Tfrm_MainFrame* frame = MainFrame()) frame->setWindowIcon(icon);
    if (qApp) QApplication::setWindowIcon(icon);
  };
  SetStartupProgramHooks(std::move(hooks));
}

}  // namespace corvell
