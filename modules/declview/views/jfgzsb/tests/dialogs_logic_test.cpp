// The contribution-wage dialogs' logic over the in-memory declaration service and fixed
// surroundings: the add dialog's offices, items, validation order and stored rows; the batch
// computation and its update; the distinct unit numbers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "fake_dialogs.h"
#include "views/jfgzsb/DialogLogic.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using namespace dunmere::jfgzsb;
using declservice::TJfgzsbEntity;
using declservice::TJfgzsbxzEntity;
using declservice::TOwningList;
using jfgzsb_test::FakeDlgEnv;

// The text gets "-01" appended, so the result is the first day of the month. A text that does not
// parse records a failure under its own name, yet the function still returns and the test goes on.
win::TDateTime Month(const char* yyyymm) {
  win::TDateTime d = 0;
  EXPECT_TRUE(win::TryStrToDate(std::string(yyyymm) + "-01", d)) << yyyymm;
  return d;
}

// Turns an employee's rydjxh into its position in the loaded list, since ChooseEmployee takes an
// index. An unknown one gives -1, which Choose passes on unchecked, so tests must use employees
// the seeded company has.
int IndexOf(const TAddSingleLogic& logic, const std::string& rydjxh) {
  for (size_t i = 0; i < logic.Employees().size(); ++i)
    if (logic.Employees()[i].rydjxh == rydjxh) return static_cast<int>(i);
  return -1;
}

class AddSingleLogic : public ::testing::Test {
 public:
  void SetUp() override { env.SeedCompany(); }
  // Builds a new logic over the same env and loads its employees at once. The logic of an earlier
  // call is destroyed, so references to it end here, while env keeps its recorded events, calls
  // and rows.
  TAddSingleLogic& Make(int sbtype, int sbly) {
    logic = std::make_unique<TAddSingleLogic>(env, sbtype, sbly);
    logic->LoadEmployees();
    return *logic;
  }
  void Choose(const std::string& rydjxh) { logic->ChooseEmployee(IndexOf(*logic, rydjxh)); }
  // Counts the recorded service calls whose text begins with "addData"; rfind with position 0
  // tests only the start of the string. It shows that a refusal came before the service was asked
  // to add, which a count of stored rows could not.
  int Added() const {
    int n = 0;
    for (const auto& c : env.service->calls) n += c.rfind("addData", 0) == 0;
    return n;
  }
  // Picks out the service's rows of one sbtype and sbly. The pointers are borrowed from
  // env.service->rows, so they hold only while those rows stay in place.
  std::vector<const TJfgzsbEntity*> Pending(int sbtype, int sbly) const {
    std::vector<const TJfgzsbEntity*> out;
    for (const auto& r : env.service->rows)
      if (r->sbtype == sbtype && r->sbly == sbly) out.push_back(r.get());
    return out;
  }

  // Declared before logic because members are destroyed in reverse order: the logic, which was
  // built over env, goes first.
  FakeDlgEnv env;
  std::unique_ptr<TAddSingleLogic> logic;
};

TEST_F(AddSingleLogic, LaysOutByModeAndKind) {
  EXPECT_EQ(Make(0, 0).DialogHeight(), 400);
  EXPECT_FALSE(logic->MonthVisible());
  EXPECT_EQ(Make(1, 1).DialogHeight(), 600);
  EXPECT_TRUE(logic->MonthVisible());
  EXPECT_TRUE(logic->ItemColumnVisible(kItemColMonth));
  // Make has replaced the logic, so the next line asks the (0, 1) logic, not the (1, 1) one. The
  // month column depends on sbtype: shown for 1, hidden for 0.
  EXPECT_FALSE(Make(0, 1).ItemColumnVisible(kItemColMonth));
  EXPECT_TRUE(logic->ItemColumnVisible(kItemColWage));
  // One read of the employee list for each of the three Make calls above, as env outlives the
  // logics and keeps its record.
  EXPECT_EQ(env.employeeCalls, (std::vector<std::string>{"D1", "D1", "D1"}));
}

TEST_F(AddSingleLogic, OfficesOfTheChosenEmployee) {
  auto& l = Make(0, 0);
  EXPECT_FALSE(l.SaveEnabled());
  EXPECT_FALSE(l.OfficeEnabled());
  // Two offices: none chosen, saving not yet possible.
  Choose("E1");
  // Entry 0 is the prompt, so the offices start at index 1 and SelectOffice(2) below means 乙区税务局.
  EXPECT_THAT(l.OfficeTexts(), ElementsAre("请选择", "甲区税务局", "乙区税务局"));
  EXPECT_EQ(l.OfficeIndex(), 0);
  EXPECT_TRUE(l.OfficeEnabled());
  EXPECT_FALSE(l.SaveEnabled());
  EXPECT_EQ(l.OldWageText(), "-");
  l.SelectOffice(2);
  EXPECT_EQ(l.OldWageText(), "4,000.00");
  EXPECT_TRUE(l.SaveEnabled());
  // Going back to the prompt counts as having no office: the old wage returns to "-" and saving is
  // disabled again.
  l.SelectOffice(0);
  EXPECT_EQ(l.OldWageText(), "-");
  EXPECT_FALSE(l.SaveEnabled());

  // One office: chosen at once.
  Choose("E2");
  EXPECT_THAT(l.OfficeTexts(), ElementsAre("请选择", "甲区税务局"));
  EXPECT_EQ(l.OfficeIndex(), 1);
  EXPECT_TRUE(l.SaveEnabled());
  EXPECT_EQ(l.OldWageText(), "3,500.50");
  Choose("E3");
  EXPECT_EQ(l.OldWageText(), "--");

  // Reset keeps the employee but drops the office.
  l.Reset();
  EXPECT_EQ(l.Employee()->rydjxh, "E3");
  EXPECT_EQ(l.OfficeIndex(), 0);
  EXPECT_FALSE(l.OfficeEnabled());
  EXPECT_EQ(l.OldWageText(), "0.00");
}

TEST_F(AddSingleLogic, ItemsOfTheOfficeAreAllChecked) {
  auto& l = Make(1, 1);
  Choose("E1");
  // No office yet: the items of no office.
  EXPECT_EQ(l.ItemCount(), 0);
  EXPECT_FALSE(l.CheckAllEnabled());
  l.SelectOffice(1);
  ASSERT_EQ(l.ItemCount(), 2);
  // Newly loaded items start out checked, and the check-all state follows them.
  EXPECT_EQ(l.CheckedItemCount(), 2);
  EXPECT_TRUE(l.CheckAllChecked());
  EXPECT_EQ(l.ItemText(0, 1), "企业职工基本养老保险");
  EXPECT_EQ(l.ItemText(0, 2), "养老保险单位缴纳");
  EXPECT_EQ(l.ItemText(0, 3), "3,000.00");
  EXPECT_EQ(l.ItemText(0, 4), "0.00");
  EXPECT_EQ(l.ItemText(0, 5), "请选择生效年月");
  // Unchecking one item is enough to take the check-all state away.
  l.SetItemChecked(1, false);
  EXPECT_FALSE(l.CheckAllChecked());
  // Another office loads its own items, checked afresh; the item unchecked under the first office
  // leaves no trace.
  l.SelectOffice(2);
  EXPECT_EQ(l.ItemCount(), 1);
  EXPECT_TRUE(l.CheckAllChecked());

  // A failing read leaves the grid empty.
  env.service->zspmFails = true;
  // Office 1 gave two items before, so a count of 0 shows that a failing read clears the grid
  // rather than leaving the items of the previous office.
  l.SelectOffice(1);
  EXPECT_EQ(l.ItemCount(), 0);
}

TEST_F(AddSingleLogic, ItemCellsTakeWagesAndMonths) {
  auto& l = Make(1, 1);
  Choose("E2");
  ASSERT_EQ(l.ItemCount(), 2);
  // The entered text may carry group separators and more than two decimals: 5,000.456 is rounded
  // to 5000.46. The cell shows it with groups, the edit text without them.
  l.CommitItemWage(0, "5,000.456");
  EXPECT_EQ(l.ItemText(0, 4), "5,000.46");
  EXPECT_EQ(l.ItemWageEditText(0), "5000.46");
  // A text that is not an amount sets the wage to zero; the 5000.46 entered before is not kept.
  l.CommitItemWage(0, "abc");
  EXPECT_EQ(l.ItemText(0, 4), "0.00");
  EXPECT_FALSE(l.ItemMonthDate(0).has_value());

  // A month before the current one gives the notice without the full stop, and is kept.
  l.CommitItemMonth(0, Month("2024-03"));
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:生效年月早于当前月份将产生补缴信息，请确认"}));
  EXPECT_EQ(l.ItemText(0, 5), "2024-03");
  ASSERT_TRUE(l.ItemMonthDate(0).has_value());
  EXPECT_EQ(win::FormatDateTime("yyyy-mm", *l.ItemMonthDate(0)), "2024-03");
  env.events.clear();
  // May gives no notice while March did, so only a month before the current one is reported. The
  // events were cleared first because the list keeps growing.
  l.CommitItemMonth(1, Month("2024-05"));
  EXPECT_TRUE(env.events.empty());

  // The mode 0 field's notice has it.
  l.MonthPicked(Month("2023-12"));
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:生效年月早于当前月份将产生补缴信息，请确认。"}));
  env.events.clear();
  l.MonthPicked(Month("2024-07"));
  EXPECT_TRUE(env.events.empty());
}

// One refusal case. sbtype and sbly choose the logic, prepare brings it to the point of failure
// through the fixture or the logic itself, and monthText goes to both Validate and Save.
struct TRefusal {
  const char* name;
  int sbtype;
  int sbly;
  std::function<void(AddSingleLogic&, TAddSingleLogic&)> prepare;
  const char* monthText;
  const char* expected;
};

TEST_F(AddSingleLogic, TheFirstFailingCheckIsShownAndNothingIsStored) {
  // The cases follow the order of the checks, each getting past the earlier ones. With sbly 1 and
  // no office there are no items either, yet the office is asked for, so that check comes before
  // the one on checked items.
  const TRefusal cases[] = {
      {"no employee", 0, 0, [](AddSingleLogic&, TAddSingleLogic&) {}, "", "信息填写不完整"},
      {"no office", 0, 0, [](AddSingleLogic& t, TAddSingleLogic&) { t.Choose("E1"); }, "", "请选择主管税务机关"},
      {"no office before an open period", 0, 1, [](AddSingleLogic& t, TAddSingleLogic&) { t.Choose("E1"); }, "",
       "请选择主管税务机关"},
      {"no item checked", 1, 1,
       [](AddSingleLogic& t, TAddSingleLogic& l) {
         t.Choose("E2");
         // E2 has one office, chosen at once, so the office check passes and the items are the
         // next thing missing.
         l.CheckAllItems(false);
       },
       "", "请选择险种"},
      {"a checked item without month", 1, 1,
       [](AddSingleLogic& t, TAddSingleLogic& l) {
         t.Choose("E2");
         // Only the first of E2's two items gets a month; one checked item without a month is
         // enough for the refusal.
         l.CommitItemMonth(0, Month("2024-06"));
       },
       "", "请选择生效年月"},
      {"by person without month", 1, 0, [](AddSingleLogic& t, TAddSingleLogic&) { t.Choose("E2"); }, "",
       "请选择生效年月"},
      {"by person with no month text", 1, 0, [](AddSingleLogic& t, TAddSingleLogic&) { t.Choose("E2"); },
       "请选择生效年月", "请选择生效年月"},
      {"annual period closed", 0, 0,
       [](AddSingleLogic& t, TAddSingleLogic&) {
         // The period is keyed by the office code, while the message names the office and prints
         // both ends of the period.
         t.env.closedPeriods["A"] = {"202401", "202403"};
         t.Choose("E2");
       },
       "",
       "【甲区税务局】当前时间不允许进行年度缴费工资申报，允许申报时间【202401】至【202403】。"},
  };
  for (const TRefusal& c : cases) {
    SCOPED_TRACE(c.name);
    env.events.clear();
    // env serves all the cases, so a closed period left over from one would change the answer of
    // the next.
    env.closedPeriods.clear();
    auto& l = Make(c.sbtype, c.sbly);
    c.prepare(*this, l);
    EXPECT_EQ(l.Validate(c.monthText), c.expected);
    EXPECT_FALSE(l.Save("5000", c.monthText, "2024-05"));
    // Validate and Save both ran, yet one message is expected: Validate only returns the text, and
    // Save shows it.
    EXPECT_EQ(env.events, (std::vector<std::string>{std::string("info:") + c.expected}));
    EXPECT_EQ(Added(), 0);
  }
}

TEST_F(AddSingleLogic, ByPersonStoresTheRowWithEveryItem) {
  auto& l = Make(1, 0);
  Choose("E2");
  // The wage is read with its group separator, 6,000.5 becoming 6000.50, and the stored month is
  // the second argument, not the third.
  ASSERT_TRUE(l.Save("6,000.5", "2024-06", "2024-05"));
  auto rows = Pending(1, 0);
  ASSERT_EQ(rows.size(), 1u);
  const TJfgzsbEntity& r = *rows[0];
  EXPECT_EQ(r.rydjxh, "E2");
  EXPECT_EQ(r.xm, "李四");
  EXPECT_EQ(r.zjhm, "110101199202022345");
  EXPECT_EQ(r.zjlx, "201");
  EXPECT_EQ(r.swjgdm, "A");
  // The old wage comes from the employee's record at the chosen office, not from anything entered.
  EXPECT_EQ(r.yjfgz.ToString(2), "3500.50");
  EXPECT_EQ(r.xjfgz.ToString(2), "6000.50");
  EXPECT_EQ(r.sxny, "2024-06");
  EXPECT_EQ(r.sbtype, 1);
  // The items are recorded under the row's id; at() throws if the service got none for it.
  const auto& items = env.service->addedItems.at(r.id);
  ASSERT_EQ(items.size(), 2u);
  // When saved by person, each item carries the month and the new wage of the row.
  for (const auto& it : items) {
    EXPECT_EQ(it->sxny, "2024-06");
    EXPECT_EQ(it->xjfgz.ToString(2), "6000.50");
  }
  EXPECT_EQ(items[0]->cbxzId, "x1");
  EXPECT_EQ(items[1]->zszmdm, "1031001001");
  EXPECT_TRUE(env.events.empty());
}

TEST_F(AddSingleLogic, AnnualRowsHaveNoMonthAndAnUnreadableWageIsZero) {
  auto& l = Make(0, 0);
  Choose("E2");
  // A month is passed in on purpose: for sbtype 0 it is dropped and the row's sxny stays empty.
  // The wage "abc" is not refused but stored as 0.00.
  ASSERT_TRUE(l.Save("abc", "2024-06", "2024-06"));
  auto rows = Pending(0, 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->sxny, "");
  EXPECT_EQ(rows[0]->xjfgz.ToString(2), "0.00");
}

TEST_F(AddSingleLogic, ByItemStoresOnlyTheCheckedItems) {
  auto& l = Make(0, 1);
  Choose("E2");
  ASSERT_EQ(l.ItemCount(), 2);
  l.SetItemChecked(1, false);
  l.CommitItemWage(0, "5000");
  // The unchecked item gets a wage too, so its absence below comes from the check mark and not
  // from an empty wage.
  l.CommitItemWage(1, "7000");
  // By item, the wage given here is not used: the stored row has the 5000 entered on the item.
  ASSERT_TRUE(l.Save("0.00", "", "2024-05"));
  // Read back by item.
  TOwningList<TJfgzsbEntity> back;
  std::string error;
  // Reading with sbly 1 gives one row per item, in the derived type TJfgzsbxzEntity, which is why
  // the row is cast before its item code is read.
  ASSERT_TRUE(env.service->getData("D1", 0, 1, back, error, -1, 0, "", "", "", ""));
  ASSERT_EQ(back.size(), 1u);
  auto* xz = dynamic_cast<TJfgzsbxzEntity*>(back[0].get());
  ASSERT_NE(xz, nullptr);
  EXPECT_EQ(xz->zspmdm, "102100100");
  EXPECT_EQ(xz->xjfgz.ToString(2), "5000.00");
}

TEST_F(AddSingleLogic, ByItemDailyItemsKeepTheirOwnMonths) {
  auto& l = Make(1, 1);
  Choose("E2");
  l.CommitItemMonth(0, Month("2024-06"));
  l.CommitItemMonth(1, Month("2024-07"));
  // The month text may be empty here, since by item the months are taken from the items
  // themselves.
  ASSERT_TRUE(l.Save("0.00", "", "2024-05"));
  // Only one row was added, so the first entry holds its items.
  const auto& items = env.service->addedItems.begin()->second;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->sxny, "2024-06");
  EXPECT_EQ(items[1]->sxny, "2024-07");
}

TEST_F(AddSingleLogic, RefusalsShowTheServiceText) {
  auto& l = Make(0, 0);
  Choose("E2");
  ASSERT_TRUE(l.Save("5000", "", ""));
  // The same employee, sbtype and sbly once more: the service refuses, its text is shown as it is,
  // and the first row remains the only one.
  EXPECT_FALSE(l.Save("5000", "", ""));
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:您已添加该职工，请勿重复添加。"}));
  EXPECT_EQ(Pending(0, 0).size(), 1u);

  env.events.clear();
  // Another employee, as E2 would already be refused as a duplicate and the failing item read
  // would not be reached.
  Choose("E3");
  env.service->zszmFails = true;
  EXPECT_FALSE(l.Save("5000", "", ""));
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:读取险种失败"}));
  // The read works again, so the failure that follows comes from adding the row.
  env.service->zszmFails = false;
  env.service->addFails = true;
  env.events.clear();
  EXPECT_FALSE(l.Save("5000", "", ""));
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:保存失败"}));
  EXPECT_EQ(Pending(0, 0).size(), 1u);
}

TEST_F(AddSingleLogic, AFailingEmployeeListLeavesItEmpty) {
  // Set before Make, which loads the employees at once.
  env.employeesFail = true;
  auto& l = Make(0, 0);
  EXPECT_TRUE(l.Employees().empty());
  // Index 0 is outside the empty list; the choice is ignored and no employee is set.
  l.ChooseEmployee(0);
  EXPECT_EQ(l.Employee(), nullptr);
}

// Each text is tried in the form shown while the edit has the focus, plain, and in the form shown
// after leaving it, with groups. Both round to two decimals, 1234.567 giving 1234.57, and turn
// empty or unreadable text into 0.00.
TEST(WageEditTexts, FocusedPlainAndLeftWithGroups) {
  const struct {
    const char* text;
    const char* focused;
    const char* shown;
  } cases[] = {
      {"1,234.5", "1234.50", "1,234.50"}, {"1234.567", "1234.57", "1,234.57"}, {"", "0.00", "0.00"},
      {"abc", "0.00", "0.00"},           {"0.00", "0.00", "0.00"},           {"12345678.9", "12345678.90", "12,345,678.90"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WageFocusText(c.text), c.focused) << c.text;
    EXPECT_EQ(WageShownText(c.text), c.shown) << c.text;
  }
  EXPECT_EQ(MonthOfText("2024-06"), "2024-06");
  // A month of one digit is accepted and padded, while an empty text, the prompt and month 13 give
  // no value.
  EXPECT_EQ(MonthOfText("2024-6"), "2024-06");
  EXPECT_FALSE(MonthOfText("").has_value());
  EXPECT_FALSE(MonthOfText("请选择生效年月").has_value());
  EXPECT_FALSE(MonthOfText("2024-13").has_value());
}

// ---- The batch update ----

std::unique_ptr<TJfgzsbEntity> Row(int id, const char* yjfgz, const char* xjfgz, const char* sxny = "") {
  auto r = std::make_unique<TJfgzsbEntity>();
  r->id = id;
  r->djxh = "D1";
  // The parse result is used without a check, so the wages passed to Row must be readable amounts.
  r->yjfgz = *win::Currency::Parse(yjfgz);
  r->xjfgz = *win::Currency::Parse(xjfgz);
  r->sxny = sxny;
  return r;
}

// A ratio is a percentage of the old wage: 33.33 of 1000.01 is 333.3033, stored as 333.30. With an
// old wage of -1 a ratio leaves the new wage alone, while a fixed amount is still written. An
// unreadable value gives zero in both kinds.
TEST(BatchUpdate, NewWagesByRatioOrAmount) {
  const struct {
    TBatchKind kind;
    const char* value;
    const char* yjfgz;
    const char* expected;
  } cases[] = {
      {TBatchKind::Ratio, "110", "3000", "3300.00"},  {TBatchKind::Ratio, "110", "-1", "1234.00"},
      {TBatchKind::Ratio, "33.33", "1000.01", "333.30"}, {TBatchKind::Ratio, "100", "2500.55", "2500.55"},
      {TBatchKind::Ratio, "abc", "3000", "0.00"},      {TBatchKind::Fixed, "5000", "3000", "5000.00"},
      {TBatchKind::Fixed, "5,000", "-1", "5000.00"},   {TBatchKind::Fixed, "", "3000", "0.00"},
  };
  for (const auto& c : cases) {
    TOwningList<TJfgzsbEntity> rows;
    // The new wage starts at 1234, so a row the update leaves alone can be told from one set to
    // zero.
    rows.push_back(Row(1, c.yjfgz, "1234"));
    ApplyBatchUpdate(rows, c.kind, c.value, "", 0);
    EXPECT_EQ(rows[0]->xjfgz.ToString(2), c.expected) << c.value << " of " << c.yjfgz;
  }
  EXPECT_EQ(BatchInitialText(TBatchKind::Ratio), "100");
  EXPECT_EQ(BatchUnitText(TBatchKind::Ratio), "%");
  EXPECT_EQ(BatchInitialText(TBatchKind::Fixed), "0.00");
  EXPECT_EQ(BatchUnitText(TBatchKind::Fixed), "元");
}

TEST(BatchUpdate, MonthsByKind) {
  const struct {
    int sbtype;
    const char* picker;
    const char* expected;
  } cases[] = {{0, "2024-06", ""}, {1, "2024-06", "2024-06"}, {1, "", ""}, {1, "请选择生效年月", ""}};
  for (const auto& c : cases) {
    TOwningList<TJfgzsbEntity> rows;
    // The rows start with different months, so the empty result shows them being cleared: for
    // sbtype 0 whatever the picker says, and for sbtype 1 when the picker's text is no month.
    rows.push_back(Row(1, "3000", "0", "2023-01"));
    rows.push_back(Row(2, "3000", "0", "2023-02"));
    ApplyBatchUpdate(rows, TBatchKind::Fixed, "1", c.picker, c.sbtype);
    for (const auto& r : rows) EXPECT_EQ(r->sxny, c.expected) << c.sbtype << " " << c.picker;
  }
}

TEST(BatchUpdate, WritesUnderTheWaitTextAndReportsARefusal) {
  FakeDlgEnv env;
  env.service->Add(1, 0, "张三");
  TOwningList<TJfgzsbEntity> rows;
  // The update works on a copy, so the service's own row can change only through the service call.
  rows.push_back(dunmere::jfgzsb::CopyRow(*env.service->rows.front()));
  EXPECT_TRUE(RunBatchUpdate(env, 0, rows, TBatchKind::Ratio, "110", "2024-06", 1));
  EXPECT_EQ(env.events, (std::vector<std::string>{"wait:正在更新...", "close"}));
  // 3300.00 is 110 percent of an old wage of 3000.
  EXPECT_EQ(env.service->rows.front()->xjfgz.ToString(2), "3300.00");
  EXPECT_EQ(env.service->rows.front()->sxny, "2024-06");

  env.events.clear();
  env.service->updateFails = true;
  EXPECT_FALSE(RunBatchUpdate(env, 0, rows, TBatchKind::Fixed, "5000", "2024-06", 1));
  // The wait text is closed before the error is shown, and the service's own text follows the
  // prefix.
  EXPECT_EQ(env.events, (std::vector<std::string>{"wait:正在更新...", "close", "error:更新失败：更新缴费工资失败"}));
  EXPECT_EQ(env.service->rows.front()->xjfgz.ToString(2), "3300.00");

  // A throwing service still closes the wait text.
  env.events.clear();
  // Fails while the service is being fetched. The expected events show that this happens under the
  // wait text, and that the exception reaches the caller after the close instead of becoming a
  // false result.
  struct Throwing : FakeDlgEnv {
    sorrel::Ref<declservice::IJfgzsbService> JfgzsbService() override { throw std::runtime_error("创建JfgzsbService接口失败！"); }
  } throwing;
  EXPECT_THROW(RunBatchUpdate(throwing, 0, rows, TBatchKind::Fixed, "1", "", 0), std::runtime_error);
  EXPECT_EQ(throwing.events, (std::vector<std::string>{"wait:正在更新...", "close"}));
}

// A number found in several registrations is listed once, at its first place, and an empty one is
// left out. The prompt comes first even when there are no registrations.
TEST(UnitNumbers, EachOnceInListOrderAfterThePrompt) {
  declservice::TDwcbxxList regs(4);
  regs[0].dwsbbm = "DW001";
  regs[1].dwsbbm = "DW001";
  regs[2].dwsbbm = "DW002";
  regs[3].dwsbbm = "";
  EXPECT_THAT(DwbhItems(regs), ElementsAre("  请选择  ", "DW001", "DW002"));
  EXPECT_THAT(DwbhItems({}), ElementsAre("  请选择  "));
  FakeDlgEnv env;
  env.registrations = regs;
  // The same registrations read through the environment must give the same list.
  EXPECT_THAT(LoadDwbhItems(env), ElementsAre("  请选择  ", "DW001", "DW002"));
}

}  // namespace
