#pragma once
// What the PNG image buttons and the PNG state picture decide and draw, free of Qt Widgets:
// which picture is current after each mouse and enabled change, the disabled picture, the
// group rules of the captioned button, the state index, and the painting into a QPainter
// (centring, stretching with fixed borders, tiling, pop-up arrow, icon, caption).
//
// A model belongs to one control, which it reaches through TPngControlHost: its size, a
// repaint request and the picture-change event. The control's own events are raised through
// the callbacks the rules take, at the point the rules give.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "common/Graphics.h"
#include "tessel/pngobject.h"

class QPainter;

namespace corvell {

using tessel::TPNGObject;

// What a model needs of its control.
class TPngControlHost {
 public:
  virtual QSize HostSize() const = 0;
  virtual void HostResize(int width, int height) = 0;
  virtual void HostRepaint() = 0;
  // Raises the control's OnPictureChange.
  virtual void HostPictureChanged() = 0;

 protected:
  ~TPngControlHost() = default;
};

// Raises one of the control's events.
using TRaiseEvent = std::function<void()>;

// ---- Pictures and geometry ----

// Dest becomes a copy of Source with an alpha channel; unless it is a palette picture
// (whose pixels stay as they are), every pixel's alpha is divided by 3 (integer division).
// Dest's change event fires once, for the copy.
void MakeDisabledPng(const TPNGObject& source, TPNGObject& dest);

// The rectangle a picture of the given size is drawn into: the whole client area when
// stretching, else the picture centred (Left = max(client width - picture width + 1, 0)
// div 2, likewise Top) and clipped to the client area.
QRect PngPictureRect(QSize client, QSize picture, bool stretch);

// The picture stretched to the target size with fixed borders: with fixedHeight above 0 and
// twice it less than the target height, the top and bottom fixedHeight rows keep their size
// and the rows between are scaled into the space between; then the same across with
// fixedWidth and the columns. A dimension whose fixed size does not apply keeps the
// picture's size (the final stretch onto the target scales it). The picture must not be
// empty.
TPNGObject StretchWithFixedBorders(const TPNGObject& picture, QSize target, int fixedHeight,
                                   int fixedWidth);

// Top-left corners of the pop-up arrow (right-aligned 5 pixels from the edge, centred
// vertically), the icon (centred) and the caption (2 pixels from the left or right edge, or
// centred; centred vertically), each moved by its offsets. Divisions truncate towards zero.
QPoint PopupArrowPosition(QSize bitmap, QSize arrow, int offsetX, int offsetY);
QPoint IconPosition(QSize bitmap, QSize icon, int offsetX, int offsetY);
QPoint CaptionPosition(TAlignment alignment, QSize client, QSize text, int offsetX,
                       int offsetY);

// The width and height of a caption in a font (its advance and line height).
QSize CaptionExtent(const TFont& font, std::string_view caption);

// One paint of a picture control, after the shown picture is chosen.
struct TPngPaintJob {
  const TPNGObject* picture = nullptr;  // nullptr or empty: the dashed outline
  bool stretch = false;
  bool tile = false;
  int fixedHeight = 0;
  int fixedWidth = 0;
  const TPicture* popupArrow = nullptr;  // drawn when set and not empty
  int popupArrowOffsetX = 0;
  int popupArrowOffsetY = 0;
  const TPicture* icon = nullptr;  // drawn when set and not empty
  int iconOffsetX = 0;
  int iconOffsetY = 0;
};

// Paints a client area of the given size: a dashed black outline when there is no picture;
// otherwise the picture (tiled from the client's origin, stretched with fixed borders, or
// centred), then the arrow, then the icon. Transparent pixels leave what is below.
void PaintPngControl(QPainter& painter, QSize client, const TPngPaintJob& job);

// ---- Shared by the buttons and the state picture ----

class TPngControlModel {
 public:
  explicit TPngControlModel(TPngControlHost& host);
  virtual ~TPngControlModel();
  TPngControlModel(const TPngControlModel&) = delete;
  TPngControlModel& operator=(const TPngControlModel&) = delete;

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value) { autoSize_ = value; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Tile() const { return tile_; }
  void SetTile(bool value);
  // A negative value is stored as 0.
  int FixedHeight() const { return fixedHeight_; }
  void SetFixedHeight(int value);
  int FixedWidth() const { return fixedWidth_; }
  void SetFixedWidth(int value);

  // The icon is owned; the setter copies into it, and any change of it repaints.
  TPicture& Icon() { return *icon_; }
  const TPicture& Icon() const { return *icon_; }
  void SetIcon(const TPicture& value) { icon_->Assign(value); }
  int IconOffsetX() const { return iconOffsetX_; }
  void SetIconOffsetX(int value);
  int IconOffsetY() const { return iconOffsetY_; }
  void SetIconOffsetY(int value);

  // The picture shown now (one of the owned pictures), or nullptr.
  const TPNGObject* CurrentPicture() const { return current_; }
  // True while a paint runs.
  bool Painting() const { return painting_; }

 protected:
  TPngControlHost& Host() const { return host_; }
  void Repaint() { host_.HostRepaint(); }
  // Sets an int property, repainting when it changed.
  void SetAndRepaint(int& field, int value);
  void SetAndRepaint(bool& field, bool value);
  // Makes P current when it is not empty, has a width above 0 and is not current already,
  // and repaints; true when it did.
  bool ShowIfUsable(TPNGObject& p);
  static bool Usable(const TPNGObject& p) { return !p.Empty() && p.Width() > 0; }
  // Copy-into-owned setter with the AutoSize rule of the normal pictures: the control takes
  // the picture's size.
  void AssignSizing(TPNGObject& target, const TPNGObject& value);
  std::unique_ptr<TPNGObject> NewPicture();
  // Frees the owned pictures; an exception goes to the debug output with the tag.
  void FreePictures(std::vector<std::unique_ptr<TPNGObject>*> pictures,
                    std::vector<std::unique_ptr<TPicture>*> graphics, std::string_view tag);
  // Fills the fields of a paint job that both controls share.
  TPngPaintJob BaseJob(const TPNGObject* shown) const;
  // A token that expires when the model goes, for rules that go on after raising an event.
  std::weak_ptr<int> Life() const { return life_; }

  virtual void PictureChanged(TPNGObject& p) = 0;

  TPNGObject* current_ = nullptr;
  bool painting_ = false;
  std::unique_ptr<TPicture> icon_;

 private:
  TPngControlHost& host_;
  bool autoSize_ = true;
  bool stretch_ = false;
  bool tile_ = false;
  int fixedHeight_ = 0;
  int fixedWidth_ = 0;
  int iconOffsetX_ = 0;
  int iconOffsetY_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// ---- The PNG image button ----

// Current picture: normal (PngImg) -> hover (PngOver) on enter -> pressed (PngDown) on a
// left press -> released (PngUp, else PngOver, else PngImg) on the left release -> normal on
// leave; disabled (PngDisabled, made from PngImg at a third of its alpha when not given)
// while disabled, back to PngImg when enabled again.
class TPngButtonModel : public TPngControlModel {
 public:
  explicit TPngButtonModel(TPngControlHost& host);
  ~TPngButtonModel() override;

  // The five state pictures are owned; changing one (in place or through its setter) runs
  // the picture-change rule. The setters copy; SetPngImg with AutoSize also gives the
  // control the picture's size. Each setter repaints.
  TPNGObject& PngImg() { return *pngImg_; }
  TPNGObject& PngOver() { return *pngOver_; }
  TPNGObject& PngDown() { return *pngDown_; }
  TPNGObject& PngUp() { return *pngUp_; }
  TPNGObject& PngDisabled() { return *pngDisabled_; }
  void SetPngImg(const TPNGObject& value) { AssignSizing(*pngImg_, value); }
  void SetPngOver(const TPNGObject& value) { AssignPlain(*pngOver_, value); }
  void SetPngDown(const TPNGObject& value) { AssignPlain(*pngDown_, value); }
  void SetPngUp(const TPNGObject& value) { AssignPlain(*pngUp_, value); }
  void SetPngDisabled(const TPNGObject& value) { AssignPlain(*pngDisabled_, value); }

  // The arrow shown at the right when the button has a pop-up menu; owned, changes repaint.
  TPicture& PopupArrow() { return *popupArrow_; }
  const TPicture& PopupArrow() const { return *popupArrow_; }
  void SetPopupArrow(const TPicture& value) { popupArrow_->Assign(value); }
  int PopupArrowOffsetX() const { return popupArrowOffsetX_; }
  void SetPopupArrowOffsetX(int value) { SetAndRepaint(popupArrowOffsetX_, value); }
  int PopupArrowOffsetY() const { return popupArrowOffsetY_; }
  void SetPopupArrowOffsetY(int value) { SetAndRepaint(popupArrowOffsetY_, value); }

  // The rules. `enabled` is the control's own Enabled; `left` tells the left button.
  // Each raises the control's event through `raise` where the rule says.
  virtual void MouseEnter(bool enabled, const TRaiseEvent& raise);
  virtual void MouseLeave(bool enabled, const TRaiseEvent& raise);
  virtual void MouseDown(bool left, bool enabled, const TRaiseEvent& raise);
  virtual void MouseUp(bool left, bool enabled, const TRaiseEvent& raise);
  void EnabledChanged(bool enabled);

  // Paints the client area (see PaintPngControl); skipped while a paint runs.
  virtual void Paint(QPainter& painter, bool enabled, bool hasPopupMenu);

 protected:
  void PictureChanged(TPNGObject& p) override;
  void AssignPlain(TPNGObject& target, const TPNGObject& value);
  // The base rules without the enabled check, for the captioned button.
  void ShowOver() { ShowIfUsable(*pngOver_); }
  void ShowNormal() { ShowIfUsable(*pngImg_); }

  std::unique_ptr<TPNGObject> pngImg_, pngOver_, pngDown_, pngUp_, pngDisabled_;
  std::unique_ptr<TPicture> popupArrow_;

 private:
  int popupArrowOffsetX_ = 0;
  int popupArrowOffsetY_ = 0;
};

// ---- The PNG image button with a caption and latching groups ----

class TPngButtonExModel;

class TPngButtonExHost : public TPngControlHost {
 public:
  // The captioned buttons that share this control's parent (this one may be among them).
  virtual std::vector<TPngButtonExModel*> HostGroupMembers() = 0;

 protected:
  ~TPngButtonExHost() = default;
};

class TPngButtonExModel : public TPngButtonModel {
 public:
  explicit TPngButtonExModel(TPngButtonExHost& host);

  // The caption's font (a new font: "宋体" 9 points); any change repaints.
  TFont& Font() { return *font_; }
  const TFont& Font() const { return *font_; }
  void SetFont(const TFont& value) { font_->Assign(value); }
  int FontSpace() const { return fontSpace_; }
  void SetFontSpace(int value) { SetAndRepaint(fontSpace_, value); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view value);
  int CaptionOffsetX() const { return captionOffsetX_; }
  void SetCaptionOffsetX(int value) { SetAndRepaint(captionOffsetX_, value); }
  int CaptionOffsetY() const { return captionOffsetY_; }
  void SetCaptionOffsetY(int value) { SetAndRepaint(captionOffsetY_, value); }

  // 0: not grouped.
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value) { groupIndex_ = value; }
  // Setting a new value stores it and repaints; setting True on a grouped button releases
  // the rest of its group. The current picture stays.
  bool Down() const { return down_; }
  void SetDown(bool value);

  void MouseEnter(bool enabled, const TRaiseEvent& raise) override;
  void MouseLeave(bool enabled, const TRaiseEvent& raise) override;
  void MouseDown(bool left, bool enabled, const TRaiseEvent& raise) override;
  void MouseUp(bool left, bool enabled, const TRaiseEvent& raise) override;

  // The button's painting, then the caption (clGrayText when disabled), clipped to the
  // client area.
  void Paint(QPainter& painter, bool enabled, bool hasPopupMenu) override;

  // Where the caption goes in the current client area, and its size; an empty rectangle
  // for an empty caption. The offsets are included.
  QRect CaptionRect() const;

 private:
  bool LatchedInGroup() const { return down_ && groupIndex_ != 0; }
  void ReleaseGroup();
  // What a released group member does: not down, and back to PngImg.
  void ReleasedByGroup();

  TPngButtonExHost& exHost_;
  std::unique_ptr<TFont> font_;
  int fontSpace_ = 0;
  bool down_ = false;
  int groupIndex_ = 0;
  TAlignment alignment_ = taCenter;
  std::string caption_;
  int captionOffsetX_ = 0;
  int captionOffsetY_ = 0;
};

// ---- The PNG state picture ----

// Shows one of three pictures chosen by StateIndex (1 to 3), or StateDisabled while
// disabled. The pointer changes no picture.
class TPngStateModel : public TPngControlModel {
 public:
  explicit TPngStateModel(TPngControlHost& host);
  ~TPngStateModel() override;

  // Owned; a change runs the state picture-change rule (which only grows the control). The
  // setters of the three state pictures give the control the picture's size with AutoSize.
  TPNGObject& PngState1() { return *state1_; }
  TPNGObject& PngState2() { return *state2_; }
  TPNGObject& PngState3() { return *state3_; }
  TPNGObject& StateDisabled() { return *stateDisabled_; }
  void SetPngState1(const TPNGObject& value) { AssignSizing(*state1_, value); }
  void SetPngState2(const TPNGObject& value) { AssignSizing(*state2_, value); }
  void SetPngState3(const TPNGObject& value) { AssignSizing(*state3_, value); }
  void SetStateDisabled(const TPNGObject& value);

  // 2 or 3 select PngState2 or PngState3, any other value PngState1; nothing changes when
  // the selected picture is missing. Otherwise the index (1 for any other value) is stored
  // and the picture becomes current.
  int StateIndex() const { return stateIndex_; }
  void SetStateIndex(int value);

  void Paint(QPainter& painter, bool enabled);

 protected:
  void PictureChanged(TPNGObject& p) override;

 private:
  std::unique_ptr<TPNGObject> state1_, state2_, state3_, stateDisabled_;
  int stateIndex_ = 1;
};

}  // namespace corvell
