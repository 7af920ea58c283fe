#pragma once
// Flat picture controls drawn from PNG pictures with alpha:
//   TPNGImageButton    one of five state pictures (normal, hover, pressed, released,
//                      disabled), optionally stretched with fixed borders or tiled, with an
//                      icon and a pop-up arrow on top;
//   TPNGImageButtonEx  adds a caption and latching groups;
//   TPNGImageState     shows one of three pictures chosen by an index.
// Each is a child widget that fills no background, so the parent shows through transparent
// pixels; 50 x 50 when created. What they decide and draw lives in PngButtonModel.h; the
// widgets turn Qt's events into its rules and raise their events.
//
// Enabled: the rules use the control's own Enabled flag (QWidget::setEnabled on the control
// itself); a control inside a disabled parent keeps its pictures but, as every Qt widget
// there, gets no mouse input.
//
// Mouse: a click is a left release inside the control after a left press on it; OnClick
// comes before the release's own rules, a double click raises OnDblClick and then runs the
// press rules again. A right click shows PopupMenu where the platform shows context menus.
//
// Hints are Qt tool tips (setToolTip). With ParentShowHint the tip shows as Qt shows it;
// without, ShowHint decides. Setting ShowHint clears ParentShowHint.
//
// No exception leaves an event handler: one thrown by a user's event or by painting goes to
// the debug output and the event ends there.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "common/Graphics.h"
#include "imagebutton/PngButtonModel.h"

class QMenu;

namespace corvell {

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

// (Sender, Button, Shift, X, Y) in client coordinates.
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

// The properties the three controls share with the platform's controls.
class TPngControlBase : public QWidget, public TObject {
 public:
  // The control's own Enabled flag (see above).
  bool Enabled() const;

  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool value) { parentShowHint_ = value; }

  // Shown on a right click; forgotten when the menu is destroyed. Assigning repaints.
  QMenu* PopupMenu() const { return popupMenu_.data(); }
  void SetPopupMenu(QMenu* menu);
  // Kept for the forms that name a control to focus; forgotten when that widget goes.
  QWidget* FocusControl() const { return focusControl_.data(); }
  void SetFocusControl(QWidget* control) { focusControl_ = control; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnPictureChange;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

 protected:
  // `kind` names the control's class in debug output.
  TPngControlBase(QWidget* parent, bool showHint, const char* kind);

  bool event(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

  // Runs the body of an event handler; an exception goes to the debug output as
  // "[<class>.<handler>]" and its message. False when it threw or the control went away
  // meanwhile.
  bool Guarded(const char* handler, const std::function<void()>& body);
  void RaiseNotify(const TNotifyEvent& event);
  void RaiseMouse(const TMouseEvent& event, QMouseEvent* e, bool dbl = false);
  // Tracks a left press for the click.
  bool leftPressed_ = false;

 private:
  const char* kind_;
  bool showHint_;
  bool parentShowHint_ = true;
  QPointer<QMenu> popupMenu_;
  QPointer<QWidget> focusControl_;
};

class TPNGImageButton : public TPngControlBase, private TPngButtonExHost {
 public:
  explicit TPNGImageButton(QWidget* parent = nullptr);
  ~TPNGImageButton() override;

  bool AutoSize() const { return model_->AutoSize(); }
  void SetAutoSize(bool value) { model_->SetAutoSize(value); }

  // The state pictures are owned: load or edit them in place (PngImg().LoadFromFile(...))
  // or copy one in with the setter.
  TPNGObject& PngImg() { return model_->PngImg(); }
  TPNGObject& PngOver() { return model_->PngOver(); }
  TPNGObject& PngDown() { return model_->PngDown(); }
  TPNGObject& PngUp() { return model_->PngUp(); }
  TPNGObject& PngDisabled() { return model_->PngDisabled(); }
  void SetPngImg(const TPNGObject& value) { model_->SetPngImg(value); }
  void SetPngOver(const TPNGObject& value) { model_->SetPngOver(value); }
  void SetPngDown(const TPNGObject& value) { model_->SetPngDown(value); }
  void SetPngUp(const TPNGObject& value) { model_->SetPngUp(value); }
  void SetPngDisabled(const TPNGObject& value) { model_->SetPngDisabled(value); }

  TPicture& Icon() { return model_->Icon(); }
  void SetIcon(const TPicture& value) { model_->SetIcon(value); }
  int IconOffsetX() const { return model_->IconOffsetX(); }
  void SetIconOffsetX(int value) { model_->SetIconOffsetX(value); }
  int IconOffsetY() const { return model_->IconOffsetY(); }
  void SetIconOffsetY(int value) { model_->SetIconOffsetY(value); }
  TPicture& PopupArrow() { return model_->PopupArrow(); }
  void SetPopupArrow(const TPicture& value) { model_->SetPopupArrow(value); }
  int PopupArrowOffsetX() const { return model_->PopupArrowOffsetX(); }
  void SetPopupArrowOffsetX(int value) { model_->SetPopupArrowOffsetX(value); }
  int PopupArrowOffsetY() const { return model_->PopupArrowOffsetY(); }
  void SetPopupArrowOffsetY(int value) { model_->SetPopupArrowOffsetY(value); }

  int FixedHeight() const { return model_->FixedHeight(); }
  void SetFixedHeight(int value) { model_->SetFixedHeight(value); }
  int FixedWidth() const { return model_->FixedWidth(); }
  void SetFixedWidth(int value) { model_->SetFixedWidth(value); }
  bool Stretch() const { return model_->Stretch(); }
  void SetStretch(bool value) { model_->SetStretch(value); }
  bool Tile() const { return model_->Tile(); }
  void SetTile(bool value) { model_->SetTile(value); }

  const TPNGObject* CurrentPicture() const { return model_->CurrentPicture(); }
  bool Painting() const { return model_->Painting(); }

 protected:
  // For the captioned button: it brings its own model.
  TPNGImageButton(QWidget* parent, const char* kind,
                  std::unique_ptr<TPngButtonModel> (*makeModel)(TPngButtonExHost&));

  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

  TPngButtonModel& Model() { return *model_; }

 private:
  QSize HostSize() const override { return size(); }
  void HostResize(int width, int height) override { resize(width, height); }
  void HostRepaint() override { update(); }
  void HostPictureChanged() override { RaiseNotify(OnPictureChange); }
  std::vector<TPngButtonExModel*> HostGroupMembers() override;

  void Press(QMouseEvent* e, bool dbl);

  std::unique_ptr<TPngButtonModel> model_;
  bool enabled_ = true;  // the last own Enabled flag the rules saw
};

class TPNGImageButtonEx : public TPNGImageButton {
 public:
  explicit TPNGImageButtonEx(QWidget* parent = nullptr);

  TFont& Font() { return ExModel().Font(); }
  void SetFont(const TFont& value) { ExModel().SetFont(value); }
  int FontSpace() const { return ExModel().FontSpace(); }
  void SetFontSpace(int value) { ExModel().SetFontSpace(value); }
  bool Down() const { return ExModel().Down(); }
  void SetDown(bool value) { ExModel().SetDown(value); }
  int GroupIndex() const { return ExModel().GroupIndex(); }
  void SetGroupIndex(int value) { ExModel().SetGroupIndex(value); }
  TAlignment Alignment() const { return ExModel().Alignment(); }
  void SetAlignment(TAlignment value) { ExModel().SetAlignment(value); }
  const std::string& Caption() const { return ExModel().Caption(); }
  void SetCaption(std::string_view value) { ExModel().SetCaption(value); }
  int CaptionOffsetX() const { return ExModel().CaptionOffsetX(); }
  void SetCaptionOffsetX(int value) { ExModel().SetCaptionOffsetX(value); }
  int CaptionOffsetY() const { return ExModel().CaptionOffsetY(); }
  void SetCaptionOffsetY(int value) { ExModel().SetCaptionOffsetY(value); }

  // Where the caption is drawn now (empty without a caption).
  QRect CaptionRect() const { return ExModel().CaptionRect(); }

 private:
  TPngButtonExModel& ExModel() const;
};

class TPNGImageState : public TPngControlBase, private TPngControlHost {
 public:
  explicit TPNGImageState(QWidget* parent = nullptr);
  ~TPNGImageState() override;

  bool AutoSize() const { return model_.AutoSize(); }
  void SetAutoSize(bool value) { model_.SetAutoSize(value); }

  TPNGObject& PngState1() { return model_.PngState1(); }
  TPNGObject& PngState2() { return model_.PngState2(); }
  TPNGObject& PngState3() { return model_.PngState3(); }
  TPNGObject& StateDisabled() { return model_.StateDisabled(); }
  void SetPngState1(const TPNGObject& value) { model_.SetPngState1(value); }
  void SetPngState2(const TPNGObject& value) { model_.SetPngState2(value); }
  void SetPngState3(const TPNGObject& value) { model_.SetPngState3(value); }
  void SetStateDisabled(const TPNGObject& value) { model_.SetStateDisabled(value); }
  int StateIndex() const { return model_.StateIndex(); }
  void SetStateIndex(int value) { model_.SetStateIndex(value); }

  TPicture& Icon() { return model_.Icon(); }
  void SetIcon(const TPicture& value) { model_.SetIcon(value); }
  int IconOffsetX() const { return model_.IconOffsetX(); }
  void SetIconOffsetX(int value) { model_.SetIconOffsetX(value); }
  int IconOffsetY() const { return model_.IconOffsetY(); }
  void SetIconOffsetY(int value) { model_.SetIconOffsetY(value); }
  int FixedHeight() const { return model_.FixedHeight(); }
  void SetFixedHeight(int value) { model_.SetFixedHeight(value); }
  int FixedWidth() const { return model_.FixedWidth(); }
  void SetFixedWidth(int value) { model_.SetFixedWidth(value); }
  bool Stretch() const { return model_.Stretch(); }
  void SetStretch(bool value) { model_.SetStretch(value); }
  bool Tile() const { return model_.Tile(); }
  void SetTile(bool value) { model_.SetTile(value); }

  const TPNGObject* CurrentPicture() const { return model_.CurrentPicture(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QSize HostSize() const override { return size(); }
  void HostResize(int width, int height) override { resize(width, height); }
  void HostRepaint() override { update(); }
  void HostPictureChanged() override { RaiseNotify(OnPictureChange); }

  TPngStateModel model_;
};

}  // namespace corvell
