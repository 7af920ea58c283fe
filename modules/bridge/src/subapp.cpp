/*
 * Brings the sub-application up inside its host process. InitSubAppSteps sets the order: the
 * application upgrade goes to the call pool, the service library is started, the database upgrade
 * runs only when that start succeeded, and the portal's process id is written last. The library
 * handle and the first answer live in two globals, so a started library is not started twice.
 * Through the platform host object the library calls back for paths, company data and portal
 * accounts.
 */
#include "bridge/subapp.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "baseservice/asynccalls.h"
#include "baseservice/runtime.h"
#include "brantle/datavo.h"
#include "brantle/portalaccounts.h"
#include "bridge/dbupgrade.h"
#include "declview/frame.h"
#include "sorrel/host.h"
#include "startup/corbelle.h"
#include "veyra/veyra.h"
#include "win/debugout.h"
#include "win/ini.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"

namespace bridge {
namespace {

// Set only after the factory export has been found. A failed load or a missing export leaves it
// null, so the next InitServiceLib tries again.
win::HMODULE g_serviceLib = nullptr;
// The answer of the call that started the library; later calls give it again.
bool g_serviceLibResult = false;

// Only '/' separates: "/opt/a/tool" gives "tool", a text without a slash comes back whole, and one
// that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole file name has to match, with or without ".exe"; the folder plays no part.
bool IsPortalFile(const std::string& path) {
  const std::string name = BaseName(path);
  return win::SameTextAscii(name, kPortalProgram) || win::SameTextAscii(name, std::string(kPortalProgram) + ".exe");
}

// The portal's values for the service library's platform manager, from the module helper.
class TVeyraPlatformHost final : public sorrel::IPlatformHost {
 public:
  // The out pointer is cleared before the id is checked, so a caller who is refused finds null and
  // not an old value.
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (iid != sorrel::IInterface::IID && iid != sorrel::IPlatformHost::IID) return sorrel::E_NOINTERFACE;
    *object = static_cast<sorrel::IPlatformHost*>(this);
    AddRef();
    return sorrel::S_OK;
  }
  // One instance per process, never freed: the service library may ask until it goes.
  int32_t AddRef() noexcept override { return 2; }
  // The counts are constants: Release never reports zero, and nothing here deletes the static
  // object.
  int32_t Release() noexcept override { return 1; }

  // In these getters the return value says whether the host knows the answer; on false the out
  // value keeps what it had.
  bool GetAreaCode(std::string& value) override { return Company("XZQHDM", value); }
  bool GetRunEnvCode(std::string&) override { return false; }
  bool GetCompanyNsrsbh(std::string& value) override { return Company("QYSBH", value); }
  bool GetCompanyName(std::string& value) override { return Company("QYMC", value); }
  bool GetPlatformPath(std::string& value) override { return Known(veyra::GetAppPath(), value); }
  // An empty code stands for this sub-application.
  bool GetSubAppPath(std::string_view code, std::string& value) override {
    return Known(veyra::GetSubAppPath(code.empty() ? std::string_view(kSubAppCode) : code), value);
  }
  bool GetSubAppVersion(std::string_view, std::string&) override { return false; }
  bool GetSubAppUserConfigFile(std::string_view, std::string&) override { return false; }
  bool GetProxyParams(sorrel::TProxySettings&) override { return false; }
  uint64_t GetMainWindow() override { return veyra::GetMainFrameHandle(); }
  // The portal's users and companies: its own list.
  bool GetPortalCompanyId(std::string_view key, int32_t& id) override {
    // True means that the host took the request. The outcome itself, good or bad, is in the out
    // parameter, here and in the account methods below.
    id = brantle::TPortalAccounts::Default().CompanyId(key);
    return true;
  }
  bool SetPortalCurCompany(int32_t id, int32_t, bool& done) override {
    done = brantle::TPortalAccounts::Default().SetCurrentCompany(id);
    return true;
  }
  bool FindPortalUser(std::string_view params, bool& found, int32_t& id) override {
    found = brantle::TPortalAccounts::Default().FindUser(params, id);
    return true;
  }
  bool AddPortalUser(std::string_view params, int32_t& result) override {
    result = brantle::TPortalAccounts::Default().AddUser(params);
    return true;
  }
  bool RegisterPortalCompany(std::string_view params, int32_t& result) override {
    result = brantle::TPortalAccounts::Default().RegisterCompany(params);
    return true;
  }
  bool RemovePortalCompany(std::string_view params, int32_t& result) override {
    result = brantle::TPortalAccounts::Default().RemoveCompany(params);
    return true;
  }
  bool ShowNetSetting(bool&) override { return false; }
  bool DecryptStoredText(std::string_view, bool&, std::string&) override { return false; }

 private:
  // An empty text counts as unknown, so it is never handed on as a value.
  static bool Known(std::string v, std::string& value) {
    if (v.empty()) return false;
    value = std::move(v);
    return true;
  }
  // The company record is fetched at each call and may be null; a null record and an empty field
  // both give false.
  static bool Company(const char* key, std::string& value) {
    const brantle::TDataVO* vo = veyra::GetCompanyInfoVO();
    return vo && Known(vo->getStringParameter(key), value);
  }
};

TVeyraPlatformHost g_platformHost;

}  // namespace

bool InitServiceLib() {
  static constexpr const char* kName = "InitServiceLib";
  declview::LogEnter(kName);
  bool result = false;
  // A stored false is repeated as well: a configuration that failed to load is not loaded again.
  if (g_serviceLib) {
    result = g_serviceLibResult;
  } else {
    win::HMODULE lib = win::LoadLibrary(win::ProgramDir() + kServiceLibFile);
    if (!lib) {
      win::OutputDebugString(std::string("[InitServiceLib]") + win::GetLastErrorText());
    } else {
      auto init = reinterpret_cast<sorrel::TInitServiceFactory>(win::GetProcAddress(lib, sorrel::InitServiceFactoryExport));
      // The library is given back and the global stays null, so this failure does not block a
      // later attempt.
      if (!init) {
        win::OutputDebugString(std::string("[InitServiceLib]") + win::GetLastErrorText());
        win::FreeLibrary(lib);
      } else {
        g_serviceLib = lib;
        // The export gets a writable buffer of a set size. The zero fill ends the code text, which
        // is copied without its terminator.
        std::vector<char> buffer(sorrel::InitServiceFactoryBufferSize, '\0');
        std::memcpy(buffer.data(), kSubAppCode, std::strlen(kSubAppCode));
        init(buffer.data());
        baseservice::Ref<sorrel::IServiceFactory> factory;
        baseservice::GetServiceFactory(factory);
        if (factory) {
          // The host is set before the configuration is loaded, so the library can already ask it
          // for values during the load.
          if (auto host = sorrel::QueryAs<sorrel::IServiceHost>(factory)) host->SetPlatformHost(&g_platformHost);
          result = factory->LoadServiceConfig(win::ProgramDir() + kServiceConfigFile, 0);
          // Runs whatever LoadServiceConfig answered; only that answer becomes the result.
          factory->SwitchSubApp(kSubAppCode);
        }
        g_serviceLibResult = result;
      }
    }
  }
  declview::LogLeave(kName);
  return result;
}

// Only forgets the handle and the answer. The library is not freed, and the next InitServiceLib
// goes through the whole start again.
void ResetServiceLibForTests() {
  g_serviceLib = nullptr;
  g_serviceLibResult = false;
}

// The own process is checked first, without a look at the process list. Otherwise the first match
// in list order wins, and 0 means no portal.
win::DWORD FindPortalPid() {
  const win::DWORD self = win::GetCurrentProcessId();
  if (IsPortalFile(win::ProgramPath())) return self;
  for (win::DWORD pid : win::ListProcessIds()) {
    const std::optional<std::string> exe = win::ProcessExePath(pid);
    // A process whose path cannot be read is passed over.
    if (exe && IsPortalFile(*exe)) return pid;
  }
  return 0;
}

void WritePortalPid() {
  try {
    const win::DWORD pid = FindPortalPid();
    // Without a portal the file is left as it is, with any pid from an earlier run.
    if (pid == 0) return;
    const std::string file = win::CommonRoot() + kPortalPidFile;
    win::WritePrivateProfileString("info", "pid", std::to_string(pid), file);
  } catch (...) {
  }
}

void CallUpgradeApp(corvell::TCorbelle* corbelle) {
  // This body runs on the call pool, so exceptions end here instead of leaving the pooled call.
  try {
    std::string buffer = "NeedDownLoadErrHint=0";
    corbelle->UpgradeApp(buffer);  // no export: nothing happens
  } catch (...) {
  }
}

void RunDBUpgrade() {
  std::string message;  // the upgrade logs its own failures; start-up goes on
  RunDBUpgrade(message, nullptr, 0);
}

bool InitSubAppSteps() {
  bool result = false;
  try {
    // The application upgrade on the module's call pool; the helper keeps the call.
    corvell::TCorbelle* corbelle = &corvell::GetCorbelle();
    // The lambda copies the pointer, not a reference to the local variable, because the call may
    // outlast this function.
    baseservice::GetAsyncCallsHelper().Run([corbelle] { CallUpgradeApp(corbelle); });
    result = InitServiceLib();
    if (result) RunDBUpgrade();
    // Written also when the service library did not start.
    WritePortalPid();
  } catch (const std::exception& e) {
    // The result keeps what it had at the throw: if the database upgrade throws after a good
    // library start, the answer is still true.
    declview::LogText(std::string("[InitSubApp]") + e.what());
  }
  return result;
}

}  // namespace bridge
