// The dialogs' installation point and the scripted stand-in the workflow's tests use.
#include <gtest/gtest.h>

#include <memory>

#include "access/clouddialogs.h"
#include "access/testing/scripteddialogs.h"

namespace corvell::cloud {
namespace {

using testing::TDialogKind;
using testing::TScriptedCloudDialogs;

TEST(CloudDialogsTest, WithoutInstalledFormsEveryDialogEndsClosedOrCancelled) {
  // The installed dialogs outlive a single test, so this test removes whatever is installed before
  // it looks at the defaults. With nothing installed the register dialog answers Closed, the
  // password dialog returns not ok with an empty password, and the conflict question returns
  // false, so a caller always gets an answer.
  SetCloudDialogs(nullptr);
  EXPECT_EQ(CloudDialogs().ShowRegisterDialog({kRegisterModeExistingCompany, {}}).answer, TRegisterAnswer::Closed);
  const TPasswordDialogResult p = CloudDialogs().ShowPasswordDialog({});
  EXPECT_FALSE(p.ok);
  EXPECT_TRUE(p.password.empty());
  EXPECT_FALSE(CloudDialogs().ShowDealConflict(kDealConflictRetry, "x"));
}

TEST(CloudDialogsTest, ScriptedDialogsAnswerInOrderRecordEveryCallAndEndClosedWhenTheScriptIsOut) {
  auto d = std::make_shared<TScriptedCloudDialogs>();
  d->AnswerRegister(TRegisterAnswer::Enable, "13800000000", "001", "pw", true);
  d->AnswerRegister(TRegisterAnswer::NotNow);
  d->AnswerPassword(true, "001", "pw2", false, "13900000000");
  d->AnswerDealConflict(true);
  int shown = 0;
  // The hook runs once per dialog shown, whichever kind it is, and its count must later equal the
  // number of recorded calls.
  d->onShow = [&](const testing::TDialogCall&) { ++shown; };
  SetCloudDialogs(d);

  const TRegisterDialogResult first =
      CloudDialogs().ShowRegisterDialog({kRegisterModeExistingCompany, {"91X", "甲公司", "440300"}});
  EXPECT_EQ(first.answer, TRegisterAnswer::Enable);
  EXPECT_EQ(first.mobile, "13800000000");
  EXPECT_TRUE(first.remember);
  EXPECT_EQ(CloudDialogs().ShowRegisterDialog({}).answer, TRegisterAnswer::NotNow);
  // Only two register answers were scripted, so the third call has none left and ends as Closed.
  // The password and conflict scripts hold one answer each and run out on their second call.
  EXPECT_EQ(CloudDialogs().ShowRegisterDialog({}).answer, TRegisterAnswer::Closed);

  const TPasswordDialogResult p = CloudDialogs().ShowPasswordDialog({kPasswordModeWrongPassword, {}, false});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.password, "pw2");
  EXPECT_EQ(p.mobile, "13900000000");
  EXPECT_FALSE(CloudDialogs().ShowPasswordDialog({}).ok);

  EXPECT_TRUE(CloudDialogs().ShowDealConflict(kDealConflictRetry, "text"));
  EXPECT_FALSE(CloudDialogs().ShowDealConflict(kDealConflictRetry, "text"));

  // Three register, two password and two conflict calls make seven; calls beyond the script are
  // recorded too.
  ASSERT_EQ(d->Calls().size(), 7u);
  EXPECT_EQ(shown, 7);
  EXPECT_EQ(d->Calls()[0].kind, TDialogKind::Register);
  EXPECT_EQ(d->Calls()[0].mode, kRegisterModeExistingCompany);
  EXPECT_EQ(d->Calls()[0].company.qymc, "甲公司");
  const auto passwords = d->CallsOf(TDialogKind::Password);
  ASSERT_EQ(passwords.size(), 2u);
  EXPECT_EQ(passwords[0].mode, kPasswordModeWrongPassword);
  EXPECT_FALSE(passwords[0].useRemembered);
  // The second call passed empty braces, so this shows that useRemembered defaults to true.
  EXPECT_TRUE(passwords[1].useRemembered);
  const auto conflicts = d->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(conflicts.size(), 2u);
  EXPECT_EQ(conflicts[0].mode, kDealConflictRetry);
  EXPECT_EQ(conflicts[0].text, "text");

  SetCloudDialogs(nullptr);
  EXPECT_EQ(CloudDialogs().ShowRegisterDialog({}).answer, TRegisterAnswer::Closed);
  // The test still holds the scripted object, and its count stays at seven because the last call
  // went to the default dialogs.
  EXPECT_EQ(d->Calls().size(), 7u);
}

}  // namespace
}  // namespace corvell::cloud
