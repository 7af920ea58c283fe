#pragma once
// The page script bridge: the names a local page's "external" object gets, the records of
// the in-process browsers, a page call of one of those names (arguments from the page's
// JSON array into IWebValues, the browser's module plug-in or the web function
// configuration, the answer back as JSON), script run back in the calling page, and the
// six window commands. No Qt here: the engine turns bridge requests into CallExternal and
// implements IWindowCommands on its widgets.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/plugin/browseplugin.h"
#include "win/library.h"

namespace corvell::bridge {

// Runs script code (with its URL) in the main frame of a browser's page; data is the
// runScriptData the browser registered with.
using TRunScriptProc = std::function<void(void* data, const std::string& code, const std::string& url)>;

// The browser identifier of a call whose browser has no record.
inline constexpr int kNoBrowserId = -100;

// The window-command names, in their order.
inline constexpr const char* kWindowCommandNames[] = {"windowMove",  "windowMax",   "windowMin",
                                                      "windowClose", "windowColor", "windowResize"};

// Adds names to the process-wide external names (no duplicates; the list only grows), then
// loads the web function configuration (AppCefLoadMgr().LoadConfig) and, when that
// succeeds, adds every configured function name. After the first call there is a list,
// even an empty one. An empty configText loads nothing (LoadConfig fails on it).
void RegisterExternalFuncs(win::HMODULE moduleHandle, std::string_view configText, bool moduleMode,
                           const std::vector<std::string>& names);
// The external names so far (empty before the first RegisterExternalFuncs).
std::vector<std::string> ExternalNames();

// A browser's module plug-in and the function names it serves (exact names).
struct TBrowserModule {
  sorrel::Ref<IBrowsePlugin> plugin;
  std::vector<std::string> functions;
};

// One in-process browser.
struct TBrowserRecord {
  void* browser = nullptr;
  int id = 0;  // 0 until the browser's first lookup binds it
  TRunScriptProc runScript;
  void* runScriptData = nullptr;
  std::optional<TBrowserModule> module;
};

// Appends a record (the browser may register with id 0 before it knows its identifier: the
// first FindBrowser then binds it).
void RegisterBrowser(void* browser, int id, TRunScriptProc runScript, void* runScriptData);
void RegisterBrowser(void* browser, int id, TRunScriptProc runScript, void* runScriptData, TBrowserModule module);
// Gives the browser's records a module plug-in and its function list (nullopt removes it).
void SetBrowserModule(void* browser, std::optional<TBrowserModule> module);
// Removes every record of the browser.
void UnregisterBrowser(void* browser);
// Searches from the newest record for the first whose id equals id or is still 0 (a record
// with 0 takes id); a copy of it, nullopt when none.
std::optional<TBrowserRecord> FindBrowser(int id);
// FindBrowser(id) has a record (binds a 0 record as FindBrowser does).
bool IsBrowserRegistered(int browserId);

// The names the page's "external" object gets: the browser's module plug-in's function
// list when it has one, else the external names; nullopt while there is no list yet (no
// module plug-in and no RegisterExternalFuncs so far).
std::optional<std::vector<std::string>> ExternalNamesFor(int browserId);

// A page's call of external.<name>(args...): argsJson is the JSON array of the arguments
// (empty text: none). Strings, booleans and numbers become values (integers of 32 bits
// SetIntValue, other numbers SetDoubleValue); other elements are skipped. A window-command
// name (ASCII case ignored) goes to the window-command sink. Otherwise the browser's module
// plug-in's InvokFunc when the name is in its function list, else
// AppCefLoadMgr().InvokeExternal. The answer: {"value": v} for an int, bool, double or
// string result; {} for none (another kind, or a name nobody serves); {"error": text} when
// the plug-in failed (its LastError) or the arguments are no JSON array. Call on the GUI
// thread.
std::string CallExternal(int browserId, const std::string& name, const std::string& argsJson);

// Runs code in the browser's page through its record's RunScript (nothing when no record).
void RunScript(int browserId, const std::string& code, const std::string& url);

// The plug-in contract's RunScript: runScriptData carries the browser identifier (so a
// plug-in keeping the pair after the call never holds a freed object).
void RunScriptForPlugin(void* runScriptData, const char* code, const char* url);
void* RunScriptDataOf(int browserId);

// "#rgb" / "#rrggbb" (the "#" optional, shorter values padded with "0") as
// red + green * 256 + blue * 65536; 0 when empty or not hexadecimal.
std::uint32_t HtmlColorToColor(std::string_view text);

// What the engine does with the window commands on the root window of a browser's view.
struct IWindowCommands {
  virtual ~IWindowCommands() = default;
  virtual void Move(int browserId) = 0;
  virtual void ToggleMax(int browserId) = 0;
  virtual void Minimize(int browserId) = 0;
  virtual void Close(int browserId) = 0;
  // centre: centre the window in the screen's work area, else keep its position.
  virtual void Resize(int browserId, int width, int height, bool centre) = 0;
};
// The sink of the window commands (not owned; null: commands are only logged).
void SetWindowCommands(IWindowCommands* sink);

// The clock of the windowMax debounce (milliseconds, only differences count); null
// restores the tick count.
using TTickClock = std::function<std::uint64_t()>;
void SetTickClock(TTickClock clock);
inline constexpr std::uint64_t kWindowMaxDebounceMs = 1000;

// Runs a window command: true when name is one of the six (ASCII case ignored). windowMax
// toggles unless the same browser toggled less than 1000 ms ago; windowColor converts the
// colour and logs it; windowResize takes width, height and an optional centre flag.
bool RunWindowCommand(int browserId, std::string_view name, IWebValues* args);

// Forgets the external names, the records and the debounce ticks (tests).
void ResetBridgeForTests();

}  // namespace corvell::bridge
