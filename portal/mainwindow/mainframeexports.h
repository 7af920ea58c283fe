#pragma once
// The program's two exports for modules and the banner bars they search. Until the banner
// has its channel and tool bars, the window's bar source answers none.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/geometry.h"

namespace corvell {

// The top-level items of one banner bar: each name and rectangle in the bar's client
// coordinates, and the bar's client origin in the main window's client coordinates.
struct TBarItemBounds {
  std::string name;
  win::TRect rect;
};
struct TBarItems {
  win::TPoint origin;
  std::vector<TBarItemBounds> items;
};
class IBannerBars {
 public:
  virtual ~IBannerBars() = default;
  virtual TBarItems ChannelBarItems() = 0;
  virtual TBarItems ToolBarItems() = 0;
};
// The bars the export searches (nullptr: an empty banner); the caller keeps ownership.
void SetBannerBars(IBannerBars* bars);
IBannerBars* BannerBars();

// The first item named id (ASCII case ignored), channel bar before tool bar: 0 with its
// rectangle in main-window client coordinates, 2 when neither bar has it.
int FindBarItemBounds(const TBarItems& channel, const TBarItems& tool, std::string_view id, win::TRect& rect);

}  // namespace corvell

// Before a company switch (before nonzero): "切换企业前", the cloud's automatic enabling and
// the result of the changed-data upload; after it: "切换企业后" and the result of the cloud's
// registration check (0, 1, 0). The second argument is accepted and ignored.
extern "C" std::int32_t SwitchCompayEvent(std::uint8_t before, std::int32_t unused);
// 1 without a main window; else FindBarItemBounds over the banner's bars. A null id or
// rectangle answers 2.
extern "C" std::int32_t GetMenuItemBoundsRectFunc(const char* menuId, win::TRect* rect);
