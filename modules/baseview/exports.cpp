// Ashlow's exports for the hosting application: the start-up sequence, the company
// manager, the settings pages and the notice list. Nothing is thrown out of them.
#include <cstdint>

#include "bootstrap/Bootstrap.h"
#include "company/CompanyViews.h"
#include "framework/PageForms.h"
#include "msglist/MsgList.h"
#include "setup/SetupPages.h"

extern "C" __attribute__((visibility("default"))) void BootstrapProc(std::intptr_t /*first*/,
                                                                     std::intptr_t /*second*/, char** text) {
  ashlow::RunBootstrap(text);
}

extern "C" __attribute__((visibility("default"))) void showCompMgr(std::intptr_t, std::intptr_t, std::intptr_t) {
  ashlow::Guarded("showCompMgr", [] { ashlow::ShowCompanyManager("compmgr_mode=1"); });
}

// The settings pages embedded in the parent window; the last seven arguments are not used.
#define ASHLOW_PAGE_EXPORT(name, show)                                                                       \
  extern "C" __attribute__((visibility("default"))) void name(std::intptr_t appHandle, std::intptr_t parent,   \
                                                              std::intptr_t, std::intptr_t, std::intptr_t,     \
                                                              std::intptr_t, std::intptr_t, std::intptr_t,     \
                                                              std::intptr_t) {                                 \
    ashlow::Guarded(#name, [&] { show(static_cast<std::uintptr_t>(appHandle), static_cast<win::HWND>(parent)); }); \
  }
ASHLOW_PAGE_EXPORT(showLoginPwdSetup, ashlow::ShowLoginPwdSetup)
ASHLOW_PAGE_EXPORT(showCompSetup, ashlow::ShowCompSetup)
ASHLOW_PAGE_EXPORT(showSBPwdSetup, ashlow::ShowSBPwdSetup)
#undef ASHLOW_PAGE_EXPORT

// The notice list; always -1.
extern "C" __attribute__((visibility("default"))) std::int32_t showMsgList(std::intptr_t appHandle, std::intptr_t,
                                                                          std::intptr_t) {
  return ashlow::ShowMsgList(static_cast<std::uintptr_t>(appHandle));
}
