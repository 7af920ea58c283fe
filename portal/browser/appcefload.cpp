/*
 * Turns a configuration text into a table of lower-case function names and runs the plug-in behind
 * a name when a page calls it. LoadConfig fills the table from a name list or from JSON. A call
 * enters through InvokeExternal, reaches the GUI thread directly or by a message to the hidden
 * window, and ends in AppExternalInvokFunc, which looks up plug-in and entry and picks the plug-in
 * method. Library plug-ins are made at the first call, not at load. One recursive lock guards the
 * table and settings. SetSyncFuncs must come before LoadConfig, and SetAppHandle before the first
 * library call.
 */
#include "browser/appcefload.h"

#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>

#include "brantle/log.h"
#include "browser/plugin/browsepluginbase.h"
#include "startup/mainblock.h"
#include "win/debugout.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

using json = nlohmann::json;

constexpr const char* kConfigError = "解析CEF配置文件出错。";

// A value given either as itself or as a text holding its JSON; a text that is no JSON
// throws (the parse fails).
json Unwrapped(const json& v) {
  if (v.is_string()) return json::parse(v.get<std::string>());
  return v;
}

// A member of another type counts as missing, so a number under "funcname" gives an empty text and
// no exception.
std::string TextMember(const json& item, const char* name) {
  auto it = item.find(name);
  if (it == item.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

// The order matters: the plug-in's code lives in the library, so it is finalized and released
// before the library is unloaded.
TAppCefLoad::~TAppCefLoad() {
  if (plugin) {
    plugin->Finalize();
    plugin.Reset();
  }
  if (library && !keepLibrary) win::FreeLibrary(library);
}

TAppCefLoadMgr::TAppCefLoadMgr() {
  // Windows runs a window's procedure on the thread that created the window, which is how a
  // message sent from another thread gets its call executed here.
  window_ = win::AllocateHWnd([](win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
    if (msg == WM_APP_EXTERNAL_INVOKE && lParam != 0) {
      // The parameters lie on the stack of the sender, which is blocked in SendMessage; success is
      // written back there for InvokeExternal to return.
      auto* p = reinterpret_cast<TAppExternalInvokFuncParams*>(lParam);
      p->success = AppExternalInvokFunc(p->funcName, p->args, p->result, p->runScript, p->runScriptData);
      return 0;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
  });
}

TAppCefLoadMgr::~TAppCefLoadMgr() {
  // The window goes first, so no further message can start a call while the entries are being
  // destroyed.
  if (window_) win::DeallocateHWnd(window_);
  entries_.Clear();
}

void TAppCefLoadMgr::SetAppHandle(win::HWND hwnd) {
  std::lock_guard g(lock_);
  appHandle_ = hwnd;
}

// The list is read while entries are made, so a change has no effect on entries already loaded.
void TAppCefLoadMgr::SetSyncFuncs(std::string_view names) {
  std::lock_guard g(lock_);
  syncFuncs_ = std::string(names);
}

// Takes no lock itself: LoadConfig holds it. For "open, Save" the items are "open" and "Save", and
// "SAVE" matches the second. Empty items are skipped, so an empty list matches nothing.
bool TAppCefLoadMgr::IsSync(std::string_view name) const {
  size_t i = 0;
  while (i <= syncFuncs_.size()) {
    size_t end = syncFuncs_.find(',', i);
    if (end == std::string::npos) end = syncFuncs_.size();
    const std::string item = win::Trim(std::string_view(syncFuncs_).substr(i, end - i));
    if (!item.empty() && win::SameTextAscii(item, name)) return true;
    i = end + 1;
  }
  return false;
}

void TAppCefLoadMgr::AddEntry(std::unique_ptr<TAppCefLoad> entry) {
  // The key is copied beforehand because the entry is moved away in the same call that needs its
  // name.
  const std::string key = entry->funcName;
  entries_.Add(key, std::move(entry));
}

// Adds to the table without emptying it; call Clear first for a fresh start. The text, handle and
// mode are stored even when the load then fails.
int TAppCefLoadMgr::LoadConfig(win::HMODULE moduleHandle, std::string_view configText, std::string& errorText,
                               bool moduleMode) {
  std::lock_guard g(lock_);
  configText_ = std::string(configText);
  moduleHandle_ = moduleHandle;
  moduleMode_ = moduleMode;
  bool ok = false;
  if (win::Trim(configText).empty()) {
    ok = false;
  } else if (moduleMode) {
    size_t i = 0;
    while (i <= configText.size()) {
      size_t end = configText.find(',', i);
      if (end == std::string_view::npos) end = configText.size();
      const std::string name = win::AsciiLower(win::Trim(configText.substr(i, end - i)));
      i = end + 1;
      // A name already present keeps its entry, so "Foo, bar,,foo" adds just foo and bar.
      if (name.empty() || entries_.Contains(name)) continue;
      auto e = std::make_unique<TAppCefLoad>();
      e->funcName = name;
      e->isLibrary = true;
      e->library = moduleHandle;
      // The entries of one list share the caller's handle; freeing it with each entry would
      // release it several times.
      e->keepLibrary = true;
      // A listed name gets isAsync, which later makes AppExternalInvokFunc choose InvokFuncAsync.
      e->isAsync = IsSync(name);
      AddEntry(std::move(e));
    }
    ok = true;
  } else {
    ok = ParseJson(configText);
  }
  if (!ok) {
    errorText = kConfigError;
    return -1;
  }
  return 0;
}

// Runs under LoadConfig's lock. A text that is no JSON gives false before anything is changed;
// valid JSON that is no object gives true and changes nothing.
bool TAppCefLoadMgr::ParseJson(std::string_view text) {
  try {
    const json root = json::parse(text);
    if (root.is_object()) {
      auto str = [&](const char* name, const std::string& fallback, bool hasDefault) {
        auto it = root.find(name);
        // A setting of the wrong type is treated like a missing one.
        if (it != root.end() && it->is_string()) return it->get<std::string>();
        return hasDefault ? fallback : std::string();
      };
      domain_ = str("domain", "app", true);
      webPath_ = str("webpath", "", false);
      webFile_ = str("webfile", "index.html", true);
      auto apps = root.find("apps");
      if (apps == root.end()) return true;
      const json list = Unwrapped(*apps);
      if (!list.is_array()) return true;
      for (const json& raw : list) {
        // An app that parses to something other than an object is skipped, but a text that does
        // not parse ends the whole load with false. Entries added before it stay in the table.
        const json item = Unwrapped(raw);
        if (!item.is_object()) continue;
        auto e = std::make_unique<TAppCefLoad>();
        e->funcName = win::AsciiLower(TextMember(item, "funcname"));
        e->dllName = TextMember(item, "dllname");
        if (!e->dllName.empty()) {
          // LibraryPlugin puts dllName directly behind this path and adds no separator.
          e->modulePath = TextMember(item, "modulepath");
          if (e->modulePath.empty()) e->modulePath = win::ProgramDir();
          e->isLibrary = true;
        } else {
          e->isLibrary = !e->modulePath.empty() && win::FileExists(e->modulePath);
        }
        e->comments = TextMember(item, "comments");
        e->isAsync = IsSync(e->funcName);
        AddEntry(std::move(e));
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The table keeps ownership, so the pointer is valid only until the entry is removed, for example
// by Clear.
TAppCefLoad* TAppCefLoadMgr::FindEntry(std::string_view name) {
  std::lock_guard g(lock_);
  return entries_.Find(win::AsciiLower(name));
}

int TAppCefLoadMgr::Count() const {
  std::lock_guard g(lock_);
  return entries_.Count();
}

// The index counts in the order of the table's keys; out of range gives null. Count and Items lock
// separately, so a caller looping over both must expect null if another thread clears the table in
// between.
TAppCefLoad* TAppCefLoadMgr::Items(int index) {
  std::lock_guard g(lock_);
  const auto keys = entries_.keys();
  if (index < 0 || index >= static_cast<int>(keys.size())) return nullptr;
  return entries_.Find(keys[static_cast<size_t>(index)]);
}

std::string TAppCefLoadMgr::Domain() const {
  std::lock_guard g(lock_);
  return domain_;
}
std::string TAppCefLoadMgr::WebPath() const {
  std::lock_guard g(lock_);
  return webPath_;
}
std::string TAppCefLoadMgr::WebFile() const {
  std::lock_guard g(lock_);
  return webFile_;
}
// A later LoadConfig with a JSON object replaces these three values, using its defaults for
// settings it lacks.
void TAppCefLoadMgr::SetPageSettings(std::string_view domain, std::string_view webPath, std::string_view webFile) {
  std::lock_guard g(lock_);
  domain_ = std::string(domain);
  webPath_ = std::string(webPath);
  webFile_ = std::string(webFile);
}

// The sync list goes too, so it has to be set again before the next LoadConfig.
void TAppCefLoadMgr::Clear() {
  std::lock_guard g(lock_);
  entries_.Clear();
  domain_ = "app";
  webPath_.clear();
  webFile_ = "index.html";
  syncFuncs_.clear();
}

// The caller holds the lock. Because it is recursive, a plug-in may call back into the manager on
// the same thread during Initialize.
sorrel::Ref<IBrowsePlugin> TAppCefLoadMgr::LibraryPlugin(TAppCefLoad& entry) {
  if (entry.pluginTried) return entry.plugin;
  // Set before the attempt, so a failed one is not repeated: later calls return the empty
  // reference until the entry is loaded anew.
  entry.pluginTried = true;
  if (!entry.library) {
    // The path comes from a configuration text: only a library inside the installation.
    const std::string path = entry.modulePath + entry.dllName;
    const auto native = PluginLibraryInInstallation(path);
    if (!native) {
      brantle::WriteLog("[TAppCefLoadMgr] plug-in library outside the installation refused: " + path);
      return {};
    }
    entry.library = win::LoadLibrary(*native);
    if (!entry.library) {
      brantle::WriteLog("[TAppCefLoadMgr] plug-in library not loaded: " + path + " " + win::GetLastErrorText());
      return {};
    }
  }
  auto proc = reinterpret_cast<TNewBrowsePluginProc>(win::GetProcAddress(entry.library, kNewBrowsePluginExport));
  if (!proc) return {};
  IBrowsePlugin* raw = nullptr;
  proc(&raw);
  if (!raw) return {};
  entry.plugin = sorrel::Ref<IBrowsePlugin>::Adopt(raw);
  char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  entry.plugin->Initialize(appHandle_, buffer);
  return entry.plugin;
}

// A library entry whose plug-in cannot be made yields none; it does not fall back to the default
// plug-in.
sorrel::Ref<IBrowsePlugin> TAppCefLoadMgr::GetPlugin(std::string_view name) {
  std::lock_guard g(lock_);
  TAppCefLoad* entry = entries_.Find(win::AsciiLower(name));
  if (!entry) return {};
  if (entry->isLibrary) return LibraryPlugin(*entry);
  return DefaultBrowsePlugin();
}

bool TAppCefLoadMgr::InvokeExternal(std::string_view funcName, IWebValues* args, TRunScriptProc runScript,
                                    void* runScriptData, IWebValue* result) {
  // On the GUI thread no message is needed, and the call runs in place.
  if (win::IsGuiThread()) return AppExternalInvokFunc(funcName, args, result, runScript, runScriptData);
  TAppExternalInvokFuncParams p;
  p.funcName = std::string(funcName);
  p.args = args;
  p.result = result;
  p.runScript = runScript;
  p.runScriptData = runScriptData;
  // SendMessage returns after the window procedure has finished, so the local p outlives its use.
  // The lock must not be held here: the GUI thread takes it in GetPlugin, and both threads would
  // wait for each other.
  win::SendMessage(window_, WM_APP_EXTERNAL_INVOKE, 0, reinterpret_cast<win::LPARAM>(&p));
  return p.success;
}

TAppCefLoadMgr& AppCefLoadMgr() {
  static TAppCefLoadMgr* mgr = new TAppCefLoadMgr;  // lives until the process ends
  return *mgr;
}

bool AppExternalInvokFunc(std::string_view funcName, IWebValues* args, IWebValue* result, TRunScriptProc runScript,
                          void* runScriptData) {
  // This may run inside the window procedure, and an exception must not travel through Windows'
  // message dispatch, so each one ends here as false.
  try {
    TAppCefLoadMgr& mgr = AppCefLoadMgr();
    const sorrel::Ref<IBrowsePlugin> plugin = mgr.GetPlugin(funcName);
    if (!plugin) return true;
    const TAppCefLoad* entry = mgr.FindEntry(funcName);
    const std::string name(funcName);
    const int rc = entry && entry->isAsync
                       ? plugin->InvokFuncAsync(name.c_str(), args, result, runScript, runScriptData)
                       : plugin->InvokFunc(name.c_str(), args, result, runScript, runScriptData);
    return rc != -1;
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[AppExternalInvokFunc]") + e.what());
  } catch (...) {
    win::OutputDebugString("[AppExternalInvokFunc]unknown error");
  }
  return false;
}

}  // namespace corvell
