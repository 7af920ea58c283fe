#pragma once
// The service library's own classes.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "object.h"
#include "sorrel/host.h"
#include "sorrel/interfaces.h"
#include "sorrel/protocol.h"

namespace sorrel::impl {

// The library's own file, folder (with "/") and settings file "Sorrel.ini" beside it.
std::string LibraryFolder();
std::string ConfigFileName();
void* LibraryInstance();

class TServiceConfig final : public TInterfacedObject<IServiceConfig> {
 public:
  std::string ReadValue(std::string_view name, std::string_view defaultValue) override;
};

class TNamedClassList final : public TInterfacedObject<INamedClassList> {
 public:
  const ServiceClass* GetClass(int32_t index) override;
  void SetClass(int32_t index, const ServiceClass* serviceClass) override;
  int32_t Add(std::string_view key, const ServiceClass* serviceClass) override;
  int32_t IndexOf(std::string_view key) override;
  void Delete(int32_t index) override;

 private:
  size_t Checked(int32_t index) const;  // throws std::out_of_range
  std::mutex mutex_;
  std::vector<std::pair<std::string, const ServiceClass*>> items_;
};

class TSystemObjects final : public TInterfacedObject<ISystemObjects> {
 public:
  explicit TSystemObjects(Ref<INamedClassList> classList) : classList_(std::move(classList)) {}
  bool GetSystemObject(int32_t number, Ref<IInterface>& object) override;

 private:
  Ref<INamedClassList> classList_;
};

// Lines "yyyy-mm-dd hh:nn:ss.zzz [thread] KIND text" in "Log/Sorrel_yyyymmdd.log" under
// the installation; KIND is ENTER, LEAVE, LOG or ERROR; a non-empty source follows the
// text as " (source)". Texts are masked for secrets and kept on one line.
class TDebugger final : public TInterfacedObject<IDebugger> {
 public:
  explicit TDebugger(Ref<IServiceConfig> config) : config_(std::move(config)) {}
  ~TDebugger() override;
  bool IsActive() override;  // [Config] "DebugActive" = "1" (default "0")
  void EnterMethod(std::string_view name, std::string_view source) override;
  void LeaveMethod(std::string_view name, std::string_view source) override;
  void Log(std::string_view text, std::string_view source, int32_t level) override;
  void Error(std::string_view text, std::string_view source, int32_t level) override;
  void ErrorW(std::string_view text, std::string_view source, int32_t level) override;

  // Today's file.
  static std::string CurrentFileName();

 private:
  void Write(std::string_view kind, std::string_view text, std::string_view source) noexcept;
  Ref<IServiceConfig> config_;
};

// What the host sets; read by the platform manager.
struct THostState {
  std::mutex mutex;
  std::string subAppCode;
  std::map<std::string, std::string> subAppPaths;     // key: code in ASCII upper case
  std::map<std::string, std::string> subAppVersions;  // key: code in ASCII upper case
  std::string areaCode;
  TProxySettings proxy;
  uintptr_t appHandle = 0;
  Ref<IPlatformHost> platformHost;
};

class TServiceFactory final : public TInterfacedObject<IServiceFactory, IServiceHost> {
 public:
  TServiceFactory();

  // IServiceFactory
  void GetConfig(Ref<IServiceConfig>& reader) override;
  void GetSystemObjects(Ref<ISystemObjects>& objects) override;
  void GetDebugger(Ref<IDebugger>& debugger) override;
  void GetSingleton(const TGUID& iid, Ref<IInterface>& object) override;
  void GetNamedSingleton(const TGUID& iid, std::string_view name, Ref<IInterface>& object) override;
  void RegisterSingleton(const TGUID& iid, IInterface* object) override;
  void RegisterNamedSingleton(const TGUID& iid, std::string_view name, IInterface* object) override;
  bool CreateService(std::string_view key, const TGUID& iid, Ref<IInterface>& object) override;
  bool CreateNamedService(std::string_view key, const TGUID& iid, std::string_view name,
                          Ref<IInterface>& object) override;
  void LockSingleton(const TGUID& iid, std::string_view name) override;
  void UnlockSingleton(const TGUID& iid, std::string_view name) override;
  void SwitchSubApp(std::string_view subAppCode) override;
  bool LoadServiceConfig(std::string_view file, int32_t flag) override;

  // IServiceHost
  bool LoadServiceModule(std::string_view path, std::string& error) override;
  void FreeServiceModules() override;
  void SetAppHandle(uintptr_t handle) override;
  void SetSubAppPath(std::string_view subAppCode, std::string_view folder) override;
  void SetSubAppVersion(std::string_view subAppCode, std::string_view version) override;
  void SetAreaCode(std::string_view areaCode) override;
  void SetProxyParams(const TProxySettings& settings) override;
  void SetPlatformHost(IPlatformHost* host) override;

  THostState& Host() { return host_; }
  void SetSubAppCode(std::string_view code);

 private:
  struct TLoadedModule {
    void* handle = nullptr;
    std::string fileName;
    TServicesFinal servicesFinal = nullptr;
  };
  static std::string SingletonKey(const TGUID& iid, std::optional<std::string_view> name);
  void Lookup(const std::string& key, Ref<IInterface>& object);
  void Store(std::string key, IInterface* object);
  std::recursive_mutex& SingletonLock(const TGUID& iid, std::string_view name);
  bool Create(std::string_view key, const TGUID& iid, Ref<IInterface>& object);
  void ReportError(std::string_view method, std::string_view text) noexcept;

  Ref<TServiceConfig> config_;
  Ref<TNamedClassList> classList_;
  Ref<TSystemObjects> systemObjects_;
  Ref<TDebugger> debugger_;
  THostState host_;

  std::mutex singletonMutex_;
  std::map<std::string, Ref<IInterface>> singletons_;
  std::map<std::string, std::unique_ptr<std::recursive_mutex>> singletonLocks_;

  std::recursive_mutex moduleMutex_;  // loads and frees, one at a time
  std::vector<TLoadedModule> modules_;
};

// The process's factory (null before InitServiceFactory).
TServiceFactory* Factory();

// The calling thread's own connection of that name, opened on its first use (the file
// from brantle::DatabaseFileOf, the key from brantle::DatabaseKey) and released when the
// thread ends. False and the reason when no file is configured or it cannot be opened.
bool ThreadConnection(std::string_view name, Ref<IDBObject>& connection, std::string& error);
// Closes every thread's connections; a later ThreadConnection opens anew.
void CloseAllConnections();

// The classes the library itself registers in the class list.
extern const ServiceClass PlatformManagerClass;
extern const ServiceClass BaseFuncsClass;

}  // namespace sorrel::impl
