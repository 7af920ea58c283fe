#pragma once
// The web function configuration: which browse plug-in serves which function name a page
// calls (the program's default plug-in or a plug-in library's), the page settings of local
// pages, and the call of a configured function on the GUI thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "brantle/hashtable.h"
#include "browser/plugin/browseplugin.h"
#include "win/library.h"
#include "win/window.h"

namespace corvell {

// One configured function.
struct TAppCefLoad {
  std::string funcName;  // lower case
  std::string dllName;
  std::string modulePath;
  std::string comments;
  bool isLibrary = false;    // served by a plug-in library, not the default plug-in
  bool isAsync = false;      // named in the sync function list: runs on a pool thread
  win::HMODULE library = nullptr;
  bool keepLibrary = false;  // the library was handed in and is not freed here
  sorrel::Ref<IBrowsePlugin> plugin;  // the library's plug-in, made on first use
  bool pluginTried = false;

  TAppCefLoad() = default;
  TAppCefLoad(const TAppCefLoad&) = delete;
  TAppCefLoad& operator=(const TAppCefLoad&) = delete;
  // Finalizes and releases the library's plug-in and frees the library unless kept.
  ~TAppCefLoad();
};

// What a call moved to the GUI thread carries (message 2024, in-process only).
struct TAppExternalInvokFuncParams {
  std::string funcName;
  IWebValues* args = nullptr;
  IWebValue* result = nullptr;
  TRunScriptProc runScript = nullptr;
  void* runScriptData = nullptr;
  bool success = false;
};

inline constexpr win::UINT WM_APP_EXTERNAL_INVOKE = 2024;

class TAppCefLoadMgr {
 public:
  // Creates the hidden window: construct on the GUI thread.
  TAppCefLoadMgr();
  ~TAppCefLoadMgr();
  TAppCefLoadMgr(const TAppCefLoadMgr&) = delete;
  TAppCefLoadMgr& operator=(const TAppCefLoadMgr&) = delete;

  // Reads a configuration: with moduleMode a comma-separated list of function names the
  // module (its library handle given) serves, else the JSON text. 0, or -1 with
  // "解析CEF配置文件出错。" in errorText (also for an empty text).
  int LoadConfig(win::HMODULE moduleHandle, std::string_view configText, std::string& errorText, bool moduleMode);
  void SetSyncFuncs(std::string_view names);
  // The entry of a name, ASCII case ignored (names are stored in lower case, pages call them
  // as written); null when none.
  TAppCefLoad* FindEntry(std::string_view name);
  // The plug-in serving the name: none without an entry, the entry's library plug-in when
  // it is served by a library, else the program's default plug-in.
  sorrel::Ref<IBrowsePlugin> GetPlugin(std::string_view name);
  // AppExternalInvokFunc on the GUI thread (from any other thread through message 2024 to
  // the hidden window, waiting for it).
  bool InvokeExternal(std::string_view funcName, IWebValues* args, TRunScriptProc runScript, void* runScriptData,
                      IWebValue* result);
  int Count() const;
  TAppCefLoad* Items(int index);

  std::string Domain() const;
  std::string WebPath() const;
  std::string WebFile() const;
  void SetPageSettings(std::string_view domain, std::string_view webPath, std::string_view webFile);
  // Forgets every entry (their plug-ins finalised) and the page settings.
  void Clear();
  // The window handle plug-ins get at Initialize (the application window); 0 until set.
  void SetAppHandle(win::HWND hwnd);

 private:
  bool ParseJson(std::string_view text);
  bool IsSync(std::string_view name) const;
  void AddEntry(std::unique_ptr<TAppCefLoad> entry);
  sorrel::Ref<IBrowsePlugin> LibraryPlugin(TAppCefLoad& entry);

  mutable std::recursive_mutex lock_;
  win::HWND window_ = 0;
  win::HWND appHandle_ = 0;
  brantle::THashTable<TAppCefLoad> entries_;
  std::string configText_;
  win::HMODULE moduleHandle_ = nullptr;
  bool moduleMode_ = false;
  std::string domain_ = "app";
  std::string webPath_;
  std::string webFile_ = "index.html";
  std::string syncFuncs_;
};

// The program's configuration, made on first use (first use on the GUI thread).
TAppCefLoadMgr& AppCefLoadMgr();

// Runs the configured function: no plug-in for the name counts as served with no result;
// otherwise InvokFuncAsync for a name of the sync list, else InvokFunc; success is a result
// other than -1. A failure that is no plug-in's answer goes to the debugger output as
// "[AppExternalInvokFunc]" + message and counts as failed.
bool AppExternalInvokFunc(std::string_view funcName, IWebValues* args, IWebValue* result, TRunScriptProc runScript,
                          void* runScriptData);

}  // namespace corvell
