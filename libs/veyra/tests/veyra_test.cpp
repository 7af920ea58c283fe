#include <gtest/gtest.h>

#include "veyra/veyra.h"

namespace {

class VeyraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    veyra::ClearSubAppModules();
    veyra::SetCurSubAppCode("");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(VeyraTest, FindsTheSubApplicationWhoseRootHoldsThePath) {
  veyra::SetSubAppModule("M7", "/opt/inst/AppModules/DUNLIN");
  veyra::SetSubAppModule("M8", "/opt/inst/AppModules/OTHER/");
  veyra::SetSubAppModule("M7X", "/opt/inst/AppModules/DUNLIN/Inner/");

  struct Case {
    const char* path;
    const char* code;  // nullptr: no record
  } cases[] = {
      {"/opt/inst/AppModules/DUNLIN/Common/Ashmeld.so", "M7"},
      {"/opt/inst/appmodules/dunlin/Common/Ashmeld.so", "M7"},  // case of the installation ignored
      {"/opt/inst/AppModules/DUNLIN", "M7"},                     // the root itself
      {"/opt/inst/AppModules/DUNLIN/Inner/x.so", "M7X"},         // the deepest root wins
      {"/opt/inst/AppModules/OTHER/y.so", "M8"},
      {"/opt/inst/AppModules/DUNLINX/z.so", nullptr},  // a sibling folder with a longer name
      {"/elsewhere/a.so", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    auto record = veyra::GetSubAppMoudleByPath(c.path);
    if (!c.code) {
      EXPECT_EQ(record, nullptr) << c.path;
    } else {
      ASSERT_NE(record, nullptr) << c.path;
      EXPECT_EQ(record->code, c.code) << c.path;
    }
  }
}

TEST_F(VeyraTest, RecordsSurviveChangesOfTheTable) {
  veyra::SetSubAppModule("M7", "/opt/a/");
  auto record = veyra::GetSubAppMoudleByPath("/opt/a/m.so");
  ASSERT_NE(record, nullptr);
  veyra::SetSubAppModule("m7", "/opt/b/");  // the same code, another folder
  EXPECT_EQ(record->rootFolder, "/opt/a/");
  EXPECT_EQ(veyra::GetSubAppMoudleByPath("/opt/a/m.so"), nullptr);
  ASSERT_EQ(veyra::GetSubAppModules().size(), 1u);
  veyra::RemoveSubAppModule("M7");
  EXPECT_TRUE(veyra::GetSubAppModules().empty());
}

TEST_F(VeyraTest, CurrentCode) {
  EXPECT_EQ(veyra::GetCurSubAppCode(), "");
  veyra::SetCurSubAppCode("M7");
  EXPECT_EQ(veyra::GetCurSubAppCode(), "M7");
}

}  // namespace
