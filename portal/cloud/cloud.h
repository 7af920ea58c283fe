#pragma once
// The cloud backup as the main window calls it. Its own work comes later: each operation
// logs "stand-in: <name>" to the debug log and answers 0; under frame code "A03" the first
// two are skipped (logged as skipped, 0).
class QWidget;

namespace corvell {

// Retries enabling the cloud backup when it failed at entry and a registration number now
// exists.
int CheckAndAutoEnableCloud();
// Uploads the changed business data; the backup's result.
int UploadModifiyData();
// The cloud check after a company switch (called with 0, 1, 0).
int CheckCloudRegister(int a, int b, int c);
// The cloud backup's settings page; none yet (nullptr).
QWidget* CreateCloudSetupPage();

}  // namespace corvell
