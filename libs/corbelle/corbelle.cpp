// The least company-manager library of an installation without the portal-modules library:
// "Modules/Corbelle.so" with the one export IsTavrinCloudEnable. Cloud backup is enabled for
// every company unless [Cloud] "CloudEnable" of the installation's SysConfig.ini is "0".
#include <exception>
#include <string>

#include "brantle/config.h"
#include "win/text.h"

extern "C" __attribute__((visibility("default"))) bool IsTavrinCloudEnable(char* /*input*/, char** /*output*/) {
  try {
    return win::Trim(brantle::GetSysConfigParam("Cloud", "CloudEnable", "1")) != "0";
  } catch (...) {
    return true;
  }
}
