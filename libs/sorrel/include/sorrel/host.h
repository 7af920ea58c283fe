#pragma once
// What the host of the service library (the bridge module, tests) sets and does through
// the library's C++ side. The library "Sorrel.so" exports
//
//   extern "C" void InitServiceFactory(const char* buffer);
//
// (a zero-filled 4,096-byte buffer holding the sub-application code, such as "M7"): it
// creates the process's service factory once, registers the window class
// "TavrinSorrelClass" that leads modules to it, and records the code. The host then finds
// the factory as every module does and asks it for IServiceHost with QueryInterface.
#include <cstdint>
#include <string>
#include <string_view>

#include "sorrel/interfaces.h"

namespace sorrel {

inline constexpr const char* InitServiceFactoryExport = "InitServiceFactory";
using TInitServiceFactory = void (*)(const char* buffer);
inline constexpr size_t InitServiceFactoryBufferSize = 4096;

struct TProxySettings {
  bool useProxy = false;
  int32_t kind = 0;
  std::string server;
  int32_t port = 0;
  std::string user;
  std::string password;
};

// The values the platform manager answers, as the program that hosts the library knows
// them (the bridge installs the portal's). Asked on every call; each operation answers
// true with the value when the host has one, false to let the library answer (the values
// set through IServiceHost, then the settings of its [Config] section).
class IPlatformHost : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{74D26B32-F4D6-4ADC-91FE-BDA8F0A76A6D}");
  virtual bool GetAreaCode(std::string& value) = 0;
  virtual bool GetRunEnvCode(std::string& value) = 0;
  virtual bool GetCompanyNsrsbh(std::string& value) = 0;
  virtual bool GetCompanyName(std::string& value) = 0;
  virtual bool GetPlatformPath(std::string& value) = 0;
  virtual bool GetSubAppPath(std::string_view subAppCode, std::string& value) = 0;
  virtual bool GetSubAppVersion(std::string_view subAppCode, std::string& value) = 0;
  virtual bool GetSubAppUserConfigFile(std::string_view subAppCode, std::string& value) = 0;
  virtual bool GetProxyParams(TProxySettings& value) = 0;
  // The portal's main window (0 when the host has none: the window of class
  // "Tfrm_MainFrame" is looked for).
  virtual uint64_t GetMainWindow() = 0;

  // The portal's users and companies (IPlatformManager's operations of the same names).
  // Each answers false when the host has no such entry; otherwise true with the portal's
  // answer in the out values.
  virtual bool GetPortalCompanyId(std::string_view key, int32_t& id) = 0;
  virtual bool SetPortalCurCompany(int32_t id, int32_t flag, bool& done) = 0;
  virtual bool FindPortalUser(std::string_view params, bool& found, int32_t& id) = 0;
  virtual bool AddPortalUser(std::string_view params, int32_t& result) = 0;
  virtual bool RegisterPortalCompany(std::string_view params, int32_t& result) = 0;
  virtual bool RemovePortalCompany(std::string_view params, int32_t& result) = 0;
  virtual bool ShowNetSetting(bool& shown) = 0;
  virtual bool DecryptStoredText(std::string_view text, bool& done, std::string& plain) = 0;
};

class IServiceHost : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{956F4066-4D82-4902-8EAD-A3F5D0D22991}");

  // Loads a service module: opens the library (a Windows-style name such as
  // "Modules\Ashmeld.dll" is mapped as win::LoadLibrary does), checks that it has the five
  // protocol exports, then calls SetAppHandle_50F165E61988 (the handle set below),
  // SetServiceFactory_50F165E61988(0) and ServicesInit_50F165E61988 with
  // "SERVICEDLL=<its file name>;". A library loaded already is not started twice (true).
  // False with the reason in `error` when it cannot be loaded or is not a service module.
  virtual bool LoadServiceModule(std::string_view path, std::string& error) = 0;
  // Stops and frees every loaded module, last loaded first: first each module's
  // ServicesFinal_50F165E61988, then the factory lets go of its singletons (objects whose
  // code lies in those modules), then the libraries are closed. References into a module
  // held elsewhere must be dropped before. Every thread's database connections are
  // closed first; a thread that asks again later gets a new one.
  virtual void FreeServiceModules() = 0;
  // The application handle handed to modules as they are loaded (0 until set).
  virtual void SetAppHandle(uintptr_t handle) = 0;
  // Values the platform manager answers; "" forgets a value (the setting of the library's
  // [Config] section is answered again).
  virtual void SetSubAppPath(std::string_view subAppCode, std::string_view folder) = 0;
  virtual void SetSubAppVersion(std::string_view subAppCode, std::string_view version) = 0;
  virtual void SetAreaCode(std::string_view areaCode) = 0;
  virtual void SetProxyParams(const TProxySettings& settings) = 0;
  // Installs the host's values (the library keeps one reference; null removes it).
  virtual void SetPlatformHost(IPlatformHost* host) = 0;
};

}  // namespace sorrel
