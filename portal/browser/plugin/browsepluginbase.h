#pragma once
// The base of browse plug-ins (the program's default plug-in and those of plug-in libraries
// built on this library) and the classes scripts may reach by name. This library is linked
// statically with hidden symbols, so the program and every plug-in library keep registries
// of their own.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "browser/plugin/browseplugin.h"
#include "sorrel/object.h"

namespace corvell {

// ---- classes scripts may reach ----

// The declared return kind of a published method (what is stored in a call's result).
enum class TReturnKind { Boolean, Cardinal, Integer, Enumeration, Int64, Char, String, Real, Other };

class TAppCefInterface;

// A published method: called with the call's arguments in order, answers its return value.
struct TAppCefMethod {
  TReturnKind kind = TReturnKind::Other;
  std::function<TWebVariant(TAppCefInterface& self, const std::vector<TWebVariant>& args)> invoke;
};

// What the registries know of a class: its name, how to make an object of it and its
// published methods (looked up by name, ASCII case ignored).
struct TAppCefClassInfo {
  std::string className;
  std::function<std::unique_ptr<TAppCefInterface>()> create;
  std::vector<std::pair<std::string, TAppCefMethod>> methods;
  const TAppCefMethod* FindMethod(std::string_view name) const;
};

// Base of the classes pages may reach. An object carries the callback through which it runs
// script in the page that made the current call.
class TAppCefInterface {
 public:
  virtual ~TAppCefInterface() = default;
  // A new object of the class registered under that name (RegisterAppCefClass); null when
  // no such class is registered.
  static std::unique_ptr<TAppCefInterface> CreateInstance(std::string_view className);

  void SetRunScript(TRunScriptProc proc, void* data) {
    runScript_ = proc;
    runScriptData_ = data;
  }
  // Runs script code in the calling page; nothing without a callback.
  void RunScript(const std::string& code, const std::string& url) const {
    if (runScript_) runScript_(runScriptData_, code.c_str(), url.c_str());
  }

 private:
  TRunScriptProc runScript_ = nullptr;
  void* runScriptData_ = nullptr;
};

// The class registry of CreateInstance (names compared ignoring ASCII case). A later class of
// the same name replaces the earlier one.
void RegisterAppCefClass(std::shared_ptr<const TAppCefClassInfo> info);
void UnregisterAppCefClass(std::string_view className);
std::shared_ptr<const TAppCefClassInfo> FindAppCefClass(std::string_view className);

// The program's class for pages: AppShowForm answers 0, AppGetInvoiceSum(any) "58".
// Registered with the first use of the class registry.
class TavrinAppCefClass : public TAppCefInterface {
 public:
  int AppShowForm() { return 0; }
  std::string AppGetInvoiceSum(const TWebVariant&) { return "58"; }
  static std::shared_ptr<const TAppCefClassInfo> ClassInfo();
};

// ---- the function registry ----

// The instance mode of a function: kKeepInstance keeps one object made on first use; any
// other mode makes one for each call and frees it afterwards.
inline constexpr int kKeepInstance = 1;
// Registers the function name (ASCII case ignored) as served by the class's method of the
// same name. A second registration of a name replaces the first.
void RegisterBrowseFunction(std::string_view funcName, int instanceMode, std::shared_ptr<const TAppCefClassInfo> info);
void UnregisterBrowseFunction(std::string_view funcName);

// ---- the plug-in log ----

// Appends "【yyyy-MM-dd hh:mm:ss】" + text (CR and LF written as blanks, secrets masked) to
// "Log/<module name without extension>_日志_<YYYYMM>.log" in the folder of the module this
// library is linked into. Never throws.
void WriteBrowsePluginLog(std::string_view text);
// The file WriteBrowsePluginLog writes to this month.
std::string BrowsePluginLogFile();
// Puts the "Log" folder into another folder (ending in "/"; "" = the module's folder again).
void SetBrowsePluginLogFolder(std::string folder);

// ---- the plug-in base ----

class TDefaultBrowsePlugin : public IBrowsePlugin {
 public:
  TDefaultBrowsePlugin();
  virtual ~TDefaultBrowsePlugin();
  TDefaultBrowsePlugin(const TDefaultBrowsePlugin&) = delete;
  TDefaultBrowsePlugin& operator=(const TDefaultBrowsePlugin&) = delete;

  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;

  int RefCount() noexcept override { return refs_.load(); }
  bool Initialized() noexcept override { return initialized_; }
  int Initialize(win::HWND appHandle, char* params) noexcept override;
  void Finalize() noexcept override;
  const char* ModuleName() noexcept override { return moduleName_.c_str(); }
  int InvokFunc(const char* funcName, IWebValues* args, IWebValue* result, TRunScriptProc runScript,
                void* runScriptData) noexcept override;
  int InvokFuncAsync(const char* funcName, IWebValues* args, IWebValue* result, TRunScriptProc runScript,
                     void* runScriptData) noexcept override;
  const char* LastError() noexcept override;

  int32_t AddRef() noexcept override;
  int32_t Release() noexcept override;

  // The application window handle Initialize was given.
  win::HWND AppHandle() const { return appHandle_; }

 protected:
  virtual int DoInitialize(std::string& params);
  virtual void DoFinalize() {}
  // Runs the registered function: 0 when it ran, -1 with LastError set when it did not.
  virtual int DoInvokFunc(const std::string& funcName, IWebValues* args, IWebValue* result, TRunScriptProc runScript,
                          void* runScriptData);
  void SetLastError(const std::string& text);

 private:
  std::atomic<int32_t> refs_{0};
  std::atomic<bool> initialized_{false};
  std::atomic<bool> finalized_{false};
  std::mutex finalizeLock_;
  win::HWND appHandle_ = 0;
  std::string moduleName_;
  std::mutex errorLock_;
  std::vector<std::string> lastError_;
  std::string lastErrorText_;
};

// The one default plug-in of this module, made on first request.
sorrel::Ref<IBrowsePlugin> DefaultBrowsePlugin();
// Whether the plug-in object is alive (in the live list).
bool IsLiveBrowsePlugin(const IBrowsePlugin* plugin);
// Releases the default plug-in and empties the function registry (with its kept objects).
void FreeBrowsePluginBase();

}  // namespace corvell
