/*
 * Opens a workbook by looking at the first bytes of the file, and passes later calls on to the
 * Impl that the chosen reader returns. Until an Open succeeds there is no Impl: queries such as
 * SheetCount then give neutral values, while calls that reach for a sheet or save go through Need
 * and throw.
 */
#include "workbook/workbook.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "book.h"
#include "util.h"

namespace workbook {

namespace detail {
void ThrowSheetIndex(int index, int count) {
  throw EWorkbookError("工作表序号 " + std::to_string(index) + " 超出范围（共 " + std::to_string(count) + " 张）");
}
}  // namespace detail

std::string XlsxName(const std::string& name) {
  // Only the last four characters are compared: "a.XLS" becomes "a.xlsx", while "a.xlsx" ends in
  // "xlsx" and stays.
  if (name.size() >= 4 && detail::EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".xls"))
    return name.substr(0, name.size() - 4) + ".xlsx";
  return name;
}

TWorkbook::TWorkbook() = default;
TWorkbook::~TWorkbook() = default;

void TWorkbook::Open(const std::string& fileName) {
  struct stat st;
  if (stat(fileName.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) detail::ThrowMissing(fileName);
    detail::ThrowUnreadable(fileName, std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) detail::ThrowUnreadable(fileName, "不是文件");
  unsigned char head[8] = {};
  std::size_t got = 0;
  if (!detail::ReadHead(fileName, head, sizeof head, got)) detail::ThrowUnreadable(fileName, std::strerror(errno));
  static const unsigned char kZip[] = {'P', 'K', 3, 4};
  static const unsigned char kCfb[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::unique_ptr<Impl> impl;
  // The content decides, not the extension. `got` is tested as well, since a short file fills only
  // part of `head`.
  if (got >= 4 && std::memcmp(head, kZip, 4) == 0)
    impl = detail::OpenXlsx(fileName);
  else if (got == 8 && std::memcmp(head, kCfb, 8) == 0)
    impl = detail::OpenLegacy(fileName);
  else
    detail::ThrowUnreadable(fileName, "不是工作簿文件");
  // Assigned last, so a failed Open keeps the workbook that was open before.
  impl_ = std::move(impl);
}

namespace {
TWorkbook::Impl& Need(const std::unique_ptr<TWorkbook::Impl>& impl) {
  if (!impl) throw EWorkbookError("工作簿尚未打开");
  return *impl;
}
}  // namespace

bool TWorkbook::IsLegacy() const { return impl_ && impl_->IsLegacy(); }

const std::string& TWorkbook::FileName() const {
  static const std::string empty;
  return impl_ ? impl_->fileName : empty;
}

int TWorkbook::SheetCount() const { return impl_ ? impl_->SheetCount() : 0; }
TWorksheet& TWorkbook::Sheet(int index) { return Need(impl_).Sheet(index); }
TWorksheet& TWorkbook::AppendSheetCopy(int source) { return Need(impl_).AppendSheetCopy(source); }
void TWorkbook::DeleteSheet(int index) { Need(impl_).DeleteSheet(index); }

void TWorkbook::Save() {
  Impl& impl = Need(impl_);
  if (impl.IsLegacy()) throw EWorkbookError("旧版工作簿（.xls）不能写回，请另存为 .xlsx");
  impl.SaveTo(impl.fileName);
}

void TWorkbook::SaveAs(const std::string& fileName) {
  Impl& impl = Need(impl_);
  // A failed save throws here and leaves the legacy workbook in use. The switch below destroys the
  // legacy sheets, so references obtained from Sheet() end with it.
  impl.SaveTo(fileName);
  // A legacy workbook saved as a package goes on as that package.
  if (impl.IsLegacy()) impl_ = detail::OpenXlsx(fileName);
}

}  // namespace workbook
