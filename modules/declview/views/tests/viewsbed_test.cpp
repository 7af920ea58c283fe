// The views' test bed: the seeded employer as the real downloads stored it, the rule file's
// names, the switches written per case, the boxes answered and the refusing trigger.
#include <gtest/gtest.h>

#include <algorithm>

#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "declview/testing/viewsbed.h"

namespace {

using namespace dunmere::testing;

// The pointer itself is of no interest: initialising it runs the registration before main starts
// the tests.
const auto* g_bed = AddViewsEnvironment({"declview_views_fixture_tests"});

class ViewsBed : public TViewsTest {};

TEST_F(ViewsBed, TheDownloadsStoredBothOfficesAndTheStaff) {
  EXPECT_EQ(Column("SELECT swjgdm || '|' || dwsbbm AS v FROM sb_dwcbjgxxb ORDER BY dwsbbm"),
            (std::vector<std::string>{std::string(kOfficeA) + "|DW001", std::string(kOfficeB) + "|DW002"}));
  EXPECT_EQ(Count("sb_ryxxb"), 26);
  EXPECT_EQ(Column("SELECT count(*) AS v FROM sb_rycbxmb WHERE dwsbbm = 'DW001'"), std::vector<std::string>{"52"});
  EXPECT_EQ(Column("SELECT rydjxh AS v FROM sb_rycbxmb WHERE dwsbbm = 'DW002'"),
            std::vector<std::string>{Employee("E1").rydjxh});

  // addZczg: every insured employee at office A, E1 at office B too; E26 stopped.
  AddZczg(0, 0);
  const auto rows = PendingRows(0, 0);
  // The total alone proves little, since 26 is also the number of employees: E26 is missing and E1
  // is there twice, 26 - 1 + 1. The two counts below tell this apart from one row per employee.
  EXPECT_EQ(rows.size(), 26u);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r->rydjxh == Employee("E1").rydjxh; }),
            2);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r->rydjxh == Employee("E26").rydjxh; }),
            0);
}

TEST_F(ViewsBed, TheRuleFileNamesTheOfficesAndItems) {
  sorrel::Ref<declservice::IDictionary> offices;
  declservice::GetSwjgDictionary(offices);
  ASSERT_TRUE(offices);
  std::string name;
  offices->GetMc(kOfficeB, name);
  EXPECT_EQ(name, kOfficeBName);
  sorrel::Ref<declservice::ICbxmIntf> items;
  declservice::GetXzGzDictionary(items);
  ASSERT_TRUE(items);
  items->GetZspmMc(kItemsA[1].zspmDm, name);
  EXPECT_EQ(name, kItemsA[1].zspmMc);
}

TEST_F(ViewsBed, SwitchesBoxesAndTriggersBelongToTheCase) {
  // The fallback given to GetValue below is empty, so "01" can come only from this switch.
  SetSwitches({{"showAxzJfgz", "01"}});
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  ASSERT_TRUE(differ);
  EXPECT_EQ(differ->GetValue("showAxzJfgz", ""), "01");

  // One answer for two questions: the first takes false, the second finds none left and gets true.
  answers = {false};
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  EXPECT_FALSE(ui->AskQuestion("继续吗？", 0));
  EXPECT_TRUE(ui->AskQuestion("再问一次？", 0));
  ui->ShowError("出错了", 0);
  // Both questions are recorded in the order asked, and the error is kept apart by its kind.
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Question), (std::vector<std::string>{"继续吗？", "再问一次？"}));
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Error), std::vector<std::string>{"出错了"});

  AddZczg(1, 0);
  // The pending rows exist before the trigger does, so the refusal meets the save below and not
  // the set-up.
  RefuseWrites("sb_jfgzsbb", "UPDATE", "写入被拒绝");
  auto rows = PendingRows(1, 0);
  ASSERT_FALSE(rows.empty());
  declservice::TOwningList<declservice::TJfgzsbEntity> one;
  // The list owns a copy, so the new wage leaves the row read from the table as it was.
  one.push_back(std::make_unique<declservice::TJfgzsbEntity>(*rows[0]));
  one[0]->xjfgz = *win::Currency::Parse("100");
  std::string error;
  EXPECT_FALSE(JfgzsbService()->updateData(0, one, error));
  EXPECT_NE(error, "");
}

TEST_F(ViewsBed, EveryCaseStartsWithoutPendingRowsOrSwitches) {
  // The case above adds rows and sets the switch looked up here; neither may show, whichever case
  // runs first.
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  EXPECT_EQ(differ->GetValue("showAxzJfgz", ""), "");
  // Only the case's switches go: the bed's own settings, such as the host, stay.
  EXPECT_NE(differ->GetValue("host", ""), "");
}

}  // namespace
