// The balloon over Qt's tool tip.
#include "brantle/balloon.h"

#include <QRect>
#include <QToolTip>
#include <QWidget>

namespace brantle::ui {

namespace {
TBalloonState& State() {
  static TBalloonState state;
  return state;
}
}  // namespace

void ShowBalloon(QWidget* window, const std::string& text, int x, int y, int areaLeft, int areaTop, int areaRight,
                 int areaBottom, int closeMs) {
  // Returns before the record is touched, so Balloon() still describes the previous tip.
  if (!window || text.empty()) return;
  TBalloonState& s = State();
  s = TBalloonState{true, text, x, y, areaLeft, areaTop, areaRight, areaBottom, closeMs};
  // QRect's two-point constructor takes inclusive corners, hence the minus one: edges 0 and 10
  // give corners 0 and 9, a width of 10.
  const QRect area(QPoint(areaLeft, areaTop), QPoint(areaRight - 1, areaBottom - 1));
  QToolTip::showText(window->mapToGlobal(QPoint(x, y)), QString::fromStdString(text), window, area, closeMs);
}

void CloseBalloon() {
  // Clears the flag alone; the last tip's text and area stay readable.
  State().Shown = false;
  QToolTip::hideText();
}

const TBalloonState& Balloon() { return State(); }

}  // namespace brantle::ui
