#pragma once
// Helpers shared by the .xlsx and the legacy workbook: cell addresses, value texts, the
// zip container and the crash-safe file write.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/workbook.h"

namespace workbook::detail {

// "文件不存在：<file>" / "无法读取工作簿：<file>（<reason>）" / "无法保存工作簿：<file>（<reason>）"
[[noreturn]] void ThrowMissing(const std::string& file);
[[noreturn]] void ThrowUnreadable(const std::string& file, const std::string& reason);
[[noreturn]] void ThrowUnsaved(const std::string& file, const std::string& reason);

// Column letters of a 0-based column ("A", "AB"); the address "B3" of (1, 2).
std::string ColumnName(int col);
std::string CellName(int col, int row);
// Parses "B3" / "$B$3" into 0-based column and row; false when it is not an address.
bool ParseCellName(std::string_view ref, int& col, int& row);

// Text of numbers and dates as the readers report them.
std::string NumberText(double value);
enum class DateKind : std::uint8_t { None, Date, YearMonth, Time, DateTime };
DateKind KindOfNumberFormat(int numFmtId, std::string_view code, bool builtin);
std::string SerialText(double serial, bool date1904, DateKind kind);
// "yyyy-mm-dd[ hh:nn:ss]" or "hh:nn:ss" back to a serial (1900 system); false when malformed.
bool ParseDateText(std::string_view text, double& serial);

// UTF-8 text: number of code points, and the first n code points.
std::size_t Utf8Length(std::string_view s);
std::string Utf8Prefix(std::string_view s, std::size_t n);
bool EqualsNoCase(std::string_view a, std::string_view b);  // ASCII letters only

// The entries of a zip file in their order (directories have names ending in "/").
struct ZipEntry {
  std::string name;
  std::string bytes;
};
// Reads every entry; a reason text in `reason` and false on failure.
bool ReadZip(const std::string& file, std::vector<ZipEntry>& entries, std::string& reason);
// Builds a zip archive in memory from the entries (deflated, directories stored).
bool BuildZip(const std::vector<std::pair<const std::string*, const std::string*>>& entries,
              std::string& out, std::string& reason);

// Writes the bytes to a temporary file in the target's folder and renames it over the
// target; false with a reason when anything fails (the target is then unchanged).
bool WriteFileAtomic(const std::string& file, std::string_view bytes, std::string& reason);
// A fresh temporary file name in the folder of `file` (the file exists, empty, mode 0600).
bool MakeTempBeside(const std::string& file, std::string& tempName, std::string& reason);
// The first bytes of a file; false when it cannot be opened (errno kept).
bool ReadHead(const std::string& file, unsigned char* buf, std::size_t n, std::size_t& got);

}  // namespace workbook::detail
