// The workbook reader on arbitrary bytes written to a file: the kind found by the first
// bytes (.xlsx package or legacy .xls), the sheets, their names, sizes and cells.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "split.h"
#include "tempfile.h"
#include "workbook/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteTempFile("book", data, size);
  try {
    workbook::TWorkbook book;
    book.Open(path);
    const int sheets = book.SheetCount();
    FUZZ_CHECK(sheets >= 0);
    for (int s = 0; s < std::min(sheets, 8); ++s) {
      workbook::TWorksheet& sheet = book.Sheet(s);
      (void)sheet.Name();
      const int rows = std::min(sheet.RowCount(), 64), cols = std::min(sheet.ColumnCount(), 64);
      for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
          (void)sheet.CellText(c, r);
          (void)sheet.FontColor(c, r);
        }
      for (int c = 0; c <= cols; ++c) (void)sheet.ColumnWidth(c);
    }
  } catch (const workbook::EWorkbookError&) {
  }
  return 0;
}
