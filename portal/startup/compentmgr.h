#pragma once
// The component manager: the portal's caller of the start-up and company exports of the
// base application's base module ("01099": login, user and company information, rights
// filters, data upgrade, network settings, backup defaults) and bulletin module ("01001").
//
// A standard call finds the module record in the base application's module list (no
// record: nothing to call, true), loads the library once (its path inside the installation
// folder, no ".." element), looks the export up (missing: true), calls it with a 5,120-byte
// buffer and maps failures to the numbered messages 101008 / 101009 / 101010 with the fields
// code, label and detail. Main thread only.
//
// Export forms (extern "C"):
//   buffer exports    bool (std::intptr_t appHandle, char** buffer)
//   bulletin exports  bool (std::intptr_t appHandle, win::HWND bulletinWindow, char** buffer)
//   "LoadCheckCompanyOnLoginEx"  bool (char* qyid, char* qysbh, char* qymc, char* params)
//   "SyncHZPersonAccount"        int (std::intptr_t appHandle, char** buffer)
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "win/window.h"

namespace corvell {

inline constexpr std::string_view kBaseModuleCode = "01099";
inline constexpr std::string_view kBulletinModuleCode = "01001";

class TAppCompentMgr {
 public:
  TAppCompentMgr() = default;
  TAppCompentMgr(const TAppCompentMgr&) = delete;
  TAppCompentMgr& operator=(const TAppCompentMgr&) = delete;
  // Frees the bulletin module and then the base module (each "FreeDLLProc", then the
  // library); failures are swallowed.
  ~TAppCompentMgr();

  // Buffer operations of the base module. Each answers true on success (also when the
  // module or the export is not part of this installation) and leaves the user message in
  // msg on failure (empty when there is nothing to show, e.g. a cancelled form). Where
  // params is taken by reference, the module's output replaces it on success.
  bool InitSubModelParameter(std::string& msg);
  bool ReInitAppNetConfig(std::string& msg);
  bool UpdateZevoData(std::string& msg);
  bool LoadLoginForm(std::string& params, std::string& msg);
  bool InitGlobalUserInfo(std::string& params, std::string& msg);
  // "LoadAdvSwitchCompanyForm" instead of "LoadSelectCompanyForm" when advSwitch is set.
  bool LoadSelectCompanyForm(std::string& params, std::string& msg, bool advSwitch = false);
  bool InitGlobalCompanyInfo(std::string& params, std::string& msg);
  bool FilterCompanyAuthrz(std::string& params, std::string& msg);
  bool FilterUserAuthrz(std::string& params, std::string& msg);
  // The same for callers that keep their text: the module's output is dropped.
  bool FilterCompanyAuthrz(const std::string& params, std::string& msg);
  bool FilterUserAuthrz(const std::string& params, std::string& msg);
  // input goes into the buffer; on success the module's output is written into msg.
  bool LoadInitProc(std::string_view input, std::string& msg);
  // Only logs its failure message; msg stays empty.
  bool GatherCustomJSNoUsedFuncodes(std::string& msg);
  // Bulletin module; an exception from the export answers false with msg empty.
  bool ImportBulletin(std::string& msg);
  bool PopupBulletin(bool newRecordsOnly, std::string& msg);

  // The company check of the portal-modules library ("Modules/Quillon.so"): params is
  // replaced with the library's answer. False when the library or its export is missing.
  bool CheckCompanyOnLogin(std::string_view qyid, std::string_view qysbh, std::string_view qymc,
                           std::string& params);
  // Repeats the company check when "AsyncResponseCode" of params is "7", on a copy of
  // params with "IsAsyncCall" = "0"; params itself is left as it is.
  void RecheckOnAsyncResponse(std::string_view qyid, std::string_view qysbh, std::string& params,
                              std::string_view qymc);
  // Pauses 800 rounds (pending messages, 1 ms), then calls "CheckUpgradeOnLogin" of the
  // base module silently.
  void CheckUpgradeOnLogin();
  // The default automatic database backup ("DBSavRestoreDefaultSetting"); logs what it
  // cannot do.
  void LoadDefaultAutoBakSetting();
  // "SyncHZPersonAccount": logs its answer; never fails.
  void DoSyncHZPersonAccount();
  // The portal's edition (1, 2 or 3) for the program folder.
  int GetAppVerType(std::string_view appPath);

  std::uintptr_t BaseModule() const { return baseModule_; }
  std::uintptr_t BulletinModule() const { return bulletinModule_; }

 private:
  struct TCall;
  bool StandardCall(const TCall& call, std::string& buffer, std::string& msg, bool* called = nullptr);
  // Locates and loads the module of code; 0 with found = false when it has no record.
  // A missing file sets fileMissing. path is the library path that was tried.
  std::uintptr_t LoadModule(std::string_view code, bool& found, bool& fileMissing, std::string& path);
  std::uintptr_t& HandleOf(std::string_view code);
  std::string& PathOf(std::string_view code);
  // An export of the base module, located and loaded without any message (nullptr when
  // the module or the export is not there).
  void* SilentBaseExport(std::string_view name);

  std::uintptr_t bulletinModule_ = 0;
  std::uintptr_t baseModule_ = 0;
  std::string bulletinPath_;  // the library paths, for the failure messages
  std::string basePath_;
};

TAppCompentMgr& GetAppCompentMgr();
// Frees the single instance (the unit's end; tests). The next GetAppCompentMgr makes a new one.
void FreeAppCompentMgr();

// The bulletin window passed to the bulletin exports. The main window installs the
// provider; until then 0 is passed.
void SetBulletinWindowProvider(std::function<win::HWND()> provider);

// Company selection with return to the login form: a cancelled selection opens the login
// form and then the selection again, unless "pamIgnorelogin" of params is "1" or the
// system setting [SysCofig] "HideLoginForm" is "1".
bool FrameLoadSelectCompany(std::string& params, std::string& msg);

}  // namespace corvell
