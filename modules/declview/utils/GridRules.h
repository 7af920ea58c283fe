#pragma once
// The decisions behind the lists' shared operations, free of widgets: the column widths a
// user keeps, the consistent check-box column of a grid, and the width of a combo box's
// drop-down list. The widget operations (forms/ViewUtils.h) give these their controls.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunmere {

// ---- Column widths ----
// Where the widths are kept: one value per ident in a section.
class IColumnWidthStore {
 public:
  virtual ~IColumnWidthStore() = default;
  // The stored text, nullopt when there is none (or it cannot be read).
  virtual std::optional<std::string> Read(std::string_view section, std::string_view ident) = 0;
  // False when it could not be written.
  virtual bool Write(std::string_view section, std::string_view ident, std::string_view value) = 0;
};

// The user configuration file of sub-application "M7" (the platform manager names it),
// read and written through the common functions. Each operation asks the services anew;
// when they cannot be had the reason goes to the log and nothing is read or written.
class TUserConfigWidthStore : public IColumnWidthStore {
 public:
  std::optional<std::string> Read(std::string_view section, std::string_view ident) override;
  bool Write(std::string_view section, std::string_view ident, std::string_view value) override;
};

// The columns of a list as the width operations see them.
class IColumnWidths {
 public:
  virtual ~IColumnWidths() = default;
  virtual int ColumnCount() const = 0;
  virtual int ColumnWidth(int column) const = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
};

// "col_" + the 0-based column index.
std::string ColumnIdent(int column);
// A stored width: a decimal integer of at least 0, blanks around it allowed; nullopt else.
std::optional<int> StoredColumnWidth(std::string_view text);

// Writes every column's width as decimal text; nothing for an empty section. False when
// a write failed (the other columns are still written).
bool SaveColumnWidths(const IColumnWidths& columns, std::string_view section, IColumnWidthStore& store);
// Each column's width := its stored width; without one (missing or not a number) the
// default of the column when defaults are given, else the column keeps its width.
// Nothing for an empty section.
void LoadColumnWidths(IColumnWidths& columns, std::string_view section, IColumnWidthStore& store,
                      const std::vector<int>* defaults = nullptr);

// ---- Check-box column ----
// A grid with a check box per cell, in rows 0 (the header) to RowCount() - 1.
class IGridCheckCells {
 public:
  virtual ~IGridCheckCells() = default;
  virtual int RowCount() const = 0;
  virtual bool Checked(int column, int row) const = 0;
  virtual void SetChecked(int column, int row, bool state) = 0;
  virtual bool ReadOnly(int column, int row) const = 0;
  // The base cell of a merged group (it has a span over more rows).
  virtual bool IsBaseCell(int column, int row) const = 0;
  // A cell a merged group covers (not its base).
  virtual bool IsCoveredCell(int column, int row) const = 0;
  // Updates held while the header sets the rows.
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
};

// The header's new state (row 0): the header shows it, and every data row whose cell is
// not read-only gets it (with the grid's updates held). A data row's new state (row > 0):
// the row shows it; when its cell is the base of a merged group, the rows the group
// covers get it too; then the header becomes false for false, and for true exactly when
// every other data row is checked. Rows outside the grid and a negative column change
// nothing.
void SyncCheckColumn(IGridCheckCells& grid, int column, int row, bool state);

// ---- Combo drop-down width ----
struct TDropDownInput {
  int fontHeight = 0;                // the font's height in pixels (its sign ignored)
  std::vector<size_t> itemLengths;   // each item's length in the platform's text bytes (GBK)
  int dropDownCount = 8;             // rows the list shows
  int boxWidth = 0;
  int boxLeft = 0;                   // the box's left on the form (its parents' lefts added)
  int screenWidth = 0;
};
struct TDropDownWidth {
  int width = 0;   // the drop-down list's width
  int extent = 0;  // the list's scrollable content width; 0: none
};
// a := half the font height (rounded as the platform rounds, halves to even); w := 0;
// for each item whose length x a exceeds w: w := length x a + 5; more items than rows:
// w += 20. A box at least w wide: its width, no extent. Otherwise with more items than
// rows: extent w + 5, width the smaller of 400 and w, reduced so that left + width stays
// 25 pixels inside the screen's right edge, and at least the box's width; with fewer
// items: width w, no extent.
TDropDownWidth DropDownWidthFor(const TDropDownInput& in);

}  // namespace dunmere
