#include "startup/bulletinwindow.h"

#include <QPointer>
#include <QWidget>

#include "startup/compentmgr.h"
#include "win/widgets.h"

namespace corvell {

void InstallBulletinWindow(QWidget* owner) {
  if (!owner) return;
  auto* window = new QWidget(owner);
  window->setObjectName("frm_bulletin");
  window->hide();
  QPointer<QWidget> guard(window);
  SetBulletinWindowProvider([guard]() -> win::HWND { return guard ? win::HandleOf(guard.data()) : 0; });
}

}  // namespace corvell
