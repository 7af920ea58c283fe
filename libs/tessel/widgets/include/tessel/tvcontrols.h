#pragma once
// The UI library's control bases: a custom control with its own painting, a grid panel of
// percentage-sized cells and a two-picture image. GUI thread only.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "common/Graphics.h"
#include "common/UITypes.h"
#include "menubar/MenuBarSizing.h"
#include "tessel/gridlayout.h"
#include "win/geometry.h"

class QPainter;

namespace tessel {

using TMouseEvent = std::function<void(corvell::TObject* sender, Qt::MouseButton button, int x, int y)>;
using TMouseMoveEvent = std::function<void(corvell::TObject* sender, int x, int y)>;

// A windowed control that paints itself. Color fills the background unless Paint is
// overridden; Font is the control's font (its changes reach FontChanged); Padding,
// BorderWidth, Align and Anchors are stored for the control and its layout. The control is
// entered when the focus moves into it or one of its children and left when the focus
// moves to another control of the program (a window losing its activation leaves nothing).
class TTvCustomControl : public QWidget, public corvell::TObject {
  Q_OBJECT

 public:
  explicit TTvCustomControl(QWidget* owner = nullptr);
  ~TTvCustomControl() override;
  const char* ClassName() const override { return "TTvCustomControl"; }

  corvell::TColor Color() const { return color_; }
  void SetColor(corvell::TColor value);
  bool Enabled() const { return isEnabled(); }
  virtual void SetEnabled(bool value);
  corvell::TFont& Font() { return font_; }
  const TPadding& Padding() const { return padding_; }
  void SetPadding(const TPadding& value);
  corvell::TAlign Align() const { return align_; }
  void SetAlign(corvell::TAlign value) { align_ = value; }
  corvell::TAnchors Anchors() const { return anchors_; }
  void SetAnchors(corvell::TAnchors value) { anchors_ = value; }
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);

  // Moves the control into another parent (nullptr: no parent), keeping it visible as it was.
  virtual void SetParent(QWidget* parent);
  // Qt makes the control's window itself.
  virtual void CreateHandle() {}
  // (0, 0, width, height).
  win::TRect ClientRect() const { return win::Bounds(0, 0, width(), height()); }
  // True while the focus is in the control or one of its children.
  bool Entered() const { return focused_; }
  // Where the last mouse press, move or release on the control was (client coordinates).
  win::TPoint MousePos() const { return mousePos_; }

  corvell::TNotifyEvent OnEnter;
  corvell::TNotifyEvent OnExit;
  corvell::TNotifyEvent OnClick;
  corvell::TNotifyEvent OnMouseEnter;
  corvell::TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

 protected:
  // Called once, when the control is shown for the first time.
  virtual void Loaded() {}
  // Paints the control; the default fills the client area with Color.
  virtual void Paint(QPainter& canvas);
  virtual void DoEnter();
  virtual void DoExit();
  virtual void MouseDown(Qt::MouseButton button, int x, int y);
  virtual void MouseMove(int x, int y);
  virtual void MouseUp(Qt::MouseButton button, int x, int y);
  virtual void Click();
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void FontChanged() { update(); }
  // Whether a focus on this widget (outside the control's children) still counts as being
  // in the control, as a pop-up of the control does. Default: no.
  virtual bool KeepsFocus(const QWidget* widget) const { return false; }

  // Stops following the focus (for destructors: no enter or exit while the control and its
  // children go).
  void StopFocusTracking();

  // Runs an event handler, catching what it throws (written to the debug output).
  void Fire(const corvell::TNotifyEvent& event);

  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void FocusChanged(QWidget* old, QWidget* now);
  bool Inside(const QWidget* widget) const;

  corvell::TColor color_ = corvell::clBtnFace;
  corvell::TFont font_;
  TPadding padding_;
  corvell::TAlign align_ = corvell::alNone;
  corvell::TAnchors anchors_{corvell::akLeft, corvell::akTop};
  int borderWidth_ = 0;
  bool loaded_ = false;
  bool focused_ = false;
  bool pressed_ = false;
  win::TPoint mousePos_;
  QMetaObject::Connection focusConnection_;
};

// One column or row of a grid panel: its share in percent.
class TCellItem {
 public:
  explicit TCellItem(int index) : index_(index) {}
  double Value() const { return value_; }
  void SetValue(double value);
  int Index() const { return index_; }
  std::function<void()> OnChange;

 private:
  int index_;
  double value_ = 0;
};

// The columns or the rows of a grid panel, cleared and refilled by its user.
class TCellCollection {
 public:
  void Clear();
  TCellItem* Add();
  int Count() const { return static_cast<int>(items_.size()); }
  TCellItem* Items(int index) const;
  std::vector<double> Shares() const;
  std::function<void()> OnChange;

 private:
  std::vector<std::unique_ptr<TCellItem>> items_;
};

// Painter, cell rectangle (client coordinates), row and column.
using TDrawCellEvent = std::function<void(QPainter& canvas, const win::TRect& rect, int row, int column)>;

// A panel of cells laid out in its client area less the padding: columns and rows sized by
// their percentage items, tiling the area exactly. Painting fills the panel with Color and
// then offers every cell once to OnBeforeDrawCell.
class TTesselGridPanel : public TTvCustomControl {
  Q_OBJECT

 public:
  explicit TTesselGridPanel(QWidget* owner = nullptr);
  const char* ClassName() const override { return "TTesselGridPanel"; }

  TCellCollection& ColumnCollection() { return columns_; }
  TCellCollection& RowCollection() { return rows_; }
  // The cell rectangle, or an empty rectangle outside the grid.
  win::TRect CellRect(int row, int column) const;
  // The column or row item under a client point; nullptr outside the cells (in the
  // padding or beyond).
  TCellItem* GetPointColumnCell(win::TPoint point) const;
  TCellItem* GetPointRowCell(win::TPoint point) const;

  TDrawCellEvent OnBeforeDrawCell;

 protected:
  void Paint(QPainter& canvas) override;

 private:
  win::TRect Area() const;

  TCellCollection columns_;
  TCellCollection rows_;
};

// An image control with two pictures: 0 the normal one, 1 the one shown while hovered.
// The shown picture is drawn at the top-left corner.
class TTesselImage : public QWidget, public corvell::TObject {
  Q_OBJECT

 public:
  explicit TTesselImage(QWidget* owner = nullptr);
  ~TTesselImage() override;
  const char* ClassName() const override { return "TTesselImage"; }

  // index 0 or 1 (any other index gives picture 0).
  corvell::TPicture& Picture(int index) { return index == 1 ? hovered_ : normal_; }
  int ImageIndex() const { return index_; }
  // Shows picture 0 or 1; other values are ignored.
  void SetImageIndex(int index);

  corvell::TNotifyEvent OnClick;
  corvell::TNotifyEvent OnMouseEnter;
  corvell::TNotifyEvent OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  corvell::TPicture normal_;
  corvell::TPicture hovered_;
  int index_ = 0;
};

}  // namespace tessel
