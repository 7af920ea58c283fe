// The views' test bed with the seed edit that has the authority refuse E2's items and one of
// E3's: records made by the real submission, and their results as the peer answers them.
#include <gtest/gtest.h>

#include "declservice/jfgzsb.h"
#include "declview/testing/viewsbed.h"
#include "views/accessors.h"

namespace {

using namespace dunmere::testing;

const auto* g_bed = AddViewsEnvironment({"declview_views_refusal_tests", RefuseE2AndOneOfE3});

class ViewsBedRefusals : public TViewsTest {};

TEST_F(ViewsBedRefusals, SubmittedRecordsGetTheSeededRefusals) {
  FillPending(1, 0, "7000", "2026-12");
  int32_t total = 0, submitted = 0;
  std::string error;
  ASSERT_TRUE(Submit(1, 0, total, submitted, error)) << error;
  EXPECT_EQ(total, 26);
  EXPECT_EQ(submitted, 26);
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);

  sorrel::Ref<declservice::IJfgzsbjlService> records;
  dunmere::GetJfgzsbjlService(records);
  ASSERT_TRUE(records);
  std::vector<declservice::TJfgzsbjlEntity> list;
  ASSERT_TRUE(records->getData(kUnit, list, error, -1, 0, -1, "", "")) << error;
  ASSERT_EQ(list.size(), 2u);  // one per tax office
  int32_t answered = 0;
  ASSERT_TRUE(records->getResponseData(kUnit, list, answered, error)) << error;
  EXPECT_EQ(answered, 2);

  sorrel::Ref<declservice::IJfgzsbjlmxService> details;
  dunmere::GetJfgzsbjlmxService(details);
  ASSERT_TRUE(details);
  for (const auto& record : list) {
    int32_t all = 0, succeeded = 0, partly = 0, failed = 0;
    ASSERT_TRUE(details->getStatisticalData(record.id, record.sbly, all, succeeded, partly, failed, error)) << error;
    if (record.swjgdm == kOfficeA) {
      EXPECT_EQ(all, 25);
      EXPECT_EQ(succeeded, 23);
      EXPECT_EQ(partly, 1);  // E3
      EXPECT_EQ(failed, 1);  // E2
    } else {
      EXPECT_EQ(record.swjgdm, kOfficeB);
      EXPECT_EQ(all, 1);
      EXPECT_EQ(succeeded, 1);
    }
  }
}

}  // namespace
