/*
 * Turns the base dialog white, adds the title line and manages the drop shadow from construction
 * to destruction. The base's show event leads to FormShow, which centres the dialog once and
 * activates the shadow at each showing.
 */
#include "forms/CustomedDlg.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "declview/frame.h"
#include "win/widgets.h"

namespace dunmere {

Tfrm_CustomedDlg::Tfrm_CustomedDlg(QWidget* owner) : Tfrm_DlgBase(owner) {
  setObjectName(QStringLiteral("frm_CustomedDlg"));
  setWindowTitle(QStringLiteral("frm_CustomedDlg"));
  // All panels white; the title text dark at 15, y, 20 high; a line under the title.
  for (QWidget* w : {pnlBackground, static_cast<QWidget*>(pnl_Bottom)}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
  }
  // The title panel paints its colour only when it has no picture, so the design picture must go
  // first or the white would not show.
  pnl_Titile->SetPicture(QImage());
  pnl_Titile->SetColor(Qt::white);
  pnl_Titile->layout()->setContentsMargins(15, 0, 0, 0);
  lblSysTitle->setFixedHeight(20);
  lblSysTitle->setStyleSheet(QStringLiteral("color: #333333; background: transparent;"));  // 3355443
  shp1 = new QFrame(pnlBackground);
  shp1->setObjectName(QStringLiteral("shp1"));
  shp1->setFixedHeight(1);
  shp1->setAutoFillBackground(true);
  QPalette line = shp1->palette();
  line.setColor(QPalette::Window, QColor(0xEC, 0xEE, 0xF1));  // 15855084
  shp1->setPalette(line);
  // Index 0 is the title panel, so 1 puts the line directly below it and above the stretch.
  if (auto* body = qobject_cast<QVBoxLayout*>(pnlBackground->layout())) body->insertWidget(1, shp1);
  FormCreate();
}

Tfrm_CustomedDlg::~Tfrm_CustomedDlg() { FormDestroy(); }

void Tfrm_CustomedDlg::FormCreate() { Shadow = new corvell::TFormShadow(this); }

void Tfrm_CustomedDlg::FormDestroy() {
  // Runs from the destructor while the form still exists. The pointer is cleared so that a second
  // call deletes nothing.
  delete Shadow;
  Shadow = nullptr;
}

void Tfrm_CustomedDlg::CentreOnMainForm() {
  QRect area;
  // A main window that is missing or hidden gives way to the screen's work area; without a valid
  // area the dialog stays where it is.
  if (QWidget* main = win::WidgetOf(declview::FindMainFrame()); main && main->isVisible()) area = main->frameGeometry();
  else if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) area = s->availableGeometry();
  if (!area.isValid()) return;
  QRect r = frameGeometry();
  r.moveCenter(area.center());
  move(r.topLeft());
}

void Tfrm_CustomedDlg::FormShow() {
  Tfrm_DlgBase::FormShow();
  // Later showings keep the place to which the user has moved the dialog.
  if (!centred_) {
    centred_ = true;
    CentreOnMainForm();
  }
  if (Shadow) Shadow->SetActive(true);
}

}  // namespace dunmere
