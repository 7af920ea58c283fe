/*
 * Connects the main window to the cloud workflow by forwarding calls to CloudDataAccess().
 * Building the settings page takes more: the workflow is brought up to date first, then the page
 * is created, filled from the resulting layout and given a callback back into the workflow.
 * Exceptions on that path are logged and stop there.
 */
#include "cloud/cloud.h"

#include <exception>
#include <string>

#include "access/clouddataaccess.h"
#include "data/cloudlog.h"
#include "forms/cloudfrontdialog.h"
#include "forms/frmcloudsetup.h"

namespace corvell {

int CheckAndAutoEnableCloud() {
  cloud::CloudDataAccess().CheckAndAutoEnableCloud();
  return 0;
}

int UploadModifiyData() { return cloud::CloudDataAccess().UploadModifiyData(); }

bool CheckCloudRegister(bool retry) { return cloud::CloudDataAccess().CheckCloudRegister(retry); }

QWidget* CreateCloudSetupPage() {
  // Declared outside the try, so a page that was already created is still returned when a later
  // step throws.
  cloud::Tfrm_CloudSetup* page = nullptr;
  try {
    cloud::CloudDataAccess().CheckAndAutoEnableCloud();
    page = Tfrm_Custom::Create<cloud::Tfrm_CloudSetup>(cloud::TCloudFrontDialog::MainForm());
    const cloud::TCloudSetupLayout layout = cloud::CloudDataAccess().CloudSetupPageLayout();
    switch (layout.kind) {
      case cloud::TCloudSetupLayout::TKind::Enabled:
        page->SetLayout(true);
        break;
      case cloud::TCloudSetupLayout::TKind::NotEnabled:
        page->SetLayout(false);
        break;
      case cloud::TCloudSetupLayout::TKind::Message:
        page->SetMessage(layout.text);
        break;
    }
    // The lambda captures nothing and asks for CloudDataAccess() at each action.
    page->SetActionCallback([](int action, const std::string& mobile, const std::string& account,
                               const std::string& password, std::string& msg) {
      return cloud::CloudDataAccess().OnSetupAction(action, mobile, account, password, msg);
    });
  } catch (const std::exception& e) {
    cloud::WriteCloudLog(std::string("CreateCloudSetupPage异常：") + e.what());
  } catch (...) {
    cloud::WriteCloudLog("CreateCloudSetupPage异常：");
  }
  return page;
}

}  // namespace corvell
