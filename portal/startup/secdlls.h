#pragma once
// The device and IO control library "Modules/Portwick.so" (the portal asks it for the
// connection string of a sub-application's database) and the security manager (the crypt
// type of the current company), which lives in "Modules/Quillon.so" when present, else in
// "Modules/Wardel.so". Every export is bound by name; a missing library or export leaves
// its slot empty and a call through it does nothing and reports failure. Main thread only.
#include <map>
#include <string>
#include <string_view>

#include "startup/basedll.h"

extern "C" {
// "GetSubAppADOConStr": product code, second argument, the 204,800-byte buffer for the
// zero-terminated connection string.
using TGetSubAppADOConStrProc = bool (*)(const char* productCode, const char* argument, char** buffer);
// "InitCurCompanyCryptType": sets the crypt type of the core library's current company.
using TInitCurCompanyCryptTypeProc = void (*)();
}

namespace corvell {

inline constexpr std::size_t kADOConStrBufferSize = 204800;

class TZevoIODll : public TBaseDll {
 public:
  explicit TZevoIODll(std::string fileName) : TBaseDll(std::move(fileName)) {}
  ~TZevoIODll() override = default;

  // The connection string of (product code, argument). Answers the library's result; a
  // success is kept for that product code + argument and answered without calling again.
  bool GetSubAppADOConStr(std::string_view productCode, std::string_view argument, std::string& conStr);

  // The export slots in the library's order; only GetSubAppADOConStr is called.
  void* ISRunAtQelvar = nullptr;
  void* GetSubAppUserPath = nullptr;
  TGetSubAppADOConStrProc GetSubAppADOConStrProc = nullptr;
  void* GetUpdateRequestInfo = nullptr;
  void* SupportXZB = nullptr;
  void* ExistNsr = nullptr;
  void* GetSubAppDBPathLst = nullptr;
  void* GetAppDBLists = nullptr;
  void* GetAppInfos = nullptr;
  void* GetZevoPortalSoftType = nullptr;
  void* GetLoginToken = nullptr;
  void* OpenApp = nullptr;

 protected:
  void BindProcs(win::HMODULE handle) override;
  void ClearProcs() override;

 private:
  std::map<std::string, std::string> cache_;  // product code + argument -> connection string
};

class TWardelDll : public TBaseDll {
 public:
  explicit TWardelDll(std::string fileName) : TBaseDll(std::move(fileName)) {}
  ~TWardelDll() override = default;

  // "InitCurCompanyCryptType"; nothing without the export.
  void InitCurCompanyCryptType();

  // The export slots in the library's order; only InitCurCompanyCryptType is called.
  void* DownloadRevenueCert = nullptr;
  void* GetSubAppCryptConfigFile = nullptr;
  void* GetCryptConfigFileByCryptType = nullptr;
  void* GetSubAppCryptType = nullptr;
  void* SetSubAppCryptType = nullptr;
  void* IsCryptCommon = nullptr;
  void* GetCryptType = nullptr;
  void* SetCryptType = nullptr;
  void* DeleteUserCAFile = nullptr;
  void* TransCert = nullptr;
  void* RefreshConfig = nullptr;
  void* GetSubAppListByCryptType = nullptr;
  TInitCurCompanyCryptTypeProc InitCurCompanyCryptTypeProc = nullptr;
  void* AutoSetCryptType = nullptr;

 protected:
  void BindProcs(win::HMODULE handle) override;
  void ClearProcs() override;
};

// Library files below a folder ending in "/".
std::string ZevoIOLibraryPath(const std::string& moduleDir);
std::string WardelLibraryPath(const std::string& programDir);

// The shared instances, created on first use. The device library's path counts only when
// the instance is created; empty: the running module's folder + "Modules/Portwick.so".
TZevoIODll& GetZevoIODll(std::string_view fileName = {});
TWardelDll& GetWardelDll();

}  // namespace corvell
