/*
 * Keeps one white, frameless widget as the host for views. GetFrmView creates it on first use, and
 * the provider set by InstallFrmView can also return the current pointer without creating a form.
 */
#include "hosting/frmview.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "mainwindow/mainframe.h"
#include "win/widgets.h"

namespace corvell {
namespace {

TFrmView* gFrmView = nullptr;

}  // namespace

TFrmView::TFrmView(QWidget* parent) : QWidget(parent) {
  setObjectName("ZevoFrmView");
  setWindowTitle(QString::fromUtf8("视图基类"));
  setWindowFlag(Qt::FramelessWindowHint, true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  QFont f(QStringLiteral("Noto Sans CJK SC"));
  f.setPixelSize(12);
  setFont(f);
  label_ = new QLabel(QString::fromUtf8("视图基类窗口"), this);
  label_->hide();
  if (parent) {
    // Fills its parent.
    if (!parent->layout()) {
      auto* layout = new QVBoxLayout(parent);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    parent->layout()->addWidget(this);
  }
}

win::HWND TFrmView::Handle() { return win::HandleOf(this); }

void TFrmView::ShowHost() { show(); }

void TFrmView::FreeChildForms() {
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w == label_) continue;
    try {
      delete w;
    } catch (...) {
      return;
    }
  }
}

int TFrmView::ControlCount() {
  // The hidden label counts too, so a form without views reports 1; compare two counts instead of
  // testing for 0.
  return static_cast<int>(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
}

TFrmView* GetFrmView() {
  if (!gFrmView) {
    Tfrm_MainFrame* main = MainFrame();
    gFrmView = new TFrmView(main ? main->pnl_Client : nullptr);
    // The form is destroyed together with its parent panel; without this reset the next call would
    // return a dangling pointer.
    QObject::connect(gFrmView, &QObject::destroyed, [] { gFrmView = nullptr; });
  }
  return gFrmView;
}

void InstallFrmView() {
  SetFrmViewProvider([](bool create) -> IFrmViewHost* { return create ? GetFrmView() : gFrmView; });
}

}  // namespace corvell
