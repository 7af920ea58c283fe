#pragma once
// Runs a dialog's entry function while the test drives the modal dialog it shows (found
// once it is visible); a dialog still open after a long wait is closed, so the entry
// returns and the test fails instead of hanging.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <functional>

namespace jfgzsb_test {

template <class TDialog>
bool RunModal(const std::function<bool()>& entry, const std::function<void(TDialog&)>& drive) {
  bool driven = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = dynamic_cast<TDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible() || driven) return;
    driven = true;
    poll.stop();
    drive(*d);
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (auto* w = QApplication::activeModalWidget()) w->close();
  });
  poll.start();
  watchdog.start(60000);
  const bool result = entry();
  EXPECT_TRUE(driven);
  return result;
}

}  // namespace jfgzsb_test
