#pragma once
// Web pages in a browser of their own: the multi-process browser (a host control on the
// owner, kept for later calls, or the separate browser program when there is no owner) and
// the host control in "ie" mode that modules ask for through ModuleIEWebShowProc(Ex).
#include <string>

#include "browser/plugin/browseplugin.h"
#include "win/window.h"

class QWidget;

namespace corvell {

// Opens the address in the host control registered for the owner, or in a new one made on
// the owner and registered for it (a reused control keeps its earlier settings; only its
// cookies and address change). Without an owner the separate browser program is started and
// nothing else happens. `funcParams` is rewritten: "framecode" always holds the portal's
// frame code; without an owner every flag of the defaults table is written back too, so the
// program receives the resolved settings.
void IncMultiProcWebBrowser(QWidget* owner, const std::string& url, bool useIE, TProcWebBrowserEvent event,
                            std::string& funcParams);
// The same for callers holding only a window handle (0 or a handle without a widget: no
// owner) and no event.
void IncMultiProcWebBrowserByHandle(win::HWND owner, const std::string& url, bool useIE,
                                    const std::string& funcParams);

// A host control in "ie" mode on the owner (page tabs, head bar, status bar and tool bar
// hidden, navigation shown, opening in itself) with the event, then the address. The
// control is not registered for the owner; `params` is not passed on. Without an owner the
// separate browser program is started in "ie" mode.
void ModuleIEWebShowProcEx(QWidget* owner, const std::string& url, const std::string& params,
                           TProcWebBrowserEvent event);
void ModuleIEWebShowProc(QWidget* owner, const std::string& url, const std::string& params);

// The C form of an event as a TProcWebBrowserEvent (empty when it has no function). The
// parameters travel in a buffer of at least the module text size that the function may
// rewrite.
TProcWebBrowserEvent EventOf(TProcWebBrowserEventC event);

}  // namespace corvell

// Exported by the program under these names. Texts are UTF-8, zero-terminated; nullptr
// reads as "". No exception leaves them.
extern "C" void ModuleIEWebShowProc(win::HWND owner, const char* url, const char* params);
extern "C" void ModuleIEWebShowProcEx(win::HWND owner, const char* url, const char* params,
                                      corvell::TProcWebBrowserEventC event);
