#pragma once
// Keeps pasted text out of a confirmation edit: the system clipboard is emptied whenever
// the edit gains or loses the focus, receives a key or a mouse press.
#include <QObject>

class QWidget;

namespace ashlow {

class TClipboardGuard : public QObject {
 public:
  // Installs one guard on the edit (a child of it, gone with it).
  static TClipboardGuard* Install(QWidget* edit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TClipboardGuard(QObject* parent) : QObject(parent) {}
};

}  // namespace ashlow
