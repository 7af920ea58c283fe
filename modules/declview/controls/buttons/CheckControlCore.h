#pragma once
// What the check box and the radio button share: their published look properties, the
// hover, pressed and key states, the painting of box or ring, picture cell and text, and
// the handling of mouse, focus and keys. Each control derives from its Qt button and from
// this core and forwards its events here. Lives on the GUI thread.
#include <QColor>

#include <string>
#include <string_view>

#include "common/Graphics.h"
#include "controls/buttons/ButtonLook.h"

class QAbstractButton;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace dunmere {

class TCheckControlCore : public corvell::TObject {
 public:
  TCheckControlCore(const TCheckControlCore&) = delete;
  TCheckControlCore& operator=(const TCheckControlCore&) = delete;

  // Each setter stores a changed value and redraws.
  int IconSpace() const { return iconSpace_; }
  void SetIconSpace(int v) { Set(iconSpace_, v); }
  bool DrawFocusRect() const { return drawFocusRect_; }
  void SetDrawFocusRect(bool v) { Set(drawFocusRect_, v); }
  int ThumbWidth() const { return thumbWidth_; }
  virtual void SetThumbWidth(int v) = 0;

  // Five-cell strips (normal, focused, hovered, pressed, disabled): Glyph while unchecked,
  // CheckedGlyph while checked. Setting one copies it, marked transparent, and redraws when
  // it is the current state's picture.
  const corvell::TPicture& Glyph() const { return glyph_; }
  void SetGlyph(const corvell::TPicture& v);
  const corvell::TPicture& CheckedGlyph() const { return checkedGlyph_; }
  void SetCheckedGlyph(const corvell::TPicture& v);

  TColor DisabledColor() const { return disabledColor_; }
  void SetDisabledColor(TColor v) { Set(disabledColor_, v); }
  // Stored only: the focus colours take no part in painting.
  TColor FocusBorderColor() const { return focusBorderColor_; }
  void SetFocusBorderColor(TColor v) { Set(focusBorderColor_, v); }
  TColor FocusInnerColor() const { return focusInnerColor_; }
  void SetFocusInnerColor(TColor v) { Set(focusInnerColor_, v); }
  TColor UnFocusBorderColor() const { return unFocusBorderColor_; }
  void SetUnFocusBorderColor(TColor v) { Set(unFocusBorderColor_, v); }
  TColor UnFocusInnerColor() const { return unFocusInnerColor_; }
  void SetUnFocusInnerColor(TColor v) { Set(unFocusInnerColor_, v); }
  TColor MouseInBorderColor() const { return mouseInBorderColor_; }
  void SetMouseInBorderColor(TColor v) { Set(mouseInBorderColor_, v); }
  TColor MouseInInnerColor() const { return mouseInInnerColor_; }
  void SetMouseInInnerColor(TColor v) { Set(mouseInInnerColor_, v); }
  TColor MouseOutBorderColor() const { return mouseOutBorderColor_; }
  void SetMouseOutBorderColor(TColor v) { Set(mouseOutBorderColor_, v); }
  TColor MouseOutInnerColor() const { return mouseOutInnerColor_; }
  void SetMouseOutInnerColor(TColor v) { Set(mouseOutInnerColor_, v); }
  TColor CheckedAreaSelectColor() const { return checkedAreaSelectColor_; }
  void SetCheckedAreaSelectColor(TColor v) { Set(checkedAreaSelectColor_, v); }
  TColor CheckedAreaSelectBorderColor() const { return checkedAreaSelectBorderColor_; }
  void SetCheckedAreaSelectBorderColor(TColor v) { Set(checkedAreaSelectBorderColor_, v); }

  // A transparent control fills nothing: its parent shows through.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { Set(transparent_, v); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v) { Set(alignment_, v); }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v) { Set(wordWrap_, v); }

  // The background; with ParentColor (the default) the parent's background colour.
  // Setting Color clears ParentColor.
  TColor Color() const;
  void SetColor(TColor v);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v) { Set(parentColor_, v); }
  // "微软雅黑" 10 to begin with; changes apply at once.
  corvell::TFont& Font() { return font_; }

  // UTF-8; "&x" marks an accelerator.
  std::string Caption() const;
  void SetCaption(std::string_view v);

  const std::string& ExtraTag() const { return extraTag_; }
  void SetExtraTag(std::string_view v) { extraTag_.assign(v); }

  bool Hovered() const { return hover_; }
  bool MousePressed() const { return mousePressed_; }
  bool KeyPressed() const { return keyPressed_; }

 protected:
  enum class Kind { CheckBox, RadioButton };
  TCheckControlCore(QAbstractButton* button, Kind kind);
  ~TCheckControlCore() override;

  template <typename T>
  void Set(T& field, T v) {
    if (field == v) return;
    field = v;
    Redraw();
  }
  void Redraw();

  // The mark colour: HookColor of the check box, CheckPointColor of the radio button.
  TColor markColor_ = corvell::clNavy;
  THookStyle hookStyle_ = HS_Hook;
  int thumbWidth_ = 16;

  // Event handling shared by both controls; each answers true when the event is consumed.
  void Paint();
  void Entered();
  void Left();
  void FocusIn();
  void FocusOut();
  void MousePress(const QMouseEvent* e);
  void MouseRelease(const QMouseEvent* e);
  // Space and Enter; `toggle` is what Space does on key down, `enterAsTab` whether Enter
  // moves the focus on.
  bool KeyPress(QKeyEvent* e, bool enterAsTab);
  bool KeyRelease(QKeyEvent* e);
  virtual void SpaceDown() = 0;

  TColor unFocusBorderColor_ = corvell::clGreen;
  TAlignment alignment_ = corvell::taRightJustify;

 private:
  void ApplyFont();
  bool CheckedNow() const;
  const corvell::TPicture* CurrentPicture() const;
  void PaintBox(QPainter& p, const win::TRect& box, bool enabled, bool grayed, bool checked);
  void PaintRing(QPainter& p, const win::TRect& box, bool enabled, bool checked);

  QAbstractButton* button_;
  Kind kind_;
  int iconSpace_ = 8;
  bool drawFocusRect_ = false;
  corvell::TPicture glyph_;
  corvell::TPicture checkedGlyph_;
  TColor disabledColor_ = corvell::clGray;
  TColor focusBorderColor_ = corvell::clActiveBorder;
  TColor focusInnerColor_ = corvell::clNavy;
  TColor unFocusInnerColor_ = corvell::clActiveBorder;
  TColor mouseInBorderColor_ = corvell::clGreen;
  TColor mouseInInnerColor_ = corvell::clActiveBorder;
  TColor mouseOutBorderColor_ = corvell::clNavy;
  TColor mouseOutInnerColor_ = corvell::clWhite;
  TColor checkedAreaSelectColor_ = corvell::clSilver;
  TColor checkedAreaSelectBorderColor_ = corvell::clActiveBorder;
  bool transparent_ = false;
  bool wordWrap_ = false;
  bool parentColor_ = true;
  TColor color_ = corvell::clBtnFace;
  corvell::TFont font_;
  std::string extraTag_;

  bool hover_ = false;
  bool mousePressed_ = false;
  bool keyPressed_ = false;
  bool painting_ = false;
};

}  // namespace dunmere
