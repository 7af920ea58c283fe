#pragma once
// The banner classes the program registers at start.
#include "hosting/appcontainer.h"

namespace corvell {

// {"TAppStandardBanner", creates a TAppStandardBanner owned by the main window}.
const TBannerClass* StandardBannerClass();
// Registers the program's banner classes through the program's exports.
void RegisterBannerClasses();

}  // namespace corvell
