#pragma once
// Fixtures and package checks shared by the workbook tests.
#include <map>
#include <string>

namespace wbtest {

// A fresh folder removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The reading fixture written by libxlsxwriter: sheet "数据" holds the table of the tests in
// row 1 (A2 "张三", B2 1234.5, C2 0.0075, D2 200, E2 2024-03-15, F2 2024-03-01 as "yyyy-mm",
// G2 TRUE) under a bold header row, a merge A4:C4, a print area A1:H10 and widths; sheet
// "其他" holds one text. Document properties are set.
void MakeXlsxFixture(const std::string& file);
// The voucher layout: line row 7 (A8:B8 merged, A8:E8 bordered), totals B12 and B13, print
// area A1:E14.
void MakeVoucherFixture(const std::string& file);

// Every entry of a zip file by name.
std::map<std::string, std::string> ReadEntries(const std::string& file);
// Structural checks of a saved package; failures are reported through GoogleTest.
void CheckPackage(const std::string& file);

// Counts of <fonts> and <cellXfs> in xl/styles.xml.
int FontCount(const std::string& file);
int XfCount(const std::string& file);
// Whether the font of cell `ref` of the first sheet is bold.
bool CellBold(const std::string& file, const std::string& sheetPart, const std::string& ref);

std::string FileBytes(const std::string& file);

}  // namespace wbtest
