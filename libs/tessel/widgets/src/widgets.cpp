#include "tessel/widgets.h"

#include <QWidget>

namespace tessel {

bool IsEnabledControl(const QWidget* control) {
  if (!control) return false;
  // Walks the whole parent chain, past windows too (Qt's own enabled state stops
  // propagating at some boundaries, such as a child that is a window of its own).
  for (const QWidget* w = control; w; w = w->parentWidget())
    if (!w->isEnabled()) return false;
  return true;
}

}  // namespace tessel
