/*
 * Shows the items of a pop-up list as rows in a frameless window and reports the clicked one to
 * the current pop control. Items wait in items_ until the list opens; FormActivate() then copies
 * the visible ones to shown_ and builds rows_ with the same indexes, which is how RowClicked()
 * gets from a row to its item. The rows turn mouse events into calls on the form. A handler may
 * clear the items or destroy the form while a click is being reported, so rows are deleted late
 * and the form checks that it still exists.
 */
#include "controls/popmenu/FrmPopMenuControl.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "common/Catching.h"
#include "common/QtPaint.h"
#include "controls/popmenu/PopMenuControl.h"

namespace dunmere {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void Fill(QWidget* w, TColor color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, corvell::ColorToQColor(color));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

}  // namespace

TPopMenuRow::TPopMenuRow(TFrmPopMenuControl* form, const win::TRect& r, const TPopRec& item,
                         const QFont& font)
    : QWidget(form), form_(form), label_(new QLabel(this)) {
  setGeometry(corvell::ToQRect(r));
  Fill(this, corvell::clWhite);
  setMouseTracking(true);
  label_->setFont(font);
  label_->setText(Q(item.Caption));
  label_->setTextFormat(Qt::PlainText);
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText,
               corvell::ColorToQColor(item.Enabled ? corvell::clBlack : clPopPlaceholder));
  label_->setPalette(pal);
  label_->adjustSize();
  label_->move(16, (height() - label_->height()) / 2);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);  // its clicks are the row's
}

void TPopMenuRow::SetHot(bool hot) { Fill(this, hot ? clPopRowHot : corvell::clWhite); }

void TPopMenuRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  corvell::Catching("TFrmPopMenuControl.RowMouseMove", [this] { form_->HotRow(this); });
}

void TPopMenuRow::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  corvell::Catching("TFrmPopMenuControl.RowMouseMove", [this] { form_->HotRow(this); });
}

void TPopMenuRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  event->accept();
}

// A click needs press and release of the left button on the same row; pressed_ is cleared before
// the position check, so a release outside cancels it. The release is accepted so that it does not
// reach the form's own handler, which can hide the list.
void TPopMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (!rect().contains(event->position().toPoint())) return;
  corvell::Catching("TFrmPopMenuControl.RowClick", [this] { form_->RowClicked(this); });
}

TFrmPopMenuControl::TFrmPopMenuControl() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FrmPopMenuControl"));
  Fill(this, corvell::clWhite);
}

TFrmPopMenuControl::~TFrmPopMenuControl() = default;

std::vector<TPopMenuRow*> TFrmPopMenuControl::Rows() const {
  std::vector<TPopMenuRow*> rows;
  for (const auto& row : rows_)
    if (row) rows.push_back(row.data());
  return rows;
}

void TFrmPopMenuControl::AddItem(std::unique_ptr<TPopRec> item) {
  if (item) items_.push_back(std::move(item));
}

void TFrmPopMenuControl::FreeRows() {
  // Later, not now: a handler of a row's click may clear the items while that row is
  // still reporting.
  for (const auto& row : rows_)
    if (row) {
      // Deletion waits for the event loop, so the old row is hidden now or it would stand among
      // the new ones.
      row->hide();
      row->deleteLater();
    }
  rows_.clear();
}

// Also destroys the copy handed to OnPopSelect, so a handler that clears must be done with its
// item.
void TFrmPopMenuControl::ClearItems() {
  items_.clear();
  shown_.clear();
  FreeRows();
}

int TFrmPopMenuControl::FormActivate() {
  TPopControl* control = CurrentPopControl();
  if (!control) return 0;
  FreeRows();
  shown_.clear();
  for (const auto& item : items_)
    if (item && item->Visible) shown_.push_back(std::make_unique<TPopRec>(*item));
  const QFont font = control->Font().ToQFont();
  const QFontMetrics metrics(font);
  std::vector<int> widths;
  widths.reserve(shown_.size());
  for (const auto& item : shown_) widths.push_back(metrics.horizontalAdvance(Q(item->Caption)));
  const TPopListGeometry g =
      PopListGeometry(control->width(), widths, control->ItemHeight(), control->ShowMaxCount());
  if (g.Rows == 0) return 0;
  resize(g.Width, g.Height);
  for (int i = 0; i < g.Rows; ++i) {
    auto* row = new TPopMenuRow(this, g.RowRects[size_t(i)], *shown_[size_t(i)], font);
    // Qt does not show a child by itself when it is added to a visible parent.
    row->show();
    rows_.emplace_back(row);
  }
  return g.Rows;
}

void TFrmPopMenuControl::OpenAt(const QPoint& screen) {
  move(screen);
  if (FormActivate() > 0) show();
}

void TFrmPopMenuControl::HotRow(TPopMenuRow* hot) {
  for (const auto& row : rows_)
    if (row) row->SetHot(row == hot);
}

void TFrmPopMenuControl::RowClicked(TPopMenuRow* row) {
  ++reporting_;
  // The guard turns null if the handler destroys the form, and then no member may be touched. The
  // lambda's early returns end only the reporting, so a click on a disabled row still closes the
  // list.
  const QPointer<TFrmPopMenuControl> self(this);
  corvell::Catching("TFrmPopMenuControl.Select", [&] {
    TPopControl* control = CurrentPopControl();
    if (!control || !control->OnPopSelect) return;
    const auto found = std::find(rows_.begin(), rows_.end(), row);
    if (found == rows_.end()) return;
    TPopRec* item = shown_[size_t(found - rows_.begin())].get();
    if (!item->Enabled) return;
    // A copy, so the function stays alive if the handler replaces OnPopSelect or destroys the
    // control.
    const TPopSelectEvent handler = control->OnPopSelect;
    handler(control, item);
  });
  if (!self) return;
  --reporting_;
  hide();
}

void TFrmPopMenuControl::mousePressEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) {
    // A press on the button that opened the list only closes it: it is not replayed to
    // the button, whose click would open the list again.
    const TPopControl* control = CurrentPopControl();
    const QPoint global = event->globalPosition().toPoint();
    const bool onButton = control && control->isVisible() &&
                          QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).contains(global);
    // Set on each outside press, so an earlier true does not last, and before the base call, which
    // closes the pop-up.
    setAttribute(Qt::WA_NoMouseReplay, onButton);
  }
  QWidget::mousePressEvent(event);  // a pop-up closes on a press outside it
}

void TFrmPopMenuControl::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  corvell::Catching("TFrmPopMenuControl.FormClick", [&] {
    const TPopControl* control = CurrentPopControl();
    const QPoint at = event->position().toPoint();
    // Covers the part of the list no larger than the control: with a control of 80 by 24, a
    // release at (10, 10) hides the list and one at (10, 40) does not.
    if (control && rect().contains(at) && at.x() < control->width() && at.y() < control->height())
      hide();
  });
}

void TFrmPopMenuControl::paintEvent(QPaintEvent*) {
  corvell::Catching("TFrmPopMenuControl.FormPaint", [this] {
    QPainter p(this);
    const int w = width();
    const int h = height();
    // Four bars one pixel thick, at the given distance from the edge: at 100 by 50 with inset 1,
    // the bottom bar is at y 48 and the right one at x 98.
    auto ring = [&](int inset, TColor color) {
      const QColor c = corvell::ColorToQColor(color);
      p.fillRect(QRect(inset, inset, w - 2 * inset, 1), c);
      p.fillRect(QRect(inset, h - 1 - inset, w - 2 * inset, 1), c);
      p.fillRect(QRect(inset, inset, 1, h - 2 * inset), c);
      p.fillRect(QRect(w - 1 - inset, inset, 1, h - 2 * inset), c);
    };
    ring(0, clPopFrameOuter);
    ring(1, clPopFrameInner);
  });
}

}  // namespace dunmere
