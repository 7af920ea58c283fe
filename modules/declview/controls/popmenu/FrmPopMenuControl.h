#pragma once
// The list window of the drop-down command button: a frameless white pop-up with a
// two-pixel frame and one white row per listed item; the row under the mouse turns light
// blue. It holds the button's item records (Items), the copies of the visible ones listed
// at the current opening (Shown) and the rows (Rows). It is not modal: opening returns at
// once, a chosen row is reported through the button's OnPopSelect, and Qt closes the
// pop-up on a press outside it.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "controls/popmenu/PopMenuLayout.h"

class QLabel;

namespace dunmere {

class TPopControl;
class TFrmPopMenuControl;

// One listed row: a white panel with the item's caption.
class TPopMenuRow : public QWidget {
  Q_OBJECT

 public:
  TPopMenuRow(TFrmPopMenuControl* form, const win::TRect& r, const TPopRec& item, const QFont& font);
  QLabel* Label() const { return label_; }
  void SetHot(bool hot);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TFrmPopMenuControl* form_;
  QLabel* label_;
  bool pressed_ = false;
};

class TFrmPopMenuControl : public QWidget {
  Q_OBJECT

 public:
  TFrmPopMenuControl();
  ~TFrmPopMenuControl() override;

  const std::vector<std::unique_ptr<TPopRec>>& Items() const { return items_; }
  const std::vector<std::unique_ptr<TPopRec>>& Shown() const { return shown_; }
  // The rows of the current opening, in order.
  std::vector<TPopMenuRow*> Rows() const;

  // Takes the record (null ignored).
  void AddItem(std::unique_ptr<TPopRec> item);
  // Frees every record, copy and row.
  void ClearItems();

  // The opening's steps for the current button: the old rows and copies freed, copies of
  // the visible items made, the rows laid out and the window sized. Answers the number of
  // rows listed.
  int FormActivate();
  // Places the window's top-left at the screen point, runs FormActivate and shows the
  // window when a row is listed.
  void OpenAt(const QPoint& screen);

  // True while a chosen row is being reported (the window is then freed later).
  bool Reporting() const { return reporting_ > 0; }

  void HotRow(TPopMenuRow* row);
  void RowClicked(TPopMenuRow* row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void FreeRows();

  std::vector<std::unique_ptr<TPopRec>> items_;
  std::vector<std::unique_ptr<TPopRec>> shown_;
  std::vector<QPointer<TPopMenuRow>> rows_;
  int reporting_ = 0;
};

}  // namespace dunmere
