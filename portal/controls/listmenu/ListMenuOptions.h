#pragma once
// The look of the list menu: a tree of small option objects (margins, sizes, rounded
// corners, caption and picture settings, borders, filled and gradient backgrounds, one style
// per item state, divider and scroll-bar looks), how a change anywhere in the tree reaches
// its top, how options are copied, and the drawing the options provide: the border, the
// container background and the placement of a picture in a rectangle.
//
// Change model. Every setter stores the value and calls Changed only when it differs.
// Changed raises OnChange (with the object itself as the sender) while the update counter
// is 0 or less; BeginUpdate raises the counter, EndUpdate lowers it and calls Changed, so
// the changes between them end in one event. Each owned child option object, font and
// picture has its change event bound to its owner's Changed, so a change anywhere reaches
// the top object. Object-valued setters copy the given object into the owned one (Assign)
// and never take ownership; owned objects are never replaced.
//
// Assign copies from an object of the same class or of a class derived from it, level by
// level, inside BeginUpdate/EndUpdate of the target: one change event at the end. Between
// objects with no option class in common below TOptions nothing is copied and nothing is
// reported.
//
// Rectangles are (Left, Top, Right, Bottom) with Right and Bottom exclusive. A canvas is a
// QPainter on an image or a widget; a null canvas draws nothing. Drawing leaves the
// painter's state (pen, brush, clip) as it found it, also when it fails.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/Graphics.h"
#include "common/ChangeNotifier.h"
#include "common/UITypes.h"
#include "win/geometry.h"

class QObject;
class QPainter;

namespace corvell {

using win::TRect;

class TImageList;
class TNotificationComponent;

// ---- Enumerations ----
enum TRound { rdLeftTop, rdTopRight, rdLeftBottom, rdRightBottom };
using TRounds = TSet<TRound>;
inline constexpr TRounds AllRounds{rdLeftTop, rdTopRight, rdLeftBottom, rdRightBottom};

enum TShowStyle { ssPopup, ssPanel };
enum TPopupWay { pwFocus, pwClick };
// TMenuItemAlign (miaTop, miaBottom, miaLeft, miaRight) and TGlyphLayout (glGlyphLeft,
// glGlyphRight, glGlyphTop, glGlyphBottom) come from common/UITypes.h.
enum TScrollBarType { stSlider, stSideButton, stSpinButton };
enum TSpinButtonPosition { spFirst, spLast };
enum TSliderPosition { spLeft, spRight, spTop, spBottom };

// The directions of PaintGradient (see there for the shape of each).
enum TGradientDirection {
  gdDiagonalUp,
  gdDiagonalDown,
  gdHorizontalEnd,
  gdHorizontalCenter,
  gdHorizontalBox,
  gdVerticalEnd,
  gdVerticalCenter,
  gdVerticalBox,
  gdSquareBox,
  gdBigSquareBox
};

// The error of the list menu (a plain exception with a message).
class ETavrinMenuError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- Change notification ----
class TOptions : public TChangeNotifier {
 public:
  TOptions() = default;
  ~TOptions() override = default;

  // Raises OnChange(this) when the update counter is 0 or less.
  virtual void Changed() { Notify(this); }
  // Lowers the counter and calls Changed.
  void EndUpdate() override;

  // Copies source into this object (see the top of this header). TOptions itself copies
  // nothing.
  virtual void Assign(const TOptions& source);

 protected:
  template <typename T>
  void SetValue(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Changed();
  }
  void SetSizeValue(TUISize& field, int64_t value) { SetValue(field, UISize(value)); }
  // Binds an owned child's change event to this object's Changed.
  void Bind(TOptions& child);
};

// ---- Margins ----
// Left, Top, Right, Bottom: 0. A negative value is stored as 0.
class TMargins : public TOptions {
 public:
  TUISize Left() const { return left_; }
  TUISize Top() const { return top_; }
  TUISize Right() const { return right_; }
  TUISize Bottom() const { return bottom_; }
  void SetLeft(int64_t v) { SetSizeValue(left_, v); }
  void SetTop(int64_t v) { SetSizeValue(top_, v); }
  void SetRight(int64_t v) { SetSizeValue(right_, v); }
  void SetBottom(int64_t v) { SetSizeValue(bottom_, v); }
  void Assign(const TOptions& source) override;

 private:
  TUISize left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

class TPadding : public TMargins {};

// ---- Containers ----
// Width, Height and Size 32 and owned Margins. Every option class derived from it carries
// all four; the classes differ in which of them their users read.
class TContainerOptions : public TOptions {
 public:
  TContainerOptions();
  TUISize Width() const { return width_; }
  TUISize Height() const { return height_; }
  TUISize Size() const { return size_; }
  void SetWidth(int64_t v) { SetSizeValue(width_, v); }
  void SetHeight(int64_t v) { SetSizeValue(height_, v); }
  void SetSize(int64_t v) { SetSizeValue(size_, v); }
  TMargins& Margins() { return margins_; }
  const TMargins& Margins() const { return margins_; }
  void SetMargins(const TMargins& v) { margins_.Assign(v); }
  // Width, height, size and margins.
  void Assign(const TOptions& source) override;

 private:
  TUISize width_ = 32, height_ = 32, size_ = 32;
  TMargins margins_;
};

// The corner ellipse: Width 0, Height 0, Rounds all four. The corners are round when
// width, height and rounds are all set (IsRound); the rounding then applies to all four
// corners of the round rectangle.
class TRoundOptions : public TOptions {
 public:
  TUISize Width() const { return width_; }
  TUISize Height() const { return height_; }
  TRounds Rounds() const { return rounds_; }
  void SetWidth(int64_t v) { SetSizeValue(width_, v); }
  void SetHeight(int64_t v) { SetSizeValue(height_, v); }
  void SetRounds(TRounds v) { SetValue(rounds_, v); }
  bool IsRound() const { return width_ > 0 && height_ > 0 && !rounds_.Empty(); }
  void Assign(const TOptions& source) override;

 private:
  TUISize width_ = 0, height_ = 0;
  TRounds rounds_ = AllRounds;
};

// Alignment left-justified, Font (owned), Layout centre, WordWrap False, ShowAccelChar True.
class TCaptionOptions : public TContainerOptions {
 public:
  TCaptionOptions();
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v) { SetValue(alignment_, v); }
  // The owned font; its changes reach Changed.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  // Copies colour, height (and so size), name, pitch and style.
  void SetFont(const TFont& v) { font_.Assign(v, false); }
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout v) { SetValue(layout_, v); }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v) { SetValue(wordWrap_, v); }
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v) { SetValue(showAccelChar_, v); }
  // Alignment, font, layout and the container fields; not WordWrap nor ShowAccelChar.
  void Assign(const TOptions& source) override;

 private:
  TAlignment alignment_ = taLeftJustify;
  TFont font_;
  TTextLayout layout_ = tlCenter;
  bool wordWrap_ = false;
  bool showAccelChar_ = true;
};

// A picture and how it is placed: AutoSize False, seNone, reNone, haLeft, vaTop,
// Transparent True (stored; the picture draws with its own transparency), the owned
// Picture and the mark that the picture has been changed (False).
//
// AutoSize set to True while the picture is not empty sets Width and Height to the
// picture's size. A change of the picture sets the mark and, with AutoSize and a non-empty
// picture, the size; then it reports one change.
class TPictureOptions : public TContainerOptions {
 public:
  TPictureOptions();
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TStretchEffect StretchEffect() const { return stretch_; }
  void SetStretchEffect(TStretchEffect v) { SetValue(stretch_, v); }
  TRepeatEffect RepeatEffect() const { return repeat_; }
  void SetRepeatEffect(TRepeatEffect v) { SetValue(repeat_, v); }
  THorzAlign HorzAlign() const { return horzAlign_; }
  void SetHorzAlign(THorzAlign v) { SetValue(horzAlign_, v); }
  TVertAlign VertAlign() const { return vertAlign_; }
  void SetVertAlign(TVertAlign v) { SetValue(vertAlign_, v); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { SetValue(transparent_, v); }
  // The owned picture; its changes reach PictureChanged.
  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }
  void SetPicture(const TPicture& v) { picture_.Assign(v); }
  // True once the picture has been changed, also when it was cleared again.
  bool IsPictureChanged() const { return pictureChanged_; }
  // Auto size, both effects, both alignments, transparency and the container fields; the
  // picture (and its mark) is not copied.
  void Assign(const TOptions& source) override;

 private:
  void PictureChanged();
  void ApplyAutoSize();
  bool autoSize_ = false;
  TStretchEffect stretch_ = seNone;
  TRepeatEffect repeat_ = reNone;
  THorzAlign horzAlign_ = haLeft;
  TVertAlign vertAlign_ = vaTop;
  bool transparent_ = true;
  TPicture picture_;
  bool pictureChanged_ = false;
};

// An item's icon: ImageIndex -1, Visible True, and the picture fields.
class TIconOptions : public TPictureOptions {
 public:
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v) { SetValue(imageIndex_, v); }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { SetValue(visible_, v); }
  void Assign(const TOptions& source) override;

 private:
  int imageIndex_ = -1;
  bool visible_ = true;
};

class TBackgroundImage : public TPictureOptions {};

// ---- Border ----
// BorderSides all four, Width 0, Color clInactiveBorder.
class TBorderOptions : public TOptions {
 public:
  TSides BorderSides() const { return sides_; }
  void SetBorderSides(TSides v) { SetValue(sides_, v); }
  TUISize Width() const { return width_; }
  void SetWidth(int64_t v) { SetSizeValue(width_, v); }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { SetValue(color_, v); }
  void Assign(const TOptions& source) override;

  // R shrunk by Width on each side in BorderSides, no edge passing the opposite one; an
  // empty R is returned unchanged.
  virtual TRect InnerRect(const TRect& r) const;
  // Draws the border and returns the inner rectangle. Nothing is drawn (and R returned)
  // for Width 0, no side or an empty R; without a canvas nothing is drawn and InnerRect
  // is returned. The strips: Color filled over the top, bottom, left and right bands of
  // the sides set, each across R's full length. With round options that are IsRound, the
  // canvas is first clipped to the round rectangle of R (corner ellipse Width x Height of
  // the round options) intersected with its clip, the strips are drawn, and then for each
  // corner whose two sides are both set the quarter of the corner ellipse is stroked with
  // a solid pen 2 x Width wide (its inner half lies inside the clip and rounds the
  // border); the clip is restored afterwards, also when drawing fails.
  virtual TRect PaintTo(QPainter* canvas, const TRect& r, const TRoundOptions* round) const;

 private:
  TSides sides_ = AllSides;
  TUISize width_ = 0;
  TColor color_ = clInactiveBorder;
};

// ---- Graphic containers ----
// Color clWindow, GradientColorStart clWhite, GradientColorStop clBtnFace,
// GradientDirection gdHorizontalEnd, UseGradients False, Transparent False, and owned
// RoundOptions, BorderOptions and BackgroundOptions.
class TGraphicContainerOptions : public TContainerOptions {
 public:
  TGraphicContainerOptions();
  TColor Color() const { return color_; }
  void SetColor(TColor v) { SetValue(color_, v); }
  TColor GradientColorStart() const { return gradientStart_; }
  void SetGradientColorStart(TColor v) { SetValue(gradientStart_, v); }
  TColor GradientColorStop() const { return gradientStop_; }
  void SetGradientColorStop(TColor v) { SetValue(gradientStop_, v); }
  TGradientDirection GradientDirection() const { return direction_; }
  void SetGradientDirection(TGradientDirection v) { SetValue(direction_, v); }
  bool UseGradients() const { return useGradients_; }
  void SetUseGradients(bool v) { SetValue(useGradients_, v); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { SetValue(transparent_, v); }
  TRoundOptions& RoundOptions() { return round_; }
  const TRoundOptions& RoundOptions() const { return round_; }
  void SetRoundOptions(const TRoundOptions& v) { round_.Assign(v); }
  TBorderOptions& BorderOptions() { return border_; }
  const TBorderOptions& BorderOptions() const { return border_; }
  void SetBorderOptions(const TBorderOptions& v) { border_.Assign(v); }
  TBackgroundImage& BackgroundOptions() { return background_; }
  const TBackgroundImage& BackgroundOptions() const { return background_; }
  void SetBackgroundOptions(const TBackgroundImage& v) { background_.Assign(v); }
  void Assign(const TOptions& source) override;

  // Draws the container into R: background (Color or the gradient, unless Transparent),
  // the picture and, with paintBorder, the border. The picture is the given one when it is
  // not empty, else the background image's; it is placed in the rectangle inside the
  // border with the background image's alignments and effects (PlacePicture).
  // Without gradients and without a picture: the square border (or only its inner
  // rectangle without paintBorder); unless Transparent, the inner rectangle filled with
  // Color, as a round rectangle with the round width and height when the corners are round.
  // Otherwise: with round corners the canvas is clipped to the round rectangle of R and
  // the border is painted last with the round options (the clip restored first, also when
  // drawing fails); without, the square border is painted first.
  virtual void PaintTo(QPainter* canvas, const TRect& r, const TPicture* picture,
                       bool paintBorder) const;

 private:
  TColor color_ = clWindow;
  TColor gradientStart_ = clWhite;
  TColor gradientStop_ = clBtnFace;
  TGradientDirection direction_ = gdHorizontalEnd;
  bool useGradients_ = false;
  bool transparent_ = false;
  TRoundOptions round_;
  TBorderOptions border_;
  TBackgroundImage background_;
};

// The container of a list: MinWidth 0, MinHeight 0, AutoWidth True, AutoHeight True and
// an owned Padding.
class TMenuContainerOptions : public TGraphicContainerOptions {
 public:
  TMenuContainerOptions();
  TUISize MinWidth() const { return minWidth_; }
  TUISize MinHeight() const { return minHeight_; }
  void SetMinWidth(int64_t v) { SetSizeValue(minWidth_, v); }
  void SetMinHeight(int64_t v) { SetSizeValue(minHeight_, v); }
  bool AutoWidth() const { return autoWidth_; }
  void SetAutoWidth(bool v) { SetValue(autoWidth_, v); }
  bool AutoHeight() const { return autoHeight_; }
  void SetAutoHeight(bool v) { SetValue(autoHeight_, v); }
  TPadding& Padding() { return padding_; }
  const TPadding& Padding() const { return padding_; }
  void SetPadding(const TPadding& v) { padding_.Assign(v); }
  void Assign(const TOptions& source) override;

 private:
  TUISize minWidth_ = 0, minHeight_ = 0;
  bool autoWidth_ = true;
  bool autoHeight_ = true;
  TPadding padding_;
};

// The look of an item in one state: the graphic container fields and owned CaptionOptions
// and IconOptions.
class TMenuStyle : public TGraphicContainerOptions {
 public:
  TMenuStyle();
  TCaptionOptions& CaptionOptions() { return caption_; }
  const TCaptionOptions& CaptionOptions() const { return caption_; }
  void SetCaptionOptions(const TCaptionOptions& v) { caption_.Assign(v); }
  TIconOptions& IconOptions() { return icon_; }
  const TIconOptions& IconOptions() const { return icon_; }
  void SetIconOptions(const TIconOptions& v) { icon_.Assign(v); }
  void Assign(const TOptions& source) override;

 private:
  TCaptionOptions caption_;
  TIconOptions icon_;
};

// The four item styles, owned.
class TStyles : public TOptions {
 public:
  TStyles();
  TMenuStyle& NormalStyle() { return normal_; }
  TMenuStyle& DisableStyle() { return disabled_; }
  TMenuStyle& FocusedStyle() { return focused_; }
  TMenuStyle& SelectedStyle() { return selected_; }
  const TMenuStyle& NormalStyle() const { return normal_; }
  const TMenuStyle& DisableStyle() const { return disabled_; }
  const TMenuStyle& FocusedStyle() const { return focused_; }
  const TMenuStyle& SelectedStyle() const { return selected_; }
  void SetNormalStyle(const TMenuStyle& v) { normal_.Assign(v); }
  void SetDisableStyle(const TMenuStyle& v) { disabled_.Assign(v); }
  void SetFocusedStyle(const TMenuStyle& v) { focused_.Assign(v); }
  void SetSelectedStyle(const TMenuStyle& v) { selected_.Assign(v); }
  // The style of an item state: 0 normal, 1 disabled, 2 focused, 3 selected; any other
  // value gives the normal style.
  TMenuStyle& StyleOf(int state);
  const TMenuStyle& StyleOf(int state) const;
  void Assign(const TOptions& source) override;

 private:
  TMenuStyle normal_;
  TMenuStyle disabled_;
  TMenuStyle focused_;
  TMenuStyle selected_;
};

// The look of a divider: the graphic container fields (Size 32).
class TDividerOptions : public TGraphicContainerOptions {};

// The options of one menu collection: ShowStyle ssPanel, PopupWay pwClick, Align miaTop,
// an owned Padding, GlyphLayout glGlyphLeft, owned ContainerOptions, Styles and
// DividerOptions, Hereditary True (stored without a change event), Wrapable False, Images
// none, Size 32.
//
// Images is not owned. A change of the image list is a change of the options; when the
// image list is destroyed, Images becomes none (a change as well).
class TMenuOptions : public TContainerOptions {
 public:
  TMenuOptions();
  ~TMenuOptions() override;
  TShowStyle ShowStyle() const { return showStyle_; }
  void SetShowStyle(TShowStyle v) { SetValue(showStyle_, v); }
  TPopupWay PopupWay() const { return popupWay_; }
  void SetPopupWay(TPopupWay v) { SetValue(popupWay_, v); }
  TMenuItemAlign Align() const { return align_; }
  void SetAlign(TMenuItemAlign v) { SetValue(align_, v); }
  TPadding& Padding() { return padding_; }
  const TPadding& Padding() const { return padding_; }
  void SetPadding(const TPadding& v) { padding_.Assign(v); }
  TGlyphLayout GlyphLayout() const { return glyphLayout_; }
  void SetGlyphLayout(TGlyphLayout v) { SetValue(glyphLayout_, v); }
  TMenuContainerOptions& ContainerOptions() { return container_; }
  const TMenuContainerOptions& ContainerOptions() const { return container_; }
  void SetContainerOptions(const TMenuContainerOptions& v) { container_.Assign(v); }
  TStyles& Styles() { return styles_; }
  const TStyles& Styles() const { return styles_; }
  void SetStyles(const TStyles& v) { styles_.Assign(v); }
  TDividerOptions& DividerOptions() { return divider_; }
  const TDividerOptions& DividerOptions() const { return divider_; }
  void SetDividerOptions(const TDividerOptions& v) { divider_.Assign(v); }
  bool Hereditary() const { return hereditary_; }
  void SetHereditary(bool v) { hereditary_ = v; }
  bool Wrapable() const { return wrapable_; }
  void SetWrapable(bool v) { SetValue(wrapable_, v); }
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* list);
  // Popup way, show style, align, padding, images, glyph layout, container options,
  // divider options, styles, hereditary, wrapable and the container fields.
  void Assign(const TOptions& source) override;

 private:
  void ImageListDestroyed(QObject* object);
  TShowStyle showStyle_ = ssPanel;
  TPopupWay popupWay_ = pwClick;
  TMenuItemAlign align_ = miaTop;
  TPadding padding_;
  TGlyphLayout glyphLayout_ = glGlyphLeft;
  TMenuContainerOptions container_;
  TStyles styles_;
  TDividerOptions divider_;
  bool hereditary_ = true;
  bool wrapable_ = false;
  TImageList* images_ = nullptr;
  QObject* imagesObject_ = nullptr;  // the same object, compared when it is destroyed
  int imagesLink_ = 0;
  std::unique_ptr<TNotificationComponent> notifier_;
};

// ---- Scroll bar ----
class TScrollButtonOptions : public TGraphicContainerOptions {};
class TScrollBarSliderOptions : public TGraphicContainerOptions {};

// The look of a scroll bar in one state: the graphic container fields and owned
// SliderOptions, FirstScrollButton and LastScrollButton.
class TScrollBarStyle : public TGraphicContainerOptions {
 public:
  TScrollBarStyle();
  TScrollBarSliderOptions& SliderOptions() { return slider_; }
  const TScrollBarSliderOptions& SliderOptions() const { return slider_; }
  void SetSliderOptions(const TScrollBarSliderOptions& v) { slider_.Assign(v); }
  TScrollButtonOptions& FirstScrollButton() { return first_; }
  const TScrollButtonOptions& FirstScrollButton() const { return first_; }
  void SetFirstScrollButton(const TScrollButtonOptions& v) { first_.Assign(v); }
  TScrollButtonOptions& LastScrollButton() { return last_; }
  const TScrollButtonOptions& LastScrollButton() const { return last_; }
  void SetLastScrollButton(const TScrollButtonOptions& v) { last_.Assign(v); }
  // Slider and both buttons by content, and the graphic container fields.
  void Assign(const TOptions& source) override;

 private:
  TScrollBarSliderOptions slider_;
  TScrollButtonOptions first_;
  TScrollButtonOptions last_;
};

// A scroll bar's options: stSpinButton, spRight, spLast, Increment 8, Tracking True,
// Visible False, AutoShow False, HiddenOnLosefocus False, Size 20, owned SliderMargins
// and ArrowMargins, SliderMinSize 20, ArrowSize 20, and four owned styles whose changes
// are not reported to the options. The state (not a published value, no change event)
// picks the current style: 0 normal, 1 focused, 2 disabled, 3 down, any other normal.
class TScrollBarOptions : public TContainerOptions {
 public:
  static constexpr int StateNormal = 0;
  static constexpr int StateFocused = 1;
  static constexpr int StateDisabled = 2;
  static constexpr int StateDown = 3;

  TScrollBarOptions();
  TScrollBarType ScrollBarType() const { return type_; }
  void SetScrollBarType(TScrollBarType v) { SetValue(type_, v); }
  TSliderPosition SliderPosition() const { return sliderPosition_; }
  void SetSliderPosition(TSliderPosition v) { SetValue(sliderPosition_, v); }
  TSpinButtonPosition SpinButtonPosition() const { return spinPosition_; }
  void SetSpinButtonPosition(TSpinButtonPosition v) { SetValue(spinPosition_, v); }
  int Increment() const { return increment_; }
  void SetIncrement(int v) { SetValue(increment_, v); }
  bool Tracking() const { return tracking_; }
  void SetTracking(bool v) { SetValue(tracking_, v); }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { SetValue(visible_, v); }
  bool AutoShow() const { return autoShow_; }
  void SetAutoShow(bool v) { SetValue(autoShow_, v); }
  bool HiddenOnLosefocus() const { return hiddenOnLosefocus_; }
  void SetHiddenOnLosefocus(bool v) { SetValue(hiddenOnLosefocus_, v); }
  TScrollBarStyle& NormalStyle() { return normal_; }
  TScrollBarStyle& FocusedStyle() { return focused_; }
  TScrollBarStyle& DisableStyle() { return disabled_; }
  TScrollBarStyle& DownStyle() { return down_; }
  const TScrollBarStyle& NormalStyle() const { return normal_; }
  const TScrollBarStyle& FocusedStyle() const { return focused_; }
  const TScrollBarStyle& DisableStyle() const { return disabled_; }
  const TScrollBarStyle& DownStyle() const { return down_; }
  void SetNormalStyle(const TScrollBarStyle& v) { normal_.Assign(v); }
  void SetFocusedStyle(const TScrollBarStyle& v) { focused_.Assign(v); }
  void SetDisableStyle(const TScrollBarStyle& v) { disabled_.Assign(v); }
  void SetDownStyle(const TScrollBarStyle& v) { down_.Assign(v); }
  TMargins& SliderMargins() { return sliderMargins_; }
  const TMargins& SliderMargins() const { return sliderMargins_; }
  void SetSliderMargins(const TMargins& v) { sliderMargins_.Assign(v); }
  TUISize SliderMinSize() const { return sliderMinSize_; }
  void SetSliderMinSize(int64_t v) { SetSizeValue(sliderMinSize_, v); }
  TMargins& ArrowMargins() { return arrowMargins_; }
  const TMargins& ArrowMargins() const { return arrowMargins_; }
  void SetArrowMargins(const TMargins& v) { arrowMargins_.Assign(v); }
  TUISize ArrowSize() const { return arrowSize_; }
  void SetArrowSize(int64_t v) { SetSizeValue(arrowSize_, v); }

  int State() const { return state_; }
  void SetState(int state) { state_ = state; }
  TScrollBarStyle& CurrentStyle();
  const TScrollBarStyle& CurrentStyle() const;

  // Everything above except AutoShow, HiddenOnLosefocus and the state.
  void Assign(const TOptions& source) override;

 private:
  TScrollBarType type_ = stSpinButton;
  TSliderPosition sliderPosition_ = spRight;
  TSpinButtonPosition spinPosition_ = spLast;
  int increment_ = 8;
  bool tracking_ = true;
  bool visible_ = false;
  bool autoShow_ = false;
  bool hiddenOnLosefocus_ = false;
  TScrollBarStyle normal_;
  TScrollBarStyle focused_;
  TScrollBarStyle disabled_;
  TScrollBarStyle down_;
  TMargins sliderMargins_;
  TUISize sliderMinSize_ = 20;
  TMargins arrowMargins_;
  TUISize arrowSize_ = 20;
  int state_ = StateNormal;
};

// ---- Drawing ----

// Fills R with a gradient from start to stop. Every pixel gets the colour
// start + (stop - start) x t, rounded, for a t from 0 to 1 that depends on the direction
// (w, h: R's width and height; x, y: the pixel's column and row inside R):
//   gdHorizontalEnd     t = x / (w - 1): start in the first column, stop in the last.
//   gdVerticalEnd       t = y / (h - 1): start in the top row, stop in the bottom row.
//   gdHorizontalCenter  start in the first and last columns, stop in the middle column(s).
//   gdVerticalCenter    start in the top and bottom rows, stop in the middle row(s).
//   gdDiagonalDown      the mean of the two End values: start at the top-left corner,
//                       stop at the bottom-right one.
//   gdDiagonalUp        the same from the bottom-left corner to the top-right one.
//   gdSquareBox         concentric rectangles shaped like R: t is the smaller of the two
//                       Center values, so start runs along all four edges and the stop
//                       colour is reached in the middle.
//   gdBigSquareBox      concentric squares around R's centre: t = 1 - m / M, m the larger
//                       of the pixel's horizontal and vertical distances from the centre,
//                       M the larger of R's half width and half height.
//   gdHorizontalBox     rectangles at an even distance d (in pixels) from the nearest
//                       edge, measured against half the height: t = min(1, d / ((h - 1) /
//                       2)); a wide R shows a bar of the stop colour along its middle.
//   gdVerticalBox       the same against half the width: t = min(1, d / ((w - 1) / 2)); a
//                       tall R shows an upright bar of the stop colour.
// A length of one pixel counts as t = 0 along it. Nothing is drawn without a canvas or
// for an empty R.
void PaintGradient(QPainter* canvas, const TRect& r, TGradientDirection direction,
                   TColor start, TColor stop);

// Places a picture in R (nothing for a missing or empty picture or an empty R). The
// horizontal alignment puts a box of width w at R's left, centred ((R's width - w) / 2
// from the left, truncated) or at R's right; the vertical alignment likewise.
//   seNone                 the box is the picture's size at R's top-left. reNone: aligned
//                          both ways, drawn once; reRepeatX: aligned vertically, a row of
//                          tiles from R's left; reRepeatY: aligned horizontally, a column
//                          of tiles from R's top; reRepeatAll: columns of tiles from R's
//                          top-left.
//   seStretchX             the box is R's width x the picture's height: with reNone or
//                          reRepeatX aligned vertically and drawn once; otherwise a column
//                          of tiles from R's top.
//   seStretchY             the box is the picture's width x R's height: with reNone or
//                          reRepeatY aligned horizontally and drawn once; otherwise a row
//                          of tiles from R's left.
//   seStretchAll           stretched over R; the repeat effect does not count.
//   seStretchProportional  the box is R's width x (R's width x picture height / picture
//                          width) or, when that is higher than R, (R's height x picture
//                          width / picture height) x R's height, both truncated; then as
//                          seNone with that box.
// A row draws whole tiles while a tile ends before R's right edge and clips the last one at
// R's right edge; a column does the same downwards with R's bottom edge. reRepeatAll puts
// columns side by side from R's left while a column starts left of R's right edge, each
// clipped at the bottom edge only. A picture drawn once is not clipped. A box that comes
// out with no width or height draws nothing. Stretching picks the nearest pixels.
void PlacePicture(QPainter* canvas, const TPicture* picture, const TRect& r,
                  TVertAlign vertAlign, THorzAlign horzAlign, TRepeatEffect repeat,
                  TStretchEffect stretch);

}  // namespace corvell
