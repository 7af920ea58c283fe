#pragma once
// The navigation-bar and menu-bar views the tax-view module builds from a sub-application's
// configuration files. The module owns the objects; the portal keeps the pointers while the
// banner, the navigation dispatcher and the menu-bar presenter use them.
#include <string>

namespace corvell {

class INavigatorViewModel {
 public:
  virtual ~INavigatorViewModel() = default;
  // The class name of the banner the view wants ("TAppStandardBanner", a regional banner).
  virtual std::string GetBannerTypeName() = 0;
};

class IMenuBarViewModel {
 public:
  virtual ~IMenuBarViewModel() = default;
};

}  // namespace corvell
