/*
 * Runs the upkeep around start-up and close: backing up local databases, repairing the key's
 * mirror, recording sub-application versions and deleting temporary folders. AutoBackupLocalDB
 * first tries the key device's own backup and otherwise asks the drive probe and
 * NeedAutoBackupLocalDB before it loads the backup library. That decision and the version records
 * both walk the list from CodesWithBase. The replaceable drive probe is the state kept here,
 * guarded by a mutex.
 */
#include "startup/maintenance.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <exception>
#include <fstream>
#include <mutex>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/moduleabi.h"
#include "brantle/records.h"
#include "brantle/versioncmp.h"
#include "startup/basedll.h"
#include "startup/fileutil.h"
#include "startup/pathutil.h"
#include "win/errors.h"
#include "win/library.h"
#include "win/paths.h"

namespace corvell {
namespace {

std::mutex gProbeMutex;
std::function<bool(const std::string&)> gProbe;

// Copies the probe under the lock and calls it afterwards, so a slow probe does not hold up
// SetFixedDriveProbe.
bool FixedDrive(const std::string& path) {
  std::function<bool(const std::string&)> probe;
  {
    std::lock_guard lock(gProbeMutex);
    probe = gProbe;
  }
  return probe ? probe(path) : IsOnFixedDrive(path);
}

// "1" when the removable flag of the sysfs block folder says so.
std::string ReadFlag(const std::string& file) {
  // A file that cannot be opened leaves the text empty, which lets IsOnFixedDrive tell a missing
  // flag from "0".
  std::ifstream in(file);
  std::string v;
  in >> v;
  return v;
}

// The sub-application codes in order, the base application last.
std::vector<std::string> CodesWithBase() {
  std::vector<std::string> codes = brantle::GetALLSubAppCodeList();
  codes.push_back(brantle::FrameTables().Const_BaseAppCode);
  return codes;
}

}  // namespace

bool IsOnFixedDrive(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  const std::string dev = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  // A partition has no flag of its own: its disk (the parent folder) has.
  std::string flag = ReadFlag(dev + "/removable");
  // For a partition such as 8:1 the entry is a link into its disk's folder, so ".." leads to the
  // disk. If neither place has a flag the text stays empty and the drive counts as fixed.
  if (flag.empty()) flag = ReadFlag(dev + "/../removable");
  return flag != "1";
}

void SetFixedDriveProbe(std::function<bool(const std::string& path)> probe) {
  std::lock_guard lock(gProbeMutex);
  gProbe = std::move(probe);
}

bool NeedAutoBackupLocalDB() {
  if (brantle::IsSilenceMode()) return false;
  for (const std::string& code : CodesWithBase()) {
    const std::string use = brantle::GetSubAppSysConfigParam(code, "individuation", "UseAutoBackupLocalDB", "");
    // Codes with another value are passed over; the first with "1" or "2" settles the answer, even
    // when it is no, and later codes are not asked.
    if (use != "1" && use != "2") continue;
    const std::string user = brantle::GetSubAppUserConfigParam(code, "DBBackup", "AutoDBBackup", "0");
    // Under "1" the user must have chosen "1"; under "2" an empty value also means yes. A missing
    // key reads as the default "0", which is no in both cases.
    return use == "1" ? user == "1" : (user == "1" || user.empty());
  }
  return false;
}

int AutoBackupLocalDB() {
  int result = -1;
  try {
    bool panel = false;
    const brantle::TSubAppInfo* portal = brantle::GetMicroPortalInfo();
    const std::string portalFile = portal ? brantle::GetSubAppSysConfigFile(portal->SubAppCode.str()) : std::string();
    // The presence of the key is tested, not its value, so a micro portal that sets it to "0"
    // overrides the common setting instead of falling back to it.
    if (!portalFile.empty() && IniKeyExists(portalFile, "SysConfig", "ShowQelvarPanel"))
      panel = brantle::GetSubAppSysConfigParam(portal->SubAppCode.str(), "SysConfig", "ShowQelvarPanel", "1") == "1";
    else
      panel = brantle::GetSysConfigParam("SysCofig", "ShowQelvarPanel", "1") == "1";
    const std::string frame = brantle::GetFrameAppCode();
    if (frame == "A02" || frame == "A03" ||
        (frame == "A01" && panel && brantle::ISRunAtQelvar() && brantle::ISRunAtQelvar5())) {
      std::string msg;
      // This path comes before the silent-mode test in NeedAutoBackupLocalDB, so that test does
      // not hold it back. The message is dropped and 0 is returned unless the call throws, which
      // gives -1.
      brantle::ZevoDataBackup(true, msg);
      return 0;
    }
    const std::string folder = brantle::GetAppPath();
    if (!FixedDrive(folder) || !NeedAutoBackupLocalDB()) return -1;
    const std::string library = folder + "Modules/Quillon.so";
    if (!win::FileExists(library)) return -1;
    const win::HMODULE module = win::LoadLibrary(library.c_str());
    if (!module) return -1;
    using TBackupAppDBOnAuto = int (*)(char** buffer);
    if (auto backup = reinterpret_cast<TBackupAppDBOnAuto>(win::GetProcAddress(module, "BackupAppDBOnAuto"))) {
      // The library gets the address of the pointer and may change it. Whatever pointer it leaves
      // is freed below, so it must come from the same allocator.
      char* buffer = VuskGetMem(5120);
      try {
        // An exception is swallowed here so that the buffer and the library are still released;
        // the result then stays -1.
        result = backup(&buffer);
      } catch (...) {
      }
      VuskFreeMem(buffer);
    }
    win::FreeLibrary(module);
  } catch (...) {
  }
  return result;
}

void BackUpMirrorToPrivate() {
  brantle::WriteDebugLog("begin BackUpMirrorToPrivate....");
  if (brantle::ISRunAtQelvar5()) {
    std::string buffer(1024, '\0');
    try {
      const int r = brantle::WLXRunRepairTool(buffer);
      brantle::WriteDebugLog(" BackUpMirrorToPrivate Result:[" + std::to_string(r) + "]....");
    } catch (const std::exception& e) {
      brantle::WriteDebugLog(std::string("WLXRunRepairTool 出现异常 Err: ") + e.what());
      // Leaves before the closing log line, so a run that failed shows the error and no "End"
      // entry.
      return;
    }
  }
  brantle::WriteDebugLog("End BackUpMirrorToPrivate....");
}

void WriteSubAppVerInfo() {
  brantle::WriteDebugLog("begin WriteSubAppVerInfo ");
  try {
    if (brantle::ISRunAtQelvar()) {
      for (const std::string& code : CodesWithBase()) {
        const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
        if (!rec || brantle::GetSubAppIndividuationParam(code, "CheckEnv", "0") != "1") continue;
        const std::string userPath = brantle::GetSubAppUserPath(code);
        if (!IsDirectory(userPath)) ForceFolder(userPath);
        const std::string recorded = brantle::GetSubAppUserConfigParam(code, "upgradeinfo", "Version", "");
        const std::string version = rec->Version.str();
        // Versions compare part by part ("1.10.0" is above "1.9.0"); an empty one is lowest.
        if (!recorded.empty() &&
            brantle::CompareVersions(NormalizeVersion(recorded), NormalizeVersion(version)) >= 0)
          continue;
        // The descriptor's text is stored as it stands; the normalised forms serve only the
        // comparison. With "1.9.0" recorded and "1.10.0" in the descriptor the comparison is below
        // zero and the record is replaced. A failed write is logged and the next code follows,
        // whereas an exception ends the whole loop.
        if (!brantle::SetSubAppUserConfigParam(code, "upgradeinfo", "Version", version))
          brantle::WriteDebugLog("GetSubAppUserConfigParam Err: LastErr:[" + std::to_string(win::GetLastError()) + "]");
      }
    }
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("WriteSubAppVerInfo err :") + e.what());
  }
  brantle::WriteDebugLog("end WriteSubAppVerInfo");
}

void ClearTavrinTempDir() {
  for (const char* folder : {"Tavrin/ZevoPortalTemp/", "Tavrin/LQMHTemp/"}) {
    // The names are appended directly, so the common root must end with a separator.
    const std::string path = win::NativePath(win::CommonRoot() + folder);
    if (IsDirectory(path)) DeleteDirTree(path);
  }
}

}  // namespace corvell
