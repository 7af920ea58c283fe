#pragma once
// What the insurance queries' forms share: the list model over a presenter's page, the
// tree's look and the query panel (its condition row, folding, painting and the list below).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <QAbstractTableModel>
#include <QString>

#include "views/query/QueryPresenters.h"

class QLabel;
class QPainter;
class QTreeView;
class QWidget;

namespace dunmere::query {

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// A page of rows: texts and hints from the presenter, titles and alignment from the table.
class TQueryModel : public QAbstractTableModel {
 public:
  TQueryModel(const TColumnDef* columns, int columnCount, std::function<int()> rowCount,
              std::function<std::string(int, int)> cellText, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  const TColumnDef* columns_;
  int columnCount_;
  std::function<int()> rowCount_;
  std::function<std::string(int, int)> cellText_;
};

// The views' list tree (rows 40, header 44 by the views' header painter) with the table's
// widths; cell text keeps the tree's colour in a selected row.
QTreeView* NewQueryTree(QWidget* parent, TQueryModel* model, const TColumnDef* columns, int columnCount);

// One control of the query panel's condition row, found by its name.
struct TConditionPlace {
  const char* name;
  int x, width;
};

// Places the condition row's controls (28 high at the row's top) and shows them only while the
// panel is expanded.
void PlaceConditionRow(QWidget* panel, const TConditionPlace* places, size_t count, bool expanded);
template <size_t N>
void PlaceConditionRow(QWidget* panel, const TConditionPlace (&places)[N], bool expanded) {
  PlaceConditionRow(panel, places, N, expanded);
}

// The query panel's expand label: "收起查询条件" while expanded, "展开查询条件" folded.
QString ExpandCaption(bool expanded);
// The panel folded or expanded again, the label captioned for the new state.
void ToggleQueryPanel(bool& expanded, QLabel* expandLabel);
// The panel's white ground, the tab around the expand label and the frame of the conditions.
void PaintQueryPanel(QPainter& g, QWidget* panel, QWidget* expandLabel, bool expanded);
// The panel across the form's top, panelHeight high, and the list below it down to the page
// bar (may be null).
void PlaceQueryParts(QWidget* form, QWidget* panel, int panelHeight, QWidget* body, QWidget* pageBar);

}  // namespace dunmere::query
