/*
 * Implements the plug-in object through which pages call native functions by name. A call looks
 * the name up in the function registry, takes a fresh or kept object of the registered class,
 * hands it the script runner and the arguments, and converts the answer to the method's return
 * kind. Classes, functions, live plug-ins and the shared default plug-in each have a holder with
 * its own mutex, and these holders are not destroyed at exit. A function entry holds its class
 * description itself, so calls do not consult the class registry. Failed calls return -1 rather
 * than let an exception cross the interface.
 */
#include "browser/plugin/browsepluginbase.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>

#include "asynccalls/asynccalls.h"
#include "brantle/log.h"
#include "browser/plugin/webvalues.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell {
namespace {

// ---- the module this library is linked into ----

std::string ThisModulePath() {
  // dladdr finds the module that contains this function's own address, which gives the library's
  // path and not the program's when the code is linked into a library.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisModulePath), &info) && info.dli_fname && *info.dli_fname) {
    char resolved[4096];
    // Links are resolved so that folder and name are those of the real file; if that fails, the
    // loader's own spelling is used.
    if (realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
  }
  return {};
}

const std::string& ModulePath() {
  static const std::string path = ThisModulePath();
  return path;
}

std::string ModuleFileName() {
  const std::string& p = ModulePath();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The result ends in "/" so that callers can append to it directly; a path without a slash gives
// "./".
std::string ModuleFolder() {
  const std::string& p = ModulePath();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

// Only the last extension goes: "libx.so.1" becomes "libx.so". A name whose only dot comes first,
// such as ".so", stays whole.
std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// At start: <tmp>/<program>/<module>/.
struct TStartFolders {
  // Runs during static initialisation, where an escaping exception would end the process, so a
  // folder that cannot be made is passed over.
  TStartFolders() {
    try {
      std::string program = win::ProgramPath();
      const size_t slash = program.rfind('/');
      if (slash != std::string::npos) program = program.substr(slash + 1);
      std::string tmp = std::filesystem::temp_directory_path().string();
      if (!tmp.empty() && tmp.back() != '/') tmp += '/';
      win::ForceDirectories(tmp + WithoutExtension(program) + "/" + WithoutExtension(ModuleFileName()));
    } catch (...) {
    }
  }
} g_startFolders;

std::mutex& LogLock() {
  static std::mutex m;
  return m;
}

std::string& LogFolderOverride() {
  static std::string folder;
  return folder;
}

// Takes LogLock itself, so it must not be called with that lock held: std::mutex is not recursive.
std::string LogBase() {
  std::lock_guard g(LogLock());
  const std::string& o = LogFolderOverride();
  return o.empty() ? ModuleFolder() : o;
}

// ---- registries ----

std::string Lower(std::string_view s) { return win::AsciiLower(s); }

struct TClassRegistry {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<const TAppCefClassInfo>> classes;  // lower-case name
  // The built-in class is present from the first use of the registry, without any registration
  // call.
  TClassRegistry() { classes[Lower("TavrinAppCefClass")] = TavrinAppCefClass::ClassInfo(); }
};

TClassRegistry& Classes() {
  static TClassRegistry* r = new TClassRegistry;  // lives until the process ends
  return *r;
}

// One registered function. Entries are shared, so a running call keeps its entry alive after the
// name is unregistered or registered again.
struct TFuncEntry {
  int mode = 0;
  std::shared_ptr<const TAppCefClassInfo> info;
  // Made by the first call in kept mode and reused afterwards. It belongs to this function name
  // alone: two names of the same class have two objects.
  std::unique_ptr<TAppCefInterface> kept;
  std::mutex callLock;  // a kept object serves one call at a time
};

struct TFuncRegistry {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<TFuncEntry>> entries;  // lower-case name
};

// Not deleted, so code that runs during static destruction can still unregister its functions.
TFuncRegistry& Functions() {
  static TFuncRegistry* r = new TFuncRegistry;
  return *r;
}

// The addresses of the existing plug-in objects. They hold no reference, so being listed does not
// keep a plug-in alive.
struct TLiveList {
  std::mutex lock;
  std::set<const IBrowsePlugin*> live;
};

TLiveList& Live() {
  static TLiveList* l = new TLiveList;
  return *l;
}

struct TDefaultHolder {
  std::mutex lock;
  sorrel::Ref<IBrowsePlugin> plugin;
};

TDefaultHolder& DefaultHolder() {
  static TDefaultHolder* h = new TDefaultHolder;
  return *h;
}

// Converts by the method's declared kind, not by the type the variant happens to hold.
void StoreResult(IWebValue* result, TReturnKind kind, const TWebVariant& value) {
  switch (kind) {
    case TReturnKind::Boolean: result->SetBoolValue(WebVariantToBool(value)); break;
    case TReturnKind::Cardinal:
      // Going through 64 bits keeps the low 32 bits: -1 is stored as 4294967295.
      result->SetUIntValue(static_cast<std::uint32_t>(static_cast<std::uint64_t>(WebVariantToInt64(value))));
      break;
    case TReturnKind::Integer:
    case TReturnKind::Enumeration:
    case TReturnKind::Int64:
      // All three kinds share the 32-bit setter, so an Int64 answer loses its upper half:
      // 4294967297 is stored as 1.
      result->SetIntValue(static_cast<std::int32_t>(WebVariantToInt64(value)));
      break;
    case TReturnKind::Char:
    case TReturnKind::String: result->SetStringValue(WebVariantToString(value)); break;
    case TReturnKind::Real: result->SetDoubleValue(WebVariantToDouble(value)); break;
    // A method without a usable return kind leaves the caller's result as it was.
    case TReturnKind::Other: break;
  }
}

}  // namespace

// ---- classes ----

const TAppCefMethod* TAppCefClassInfo::FindMethod(std::string_view name) const {
  for (const auto& [n, m] : methods)
    if (win::SameTextAscii(n, name)) return &m;
  return nullptr;
}

// A class of the same name is replaced. Functions registered earlier keep the description they
// were given.
void RegisterAppCefClass(std::shared_ptr<const TAppCefClassInfo> info) {
  if (!info) return;
  auto& r = Classes();
  std::lock_guard g(r.lock);
  // std::move is only a cast here; the pointer is emptied inside the assignment, after className
  // has been read for the key.
  r.classes[Lower(info->className)] = std::move(info);
}

void UnregisterAppCefClass(std::string_view className) {
  auto& r = Classes();
  std::lock_guard g(r.lock);
  r.classes.erase(Lower(className));
}

// The caller gets a share of the description, so it stays usable even if the class is unregistered
// meanwhile.
std::shared_ptr<const TAppCefClassInfo> FindAppCefClass(std::string_view className) {
  auto& r = Classes();
  std::lock_guard g(r.lock);
  auto it = r.classes.find(Lower(className));
  return it == r.classes.end() ? nullptr : it->second;
}

// The registry lock is already released when create runs, so a constructor may use the class
// registry itself. An unknown class or one without create gives null.
std::unique_ptr<TAppCefInterface> TAppCefInterface::CreateInstance(std::string_view className) {
  const auto info = FindAppCefClass(className);
  if (!info || !info->create) return nullptr;
  return info->create();
}

// Built once and shared. The casts in the method entries rely on the object coming from this
// description's own create, as it does in DoInvokFunc.
std::shared_ptr<const TAppCefClassInfo> TavrinAppCefClass::ClassInfo() {
  static const auto info = [] {
    auto i = std::make_shared<TAppCefClassInfo>();
    i->className = "TavrinAppCefClass";
    i->create = [] { return std::make_unique<TavrinAppCefClass>(); };
    i->methods.push_back({"AppShowForm", {TReturnKind::Integer, [](TAppCefInterface& self, const auto&) {
                                            return TWebVariant(
                                                static_cast<std::int32_t>(static_cast<TavrinAppCefClass&>(self).AppShowForm()));
                                          }}});
    i->methods.push_back({"AppGetInvoiceSum", {TReturnKind::String, [](TAppCefInterface& self, const auto& args) {
                                                 // A call without arguments passes an undefined value
                                                 // instead of reading past the list.
                                                 const TWebVariant arg = args.empty() ? TWebVariant() : args[0];
                                                 return TWebVariant(
                                                     static_cast<TavrinAppCefClass&>(self).AppGetInvoiceSum(arg));
                                               }}});
    return std::shared_ptr<const TAppCefClassInfo>(std::move(i));
  }();
  return info;
}

// ---- function registry ----

void RegisterBrowseFunction(std::string_view funcName, int instanceMode, std::shared_ptr<const TAppCefClassInfo> info) {
  auto e = std::make_shared<TFuncEntry>();
  e->mode = instanceMode;
  e->info = std::move(info);
  auto& r = Functions();
  std::lock_guard g(r.lock);
  r.entries[Lower(funcName)] = std::move(e);
}

void UnregisterBrowseFunction(std::string_view funcName) {
  // Declared before the lock guard and so destroyed after it: a kept object's destructor runs with
  // the registry unlocked.
  std::shared_ptr<TFuncEntry> gone;
  auto& r = Functions();
  std::lock_guard g(r.lock);
  auto it = r.entries.find(Lower(funcName));
  if (it == r.entries.end()) return;
  gone = std::move(it->second);
  r.entries.erase(it);
}

// ---- log ----

void SetBrowsePluginLogFolder(std::string folder) {
  std::lock_guard g(LogLock());
  LogFolderOverride() = std::move(folder);
}

std::string BrowsePluginLogFile() {
  // The quoted part of the format is literal text; year and month follow it, so each month starts
  // a new file.
  return LogBase() + "Log/" + WithoutExtension(ModuleFileName()) + "_" +
         win::FormatDateTime("'日志_'yyyymm", win::Now()) + ".log";
}

// Called from the handlers of noexcept operations, where an escaping exception would end the
// process, so errors in here are swallowed.
void WriteBrowsePluginLog(std::string_view text) {
  try {
    std::string line = "【" + win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now()) + "】";
    std::string body = brantle::MaskSecrets(text);
    // Each line break becomes a space so that an entry stays on one line: "a\r\nb" is written with
    // two spaces.
    std::replace(body.begin(), body.end(), '\r', ' ');
    std::replace(body.begin(), body.end(), '\n', ' ');
    line += body;
    line += "\n";
    // The path is asked for before the lock is taken, because LogBase locks the same mutex and
    // would otherwise block for good.
    const std::string file = BrowsePluginLogFile();
    std::lock_guard g(LogLock());
    win::ForceDirectories(file.substr(0, file.rfind('/')));
    // Append mode puts each write at the file's current end, also when other processes log to it;
    // a new file is open to its owner only.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char* p = line.data();
    size_t left = line.size();
    // write may take only part of the line: after 60 of 100 bytes the loop goes on with the other
    // 40. A failure drops the rest.
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    ::close(fd);
  } catch (...) {
  }
}

// ---- the plug-in base ----

TDefaultBrowsePlugin::TDefaultBrowsePlugin() : moduleName_(ModuleFileName()) {
  auto& l = Live();
  std::lock_guard g(l.lock);
  l.live.insert(this);
}

TDefaultBrowsePlugin::~TDefaultBrowsePlugin() {
  auto& l = Live();
  std::lock_guard g(l.lock);
  l.live.erase(this);
}

// The output is cleared before the check, so a refused interface leaves null behind. Both accepted
// ids give the same pointer, with one reference added for the caller.
sorrel::HRESULT TDefaultBrowsePlugin::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  if (!object) return sorrel::E_POINTER;
  *object = nullptr;
  if (iid == sorrel::IInterface::IID || iid == IBrowsePlugin::IID) {
    *object = static_cast<IBrowsePlugin*>(this);
    AddRef();
    return sorrel::S_OK;
  }
  return sorrel::E_NOINTERFACE;
}

int32_t TDefaultBrowsePlugin::AddRef() noexcept { return refs_.fetch_add(1) + 1; }

int32_t TDefaultBrowsePlugin::Release() noexcept {
  // The count comes from the atomic step itself: rereading refs_ could touch an object another
  // thread has already deleted. Exactly one caller sees 0.
  const int32_t left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

void TDefaultBrowsePlugin::SetLastError(const std::string& text) {
  std::lock_guard g(errorLock_);
  // Replaces the whole list, so only the latest error is kept.
  lastError_.assign(1, text);
}

// The text is copied into a member so that the pointer outlives the lock. It is good until the
// next LastError call on this plug-in or until the plug-in goes.
const char* TDefaultBrowsePlugin::LastError() noexcept {
  std::lock_guard g(errorLock_);
  try {
    lastErrorText_.clear();
    for (size_t i = 0; i < lastError_.size(); ++i) lastErrorText_ += (i ? "\n" : "") + lastError_[i];
  } catch (...) {
  }
  return lastErrorText_.c_str();
}

int TDefaultBrowsePlugin::DoInitialize(std::string&) { return 0; }

// Reads at most 255 bytes of params and writes the possibly changed text back, so the caller's
// buffer must really have 256 bytes. A text of 300 bytes comes back as its first 255 and a zero.
int TDefaultBrowsePlugin::Initialize(win::HWND appHandle, char* params) noexcept {
  // The buffer is taken as the contract's 256 bytes.
  constexpr size_t kParamsBuffer = 256;
  try {
    // Cleared first, so an exception or a non-zero code leaves the plug-in uninitialised even if
    // an earlier call had succeeded.
    initialized_ = false;
    std::string text = params ? std::string(params, strnlen(params, kParamsBuffer - 1)) : std::string();
    // Stored before DoInitialize so that an override can already use the handle.
    appHandle_ = appHandle;
    const int rc = DoInitialize(text);
    if (params) {
      const size_t n = std::min(text.size(), kParamsBuffer - 1);
      std::memcpy(params, text.data(), n);
      params[n] = '\0';
    }
    initialized_ = (rc == 0);
    return rc;
  } catch (const std::exception& e) {
    WriteBrowsePluginLog(std::string("[TDefaultBrowsePlugin.Initialize]") + e.what());
  } catch (...) {
    WriteBrowsePluginLog("[TDefaultBrowsePlugin.Initialize]unknown error");
  }
  return -1;
}

void TDefaultBrowsePlugin::Finalize() noexcept {
  // Held while DoFinalize runs, so a second caller returns only once the first has finished.
  std::lock_guard g(finalizeLock_);
  if (finalized_) return;
  try {
    DoFinalize();
  } catch (const std::exception& e) {
    WriteBrowsePluginLog(std::string("[TDefaultBrowsePlugin.Finalize]") + e.what());
  } catch (...) {
    WriteBrowsePluginLog("[TDefaultBrowsePlugin.Finalize]unknown error");
  }
  // Also set after an exception: DoFinalize is tried once and not repeated.
  finalized_ = true;
}

int TDefaultBrowsePlugin::InvokFunc(const char* funcName, IWebValues* args, IWebValue* result,
                                    TRunScriptProc runScript, void* runScriptData) noexcept {
  try {
    return DoInvokFunc(funcName ? funcName : "", args, result, runScript, runScriptData);
  } catch (const std::exception& e) {
    WriteBrowsePluginLog(std::string("[TDefaultBrowsePlugin.InvokFunc]") + e.what());
  } catch (...) {
    WriteBrowsePluginLog("[TDefaultBrowsePlugin.InvokFunc]unknown error");
  }
  return -1;
}

int TDefaultBrowsePlugin::InvokFuncAsync(const char* funcName, IWebValues* args, IWebValue* result,
                                         TRunScriptProc runScript, void* runScriptData) noexcept {
  try {
    const std::string name = funcName ? funcName : "";
    int rc = -1;
    std::exception_ptr failure;
    // The closure refers to locals of this frame, so the function must not leave before WaitAll
    // returns. The script runner is also handed to the method on the pool thread.
    auto call = asynccalls::TAsyncPool::Default().AsyncCall([&] {
      try {
        rc = DoInvokFunc(name, args, result, runScript, runScriptData);
      } catch (...) {
        // The exception is carried to the waiting thread and rethrown there, where the handlers
        // below log it.
        failure = std::current_exception();
      }
    });
    if (!call) throw std::runtime_error("the asynchronous call could not be made");
    asynccalls::TAsyncPool::WaitAll({call});
    if (failure) std::rethrow_exception(failure);
    // A failed function keeps its LastError; the caller learns of it through -1.
    return rc == -1 ? -1 : 0;
  } catch (const std::exception& e) {
    WriteBrowsePluginLog(std::string("[TDefaultBrowsePlugin.InvokFunc]") + e.what());
  } catch (...) {
    WriteBrowsePluginLog("[TDefaultBrowsePlugin.InvokFunc]unknown error");
  }
  return -1;
}

// Messages for the page go to LastError, and exceptions are logged as well. A plug-in no longer in
// the live list gets -1 and nothing else.
int TDefaultBrowsePlugin::DoInvokFunc(const std::string& funcName, IWebValues* args, IWebValue* result,
                                      TRunScriptProc runScript, void* runScriptData) {
  try {
    if (!IsLiveBrowsePlugin(this)) return -1;
    std::shared_ptr<TFuncEntry> entry;
    {
      // The registry is locked for the lookup only, so the method itself may register or
      // unregister functions.
      auto& r = Functions();
      std::lock_guard g(r.lock);
      auto it = r.entries.find(Lower(funcName));
      if (it != r.entries.end()) entry = it->second;
    }
    if (!entry || !entry->info) {
      SetLastError("方法[" + funcName + "]未注册，请检查！");
      return -1;
    }
    const TAppCefClassInfo& info = *entry->info;
    // Declared after entry and so released before it: the mutex lives in the entry, which may be
    // gone once this call drops its share.
    std::unique_lock<std::mutex> keptLock;
    std::unique_ptr<TAppCefInterface> own;
    TAppCefInterface* instance = nullptr;
    if (entry->mode == kKeepInstance) {
      // Held until the call ends. It covers making the object, setting its script runner and
      // running the method, so calls cannot mix their pages.
      keptLock = std::unique_lock(entry->callLock);
      if (!entry->kept && info.create) entry->kept = info.create();
      instance = entry->kept.get();
    } else {
      // In other modes each call has its own object, which goes when the call ends, so nothing
      // carries over to the next.
      if (info.create) own = info.create();
      instance = own.get();
    }
    if (!instance) throw std::runtime_error("类[" + info.className + "]不能创建");
    // Set for every call, because a kept object would otherwise run scripts in the page of an
    // earlier caller.
    instance->SetRunScript(runScript, runScriptData);
    // The registered name must also be the method's name in the class: "ShowForm" registered with
    // TavrinAppCefClass is found in the registry but fails here, as the method is "AppShowForm".
    const TAppCefMethod* method = info.FindMethod(funcName);
    if (!method || !method->invoke) {
      SetLastError("类[" + info.className + "]中未找到方法[" + funcName + "]，请检查！");
      return -1;
    }
    std::vector<TWebVariant> values;
    const int count = args ? args->Count() : 0;
    for (int i = 0; i < count; ++i) {
      auto v = args->GetItem(i);
      // A null item still takes its place as undefined, so later arguments keep their positions.
      values.push_back(v ? v->GetValue() : TWebVariant());
    }
    const TWebVariant answer = method->invoke(*instance, values);
    // Without a result object the method still runs and its answer is dropped.
    if (result) StoreResult(result, method->kind, answer);
    return 0;
  } catch (const std::exception& e) {
    SetLastError(e.what());
    WriteBrowsePluginLog(std::string("[TDefaultBrowsePlugin.DoInvokFunc]") + e.what());
  } catch (...) {
    SetLastError("unknown error");
    WriteBrowsePluginLog("[TDefaultBrowsePlugin.DoInvokFunc]unknown error");
  }
  return -1;
}

// Compares addresses without touching the object, so a pointer to a deleted plug-in may be asked
// about.
bool IsLiveBrowsePlugin(const IBrowsePlugin* plugin) {
  auto& l = Live();
  std::lock_guard g(l.lock);
  return l.live.count(plugin) > 0;
}

// Made on first use under the lock, so simultaneous callers share one object. After
// FreeBrowsePluginBase the next call makes a new one.
sorrel::Ref<IBrowsePlugin> DefaultBrowsePlugin() {
  auto& h = DefaultHolder();
  std::lock_guard g(h.lock);
  if (!h.plugin) h.plugin = sorrel::Ref<IBrowsePlugin>(new TDefaultBrowsePlugin);
  return h.plugin;
}

void FreeBrowsePluginBase() {
  // Moved out under the lock and released after it, so the plug-in's destructor does not run with
  // the holder locked. Others who hold a reference keep the object alive.
  sorrel::Ref<IBrowsePlugin> plugin;
  {
    auto& h = DefaultHolder();
    std::lock_guard g(h.lock);
    plugin = std::move(h.plugin);
  }
  plugin.Reset();
  // Takes over the entries and, being declared before the guard, destroys them after the unlock.
  // Registered classes stay.
  std::map<std::string, std::shared_ptr<TFuncEntry>> gone;
  auto& r = Functions();
  std::lock_guard g(r.lock);
  gone.swap(r.entries);
}

}  // namespace corvell
