/*
 * Gives other modules plain C entry points into the main window: company-switch events, menu item
 * positions, the step guide, online helps and two menu settings. The entry points are thin
 * wrappers that answer early or turn null text into an empty string, then pass the work to the
 * hooks or to functions of the corvell namespace. Exceptions end at this boundary and become a
 * neutral result, because they must not travel through a C interface into the calling module. The
 * position lookup depends on bars registered beforehand with SetBannerBars.
 */
#include "mainwindow/mainframeexports.h"

#include <exception>

#include "brantle/log.h"
#include "mainwindow/assistant/mainframeassistant.h"
#include "mainwindow/guide/funnavigation.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"

namespace corvell {
namespace {

// Whoever registers the bars must register nullptr before destroying them, or the next lookup
// calls through a dangling pointer.
IBannerBars* gBars = nullptr;

// Folds only A to Z, byte by byte and independent of the locale: "Menu_A" equals "menu_a", while
// multi-byte text has to match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

void SetBannerBars(IBannerBars* bars) { gBars = bars; }
IBannerBars* BannerBars() { return gBars; }

int FindBarItemBounds(const TBarItems& channel, const TBarItems& tool, std::string_view id, win::TRect& rect) {
  for (const TBarItems* bar : {&channel, &tool}) {
    for (const TBarItemBounds& item : bar->items) {
      if (!SameName(item.name, id)) continue;
      // Moves the item by its bar's origin without changing its size: Left 10 and Right 60 in a
      // bar at X 200 become 210 and 260.
      rect = win::Rect(item.rect.Left + bar->origin.X, item.rect.Top + bar->origin.Y, item.rect.Right + bar->origin.X,
                       item.rect.Bottom + bar->origin.Y);
      return 0;
    }
  }
  // rect keeps its old content here, so a caller may read it only after a 0.
  return 2;
}

}  // namespace corvell

// An exception is logged and answered with 0, which the caller cannot tell apart from a hook that
// itself returned 0.
extern "C" __attribute__((visibility("default"))) std::int32_t SwitchCompayEvent(std::uint8_t before, std::int32_t) {
  try {
    auto& hooks = corvell::MainFrameHooks();
    if (before) {
      brantle::WriteLog("切换企业前");
      // Runs before the upload and its result is dropped; if it throws, the upload is skipped.
      hooks.checkAndAutoEnableCloud();
      return hooks.uploadModifiyData();
    }
    brantle::WriteLog("切换企业后");
    return hooks.checkCloudRegister(0, 1, 0);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("SwitchCompayEvent err :") + e.what());
  } catch (...) {
    brantle::WriteLog("SwitchCompayEvent err :");
  }
  return 0;
}

extern "C" __attribute__((visibility("default"))) std::int32_t GetMenuItemBoundsRectFunc(const char* menuId,
                                                                                          win::TRect* rect) {
  try {
    // Tested before the arguments, so a missing main window answers 1 even when menuId or rect is
    // null.
    if (!corvell::MainFrame()) return 1;
    if (!menuId || !rect) return 2;
    corvell::IBannerBars* bars = corvell::BannerBars();
    if (!bars) return 2;
    // Both bar lists are temporaries that live until the call returns, so the references to them
    // stay valid. menuId must be null-terminated, as its length is measured here.
    return corvell::FindBarItemBounds(bars->ChannelBarItems(), bars->ToolBarItems(), menuId, *rect);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("GetMenuItemBoundsRectFunc err :") + e.what());
  } catch (...) {
  }
  return 2;
}

// ---- the assistant, its online helps and the step guide ----

// The step guide: a new unowned guide (NewInstance; the caller's reference) or the main
// window's own; none without main window. owner and data are not read.
extern "C" __attribute__((visibility("default"))) void GetFunNavigation(corvell::IFunctionNavInterface** guide,
                                                                        void*, void*, std::uint8_t newInstance) {
  // Clearing the output right after this test means a missing main window or an exception leaves
  // nullptr, not a stale pointer.
  if (!guide) return;
  *guide = nullptr;
  try {
    if (newInstance) {
      auto* created = new corvell::TFunNavigation(nullptr);
      // Counted before the pointer is handed out, so the caller does not hold the new guide
      // without a reference.
      created->AddRef();
      *guide = created;
      return;
    }
    // This branch adds no reference itself, unlike the one for a new guide.
    if (Tfrm_MainFrame* f = corvell::MainFrame()) *guide = &corvell::MainGuide(*f);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("GetFunNavigation err :") + e.what());
  } catch (...) {
    brantle::WriteLog("GetFunNavigation err :unknown exception");
  }
}

// 1 when the sub-application's online helps went to the assistant, else 0.
extern "C" __attribute__((visibility("default"))) std::int32_t ShowOnlineHelps(const char* appCode, const char* params,
                                                                              std::int32_t) {
  try {
    // The replacement is needed because building a string from a null pointer is undefined.
    return corvell::ShowOnlineHelpsOf(appCode ? appCode : "", params ? params : "");
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("ShowOnlineHelps err :") + e.what());
  } catch (...) {
    brantle::WriteLog("ShowOnlineHelps err :unknown exception");
  }
  return 0;
}

// The integer argument is not read, and false also stands for a caught exception.
extern "C" __attribute__((visibility("default"))) bool CloseOnlineHelps(std::int32_t) {
  try {
    return corvell::CloseOnlineHelpsNow();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("CloseOnlineHelps err :") + e.what());
  } catch (...) {
    brantle::WriteLog("CloseOnlineHelps err :unknown exception");
  }
  return false;
}

// Exceptions are swallowed without a log line, so false may mean either a refusal or an exception.
extern "C" __attribute__((visibility("default"))) bool SetChannelMenuMsgNum(const char* menuId, std::int32_t count) {
  try {
    return corvell::SetChannelMenuMsgNumOf(menuId ? menuId : "", count);
  } catch (...) {
    return false;
  }
}

// A null style arrives as empty text, the same as a caller passing "".
extern "C" __attribute__((visibility("default"))) bool SetCustomNavMenuStyle(const char* menuId, const char* style) {
  try {
    return corvell::SetCustomNavMenuStyleOf(menuId ? menuId : "", style ? style : "");
  } catch (...) {
    return false;
  }
}
