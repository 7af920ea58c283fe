#include "startup/asynccalls.h"

#include <memory>
#include <string>

#include "brantle/log.h"

namespace corvell {
namespace {

void PortalFailureLog(std::string_view text) noexcept {
  try {
    brantle::Error(std::string(text));
  } catch (...) {
  }
}

// Installed while the program's static objects are made, before any job can run.
const bool g_failureLogSet = (asynccalls::SetFailureLog(&PortalFailureLog), true);

std::unique_ptr<TAsyncCallsHelper>& HelperSlot() {
  static std::unique_ptr<TAsyncCallsHelper> helper;
  return helper;
}

}  // namespace

TAsyncCallsHelper& GetAsyncCallsHelper() {
  auto& h = HelperSlot();
  if (!h) h = std::make_unique<TAsyncCallsHelper>();
  return *h;
}

void FreeAsyncCallsHelper() { HelperSlot().reset(); }

}  // namespace corvell
