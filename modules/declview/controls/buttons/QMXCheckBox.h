#pragma once
// The declaration views' check box: a QCheckBox (tri-state with AllowGrayed) that paints
// itself from five-cell picture strips, the built-in "MulSelect1" / "MulSelect2" unless
// others are given, or without pictures as a box with a tick or a filled inset; the text
// follows at IconSpace. Space toggles it on key down, Enter moves the focus on. Lives on the
// GUI thread.
#include <QCheckBox>

#include "controls/buttons/CheckControlCore.h"

namespace dunmere {

class TQMXCheckBox : public QCheckBox, public TCheckControlCore {
  Q_OBJECT

 public:
  explicit TQMXCheckBox(QWidget* parent = nullptr);
  ~TQMXCheckBox() override;
  const char* ClassName() const override { return "TQMXCheckBox"; }

  // Always 16, whatever is given.
  void SetThumbWidth(int v) override;
  TColor HookColor() const { return markColor_; }
  void SetHookColor(TColor v) { Set(markColor_, v); }
  THookStyle HookStyle() const { return hookStyle_; }
  void SetHookStyle(THookStyle v) { Set(hookStyle_, v); }

  bool Checked() const { return checkState() == Qt::Checked; }
  void SetChecked(bool v) { setChecked(v); }
  Qt::CheckState State() const { return checkState(); }
  void SetState(Qt::CheckState v) { setCheckState(v); }
  bool AllowGrayed() const { return isTristate(); }
  void SetAllowGrayed(bool v) { setTristate(v); }

  // Raised when the state changes, by the user or by code.
  corvell::TNotifyEvent OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void SpaceDown() override;
};

}  // namespace dunmere
