/*
 * Checks form handles against real Qt widgets, from registration through messages to destruction.
 * The environment registered below supplies the QApplication these widgets need. No event loop
 * runs during the tests, so those that depend on posted events or deferred deletion deliver them
 * by hand.
 */
#include "win/qtestenvironment.h"
#include "win/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <thread>

namespace {

// Registered during static initialisation, so the application object exists before the first test
// body creates a widget.
const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("platform_widgets_tests");

// Carries out pending deleteLater requests at once.
void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(FormHandles, CarryTheFormsClassAndTitle) {
  QMainWindow form;
  form.setWindowTitle("门户 A");
  EXPECT_EQ(win::HandleOf(nullptr), 0u);
  const win::HWND h = win::HandleOf(&form);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(win::HandleOf(&form), h);
  EXPECT_EQ(win::WidgetOf(h), &form);
  EXPECT_EQ(win::GetClassName(h), "QMainWindow");
  EXPECT_EQ(win::GetWindowText(h), "门户 A");
  form.setWindowTitle("门户 B");
  EXPECT_EQ(win::GetWindowText(h), "门户 B");
  EXPECT_EQ(win::FindWindow("qmainwindow", "门户 B"), h);
  EXPECT_EQ(win::WidgetOf(h + 1), nullptr);
}

TEST(FormHandles, CloseAndActivateReachTheForm) {
  QDialog form;
  form.show();
  const win::HWND h = win::HandleOf(&form);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(win::SendMessage(h, win::WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(win::IsWindow(h));  // closed, not destroyed

  form.showMinimized();
  EXPECT_TRUE(win::ActivateWindow(h));
  EXPECT_FALSE(form.isMinimized());
  EXPECT_TRUE(form.isVisible());

  // From another thread the activation runs on the GUI thread.
  form.hide();
  std::atomic<bool> done{false};
  // The main thread must keep processing events until done is set. Joining straight away could
  // leave the worker waiting for an activation that never gets to run.
  std::thread worker([&] { done = win::ActivateWindow(h); });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  EXPECT_TRUE(form.isVisible());
}

TEST(FormHandles, GoWithTheFormAndDestroyWindowDeletesIt) {
  auto* form = new QMainWindow;
  const win::HWND h = win::HandleOf(form);
  delete form;
  EXPECT_FALSE(win::IsWindow(h));
  EXPECT_EQ(win::WidgetOf(h), nullptr);

  // The QPointer turns null when the form is deleted, so the test can observe a deletion it does
  // not perform itself.
  QPointer<QMainWindow> other = new QMainWindow;
  const win::HWND h2 = win::HandleOf(other);
  EXPECT_NE(h2, h);
  EXPECT_TRUE(win::DestroyWindow(h2));
  EXPECT_FALSE(win::IsWindow(h2));
  // DestroyWindow ends the handle at once, but the form lives on until its deferred deletion is
  // delivered here.
  DeleteLater();
  EXPECT_TRUE(other.isNull());
}

TEST(FormHandles, AFormHandlerGetsMessagesAndFallsBackToTheDefault) {
  QDialog form;
  form.show();
  const win::HWND h = win::HandleOf(&form);
  std::vector<win::UINT> seen;
  win::SetWindowHandler(h, [&](win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    seen.push_back(msg);
    // WM_USER is answered here with 5 and goes no further. WM_CLOSE passes on to DefWindowProc,
    // which still closes the form, so a handler that drops unknown messages would lose that
    // default.
    if (msg == win::WM_USER) return win::LRESULT{5};
    return win::DefWindowProc(hwnd, msg, wp, lp);
  });
  EXPECT_EQ(win::SendMessage(h, win::WM_USER, 0, 0), 5);
  win::SendMessage(h, win::WM_CLOSE, 0, 0);
  EXPECT_EQ(seen, (std::vector<win::UINT>{win::WM_USER, win::WM_CLOSE}));
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
