#include "startup/corbelle.h"

#include <memory>

#include "startup/pathutil.h"
#include "startup/textbuffer.h"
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
  return ChangeHYxxProc(std::string(companyId).c_str(), std::string(industryCode).c_str(),
                        std::string(industryName).c_str());
}

bool TCorbelle::IsTavrinCloudEnable(std::string_view input, std::string& output) {
  std::string in(input);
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

}  // namespace corvell
