/*
 * Exercises the module helper's process-wide state: the table of sub-application root folders, the
 * current code and the provider of callbacks that answers for the portal. The fixture clears table
 * and code around each test and drops the provider afterwards, because nothing else separates one
 * test from the next. The first tests fill the table and look paths up in it. The later ones
 * install a provider, read it through the free functions and take it away again, so that the table
 * or a neutral value answers.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "veyra/veyra.h"

namespace {

class VeyraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    veyra::ClearSubAppModules();
    veyra::SetCurSubAppCode("");
  }
  void TearDown() override {
    // SetUp does not touch the provider, so it is dropped separately; its callbacks would
    // otherwise still answer in the next test.
    SetUp();
    veyra::SetVeyraProvider({});
  }
};

TEST_F(VeyraTest, FindsTheSubApplicationWhoseRootHoldsThePath) {
  // One root is given without a closing slash and one with it, and the lookups expect both to
  // match alike. M7X lies inside M7's root, so a path under Inner fits two records.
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
      // The assertion ends the test on a null record, since the next line reads through it.
      ASSERT_NE(record, nullptr) << c.path;
      EXPECT_EQ(record->code, c.code) << c.path;
    }
  }
}

TEST_F(VeyraTest, RecordsSurviveChangesOfTheTable) {
  veyra::SetSubAppModule("M7", "/opt/a/");
  // The record is held while its table entry is replaced below. It must keep "/opt/a/" even though
  // the table then says "/opt/b/" for the same code.
  auto record = veyra::GetSubAppMoudleByPath("/opt/a/m.so");
  ASSERT_NE(record, nullptr);
  veyra::SetSubAppModule("m7", "/opt/b/");  // the same code, another folder
  EXPECT_EQ(record->rootFolder, "/opt/a/");
  EXPECT_EQ(veyra::GetSubAppMoudleByPath("/opt/a/m.so"), nullptr);
  // One entry and not two: "m7" replaced "M7", as codes are compared without regard to case.
  // Removing "M7" then empties the table.
  ASSERT_EQ(veyra::GetSubAppModules().size(), 1u);
  veyra::RemoveSubAppModule("M7");
  EXPECT_TRUE(veyra::GetSubAppModules().empty());
}

TEST_F(VeyraTest, CurrentCode) {
  EXPECT_EQ(veyra::GetCurSubAppCode(), "");
  veyra::SetCurSubAppCode("M7");
  EXPECT_EQ(veyra::GetCurSubAppCode(), "M7");
}

// Stand-ins for the portal's bags and records: only their addresses travel.
int g_user, g_company, g_record;
// User and company share a type, so the compiler would not notice the two being swapped; their
// different addresses let the test notice.
const auto* kUser = reinterpret_cast<const brantle::TDataVO*>(&g_user);
const auto* kCompany = reinterpret_cast<const brantle::TDataVO*>(&g_company);
const auto* kRecord = reinterpret_cast<const brantle::TSubAppInfo*>(&g_record);

TEST_F(VeyraTest, WithoutAProviderTheAnswersAreNeutralAndFoldersComeFromTheTable) {
  veyra::SetSubAppModule("M7", "/opt/inst/AppModules/DUNLIN");
  EXPECT_EQ(veyra::GetMainFrameHandle(), 0u);
  EXPECT_EQ(veyra::GetAppHandle(), 0);
  EXPECT_EQ(veyra::GetAppPath(), "");
  EXPECT_EQ(veyra::GetCurFuncCode(), "");
  EXPECT_EQ(veyra::GetUserInfoVO(), nullptr);
  EXPECT_EQ(veyra::GetCompanyInfoVO(), nullptr);
  EXPECT_EQ(veyra::gsSysSkinScheme(), "");
  // The code is asked for in lower case and the folder was stored without a closing slash; the
  // answer has to come back with one.
  EXPECT_EQ(veyra::GetSubAppPath("m7"), "/opt/inst/AppModules/DUNLIN/");
  EXPECT_EQ(veyra::GetSubAppPath("M8"), "");
  // A table entry supplies a folder but no portal record, so the answer is null although M7 is in
  // the table.
  EXPECT_EQ(veyra::GetpSubAppInfo("M7"), nullptr);
}

TEST_F(VeyraTest, AProviderAnswersEachFunction) {
  // This folder differs from the provider's "/portal/M7/", so the result of GetSubAppPath shows
  // which of the two sources answered.
  veyra::SetSubAppModule("M7", "/opt/table/");
  veyra::SetCurSubAppCode("M7");
  veyra::TVeyraProvider provider;
  provider.mainFrameHandle = [] { return win::HWND(0x1234); };
  provider.appHandle = [] { return std::intptr_t(77); };
  provider.appPath = [] { return std::string("/opt/inst/"); };
  provider.curFuncCode = [] { return std::string("M7300-01-01-01-00"); };
  provider.userInfo = [] { return kUser; };
  provider.companyInfo = [] { return kCompany; };
  provider.skinScheme = [] { return std::string("蓝色"); };
  provider.subAppPath = [](std::string_view code) { return "/portal/" + std::string(code) + "/"; };
  provider.subAppInfo = [](std::string_view code) { return code == "M7" ? kRecord : nullptr; };
  veyra::SetVeyraProvider(provider);

  EXPECT_EQ(veyra::GetMainFrameHandle(), 0x1234u);
  EXPECT_EQ(veyra::GetAppHandle(), 77);
  EXPECT_EQ(veyra::GetAppPath(), "/opt/inst/");
  EXPECT_EQ(veyra::GetCurFuncCode(), "M7300-01-01-01-00");
  EXPECT_EQ(veyra::GetUserInfoVO(), kUser);
  EXPECT_EQ(veyra::GetCompanyInfoVO(), kCompany);
  EXPECT_EQ(veyra::gsSysSkinScheme(), "蓝色");
  EXPECT_EQ(veyra::GetSubAppPath("M7"), "/portal/M7/");
  EXPECT_EQ(veyra::GetpSubAppInfo("M7"), kRecord);
  EXPECT_EQ(veyra::GetpSubAppInfo("M8"), nullptr);
  // The table stays the one answer of these two.
  EXPECT_EQ(veyra::GetCurSubAppCode(), "M7");
  ASSERT_NE(veyra::GetSubAppMoudleByPath("/opt/table/Dunmere.so"), nullptr);

  // An empty provider replaces all the callbacks at once, and the same code gets the table's
  // folder again.
  veyra::SetVeyraProvider({});
  EXPECT_EQ(veyra::GetMainFrameHandle(), 0u);
  EXPECT_EQ(veyra::GetSubAppPath("M7"), "/opt/table/");
}

TEST_F(VeyraTest, PartialOrFailingProvidersGiveTheNeutralAnswerForTheRest) {
  veyra::SetSubAppModule("M7", "/opt/table/");
  veyra::TVeyraProvider provider;
  provider.appPath = [] { return std::string("/opt/inst/"); };
  // One callback throws a standard exception and the next a plain int, so the neutral answers
  // below need a handler that catches more than std::exception.
  provider.curFuncCode = []() -> std::string { throw std::runtime_error("container gone"); };
  provider.subAppInfo = [](std::string_view) -> const brantle::TSubAppInfo* { throw 1; };
  veyra::SetVeyraProvider(provider);
  EXPECT_EQ(veyra::GetAppPath(), "/opt/inst/");
  EXPECT_EQ(veyra::GetCurFuncCode(), "");
  EXPECT_EQ(veyra::GetpSubAppInfo("M7"), nullptr);
  EXPECT_EQ(veyra::GetMainFrameHandle(), 0u);
  EXPECT_EQ(veyra::GetSubAppPath("M7"), "/opt/table/");  // no folder callback: the table
}

}  // namespace
