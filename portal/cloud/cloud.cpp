#include "cloud/cloud.h"

#include <string>
#include <string_view>

#include "brantle/frame.h"
#include "brantle/log.h"

namespace corvell {
namespace {

// The cloud backup is not offered under frame code "A03".
bool SkippedForFrame(std::string_view name) {
  if (brantle::GetFrameAppCode() != "A03") return false;
  brantle::WriteDebugLog(std::string(name) + " skipped for frame A03");
  return true;
}

int StandIn(std::string_view name) {
  brantle::WriteDebugLog("stand-in: " + std::string(name));
  return 0;
}

}  // namespace

int CheckAndAutoEnableCloud() {
  if (SkippedForFrame("CheckAndAutoEnableCloud")) return 0;
  return StandIn("CheckAndAutoEnableCloud");
}

int UploadModifiyData() {
  if (SkippedForFrame("UploadModifiyData")) return 0;
  return StandIn("UploadModifiyData");
}

int CheckCloudRegister(int, int, int) { return StandIn("CheckCloudRegister"); }

QWidget* CreateCloudSetupPage() {
  StandIn("CreateCloudSetupPage");
  return nullptr;
}

}  // namespace corvell
