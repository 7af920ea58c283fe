#pragma once
// The menu bar as a widget: TMenuControl hosts a top menu collection, sizes itself to its
// items along the stacking direction and passes the mouse on; TMenuBar is the bar the
// forms place; TPopupPanel shows a sub-menu collection beside its owner item, on the form,
// and keeps it open with a modal loop (or leaves it open, non-modal, until it is closed).
//
// The arithmetic (sizes, pop-up positions) is in MenuBarSizing.h, the rules of the items
// and collections in TvMenus.h; these classes are thin over them. No exception leaves an
// event handler: one thrown by an item or by painting goes to the debug output.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "menubar/MenuBarSizing.h"
#include "menubar/TvMenus.h"

namespace corvell {

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftKind { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftKind>;
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

// Hosts a top collection (no owner item, the control as persistent owner, its change
// notification bound to MenusChanged). Never takes the focus, tracks the mouse, starts at
// 200 x 100.
//
// Each mouse handler is guarded by the busy flag: while one runs (a modal pop-up it opened
// keeps it running) the control's further mouse events are dropped with the debug text
// "TMenuControl.Can not response ... ". A click (a left release inside the control after a
// press on it) reaches the collection from a queued call after the release was handled.
class TMenuControl : public QWidget, public TObject, public IMenuHost {
  Q_OBJECT

 public:
  explicit TMenuControl(QWidget* parent = nullptr);
  ~TMenuControl() override;

  const char* ClassName() const override { return "TMenuControl"; }

  TTvMenus& Menus() { return menus_; }
  const TTvMenus& Menus() const { return menus_; }

  // Decides the stacking direction in which the control sizes itself; initially alNone.
  TAlign Align() const { return align_; }
  void SetAlign(TAlign v);

  bool Resized() const { return resized_; }
  bool LaidOut() const { return laidOut_; }
  bool Busy() const { return busy_; }

  // The collection changed: the control takes the container's Width and Height as its
  // proposed size, sizes itself (CanResize) and lays out and repaints the collection.
  void MenusChanged(TTvMenus* sender, bool structural);
  // Applies a proposed size: MenuControlCanResize, the container's constraints as the
  // minimum and maximum sizes, the held direction fixed. True when the size changed.
  bool CanResize(int newWidth, int newHeight);

  // ---- IMenuHost ----
  void Repaint() override;
  TPoint ClientToScreen(const TPoint& p) const override;
  TPoint ScreenToClient(const TPoint& p) const override;
  bool GetCursorPos(TPoint& p) const override;
  TSize ClientSize() const override;
  bool IsMenuBar() const override { return false; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  template <typename F>
  void Guarded(const char* where, F&& f);
  // A size given to the widget by someone else (a layout, resize() while hidden) that the
  // collection has not seen yet.
  void TakePendingSize();

  TTvMenus menus_{this};
  TAlign align_ = alNone;
  bool resized_ = false;
  bool laidOut_ = false;
  bool busy_ = false;
  bool sizing_ = false;
  bool destroying_ = false;
  bool pressed_ = false;
  QSize seenSize_;
};

// The bar the forms place. Align starts as alLeft; Anchors as left and top. The mouse
// events are stored only: the control's own mouse handling never raises them.
class TMenuBar : public TMenuControl {
  Q_OBJECT

 public:
  explicit TMenuBar(QWidget* parent = nullptr);

  const char* ClassName() const override { return "TMenuBar"; }
  bool IsMenuBar() const override { return true; }

  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors v) { anchors_ = v; }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool v) { setEnabled(v); }
  // Not explicitly hidden (a bar on a form that is not shown yet is still Visible).
  bool Visible() const {
    return !(testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden));
  }
  void SetVisible(bool v) { setVisible(v); }

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

 private:
  TAnchors anchors_{akLeft, akTop};
};

// Shows a collection of sub-menus beside its owner item: a child of the owner control's
// form, raised above its siblings and filled with its own colour. The collection that
// pops it up creates it on first use (modal) and frees it; when the form frees it first,
// the collection forgets it.
class TPopupPanel : public QWidget, public TObject, public IMenuPanel {
  Q_OBJECT

 public:
  // `owner`: the collection whose pop-up this is.
  explicit TPopupPanel(TTvMenus* owner, QWidget* parent = nullptr);
  ~TPopupPanel() override;

  const char* ClassName() const override { return "TPopupPanel"; }

  // clBtnFace at first.
  TColor Color() const { return color_; }
  void SetColor(TColor v);

  TTvMenuItem* OwnerItem() const { return ownerItem_; }
  QWidget* OwnerControl() const { return ownerControl_.data(); }
  QWidget* OwnerForm() const { return ownerForm_.data(); }
  // The collection shown; none when closed.
  TTvMenus* Menus() const { return menus_; }

  // ---- IMenuPanel ----
  bool Modal() const override { return modal_; }
  void SetModal(bool v) override { modal_ = v; }
  // Nothing without an item, without a widget that shows the item's collection, or when
  // that widget has no form (it is a window itself). Otherwise records item, control, form
  // and the item's sub-menus, sizes and places itself (UpdateBounds), takes the
  // collection's change notification (Refresh), becomes a visible child of the form above
  // its siblings and, when Modal, runs the modal loop and then ClosePanel.
  void Popup(TTvMenuItem* ownerItem) override;
  // Only for a modal panel: gives the collection's change notification back to the owner
  // item, forgets the collection and hides.
  void ClosePanel() override;
  bool Showing() const override { return isVisible(); }

  // Size from the items (PopupPanelSize, extents measured with the title fonts' pixel
  // metrics), position from PopupPosion beside the owner item's body, kept inside the
  // form's client area.
  void UpdateBounds();
  // UpdateBounds, then a repaint.
  void Refresh();

  // ---- IMenuHost ----
  void Repaint() override { Refresh(); }
  TPoint ClientToScreen(const TPoint& p) const override;
  TPoint ScreenToClient(const TPoint& p) const override;
  bool GetCursorPos(TPoint& p) const override;
  TSize ClientSize() const override;
  bool IsMenuBar() const override { return false; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void RunModal();
  void BindMenus();
  void ReleaseMenus();
  template <typename F>
  void Safely(const char* where, F&& f);
  // The pointer strictly inside the owner item's body (screen position).
  bool InOwnerBody(const QPoint& global) const;

  TTvMenus* owner_;
  TTvMenuItem* ownerItem_ = nullptr;
  QPointer<QWidget> ownerControl_;
  QPointer<QWidget> ownerForm_;
  TTvMenus* menus_ = nullptr;
  bool modal_ = true;
  TColor color_ = clBtnFace;
  bool bound_ = false;
  TMenusChangeEvent savedChange_;
  bool pressed_ = false;
};

}  // namespace corvell
