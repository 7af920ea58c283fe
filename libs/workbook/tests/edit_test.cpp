// Editing packages: cells, styles, widths, sheets, rows and ranges, and what the saved
// package keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <pugixml.hpp>

#include "test_util.h"
#include "workbook/workbook.h"

using namespace workbook;
using namespace wbtest;
using ::testing::HasSubstr;

namespace {

// pugixml's load_buffer parses its own copy of the data, so the returned document does not depend
// on the string passed in, which may be a temporary.
pugi::xml_document Parse(const std::string& bytes) {
  pugi::xml_document d;
  d.load_buffer(bytes.data(), bytes.size());
  return d;
}

// Looks for the built-in print area name scoped to one sheet and returns its reference text, or an
// empty string when the sheet has none. localSheetId is the zero-based position of the sheet in
// the workbook, not a part number, so the value to ask for changes when an earlier sheet is
// deleted. A name without that attribute reads as -1 and matches no sheet.
std::string PrintArea(const std::string& file, int sheet) {
  auto parts = ReadEntries(file);
  auto wb = Parse(parts["xl/workbook.xml"]);
  // A missing definedNames element yields a null node whose child range is empty, so the loop
  // simply does not run.
  for (pugi::xml_node n : wb.document_element().child("definedNames").children("definedName"))
    if (std::string(n.attribute("name").value()) == "_xlnm.Print_Area" && n.attribute("localSheetId").as_int(-1) == sheet)
      return n.text().get();
  return {};
}

// Returns the merged ranges of a worksheet part in document order, and an empty list when the part
// has no mergeCells element.
std::vector<std::string> Merges(const std::string& bytes) {
  std::vector<std::string> out;
  auto d = Parse(bytes);
  for (pugi::xml_node m : d.document_element().child("mergeCells").children("mergeCell")) out.push_back(m.attribute("ref").value());
  return out;
}

}  // namespace

TEST(WorkbookEdit, EditedCellsStylesAndWidthsReadBackAndOtherPartsStayByteForByte) {
  TempDir dir;
  MakeXlsxFixture(dir / "a.xlsx");
  // Taken before any editing, as the baseline for the part-by-part comparison at the end.
  const auto before = ReadEntries(dir / "a.xlsx");
  {
    TWorkbook book;
    book.Open(dir / "a.xlsx");
    TWorksheet& s = book.Sheet(0);
    // Cell coordinates are column first, then row, both zero-based: (0, 1) is A2, the cell looked
    // up by that reference further down.
    s.SetCellText(0, 1, "李四");        // over a bordered, filled cell
    s.SetCellText(1, 1, "一千");        // over a number
    s.SetCellText(2, 2, "新格");        // a new cell in a new row
    s.SetCellText(3, 1, "");            // cleared
    s.SetFontColor(1, 1, 0xFF0000);
    // Width 0 has to read back as 0 rather than as a default width. The neighbours, columns 4 and
    // 6, are checked below because a change to one column must not spread over the range it
    // belongs to.
    s.SetColumnWidth(5, 0);
    s.SetColumnWidth(7, 5000);
    // The edit must be visible in memory at once, before anything is saved.
    EXPECT_EQ(s.CellText(0, 1), "李四");
    book.SaveAs(dir / "b.xlsx");
  }
  CheckPackage(dir / "b.xlsx");
  TWorkbook back;
  back.Open(dir / "b.xlsx");
  TWorksheet& s = back.Sheet(0);
  EXPECT_EQ(s.CellText(0, 1), "李四");
  EXPECT_EQ(s.CellText(1, 1), "一千");
  EXPECT_EQ(s.CellText(2, 2), "新格");
  EXPECT_EQ(s.CellText(3, 1), "");
  EXPECT_EQ(s.CellText(4, 1), "2024-03-15");
  EXPECT_EQ(s.FontColor(1, 1), 0xFF0000u);
  // A2 got a new text but no colour, so it must still read as black. This shows that the red went
  // to B2 alone.
  EXPECT_EQ(s.FontColor(0, 1), 0u);
  EXPECT_EQ(s.ColumnWidth(5), 0);
  EXPECT_EQ(s.ColumnWidth(7), 5000);
  EXPECT_GT(s.ColumnWidth(6), 0);  // split off the same range, still shown
  EXPECT_GT(s.ColumnWidth(4), 0);
  // The styles part is rewritten for the red font, and A1 must still lead to its bold format
  // afterwards.
  EXPECT_TRUE(CellBold(dir / "b.xlsx", "xl/worksheets/sheet1.xml", "A1"));

  const auto after = ReadEntries(dir / "b.xlsx");
  // The written cell kept its border and fill.
  auto sheet = Parse(after.at("xl/worksheets/sheet1.xml"));
  auto old = Parse(before.at("xl/worksheets/sheet1.xml"));
  // The s attribute is an index into the cell formats of the styles part, so equal values mean
  // that the new text left the cell on the same format entry.
  EXPECT_STREQ(sheet.select_node("//c[@r='A2']").node().attribute("s").value(),
               old.select_node("//c[@r='A2']").node().attribute("s").value());
  // Existing shared strings keep their places; new ones are appended.
  auto sstOld = Parse(before.at("xl/sharedStrings.xml"));
  // Cells refer to shared strings by index. If an old entry moved, cells nobody edited would show
  // another text.
  auto sstNew = Parse(after.at("xl/sharedStrings.xml"));
  std::vector<std::string> o, n;
  for (auto si : sstOld.document_element().children("si")) o.push_back(si.child("t").text().get());
  for (auto si : sstNew.document_element().children("si")) n.push_back(si.child("t").text().get());
  // Three non-empty new texts were written, hence at least three more entries. The assertion also
  // protects the std::equal below, which reads as many elements from n as o holds.
  ASSERT_GE(n.size(), o.size() + 3);
  EXPECT_TRUE(std::equal(o.begin(), o.end(), n.begin()));

  // These are the parts the edits may touch: the sheet itself, its new texts and the new red
  // format.
  const std::set<std::string> edited = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"};
  // Equal counts, together with the check that each old name still exists, prove that no part was
  // added or lost.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    if (!edited.count(name)) {
      EXPECT_EQ(after.at(name), bytes) << name << " changed";
    }
  }
}

TEST(WorkbookEdit, NewCellsTakeTheirColumnsStyleAndStringsAreAddedWhenThePackageHasNone) {
  TempDir dir;
  lxw_workbook* wb = workbook_new((dir / "n.xlsx").c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* text = workbook_add_format(wb);
  format_set_num_format(text, "@");
  // One range covers columns C to E with a single width and the text format. The width change to D
  // later has to split it in three.
  worksheet_set_column(ws, 2, 4, 12, text);
  worksheet_write_number(ws, 0, 0, 7, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  // Makes sure the starting point is right: the sheet holds just a number, so the writer produced
  // no shared strings part and the edit has to create one.
  ASSERT_FALSE(ReadEntries(dir / "n.xlsx").count("xl/sharedStrings.xml"));
  {
    TWorkbook book;
    book.Open(dir / "n.xlsx");
    // Cell D6 does not exist yet and lies in the formatted range, so it has to pick up the format
    // of column D.
    book.Sheet(0).SetCellText(3, 5, "文本");
    book.Sheet(0).SetColumnWidth(3, 5000);
    book.Save();
  }
  CheckPackage(dir / "n.xlsx");
  TWorkbook back;
  back.Open(dir / "n.xlsx");
  EXPECT_EQ(back.Sheet(0).CellText(3, 5), "文本");
  EXPECT_EQ(back.Sheet(0).CellText(0, 0), "7");
  EXPECT_EQ(back.Sheet(0).ColumnWidth(3), 5000);
  // C and E, the two ends of the split range, must both keep the old width.
  EXPECT_EQ(back.Sheet(0).ColumnWidth(2), back.Sheet(0).ColumnWidth(4));
  auto parts = ReadEntries(dir / "n.xlsx");
  auto sheet = Parse(parts["xl/worksheets/sheet1.xml"]);
  // Column numbers in the XML are one-based, so min 3 is C and min 4 is D. The check for a
  // non-empty style matters because a missing node also yields an empty string, and two empty
  // strings would compare equal.
  std::string colStyle = sheet.select_node("//col[@min='3']").node().attribute("style").value();
  EXPECT_FALSE(colStyle.empty());
  EXPECT_EQ(colStyle, sheet.select_node("//c[@r='D6']").node().attribute("s").value());
  EXPECT_STREQ(sheet.select_node("//col[@min='4']").node().attribute("style").value(), colStyle.c_str());
  // The used range has to grow from the single cell A1 to include D6.
  EXPECT_EQ(sheet.select_node("//dimension").node().attribute("ref").value(), std::string("A1:D6"));
}

// Recolouring must reuse a matching font and format instead of adding one per cell. Without that,
// this loop would add 10000 of each.
TEST(WorkbookEdit, TenThousandRedCellsAddOneFontAndOneFormat) {
  TempDir dir;
  MakeXlsxFixture(dir / "a.xlsx");
  // Counted up front because the book is saved over the same file.
  const int fonts = FontCount(dir / "a.xlsx"), xfs = XfCount(dir / "a.xlsx");
  {
    TWorkbook book;
    book.Open(dir / "a.xlsx");
    TWorksheet& s = book.Sheet(0);
    for (int r = 0; r < 10000; ++r) {
      s.SetCellText(1, 20 + r, "x");
      s.SetFontColor(1, 20 + r, 0xFF0000);
    }
    book.Save();
  }
  EXPECT_EQ(FontCount(dir / "a.xlsx"), fonts + 1);
  EXPECT_EQ(XfCount(dir / "a.xlsx"), xfs + 1);
  TWorkbook back;
  back.Open(dir / "a.xlsx");
  EXPECT_EQ(back.Sheet(0).FontColor(1, 20), 0xFF0000u);
  EXPECT_EQ(back.Sheet(0).FontColor(1, 10019), 0xFF0000u);
  // The last cell written is at row index 20 + 9999 = 10019, which makes 10020 rows.
  EXPECT_EQ(back.Sheet(0).RowCount(), 10020);
  // Back to black: the cell gets a format equal to its original one.
  back.Sheet(0).SetFontColor(1, 20, 0);
  EXPECT_EQ(back.Sheet(0).FontColor(1, 20), 0u);
}

TEST(WorkbookSheets, CopiesOfTheTemplateKeepItsLayoutAndTheTemplateGoesWithoutTrace) {
  TempDir dir;
  MakeXlsxFixture(dir / "a.xlsx");
  {
    TWorkbook book;
    book.Open(dir / "a.xlsx");
    // Both copies are made while the template still exists. c1 is used again after the second copy
    // is appended, so the returned reference has to stay valid when sheets are added.
    TWorksheet& c1 = book.AppendSheetCopy(0);
    TWorksheet& c2 = book.AppendSheetCopy(0);
    EXPECT_EQ(c1.Name(), "数据 (2)");
    // The suffix (2) is already taken by the first copy, so the second moves on to (3).
    EXPECT_EQ(c2.Name(), "数据 (3)");
    c1.SetCellText(0, 1, "第一张");
    c2.SetCellText(0, 1, "第二张");
    // The order was template, other sheet, copy 2, copy 3. After the deletion the other sheet
    // moves to index 0 and the copies to 1 and 2.
    book.DeleteSheet(0);
    ASSERT_EQ(book.SheetCount(), 3);
    book.Save();
  }
  CheckPackage(dir / "a.xlsx");
  TWorkbook back;
  back.Open(dir / "a.xlsx");
  ASSERT_EQ(back.SheetCount(), 3);
  EXPECT_EQ(back.Sheet(0).Name(), "其他");
  EXPECT_EQ(back.Sheet(1).Name(), "数据 (2)");
  EXPECT_EQ(back.Sheet(2).Name(), "数据 (3)");
  EXPECT_EQ(back.Sheet(1).CellText(0, 1), "第一张");
  EXPECT_EQ(back.Sheet(2).CellText(0, 1), "第二张");
  EXPECT_EQ(back.Sheet(2).CellText(1, 1), "1234.5");
  EXPECT_EQ(back.Sheet(1).ColumnWidth(0), back.Sheet(2).ColumnWidth(0));

  auto parts = ReadEntries(dir / "a.xlsx");
  EXPECT_FALSE(parts.count("xl/worksheets/sheet1.xml"));
  for (const auto& [name, bytes] : parts) {
    if (name.find("worksheets/sheet") == std::string::npos || name.find("_rels") != std::string::npos) continue;
    if (name == "xl/worksheets/sheet2.xml") continue;  // the other sheet
    EXPECT_EQ(Merges(bytes), std::vector<std::string>{"A4:C4"}) << name;
  }
  // Searches for three traces of the template: its part name, its name at the end of an element's
  // text, and its quoted name in a reference. The copies do not match, since in their names a
  // space and a number follow the same characters.
  for (const char* part : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml", "docProps/app.xml"}) {
    EXPECT_EQ(parts[part].find("sheet1.xml"), std::string::npos) << part;
    EXPECT_EQ(parts[part].find("数据<"), std::string::npos) << part;
    EXPECT_EQ(parts[part].find("'数据'!"), std::string::npos) << part;
  }
  EXPECT_THAT(parts["docProps/app.xml"], HasSubstr("数据 (3)"));
  // Print areas are found by sheet position, so they must be renumbered after the deletion, and
  // each copy's area must name the copy and not the template.
  EXPECT_EQ(PrintArea(dir / "a.xlsx", 0), "");
  EXPECT_EQ(PrintArea(dir / "a.xlsx", 1), "'数据 (2)'!$A$1:$H$10");
  EXPECT_EQ(PrintArea(dir / "a.xlsx", 2), "'数据 (3)'!$A$1:$H$10");
}

TEST(WorkbookSheets, NamesStayWithinThirtyOneCharactersAndTheOnlySheetStays) {
  TempDir dir;
  lxw_workbook* wb = workbook_new((dir / "l.xlsx").c_str());
  // The limit counts characters, not bytes; each of these takes three bytes in UTF-8.
  const std::string longName = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一";  // 31
  workbook_add_worksheet(wb, longName.c_str());
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  TWorkbook book;
  book.Open(dir / "l.xlsx");
  // Has to run before the copy is appended, because afterwards the sheet would no longer be the
  // only one.
  EXPECT_THROW(book.DeleteSheet(0), EWorkbookError);
  // The suffix takes four characters, so the base name is cut to 27: 27 + 4 = 31.
  EXPECT_EQ(book.AppendSheetCopy(0).Name(), "一二三四五六七八九十一二三四五六七八九十一二三四五六七 (2)");
  // Only indexes 0 and 1 exist at this point. The save that follows shows that the refused calls
  // left the book usable.
  EXPECT_THROW(book.AppendSheetCopy(5), EWorkbookError);
  book.Save();
  CheckPackage(dir / "l.xlsx");
}

TEST(WorkbookRows, InsertedVoucherLineTakesTheLineLayoutAndTheTotalsMoveDown) {
  TempDir dir;
  MakeVoucherFixture(dir / "v.xlsx");
  {
    TWorkbook book;
    book.Open(dir / "v.xlsx");
    TWorksheet& s = book.Sheet(0);
    // Inserts one row before row index 11, which is row 12 in the file. The totals move from
    // indexes 11 and 12 to 12 and 13.
    s.InsertRows(11, 1);
    // Copies columns 0 to 4 of row index 7, that is A8:E8, to the place starting at A12. The
    // insertion must come first, or the copy would land on the subtotal line.
    s.CopyRange(0, 7, 4, 7, 0, 11);
    EXPECT_EQ(s.CellText(1, 12), "小计");
    EXPECT_EQ(s.CellText(1, 13), "合计");
    book.Save();
  }
  CheckPackage(dir / "v.xlsx");
  TWorkbook back;
  back.Open(dir / "v.xlsx");
  TWorksheet& s = back.Sheet(0);
  EXPECT_EQ(s.CellText(1, 11), "");
  EXPECT_EQ(s.CellText(1, 12), "小计");
  EXPECT_EQ(s.CellText(1, 13), "合计");
  EXPECT_EQ(s.RowCount(), 14);

  auto parts = ReadEntries(dir / "v.xlsx");
  auto sheet = Parse(parts["xl/worksheets/sheet1.xml"]);
  // The new line must use the same format as the voucher line in all five columns. The check for a
  // non-empty value keeps two missing cells from passing as equal.
  for (const char* col : {"A", "B", "C", "D", "E"}) {
    std::string line = sheet.select_node(("//c[@r='" + std::string(col) + "8']").c_str()).node().attribute("s").value();
    std::string copy = sheet.select_node(("//c[@r='" + std::string(col) + "12']").c_str()).node().attribute("s").value();
    EXPECT_FALSE(line.empty()) << col;
    EXPECT_EQ(copy, line) << col;
  }
  // The merge inside the copied range is repeated at the target, four rows further down.
  EXPECT_THAT(Merges(parts["xl/worksheets/sheet1.xml"]), ::testing::UnorderedElementsAre("A8:B8", "A12:B12"));
  EXPECT_STREQ(sheet.select_node("//row[@r='12']").node().attribute("ht").value(), "24");
  // The print area is stored in the workbook part, not in the sheet, so it is checked separately.
  // It reaches to row 15, one row past the last used one.
  EXPECT_THAT(PrintArea(dir / "v.xlsx", 0), HasSubstr("$A$1:$E$15"));
  EXPECT_EQ(sheet.select_node("//dimension").node().attribute("ref").value(), std::string("A1:E14"));
}

TEST(WorkbookRows, MergesHyperlinksAndValidationsAtAndBelowTheRowMove) {
  TempDir dir;
  lxw_workbook* wb = workbook_new((dir / "m.xlsx").c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  worksheet_merge_range(ws, 1, 0, 3, 1, "跨", nullptr);   // A2:B4 spans the insertion row
  worksheet_merge_range(ws, 5, 0, 5, 1, "下", nullptr);   // A6:B6 below it
  worksheet_write_url(ws, 6, 0, "https://example.invalid/", nullptr);
  lxw_data_validation v = {};
  v.validate = LXW_VALIDATION_TYPE_INTEGER;
  v.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
  v.minimum_number = 1;
  v.maximum_number = 9;
  // Covers C5:C9, wholly below the insertion point.
  worksheet_data_validation_range(ws, 4, 2, 8, 2, &v);
  worksheet_set_row(ws, 5, 33, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  {
    TWorkbook book;
    book.Open(dir / "m.xlsx");
    // Two rows go in before row index 2, which is row 3. A2:B4 starts above that and ends below
    // it, so it stretches to A2:B6; whatever starts below keeps its size and moves by two, such as
    // A6:B6 to A8:B8.
    book.Sheet(0).InsertRows(2, 2);
    book.Save();
  }
  CheckPackage(dir / "m.xlsx");
  auto parts = ReadEntries(dir / "m.xlsx");
  auto sheet = Parse(parts["xl/worksheets/sheet1.xml"]);
  EXPECT_THAT(Merges(parts["xl/worksheets/sheet1.xml"]), ::testing::ElementsAre("A2:B6", "A8:B8"));
  // The link was written at row index 6, cell A7, and so ends up in A9.
  EXPECT_STREQ(sheet.select_node("//hyperlink").node().attribute("ref").value(), "A9");
  EXPECT_STREQ(sheet.select_node("//dataValidation").node().attribute("sqref").value(), "C7:C11");
  // The height belongs to the row and has to travel with it, from row 6 to row 8.
  EXPECT_STREQ(sheet.select_node("//row[@r='8']").node().attribute("ht").value(), "33");
  TWorkbook back;
  back.Open(dir / "m.xlsx");
  EXPECT_EQ(back.Sheet(0).CellText(0, 7), "下");
  EXPECT_EQ(back.Sheet(0).CellText(0, 1), "跨");
}

namespace {
// Adds parts a spreadsheet program writes and the fixture writer does not: a calculation
// chain, printer settings of the first sheet and a part of unknown kind.
void AddForeignParts(const std::string& file) {
  // The whole package is read into memory, changed there and written out again as a new archive.
  auto parts = ReadEntries(file);
  // Inserts before the last occurrence of the closing tag, so the addition becomes the last child
  // of the root. The tag must be present: otherwise rfind gives npos and insert throws.
  auto insert = [](std::string& xml, const std::string& closing, const std::string& what) {
    xml.insert(xml.rfind(closing), what);
  };
  insert(parts["[Content_Types].xml"], "</Types>",
         "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
         "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>");
  insert(parts["xl/_rels/workbook.xml.rels"], "</Relationships>",
         "<Relationship Id=\"rId99\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" Target=\"calcChain.xml\"/>");
  parts["xl/calcChain.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"B2\" i=\"1\"/></calcChain>";
  // Targets are relative to the folder of the sheet part, so ../printerSettings leads to
  // xl/printerSettings. The external hyperlink beside it is a relationship with no part behind it.
  parts["xl/worksheets/_rels/sheet1.xml.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings\" Target=\"../printerSettings/printerSettings1.bin\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"https://example.invalid/\" TargetMode=\"External\"/>"
      "</Relationships>";
  // The explicit length is needed because the data holds a zero byte; built from the literal
  // alone, the string would end after PRN.
  parts["xl/printerSettings/printerSettings1.bin"] = std::string("PRN\0\1\2", 6);
  parts["customXml/item1.xml"] = "<?xml version=\"1.0\"?><data>kept</data>";
  // ZIP_TRUNCATE discards the old contents, which is why all parts had to be read first.
  zip_t* za = zip_open(file.c_str(), ZIP_TRUNCATE | ZIP_CREATE, nullptr);
  // zip_source_buffer does not copy the bytes, and libzip reads them only in zip_close. The loop
  // therefore takes references into the map, which must stay unchanged until the archive is
  // closed.
  for (auto& [name, bytes] : parts) zip_file_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), bytes.size(), 0), 0);
  ASSERT_EQ(zip_close(za), 0);
}
}  // namespace

TEST(WorkbookSheets, CalculationChainIsDroppedPrinterSettingsFollowTheirSheetsAndUnknownPartsStay) {
  TempDir dir;
  MakeXlsxFixture(dir / "p.xlsx");
  AddForeignParts(dir / "p.xlsx");
  // Checks the extended package before any editing, so that a failure after saving points to the
  // edit and not to the fixture.
  CheckPackage(dir / "p.xlsx");
  {
    TWorkbook book;
    book.Open(dir / "p.xlsx");
    // The copy needs printer settings of its own, because deleting the source sheet afterwards
    // removes the part that sheet refers to.
    book.AppendSheetCopy(0).SetCellText(0, 1, "副本");
    book.DeleteSheet(0);
    book.Save();
  }
  CheckPackage(dir / "p.xlsx");
  auto parts = ReadEntries(dir / "p.xlsx");
  // The chain has to vanish in three places: the part, its content type and its relationship. An
  // entry left behind would point to nothing.
  EXPECT_FALSE(parts.count("xl/calcChain.xml"));
  EXPECT_EQ(parts["[Content_Types].xml"].find("calcChain"), std::string::npos);
  EXPECT_EQ(parts["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
  EXPECT_FALSE(parts.count("xl/printerSettings/printerSettings1.bin"));
  EXPECT_FALSE(parts.count("xl/worksheets/_rels/sheet1.xml.rels"));
  EXPECT_EQ(parts["customXml/item1.xml"], "<?xml version=\"1.0\"?><data>kept</data>");
  std::string copyRels;
  // The relationships of the first sheet are gone by now, so what is found here belongs to the
  // copy, whatever number its part got.
  for (const auto& [name, bytes] : parts)
    if (name.find("xl/worksheets/_rels/") == 0) copyRels = bytes;
  EXPECT_THAT(copyRels, HasSubstr("printerSettings2.bin"));
  EXPECT_THAT(copyRels, HasSubstr("https://example.invalid/"));
  EXPECT_EQ(parts["xl/printerSettings/printerSettings2.bin"], std::string("PRN\0\1\2", 6));
  TWorkbook back;
  back.Open(dir / "p.xlsx");
  // With the source deleted, the fixture's second sheet is at index 0 and the copy at 1.
  EXPECT_EQ(back.Sheet(1).CellText(0, 1), "副本");
}

TEST(WorkbookSheets, ACopyLeavesDrawingsAndCommentsWithTheSourceSheet) {
  TempDir dir;
  lxw_workbook* wb = workbook_new((dir / "c.xlsx").c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "模板");
  worksheet_write_string(ws, 0, 0, "有批注", nullptr);
  // A comment makes the writer add a legacyDrawing element to the sheet and relationships to the
  // comment parts.
  worksheet_write_comment(ws, 0, 0, "批注");
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  {
    TWorkbook book;
    book.Open(dir / "c.xlsx");
    EXPECT_EQ(book.AppendSheetCopy(0).CellText(0, 0), "有批注");
    book.Save();
  }
  CheckPackage(dir / "c.xlsx");
  auto parts = ReadEntries(dir / "c.xlsx");
  EXPECT_THAT(parts["xl/worksheets/sheet1.xml"], HasSubstr("legacyDrawing"));
  EXPECT_EQ(parts["xl/worksheets/sheet2.xml"].find("legacyDrawing"), std::string::npos);
  // The source sheet has relationships only for its comment, so the copy needs no relationships
  // part at all.
  EXPECT_FALSE(parts.count("xl/worksheets/_rels/sheet2.xml.rels"));
  TWorkbook back;
  back.Open(dir / "c.xlsx");
  EXPECT_EQ(back.Sheet(1).Name(), "模板 (2)");
}

TEST(WorkbookEdit, TextsXmlCannotCarryRoundTripAndOverlongTextsAreRefused) {
  TempDir dir;
  MakeXlsxFixture(dir / "a.xlsx");
  // Each text is a different hazard: a control character XML 1.0 forbids, a literal that looks
  // like the _xHHHH_ escape and must not come back as A, outer spaces a reader may strip, and a
  // line break.
  const std::string texts[] = {"制表\x01符", "_x0041_ 原样", "  前后空格  ", "两\n行"};
  {
    TWorkbook book;
    book.Open(dir / "a.xlsx");
    for (int i = 0; i < 4; ++i) book.Sheet(0).SetCellText(0, 10 + i, texts[i]);
    // One character over the 32767 a cell can hold. The refused text must leave the cell empty and
    // the book fit to be saved, as the last check confirms.
    EXPECT_THROW(book.Sheet(0).SetCellText(0, 20, std::string(32768, 'a')), EWorkbookError);
    book.Save();
  }
  CheckPackage(dir / "a.xlsx");
  TWorkbook back;
  back.Open(dir / "a.xlsx");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back.Sheet(0).CellText(0, 10 + i), texts[i]);
  EXPECT_EQ(back.Sheet(0).CellText(0, 20), "");
}
