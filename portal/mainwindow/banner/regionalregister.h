#pragma once
// Registers the regional banners by their class names ("TMRWYAppBanner", "TSHAppBanner",
// "TGDAppBanner") so a navigation model can name them. Called once at program start.
namespace corvell {

void RegisterRegionalBanners();

}  // namespace corvell
