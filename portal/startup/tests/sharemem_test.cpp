/*
 * Checks the parameter text that the portals of one installation share, from building its keys up
 * to writing, reading and clearing whole entries. The entry in use follows from two process-wide
 * settings, the installation folder and the frame code, so one process plays several portals by
 * switching them between calls. The fixture sets the folder; each fixture test must set the frame
 * code before it touches the block.
 */
#include <gtest/gtest.h>

#include <string>

#include "brantle/frame.h"
#include "si_support.h"
#include "startup/paramstr.h"
#include "startup/sharemem.h"
#include "win/errors.h"

namespace {

using corvell::GetZevoShareMemory;
using corvell::TCurLoginRecord;

class ShareMemTest : public si_test::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // The base set-up has to come first, because Dir creates the folder below the root made there.
    inst_ = Dir("inst");
    win::SetInstallDir(inst_.string());
  }
  std::string Key(const char* frame) { return corvell::ZevoInstanceKey(Folder(inst_), frame); }
  si_test::fs::path inst_;
};

TEST(ZevoKeys, InstanceAndPartnerKeys) {
  EXPECT_EQ(corvell::ZevoInstanceKey("/opt/p/", "A01"), "/opt/p/_A01");
  struct Case {
    const char* frame;
    const char* partner;
  };
  // A01 is paired with A02; the other codes tried here, the empty one included, fall back to A01.
  for (const Case& c : {Case{"A01", "/opt/p/_A02"}, Case{"A02", "/opt/p/_A01"}, Case{"A03", "/opt/p/_A01"},
                        Case{"", "/opt/p/_A01"}}) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(corvell::ZevoPartnerKey("/opt/p/", c.frame), c.partner);
  }
}

TEST(ZevoKeys, HandleFromText) {
  EXPECT_EQ(corvell::HandleFromText("123"), 123u);
  EXPECT_EQ(corvell::HandleFromText("18446744073709551615"), 18446744073709551615ull);
  // The whole text must be a number: "12x" does not count as 12, and twenty nines exceed the
  // 64-bit maximum accepted above. Failure is reported as 0, the same value as "no handle".
  for (const char* bad : {"", "abc", "12x", "-5", "99999999999999999999"}) EXPECT_EQ(corvell::HandleFromText(bad), 0u) << bad;
}

TEST_F(ShareMemTest, EntriesOfTwoFramesAndTheirPartners) {
  auto& shm = GetZevoShareMemory();
  brantle::SetFrameAppCode("A01");
  shm.WriteCurMapParam(TCurLoginRecord{"op1", "enc=pw", "9111"}, 4242);
  brantle::SetFrameAppCode("A02");
  shm.WriteCurMapParam(TCurLoginRecord{"op2", "enc2", "9222"}, 5151);
  // Goes into the entry of A02, the current frame; A01 therefore still has no form handle further
  // down.
  shm.SetMainFormHandle(6161);

  std::string entry;
  shm.GetOwnEntry(entry);
  EXPECT_EQ(corvell::ReadParamValue(entry, "User"), "op2");
  EXPECT_EQ(corvell::ReadParamValue(entry, "Framecode"), "A02");
  EXPECT_EQ(shm.GetMainAppHandle(), 5151u);
  EXPECT_EQ(shm.GetMainFormHandle(), 6161u);
  shm.GetPartnerEntry(entry);
  // The name was written as "User", so lookup ignores case.
  EXPECT_EQ(corvell::ReadParamValue(entry, "user"), "op1");
  EXPECT_EQ(corvell::ReadParamValue(entry, "password"), "enc=pw");  // "=" survives the nesting, ";" does not
  EXPECT_EQ(corvell::ReadParamValue(entry, "MainAppHandle_A01"), "4242");

  brantle::SetFrameAppCode("A01");
  EXPECT_EQ(shm.GetMainAppHandle(), 4242u);
  EXPECT_EQ(shm.GetMainFormHandle(), 0u);  // missing
  shm.SetZevoShareMapParam("MainFormHandle_A01", "not a number");
  EXPECT_EQ(shm.GetMainFormHandle(), 0u);
  shm.GetPartnerEntry(entry);
  EXPECT_EQ(corvell::ReadParamValue(entry, "User"), "op2");

  // Both entries lie under their keys in the one text.
  const std::string all = shm.ReadAll();
  EXPECT_NE(corvell::ReadParamValue(all, Key("A01")), "");
  EXPECT_NE(corvell::ReadParamValue(all, Key("A02")), "");

  shm.ClearCurMapParam();
  shm.GetOwnEntry(entry);
  EXPECT_EQ(entry, "");
  EXPECT_EQ(shm.GetMainAppHandle(), 0u);
  brantle::SetFrameAppCode("A02");
  EXPECT_EQ(shm.GetMainAppHandle(), 5151u);  // the other entry stays
}

TEST_F(ShareMemTest, AnotherInstallationHasItsOwnEntries) {
  brantle::SetFrameAppCode("A01");
  GetZevoShareMemory().SetMainAppHandle(11);
  // The frame code stays A01; the folder alone changes the key, and with it the partner's key.
  win::SetInstallDir(Dir("other").string());
  EXPECT_EQ(GetZevoShareMemory().GetMainAppHandle(), 0u);
  std::string partner;
  GetZevoShareMemory().GetPartnerEntry(partner);
  EXPECT_EQ(partner, "");
  win::SetInstallDir(inst_.string());
  EXPECT_EQ(GetZevoShareMemory().GetMainAppHandle(), 11u);
}

TEST_F(ShareMemTest, TextTooLongForTheBlockRaisesAndKeepsTheBlock) {
  brantle::SetFrameAppCode("A01");
  auto& shm = GetZevoShareMemory();
  shm.SetZevoShareMapParam("User", "op");
  const std::string before = shm.ReadAll();
  // The value by itself is as long as the whole block, so it cannot fit whatever is already
  // stored.
  EXPECT_THROW(shm.SetZevoShareMapParam("Big", std::string(corvell::kZevoShareMapSize, 'x')), win::EAccessViolation);
  EXPECT_EQ(shm.ReadAll(), before);
  // The lock was given back: the next change works.
  shm.SetZevoShareMapParam("nsrsbh", "1");
  std::string v;
  shm.GetZevoShareMapParam("nsrsbh", v);
  EXPECT_EQ(v, "1");
}

TEST_F(ShareMemTest, WriteCurMapParamTakesTheInstalledRecordAndTheMainWindow) {
  brantle::SetFrameAppCode("A02");
  corvell::SetCurLoginRecordProvider([] { return TCurLoginRecord{"u9", "p9", "n9"}; });
  brantle::SetMainFrameHandle(777);
  GetZevoShareMemory().WriteCurMapParam();
  // The window handle and the provider are process-wide and the fixture does not reset them, so
  // they are put back before the checks.
  brantle::SetMainFrameHandle(0);
  corvell::SetCurLoginRecordProvider(nullptr);
  std::string entry;
  GetZevoShareMemory().GetOwnEntry(entry);
  EXPECT_EQ(entry, "User=u9;Password=p9;nsrsbh=n9;Framecode=A02;MainAppHandle_A02=777");
}

}  // namespace
