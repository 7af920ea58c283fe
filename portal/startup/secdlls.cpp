/*
 * Connects the portal to two shared libraries by looking up their exports by name and keeping the
 * addresses in slots. BindProcs lets TBaseDll bind first and then fills a table of slots;
 * ClearProcs runs the same table with a null handle to empty them. A call goes through its slot
 * only when that is set, and connection strings are looked up in a per-instance cache first. Each
 * accessor creates one instance on first use and returns that same object afterwards.
 */
#include "startup/secdlls.h"

#include <memory>
#include <utility>

#include "startup/corbelle.h"
#include "startup/pathutil.h"
#include "startup/textbuffer.h"
#include "win/paths.h"

namespace corvell {
namespace {

// Binds (or, for a null handle, clears) the named slots in order.
template <typename Slot>
void BindSlots(win::HMODULE handle, std::initializer_list<std::pair<Slot*, const char*>> slots) {
  // A null handle does not reach GetProcAddress; each listed slot becomes nullptr instead, which
  // is what lets ClearProcs reuse the tables.
  for (const auto& [slot, name] : slots)
    *slot = handle ? reinterpret_cast<Slot>(win::GetProcAddress(handle, name)) : nullptr;
}

}  // namespace

// ---- device and IO control library ----

void TZevoIODll::BindProcs(win::HMODULE handle) {
  TBaseDll::BindProcs(handle);
  BindSlots<void*>(handle, {{&ISRunAtQelvar, "ISRunAtQelvar"},
                            {&GetSubAppUserPath, "GetSubAppUserPath"},
                            {&GetUpdateRequestInfo, "GetUpdateRequestInfo"},
                            {&SupportXZB, "SupportXZB"},
                            {&ExistNsr, "ExistNsr"},
                            {&GetSubAppDBPathLst, "GetSubAppDBPathLst"},
                            {&GetAppDBLists, "GetAppDBLists"},
                            {&GetAppInfos, "GetAppInfos"},
                            {&GetZevoPortalSoftType, "GetZevoPortalSoftType"},
                            {&GetLoginToken, "GetLoginToken"},
                            {&OpenApp, "OpenApp"}});
  // Slot is deduced as one type per call, so the typed function pointer needs a call of its own
  // beside the void* table.
  BindSlots<TGetSubAppADOConStrProc>(handle, {{&GetSubAppADOConStrProc, "GetSubAppADOConStr"}});
}

void TZevoIODll::ClearProcs() {
  TBaseDll::ClearProcs();
  // Dispatches to BindProcs with no library, leaving the slots null; cache_ is not touched, so
  // strings already fetched can still be answered.
  BindProcs(nullptr);
}

bool TZevoIODll::GetSubAppADOConStr(std::string_view productCode, std::string_view argument, std::string& conStr) {
  const std::string key = std::string(productCode) + std::string(argument);
  // The cache is consulted before the slot, so a pair that succeeded once is answered even while
  // no export is bound.
  if (auto it = cache_.find(key); it != cache_.end()) {
    conStr = it->second;
    return true;
  }
  if (!GetSubAppADOConStrProc) return false;
  // The views need not end in a zero, but the export takes C strings; these copies supply the
  // terminator and outlive the call.
  const std::string code(productCode), arg(argument);
  std::string text;
  const bool ok = CallWithTextBuffer(text, kADOConStrBufferSize, [&](char** buffer) {
    return GetSubAppADOConStrProc(code.c_str(), arg.c_str(), buffer);
  });
  // Once the export has been called, conStr is overwritten even on failure, whereas a missing
  // export leaves it as it was. Only a success is cached, so a failed pair asks the library again
  // next time.
  conStr = text;
  if (ok) cache_[key] = text;
  return ok;
}

std::string ZevoIOLibraryPath(const std::string& moduleDir) { return moduleDir + "Modules/Portwick.so"; }

TZevoIODll& GetZevoIODll(std::string_view fileName) {
  // Kept to the end of the process: freed by the exit handlers, it would unload the
  // library after the platform layer's own state is gone.
  static TZevoIODll* const instance = TBaseDll::Create<TZevoIODll>(
      fileName.empty() ? ZevoIOLibraryPath(GetModuleDir()) : std::string(fileName)).release();
  return *instance;
}

// ---- security manager ----

void TWardelDll::BindProcs(win::HMODULE handle) {
  TBaseDll::BindProcs(handle);
  BindSlots<void*>(handle, {{&DownloadRevenueCert, "DownloadRevenueCert"},
                            {&GetSubAppCryptConfigFile, "GetSubAppCryptConfigFile"},
                            {&GetCryptConfigFileByCryptType, "GetCryptConfigFileByCryptType"},
                            {&GetSubAppCryptType, "GetSubAppCryptType"},
                            {&SetSubAppCryptType, "SetSubAppCryptType"},
                            {&IsCryptCommon, "IsCryptCommon"},
                            {&GetCryptType, "GetCryptType"},
                            {&SetCryptType, "SetCryptType"},
                            {&DeleteUserCAFile, "DeleteUserCAFile"},
                            {&TransCert, "TransCert"},
                            {&RefreshConfig, "RefreshConfig"},
                            {&GetSubAppListByCryptType, "GetSubAppListByCryptType"},
                            {&AutoSetCryptType, "AutoSetCryptType"}});
  BindSlots<TInitCurCompanyCryptTypeProc>(handle, {{&InitCurCompanyCryptTypeProc, "InitCurCompanyCryptType"}});
}

void TWardelDll::ClearProcs() {
  TBaseDll::ClearProcs();
  BindProcs(nullptr);
}

void TWardelDll::InitCurCompanyCryptType() {
  if (InitCurCompanyCryptTypeProc) InitCurCompanyCryptTypeProc();
}

std::string WardelLibraryPath(const std::string& programDir) {
  return PortalModulesLibraryPath(programDir, "Wardel.so");
}

TWardelDll& GetWardelDll() {
  // Kept to the end of the process: freed by the exit handlers, it would unload the
  // library after the platform layer's own state is gone.
  static TWardelDll* const instance = TBaseDll::Create<TWardelDll>(WardelLibraryPath(GetExeDir())).release();
  return *instance;
}

}  // namespace corvell
