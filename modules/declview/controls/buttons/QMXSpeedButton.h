#pragma once
// The declaration views' flat, rounded command button. Its face follows ButtonKind, the
// enabled and the hot state (mouse over or focused); it shows a cell of a glyph strip in
// one of four layouts, latches in groups of buttons with the same GroupIndex on one
// parent, can pop up a menu under itself, and takes colour styles and skins whose colours
// are kept as properties. Lives on the GUI thread.
//
// Enabled: Qt's setEnabled on the button itself (or SetEnabled) is the button's own
// Enabled; a skinned button switches to its disabled skin and back on that flag alone.
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "common/Graphics.h"
#include "controls/buttons/ButtonLook.h"
#include "imagebutton/PngImageButton.h"

namespace dunmere {

using corvell::TMouseButton;
using corvell::TMouseEvent;
using corvell::TMouseMoveEvent;
using corvell::TShiftState;

// A key (Qt key code; the handler may set it to 0 to drop it) with the shift state.
using TKeyEvent = std::function<void(corvell::TObject* sender, int& key, TShiftState shift)>;

class TQMXSpeedButton : public QWidget, public corvell::TObject {
  Q_OBJECT

 public:
  explicit TQMXSpeedButton(QWidget* parent = nullptr);
  ~TQMXSpeedButton() override;
  const char* ClassName() const override { return "TQMXSpeedButton"; }

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v) { allowAllUp_ = v; }
  // UTF-8; "&x" makes x the accelerator.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view v);
  bool Down() const { return down_; }
  // Down on a grouped button first raises the other buttons of its group.
  void SetDown(bool v);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int v) { groupIndex_ = v; }
  TQMXSpeedButtonLayout Layout() const { return layout_; }
  void SetLayout(TQMXSpeedButtonLayout v);
  TQMXSpeedButtonStyle Style() const { return style_; }
  // bsModern also sets centre alignment.
  void SetStyle(TQMXSpeedButtonStyle v);
  TModalButtonKind ButtonKind() const { return kind_; }
  void SetButtonKind(TModalButtonKind v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);  // clears SkinIndex

  // Kept: stored and redrawn, the face does not paint with them.
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TColor ColorWhenDown() const { return colorWhenDown_; }
  void SetColorWhenDown(TColor v);  // clears SkinIndex
  TColor DisableFontColor() const { return disableFontColor_; }
  void SetDisableFontColor(TColor v);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);  // clears SkinIndex
  TColor BorderFocusColor() const { return borderFocusColor_; }
  void SetBorderFocusColor(TColor v);  // clears SkinIndex; redraws only while focused
  bool HasBorder() const { return hasBorder_; }
  void SetHasBorder(bool v);  // clears SkinIndex
  bool BoldFocusBorder() const { return boldFocusBorder_; }
  void SetBoldFocusBorder(bool v);
  TColor HotTrackColor() const { return hotTrackColor_; }
  void SetHotTrackColor(TColor v);  // clears SkinIndex
  TColor LightColor() const { return lightColor_; }
  void SetLightColor(TColor v);  // clears SkinIndex
  TColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(TColor v);  // clears SkinIndex

  // Reads back lcsCustom; any other style applies its row and clears SkinIndex.
  TModalColorStyle ColorStyle() const { return lcsCustom; }
  void SetColorStyle(TModalColorStyle v);
  // -1 or 0..17 (other values are ignored); 0..17 applies the row.
  TButtonSkinIndex SkinIndex() const { return skinIndex_; }
  void SetSkinIndex(TButtonSkinIndex v);

  // Changes redraw the button.
  corvell::TFont& Font() { return font_; }
  // A strip of NumGlyphs cells side by side. Setting it sets NumGlyphs to width / height
  // (0 without a picture).
  const corvell::TPicture& Glyph() const { return glyph_; }
  void SetGlyph(const corvell::TPicture& v);
  // Drawn in place of Glyph when it holds a picture (its cells by NumGlyphs).
  const corvell::TPicture& GlyphNew() const { return glyphNew_; }
  void SetGlyphNew(const corvell::TPicture& v);
  // Drawn at the right while a PopupMenu is assigned.
  const corvell::TPicture& GlyphArrow() const { return glyphArrow_; }
  void SetGlyphArrow(const corvell::TPicture& v);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int v);

  // Popped up under the button on a click; forgotten when the menu is destroyed.
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* menu);

  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool v) { setEnabled(v); }

  const std::string& ExtraTag() const { return extraTag_; }
  void SetExtraTag(std::string_view v) { extraTag_.assign(v); }

  bool Hot() const { return hot_; }
  // Takes the focus, pops up the menu, then raises OnClick.
  void Click();

  corvell::TNotifyEvent OnClick;
  corvell::TNotifyEvent OnMouseEnter;
  corvell::TNotifyEvent OnMouseExit;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Redraw();
  void MouseEnter();
  void MouseLeave();
  void ClearSkin() { skinIndex_ = NoSkin; }
  void ApplySkin(TButtonSkinIndex v);
  void UpdateShortcut();
  void OwnEnabledChanged(bool enabled);

  TAlignment alignment_ = corvell::taCenter;
  bool allowAllUp_ = false;
  std::string caption_;
  TColor color_ = 0xF48545;
  TColor colorWhenDown_ = 0xDB7435;
  TColor disableFontColor_ = 0x878787;
  bool down_ = false;
  bool flat_ = false;
  corvell::TFont font_;
  corvell::TPicture glyph_;
  corvell::TPicture glyphNew_;
  corvell::TPicture glyphArrow_;
  int groupIndex_ = 0;
  TColor borderFocusColor_ = 0xEEC477;
  bool hasBorder_ = true;
  bool boldFocusBorder_ = false;
  TColor hotTrackColor_ = 0xF48545;
  TQMXSpeedButtonLayout layout_ = blGlyphLeft;
  TColor lightColor_ = corvell::clWhite;
  int numGlyphs_ = 0;
  QPointer<QMenu> popupMenu_;
  TColor shadowColor_ = 0xBC8263;
  TQMXSpeedButtonStyle style_ = bsModern;
  bool transparent_ = false;
  TButtonSkinIndex skinIndex_ = NoSkin;
  TModalButtonKind kind_ = mbkNormal;
  std::string extraTag_;

  bool hot_ = false;
  int paintSuspended_ = 0;
  TButtonSkinIndex savedSkin_ = NoSkin;
  bool ownEnabled_ = true;
  bool pressedInside_ = false;
  int shortcutId_ = 0;
};

// A speed button with its object name (forms find their controls by name) and caption.
inline TQMXSpeedButton* NewNamedSpeedButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new TQMXSpeedButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->SetCaption(caption);
  return b;
}

}  // namespace dunmere
