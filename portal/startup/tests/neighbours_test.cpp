#include "startup/neighbours.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/appinitframe.h"
#include "startup/framework.h"

namespace corvell {
namespace {

// The operations whose own work comes later answer their neutral results and leave the
// caller's texts as the callers expect.
TEST(Neighbours, NeutralResults) {
  std::string out = "old";
  // No bulletin module in this installation: nothing to call, and no window to show.
  EXPECT_TRUE(GetAppFrameWork().ShowBulletin(0, out, true));
  EXPECT_EQ(out, "");
  out = "old";
  EXPECT_TRUE(GetAppFrameWork().ImportBulletin(out));
  EXPECT_EQ(out, "");
  out = "old";
  EXPECT_TRUE(GetAppCompentMgr().FilterCompanyAuthrz("ReFlashAuth=1", out));
  EXPECT_EQ(out, "");
  out = "old";
  EXPECT_TRUE(GetAppCompentMgr().FilterUserAuthrz("", out));
  EXPECT_EQ(out, "");
  DoSyncCompanyToTVCommon("RecordLoginNsr=0");
  BackUpMirrorToPrivate();
  AutoBackupLocalDB();
  WriteSubAppVerInfo();
}

TEST(Neighbours, ForceForegroundWindowNeedsAWindow) {
  EXPECT_FALSE(ForceForegroundWindow(0));
  EXPECT_FALSE(ForceForegroundWindow(0x7FFFFFFF00000001ull));
}

}  // namespace
}  // namespace corvell
