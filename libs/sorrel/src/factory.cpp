/*
 * Keeps the service registry of the process: it creates services by key, holds shared singletons,
 * and loads and unloads the modules that supply further services. A request goes from the class
 * list to a class's create function and then through QueryInterface to the caller. Singletons live
 * in a map of their own and get there through the Register methods, not through creation. The
 * host's settings are stored under host_.mutex and read back by the platform manager. Locks are
 * held briefly, and references are dropped after the lock is left, because a release can run
 * foreign code that calls back into the factory.
 */
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include <pugixml.hpp>

#include "sorrel_impl.h"
#include "brantle/xmldoc.h"
#include "uiservice.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/bstr.h"
#include "win/ini.h"
#include "win/library.h"
#include "win/text.h"

namespace sorrel::impl {

// ---- Settings ----
std::string TServiceConfig::ReadValue(std::string_view name, std::string_view defaultValue) {
  // Reads the [Config] section of the ini file beside the library itself, so the process's working
  // directory plays no part unless the library's folder cannot be determined.
  return win::GetPrivateProfileString("Config", name, defaultValue, ConfigFileName());
}

// ---- Class list ----
size_t TNamedClassList::Checked(int32_t index) const {
  // Callers hold mutex_ already, since items_ is read here and the mutex is not recursive. With
  // three entries 0 to 2 pass, while -1 and 3 throw std::out_of_range.
  if (index < 0 || static_cast<size_t>(index) >= items_.size())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return static_cast<size_t>(index);
}

const ServiceClass* TNamedClassList::GetClass(int32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_[Checked(index)].second;
}

// The list keeps the bare pointer and does not own the class, so the ServiceClass must outlive its
// entry. Null can be stored; Create then reports that the key has no class to create from.
void TNamedClassList::SetClass(int32_t index, const ServiceClass* serviceClass) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_[Checked(index)].second = serviceClass;
}

int32_t TNamedClassList::Add(std::string_view key, const ServiceClass* serviceClass) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Duplicate keys are not refused. IndexOf searches from the front, so the earliest entry for a
  // key wins until it is deleted.
  items_.emplace_back(std::string(key), serviceClass);
  return static_cast<int32_t>(items_.size() - 1);
}

int32_t TNamedClassList::IndexOf(std::string_view key) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < items_.size(); ++i)
    if (win::SameTextAscii(items_[i].first, key)) return static_cast<int32_t>(i);
  return -1;
}

void TNamedClassList::Delete(int32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Later entries move down by one: after deleting index 1 of three, the former index 2 answers to
  // 1. An index kept from before a Delete may therefore name another class.
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Checked(index)));
}

// ---- System objects ----
bool TSystemObjects::GetSystemObject(int32_t number, Ref<IInterface>& object) {
  // Cleared first, so a caller that ignores the false answer is not left with an object from an
  // earlier call.
  object.Reset();
  if (number != SystemObjectClassList) return false;
  object = classList_;
  return true;
}

// ---- Factory ----
TServiceFactory::TServiceFactory()
    : config_(MakeRef<TServiceConfig>()),
      classList_(MakeRef<TNamedClassList>()),
      systemObjects_(MakeRef<TSystemObjects>(classList_)),
      debugger_(MakeRef<TDebugger>(config_)) {
  // The initializers above pass config_ and classList_ on to other members. Members are built in
  // declaration order, so these two must be declared before systemObjects_ and debugger_. The
  // built-in services are listed under the text of their interface identifiers, the key a caller
  // gives to CreateService.
  classList_->Add(GUIDToString(IPlatformManager::IID), &PlatformManagerClass);
  classList_->Add(GUIDToString(IBaseFuncs::IID), &BaseFuncsClass);
  classList_->Add(GUIDToString(IUIService::IID), &UIServiceClass);
}

void TServiceFactory::GetConfig(Ref<IServiceConfig>& reader) { reader = config_; }
void TServiceFactory::GetSystemObjects(Ref<ISystemObjects>& objects) { objects = systemObjects_; }
void TServiceFactory::GetDebugger(Ref<IDebugger>& debugger) { debugger = debugger_; }

// An absent name and an empty one give different keys: the first is the identifier's text alone,
// the second has a line feed after it. A name "main" gives the identifier, the line feed and
// "main".
std::string TServiceFactory::SingletonKey(const TGUID& iid, std::optional<std::string_view> name) {
  std::string key = GUIDToString(iid);
  if (name) {
    key += '\n';  // cannot occur in an identifier's text, so the two kinds never meet
    key += *name;
  }
  return key;
}

void TServiceFactory::Lookup(const std::string& key, Ref<IInterface>& object) {
  object.Reset();  // outside the lock: a release may call back here
  Ref<IInterface> found;
  {
    std::lock_guard<std::mutex> lock(singletonMutex_);
    auto it = singletons_.find(key);
    // The copy takes its own reference while the lock is held, so another thread that replaces or
    // removes the entry cannot destroy the object before the caller has it.
    if (it != singletons_.end()) found = it->second;
  }
  object = std::move(found);
}

void TServiceFactory::Store(std::string key, IInterface* object) {
  Ref<IInterface> old;  // released after the lock is left: its release may call back here
  // Declared after old on purpose: locals are destroyed in reverse order, so the mutex is unlocked
  // before old lets go of its object.
  std::lock_guard<std::mutex> lock(singletonMutex_);
  auto it = singletons_.find(key);
  // A null object unregisters the key; if nothing is registered there, the call does nothing.
  if (!object) {
    if (it != singletons_.end()) {
      old = std::move(it->second);
      singletons_.erase(it);
    }
  } else if (it != singletons_.end()) {
    old = std::exchange(it->second, Ref<IInterface>(object));
  } else {
    singletons_.emplace(std::move(key), Ref<IInterface>(object));
  }
}

void TServiceFactory::GetSingleton(const TGUID& iid, Ref<IInterface>& object) {
  Lookup(SingletonKey(iid, std::nullopt), object);
}

void TServiceFactory::GetNamedSingleton(const TGUID& iid, std::string_view name, Ref<IInterface>& object) {
  Lookup(SingletonKey(iid, name), object);
}

void TServiceFactory::RegisterSingleton(const TGUID& iid, IInterface* object) {
  Store(SingletonKey(iid, std::nullopt), object);
}

void TServiceFactory::RegisterNamedSingleton(const TGUID& iid, std::string_view name, IInterface* object) {
  Store(SingletonKey(iid, name), object);
}

// Building the message can itself throw, and this also runs inside catch handlers, so a failure to
// log is swallowed rather than ending the process through noexcept.
void TServiceFactory::ReportError(std::string_view method, std::string_view text) noexcept {
  try {
    debugger_->Error("[TServiceFactory." + std::string(method) + "]异常：" + std::string(text), {}, 0);
  } catch (...) {
  }
}

bool TServiceFactory::Create(std::string_view key, const TGUID& iid, Ref<IInterface>& object) {
  object.Reset();
  const int32_t index = classList_->IndexOf(key);
  if (index < 0) {
    ReportError("CreateService", std::string(key) + "服务不存在或尚未注册！");
    return false;
  }
  const ServiceClass* cls = classList_->GetClass(index);
  if (!cls || !cls->create) {
    ReportError("CreateService", std::string(key) + "没有可创建对象的类");
    return false;
  }
  // create() hands over a reference it already counted, so Adopt takes it without adding another.
  Ref<IInterface> made = Ref<IInterface>::Adopt(cls->create());
  const std::string className = cls->className ? cls->className : "";
  if (!made) {
    ReportError("CreateService", "类" + className + "创建对象失败");
    return false;
  }
  void* p = nullptr;
  // QueryInterface adds a reference for the pointer it returns, and object adopts that one below.
  // made drops the first reference on return, so the caller ends up as the only holder; when the
  // interface is not supported, the new object is released here.
  if (made->QueryInterface(iid, &p) != S_OK || !p) {
    ReportError("CreateService", "类" + className + "不支持接口" + GUIDToString(iid));
    return false;
  }
  object = Ref<IInterface>::Adopt(static_cast<IInterface*>(p));
  return true;
}

bool TServiceFactory::CreateService(std::string_view key, const TGUID& iid, Ref<IInterface>& object) {
  return Create(key, iid, object);
}

bool TServiceFactory::CreateNamedService(std::string_view key, const TGUID& iid, std::string_view name,
                                         Ref<IInterface>& object) {
  (void)name;  // a named instance is an instance like any other until it is registered
  return Create(key, iid, object);
}

// Finds or makes the mutex for a key. singletonMutex_ is held only for that search, so waiting for
// one singleton's lock does not block lookups. An empty name shares the lock of the unnamed
// singleton.
std::recursive_mutex& TServiceFactory::SingletonLock(const TGUID& iid, std::string_view name) {
  std::lock_guard<std::mutex> lock(singletonMutex_);
  auto& slot = singletonLocks_[SingletonKey(iid, name.empty() ? std::nullopt : std::optional(name))];
  if (!slot) slot = std::make_unique<std::recursive_mutex>();
  return *slot;  // never removed, so the reference stays valid
}

void TServiceFactory::LockSingleton(const TGUID& iid, std::string_view name) {
  // The lock is a convention between callers: Lookup and Store do not take it. It lets one thread
  // check for a singleton, create it and register it without a second thread doing the same. The
  // mutex is recursive, so each lock needs its own unlock on the same thread.
  SingletonLock(iid, name).lock();
}

void TServiceFactory::UnlockSingleton(const TGUID& iid, std::string_view name) {
  SingletonLock(iid, name).unlock();
}

// ---- Host side ----
void TServiceFactory::SetSubAppCode(std::string_view code) {
  std::lock_guard<std::mutex> lock(host_.mutex);
  host_.subAppCode = code;
}

void TServiceFactory::SwitchSubApp(std::string_view subAppCode) { SetSubAppCode(subAppCode); }

namespace {

namespace fs = std::filesystem;

// Why a module path of the configuration is refused ("" when it is acceptable in form).
std::string RefusedForm(std::string_view path) {
  if (path.empty()) return "路径为空";
  // Refuses "/x", "\x" and drive forms such as "C:x". Both separators are checked because entries
  // may be written the Windows way.
  if (path.front() == '/' || path.front() == '\\' || (path.size() >= 2 && path[1] == ':'))
    return "不允许绝对路径";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    // Compares whole segments: "a/../b" is refused, while a name such as "a..b" passes.
    if (path.substr(start, end - start) == "..") return "不允许包含..";
    start = end + 1;
  }
  return {};
}

// True when `file` lies inside `folder` once every symbolic link of both is followed.
bool LiesInside(const std::string& file, const std::string& folder) {
  std::error_code ec;
  // weakly_canonical resolves the part of the path that exists and normalizes the rest, so a file
  // that does not exist yet can still be judged. An error counts as not inside.
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  if (ec || root.empty()) return false;
  const fs::path target = fs::weakly_canonical(fs::path(file), ec);
  if (ec) return false;
  auto r = root.begin();
  auto t = target.begin();
  for (; r != root.end(); ++r, ++t) {
    if (r->empty()) continue;  // a trailing separator of the folder
    // Compares component by component, so "/opt/app2/x" is not taken to lie in "/opt/app", as a
    // plain text prefix would suggest.
    if (t == target.end() || *r != *t) return false;
  }
  return true;
}

}  // namespace

// Loads the modules in document order. A refused or failing entry is logged and the rest still
// load, so false can mean that some modules are running. A ServiceConfig node without Module
// entries gives true.
bool TServiceFactory::LoadServiceConfig(std::string_view file, int32_t flag) {
  (void)flag;
  const std::string method = "LoadServiceConfig";
  try {
    const std::string configFile = win::NativePath(file);
    std::optional<std::string> text;
    if (!configFile.empty()) text = win::ReadFileBytes(configFile);
    if (!text) {
      ReportError(method, "无法读取服务配置文件" + std::string(file));
      return false;
    }
    std::unique_ptr<pugi::xml_document> doc;
    try {
      doc = brantle::LoadXmlDocumentFromXML(*text);
    } catch (const std::exception& e) {
      ReportError(method, "服务配置文件" + configFile + "格式错误：" + e.what());
      return false;
    }
    const pugi::xml_node root = doc->child("ServiceConfig");
    if (!root) {
      ReportError(method, "服务配置文件" + configFile + "缺少ServiceConfig节点");
      return false;
    }
    const std::string folder = fs::path(configFile).parent_path().string() + "/";
    const std::string installDir = win::InstallDir();
    bool all = true;
    for (const pugi::xml_node module : root.children("Module")) {
      const std::string entry = module.attribute("file").as_string();
      if (const std::string why = RefusedForm(entry); !why.empty()) {
        ReportError(method, "服务模块" + entry + "被拒绝：" + why);
        all = false;
        continue;
      }
      // The entry is relative to the configuration file's folder but must end up inside the
      // installation folder. The check below uses the final library name, the same string that is
      // then loaded.
      const std::string library = win::LibraryFileName(win::NativePath(entry, folder));
      if (!LiesInside(library, installDir)) {
        ReportError(method, "服务模块" + entry + "被拒绝：不在安装目录内");
        all = false;
        continue;
      }
      std::string error;
      if (!LoadServiceModule(library, error)) {
        ReportError(method, "加载服务模块" + entry + "失败：" + error);
        all = false;
      }
    }
    return all;
  } catch (const std::exception& e) {
    ReportError(method, e.what());
  } catch (...) {
    ReportError(method, "unknown failure");
  }
  return false;
}

void TServiceFactory::SetAppHandle(uintptr_t handle) {
  std::lock_guard<std::mutex> lock(host_.mutex);
  host_.appHandle = handle;
}

namespace {
// Callers hold host_.mutex. Codes are stored in upper case, so "ab" and "AB" share an entry. An
// empty value removes it, after which the platform manager falls back to the ini setting.
void SetOrForget(std::map<std::string, std::string>& map, std::string_view code, std::string_view value) {
  const std::string key = win::AsciiUpper(code);
  if (value.empty())
    map.erase(key);
  else
    map[key] = value;
}
}  // namespace

void TServiceFactory::SetSubAppPath(std::string_view subAppCode, std::string_view folder) {
  std::lock_guard<std::mutex> lock(host_.mutex);
  SetOrForget(host_.subAppPaths, subAppCode, folder);
}

void TServiceFactory::SetSubAppVersion(std::string_view subAppCode, std::string_view version) {
  std::lock_guard<std::mutex> lock(host_.mutex);
  SetOrForget(host_.subAppVersions, subAppCode, version);
}

void TServiceFactory::SetAreaCode(std::string_view areaCode) {
  std::lock_guard<std::mutex> lock(host_.mutex);
  host_.areaCode = areaCode;
}

void TServiceFactory::SetProxyParams(const TProxySettings& settings) {
  std::lock_guard<std::mutex> lock(host_.mutex);
  host_.proxy = settings;
}

void TServiceFactory::SetPlatformHost(IPlatformHost* host) {
  Ref<IPlatformHost> old;  // released outside the lock: its release may call back here
  std::lock_guard<std::mutex> lock(host_.mutex);
  old = std::exchange(host_.platformHost, Ref<IPlatformHost>(host));
}

bool TServiceFactory::LoadServiceModule(std::string_view path, std::string& error) {
  error.clear();
  try {
    // Held while the module's init runs; being recursive, it lets init load another module on the
    // same thread.
    std::lock_guard<std::recursive_mutex> lock(moduleMutex_);
    void* handle = win::LoadLibrary(path);
    if (!handle) {
      error = win::GetLastErrorText();
      return false;
    }
    for (const TLoadedModule& m : modules_) {
      // Compares handles, not paths, so two spellings of the same library count as one module.
      if (m.handle == handle) {  // started already; drop the extra opening
        win::FreeLibrary(handle);
        return true;
      }
    }
    auto init = reinterpret_cast<TServicesInit>(win::GetProcAddress(handle, ServicesInitExport));
    auto setApp = reinterpret_cast<TSetAppHandle>(win::GetProcAddress(handle, SetAppHandleExport));
    auto setFactory =
        reinterpret_cast<TSetServiceFactory>(win::GetProcAddress(handle, SetServiceFactoryExport));
    auto getClass = reinterpret_cast<TGetServiceClass>(win::GetProcAddress(handle, GetServiceClassExport));
    auto final = reinterpret_cast<TServicesFinal>(win::GetProcAddress(handle, ServicesFinalExport));
    if (!init || !setApp || !setFactory || !getClass || !final) {
      error = std::string(path) + " is not a service module: " + win::GetLastErrorText();
      win::FreeLibrary(handle);
      return false;
    }
    std::string fileName = win::GetModuleFileName(handle);
    if (fileName.empty()) fileName = win::LibraryFileName(path);
    uintptr_t appHandle;
    {
      // The handle is copied and the lock left before setApp runs, since module code that called a
      // host setter under this non-recursive mutex would deadlock.
      std::lock_guard<std::mutex> hostLock(host_.mutex);
      appHandle = host_.appHandle;
    }
    // Recorded before the module's code runs, so a nested load of the same library from init stops
    // at the handle check instead of starting it twice.
    modules_.push_back(TLoadedModule{handle, fileName, final});
    setApp(appHandle);
    setFactory(0);
    const std::string params = "SERVICEDLL=" + fileName + ";";
    // The text, for example "SERVICEDLL=/opt/app/libx.so;", belongs to this call; the pointer is
    // valid only until init returns.
    init(params.c_str());
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure";
  }
  return false;
}

void TServiceFactory::FreeServiceModules() {
  std::vector<TLoadedModule> modules;
  {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex_);
    // Taking the list out leaves modules_ empty, so a repeated call finds no module to finish, and
    // moduleMutex_ is free while the final steps run.
    modules.swap(modules_);
  }
  // Last loaded, first finished, so a module can still use those loaded before it.
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) it->servicesFinal();
  // The singletons may be objects of these modules: let go of them while their code is
  // still loaded. Their releases run outside the lock, as they may call back.
  std::map<std::string, Ref<IInterface>> singletons;
  {
    std::lock_guard<std::mutex> lock(singletonMutex_);
    singletons.swap(singletons_);
  }
  singletons.clear();
  // Connections close only now: a module's final step waits for its running jobs, which
  // must still be able to store what they fetched.
  CloseAllConnections();
  // Unloading comes last: releasing the singletons and closing the connections may still run code
  // that lies in these libraries.
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) win::FreeLibrary(it->handle);
}

}  // namespace sorrel::impl
