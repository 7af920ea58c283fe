#pragma once
// Workbooks: the .xlsx reader and editor, and the read-only import of legacy .xls files.
//
// An .xlsx package is edited in place: the parts an edit touches are rewritten, every other
// part is copied byte for byte, and a save goes to a temporary file in the target's folder
// that is renamed over the target. A legacy .xls is read through freexl; it cannot be
// written back, but SaveAs to an .xlsx name writes its sheets and values anew.
//
// Rows and columns are counted from 0. Formulas are never rewritten when rows move or
// ranges are copied (the installation's templates carry none); their cached values are
// what CellText reads. One thread at a time uses a workbook and its sheets.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace workbook {

// Every failure of the component; what() is a text for the user that names the file.
class EWorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<name>.xls" (any case) becomes "<name>.xlsx"; other names are returned unchanged.
std::string XlsxName(const std::string& name);

class TWorksheet {
 public:
  virtual ~TWorksheet() = default;

  virtual std::string Name() const = 0;

  // The cell's value as text: strings as they are, numbers in the shortest form that reads
  // back as the same double, dates as "yyyy-mm-dd" (" hh:nn:ss" with a time of day,
  // "yyyy-mm" in a year-and-month format), Booleans "TRUE"/"FALSE", formulas their cached
  // value, error values their text; "" for an empty or absent cell.
  virtual std::string CellText(int col, int row) const = 0;
  // A text cell; the cell keeps its style (a new cell takes its row's or column's style).
  // An empty text clears the cell's value and keeps its style.
  virtual void SetCellText(int col, int row, const std::string& text) = 0;

  // The cell's font colour as 0xRRGGBB (0 when the font has none).
  virtual std::uint32_t FontColor(int col, int row) const = 0;
  virtual void SetFontColor(int col, int row, std::uint32_t rgb) = 0;

  // Column widths in 1/256 of a character; 0 is a hidden column.
  virtual int ColumnWidth(int col) const = 0;
  virtual void SetColumnWidth(int col, int width) = 0;

  // Moves the rows at and below row down by count with everything they carry.
  virtual void InsertRows(int row, int count) = 0;
  // Copies values, styles and merged ranges of the block to the destination's top left.
  virtual void CopyRange(int firstCol, int firstRow, int lastCol, int lastRow, int destCol,
                         int destRow) = 0;

  // One past the last row and the last column that hold a cell.
  virtual int RowCount() const = 0;
  virtual int ColumnCount() const = 0;
};

class TWorkbook {
 public:
  TWorkbook();
  ~TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  // Opens the file by its first bytes: a zip package is an .xlsx, a compound document a
  // legacy .xls. Throws EWorkbookError for a missing, unknown or damaged file.
  void Open(const std::string& fileName);
  bool IsLegacy() const;
  const std::string& FileName() const;

  int SheetCount() const;
  TWorksheet& Sheet(int index);  // out of range: EWorkbookError
  // A new last sheet copied from the source; its name is the source's with " (2)", " (3)"...
  TWorksheet& AppendSheetCopy(int source);
  void DeleteSheet(int index);  // the only sheet cannot be deleted

  // Save writes the opened file; SaveAs writes another one (an .xlsx package in both cases).
  void Save();
  void SaveAs(const std::string& fileName);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace workbook
