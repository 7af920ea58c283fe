/*
 * Reaches the company-manager library in two ways: through a TCorbelle that holds four plain
 * exports as function pointers, and through a reference-counted service object handed out by one
 * further export. BindProcs and ClearProcs fill and empty the pointers, and the call methods test
 * them before use, so a library lacking an export still answers with a fixed value. GetCorbelle
 * keeps one TCorbelle for the whole process. GetCorbelleService loads Quillon by itself, without
 * the Corbelle fallback, and shares one cached reference among its callers.
 */
#include "startup/corbelle.h"

#include <memory>

#include "brantle/log.h"
#include "startup/pathutil.h"
#include "startup/textbuffer.h"
#include "win/errors.h"
#include "win/library.h"
#include "win/paths.h"

namespace corvell {

void TCorbelle::BindProcs(win::HMODULE handle) {
  TBaseDll::BindProcs(handle);
  if (!handle) return;
  ChangeHYxxProc = reinterpret_cast<TChangeHYxxProc>(win::GetProcAddress(handle, "ChangeHYxx"));
  IsTavrinCloudEnableProc =
      reinterpret_cast<TIsTavrinCloudEnableProc>(win::GetProcAddress(handle, "IsTavrinCloudEnable"));
  UpgradeAppProc = reinterpret_cast<TUpgradeAppProc>(win::GetProcAddress(handle, "UpgradeApp"));
  CheckIndivSubAppUpgradeProc =
      reinterpret_cast<TCheckIndivSubAppUpgradeProc>(win::GetProcAddress(handle, "CheckIndivSubAppUpgrade"));
}

void TCorbelle::ClearProcs() {
  TBaseDll::ClearProcs();
  ChangeHYxxProc = nullptr;
  IsTavrinCloudEnableProc = nullptr;
  UpgradeAppProc = nullptr;
  CheckIndivSubAppUpgradeProc = nullptr;
}

int TCorbelle::ChangeIndustry(std::string_view companyId, std::string_view industryCode,
                              std::string_view industryName) {
  if (!ChangeHYxxProc) return -1;
  // A string_view need not end in a zero byte, so each argument is copied into a string; the
  // temporaries live until the call has returned.
  return ChangeHYxxProc(std::string(companyId).c_str(), std::string(industryCode).c_str(),
                        std::string(industryName).c_str());
}

bool TCorbelle::IsTavrinCloudEnable(std::string_view input, std::string& output) {
  std::string in(input);
  // The library writes at most into the private copy `in`, so the caller's input stays as it was,
  // while `output` feeds the inner buffer and receives its text.
  return CallWithTextBuffer(in, kCloudInputBufferSize, [&](char** inBuffer) {
    return CallWithTextBuffer(output, kCloudOutputBufferSize, [&](char** outBuffer) {
      return IsTavrinCloudEnableProc ? IsTavrinCloudEnableProc(*inBuffer, outBuffer) : false;
    });
  });
}

int TCorbelle::UpgradeApp(std::string& buffer) {
  if (!UpgradeAppProc) return -1;
  return CallWithTextBuffer(buffer, kUpgradeAppBufferSize, [&](char** b) { return UpgradeAppProc(b); });
}

bool TCorbelle::CheckIndivSubAppUpgrade(std::string& text) {
  return CallWithTextBuffer(text, kSubAppUpgradeBufferSize, [&](char** b) {
    return CheckIndivSubAppUpgradeProc ? CheckIndivSubAppUpgradeProc(b) : false;
  });
}

std::string PortalModulesLibraryPath(const std::string& programDir, std::string_view fallback) {
  const std::string quillon = programDir + "Modules/Quillon.so";
  // Only Quillon is tested for existence. The fallback path is returned untested, so a missing
  // fallback shows up when the library is loaded.
  return win::FileExists(quillon) ? quillon : programDir + "Modules/" + std::string(fallback);
}

std::string CorbelleLibraryPath(const std::string& programDir) {
  return PortalModulesLibraryPath(programDir, "Corbelle.so");
}

TCorbelle& GetCorbelle() {
  // Kept to the end of the process: freed by the exit handlers, it would unload the
  // library after the platform layer's own state is gone.
  static TCorbelle* const instance = TBaseDll::Create<TCorbelle>(CorbelleLibraryPath(GetExeDir())).release();
  return *instance;
}

namespace {

// The cached service, released when the process ends (the library is never unloaded).
sorrel::Ref<ICompanyInterface>& CachedCompanyService() {
  static sorrel::Ref<ICompanyInterface> service;
  return service;
}

}  // namespace

bool GetCorbelleService(sorrel::Ref<ICompanyInterface>& service) { return GetCorbelleService(GetExeDir(), service); }

bool GetCorbelleService(const std::string& programDir, sorrel::Ref<ICompanyInterface>& service) {
  static constexpr const char* kExport = "NewCorbelleService";
  sorrel::Ref<ICompanyInterface>& cached = CachedCompanyService();
  // A failed attempt is not remembered, so the next call runs the whole sequence and logs again.
  // Once a service is cached, programDir is no longer looked at.
  if (!cached) {
    const std::string file = programDir + "Modules/Quillon.so";
    if (!win::FileExists(file)) {
      brantle::WriteLog("文件[" + file + "]未找到，加载DLL 失败");
    } else if (win::HMODULE lib = win::LoadLibrary(file); !lib) {
      brantle::WriteLog("装载DLL[" + file + "] 出现异常，请检查，LastErr:" + std::to_string(win::GetLastError()));
    } else if (auto proc = reinterpret_cast<TNewCorbelleServiceProc>(win::GetProcAddress(lib, kExport)); !proc) {
      brantle::WriteLog("DLL[" + file + "] 未找到相关的导出方法[" + kExport + "]");
    } else {
      ICompanyInterface* made = nullptr;
      try {
        proc(&made);
      } catch (...) {
        made = nullptr;
      }
      // Adopt takes over the reference the export already holds for the caller; counting another
      // would keep the service from ever being released.
      cached = sorrel::Ref<ICompanyInterface>::Adopt(made);
      if (!cached) brantle::WriteLog("调用 DLL[" + file + "] 导出方法[" + kExport + "]，返回值为 Nil,请检查。");
    }
  }
  service = cached;
  return static_cast<bool>(service);
}

// Drops the cache's own reference only; callers keep theirs, and the next GetCorbelleService asks
// the export again.
void ReleaseCorbelleService() { CachedCompanyService().Reset(); }

}  // namespace corvell
