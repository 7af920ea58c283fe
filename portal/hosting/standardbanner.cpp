/*
 * Pairs the standard banner's class name with the function that creates it, and hands out or
 * registers that one static record.
 */
#include "hosting/standardbanner.h"

#include "mainwindow/banner/baseappbanner.h"

namespace corvell {
namespace {

IAppBannerIntf* CreateStandardBanner(QWidget* owner) { return new TAppStandardBanner(owner); }

const TBannerClass kStandardBanner{"TAppStandardBanner", &CreateStandardBanner};

}  // namespace

const TBannerClass* StandardBannerClass() { return &kStandardBanner; }

void RegisterBannerClasses() { RegisterBannerClass(&kStandardBanner); }

}  // namespace corvell
