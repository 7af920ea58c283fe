#pragma once
// The web-show services of the browser: the program's exports ModuleWebShowProc and
// IncMultiProcWebBrowser, and the portal's own ModuleWebShowProcWebCS, forward to a
// replaceable IWebShowService. Until a browser is installed the default service only logs
// the calls and shows nothing.
#include <memory>
#include <string>

#include "win/window.h"

namespace corvell {

class IWebShowService {
 public:
  virtual ~IWebShowService() = default;
  // Shows the page inside the parent window (a work tab of the browser panel or of the
  // current sub-application's form, as the parameter text asks: "MuliTab", "openMode",
  // "modalCaption", ...).
  virtual void ShowModuleWeb(win::HWND parent, const std::string& url, const std::string& secondText,
                             void* module, const std::string& params) = 0;
  // Creates or reuses a browser window of its own and opens the address in it.
  virtual void OpenMultiProcBrowser(win::HWND owner, const std::string& url, bool useIE,
                                    const std::string& options, const std::string& arg4,
                                    const std::string& arg5) = 0;
  // Shows the address in a web form docked in the window, or as a modal dialog when the
  // parameter text asks for it. This default hands the call to the installed multi-process
  // web windows (SetShowWebCSProc); without them it logs its arguments and shows nothing.
  virtual void ShowWebCS(win::HWND window, const std::string& url, const std::string& params);
};

// The multi-process web windows' entry the default ShowWebCS calls (nullptr: none). The
// program installs it before its application object.
using TShowWebCSProc = void (*)(win::HWND window, const std::string& url, const std::string& params);
void SetShowWebCSProc(TShowWebCSProc proc);

// Installs the service the exports forward to; nullptr restores the default.
void SetWebShowService(std::shared_ptr<IWebShowService> service);
std::shared_ptr<IWebShowService> WebShowService();

// Whether the in-process browser engine is there: always, it is part of the program.
bool CefLoadLibDefault();
// Reloading the module pages: logged only.
void ModuleWebReLoadProc(int flag);
// The service's ShowWebCS (exceptions of the service pass to the caller).
void ModuleWebShowProcWebCS(win::HWND window, const std::string& url, const std::string& params);
// The shared browser folder: "TavRin\CommonFiles\Ceflib\Browser\" under the common root
// (native, ending in "/"; an existing folder spelled in another case is used).
std::string GetCommonBrowserDir();

}  // namespace corvell

// Exported by the program under these names. Texts are UTF-8, zero-terminated; nullptr
// reads as "". No exception leaves them.
extern "C" void ModuleWebShowProc(win::HWND parent, const char* url, const char* secondText, void* module,
                                  const char* params);
extern "C" void IncMultiProcWebBrowser(win::HWND owner, const char* url, int useIE, const char* options,
                                       const char* arg4, const char* arg5);
