// The platform manager's wait box: a small frameless window with one text, centred over
// the main window. One per process; showing it again changes the text; closing hides it.
// Its widgets live on the GUI thread; calls from other threads run there and wait.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <string_view>

#include "uiservice.h"
#include "win/process.h"
#include "win/widgets.h"
#include "win/window.h"

namespace sorrel::impl {
namespace {

constexpr const char* kMainFrameClass = "Tfrm_MainFrame";

QPointer<QFrame> g_box;    // GUI thread only
QPointer<QLabel> g_label;  // GUI thread only

QWidget* MainFrame() {
  const win::HWND frame = win::FindWindow(kMainFrameClass, nullptr);
  if (!frame || win::GetWindowProcessId(frame) != win::GetCurrentProcessId()) return nullptr;
  return win::WidgetOf(frame);
}

// Runs the procedure on the GUI thread and waits for it; nothing without a widget
// application.
template <class F>
void OnGuiThread(F&& procedure) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app)) return;
  if (QThread::currentThread() == app->thread())
    procedure();
  else
    QMetaObject::invokeMethod(app, std::forward<F>(procedure), Qt::BlockingQueuedConnection);
}

void Centre(QWidget* box) {
  box->adjustSize();
  QRect area;
  if (QWidget* frame = MainFrame(); frame && frame->isVisible())
    area = frame->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid()) box->move(area.center() - box->rect().center());
}

}  // namespace

void ShowWaitBox(std::string_view text) {
  const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  OnGuiThread([&shown] {
    if (!g_box) {
      g_box = new QFrame(MainFrame(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
      g_box->setObjectName("SorrelWaitBox");
      g_box->setAttribute(Qt::WA_DeleteOnClose, false);
      g_box->setFrameShape(QFrame::Box);
      auto* layout = new QVBoxLayout(g_box);
      layout->setContentsMargins(24, 16, 24, 16);
      g_label = new QLabel(g_box);
      g_label->setAlignment(Qt::AlignCenter);
      g_label->setWordWrap(true);
      layout->addWidget(g_label);
      g_box->setMinimumWidth(260);
    }
    g_label->setText(shown);
    Centre(g_box);
    g_box->show();
    g_box->raise();
  });
}

void CloseWaitBox() {
  OnGuiThread([] {
    if (g_box) g_box->hide();
  });
}

}  // namespace sorrel::impl
