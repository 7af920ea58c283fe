/*
 * Ties each banner's class name to a function that creates it, then passes the pairs to
 * RegisterBannerClass by address. They are namespace constants, so those addresses stay valid
 * until the program ends.
 */
#include "banner/regionalregister.h"

#include "banner/regionalbanners.h"
#include "hosting/appcontainer.h"

namespace corvell {
namespace {

IAppBannerIntf* CreateMRWY(QWidget* owner) { return new TMRWYAppBanner(owner); }
IAppBannerIntf* CreateSH(QWidget* owner) { return new TSHAppBanner(owner); }
IAppBannerIntf* CreateGD(QWidget* owner) { return new TGDAppBanner(owner); }

const TBannerClass kMRWY{"TMRWYAppBanner", &CreateMRWY};
const TBannerClass kSH{"TSHAppBanner", &CreateSH};
const TBannerClass kGD{"TGDAppBanner", &CreateGD};

}  // namespace

void RegisterRegionalBanners() {
  for (const TBannerClass* c : {&kMRWY, &kSH, &kGD}) RegisterBannerClass(c);
}

}  // namespace corvell
