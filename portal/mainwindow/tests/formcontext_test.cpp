// The values the module windows' base forms take from the portal, and one provider for the
// program and the modules that link the base forms' library.
#include <gtest/gtest.h>

#include <QWidget>

#include "baseforms/baseforms.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "mainwindow/formcontext.h"
#include "qtapp.h"
#include "win/library.h"

namespace corvell {
namespace {

class FormContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  void SetUp() override {
    GetAppContainer();  // the container starts the state afresh
    InstallFormContextProvider();
  }
  void TearDown() override {
    SetFormContextProvider(nullptr);
    THostState& h = HostState();
    h.gsCurFuncCode.clear();
    h.gsCurSubAppCode.clear();
    h.gsCurSubAppPath.clear();
    h.gsCurSubAppInfo = nullptr;
    h.gsCurSubAppVo = nullptr;
    h.gsCurSubAppParentForm = nullptr;
    h.gsMainFrameParentForm = nullptr;
  }
};

TEST_F(FormContextTest, TheContainersCurrentState) {
  QWidget parent, client;
  brantle::TSubAppInfo info;
  brantle::TDataVO vo;
  THostState& h = HostState();
  h.gsCurFuncCode = "02001-01-01";
  h.gsCurSubAppCode = "02";
  h.gsCurSubAppPath = "/inst/Apps/02/";
  h.gsCurSubAppInfo = &info;
  h.gsCurSubAppVo = &vo;
  h.gsCurSubAppParentForm = &parent;
  h.gsMainFrameParentForm = &client;
  const TFormContext c = CurrentFormContext();
  EXPECT_EQ(c.curFuncCode, "02001-01-01");
  EXPECT_EQ(c.curSubAppCode, "02");
  EXPECT_EQ(c.curSubAppPath, "/inst/Apps/02/");
  EXPECT_EQ(c.curSubAppInfo, &info);
  EXPECT_EQ(c.curSubAppVo, &vo);
  EXPECT_EQ(c.curParentForm, &parent);
  EXPECT_EQ(c.mainFrameParentForm, &client);
  EXPECT_EQ(c.userInfo, &brantle::GetUserInfoVO());
  EXPECT_EQ(c.companyInfo, &brantle::GetCompanyInfoVO());
  // A form created now keeps the current function code as its own.
  TModuleFormFields fields;
  fields.FillFormFields(c);
  EXPECT_EQ(fields.funcCode, "02001-01-01");
}

TEST_F(FormContextTest, AModuleAsksTheProgramsProvider) {
  win::HMODULE m = win::LoadLibrary(FORMCONTEXT_PROBE);
  ASSERT_NE(m, nullptr) << win::GetLastErrorText();
  auto probe = reinterpret_cast<const char* (*)()>(win::GetProcAddress(m, "ProbeFormFuncCode"));
  ASSERT_NE(probe, nullptr);
  HostState().gsCurFuncCode = "03002-01-01";
  EXPECT_STREQ(probe(), "03002-01-01");
  // Without the provider the module's forms get no current function either.
  SetFormContextProvider(nullptr);
  EXPECT_STREQ(probe(), "");
  win::FreeLibrary(m);
}

}  // namespace
}  // namespace corvell
