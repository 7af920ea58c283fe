/*
 * Brings a dialog to the front in two steps: showEvent posts a message to the dialog's own window,
 * and WndProc raises and activates the dialog when that message arrives. The button helpers serve
 * derived dialogs that fill the bottom bar.
 */
#include "forms/cloudfrontdialog.h"

#include <QPushButton>

#include "brantle/frame.h"
#include "forms/frmcloudagreement.h"
#include "win/widgets.h"
#include "win/window.h"

namespace corvell::cloud {

QWidget* TCloudFrontDialog::MainForm() { return win::WidgetOf(brantle::GetMainFrameHandle()); }

TCloudFrontDialog::TCloudFrontDialog(QWidget* owner) : Tfrm_CustomDlgNew(owner ? owner : MainForm()) {}

void TCloudFrontDialog::showEvent(QShowEvent* e) {
  Tfrm_CustomDlgNew::showEvent(e);
  // Posted, not sent, so the raise waits until the messages are next processed instead of running
  // inside the show event.
  win::PostMessage(Handle(), kMsgBringToFront, 0, 0);
}

win::LRESULT TCloudFrontDialog::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == kMsgBringToFront) {
    raise();
    activateWindow();
    return 0;
  }
  return Tfrm_CustomDlgNew::WndProc(hwnd, msg, wp, lp);
}

QPushButton* TCloudFrontDialog::BottomButton(const char* name, const char* text, int width, int height) {
  // The bar owns the button as its parent, but the caller still has to add it to a layout.
  auto* b = new QPushButton(QString::fromUtf8(text), pnl_bottom);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(width, height);
  return b;
}

void TCloudFrontDialog::ColourButton(QPushButton* button, unsigned back, unsigned font) {
  const QString b = QString::fromStdString(SkinColorCss(back));
  const QString f = QString::fromStdString(SkinColorCss(font));
  // Each state is listed so that hovering, pressing or disabling keeps the same two colours.
  button->setStyleSheet(QStringLiteral("QPushButton, QPushButton:hover, QPushButton:pressed, QPushButton:disabled "
                                       "{ background: %1; color: %2; border: none; }")
                            .arg(b, f));
}

}  // namespace corvell::cloud
