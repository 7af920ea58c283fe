#pragma once
// The two kinds of workbook behind TWorkbook.
#include <memory>
#include <string>

#include "workbook/workbook.h"

namespace workbook {

class TWorkbook::Impl {
 public:
  virtual ~Impl() = default;
  virtual bool IsLegacy() const = 0;
  virtual int SheetCount() const = 0;
  virtual TWorksheet& Sheet(int index) = 0;
  virtual TWorksheet& AppendSheetCopy(int source) = 0;
  virtual void DeleteSheet(int index) = 0;
  // Writes the workbook as an .xlsx package to `file` (atomically).
  virtual void SaveTo(const std::string& file) = 0;

  std::string fileName;
};

namespace detail {
std::unique_ptr<TWorkbook::Impl> OpenXlsx(const std::string& file);
std::unique_ptr<TWorkbook::Impl> OpenLegacy(const std::string& file);
[[noreturn]] void ThrowSheetIndex(int index, int count);
}  // namespace detail

}  // namespace workbook
