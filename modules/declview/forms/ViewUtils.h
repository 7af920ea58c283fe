#pragma once
// The declaration views' shared widget operations: the rounded frames of their query
// panels, the column widths a user keeps, the key rule of amount edits, the one grid look,
// the consistent check-box column, the date edit's font and the combo box's drop-down
// width. The decisions are in utils/ (free of widgets); these give them their controls.
// GUI thread.
#include <span>
#include <string_view>

#include "common/Graphics.h"

class QPainter;
class QRect;
class QTableWidget;
class QTreeView;
class QWidget;

namespace dunmere {

class TQMXComboBox;
class TQMXEdit;
class TgsXPCustomDateEdit;

// ---- Painting (antialiased; colours are platform colour values, drawn opaque) ----
// A 1-pixel outline of the rectangle (left, top, width, height: the edges stand on
// left .. left + width and top .. top + height) with quarter arcs of the radii.
void DrawRoundRectGP(QPainter& g, corvell::TColor color, const QRect& rect, int radiusX, int radiusY);
// The filled rounded rectangle, outlined in the same colour with the pen width.
void FillRoundRectGP(QPainter& g, corvell::TColor color, int penWidth, int radiusX, int radiusY, const QRect& rect);
// Expanded: tab and panel outlined in 15262947, the join between them (the tab's bottom
// edge and lower arcs) drawn over in white and the tab's sides carried down to the panel,
// so they read as one outline. Collapsed: the tab's outline alone, in 16024898.
void DrawQueryPanelFrame(QPainter& dc, bool expanded, const QRect& tabRect, const QRect& panelRect, int radius);

// ---- Column widths (user configuration of "M7", idents "col_" + index) ----
struct TColumnWidthEntry {
  int DefaultWidth = 64;
  corvell::TAlignment Alignment = corvell::taLeftJustify;
};
// Nothing without a control or a section.
void SaveTreeColumnWidths(QTreeView* tree, std::string_view section);
// Each column's width := the stored value, or its current width without one.
void LoadTreeColumnWidths(QTreeView* tree, std::string_view section);
// Only when the grid has as many columns as the table (owned by the caller).
void SaveGridColumnWidths(QTableWidget* grid, std::string_view section, std::span<const TColumnWidthEntry> table);
// Only when the counts match: each width := the stored value or the table's default; each
// column's cells take the table's alignment (cells with an alignment of their own keep it).
void LoadGridColumnWidths(QTableWidget* grid, std::string_view section, std::span<const TColumnWidthEntry> table);

// ---- Controls ----
// The amount key rule (utils/KeyFilter.h) over the edit's text, selection and caret: a
// refused key becomes the null character. Backspace is character 8.
void NumericKeyFilter(TQMXEdit* edit, char16_t& key, int maxLength, bool allowMinus, int decimals);
// The module's grid look: no frame; the panel's only child, filling it; white; grid lines
// 13885144; the default row height; flat header cells in 15789033; selection 16774378 with
// text 3355443; interactive column sizing; per-pixel scrolling; "微软雅黑" 11 in 3355443 for
// cells and headers; no word wrap; each cell's tooltip repeats its text. A header item
// with a check state shows a check box in the header; clicking it sets the column
// (SyncGridCheckColumn with row 0).
void ApplyGridStyle(QTableWidget* grid, QWidget* panel, int rowHeight);
// Keeps a check-box column consistent (utils/GridRules.h SyncCheckColumn). Row 0 is the
// column's horizontal header item, row r >= 1 the table row r - 1; a check box is an
// item's check state, a read-only cell an item that is not user-checkable, a merged group
// a row span. No item signals are sent while it sets the boxes (as the user's own click
// would not be repeated).
void SyncGridCheckColumn(QTableWidget* grid, int column, int row, bool state);
// The font of the date edit's inner edit.
void SetDateEditFont(TgsXPCustomDateEdit* edit, std::string_view name, int size, corvell::TColor color);
// Widens the combo's drop-down list for its longest items (utils/GridRules.h
// DropDownWidthFor): the list's minimum width, and with an extent its horizontal scroll
// bar (the list's content is as wide as its widest item).
void FitComboDropDownWidth(TQMXComboBox* combo);
// The extent the last FitComboDropDownWidth gave the combo's list (0: none).
int ComboDropDownExtent(TQMXComboBox* combo);

}  // namespace dunmere
