/*
 * Runs the edition lookup against configuration files written to a temporary folder, and the table
 * loader on its own. The edition test registers three sub-applications in the global frame tables
 * once, then writes the files of each case and compares the answer of GetFrameInnerVer. The second
 * test reads the loaded rows directly.
 */
#include "startup/version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brantle/records.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using startup_test::WriteFile;

// The record and its code are appended together, so both lists stay the same length and in the
// same order.
void Register(const std::string& code, const std::string& descriptor) {
  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = code;
  rec->DescriptorFile = descriptor;
  brantle::FrameTables().gsSubAppInfoList.push_back(std::move(rec));
  brantle::FrameTables().gsSubInfoIndexs.push_back(code);
}

TEST(PortalVersion, Editions) {
  struct Case {
    const char* what;
    std::string staticInfo;  // [StaticInfo] lines; empty: no file
    std::string table;       // PortalVer.cfg; empty: no file
    int edition;
  };
  const std::string allTwo = R"(<Vers><a name="M7.app" ver="2"/><b name="A1.APP" ver="2"/></Vers>)";
  // The cases follow the order of decision: UserType first, then InnerVerType, then the table. In
  // the table cases a single listed descriptor marked 1 outweighs those marked 2, and a descriptor
  // without a usable mark has no vote.
  const Case cases[] = {
      {"UserType 1 wins", "UserType=1\nInnerVerType=2\n", allTwo, 3},
      {"InnerVerType 2 without the table", "InnerVerType=2\n", "", 2},
      {"InnerVerType 1", "InnerVerType=1\n", allTwo, 1},
      {"InnerVerType 3 falls through", "InnerVerType=3\n", allTwo, 2},
      {"InnerVerType 0 falls through", "InnerVerType=0\n", allTwo, 2},
      {"no static file", "", allTwo, 2},
      {"names ignore case", "", R"(<V><x name="m7.APP" ver="2"/></V>)", 2},
      {"one marked 1 among 2", "", R"(<V><a name="M7.app" ver="2"/><b name="A1.app" ver="1"/></V>)", 1},
      {"ver 5 counts as 1", "", R"(<V><a name="M7.app" ver="2"/><b name="A1.app" ver="5"/></V>)", 1},
      {"unlisted descriptors count for neither", "", R"(<V><a name="M7.app" ver="2"/><b name="Z.app" ver="1"/></V>)", 2},
      {"a ver that is no number counts for neither", "", R"(<V><a name="M7.app" ver="x"/><b name="A1.app" ver="2"/></V>)", 2},
      {"no table", "", "", 1},
      {"broken table", "", "<V><a", 1},
  };
  Register("01", "/inst/AppComs/Main/Base.app");  // the base application is not counted
  Register("A1", "/inst/AppComs/Main/A1.app");
  Register("M7", "/inst/AppComs/Main/M7.app");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied for each case; otherwise a file from the previous case would still be
    // there when a case asks for none.
    const fs::path dir = startup_test::FreshDir("portalver");
    if (!c.staticInfo.empty()) WriteFile(dir / "AppComs/Main/ZevoStatic.cfg", "[StaticInfo]\n" + c.staticInfo);
    if (!c.table.empty()) WriteFile(dir / "AppComs/Main/PortalVer.cfg", c.table);
    EXPECT_EQ(GetFrameInnerVer((dir.string() + "/").c_str()), c.edition);
  }
  // The frame tables outlive this test, so the registered entries are removed again.
  brantle::FrameTables().gsSubAppInfoList.clear();
  brantle::FrameTables().gsSubInfoIndexs.clear();
}

TEST(PortalVersion, TableRows) {
  const fs::path dir = startup_test::FreshDir("portalver_rows");
  WriteFile(dir / "t.cfg", R"(<V><a name="A.app" ver="7"/><b name="B.app" ver="two"/><c name="C.app" ver="2"/></V>)");
  ASSERT_TRUE(corvell::LoadPortalVer((dir / "t.cfg").string()));
  ASSERT_EQ(corvell::PortalVerTable().size(), 3u);
  std::string ver;
  corvell::GetPortalVerByName("a.APP", ver);
  // The file says 7, but whole numbers other than 1 and 2 are stored as "1" while loading.
  EXPECT_EQ(ver, "1");
  corvell::GetPortalVerByName("B.app", ver);
  EXPECT_EQ(ver, "two");
  corvell::GetPortalVerByName("D.app", ver);
  // A miss overwrites the "two" left by the lookup before it.
  EXPECT_EQ(ver, "unKnow");
  EXPECT_FALSE(corvell::LoadPortalVer((dir / "missing.cfg").string()));
  // The failed load also drops the three rows loaded earlier.
  EXPECT_TRUE(corvell::PortalVerTable().empty());
  EXPECT_EQ(corvell::GetUserType(dir.string() + "/"), 0);
}

}  // namespace
