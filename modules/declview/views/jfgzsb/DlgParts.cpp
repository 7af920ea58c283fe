/*
 * Builds the shared frame parts of the dialogs inside the panels that Tfrm_CustomedDlg brings
 * along. The client area goes into the background panel's vertical layout, and buttons go into a
 * row on the bottom bar that the first button creates.
 */
#include "views/jfgzsb/DlgParts.h"

#include <exception>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/buttons/QMXSpeedButton.h"
#include "forms/CustomedDlg.h"
#include "views/jfgzsb/DialogLogic.h"
#include "views/ViewGuards.h"

namespace dunmere::jfgzsb {

QWidget* InstallClientArea(Tfrm_CustomedDlg& dialog) {
  auto* body = qobject_cast<QVBoxLayout*>(dialog.pnlBackground->layout());
  auto* client = new QWidget(dialog.pnlBackground);
  client->setObjectName(QStringLiteral("pnlClient"));
  // Without this the widget would not paint the white window colour set in its palette.
  client->setAutoFillBackground(true);
  QPalette pal = client->palette();
  pal.setColor(QPalette::Window, Qt::white);
  client->setPalette(pal);
  if (body) {
    // The base's stretch gives way to the client area.
    for (int i = 0; i < body->count(); ++i)
      if (body->itemAt(i)->spacerItem()) {
        // takeAt hands the item over to the caller, so it must be deleted here. It also shifts the
        // later indexes, hence the stop after the first spacer.
        delete body->takeAt(i);
        break;
      }
    // Placed directly before the bottom bar, and with stretch 1 it takes the spare height.
    body->insertWidget(body->indexOf(dialog.pnl_Bottom), client, 1);
  }
  return client;
}

TQMXSpeedButton* AddBottomButton(Tfrm_CustomedDlg& dialog, const char* name, const char* caption) {
  auto* bar = dialog.pnl_Bottom;
  auto* row = qobject_cast<QHBoxLayout*>(bar->layout());
  if (!row) {
    row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 20, 10);
    row->setSpacing(10);
    // The leading stretch pushes the buttons to the right edge; later calls find this row and
    // append to it.
    row->addStretch(1);
  }
  auto* b = new TQMXSpeedButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->SetCaption(caption);
  b->setFixedSize(100, 30);
  row->addWidget(b);
  return b;
}

// The header only forward-declares the env type, so the guard is applied here, where its
// definition is known.
void GuardDlg(IJfgzsbDlgEnv& env, const std::function<void()>& handler) {
  GuardHandler(env, handler);
}

}  // namespace dunmere::jfgzsb
