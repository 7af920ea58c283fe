// The start-up sequence's own small actions: the message-centre clean-up, the application
// icon, the proxy settings copy and the business configuration loader.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "brantle/aes.h"
#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "brantle/strcipher.h"
#include "startup/commonfuncs2.h"
#include "startup/fileutil.h"
#include "startup/initactions.h"
#include "startup/microportalhooks.h"
#include "startup/startupprogs.h"
#include "win/errors.h"
#include "win/ini.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell {
namespace {

// An empty folder stays empty instead of turning into "/", which would point at the root.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Keeps the final slash: "a/b.ini" gives "a/", and a path without a slash gives an empty text.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Deletes the message databases once and records that in an ini marker, which later starts check
// first. Exceptions derived from std::exception are logged and dropped, so a failed clean-up does
// not stop start-up.
void ClearMsgCenterDB() {
  brantle::WriteLog("begin TAppInitFrame.ClearMsgCenterDB ");
  try {
    std::string folder;
    std::string marker;
    if (brantle::ISRunAtQelvar()) {
      // The databases lie under the base application's user folder, while the marker lies under
      // that of "01".
      folder = WithSlash(brantle::GetSubAppUserPath(brantle::FrameTables().Const_BaseAppCode)) + "MessageCenter/data/";
      marker = WithSlash(brantle::GetSubAppUserPath("01")) + "MsgUserConfig.ini";
    } else {
      folder = win::CommonRoot() + "TavRin/MessageCenter/data/";
      marker = win::CommonRoot() + "TavRin/Common/MsgUserConfig.ini";
    }
    folder = win::NativePath(folder);
    marker = win::NativePath(marker);
    // The marker's folder may not exist on a first start, and the ini file needs it for the writes
    // below.
    ForceFolder(FolderOf(marker));
    win::TIniFile ini(marker);
    // A missing marker file or key reads as "0", which means not cleared yet.
    if (ini.ReadString("ClearMsgDB", "Result", "0") == "1") {
      brantle::WriteLog("ClearMsgCenterDB MsgPath:[" + folder + "] Has been Cleared Already! ");
    } else {
      brantle::WriteLog("ClearMsgCenterDB MsgPath:[" + folder + "] ");
      std::vector<std::string> files;
      FindFilesByMask(folder, "*.db", files, true);
      for (const std::string& f : files) {
        if (std::remove(f.c_str()) == 0) {
          brantle::WriteLog("Delete File:[" + f + "], ok!");
        } else {
          brantle::WriteLog("Delete File Err:[" + f + "],LastErr:[" + std::to_string(errno) + "]");
        }
      }
      // The marker is written after the loop, so an exception while finding or deleting files
      // leaves it unset and the next start tries again.
      ini.WriteString("ClearMsgDB", "Result", "1");
      ini.WriteString("ClearMsgDB", "Time", win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now()));
      ini.WriteString("ClearMsgDB", "Path", brantle::GetAppPath());
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TAppInitFrame.ClearMsgCenterDB err :") + e.what());
  }
  brantle::WriteLog("end TAppInitFrame.ClearMsgCenterDB");
}

// Returns the first candidate that is both filled in and present on disk, or an empty text. The
// order is the rule: the skin setting comes before the other settings, and for the same skin value
// the micro portal's folder comes before the program's. If the skin names a.ico and only the
// program folder has it, that one is taken.
std::string ChooseAppIcon() {
  const std::string programDir = brantle::GetAppPath();
  const std::string microCode = MicroPortalAppCode();
  const std::string microDir = microCode.empty() ? std::string() : WithSlash(brantle::GetSubAppPath(microCode));
  struct TSource {
    std::string folder;
    std::string value;
  };
  const std::string skin = brantle::GetCustomSkinConfigParam("individuation", "logoico", "");
  std::vector<TSource> sources;
  // Without a micro portal code its two candidates drop out and three remain.
  if (!microDir.empty()) sources.push_back({microDir, skin});
  sources.push_back({programDir, skin});
  if (!microDir.empty()) sources.push_back({microDir, MicroPortalSysConfigParam("SysCofig", "logoico", "")});
  sources.push_back({programDir, brantle::GetIndividuationValue("appIco", "")});
  sources.push_back({programDir, brantle::GetSysConfigParam("SysCofig", "logoico", "")});
  for (const TSource& s : sources) {
    if (win::Trim(s.value).empty()) continue;
    const std::string file = win::NativePath(s.value, s.folder);
    if (win::FileExists(file)) return file;
  }
  return {};
}

// Without a usable file or an installed hook the current icon stays as it is.
void ApplyAppIcon() {
  const std::string file = ChooseAppIcon();
  if (file.empty()) return;
  if (StartupProgramHooks().setAppIcon) StartupProgramHooks().setAppIcon(file);
}

// Values are copied unchanged except the password, which the source and target files encrypt
// differently: it is decrypted with AES and encrypted again by EncryptStr behind a "(*)" prefix.
// An empty password skips the decryption but still gets the prefix. If decryption fails the result
// is empty, so the other settings can still be copied.
std::string CopiedProxyValue(std::string_view key, std::string_view value) {
  if (!win::SameTextAscii(key, "ProxyPassword")) return std::string(value);
  try {
    std::string plain;
    if (!value.empty()) plain = brantle::Aes::DecryptString(value, brantle::ProxyPasswordKey(), 1, 0);
    return "(*)" + brantle::EncryptStr(plain);
  } catch (...) {
    return {};
  }
}

// Carries the user's common network settings into the program's UserConfig.ini and, when a
// sub-application is current, into its own file as well.
void CopyProxySettings() {
  const std::string common = win::NativePath(win::CommonRoot() + "Tavrin/Common/NetWork.ini");
  std::vector<std::string> targets{win::NativePath(brantle::GetAppPath() + "AppComs/Main/UserConfig.ini")};
  const std::string code = CurrentSubAppCode();
  if (!code.empty()) {
    const std::string own = brantle::GetSubAppUserConfigFile(code);
    if (!own.empty()) targets.push_back(win::NativePath(own));
  }
  try {
    if (!win::FileExists(common)) {
      // No common file means no proxy settings, so old copies are removed from the targets too.
      for (const std::string& t : targets) win::TIniFile(t).EraseSection("NetWork");
      return;
    }
    const win::TIniFile source(common);
    const std::vector<std::string> keys = source.ReadSection("NetWork");
    for (const std::string& t : targets) {
      win::TIniFile target(t);
      // Written key by key, so keys that exist only in the target's section survive the copy.
      for (const std::string& key : keys) target.WriteString("NetWork", key, CopiedProxyValue(key, source.ReadString("NetWork", key, "")));
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("ProxySettingsCopy err :") + e.what());
  }
}

// Passes each sub-application's Tradwin.ini to the library's DoRegConfig. A missing library or
// export is logged and ends the function; a missing ini file skips only that sub-application.
void LoadBusinessConfig() {
  const std::string library = win::NativePath(brantle::GetAppPath() + "Tradwin.so");
  if (!win::FileExists(library)) {
    brantle::WriteLog("文件[" + library + "]未找到，加载DLL 失败");
    return;
  }
  win::HMODULE h = win::LoadLibrary(library);  // stays loaded
  if (!h) {
    brantle::WriteLog("装载DLL[" + library + "] 出现异常，请检查，LastErr:" + std::to_string(win::GetLastError()));
    return;
  }
  // The cast is not checked by the compiler: the export must take one zero-terminated path and
  // return nothing.
  auto proc = reinterpret_cast<void (*)(const char*)>(win::GetProcAddress(h, "DoRegConfig"));
  if (!proc) {
    brantle::WriteLog("DLL[" + library + "] 未找到相关的导出方法[DoRegConfig]");
    return;
  }
  for (const std::string& code : brantle::GetALLSubAppCodeList()) {
    const std::string file = win::NativePath(WithSlash(brantle::GetSubAppPath(code)) + "Tradwin.ini");
    if (!win::FileExists(file)) {
      brantle::WriteLog("未找到业务配置文件[" + file + "]，无须加载。");
      continue;
    }
    brantle::WriteLog("开始加业务配置文件[" + file + "]");
    // Caught per file, so an exception for one sub-application does not keep the next ones from
    // loading.
    try {
      proc(file.c_str());
    } catch (...) {
      brantle::WriteLog("DoRegConfig err :[" + file + "]");
    }
    brantle::WriteLog("结束加载业务配置文件[" + file + "]");
  }
}

}  // namespace corvell
