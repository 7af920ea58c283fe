#pragma once
// The cloud backup as the main window calls it: the moments of the cloud workflow
// (access/clouddataaccess.h). Under frame code "A03" none of them does anything. Nothing
// here lets an error out.
class QWidget;

namespace corvell {

// Before a company switch and on close: retries enabling the cloud backup when it failed at
// entry and a registration number now exists. 0.
int CheckAndAutoEnableCloud();
// Before a company switch and on close: uploads the changed business data; the number of
// packs uploaded.
int UploadModifiyData();
// After a company switch (Retry false): logs in, registers or corrects the company's cloud
// state and restores newer cloud data; true when the company's cloud backup is enabled.
bool CheckCloudRegister(bool retry);
// The cloud backup's settings page (message 2323): runs CheckAndAutoEnableCloud, creates the
// page (Tfrm_CloudSetup) owned by the application's main form, fills it with the workflow's
// layout and installs the workflow's OnSetupAction as its action callback. The caller embeds
// and owns the page; nullptr only when it could not be created.
QWidget* CreateCloudSetupPage();

}  // namespace corvell
