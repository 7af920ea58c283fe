#pragma once
// The menu bar's option classes, built on the painting model of MenuBarGraphics.h: item
// title, icon and sub-menu sign, scroll-bar parts, divider, container options and the item
// styles per state. Plain fields (marked below) are stored without a change notification.
#include <cstdint>

#include "common/SizeConstraints.h"
#include "menubar/MenuBarGraphics.h"

namespace corvell {

enum THorzScrollBarPosition { hpTop, hpBottom };
enum TVertScrollBarPosition { vpLeft, vpRight };
enum TDividerPosion { dpBegin, dpEnd };
enum TDisplayStyle { dsExpand, dsPopup };
enum TPopupPosion {
  ppUpLeft,
  ppUpRight,
  ppDownLeft,
  ppDownRight,
  ppLeftUp,
  ppLeftDown,
  ppRightUp,
  ppRightDown
};
enum TOverflowStyle { osNone, osScroll, osWrap };

// An item's title: text placement and font over a transparent graphic layer.
// Alignment left, Layout centre, WordWrap False, ShowAccelChar True, Visible True.
class TMenuTitle : public TGraphicLayer {
 public:
  TMenuTitle();
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v) { SetValue(alignment_, v); }
  // The owned font; its changes reach Changed with the font as the sender.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  // Copies colour, height (and so size), name, pitch and style; not the character set.
  void SetFont(const TFont& v) { font_.Assign(v, false); }
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout v) { SetValue(layout_, v); }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v) { SetValue(wordWrap_, v); }
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v) { SetValue(showAccelChar_, v); }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { SetValue(visible_, v); }
  void Assign(const TPersistentSet& source) override;

 private:
  TAlignment alignment_ = taLeftJustify;
  TFont font_;
  TTextLayout layout_ = tlCenter;
  bool wordWrap_ = false;
  bool showAccelChar_ = true;
  bool visible_ = true;
};

// An item's icon: Size 32, Transparent, Visible; the icon is the background picture.
class TMenuIcon : public TGraphicContainer {
 public:
  TMenuIcon();
  TPicture& IconImage() { return BackgroundImage().Picture(); }
  const TPicture& IconImage() const { return BackgroundImage().Picture(); }
  void SetIconImage(const TPicture& v) { BackgroundImage().SetPicture(v); }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { SetValue(visible_, v); }
  void Assign(const TPersistentSet& source) override;

 private:
  bool visible_ = true;
};

// The sign of an item with sub-menus: Size 8, Color clBtnFace, Border Width 1,
// Transparent, Visible.
class TSubMenuSign : public TGraphicContainer {
 public:
  TSubMenuSign();
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { SetValue(visible_, v); }
  void Assign(const TPersistentSet& source) override;

 private:
  bool visible_ = true;
};

class TSlider : public TGraphicContainer {};
class TScrollArrow : public TGraphicContainer {};

// The look of a scroll bar in one state: Color clMenuBar; a slider (clScrollBar) and two
// arrows (cl3DDkShadow), all owned.
class TBarScrollBarStyle : public TGraphicContainer {
 public:
  TBarScrollBarStyle();
  TSlider& Slider() { return slider_; }
  const TSlider& Slider() const { return slider_; }
  void SetSlider(const TSlider& v) { slider_.Assign(v); }
  TScrollArrow& FirstArrow() { return firstArrow_; }
  const TScrollArrow& FirstArrow() const { return firstArrow_; }
  void SetFirstArrow(const TScrollArrow& v) { firstArrow_.Assign(v); }
  TScrollArrow& LastArrow() { return lastArrow_; }
  const TScrollArrow& LastArrow() const { return lastArrow_; }
  void SetLastArrow(const TScrollArrow& v) { lastArrow_.Assign(v); }
  void Assign(const TPersistentSet& source) override;

 private:
  TSlider slider_;
  TScrollArrow firstArrow_;
  TScrollArrow lastArrow_;
};

// A scroll bar's options: Increment 8 (plain field), Visible False, AutoShow True,
// HideOnLoseFocus False, Float False, Size 20, four owned styles. The state picks the
// current style: 0 normal, 1 focused, 2 disabled, 3 down, any other value normal. A new bar
// is disabled; the state is set by the control without a change notification.
class TScrollBar : public TLayer {
 public:
  static constexpr int StateNormal = 0;
  static constexpr int StateFocused = 1;
  static constexpr int StateDisabled = 2;
  static constexpr int StateDown = 3;

  TScrollBar();
  int Increment() const { return increment_; }
  void SetIncrement(int v) { increment_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { SetValue(visible_, v); }
  bool AutoShow() const { return autoShow_; }
  void SetAutoShow(bool v) { SetValue(autoShow_, v); }
  bool HideOnLoseFocus() const { return hideOnLoseFocus_; }
  void SetHideOnLoseFocus(bool v) { SetValue(hideOnLoseFocus_, v); }
  bool Float() const { return float_; }
  void SetFloat(bool v) { SetValue(float_, v); }
  TBarScrollBarStyle& NormalStyle() { return normal_; }
  TBarScrollBarStyle& FocusedStyle() { return focused_; }
  TBarScrollBarStyle& DisableStyle() { return disabled_; }
  TBarScrollBarStyle& DownStyle() { return down_; }
  const TBarScrollBarStyle& NormalStyle() const { return normal_; }
  const TBarScrollBarStyle& FocusedStyle() const { return focused_; }
  const TBarScrollBarStyle& DisableStyle() const { return disabled_; }
  const TBarScrollBarStyle& DownStyle() const { return down_; }
  void SetNormalStyle(const TBarScrollBarStyle& v) { normal_.Assign(v); }
  void SetFocusedStyle(const TBarScrollBarStyle& v) { focused_.Assign(v); }
  void SetDisableStyle(const TBarScrollBarStyle& v) { disabled_.Assign(v); }
  void SetDownStyle(const TBarScrollBarStyle& v) { down_.Assign(v); }

  int State() const { return state_; }
  void SetState(int state) { state_ = state; }
  TBarScrollBarStyle& CurrentStyle();
  const TBarScrollBarStyle& CurrentStyle() const;

  void Assign(const TPersistentSet& source) override;
  // The current style drawn in R shrunk by the bar's margins.
  virtual void Draw(QPainter* canvas, const TRect& r);

 private:
  int increment_ = 8;
  bool visible_ = false;
  bool autoShow_ = true;
  bool hideOnLoseFocus_ = false;
  bool float_ = false;
  TBarScrollBarStyle normal_;
  TBarScrollBarStyle focused_;
  TBarScrollBarStyle disabled_;
  TBarScrollBarStyle down_;
  int state_ = StateDisabled;
};

// Always laid out and painted horizontally, whatever ScrollBarPosition says.
// ScrollBarPosition hpBottom (plain field), SliderMinWidth 20.
class THorzScrollBar : public TScrollBar {
 public:
  THorzScrollBarPosition ScrollBarPosition() const { return position_; }
  void SetScrollBarPosition(THorzScrollBarPosition v) { position_ = v; }
  TUISize SliderMinWidth() const { return sliderMinWidth_; }
  void SetSliderMinWidth(int64_t v) { SetSizeValue(sliderMinWidth_, v); }
  void Assign(const TPersistentSet& source) override;

 private:
  THorzScrollBarPosition position_ = hpBottom;
  TUISize sliderMinWidth_ = 20;
};

// Always laid out and painted vertically, whatever ScrollBarPosition says.
// ScrollBarPosition vpRight (plain field), SliderMinHeight 20.
class TVertScrollBar : public TScrollBar {
 public:
  TVertScrollBarPosition ScrollBarPosition() const { return position_; }
  void SetScrollBarPosition(TVertScrollBarPosition v) { position_ = v; }
  TUISize SliderMinHeight() const { return sliderMinHeight_; }
  void SetSliderMinHeight(int64_t v) { SetSizeValue(sliderMinHeight_, v); }
  void Assign(const TPersistentSet& source) override;

 private:
  TVertScrollBarPosition position_ = vpRight;
  TUISize sliderMinHeight_ = 20;
};

// The divider after (or before) an item: Size 16, Color clBtnFace, Border Width 1,
// DividerPosion dpEnd.
class TMenuDivider : public TGraphicContainer {
 public:
  TMenuDivider();
  TDividerPosion DividerPosion() const { return position_; }
  void SetDividerPosion(TDividerPosion v) { SetValue(position_, v); }
  void Assign(const TPersistentSet& source) override;

 private:
  TDividerPosion position_ = dpEnd;
};

// The options of one item collection. Width 200 and Height 100 mirror the control's size.
// Plain fields: AutoPopup (True), AutoHide (False, no effect), PopupPosion (ppRightDown),
// ClearSelectionOnHide (False), DeepCollapse (False), Hereditary (True).
class TMenuContainer : public TGraphicContainer {
 public:
  TMenuContainer();
  TMenuItemAlign ItemAlign() const { return itemAlign_; }
  void SetItemAlign(TMenuItemAlign v) { SetValue(itemAlign_, v); }
  TDisplayStyle DisplayStyle() const { return displayStyle_; }
  void SetDisplayStyle(TDisplayStyle v) { SetValue(displayStyle_, v); }
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool v) { autoPopup_ = v; }
  bool AutoHide() const { return autoHide_; }
  void SetAutoHide(bool v) { autoHide_ = v; }
  TPopupPosion PopupPosion() const { return popupPosion_; }
  void SetPopupPosion(TPopupPosion v) { popupPosion_ = v; }
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v) { SetValue(multiSelect_, v); }
  bool MultiExpand() const { return multiExpand_; }
  void SetMultiExpand(bool v) { SetValue(multiExpand_, v); }
  bool ClearSelectionOnHide() const { return clearSelectionOnHide_; }
  void SetClearSelectionOnHide(bool v) { clearSelectionOnHide_ = v; }
  bool DeepCollapse() const { return deepCollapse_; }
  void SetDeepCollapse(bool v) { deepCollapse_ = v; }
  TMenuDivider& Divider() { return divider_; }
  const TMenuDivider& Divider() const { return divider_; }
  void SetDivider(const TMenuDivider& v) { divider_.Assign(v); }
  bool Hereditary() const { return hereditary_; }
  void SetHereditary(bool v) { hereditary_ = v; }
  TOverflowStyle OverflowStyle() const { return overflowStyle_; }
  void SetOverflowStyle(TOverflowStyle v) { SetValue(overflowStyle_, v); }
  bool AutoWidth() const { return autoWidth_; }
  void SetAutoWidth(bool v) { SetValue(autoWidth_, v); }
  bool AutoHeight() const { return autoHeight_; }
  void SetAutoHeight(bool v) { SetValue(autoHeight_, v); }
  TSizeConstraints& Constraints() { return constraints_; }
  const TSizeConstraints& Constraints() const { return constraints_; }
  void SetConstraints(const TSizeConstraints& v) { constraints_.Assign(v); }
  THorzScrollBar& HorzScrollBar() { return horzScrollBar_; }
  const THorzScrollBar& HorzScrollBar() const { return horzScrollBar_; }
  void SetHorzScrollBar(const THorzScrollBar& v) { horzScrollBar_.Assign(v); }
  TVertScrollBar& VertScrollBar() { return vertScrollBar_; }
  const TVertScrollBar& VertScrollBar() const { return vertScrollBar_; }
  void SetVertScrollBar(const TVertScrollBar& v) { vertScrollBar_.Assign(v); }

  // Copies everything above except AutoHide, and everything inherited.
  void Assign(const TPersistentSet& source) override;

 private:
  TMenuItemAlign itemAlign_ = miaTop;
  TDisplayStyle displayStyle_ = dsExpand;
  bool autoPopup_ = true;
  bool autoHide_ = false;
  TPopupPosion popupPosion_ = ppRightDown;
  bool multiSelect_ = false;
  bool multiExpand_ = false;
  bool clearSelectionOnHide_ = false;
  bool deepCollapse_ = false;
  TMenuDivider divider_;
  bool hereditary_ = true;
  TOverflowStyle overflowStyle_ = osNone;
  bool autoWidth_ = true;
  bool autoHeight_ = true;
  TSizeConstraints constraints_;
  THorzScrollBar horzScrollBar_;
  TVertScrollBar vertScrollBar_;
};

// The look of an item in one state: Size 48, Color clMenuBar, GlyphLayout glGlyphLeft,
// an owned title, icon and sub-menu sign. Changes of the sub-menu sign are not reported to
// the style.
class TBarMenuStyle : public TGraphicContainer {
 public:
  TBarMenuStyle();
  TGlyphLayout GlyphLayout() const { return glyphLayout_; }
  void SetGlyphLayout(TGlyphLayout v) { SetValue(glyphLayout_, v); }
  TMenuTitle& Title() { return title_; }
  const TMenuTitle& Title() const { return title_; }
  void SetTitle(const TMenuTitle& v) { title_.Assign(v); }
  TMenuIcon& Icon() { return icon_; }
  const TMenuIcon& Icon() const { return icon_; }
  void SetIcon(const TMenuIcon& v) { icon_.Assign(v); }
  TSubMenuSign& SubMenuSign() { return subMenuSign_; }
  const TSubMenuSign& SubMenuSign() const { return subMenuSign_; }
  void SetSubMenuSign(const TSubMenuSign& v) { subMenuSign_.Assign(v); }
  void Assign(const TPersistentSet& source) override;

 private:
  TGlyphLayout glyphLayout_ = glGlyphLeft;
  TMenuTitle title_;
  TMenuIcon icon_;
  TSubMenuSign subMenuSign_;
};

// The five item styles, each with Border Width 1: normal (clMenu), disabled (clBtnFace),
// focused (clGradientInactiveCaption), selected and expanded (clGradientActiveCaption).
class TMenuStyles : public TPersistentSet {
 public:
  TMenuStyles();
  TBarMenuStyle& NormalStyle() { return normal_; }
  TBarMenuStyle& DisableStyle() { return disabled_; }
  TBarMenuStyle& FocusedStyle() { return focused_; }
  TBarMenuStyle& SelectedStyle() { return selected_; }
  TBarMenuStyle& ExpandedStyle() { return expanded_; }
  const TBarMenuStyle& NormalStyle() const { return normal_; }
  const TBarMenuStyle& DisableStyle() const { return disabled_; }
  const TBarMenuStyle& FocusedStyle() const { return focused_; }
  const TBarMenuStyle& SelectedStyle() const { return selected_; }
  const TBarMenuStyle& ExpandedStyle() const { return expanded_; }
  void SetNormalStyle(const TBarMenuStyle& v) { normal_.Assign(v); }
  void SetDisableStyle(const TBarMenuStyle& v) { disabled_.Assign(v); }
  void SetFocusedStyle(const TBarMenuStyle& v) { focused_.Assign(v); }
  void SetSelectedStyle(const TBarMenuStyle& v) { selected_.Assign(v); }
  void SetExpandedStyle(const TBarMenuStyle& v) { expanded_.Assign(v); }
  void Assign(const TPersistentSet& source) override;

 private:
  TBarMenuStyle normal_;
  TBarMenuStyle disabled_;
  TBarMenuStyle focused_;
  TBarMenuStyle selected_;
  TBarMenuStyle expanded_;
};

// The styles new items start from; Hereditary (True) is a plain field.
class TDefaultMenuStyles : public TMenuStyles {
 public:
  bool Hereditary() const { return hereditary_; }
  void SetHereditary(bool v) { hereditary_ = v; }
  void Assign(const TPersistentSet& source) override;

 private:
  bool hereditary_ = true;
};

}  // namespace corvell
