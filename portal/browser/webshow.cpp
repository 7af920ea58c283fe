#include "browser/webshow.h"

#include <atomic>
#include <mutex>

#include "brantle/log.h"
#include "win/paths.h"

namespace corvell {
namespace {

// The service while no manager is installed (programs and tests without one): says so.
class NoManagerWebShowService final : public IWebShowService {
 public:
  void ShowModuleWeb(win::HWND parent, const std::string& url, const std::string&, void*,
                     const std::string&) override {
    brantle::WriteLog("ModuleWebShowProc: no web-show manager; parent=" + std::to_string(parent) + " url=" + url);
  }
  void OpenMultiProcBrowser(win::HWND owner, const std::string& url, bool, const std::string&, const std::string&,
                            const std::string&) override {
    brantle::WriteLog("IncMultiProcWebBrowser: no web-show manager; owner=" + std::to_string(owner) + " url=" + url);
  }
};

std::mutex g_mutex;
std::shared_ptr<IWebShowService> g_service;
std::shared_ptr<IWebShowService> g_default;

// Atomic because it is read and set without g_mutex.
std::atomic<TShowWebCSProc> g_showWebCS{nullptr};

// Constructing std::string from a null pointer is undefined, so null arguments from C callers
// become empty texts.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

void SetShowWebCSProc(TShowWebCSProc proc) { g_showWebCS.store(proc); }

void IWebShowService::ShowWebCS(win::HWND window, const std::string& url, const std::string& params) {
  // Loaded once into a local, so the test and the call use the same function even if another is
  // registered in between.
  if (TShowWebCSProc proc = g_showWebCS.load()) {
    proc(window, url, params);
    return;
  }
  brantle::WriteLog("ModuleWebShowProcWebCS: no browser; window=" + std::to_string(window) + " url=" + url +
                    " params=" + params);
}

// Passing null removes the service, and requests fall back to the default one.
void SetWebShowService(std::shared_ptr<IWebShowService> service) {
  std::lock_guard lock(g_mutex);
  g_service = std::move(service);
}

void SetDefaultWebShowService(std::shared_ptr<IWebShowService> service) {
  std::lock_guard lock(g_mutex);
  g_default = std::move(service);
}

// The result is not null, so callers use it without a test. The shared pointer keeps the service
// alive during a call even if it is replaced meanwhile.
std::shared_ptr<IWebShowService> WebShowService() {
  std::lock_guard lock(g_mutex);
  if (g_service) return g_service;
  if (g_default) return g_default;
  static const auto inert = std::make_shared<NoManagerWebShowService>();
  return inert;
}

// The in-process engine is part of the program: there is no library to look for.
bool CefLoadLibDefault() { return true; }

void ModuleWebReLoadProc(int /*flag*/) { WebShowService()->RefreshModuleWeb(); }

void ModuleWebShowProcWebCS(win::HWND window, const std::string& url, const std::string& params) {
  WebShowService()->ShowWebCS(window, url, params);
}

std::string GetCommonBrowserDir() { return win::NativePath("C:\\TavRin\\CommonFiles\\Ceflib\\Browser\\"); }

}  // namespace corvell

extern "C" __attribute__((visibility("default"))) void ModuleWebShowProc(win::HWND parent, const char* url,
                                                                          const char* moduleFuncs, void* module,
                                                                          const char* params) {
  try {
    corvell::WebShowService()->ShowModuleWeb(parent, corvell::Text(url), corvell::Text(moduleFuncs), module,
                                             corvell::Text(params));
  } catch (...) {
  }
}

extern "C" __attribute__((visibility("default"))) void IncMultiProcWebBrowser(win::HWND owner, const char* url,
                                                                               int useIE, const char* options,
                                                                               const char* arg4, const char* arg5) {
  try {
    // Any nonzero useIE counts as true.
    corvell::WebShowService()->OpenMultiProcBrowser(owner, corvell::Text(url), useIE != 0, corvell::Text(options),
                                                    corvell::Text(arg4), corvell::Text(arg5));
  } catch (...) {
  }
}
