/*
 * Wires the popups to the main frame in one call.
 */
#include "mainwindow/popups/popups.h"

#include <QWidget>

#include "mainwindow/formtabs.h"
#include "mainwindow/popups/browsecontrol.h"
#include "mainwindow/popups/bulletin.h"
#include "mainwindow/popups/msgdlgs.h"

namespace corvell {

void InstallPopups(QWidget* mainFrame) {
  InstallBulletinForm(mainFrame);
  // Without a frame nothing is bound here; the hook below looks the opener up only when it runs.
  if (mainFrame) GetBrowseControl(mainFrame->findChild<QWidget*>(QStringLiteral("pnlBroswer")));
  FormTabHooks().hideUrlPopup = [] { GetBrowseControl()->HidePopup(); };
  InstallMsgDlgFactories();
}

}  // namespace corvell
