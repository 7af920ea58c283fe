#pragma once
// The company-manager library: "Modules/Quillon.so" (the portal-modules library) when
// present, else "Modules/Corbelle.so", both in the program folder and with the same
// exports. The portal uses four of them; an export the library lacks stays unset and the
// operation answers without calling it. Main thread only; exceptions of the library reach
// the caller.
#include <cstddef>
#include <string>
#include <string_view>

#include "sorrel/intf.h"
#include "startup/basedll.h"

extern "C" {
// "ChangeHYxx": company id, industry code, industry name; 0 = accepted.
using TChangeHYxxProc = int (*)(const char* companyId, const char* industryCode, const char* industryName);
// "IsTavrinCloudEnable": the input text (1,024-byte buffer) and the output buffer (10,240).
using TIsTavrinCloudEnableProc = bool (*)(char* input, char** output);
// "UpgradeApp": the text buffer (10,240 bytes).
using TUpgradeAppProc = int (*)(char** buffer);
// "CheckIndivSubAppUpgrade": the text buffer (10,250 bytes).
using TCheckIndivSubAppUpgradeProc = bool (*)(char** buffer);
}

namespace corvell {

// The company-manager service of the portal-modules library: what the signed-in account has.
class ICompanyInterface : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{3E0C6B9A-5D21-4F7E-9A48-1C7B2E6F0D53}");
  // The account's mobile number; false when the library knows none.
  virtual bool GetMobileNumber(std::string& mobile) = 0;
  // How many companies the account has (0 when none or unknown).
  virtual int32_t GetCompanyCount() = 0;
  // The current company's industry code; false when the library knows none.
  virtual bool GetCompanyIndustryCode(std::string& code) = 0;

 protected:
  ~ICompanyInterface() = default;
};

}  // namespace corvell

extern "C" {
// "NewCorbelleService": the service with one reference held for the caller, or nullptr.
using TNewCorbelleServiceProc = void (*)(corvell::ICompanyInterface** service);
}

namespace corvell {

inline constexpr std::size_t kCloudInputBufferSize = 1024;
inline constexpr std::size_t kCloudOutputBufferSize = 10240;
inline constexpr std::size_t kUpgradeAppBufferSize = 10240;
inline constexpr std::size_t kSubAppUpgradeBufferSize = 10250;

class TCorbelle : public TBaseDll {
 public:
  explicit TCorbelle(std::string fileName) : TBaseDll(std::move(fileName)) {}
  ~TCorbelle() override = default;

  // "ChangeHYxx"; -1 without the export.
  int ChangeIndustry(std::string_view companyId, std::string_view industryCode, std::string_view industryName);
  // "IsTavrinCloudEnable" with the input cut to 1,023 bytes; `output` goes in (cut to
  // 10,239 bytes) and comes back. False without the export.
  bool IsTavrinCloudEnable(std::string_view input, std::string& output);
  // "UpgradeApp" with the text in a 10,240-byte buffer; -1 without the export.
  int UpgradeApp(std::string& buffer);
  // "CheckIndivSubAppUpgrade" with the text in a 10,250-byte buffer; false without the export.
  bool CheckIndivSubAppUpgrade(std::string& text);

  TChangeHYxxProc ChangeHYxxProc = nullptr;
  TIsTavrinCloudEnableProc IsTavrinCloudEnableProc = nullptr;
  TUpgradeAppProc UpgradeAppProc = nullptr;
  TCheckIndivSubAppUpgradeProc CheckIndivSubAppUpgradeProc = nullptr;

 protected:
  void BindProcs(win::HMODULE handle) override;
  void ClearProcs() override;
};

// The library file below `programDir` (ending in "/"): "Modules/Quillon.so" when it exists,
// else "Modules/" + fallback.
std::string PortalModulesLibraryPath(const std::string& programDir, std::string_view fallback);
// Quillon, else Corbelle.
std::string CorbelleLibraryPath(const std::string& programDir);
// The one instance, created on first use with the program folder's library.
TCorbelle& GetCorbelle();

// The company-manager service of the program folder's "Modules/Quillon.so"
// ("NewCorbelleService"), asked once and cached; false (service empty) when the library, its
// export or the service is missing, each case logged. The library stays loaded.
bool GetCorbelleService(sorrel::Ref<ICompanyInterface>& service);
// The same with the library below programDir (ending in "/").
bool GetCorbelleService(const std::string& programDir, sorrel::Ref<ICompanyInterface>& service);
// Releases the cached service (the process end does it; tests).
void ReleaseCorbelleService();

}  // namespace corvell
