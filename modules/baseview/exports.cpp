// Ashlow's exports for the hosting application: the start-up sequence and the company
// manager. Nothing is thrown out of them.
#include <cstdint>

#include "bootstrap/Bootstrap.h"
#include "company/CompanyViews.h"
#include "framework/PageForms.h"

extern "C" __attribute__((visibility("default"))) void BootstrapProc(std::intptr_t /*first*/,
                                                                     std::intptr_t /*second*/, char** text) {
  ashlow::RunBootstrap(text);
}

extern "C" __attribute__((visibility("default"))) void showCompMgr(std::intptr_t, std::intptr_t, std::intptr_t) {
  ashlow::Guarded("showCompMgr", [] { ashlow::ShowCompanyManager("compmgr_mode=1"); });
}
