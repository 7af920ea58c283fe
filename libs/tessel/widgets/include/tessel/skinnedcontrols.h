#pragma once
// The UI library's skinned controls that forms restyle from a skin file: a check box with
// its own box pictures, a combo box and an extended combo box with flat borders, and the
// modal speed button (normal, cancel or other kind). Each keeps its colours ($00BBGGRR)
// and paints flat with them. GUI thread only.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>

#include <string>

#include "common/Graphics.h"

namespace tessel {

using corvell::TColor;

class TTesselCheckBox : public QCheckBox {
 public:
  explicit TTesselCheckBox(QWidget* parent = nullptr);

  // The four colour slots: box frame, box face, text background and disabled colour.
  TColor FrameColor() const { return frameColor_; }
  void SetFrameColor(TColor v);
  TColor BoxColor() const { return boxColor_; }
  void SetBoxColor(TColor v);
  TColor BackColor() const { return backColor_; }
  void SetBackColor(TColor v);
  TColor DisabledColor() const { return disabledColor_; }
  void SetDisabledColor(TColor v);

  // The pictures of the box unchecked and checked (empty: drawn by colour).
  const QImage& NormalPicture() const { return normalPicture_; }
  void SetNormalPicture(const QImage& v) { normalPicture_ = v; }
  const QImage& CheckedPicture() const { return checkedPicture_; }
  void SetCheckedPicture(const QImage& v) { checkedPicture_ = v; }
  // Repaints with the current colours and pictures.
  void Refresh() { update(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  TColor frameColor_ = 0x808080;
  TColor boxColor_ = corvell::clWhite;
  TColor backColor_ = corvell::clWhite;
  TColor disabledColor_ = 0xB4B4B4;
  QImage normalPicture_;
  QImage checkedPicture_;
};

class TTesselComboBox : public QComboBox {
 public:
  explicit TTesselComboBox(QWidget* parent = nullptr);

  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TColor DisabledColor() const { return disabledColor_; }
  void SetDisabledColor(TColor v);
  TColor OuterBackColor() const { return outerBackColor_; }
  void SetOuterBackColor(TColor v);
  TColor SelectedButtonColor() const { return selectedButtonColor_; }
  void SetSelectedButtonColor(TColor v);
  TColor UnselectedButtonColor() const { return unselectedButtonColor_; }
  void SetUnselectedButtonColor(TColor v);
  TColor SelectedBorderColor() const { return selectedBorderColor_; }
  void SetSelectedBorderColor(TColor v);
  TColor UnselectedBorderColor() const { return unselectedBorderColor_; }
  void SetUnselectedBorderColor(TColor v);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  // The frame colour now (hot, focused or neither) and the face colour when disabled.
  virtual TColor CurrentBorderColor() const;
  virtual TColor DisabledFaceColor() const { return disabledColor_; }
  bool hot_ = false;

 private:
  TColor color_ = corvell::clWhite;
  TColor disabledColor_ = 0xF0F0F0;
  TColor outerBackColor_ = corvell::clWhite;
  TColor selectedButtonColor_ = corvell::clWhite;
  TColor unselectedButtonColor_ = corvell::clWhite;
  TColor selectedBorderColor_ = 0xD77800;
  TColor unselectedBorderColor_ = 0xB4B4B4;
};

// The extended combo box: the same scheme plus a disabled background and a border colour
// while it has the focus.
class TTesselComboBoxEx : public TTesselComboBox {
 public:
  explicit TTesselComboBoxEx(QWidget* parent = nullptr);

  TColor DisabledBackColor() const { return disabledBackColor_; }
  void SetDisabledBackColor(TColor v);
  TColor FocusBorderColor() const { return focusBorderColor_; }
  void SetFocusBorderColor(TColor v);

 protected:
  TColor CurrentBorderColor() const override;
  TColor DisabledFaceColor() const override { return disabledBackColor_; }

 private:
  TColor disabledBackColor_ = 0xF0F0F0;
  TColor focusBorderColor_ = 0xD77800;
};

enum class TModalButtonKind { Normal, Cancel, Other };

class TModalSpeedButton : public QAbstractButton {
 public:
  explicit TModalSpeedButton(QWidget* parent = nullptr);

  TModalButtonKind Kind() const { return kind_; }
  void SetKind(TModalButtonKind v);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TColor ColorWhenDown() const { return colorWhenDown_; }
  void SetColorWhenDown(TColor v);
  TColor HotTrackColor() const { return hotTrackColor_; }
  void SetHotTrackColor(TColor v);
  TColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(TColor v);
  // The second colour setting (the face's colour at the bottom edge).
  TColor SecondColor() const { return secondColor_; }
  void SetSecondColor(TColor v);
  TColor DisableFontColor() const { return disableFontColor_; }
  void SetDisableFontColor(TColor v);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor v);
  bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
  void SetTabStop(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus); }
  // The colour style a form's skin gives the button (an index of the package's colour
  // styles, 5 the first ultra-flat one); stored only, the face keeps its own colours.
  int ColorStyle() const { return colorStyle_; }
  void SetColorStyle(int v) { colorStyle_ = v; }

  QSize sizeHint() const override { return {75, 25}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  TModalButtonKind kind_ = TModalButtonKind::Normal;
  TColor color_ = 0xD77800;
  TColor colorWhenDown_ = 0xA05A00;
  TColor hotTrackColor_ = 0xE88C1E;
  TColor shadowColor_ = 0x808080;
  TColor secondColor_ = 0xD77800;
  TColor disableFontColor_ = 0x878787;
  TColor fontColor_ = corvell::clWhite;
  int colorStyle_ = 0;
  bool hot_ = false;
};

}  // namespace tessel
