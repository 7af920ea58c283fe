/*
 * Turns QTabBar's signals and mouse events into plain callbacks and ties a record pointer to each
 * sheet. The pointer travels as an integer in the tab's data, so it moves and goes with its tab.
 * Each callback is tested before it is called and may be left unset.
 */
#include "tabstrip/TabStrip.h"

#include <QMouseEvent>
#include <QVariant>

namespace corvell {

namespace {

// The lowest byte is red, so the bytes are written in reverse order: 0xFF0000 becomes "#0000ff".
// Each is padded to two digits, without which the colour would be too short for a style sheet.
QString CssColor(std::uint32_t c) {
  return QStringLiteral("#%1%2%3")
      .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

}  // namespace

TTabStrip::TTabStrip(QWidget* parent) : QTabBar(parent) {
  setTabsClosable(true);
  setExpanding(false);
  setDrawBase(false);
  setMovable(false);
  connect(this, &QTabBar::currentChanged, this, [this](int) {
    if (changeAttached_ && OnChange) OnChange();
  });
  connect(this, &QTabBar::tabCloseRequested, this, [this](int index) {
    if (OnCloseButton) OnCloseButton(index);
  });
}

int TTabStrip::AddSheet(const QString& caption, void* record, const QString& hint) {
  const int index = addTab(caption);
  setTabData(index, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
  setTabToolTip(index, hint);
  return index;
}

void* TTabStrip::Record(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return reinterpret_cast<void*>(tabData(index).value<quintptr>());
}

void TTabStrip::SetRecord(int index, void* record) {
  if (index >= 0 && index < count()) setTabData(index, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
}

int TTabStrip::IndexOfRecord(const void* record) const {
  // Sheets without a record hold a null pointer too, and the loop would return the first of them.
  if (!record) return -1;
  for (int i = 0; i < count(); ++i)
    if (Record(i) == record) return i;
  return -1;
}

void TTabStrip::SetSkinColors(std::uint32_t activeColor, std::uint32_t inactiveColor, std::uint32_t fontColor) {
  // The placeholders take inactive, active, font, unlike the parameter order. The selected rule
  // replaces only the background, so text colour and padding stay shared.
  setStyleSheet(QStringLiteral("QTabBar::tab { background: %1; color: %3; padding: 4px 10px; }"
                               "QTabBar::tab:selected { background: %2; }")
                    .arg(CssColor(inactiveColor), CssColor(activeColor), CssColor(fontColor)));
}

void TTabStrip::mouseDoubleClickEvent(QMouseEvent* event) {
  QTabBar::mouseDoubleClickEvent(event);
  // The position is not tested, so a double-click beside the sheets is reported as well.
  if (event->button() == Qt::LeftButton && OnDoubleClick) OnDoubleClick();
}

void TTabStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    const int index = tabAt(event->position().toPoint());
    // A right press on another sheet never reaches QTabBar, even with no handler set, so the
    // current sheet stays. Presses on the current sheet or beside the sheets (index -1) take the
    // usual path.
    if (index >= 0 && index != currentIndex()) {
      if (OnRightPress) OnRightPress(index);
      return;
    }
  }
  QTabBar::mousePressEvent(event);
}

}  // namespace corvell
