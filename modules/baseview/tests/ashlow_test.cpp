// Ashlow as the service library loads it: after the base service module (whose class
// repository keeps the pages) and Dunmere, its page table is registered at load; the pages
// are found by name, ignoring case, and the page a class creates is the named form.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <string>

#include "../../baseservice/tests/staged_sorrel.h"
#include "declview/frame.h"
#include "sorrel/host.h"
#include "win/library.h"
#include "win/qtestenvironment.h"
#include "win/widgets.h"

namespace {

// Initialised before main runs, so the call is made before the first test starts.
const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("ashlow_module_tests");

class AshlowModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { baseservice::testing::LoadStagedSorrel(); }
  void SetUp() override {
    baseservice::GetServiceFactory(factory);
    ASSERT_TRUE(factory);
    host = sorrel::QueryAs<sorrel::IServiceHost>(factory);
    ASSERT_TRUE(host);
  }
  // gtest runs this even when an assertion in SetUp failed, so host may still be null here. The
  // getters are reset before the modules are freed, while the code of the loaded libraries is
  // still in place.
  void TearDown() override {
    declview::ResetFrameGetters();
    baseservice::ResetServiceGetters();
    if (host) host->FreeServiceModules();
  }
  // The assertion returns from this helper alone and marks the test as failed; the test body
  // itself goes on with its next line.
  void Load(const std::string& name) {
    std::string error;
    ASSERT_TRUE(host->LoadServiceModule(baseservice::testing::kStagedCommon + name, error)) << error;
  }
  sorrel::Ref<sorrel::IServiceFactory> factory;
  sorrel::Ref<sorrel::IServiceHost> host;
};

// The load order is part of the test: Ashlow comes last, after the two modules it builds on.
TEST_F(AshlowModuleTest, LoadsAfterDunmereAndRegistersItsPagesByName) {
  Load("Ashmeld.so");
  Load("Dunmere.so");
  Load("Ashlow.so");
  struct TRow {
    const char* key;
    const char* className;
    const char* objectName;
  };
  // The first key is in upper case and the others in lower case, which covers the lookup that
  // ignores case. The names are written out because they can't be derived from the keys:
  // "ashlow_glqr" belongs to TfrmGlgxqr.
  for (const TRow& row : {TRow{"ASHLOW_PWD_LOGIN", "TfrmPwdLogin", "frmPwdLogin"},
                          TRow{"ashlow_realname_login", "TfrmRealnameLogin", "frmRealnameLogin"},
                          TRow{"ashlow_qrcode_login", "TfrmQRCodeLogin", "frmQRCodeLogin"},
                          TRow{"ashlow_check_dwbh", "TfrmCheckDwbh", "frmCheckDwbh"},
                          TRow{"ashlow_check_nsrsbh", "TfrmCheckNsrsbh", "frmCheckNsrsbh"},
                          TRow{"ashlow_input_pwd", "TfrmInputPwd", "frmInputPwd"},
                          TRow{"ashlow_add_company", "TfrmAddCompany", "frmAddCompany"},
                          TRow{"ashlow_check_pwd", "TfrmCheckPwd", "frmCheckPwd"},
                          TRow{"ashlow_modify_pwd", "TfrmModifyPwd", "frmModifyPwd"},
                          TRow{"ashlow_glqr", "TfrmGlgxqr", "frmGlgxqr"}}) {
    const declview::ViewClass* pageClass = declview::FindViewClass(row.key);
    ASSERT_NE(pageClass, nullptr) << row.key;
    EXPECT_STREQ(pageClass->className, row.className);
    // The page is created with a null first argument and no parent is set afterwards, so the test
    // deletes it before the next row.
    QWidget* page = win::WidgetOf(pageClass->create(nullptr, {}));
    ASSERT_NE(page, nullptr) << row.key;
    EXPECT_EQ(page->objectName().toStdString(), row.objectName);
    delete page;
  }
  // The exports of the hosting application.
  win::HMODULE ashlow = win::GetModuleHandle(baseservice::testing::kStagedCommon + std::string("Ashlow.so"));
  ASSERT_NE(ashlow, nullptr);
  // The exports are looked up but not called; the test proves their presence, not their behaviour.
  EXPECT_NE(win::GetProcAddress(ashlow, "BootstrapProc"), nullptr);
  EXPECT_NE(win::GetProcAddress(ashlow, "showCompMgr"), nullptr);
  for (const char* name : {"showLoginPwdSetup", "showCompSetup", "showSBPwdSetup", "showMsgList"})
    EXPECT_NE(win::GetProcAddress(ashlow, name), nullptr) << name;
  win::FreeLibrary(ashlow);
}

}  // namespace
