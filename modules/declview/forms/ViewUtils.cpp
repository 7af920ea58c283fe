/*
 * Connects the Qt widgets to the column-width, check-column, key and drop-down rules, and paints
 * the rounded frames of the query panel. Small adapters present a tree or grid through the rules'
 * interfaces and live only for one call. ApplyGridStyle gives a grid its look, its delegate and
 * its check-box header, whose box clicks come back through SyncGridCheckColumn.
 * LoadGridColumnWidths fills the delegate's alignments; it may run before or after ApplyGridStyle,
 * as both reuse a delegate already installed.
 */
#include "forms/ViewUtils.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "controls/combo/ComboRules.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "utils/GridRules.h"
#include "utils/KeyFilter.h"

namespace dunmere {

namespace {

constexpr corvell::TColor kPanelLine = 15262947;
constexpr corvell::TColor kCollapsedTab = 16024898;
constexpr corvell::TColor kGridLine = 13885144;
constexpr corvell::TColor kFixedCell = 15789033;
constexpr corvell::TColor kSelection = 16774378;
constexpr corvell::TColor kGridText = 3355443;
constexpr const char* kGridFontName = "微软雅黑";
constexpr int kGridFontSize = 11;
// The dynamic property in which FitComboDropDownWidth leaves the extent for ComboDropDownExtent.
constexpr const char* kExtentProperty = "dunmereDropDownExtent";

// Forces full opacity, whatever alpha the conversion gives.
QColor Opaque(corvell::TColor c) {
  QColor q = corvell::ColorToQColor(c);
  q.setAlpha(255);
  return q;
}

// The outline of (left, top, width, height) with quarter arcs, on the pixel centres (an
// edge at row y covers row y).
QPainterPath RoundPath(const QRect& rect, qreal rx, qreal ry) {
  const qreal l = rect.left() + 0.5, t = rect.top() + 0.5;
  // The far edges lie a full width and height away: a rectangle at left 0 with width 10 runs from
  // 0.5 to 10.5, so a one-pixel pen touches columns 0 to 10.
  const qreal r = l + rect.width(), b = t + rect.height();
  // A radius is held to half the side, where two arcs meet: 20 on a 30 by 10 rectangle becomes 15
  // across and 5 down.
  rx = std::clamp<qreal>(rx, 0, rect.width() / 2.0);
  ry = std::clamp<qreal>(ry, 0, rect.height() / 2.0);
  QPainterPath p;
  if (rx <= 0 || ry <= 0) {
    p.addRect(QRectF(l, t, rect.width(), rect.height()));
    return p;
  }
  // Runs clockwise from the top left. Qt counts angles counter-clockwise, hence the sweeps of -90.
  p.moveTo(l + rx, t);
  p.lineTo(r - rx, t);
  p.arcTo(QRectF(r - 2 * rx, t, 2 * rx, 2 * ry), 90, -90);
  p.lineTo(r, b - ry);
  p.arcTo(QRectF(r - 2 * rx, b - 2 * ry, 2 * rx, 2 * ry), 0, -90);
  p.lineTo(l + rx, b);
  p.arcTo(QRectF(l, b - 2 * ry, 2 * rx, 2 * ry), 270, -90);
  p.lineTo(l, t + ry);
  p.arcTo(QRectF(l, t, 2 * rx, 2 * ry), 180, -90);
  p.closeSubpath();
  return p;
}

// ---- Column widths over the widgets ----
class TreeColumns : public IColumnWidths {
 public:
  explicit TreeColumns(QHeaderView* h) : h_(h) {}
  // Columns go by logical index, so a section the user has moved keeps its own width.
  int ColumnCount() const override { return h_->count(); }
  int ColumnWidth(int c) const override { return h_->sectionSize(c); }
  void SetColumnWidth(int c, int w) override { h_->resizeSection(c, w); }

 private:
  QHeaderView* h_;
};

class GridColumns : public IColumnWidths {
 public:
  explicit GridColumns(QTableWidget* g) : g_(g) {}
  int ColumnCount() const override { return g_->columnCount(); }
  int ColumnWidth(int c) const override { return g_->columnWidth(c); }
  void SetColumnWidth(int c, int w) override { g_->setColumnWidth(c, w); }

 private:
  QTableWidget* g_;
};

// Each answer includes the vertical centring, because it replaces the whole alignment of the
// cell's option.
Qt::Alignment AlignmentOf(corvell::TAlignment a) {
  switch (a) {
    case corvell::taRightJustify:
      return Qt::AlignRight | Qt::AlignVCenter;
    case corvell::taCenter:
      return Qt::AlignCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// The grid's delegate: the columns' alignments (for cells without their own) and the
// cells' tooltips repeating their texts.
class TGridStyleDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Indexed by column and filled by LoadGridColumnWidths; a column beyond the end keeps the
  // alignment Qt gave it.
  std::vector<Qt::Alignment> alignments;

  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // A cell with a tooltip of its own is left to the base class. For the others an empty text
    // hides a tooltip still showing from the previous cell.
    if (e && view && e->type() == QEvent::ToolTip && index.isValid() && !index.data(Qt::ToolTipRole).isValid()) {
      const QString text = index.data(Qt::DisplayRole).toString();
      if (text.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(e->globalPos(), text, view->viewport(), view->visualRect(index));
      return true;
    }
    return QStyledItemDelegate::helpEvent(e, view, option, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const int c = index.column();
    if (!index.data(Qt::TextAlignmentRole).isValid() && c >= 0 && static_cast<size_t>(c) < alignments.size())
      option->displayAlignment = alignments[static_cast<size_t>(c)];
  }
};

// Answers the grid's delegate and installs one only when the present one is of another type, so
// repeated calls keep the alignments. The grid is its parent and deletes it.
TGridStyleDelegate* GridDelegate(QTableWidget* grid) {
  if (auto* d = dynamic_cast<TGridStyleDelegate*>(grid->itemDelegate())) return d;
  auto* d = new TGridStyleDelegate(grid);
  grid->setItemDelegate(d);
  return d;
}

// ---- Check column over a table widget ----
class TableCheckCells : public IGridCheckCells {
 public:
  explicit TableCheckCells(QTableWidget* g) : g_(g) {}
  // Row 0 is the header and table row n is row n + 1 here, so a table of three rows answers 4.
  int RowCount() const override { return g_->rowCount() + 1; }
  bool Checked(int c, int r) const override {
    const QTableWidgetItem* it = Item(c, r);
    return it && it->data(Qt::CheckStateRole).isValid() && it->checkState() == Qt::Checked;
  }
  void SetChecked(int c, int r, bool s) override {
    QTableWidgetItem* it = Item(c, r);
    // The header is let through without a check state, so the first synchronisation can give it a
    // box. A body cell without one stays without.
    if (!it || (r > 0 && !it->data(Qt::CheckStateRole).isValid())) return;  // no check box
    it->setCheckState(s ? Qt::Checked : Qt::Unchecked);
  }
  bool ReadOnly(int c, int r) const override {
    const QTableWidgetItem* it = Item(c, r);
    // A cell that has no item counts as read-only.
    return !it || !(it->flags() & Qt::ItemIsUserCheckable);
  }
  bool IsBaseCell(int c, int r) const override {
    // The top row of a vertical span is its base cell and the rows below are covered. For a span
    // over table rows 2 to 4, row 3 here is the base and rows 4 and 5 are covered. A span that is
    // only horizontal is neither.
    return r > 0 && g_->rowSpan(r - 1, c) > 1 && SpanTop(r - 1, c) == r - 1;
  }
  bool IsCoveredCell(int c, int r) const override {
    return r > 0 && g_->rowSpan(r - 1, c) > 1 && SpanTop(r - 1, c) != r - 1;
  }
  // Painting is a plain switch without a count, so these pairs must not be nested.
  void BeginUpdate() override { g_->setUpdatesEnabled(false); }
  void EndUpdate() override { g_->setUpdatesEnabled(true); }

 private:
  // Null for a column out of range and for a place where no item was set; callers test for it.
  QTableWidgetItem* Item(int c, int r) const {
    if (c < 0 || c >= g_->columnCount()) return nullptr;
    return r == 0 ? g_->horizontalHeaderItem(c) : g_->item(r - 1, c);
  }
  // The first table row of the span over (row, c): the cells of one span share its
  // rectangle.
  int SpanTop(int row, int c) const {
    // Two spans that touch have different rectangles, so the walk up stops at the border: with
    // spans over rows 0 to 1 and 2 to 4, row 4 leads to 2.
    const QAbstractItemModel* m = g_->model();
    const QRect rect = g_->visualRect(m->index(row, c));
    while (row > 0 && g_->rowSpan(row - 1, c) > 1 && g_->visualRect(m->index(row - 1, c)) == rect) --row;
    return row;
  }
  QTableWidget* g_;
};

// The grid's header: a section whose header item has a check state shows a check box at
// its left; a click on the box sets the column's state (SyncGridCheckColumn).
class TCheckHeaderView : public QHeaderView {
 public:
  TCheckHeaderView(QTableWidget* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    // A header view created directly is not clickable by default, unlike the one a table makes for
    // itself.
    setSectionsClickable(true);
  }
  // The box of a section in the header's coordinates.
  QRect BoxRect(int logical) const {
    // The style decides the size of the box. It stands 4 pixels inside the section and is centred
    // in height: 13 pixels in a header of 24 start at 5. The position follows horizontal
    // scrolling.
    QStyleOptionButton o;
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &o, this);
    const int x = sectionViewportPosition(logical) + 4;
    return QRect(x, (height() - box.height()) / 2, box.width(), box.height());
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
    // The base's painting may change the painter, and the box is drawn with it afterwards.
    painter->save();
    QHeaderView::paintSection(painter, rect, logical);
    painter->restore();
    const QVariant state = model() ? model()->headerData(logical, orientation(), Qt::CheckStateRole) : QVariant();
    if (!state.isValid()) return;
    QStyleOptionButton o;
    // Moves the box along with the rectangle being painted; the shift is 0 when that is the
    // section's normal place.
    o.rect = BoxRect(logical).translated(rect.left() - sectionViewportPosition(logical), 0);
    o.rect.moveTop(rect.top() + (rect.height() - o.rect.height()) / 2);
    // A partly checked state is drawn as unchecked.
    o.state = QStyle::State_Enabled |
              (state.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, painter, this);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const int logical = logicalIndexAt(e->position().toPoint());
    // Only a left click on the box itself is taken; the rest of the section keeps the base's
    // selecting and resizing.
    if (e->button() == Qt::LeftButton && logical >= 0 && grid_ && model() &&
        model()->headerData(logical, orientation(), Qt::CheckStateRole).isValid() &&
        BoxRect(logical).contains(e->position().toPoint())) {
      // Whatever is not fully checked turns on, a partial state included.
      const bool on = model()->headerData(logical, orientation(), Qt::CheckStateRole).toInt() != Qt::Checked;
      // Row 0 tells the check-column rule that the header was the cell clicked.
      SyncGridCheckColumn(grid_, logical, 0, on);
      e->accept();
      // Leaving here keeps the click from selecting the column as well.
      return;
    }
    QHeaderView::mousePressEvent(e);
  }

 private:
  QTableWidget* grid_;
};

}  // namespace

// ---- Painting ----

void DrawRoundRectGP(QPainter& g, corvell::TColor color, const QRect& rect, int radiusX, int radiusY) {
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setPen(QPen(Opaque(color), 1));
  g.setBrush(Qt::NoBrush);
  g.drawPath(RoundPath(rect, radiusX, radiusY));
  g.restore();
}

void FillRoundRectGP(QPainter& g, corvell::TColor color, int penWidth, int radiusX, int radiusY, const QRect& rect) {
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  const QColor c = Opaque(color);
  // The pen has the fill's colour and is centred on the outline, so the shape grows by half its
  // width on each side: 1.5 pixels for a width of 3. A width below 1 becomes 1.
  g.setPen(QPen(c, std::max(penWidth, 1)));
  g.setBrush(c);
  g.drawPath(RoundPath(rect, radiusX, radiusY));
  g.restore();
}

void DrawQueryPanelFrame(QPainter& dc, bool expanded, const QRect& tabRect, const QRect& panelRect, int radius) {
  // A closed panel shows its tab alone, in its own colour; panelRect is not used.
  if (!expanded) {
    DrawRoundRectGP(dc, kCollapsedTab, tabRect, radius, radius);
    return;
  }
  // The order matters: both outlines first, then white over the tab's lower edge, then the sides,
  // so that tab and panel read as one shape.
  DrawRoundRectGP(dc, kPanelLine, tabRect, radius, radius);
  DrawRoundRectGP(dc, kPanelLine, panelRect, radius, radius);
  // The same edges and radii as in RoundPath, so the white line falls exactly on the tab's
  // outline.
  const qreal l = tabRect.left() + 0.5, rgt = l + tabRect.width();
  const qreal b = tabRect.top() + 0.5 + tabRect.height();
  const qreal rx = std::clamp<qreal>(radius, 0, tabRect.width() / 2.0);
  const qreal ry = std::clamp<qreal>(radius, 0, tabRect.height() / 2.0);
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, true);
  dc.setBrush(Qt::NoBrush);
  // The join: the tab's bottom edge and its two lower arcs, in white.
  QPainterPath join;
  // Starts where the right side meets its arc. With a radius of 0 both arcs are skipped and the
  // straight bottom edge remains.
  join.moveTo(rgt, b - ry);
  if (rx > 0 && ry > 0) join.arcTo(QRectF(rgt - 2 * rx, b - 2 * ry, 2 * rx, 2 * ry), 0, -90);
  join.lineTo(l + rx, b);
  if (rx > 0 && ry > 0) join.arcTo(QRectF(l, b - 2 * ry, 2 * rx, 2 * ry), 270, -90);
  dc.setPen(QPen(Qt::white, 1));
  dc.drawPath(join);
  // The tab's sides carried down to the panel.
  const qreal panelTop = panelRect.top() + 0.5;
  dc.setPen(QPen(Opaque(kPanelLine), 1));
  // The erased arcs leave a gap on each side, from the height where they began down to the panel's
  // top line.
  dc.drawLine(QPointF(l, b - ry), QPointF(l, panelTop));
  dc.drawLine(QPointF(rgt, b - ry), QPointF(rgt, panelTop));
  dc.restore();
}

// ---- Column widths ----

void SaveTreeColumnWidths(QTreeView* tree, std::string_view section) {
  // The section is the name under which the widths are stored, so saving and loading must use the
  // same one.
  if (!tree || section.empty()) return;
  TreeColumns columns(tree->header());
  TUserConfigWidthStore store;
  SaveColumnWidths(columns, section, store);
}

void LoadTreeColumnWidths(QTreeView* tree, std::string_view section) {
  if (!tree || section.empty()) return;
  TreeColumns columns(tree->header());
  TUserConfigWidthStore store;
  LoadColumnWidths(columns, section, store);
}

void SaveGridColumnWidths(QTableWidget* grid, std::string_view section, std::span<const TColumnWidthEntry> table) {
  // The widths belong to columns by position; a table with another number of columns describes a
  // different layout, so nothing is stored.
  if (!grid || section.empty() || grid->columnCount() != static_cast<int>(table.size())) return;
  GridColumns columns(grid);
  TUserConfigWidthStore store;
  SaveColumnWidths(columns, section, store);
}

void LoadGridColumnWidths(QTableWidget* grid, std::string_view section, std::span<const TColumnWidthEntry> table) {
  if (!grid || section.empty() || grid->columnCount() != static_cast<int>(table.size())) return;
  std::vector<int> defaults;
  // The table's widths, in column order, are handed to the loading rule as its defaults.
  for (const TColumnWidthEntry& e : table) defaults.push_back(e.DefaultWidth);
  GridColumns columns(grid);
  TUserConfigWidthStore store;
  LoadColumnWidths(columns, section, store, &defaults);
  TGridStyleDelegate* d = GridDelegate(grid);
  // Emptied first, or a second load would append behind the old entries and the new alignments
  // would never be reached.
  d->alignments.clear();
  for (const TColumnWidthEntry& e : table) d->alignments.push_back(AlignmentOf(e.Alignment));
  // Changing the delegate's list does not repaint the cells by itself.
  grid->viewport()->update();
}

// ---- Controls ----

void NumericKeyFilter(TQMXEdit* edit, char16_t& key, int maxLength, bool allowMinus, int decimals) {
  if (!edit) return;
  const QString text = edit->text();
  // Borrows the characters of text, which must therefore outlive the check below.
  const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
  // Qt answers -1 as the start when nothing is selected; the rule gets 0 and 0 instead, and the
  // cursor position separately.
  const int selStart = edit->hasSelectedText() ? edit->selectionStart() : 0;
  const int selLength = edit->hasSelectedText() ? static_cast<int>(edit->selectedText().size()) : 0;
  const TNumericKeyInput in{view, selStart, selLength, edit->cursorPosition(), key};
  // A refused key is handed back as 0; an accepted one stays as it was.
  if (!NumericKeyAllowed(in, maxLength, allowMinus, decimals)) key = 0;
}

void ApplyGridStyle(QTableWidget* grid, QWidget* panel, int rowHeight) {
  if (!grid) return;
  grid->setFrameShape(QFrame::NoFrame);
  if (panel) {
    QLayout* layout = panel->layout();
    if (!layout) {
      layout = new QVBoxLayout(panel);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
    }
    // setParent hides a widget, which is why show() follows. The layout is asked first so that a
    // second call does not add the grid again.
    if (grid->parentWidget() != panel) grid->setParent(panel);
    if (layout->indexOf(grid) < 0) layout->addWidget(grid);
    grid->show();
  }
  const QString line = Opaque(kGridLine).name(), fixed = Opaque(kFixedCell).name();
  const QString text = Opaque(kGridText).name(), selection = Opaque(kSelection).name();
  // %1 is the text colour, %2 the lines, %3 the selection and %4 the fixed cells.
  grid->setStyleSheet(
      QStringLiteral("QTableWidget { background-color: white; color: %1; gridline-color: %2; "
                     "selection-background-color: %3; selection-color: %1; border: none; }"
                     "QHeaderView::section { background-color: %4; color: %1; border: none; "
                     "border-right: 1px solid %2; border-bottom: 1px solid %2; padding-left: 2px; }"
                     "QTableCornerButton::section { background-color: %4; border: none; "
                     "border-right: 1px solid %2; border-bottom: 1px solid %2; }")
          .arg(text, line, selection, fixed));
  // The palette repeats the colours for painting that asks it instead of the style sheet.
  QPalette pal = grid->palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Text, Opaque(kGridText));
  pal.setColor(QPalette::Highlight, Opaque(kSelection));
  pal.setColor(QPalette::HighlightedText, Opaque(kGridText));
  grid->setPalette(pal);
  grid->setShowGrid(true);
  grid->setGridStyle(Qt::SolidLine);
  if (rowHeight > 0) {
    // The minimum goes down first, as it would otherwise hold rows above a smaller height: with a
    // minimum of 24 and a height of 20 it becomes 20, while a height of 40 leaves it at 24.
    grid->verticalHeader()->setMinimumSectionSize(std::min(rowHeight, grid->verticalHeader()->minimumSectionSize()));
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Rows that already exist may have sizes of their own, which a new default does not replace.
    for (int r = 0; r < grid->rowCount(); ++r) grid->setRowHeight(r, rowHeight);
  }
  if (!dynamic_cast<TCheckHeaderView*>(grid->horizontalHeader())) {
    // A new header starts with default sizes, so the widths are carried over and those loaded
    // earlier survive. A second call finds the header in place and skips this.
    std::vector<int> widths;
    for (int c = 0; c < grid->columnCount(); ++c) widths.push_back(grid->columnWidth(c));
    grid->setHorizontalHeader(new TCheckHeaderView(grid));
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) grid->setColumnWidth(c, widths[static_cast<size_t>(c)]);
  }
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  grid->horizontalScrollBar()->setTracking(true);
  grid->verticalScrollBar()->setTracking(true);
  corvell::TFont font;
  font.SetName(kGridFontName);
  font.SetSize(kGridFontSize);
  font.SetColor(kGridText);
  const QFont qf = font.ToQFont();
  grid->setFont(qf);
  grid->horizontalHeader()->setFont(qf);
  grid->verticalHeader()->setFont(qf);
  grid->setWordWrap(false);
  grid->setTextElideMode(Qt::ElideRight);
  // Installs the delegate even when no widths are ever loaded, so that the tooltips work.
  GridDelegate(grid);
}

void SyncGridCheckColumn(QTableWidget* grid, int column, int row, bool state) {
  if (!grid || column < 0 || column >= grid->columnCount()) return;
  // Keeps the grid's own signals, such as itemChanged, from firing for each cell. A listener hears
  // nothing of this change, so a caller that depends on it must act after the call.
  const QSignalBlocker blocker(grid);
  TableCheckCells cells(grid);
  // The row is counted with the header as 0, so the first table row is 1.
  SyncCheckColumn(cells, column, row, state);
  grid->horizontalHeader()->viewport()->update();
}

void SetDateEditFont(TgsXPCustomDateEdit* edit, std::string_view name, int size, corvell::TColor color) {
  if (!edit || !edit->EditControl()) return;
  // A reference, so the setters work on the control's own font and not on a copy.
  corvell::TFont& f = edit->EditControl()->Font();
  f.SetName(name);
  f.SetSize(size);
  f.SetColor(color);
}

// Measures once and does not follow later changes: call it again when the items, the font, the box
// width or the position change.
void FitComboDropDownWidth(TQMXComboBox* combo) {
  if (!combo) return;
  TDropDownInput in;
  in.fontHeight = combo->Font().Height();
  // Items are measured by ItemByteLength, not by their number of characters.
  for (const std::string& item : combo->ItemList()) in.itemLengths.push_back(ItemByteLength(item));
  in.dropDownCount = combo->DropDownCount();
  in.boxWidth = combo->width();
  int left = combo->x();
  // Adds up the offsets of the parents below the window: a combo at 10 in a panel at 200 gives
  // 210.
  for (const QWidget* p = combo->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) left += p->x();
  in.boxLeft = left;
  // Without a screen the input keeps its initial screen width.
  if (const QScreen* s = combo->screen()) in.screenWidth = s->geometry().width();
  const TDropDownWidth r = DropDownWidthFor(in);
  QAbstractItemView* list = combo->view();
  list->setMinimumWidth(r.width);
  // A positive extent lets the list scroll sideways when needed; otherwise the bar stays off.
  list->setHorizontalScrollBarPolicy(r.extent > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  combo->setProperty(kExtentProperty, r.extent);
}

int ComboDropDownExtent(TQMXComboBox* combo) {
  // Gives 0 for no combo and for one that was never fitted, since a missing property converts to
  // 0.
  return combo ? combo->property(kExtentProperty).toInt() : 0;
}

}  // namespace dunmere
