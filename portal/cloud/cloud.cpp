#include "cloud/cloud.h"

#include "access/clouddataaccess.h"
#include "data/cloudlog.h"

namespace corvell {

int CheckAndAutoEnableCloud() {
  cloud::CloudDataAccess().CheckAndAutoEnableCloud();
  return 0;
}

int UploadModifiyData() { return cloud::CloudDataAccess().UploadModifiyData(); }

bool CheckCloudRegister(bool retry) { return cloud::CloudDataAccess().CheckCloudRegister(retry); }

QWidget* CreateCloudSetupPage() {
  cloud::CloudDataAccess().CheckAndAutoEnableCloud();
  // The page (and its filling by CloudSetupPageLayout) comes with the settings page's form.
  cloud::WriteCloudLog("stand-in: CreateCloudSetupPage");
  return nullptr;
}

}  // namespace corvell
