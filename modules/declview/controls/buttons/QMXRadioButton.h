#pragma once
// The declaration views' radio button: a QRadioButton that paints itself from five-cell
// picture strips, the built-in "SinSelect1" / "SinSelect2" unless others are given, or
// without pictures as a ring with a dot; the text follows at IconSpace. Space checks it on
// key down, Enter moves the focus on with TabOnEnter. Lives on the GUI thread.
#include <QRadioButton>

#include "controls/buttons/CheckControlCore.h"

namespace dunmere {

class TQMXRadioButton : public QRadioButton, public TCheckControlCore {
  Q_OBJECT

 public:
  explicit TQMXRadioButton(QWidget* parent = nullptr);
  ~TQMXRadioButton() override;
  const char* ClassName() const override { return "TQMXRadioButton"; }

  // The value when above 1, else the platform's thumb width minus 4.
  void SetThumbWidth(int v) override;
  TColor CheckPointColor() const { return markColor_; }
  void SetCheckPointColor(TColor v) { Set(markColor_, v); }
  bool TabOnEnter() const { return tabOnEnter_; }
  void SetTabOnEnter(bool v) { tabOnEnter_ = v; }

  bool Checked() const { return isChecked(); }
  void SetChecked(bool v) { setChecked(v); }

  // Raised when the button becomes checked, by the user or by code.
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

 private:
  bool tabOnEnter_ = true;
};

}  // namespace dunmere
