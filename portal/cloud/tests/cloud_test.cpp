#include "cloud/cloud.h"

#include <gtest/gtest.h>

#include <string>

#include "brantle/frame.h"

namespace corvell {
namespace {

class CloudTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { brantle::SetFrameAppCode(GetParam()); }
  void TearDown() override { brantle::SetFrameAppCode(""); }
};

// Every frame code, "A03" (skipped) included, answers 0 and offers no settings page.
TEST_P(CloudTest, AnswersTheNeutralResults) {
  EXPECT_EQ(CheckAndAutoEnableCloud(), 0);
  EXPECT_EQ(UploadModifiyData(), 0);
  EXPECT_EQ(CheckCloudRegister(0, 1, 0), 0);
  EXPECT_EQ(CreateCloudSetupPage(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Frames, CloudTest, ::testing::Values("A01", "A02", "A03", ""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           const std::string code = info.param;
                           return code.empty() ? std::string("NoFrame") : code;
                         });

}  // namespace
}  // namespace corvell
