// The password rule over the bytes of the GBK form.
#include <gtest/gtest.h>

#include <string>

#include "common/PwdUtil.h"

namespace {

struct TCase {
  const char* password;
  bool ok;
};

class PwdRule : public ::testing::TestWithParam<TCase> {};

TEST_P(PwdRule, CountsTheGbkBytesAndTheClasses) {
  std::string message = "old";
  EXPECT_EQ(ashlow::TPwdUtil::CheckPassword(GetParam().password, message), GetParam().ok) << GetParam().password;
  EXPECT_EQ(message, GetParam().ok ? "" : ashlow::kPasswordRuleText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PwdRule,
    ::testing::Values(TCase{"abcdefgh", false},                 // letters only
                      TCase{"abcd1234", true},                  // letters and digits
                      TCase{"四个汉字1", true},                 // 8 other bytes and a digit: 9 bytes
                      TCase{"12345678", false},                 // digits only
                      TCase{"ab!@#$%^", true},                  // letters and symbols
                      TCase{"abcdefghij1234567890x", false},    // 21 bytes
                      TCase{"abcdefghij1234567890", true},      // 20 bytes, two classes
                      TCase{"abc1234", false},                  // 7 bytes
                      TCase{"汉字汉字", false},                 // 8 other bytes only
                      TCase{"abcd1234\xF0\x9F\x98\x80", false}, // no GBK form
                      TCase{"", false}));

}  // namespace
