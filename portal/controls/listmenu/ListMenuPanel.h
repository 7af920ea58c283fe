#pragma once
// The owner-drawn list of a menu collection and its pop-up variant.
//
// TTavrinMenuPanel shows the items of one TTavrinMenus (not owned) as a row, a column or
// wrapped columns (see ListMenuLayout.h). All painting goes into an off-screen image the
// size of the client area, through one painter (Canvas); FlushBuffer asks for the image to
// reach the screen (paintEvent copies it, after a full paint when it is stale). A full
// paint runs in four steps: nothing when the panel is not on a form (has no parent
// widget), Qt's default painting without a collection; the container background over the
// client rectangle (with its border); the items when the collection is shown; then the
// frame (padding bands, scroll bar, square border) and the flush. Flushing is off while a
// full paint is in progress, so that items painting themselves do not reach the screen
// one by one; when a step fails, flushing is switched on again and the frame still runs.
//
// The mouse: a move over an item gives it its mouse-enter (after the mouse-leave of the
// item that was under the mouse, when that differs); a move over empty space keeps the last
// item; leaving the panel gives that item its mouse-leave and forgets it; a left click
// reaches the item under the cursor. A disabled panel ignores the mouse.
//
// No scroll bar: panels have no scroll offset, and the wheel does nothing. The scroll-bar
// options reference is kept for whoever adds scrolling.
//
// No exception leaves an event handler: one thrown by an item or by painting goes to the
// debug output.
#include <functional>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "listmenu/ListMenuLayout.h"

namespace corvell {

class TTavrinMenuPanel : public QWidget, public TObject {
 public:
  explicit TTavrinMenuPanel(QWidget* parent = nullptr);
  explicit TTavrinMenuPanel(TTavrinMenus* menus, QWidget* parent = nullptr);
  ~TTavrinMenuPanel() override;

  // The collection shown, not owned; setting it forgets the item under the mouse.
  TTavrinMenus* Menus() const { return menus_; }
  void SetMenus(TTavrinMenus* menus);

  // Kept only (see above); none after construction.
  TScrollBarOptions* ScrollBarOptions() const { return scrollBarOptions_; }
  void SetScrollBarOptions(TScrollBarOptions* options) { scrollBarOptions_ = options; }
  bool ScrollBarVisible() const { return false; }
  int ScrollOffset() const { return 0; }

  // (0, 0, Width, Height).
  TRect ClientRect() const;
  // Recomputes the rectangles, sizes the off-screen image to the client rectangle and
  // lays the items out.
  void Relayout();
  // Relayout (when the collection has items) with flushing suspended, then a full paint.
  void Redraw();
  // The stored rectangles once Relayout has run; before that computed from the client
  // rectangle.
  virtual TRect GetBorderRect() const;
  virtual TRect GetItemsRect() const;
  // The geometry of the last Relayout.
  const TListLayout& Layout() const { return layout_; }
  bool Wrap() const { return layout_.Wrap; }
  int Columns() const { return layout_.Columns; }

  // The item under the mouse (not owned), or none.
  TTavrinMenuItem* ItemUnderMouse() const { return hover_; }

  // The off-screen image and the painter on it: Canvas begins the painter when it is not
  // active (none while the image is empty); the panel ends it before the image is copied
  // to the screen or resized. Items paint with it.
  const QImage& Buffer() const { return buffer_; }
  QPainter* Canvas();
  // False while a full paint is in progress.
  bool Flushing() const { return flush_; }
  // True when the image no longer shows the collection (new size, new collection).
  bool BufferStale() const { return stale_; }

  // The frame of a shown collection: padding bands, scroll bar and the container's
  // square border over the client rectangle; then FlushBuffer.
  virtual void PaintFrame();
  // The four padding bands inside the border rectangle in the container's Color; a band
  // of width 0 is skipped.
  virtual void PaintPadding();
  virtual void PaintScrollBar();
  // Every visible item whose box starts inside the items rectangle paints itself.
  virtual void PaintItems();
  // When flushing is on, schedules the copy of the image to the screen.
  virtual void FlushBuffer();
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();

  // The mouse rules at a point in client coordinates (the event handlers call these).
  void MouseMoveAt(int x, int y);
  void ClickAt(int x, int y);

 protected:
  // The full paint into the image; false when nothing was painted (not on a form, no
  // collection).
  bool PaintControl();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ResizeBuffer();
  void EndCanvas();
  bool HoverIsItem() const;

  TTavrinMenus* menus_ = nullptr;
  TScrollBarOptions* scrollBarOptions_ = nullptr;
  QImage buffer_;
  QPainter canvas_;  // after buffer_: ended and destroyed before the image
  bool flush_ = true;
  bool stale_ = true;
  bool inPaintEvent_ = false;
  bool laidOut_ = false;
  bool pressed_ = false;
  TListLayout layout_;
  TTavrinMenuItem* hover_ = nullptr;
};

// A panel that shows a collection as a pop-up: it sizes itself to its items and places
// itself on a form at a screen point. AutoWidth and AutoHeight True, minimum width and
// height 0, 200 x 200 when created. Hiding it only makes it invisible; it keeps its parent
// and size.
class TTavrinPopupPanel : public TTavrinMenuPanel {
 public:
  explicit TTavrinPopupPanel(QWidget* parent = nullptr);
  explicit TTavrinPopupPanel(TTavrinMenus* menus, QWidget* parent = nullptr);

  bool AutoWidth() const { return autoWidth_; }
  void SetAutoWidth(bool v) { autoWidth_ = v; }
  bool AutoHeight() const { return autoHeight_; }
  void SetAutoHeight(bool v) { autoHeight_ = v; }
  int MinWidth() const { return minWidth_; }
  void SetMinWidth(int v) { minWidth_ = v < 0 ? 0 : v; }
  int MinHeight() const { return minHeight_; }
  void SetMinHeight(int v) { minHeight_ = v < 0 ? 0 : v; }

  // Sets Width and Height from the items (AutoSizePopupExtent); nothing without a
  // collection or when neither AutoWidth nor AutoHeight is set. With only one of them set
  // the panel is laid out first.
  virtual void AutoSizePopup();

  // Shows the panel at a screen point: nothing without a collection, without items or
  // without a host form. The panel is sized (AutoSizePopup), becomes a child of the host
  // at the point in the host's client coordinates, its top moved up when it would pass the
  // host's bottom (PopupTop), is made visible with a round-rectangle mask when the
  // container's round options are round, raised, laid out and painted.
  void PopupAt(int screenX, int screenY);

  // The form the pop-up shows on: for a sub-menu the window of the panel that shows the
  // parent item, or else the form reached through the owner of the parent item's
  // collection; for a top-level collection the form reached through its owner (the first
  // widget up the owner's QObject parent chain, and its window); else the application's
  // main form (SetPopupMainFormLookup); else none.
  QWidget* HostForm() const;

 private:
  bool autoWidth_ = true;
  bool autoHeight_ = true;
  int minWidth_ = 0;
  int minHeight_ = 0;
};

// How pop-ups find the application's main form when their collection leads to no form.
// The application installs it once; an empty function (the default) finds none.
using TMainFormLookup = std::function<QWidget*()>;
void SetPopupMainFormLookup(TMainFormLookup lookup);

}  // namespace corvell
