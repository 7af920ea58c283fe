// The page arithmetic without widgets: a table whose page-size setting is a recording
// fake of the common functions.
#include "declview/pagetable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using declview::TPageTable;

// The common functions as far as the page size uses them: one INI value store that
// records every write.
class FakeBaseFuncs : public sorrel::IBaseFuncs {
 public:
  std::map<std::string, std::string> values;  // file|section|key -> value
  struct TWrite {
    std::string file, section, key, value;
  };
  // Keeps each write in order, so a repeated write of the same value shows here though the map
  // would hide it.
  std::vector<TWrite> writes;
  int reads = 0;

  // Follows the COM rule that a refused query clears the out pointer.
  sorrel::HRESULT QueryInterface(const sorrel::TGUID&, void** object) noexcept override {
    *object = nullptr;
    return sorrel::E_NOINTERFACE;
  }
  // Counting only: reaching 0 frees nothing, because the fake is a member of the test fixture.
  int32_t AddRef() noexcept override { return ++refs; }
  int32_t Release() noexcept override { return --refs; }

  std::string ReadIniValue(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view defaultValue) override {
    ++reads;
    const auto it = values.find(Key(file, section, key));
    // The default stands in only for a missing key. A stored empty text comes back as empty, which
    // is why StoredSizes has separate rows for nullptr and "".
    return it == values.end() ? std::string(defaultValue) : it->second;
  }
  bool WriteIniValue(std::string_view file, std::string_view section, std::string_view key,
                     std::string_view value) override {
    writes.push_back({std::string(file), std::string(section), std::string(key), std::string(value)});
    values[Key(file, section, key)] = std::string(value);
    return true;
  }
  // From here to AmountToCapital the functions give fixed empty, false or zero results and record
  // nothing.
  std::string NewSerial() override { return {}; }
  bool TextToBool(std::string_view) override { return false; }
  int32_t BoolToInt(bool) override { return 0; }
  std::string NewFileTag() override { return {}; }
  bool EncryptFile(std::string_view, std::string_view, std::string_view, int32_t) override { return false; }
  bool DecryptFile(std::string_view, std::string_view, std::string_view, int32_t) override { return false; }
  std::string Digest(std::string_view) override { return {}; }
  void SetParamValue(std::string&, std::string_view, std::string_view) override {}
  std::string GetParamValue(std::string_view, std::string_view) override { return {}; }
  std::string NewTempFileName(std::string_view) override { return {}; }
  std::string AmountToCapital(double) override { return {}; }

  // Joins the three parts into one map key, such as "f|system|pagesize". Store builds its key here
  // too, so that ReadIniValue finds what a test has put in.
  static std::string Key(std::string_view f, std::string_view s, std::string_view k) {
    return std::string(f) + "|" + std::string(s) + "|" + std::string(k);
  }
  int32_t refs = 1;
};

// Serves only as part of a map key; the fake opens no file.
constexpr const char* kFile = "/home/u/M7/UserConfig.ini";

// A table that keeps its size in the fake and records the pages it was asked for.
class RecordingTable : public TPageTable {
 public:
  explicit RecordingTable(FakeBaseFuncs* f) : funcs(f) {}
  bool SetCurrentPage(int page) override {
    // Recorded before the base class decides, so the list shows each request, whatever becomes of
    // it.
    pages.push_back(page);
    return TPageTable::SetCurrentPage(page);
  }
  FakeBaseFuncs* funcs;
  // Set to false to make the table behave as if no setting could be had.
  bool available = true;
  std::vector<int> pages;

 protected:
  bool PageSizeSetting(sorrel::Ref<sorrel::IBaseFuncs>& out, std::string& file) override {
    if (!available) return false;
    out = sorrel::Ref<sorrel::IBaseFuncs>(funcs);
    file = kFile;
    return true;
  }
};

class PageTableTest : public ::testing::Test {
 protected:
  // Goes straight into the map and past WriteIniValue, so that writes holds only what the table
  // itself has written.
  void Store(const std::string& text) { funcs.values[FakeBaseFuncs::Key(kFile, "system", "pagesize")] = text; }
  // Declared before the table, which keeps a pointer to it: members are destroyed in reverse
  // order, so the fake outlives the table.
  FakeBaseFuncs funcs;
  RecordingTable table{&funcs};
};

TEST_F(PageTableTest, PagesOfTwentyFiveRecordsByTen) {
  Store("10");
  table.LoadPageSize();
  EXPECT_EQ(table.PageSize, 10);
  EXPECT_EQ(table.CurrentPage, 0);
  table.RecordCount = 25;
  // 25 records by 10 are two full pages and one of 5, so the count rounds up to 3.
  table.CalcPageCount();
  EXPECT_EQ(table.PageCount, 3);
  table.SetCurrentPage(1);
  EXPECT_EQ(table.PageInfo(), "1/3");
  table.NextPage();
  EXPECT_EQ(table.CurrentPage, 2);
  table.NextPage();
  // Already on page 3 of 3, so this call must not ask for a page; the list checked below holds a
  // single 3.
  table.NextPage();
  EXPECT_EQ(table.CurrentPage, 3);
  EXPECT_EQ(table.PageInfo(), "3/3");
  // Four steps back from page 3, of which only two can move: to 2 and then to 1.
  for (int i = 0; i < 4; ++i) table.PrevPage();
  EXPECT_EQ(table.CurrentPage, 1);
  EXPECT_EQ(table.pages, (std::vector<int>{1, 2, 3, 2, 1}));
  EXPECT_TRUE(funcs.writes.empty());
}

TEST_F(PageTableTest, NoRecordsGiveNoPages) {
  Store("10");
  table.LoadPageSize();
  table.RecordCount = 0;
  table.CalcPageCount();
  EXPECT_EQ(table.PageCount, 0);
  table.SetCurrentPage(0);
  EXPECT_EQ(table.PageInfo(), "0/0");
  table.NextPage();
  table.PrevPage();
  // Only the explicit request for page 0 is listed: with no pages, neither NextPage nor PrevPage
  // asks for one.
  EXPECT_EQ(table.pages, (std::vector<int>{0}));
  EXPECT_EQ(declview::RecordCountText(0), "共0条记录");
  EXPECT_EQ(declview::RecordCountText(45), "共45条记录");
}

// A size of 0 cannot be divided by. The count of 7 is a marker that no division of 25 records by a
// usual size would explain, so it shows that the old value stayed.
TEST_F(PageTableTest, CalcPageCountLeavesTheCountAloneWithoutASize) {
  table.PageSize = 0;
  table.PageCount = 7;
  table.RecordCount = 25;
  table.CalcPageCount();
  EXPECT_EQ(table.PageCount, 7);
}

TEST_F(PageTableTest, StoredSizes) {
  struct Row {
    const char* stored;  // nullptr: nothing stored
    int size;
  };
  // Numbers below 1 are raised to 1. Text that is not wholly a number, is empty or does not fit an
  // int gives 1000, while spaces around a number are accepted.
  for (const Row& r : {Row{"0", 1}, Row{"-5", 1}, Row{"abc", 1000}, Row{nullptr, 1000}, Row{"", 1000}, Row{"25", 25},
                       Row{" 30 ", 30}, Row{"12x", 1000}, Row{"99999999999", 1000}}) {
    // Emptied for each row, or the nullptr row would still find the text of the row before.
    funcs.values.clear();
    if (r.stored) Store(r.stored);
    table.LoadPageSize();
    EXPECT_EQ(table.PageSize, r.size) << (r.stored ? r.stored : "(none)");
  }
  // No setting to be had: 1000.
  table.available = false;
  // A valid size is stored on purpose: a result of 10 would mean the store had been read although
  // it is not available.
  Store("10");
  table.LoadPageSize();
  EXPECT_EQ(table.PageSize, 1000);
  EXPECT_TRUE(funcs.writes.empty());
}

TEST_F(PageTableTest, ApplyingTheSameSizeWritesNothing) {
  Store("10");
  table.LoadPageSize();
  // The result is true although nothing changed; it tells that the text was a usable size.
  EXPECT_TRUE(table.ApplyPageSize("10"));
  EXPECT_TRUE(funcs.writes.empty());
  EXPECT_TRUE(table.pages.empty());
}

TEST_F(PageTableTest, ApplyingALargerSizeOnTheLastPage) {
  Store("10");
  table.LoadPageSize();
  // 45 records by 10 make 5 pages, the last holding 5 records. By 20 they make 3, so page 5 no
  // longer exists and the table must fall back to page 3.
  table.RecordCount = 45;
  table.CalcPageCount();
  table.SetCurrentPage(5);
  // Drops the load of page 5, leaving only the loads that ApplyPageSize causes.
  table.pages.clear();
  EXPECT_TRUE(table.ApplyPageSize("20"));
  EXPECT_EQ(table.PageSize, 20);
  EXPECT_EQ(table.PageCount, 3);
  EXPECT_EQ(table.CurrentPage, 3);
  ASSERT_EQ(funcs.writes.size(), 1u);
  EXPECT_EQ(funcs.writes[0].file, kFile);
  EXPECT_EQ(funcs.writes[0].section, "system");
  EXPECT_EQ(funcs.writes[0].key, "pagesize");
  EXPECT_EQ(funcs.writes[0].value, "20");
  EXPECT_EQ(table.pages, (std::vector<int>{3}));
  EXPECT_EQ(table.PageInfo(), "3/3");
}

TEST_F(PageTableTest, ZeroAppliesOneAndTextsThatAreNoNumberChangeNothing) {
  Store("10");
  table.LoadPageSize();
  table.RecordCount = 25;
  table.CalcPageCount();
  table.SetCurrentPage(2);
  table.pages.clear();
  // The same kind of text reads as 1000 when it comes from the store, but here it is refused and
  // the size of 10 stays.
  for (const char* text : {"", "abc", "1.5", " "}) {
    EXPECT_FALSE(table.ApplyPageSize(text)) << text;
    EXPECT_EQ(table.PageSize, 10);
  }
  EXPECT_TRUE(funcs.writes.empty());
  EXPECT_TRUE(table.pages.empty());

  // 0 is raised to 1, so 25 records make 25 pages. Page 2 still exists and stays current, but it
  // is loaded again because it now holds other records.
  EXPECT_TRUE(table.ApplyPageSize("0"));
  EXPECT_EQ(table.PageSize, 1);
  EXPECT_EQ(table.PageCount, 25);
  EXPECT_EQ(table.CurrentPage, 2);
  ASSERT_EQ(funcs.writes.size(), 1u);
  // The size in force is stored, not the text that was given.
  EXPECT_EQ(funcs.writes[0].value, "1");
  EXPECT_EQ(table.pages, (std::vector<int>{2}));
  // -3 is 1 again: the same size, nothing written.
  EXPECT_TRUE(table.ApplyPageSize("-3"));
  EXPECT_EQ(funcs.writes.size(), 1u);
}

}  // namespace
