#include "brantle/otherprocess.h"

#include <gtest/gtest.h>

#include <vector>

#include "brantle/log.h"
#include "tempinstall.h"

namespace brantle {
namespace {

class OtherProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearOtherProcessCalls(); }
  void TearDown() override {
    // An assertion that returns early skips the test's own reset. This one then keeps the pointer
    // to a dead local object from reaching the next test.
    SetOtherProcessObject(nullptr);
    ClearOtherProcessCalls();
    // The install member is destroyed after TearDown, so the log is released while the temporary
    // folder still exists.
    FreeZevoLog();
  }
  testing::TempInstall install;
};

TEST_F(OtherProcessTest, StandInRecordsAndLogsEveryCallInOrder) {
  GetOtherProcessObject()->Operation(kOtherProcessCompanyChanged, "");
  GetOtherProcessObject()->Operation(kOtherProcessPortalCloses, "x=1");
  GetOtherProcessObject()->Operation(kOtherProcessGotoA01, "");

  const auto calls = OtherProcessCalls();
  ASSERT_EQ(calls.size(), 3u);
  // The plain numbers pin the constants: 12, 13 and 25 must not change with the enumeration.
  EXPECT_EQ(calls[0].operation, 12);
  EXPECT_EQ(calls[1].operation, 13);
  EXPECT_EQ(calls[1].text, "x=1");
  EXPECT_EQ(calls[2].operation, 25);
  EXPECT_EQ(calls[2].text, "");

  const std::string log = testing::ReadFile(ZevoLog().CurrentFileName());
  EXPECT_NE(log.find("stand-in: other-process operation 12 []"), std::string::npos) << log;
  EXPECT_NE(log.find("stand-in: other-process operation 13 [x=1]"), std::string::npos) << log;

  ClearOtherProcessCalls();
  EXPECT_TRUE(OtherProcessCalls().empty());
}

TEST_F(OtherProcessTest, ReplacementTakesTheCallsUntilRemoved) {
  struct TFake : IOtherProcessObject {
    std::vector<int> ops;
    void Operation(int operation, std::string_view) override { ops.push_back(operation); }
  } fake;

  SetOtherProcessObject(&fake);
  GetOtherProcessObject()->Operation(kOtherProcessCompanyChanged, "");
  EXPECT_EQ(fake.ops, std::vector<int>{12});
  EXPECT_TRUE(OtherProcessCalls().empty());

  SetOtherProcessObject(nullptr);
  GetOtherProcessObject()->Operation(kOtherProcessGotoA01, "");
  EXPECT_EQ(fake.ops.size(), 1u);
  ASSERT_EQ(OtherProcessCalls().size(), 1u);
  EXPECT_EQ(OtherProcessCalls()[0].operation, 25);
}

}  // namespace
}  // namespace brantle
