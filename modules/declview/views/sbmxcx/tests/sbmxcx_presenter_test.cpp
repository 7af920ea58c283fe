// The declaration detail query's presenter over in-memory company codes and line tables:
// creation and the first query, the cascading boxes (choosing, going back to "请选择",
// failing list calls), the query object with the end month counted to its last day, the
// cell texts and numbering, the rates of the list and the workbook, the offer of the
// download dialog, and the export paths that stop before writing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "fakes.h"
#include "views/ViewPrompts.h"
#include "views/sbmxcx/SbmxcxPresenter.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using json = nlohmann::json;
using namespace dunmere::sbmxcx;

// The levy getters build their codes from the arguments they receive, so a code found in a box
// shows which agency, unit and item the presenter passed down. Each list getter first records its
// call, then checks failing, and returns false before it touches the list.
class FakeCompany final : public runtime_test::TObject<declservice::ICompanyService> {
 public:
  std::vector<std::string> agencies{"A1", "A2"};
  // U3 belongs to A2 alone. A unit box that still holds U1 and U2 after A2 was chosen therefore
  // proves that the box was not refilled.
  std::map<std::string, std::vector<std::string>> units{{"A1", {"U1", "U2"}}, {"A2", {"U3"}}};
  std::set<std::string> failing;  // "sbjbjg", "dwsbbm", "zsxm", "zspm", "zszm"
  std::vector<std::string> calls;
  std::string GetErrorMsg() override { return {}; }
  void SetErrorMsg(std::string_view) override {}
  bool DownLoadCbxx(bool, sorrel::ICustomProgress*, int32_t) override { return false; }
  bool getSwjgData(std::string_view, declservice::TCodeList&) override { return false; }
  bool getSbjbjgData(std::string_view, declservice::TCodeList& list) override {
    calls.push_back("sbjbjg");
    if (failing.count("sbjbjg")) return false;
    list = agencies;
    return true;
  }
  bool getDwsbbmData(std::string_view, std::string_view agency, declservice::TCodeList& list) override {
    calls.push_back("dwsbbm:" + std::string(agency));
    if (failing.count("dwsbbm")) return false;
    // The map's operator[] adds an empty entry for an agency it does not hold, so an unknown or
    // empty agency yields an empty list and still counts as success.
    list = units[std::string(agency)];
    return true;
  }
  bool getZsxmData(std::string_view, declservice::TCodeList& list, std::string_view agency,
                   std::string_view unit) override {
    calls.push_back("zsxm:" + std::string(agency) + "|" + std::string(unit));
    if (failing.count("zsxm")) return false;
    // Agency A1 alone gives "XA1", and A1 with unit U2 gives "XA1U2".
    list = {"X" + std::string(agency) + std::string(unit)};
    // Without an agency these two codes replace the built one, whatever the unit is. Tests
    // recognise the unfiltered levy list by them.
    if (agency.empty()) list = {"10212", "10213"};
    return true;
  }
  bool getZspmData(std::string_view, declservice::TCodeList& list, std::string_view agency, std::string_view unit,
                   std::string_view item) override {
    calls.push_back("zspm:" + std::string(agency) + "|" + std::string(unit) + "|" + std::string(item));
    if (failing.count("zspm")) return false;
    // Each lower level extends the code above it: item "XA1U2" gives sub-item "XA1U2000", from
    // which getZszmData makes "XA1U20001".
    list = {std::string(item) + "000"};
    return true;
  }
  bool getZszmData(std::string_view, declservice::TCodeList& list, std::string_view agency, std::string_view unit,
                   std::string_view item, std::string_view sub) override {
    calls.push_back("zszm:" + std::string(agency) + "|" + std::string(unit) + "|" + std::string(item) + "|" +
                    std::string(sub));
    if (failing.count("zszm")) return false;
    list = {std::string(sub) + "1"};
    return true;
  }
  bool getZgswksDmLb(std::string_view, std::string&) override { return false; }
  bool IsJgsydw(std::string_view) override { return false; }
};

// GetWxzrymxData is the one call with content here: it supplies the records offered for download.
// The others answer false or 0.
class FakeRcsbDAO final : public runtime_test::TObject<declservice::IRcsbDAO> {
 public:
  json missing = json::array();
  bool fail = false;
  std::string GetErrorMsg() override { return {}; }
  void SetErrorMsg(std::string_view) override {}
  bool GetData(std::string_view, std::string&, int32_t, int32_t) override { return false; }
  int32_t GetCount(std::string_view) override { return 0; }
  bool CommitData(std::string&) override { return false; }
  bool UpdateSbjg(std::string_view) override { return false; }
  bool UpdateJkzt(std::string_view, int32_t) override { return false; }
  bool UpdateReSend(std::string&) override { return false; }
  bool SbReset(std::string&) override { return false; }
  bool GetAllWjkjl(std::string&, int32_t) override { return false; }
  bool GetAllSbdfkjl(std::string&, int32_t) override { return false; }
  bool GetWxzrymxData(std::string& list) override {
    // The list is written even when fail is set, so a caller has to go by the return value and not
    // by whether the text holds records.
    list = missing.dump();
    return !fail;
  }
  bool GetLastSsq(std::string&) override { return false; }
};

// Notes the filter of each count and each read in one list, so an empty filters means the line
// table was not asked at all. The filter is not applied: all lines match whatever the conditions
// say, and tests of the conditions look at the query object instead.
class FakeLines final : public runtime_test::TObject<declservice::IRcsbRyxxDAO> {
 public:
  json lines = json::array();
  std::vector<std::string> filters;
  std::string GetErrorMsg() override { return {}; }
  void SetErrorMsg(std::string_view) override {}
  bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    filters.push_back(std::string(filter));
    // Page number -1 asks for every line at once and ignores the page size.
    if (pageNo == -1) {
      list = lines.dump();
      return true;
    }
    json page = json::array();
    // Pages count from 1. With a page size of 2 and four lines, page 2 covers the indexes 2 and 3;
    // a page past the end gives an empty array and still succeeds.
    for (int i = (pageNo - 1) * pageSize; i < static_cast<int>(lines.size()) && i < pageNo * pageSize; ++i)
      page.push_back(lines[i]);
    list = page.dump();
    return true;
  }
  int32_t GetCount(std::string_view filter) override {
    filters.push_back(std::string(filter));
    return static_cast<int32_t>(lines.size());
  }
  bool CommitData(std::string&) override { return false; }
};

// Hands out the same three fakes at every request, so a change made through env.company,
// env.records or env.lines is seen by the presenter's next call. Messages, copies and log texts go
// into the one list events with a prefix for their kind, which lets a test check their order as
// well as their wording.
struct Env : ISbmxcxEnv {
  sorrel::Ref<FakeCompany> company{new FakeCompany()};
  sorrel::Ref<FakeRcsbDAO> records{new FakeRcsbDAO()};
  sorrel::Ref<FakeLines> lines{new FakeLines()};
  std::vector<std::string> events;
  std::set<std::string> existing;
  std::vector<json> downloads;
  std::string Djxh() override { return "D1"; }
  sorrel::Ref<declservice::ICompanyService> CompanyService() override { return company; }
  sorrel::Ref<declservice::IRcsbDAO> RcsbDAO() override { return records; }
  sorrel::Ref<declservice::IRcsbRyxxDAO> RcsbRyxxDAO() override { return lines; }
  // Throws instead of returning an empty reference, so a path that asks for this service meets an
  // exception at once.
  sorrel::Ref<declservice::IHdsbMgr> HdsbMgr() override { throw std::runtime_error("创建平台组件接口失败！"); }
  // Kind and code stay readable in the result, so an expected cell such as "swjg:13201000000"
  // checks both the dictionary that was asked and the code that was looked up.
  std::string DictName(std::string_view kind, std::string_view code) override {
    return std::string(kind) + ":" + std::string(code);
  }
  // Gives the same two codes for every kind. With "请选择" placed in front by the presenter, index 1
  // of the box stands for "201" and index 2 for "208".
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override {
    names = {std::string(kind) + "-A", std::string(kind) + "-B"};
    codes = {"201", "208"};
  }
  // Joins the codes in the order given, so {"10212", "102121000"} becomes "mc/10212/102121000". A
  // name thus shows whether the upper levels were passed along with the lowest one.
  std::string CbxmMc(const std::vector<std::string>& codes) override {
    std::string s = "mc";
    for (const auto& c : codes) s += "/" + c;
    return s;
  }
  void ShowInformation(std::string_view t) override { events.push_back("info:" + std::string(t)); }
  void ShowError(std::string_view t) override { events.push_back("error:" + std::string(t)); }
  sorrel::Ref<sorrel::ICustomProgress> Progress() override { return {}; }
  // A fixed month keeps the default conditions of Create and Reset independent of the clock.
  std::string CurrentMonth() override { return "2024-03"; }
  std::string SubAppPath(std::string_view) override { return "/m7/"; }
  bool FileExists(std::string_view path) override { return existing.count(std::string(path)) > 0; }
  bool copyOk = false;
  std::string appearsOnCopy;  // a name that another program takes just before the copy
  bool CopyFile(std::string_view from, std::string_view to) override {
    events.push_back("copy:" + std::string(from) + ">" + std::string(to));
    // The name is added during the copy, so FileExists answers false before CopyFile and true
    // after it. That is how a test tells a name taken meanwhile from a copy that merely failed.
    if (!appearsOnCopy.empty()) existing.insert(appearsOnCopy);
    return copyOk;
  }
  void LogText(std::string_view t) override { events.push_back("log:" + std::string(t)); }
  // Keeps the records of each offer, so the size of downloads is the number of times the dialog
  // would have opened.
  bool ShowDownload(const json& r) override {
    downloads.push_back(r);
    return false;
  }
};

// Joins the page table to the presenter: a page change is stored first and then loaded, so
// LoadPage already finds the new page number. While presenter is null, a change reaches the table
// alone.
struct Pages : declview::TPageTable {
  TSbmxcxPresenter* presenter = nullptr;
  bool SetCurrentPage(int page) override {
    declview::TPageTable::SetCurrentPage(page);
    if (presenter) presenter->LoadPage();
    return true;
  }
};

struct View : ISbmxcxView {
  TConditions conditions;
  std::vector<TBox> changed;
  int rowChanges = 0;
  void BoxChanged(TBox box) override { changed.push_back(box); }
  void RowsChanged() override { ++rowChanges; }
  void ShowRecordCount() override {}
  TConditions Conditions() override { return conditions; }
  void SetConditions(const TConditions& c) override { conditions = c; }
};

// Each question takes the next answer from saves. An empty queue answers nullopt, which stands for
// a cancelled dialog, so a test must queue one name for every export that should get past the
// prompt.
struct Prompts : dunmere::IViewPrompts {
  std::deque<std::optional<std::string>> saves;
  std::vector<std::string> asked;
  std::optional<std::string> ChooseSaveFile(std::string_view filter, std::string_view name) override {
    asked.push_back(std::string(filter) + "|" + std::string(name));
    if (saves.empty()) return std::nullopt;
    auto s = saves.front();
    saves.pop_front();
    return s;
  }
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return std::nullopt; }
};

// Name and rate vary; the other fields are fixed, and CellsAndNumbering spells out the text
// expected for each of them.
json Line(const std::string& xm, double fl) {
  return json{{"xm", xm},          {"zjlx", "201"},        {"zjhm", "3201"},         {"zzgz", 5000.0},
              {"jfjs", 4800.5},    {"fl", fl},             {"yjfe", 768.08},         {"grsbbm", "G1"},
              {"zsxmdm", "10212"}, {"zspmdm", "102121000"}, {"zszmdm", "102121001"}, {"ssqq", "2024-03-01"},
              {"ssqz", "2024-03-31"}, {"sjly", "01"},      {"jhsx", "00"},           {"swjgdm", "13201000000"},
              {"sbjbjgdm", "32010000"}, {"dwsbbm", "DW001"}, {"sblsh", "S1"}};
}

class SbmxcxPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two lines a page make three or four lines spill onto a second page.
    pages.PageSize = 2;
    // The link is set here because presenter is built after pages and takes it by reference.
    pages.presenter = &presenter;
  }
  json Query() { return presenter.QueryObject(); }
  Env env;
  View view;
  Pages pages;
  // Must stay the last member: it is built from env, view and pages, and members are constructed
  // in the order of declaration and destroyed in reverse, so the three outlive it.
  TSbmxcxPresenter presenter{env, view, pages};
};

TEST_F(SbmxcxPresenterTest, CreateAndShowFillTheBoxesAndQuery) {
  presenter.Create();
  EXPECT_EQ(view.conditions, (TConditions{"2024-03", "2024-03", 0, "", "支持模糊查询"}));
  EXPECT_THAT(presenter.ZjlxNames(), ElementsAre("请选择", "zjlx-A", "zjlx-B"));
  env.lines->lines = {Line("张三", 0.16), Line("李四", 0.16), Line("王五", 0.16)};
  presenter.Show();
  EXPECT_THAT(presenter.Box(TBox::Sbjbjg).names, ElementsAre("请选择", "sbjbjg:A1", "sbjbjg:A2"));
  // Codes 10212 and 10213 come from the fake for an empty agency, so the first fill asks without
  // one.
  EXPECT_THAT(presenter.Box(TBox::Zsxm).names, ElementsAre("请选择", "mc/10212", "mc/10213"));
  EXPECT_FALSE(presenter.Box(TBox::Dwsbbm).enabled);
  EXPECT_FALSE(presenter.Box(TBox::Zspm).enabled);
  EXPECT_FALSE(presenter.Box(TBox::Zszm).enabled);
  // The record count covers all three lines, while RowCount is that of the loaded page, limited to
  // 2.
  EXPECT_EQ(pages.RecordCount, 3);
  EXPECT_EQ(presenter.RowCount(), 2);
  EXPECT_TRUE(presenter.ExportEnabled());
  EXPECT_THAT(env.downloads, IsEmpty());
}

TEST_F(SbmxcxPresenterTest, CascadingBoxes) {
  presenter.Create();
  presenter.Show();
  // An agency: its unit numbers, the levy items for it.
  presenter.SbjbjgChanged(1);
  // Index 0 of every box is "请选择" with an empty code, so index 1 above picked agency A1.
  EXPECT_TRUE(presenter.Box(TBox::Dwsbbm).enabled);
  EXPECT_THAT(presenter.Box(TBox::Dwsbbm).names, ElementsAre("请选择", "U1", "U2"));
  EXPECT_THAT(presenter.Box(TBox::Zsxm).codes, ElementsAre("", "XA1"));
  presenter.DwsbbmChanged(2);
  EXPECT_THAT(presenter.Box(TBox::Zsxm).codes, ElementsAre("", "XA1U2"));
  // A levy item and a sub-item: each lower box enabled with the names of its level.
  presenter.ZsxmChanged(1);
  EXPECT_TRUE(presenter.Box(TBox::Zspm).enabled);
  EXPECT_THAT(presenter.Box(TBox::Zspm).names, ElementsAre("请选择", "mc/XA1U2/XA1U2000"));
  EXPECT_FALSE(presenter.Box(TBox::Zszm).enabled);
  presenter.ZspmChanged(1);
  EXPECT_TRUE(presenter.Box(TBox::Zszm).enabled);
  EXPECT_THAT(presenter.Box(TBox::Zszm).names, ElementsAre("请选择", "mc/XA1U2/XA1U2000/XA1U20001"));
  presenter.ZszmChanged(1);
  // The query takes the codes behind the chosen indexes, not the names shown in the boxes.
  json q = Query();
  EXPECT_EQ(q["sbjbjgdm"], "A1");
  EXPECT_EQ(q["dwsbbm"], "U2");
  EXPECT_EQ(q["zsxmdm"], "XA1U2");
  EXPECT_EQ(q["zspmdm"], "XA1U2000");
  EXPECT_EQ(q["zszmdm"], "XA1U20001");
  // The levy item back to "请选择": both lower boxes cleared and disabled.
  presenter.ZsxmChanged(0);
  for (TBox b : {TBox::Zspm, TBox::Zszm}) {
    EXPECT_FALSE(presenter.Box(b).enabled);
    EXPECT_THAT(presenter.Box(b).names, ElementsAre("请选择"));
  }
  // The agency back to "请选择": the unit box cleared and disabled, the levy items refilled.
  presenter.ZsxmChanged(1);
  // The levy item was chosen again just before, so this change has a selection and an enabled
  // sub-item box to take back.
  presenter.SbjbjgChanged(0);
  EXPECT_FALSE(presenter.Box(TBox::Dwsbbm).enabled);
  EXPECT_THAT(presenter.Box(TBox::Dwsbbm).names, ElementsAre("请选择"));
  EXPECT_THAT(presenter.Box(TBox::Zsxm).codes, ElementsAre("", "10212", "10213"));
  EXPECT_EQ(presenter.Box(TBox::Zsxm).index, 0);
  EXPECT_FALSE(presenter.Box(TBox::Zspm).enabled);
  q = Query();
  for (const char* k : {"sbjbjgdm", "dwsbbm", "zsxmdm", "zspmdm", "zszmdm"}) EXPECT_EQ(q[k], "") << k;
}

TEST_F(SbmxcxPresenterTest, AFailingListCallLeavesItsBox) {
  presenter.Create();
  presenter.Show();
  presenter.SbjbjgChanged(1);
  // The agency has already been A1 once, so both boxes hold A1's entries. Had the failing calls
  // for A2 emptied or refilled them, the two expectations below would not find U1, U2 and XA1.
  env.company->failing = {"dwsbbm", "zsxm"};
  presenter.SbjbjgChanged(2);
  EXPECT_THAT(presenter.Box(TBox::Dwsbbm).names, ElementsAre("请选择", "U1", "U2"));
  EXPECT_THAT(presenter.Box(TBox::Zsxm).codes, ElementsAre("", "XA1"));
  env.company->failing = {"zspm"};
  presenter.ZsxmChanged(1);
  EXPECT_THAT(presenter.Box(TBox::Zspm).names, ElementsAre("请选择"));
  // A failing agency list at the showing leaves the box as created.
  Env e2;
  e2.company->failing = {"sbjbjg"};
  View v2;
  // p2 gets no presenter, so page changes of this second set do not load lines.
  Pages p2;
  TSbmxcxPresenter other(e2, v2, p2);
  other.Create();
  other.Show();
  EXPECT_THAT(other.Box(TBox::Sbjbjg).names, ElementsAre("请选择"));
  EXPECT_THAT(e2.events, IsEmpty());
}

TEST_F(SbmxcxPresenterTest, QueryObjectCountsTheEndMonthToItsLastDay) {
  presenter.Create();
  // The blanks around the name and the number are there to be trimmed from the query.
  view.conditions = {"2024-02", "2024-02", 1, "  张三 ", " 3201 "};
  json q = Query();
  EXPECT_EQ(q["ssqq"], "2024-02");
  EXPECT_EQ(q["ssqz"], "2024-02-29");
  EXPECT_EQ(q["zjlx"], "201");
  EXPECT_EQ(q["xm"], "张三");
  EXPECT_EQ(q["zjhm"], "3201");
  EXPECT_EQ(q["sbzt"], "1,5");
  // The hint text in the number field counts as no number, and type index 0 as no type.
  view.conditions.zjhm = "支持模糊查询";
  view.conditions.zjlxIndex = 0;
  q = Query();
  EXPECT_EQ(q["zjhm"], "");
  EXPECT_EQ(q["zjlx"], "");
  // Lines carry day texts, compared with the bounds: the month's lines lie between them.
  view.conditions.ssqq = "2024-03";
  view.conditions.ssqz = "2024-03";
  q = Query();
  // The bounds compare as texts. "2024-03" is a prefix of "2024-03-01" and sorts before it, so a
  // bare month works as the lower bound. As the upper bound it would shut out every day of the
  // month, hence the last day there.
  EXPECT_LE(q["ssqq"].get<std::string>(), "2024-03-01");
  EXPECT_LE("2024-03-31", q["ssqz"].get<std::string>());
}

// 1900 divides by 100 but not by 400 and has 28 days in February, while 2000 divides by 400 and
// has 29. A text that is not a valid month in the form YYYY-MM, such as "2024-13", "2024-3" or an
// empty one, comes back unchanged.
TEST(SbmxcxTexts, MonthEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-02", "2024-02-29"}, {"2023-02", "2023-02-28"}, {"1900-02", "1900-02-28"}, {"2000-02", "2000-02-29"},
      {"2024-04", "2024-04-30"}, {"2024-12", "2024-12-31"}, {"2024-13", "2024-13"},    {"", ""},
      {"2024-3", "2024-3"},
  };
  for (const auto& [month, end] : cases) EXPECT_EQ(MonthEnd(month), end) << month;
}

// The list drops trailing zeros and the workbook keeps two decimals, so 0.07 reads "7%" in one and
// "7.00%" in the other.
TEST(SbmxcxTexts, Rates) {
  struct Case {
    double fl;
    const char* list;
    const char* book;
  };
  // 0.07 and 0.29 have no exact binary form: 0.29 * 100 comes out slightly below 29, so cutting
  // off the decimals instead of rounding would show 28%.
  for (const Case& c : {Case{0.16, "16%", "16.00%"}, Case{0.0075, "0.75%", "0.75%"}, Case{0.07, "7%", "7.00%"},
                        Case{0.29, "29%", "29.00%"}, Case{0, "0%", "0.00%"}}) {
    EXPECT_EQ(RateListText(c.fl), c.list) << c.fl;
    EXPECT_EQ(RateBookText(c.fl), c.book) << c.fl;
  }
}

TEST_F(SbmxcxPresenterTest, CellsAndNumbering) {
  presenter.Create();
  env.lines->lines = {Line("张三", 0.16), Line("李四", 0.0075), Line("王五", 0.07), Line("赵六", 0.16)};
  presenter.Show();
  // One entry per column, in column order. The loop below runs to kColumnCount and indexes this
  // vector unchecked, so a new column needs its entry here too.
  const std::vector<std::string> row0 = {"1", "张三", "zjlx:201", "3201", "5,000.00", "4,800.50", "16%", "768.08",
                                         "G1", "mc/10212", "mc/10212/102121000", "mc/10212/102121000/102121001",
                                         "2024-03-01", "2024-03-31", "税务核定", "正常", "swjg:13201000000",
                                         "sbjbjg:32010000", "DW001", "S1"};
  for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(presenter.CellText(0, c), row0[c]) << c;
  EXPECT_EQ(presenter.CellText(1, 6), "0.75%");
  pages.SetCurrentPage(2);
  // Numbers run on across pages: page 2 with two lines a page starts at (2 - 1) * 2 + 1 = 3.
  EXPECT_EQ(presenter.CellText(0, 0), "3");
  EXPECT_EQ(presenter.CellText(1, 0), "4");
  EXPECT_EQ(presenter.CellText(0, 6), "7%");
  // A row or column past the end gives an empty text.
  EXPECT_EQ(presenter.CellText(2, 0), "");
  EXPECT_EQ(presenter.CellText(0, kColumnCount), "");
}

TEST_F(SbmxcxPresenterTest, EverySearchOffersTheRecordsWithoutLines) {
  presenter.Create();
  env.records->missing = json::array({json{{"ID", 7}, {"yzpzxh", "V7"}, {"swjgdm", "13201000000"}}});
  presenter.Show();
  presenter.Search();
  // One offer comes from the query in Show, the other from Search.
  ASSERT_EQ(env.downloads.size(), 2u);
  EXPECT_EQ(env.downloads[1][0]["yzpzxh"], "V7");
  // A page size change counts again without the offer.
  presenter.FullReload();
  EXPECT_EQ(env.downloads.size(), 2u);
  // The fake still writes record V7 into its list, so it is the false result that holds back the
  // offer.
  env.records->fail = true;
  presenter.Search();
  EXPECT_EQ(env.downloads.size(), 2u);
}

TEST_F(SbmxcxPresenterTest, ExportStops) {
  presenter.Create();
  presenter.Show();
  Prompts prompts;
  EXPECT_FALSE(presenter.ExportEnabled());
  presenter.Export(prompts);
  // With no rows the export ends before it asks for a file name.
  EXPECT_THAT(env.events, ElementsAre("info:没有数据可以导出。"));
  EXPECT_THAT(prompts.asked, IsEmpty());

  env.lines->lines = {Line("张三", 0.16)};
  presenter.Search();
  env.events.clear();
  presenter.Export(prompts);  // cancelled
  EXPECT_THAT(prompts.asked, ElementsAre("*.xlsx|日常申报明细表.xlsx"));
  EXPECT_THAT(env.events, IsEmpty());

  env.existing = {"/out/a.xlsx"};
  prompts.saves = {std::string("/out/a.xlsx")};
  presenter.Export(prompts);
  // The check comes before the copy: a name already in use leaves no copy event.
  EXPECT_THAT(env.events, ElementsAre("info:[/out/a.xlsx]已经存在，请选择其他文件名。"));

  // The writer fills only the copy the export made: a failed copy or a name another program
  // took between the check and the copy stops before the lines are read; a copy that cannot
  // be filled is logged.
  struct Case {
    const char* name;
    bool copyOk;
    bool appears;
    std::vector<std::string> tail;  // the events after the copy
  };
  // In the last case CopyFile reports success but creates no file, so there is nothing at
  // /out/b.xlsx to fill.
  const Case cases[] = {
      {"copy fails", false, false, {"info:导出失败。"}},
      {"name taken", false, true, {"info:[/out/b.xlsx]已经存在，请选择其他文件名。"}},
      {"fill fails", true, false, {"log:[异常]TfrmSbmxcx.ExportData：[", "info:导出失败。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.events.clear();
    env.existing.clear();
    // The search above left its own filters here; without clearing them the count at the end of
    // the loop would include them.
    env.lines->filters.clear();
    env.copyOk = c.copyOk;
    env.appearsOnCopy = c.appears ? "/out/b.xlsx" : "";
    prompts.saves = {std::string("/out/b.xlsx")};
    presenter.Export(prompts);
    ASSERT_EQ(env.events.size(), c.tail.size() + 1);
    EXPECT_EQ(env.events[0], "copy:/m7/Templates/Export/申报明细表.xlsx>/out/b.xlsx");
    // rfind from position 0 matches at the start alone, so this is a prefix test. The log entry
    // goes on with the exception's text, which is left open.
    for (size_t i = 0; i < c.tail.size(); ++i) EXPECT_EQ(env.events[i + 1].rfind(c.tail[i], 0), 0u) << env.events[i + 1];
    // One read of the lines is expected once the copy succeeded, and none when it did not.
    EXPECT_EQ(env.lines->filters.size(), c.copyOk ? 1u : 0u);
  }
}

TEST_F(SbmxcxPresenterTest, ResetBringsTheConditionsBack) {
  presenter.Create();
  presenter.Show();
  presenter.SbjbjgChanged(1);
  presenter.ZsxmChanged(1);
  view.conditions = {"2023-01", "2023-05", 2, "张", "3201"};
  // Cleared so that the last expectation covers Reset alone: it restores conditions and boxes but
  // runs no query.
  env.lines->filters.clear();
  presenter.Reset();
  EXPECT_EQ(view.conditions, (TConditions{"2024-03", "2024-03", 0, "", "支持模糊查询"}));
  EXPECT_EQ(presenter.Box(TBox::Sbjbjg).index, 0);
  EXPECT_FALSE(presenter.Box(TBox::Dwsbbm).enabled);
  EXPECT_EQ(presenter.Box(TBox::Zsxm).index, 0);
  EXPECT_FALSE(presenter.Box(TBox::Zspm).enabled);
  EXPECT_THAT(env.lines->filters, IsEmpty());
}

TEST(SbmxcxGuard, ExceptionBecomesErrorMessage) {
  Env env;
  // The exception must not leave Guard; its text reaches the user through ShowError.
  Guard(env, [] { throw std::runtime_error("坏了"); });
  EXPECT_THAT(env.events, ElementsAre("error:坏了"));
}

}  // namespace
