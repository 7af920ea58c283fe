// Reading both kinds of workbook, errors, names, legacy conversion, the template builder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

#include "test_util.h"
#include "workbook/workbook.h"

using namespace workbook;
using namespace wbtest;
using ::testing::HasSubstr;

namespace {

// The fixture writer produces only .xlsx, so the legacy workbook is a ready file; the test that
// tries to save it works on a copy.
const std::string kLegacy = WORKBOOK_FIXTURE_DIR "/fixture.xls";

// Positions count from zero with the column first, as CellText takes them, the reverse of the
// libxlsxwriter calls.
struct Expect {
  int col, row;
  const char* text;
  bool xlsxOnly;
};

// Besides the filled cells, the table probes H2, which has a column width but no cell, and
// positions far outside the data, such as column 40 or row 50. These must read as empty text and
// not throw.
const Expect kTable[] = {
    {0, 1, "张三", false},     {1, 1, "1234.5", false},  {2, 1, "0.0075", false},
    {3, 1, "200", false},      {4, 1, "2024-03-15", false}, {5, 1, "2024-03", true},
    {6, 1, "TRUE", true},      {7, 1, "", false},        {40, 1, "", false},
    {0, 0, "姓名", false},     {0, 50, "", false},
};

// With legacy set, the F2 and G2 expectations are skipped.
void ExpectTable(TWorkbook& book, bool legacy) {
  TWorksheet& s = book.Sheet(0);
  EXPECT_EQ(s.Name(), "数据");
  for (const Expect& e : kTable) {
    if (legacy && e.xlsxOnly) continue;
    EXPECT_EQ(s.CellText(e.col, e.row), e.text) << "cell (" << e.col << ", " << e.row << ")";
  }
  // Stops here on a wrong count, because Sheet(1) below throws when there is no second sheet.
  ASSERT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(book.Sheet(1).Name(), "其他");
  EXPECT_EQ(book.Sheet(1).CellText(0, 0), "别的表");
}

void WriteText(const std::string& file, const std::string& bytes) {
  // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
  // the file closed before the caller opens it.
  std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order; sorting makes two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(WorkbookRead, XlsxCellsReadAsTheirTexts) {
  TempDir dir;
  MakeXlsxFixture(dir / "a.xlsx");
  TWorkbook book;
  book.Open(dir / "a.xlsx");
  EXPECT_FALSE(book.IsLegacy());
  ExpectTable(book, false);
  // Counts cover cells, not layout: the merge in A4:C4 makes four rows and the headings seven
  // columns, although the print area reaches H10 and widths are set up to column H.
  EXPECT_EQ(book.Sheet(0).RowCount(), 4);
  EXPECT_EQ(book.Sheet(0).ColumnCount(), 7);
}

TEST(WorkbookRead, LegacyCellsReadAsTheirTexts) {
  TWorkbook book;
  book.Open(kLegacy);
  EXPECT_TRUE(book.IsLegacy());
  ExpectTable(book, true);
  EXPECT_EQ(book.Sheet(0).RowCount(), 2);
  EXPECT_EQ(book.Sheet(0).ColumnCount(), 5);
}

TEST(WorkbookRead, SheetIndexOutOfRangeThrows) {
  TempDir dir;
  MakeXlsxFixture(dir / "a.xlsx");
  TWorkbook book;
  book.Open(dir / "a.xlsx");
  EXPECT_THROW(book.Sheet(2), EWorkbookError);
  EXPECT_THROW(book.Sheet(-1), EWorkbookError);
}

TEST(WorkbookRead, NumbersDatesAndValuesOfOtherKinds) {
  // Cells written as a spreadsheet program stores them: inline and rich strings, errors,
  // cached formula values, date-times and large or tiny numbers.
  TempDir dir;
  lxw_workbook* wb = workbook_new((dir / "k.xlsx").c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* dt = workbook_add_format(wb);
  format_set_num_format(dt, "yyyy-mm-dd hh:mm:ss");
  lxw_format* red = workbook_add_format(wb);
  format_set_font_color(red, LXW_COLOR_RED);
  lxw_datetime when = {2024, 3, 15, 8, 30, 5};
  worksheet_write_datetime(ws, 0, 0, &when, dt);
  worksheet_write_number(ws, 1, 0, 1e-9, nullptr);
  worksheet_write_number(ws, 2, 0, 123456789012.0, nullptr);
  worksheet_write_number(ws, 3, 0, -0.1, nullptr);
  // libxlsxwriter does not calculate; it stores the result passed here beside the formula. The
  // texts expected below therefore come from the cached values.
  worksheet_write_formula_num(ws, 4, 0, "=1+1", nullptr, 2);
  worksheet_write_formula_str(ws, 5, 0, "=\"a\"&\"b\"", nullptr, "ab");
  lxw_rich_string_tuple a = {nullptr, const_cast<char*>("红")}, b = {red, const_cast<char*>("字")};
  // The list of runs ends with a null pointer. Only the second run has a format, and the reader
  // must join both into one text.
  lxw_rich_string_tuple* runs[] = {&a, &b, nullptr};
  worksheet_write_rich_string(ws, 6, 0, runs, nullptr);
  worksheet_write_boolean(ws, 7, 0, 0, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

  TWorkbook book;
  book.Open(dir / "k.xlsx");
  TWorksheet& s = book.Sheet(0);
  EXPECT_EQ(s.CellText(0, 0), "2024-03-15 08:30:05");
  EXPECT_EQ(s.CellText(0, 1), "1e-09");
  EXPECT_EQ(s.CellText(0, 2), "123456789012");
  EXPECT_EQ(s.CellText(0, 3), "-0.1");
  EXPECT_EQ(s.CellText(0, 4), "2");
  EXPECT_EQ(s.CellText(0, 5), "ab");
  EXPECT_EQ(s.CellText(0, 6), "红字");
  EXPECT_EQ(s.CellText(0, 7), "FALSE");
  // The red font belongs to a run in A7; the date cell in A1 sets no colour and reads as 0.
  EXPECT_EQ(s.FontColor(0, 0), 0u);
}

// The ending is matched without regard to case and only at the very end with its dot, so "xls",
// "a.xls.bak" and a name already ending in .xlsx come back unchanged.
TEST(WorkbookName, XlsxNameReplacesAFinalXls) {
  const std::pair<const char*, const char*> cases[] = {
      {"缴款记录.xls", "缴款记录.xlsx"}, {"a.XLS", "a.xlsx"}, {"a.xlsx", "a.xlsx"},
      {"/t/银行端缴税凭证_20240315101010.xls", "/t/银行端缴税凭证_20240315101010.xlsx"},
      {"xls", "xls"}, {"a.xls.bak", "a.xls.bak"}};
  for (auto [in, out] : cases) EXPECT_EQ(XlsxName(in), out) << in;
}

TEST(WorkbookErrors, UnreadableFilesThrowNamingTheFile) {
  TempDir dir;
  WriteText(dir / "text.xlsx", "just some text\n");
  {
    zip_t* za = zip_open((dir / "nowb.xlsx").c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    const char ct[] = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so ct must
    // live until then; sizeof minus 1 drops the terminating zero.
    zip_file_add(za, "[Content_Types].xml", zip_source_buffer(za, ct, sizeof ct - 1, 0), 0);
    zip_file_add(za, "docProps/core.xml", zip_source_buffer(za, ct, sizeof ct - 1, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
  }
  std::string legacy = FileBytes(kLegacy);
  // Keeps the first third of the legacy file, so it begins like a real .xls but ends early.
  WriteText(dir / "cut.xls", legacy.substr(0, legacy.size() / 3));
  MakeXlsxFixture(dir / "ok.xlsx");
  {
    // A package whose sheet part is not well-formed XML.
    auto parts = ReadEntries(dir / "ok.xlsx");
    zip_t* za = zip_open((dir / "badpart.xlsx").c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    parts["xl/worksheets/sheet1.xml"].resize(parts["xl/worksheets/sheet1.xml"].size() / 2);
    // Iterates by reference because the sources point into the map's strings, which must stay
    // unchanged until zip_close has read them.
    for (auto& [name, bytes] : parts)
      zip_file_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), bytes.size(), 0), 0);
    ASSERT_EQ(zip_close(za), 0);
  }
  // Taken once the inputs exist, so the comparison at the end shows that failed reads neither
  // leave files behind nor remove any.
  const auto before = Listing(dir.path());

  struct Case {
    std::string file;
    const char* says;
  };
  const Case cases[] = {{dir / "missing.xlsx", "文件不存在："},
                        {dir / "text.xlsx", "无法读取工作簿："},
                        {dir / "nowb.xlsx", "xl/workbook.xml"},
                        {dir / "cut.xls", "无法读取工作簿："},
                        {dir / "badpart.xlsx", "无法读取工作簿："}};
  for (const Case& c : cases) {
    try {
      TWorkbook book;
      book.Open(c.file);
      // Reading a cell is part of the attempt, so the error may come from Open or from the first
      // access to the sheet.
      book.Sheet(0).CellText(0, 0);
      ADD_FAILURE() << "no error for " << c.file;
    } catch (const EWorkbookError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.file));
      EXPECT_THAT(e.what(), HasSubstr(c.says));
    }
  }
  EXPECT_EQ(Listing(dir.path()), before);
}

namespace {
// Writes a 32-bit little-endian value at `at`.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // Stores the low byte first: 900 << 20 is 0x38400000 and becomes 00 00 40 38.
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}
std::uint16_t U16(const std::string& bytes, std::size_t at) {
  // The casts to unsigned keep a byte of 0x80 or more from being sign-extended and spoiling the
  // other half.
  return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
}
// The package with the uncompressed size of entry `name` forged in its local and central
// headers.
std::string ForgeEntrySize(std::string bytes, const std::string& name, std::uint32_t size) {
  // Tries every offset for a header signature followed by the name. A local header has the name at
  // 30, its length at 26 and the size at 22; a central one has them at 46, 28 and 24. The length
  // test rejects longer names that merely begin with this one. The loop bound of 46, the fixed
  // part of a central header, keeps the field accesses inside the buffer, and overwriting in place
  // leaves the other offsets valid.
  for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
    if (bytes.compare(at, 4, "PK\x03\x04") == 0 && bytes.compare(at + 30, name.size(), name) == 0 &&
        U16(bytes, at + 26) == name.size())
      PutU32(bytes, at + 22, size);
    if (bytes.compare(at, 4, "PK\x01\x02") == 0 && bytes.compare(at + 46, name.size(), name) == 0 &&
        U16(bytes, at + 28) == name.size())
      PutU32(bytes, at + 24, size);
  }
  return bytes;
}
// On Linux ru_maxrss is in kilobytes and is the highest value so far, so it does not fall when
// memory is freed; a difference shows only growth beyond earlier peaks.
long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
}  // namespace

// A part whose header claims far more than its data holds is refused as unreadable without
// setting aside the claimed size first.
TEST(WorkbookErrors, ForgedPartSizeIsRefusedWithoutReservingIt) {
  TempDir dir;
  MakeXlsxFixture(dir / "ok.xlsx");
  WriteText(dir / "forged.xlsx", ForgeEntrySize(FileBytes(dir / "ok.xlsx"), "xl/workbook.xml", 900u << 20));
  // Measured after the fixture is built and forged, so that work does not count towards the
  // growth.
  const long before = PeakRssKb();
  try {
    TWorkbook book;
    book.Open(dir / "forged.xlsx");
    ADD_FAILURE() << "a forged size was read";
  } catch (const EWorkbookError& e) {
    EXPECT_THAT(e.what(), HasSubstr("无法读取工作簿："));
  }
  // The limit is 200 MiB in kilobytes, far below the claimed 900 MiB but with room for ordinary
  // parsing.
  EXPECT_LT(PeakRssKb() - before, 200L * 1024) << "the claimed 900 MiB were set aside";
}

namespace {
// Makes a folder unwritable for the test's lifetime (immutable for root, read-only else).
class LockedFolder {
 public:
  // Root ignores permission bits, so the immutable attribute is tried first. The current flags are
  // read before the new one is added, which preserves the others. Where the file system or the
  // privileges do not allow this, the folder is made read-only instead.
  explicit LockedFolder(const std::string& dir) : dir_(dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
    if (!immutable_) chmod(dir.c_str(), 0555);
  }
  // The attribute is cleared before chmod, because an immutable folder refuses a change of mode.
  // This must happen before the enclosing TempDir is removed, so a lock is declared after its
  // TempDir and destroyed first.
  ~LockedFolder() {
    int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (immutable_ && fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
    chmod(dir_.c_str(), 0755);
  }
  // Finds out by creating a file, as neither method of locking is certain to work. A probe that
  // succeeds is deleted again, so it does not show up in a listing.
  bool Effective() const {
    std::string probe = dir_ + "/.probe";
    int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0) return true;
    close(fd);
    unlink(probe.c_str());
    return false;
  }

 private:
  std::string dir_;
  bool immutable_ = false;
};
}  // namespace

TEST(WorkbookErrors, SaveIntoAnUnwritableFolderLeavesTheOldFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "locked");
  const std::string file = dir / "locked/a.xlsx";
  MakeXlsxFixture(file);
  const std::string old = FileBytes(file);
  TWorkbook book;
  book.Open(file);
  book.Sheet(0).SetCellText(0, 1, "李四");
  // The fixture, the opening and the edit come first, since the lock would stop the fixture from
  // being created. It blocks adding, renaming and removing entries but not writing into the
  // existing a.xlsx, so a save that overwrote the file in place would succeed and fail this test.
  LockedFolder lock(dir / "locked");
  if (!lock.Effective()) GTEST_SKIP() << "the folder cannot be made unwritable here";
  try {
    book.Save();
    ADD_FAILURE() << "save did not fail";
  } catch (const EWorkbookError& e) {
    EXPECT_THAT(e.what(), HasSubstr(file));
  }
  EXPECT_EQ(FileBytes(file), old);
  // Any temporary file left by the failed save would appear here.
  EXPECT_EQ(Listing(dir / "locked"), std::vector<std::string>{"a.xlsx"});
}

TEST(WorkbookLegacy, SaveRefusesAndSaveAsWritesAPackage) {
  TempDir dir;
  const std::string copy = dir / "in.xls";
  std::filesystem::copy_file(kLegacy, copy);
  const std::string old = FileBytes(copy);
  TWorkbook book;
  book.Open(copy);
  try {
    book.Save();
    ADD_FAILURE() << "legacy save did not fail";
  } catch (const EWorkbookError& e) {
    EXPECT_STREQ(e.what(), "旧版工作簿（.xls）不能写回，请另存为 .xlsx");
  }
  EXPECT_EQ(FileBytes(copy), old);
  // Saving under another name does not lift the refusal while that name ends in .xls; the listing
  // at the end confirms that no out.xls was made.
  EXPECT_THROW(book.SaveAs(dir / "out.xls"), EWorkbookError);

  book.Sheet(0).SetFontColor(1, 1, 0xFF0000);
  book.Sheet(0).SetColumnWidth(2, 5000);
  book.SaveAs(dir / "x.xlsx");
  // After a successful SaveAs the same object counts as an .xlsx workbook, without being opened
  // again.
  EXPECT_FALSE(book.IsLegacy());
  CheckPackage(dir / "x.xlsx");
  TWorkbook back;
  back.Open(dir / "x.xlsx");
  EXPECT_FALSE(back.IsLegacy());
  // The package is new, but its cells come from the legacy fixture, so the entries marked xlsxOnly
  // are still skipped.
  ExpectTable(back, true);
  EXPECT_EQ(back.Sheet(0).FontColor(1, 1), 0xFF0000u);
  EXPECT_EQ(back.Sheet(0).ColumnWidth(2), 5000);
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"in.xls", "x.xlsx"}));
}

TEST(WorkbookTemplate, SampleSourceBuildsTheDescribedWorkbook) {
  // The workbook is not made here; it must already stand in the staged folder, and its .tpl source
  // must not lie beside it.
  const std::string staged = WORKBOOK_FIXTURE_DIR "/staged/sample.xlsx";
  ASSERT_TRUE(std::filesystem::exists(staged));
  EXPECT_FALSE(std::filesystem::exists(WORKBOOK_FIXTURE_DIR "/staged/sample.xlsx.tpl"));

  {
    const std::string& file = staged;
    CheckPackage(file);
    TWorkbook book;
    book.Open(file);
    ASSERT_EQ(book.SheetCount(), 1);
    TWorksheet& s = book.Sheet(0);
    EXPECT_EQ(s.Name(), "缴款记录");
    EXPECT_EQ(s.CellText(0, 0), "缴款记录");
    EXPECT_EQ(s.CellText(1, 1), "缴款凭证号");
    EXPECT_EQ(s.FontColor(2, 1), 0xFF0000u);
    EXPECT_EQ(s.ColumnWidth(0), 2560);
    EXPECT_EQ(s.ColumnWidth(3), 5000);

    auto parts = ReadEntries(file);
    pugi::xml_document sheet, styles, wb;
    sheet.load_string(parts["xl/worksheets/sheet1.xml"].c_str());
    styles.load_string(parts["xl/styles.xml"].c_str());
    wb.load_string(parts["xl/workbook.xml"].c_str());
    // When an XPath query finds nothing, pugixml gives a null node whose attribute value is an
    // empty string, so a missing element fails the comparison and does not crash.
    EXPECT_STREQ(sheet.select_node("//mergeCell").node().attribute("ref").value(), "A1:E1");
    EXPECT_STREQ(sheet.select_node("//pageSetup").node().attribute("orientation").value(), "landscape");
    EXPECT_TRUE(sheet.select_node("//pageSetUpPr[@fitToPage='1']"));
    // Only the range is compared, because a defined name puts the sheet name in front of it.
    EXPECT_THAT(wb.select_node("//definedName[@name='_xlnm.Print_Area']").node().text().get(), HasSubstr("$A$1:$E$6"));
    // XPath counts from 1, so font[1] is the font that fontId 0 refers to.
    EXPECT_STREQ(styles.select_node("//fonts/font[1]/name").node().attribute("val").value(), "WenQuanYi Micro Hei");
    EXPECT_TRUE(styles.select_node("//font[b]/sz[@val='16']"));
    EXPECT_TRUE(styles.select_node("//font/name[@val='Noto Sans CJK SC']"));
    // The text format may be stored as a custom code "@" or as the built-in number format 49;
    // either is accepted.
    EXPECT_TRUE(styles.select_node("//numFmt[@formatCode='@']") || styles.select_node("//xf[@numFmtId='49']"));
    EXPECT_STREQ(sheet.select_node("//row[@r='1']").node().attribute("ht").value(), "30");
  }
}
