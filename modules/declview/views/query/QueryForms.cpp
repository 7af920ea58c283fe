/*
 * Provides the list model, the tree and the query panel's layout and painting for the query forms.
 * The model keeps no rows: it asks two callbacks for the count and the cell texts, so whoever
 * changes the rows must then call Reload. The panel functions hold no state either; the caller
 * owns the expanded flag and passes it to placing, captioning and painting alike.
 */
#include "views/query/QueryForms.h"

#include <algorithm>

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QTreeView>

#include "forms/ViewUtils.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"

namespace dunmere::query {

// The column table is kept as a pointer, so it must outlive the model and hold at least
// columnCount entries.
TQueryModel::TQueryModel(const TColumnDef* columns, int columnCount, std::function<int()> rowCount,
                         std::function<std::string(int, int)> cellText, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(columns),
      columnCount_(columnCount),
      rowCount_(std::move(rowCount)),
      cellText_(std::move(cellText)) {}

// Rows have no children: a valid parent answers 0, otherwise the tree would find the whole list
// again beneath each row.
int TQueryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_(); }
int TQueryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant TQueryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= columnCount_) return {};
  switch (role) {
    case Qt::DisplayRole:
    // The hint repeats the cell's text, so a value cut off by a narrow column can still be read.
    case Qt::ToolTipRole: return Q(cellText_(index.row(), index.column()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (columns_[index.column()].right ? Qt::AlignRight : Qt::AlignLeft));
    default: return {};
  }
}

QVariant TQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) return {};
  if (role == Qt::DisplayRole) return Q(columns_[section].title);
  return {};
}

// The reset makes attached views ask for counts and texts again.
void TQueryModel::Reload() {
  beginResetModel();
  endResetModel();
}

QTreeView* NewQueryTree(QWidget* parent, TQueryModel* model, const TColumnDef* columns, int columnCount) {
  QTreeView* tree = jfgzsbjl::NewListTree(parent, model);
  // Possible only now that the tree has its model, since the header takes its sections from it.
  for (int c = 0; c < columnCount; ++c) tree->header()->resizeSection(c, columns[c].width);
  QPalette p = tree->palette();
  p.setColor(QPalette::HighlightedText, p.color(QPalette::Text));
  tree->setPalette(p);
  return tree;
}

void PlaceConditionRow(QWidget* panel, const TConditionPlace* places, size_t count, bool expanded) {
  for (size_t i = 0; i < count; ++i) {
    const TConditionPlace& p = places[i];
    // Only direct children are searched, and a name that isn't found is skipped, so nested widgets
    // of the same name are not moved.
    if (auto* c = panel->findChild<QWidget*>(QString::fromLatin1(p.name), Qt::FindDirectChildrenOnly)) {
      c->setGeometry(p.x, 74, p.width, 28);
      c->setVisible(expanded);
    }
  }
}

QString ExpandCaption(bool expanded) { return Q(expanded ? "收起查询条件" : "展开查询条件"); }

void ToggleQueryPanel(bool& expanded, QLabel* expandLabel) {
  // Changes the flag and the caption only; placing the controls and repainting are left to the
  // caller.
  expanded = !expanded;
  expandLabel->setText(ExpandCaption(expanded));
}

void PaintQueryPanel(QPainter& g, QWidget* panel, QWidget* expandLabel, bool expanded) {
  g.fillRect(panel->rect(), Qt::white);
  const QRect tab = expandLabel->geometry().adjusted(-6, -4, 6, 4);
  // Leaves 6 at either side and 4 at the bottom: a panel of 1000 by 120 gets a frame 988 wide and
  // 64 high, from 52 to 116. The clamps keep a small panel from producing a negative size.
  const QRect frame(6, 52, std::max(0, panel->width() - 12), std::max(0, panel->height() - 56));
  DrawQueryPanelFrame(g, expanded, tab, frame, 3);
}

void PlaceQueryParts(QWidget* form, QWidget* panel, int panelHeight, QWidget* body, QWidget* pageBar) {
  panel->setGeometry(0, 0, form->width(), panelHeight);
  const int bar = pageBar ? pageBar->height() : 0;
  // The page bar is subtracted but not moved here: a form 700 high with a panel of 120 and a bar
  // of 40 leaves 540 for the list.
  body->setGeometry(0, panelHeight, form->width(), std::max(0, form->height() - panelHeight - bar));
}

}  // namespace dunmere::query
