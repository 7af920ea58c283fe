// The container's start-up steps 1.0, 10 and 11, the container list, the micro portal's
// code, the information for other programs and the external pages.
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <pugixml.hpp>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/installpath.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/records.h"
#include "brantle/timetrace.h"
#include "browser/webshow.h"
#include "hosting/appcontainer.h"
#include "hosting/containercfg.h"
#include "hosting/funcconfig.h"
#include "hosting/subappconfig.h"
#include "startup/appinitframe.h"
#include "startup/cmdline.h"
#include "startup/commonfuncs2.h"
#include "startup/framework.h"
#include "startup/paramstr.h"
#include "startup/version.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell {
namespace {

// Splits at commas and blanks; items trimmed, empty ones dropped.
std::vector<std::string> SplitCandidates(std::string_view text) {
  std::vector<std::string> items;
  std::string cur;
  auto flush = [&] {
    std::string t = win::Trim(cur);
    if (!t.empty()) items.push_back(std::move(t));
    cur.clear();
  };
  for (char ch : text) {
    if (ch == ',' || ch == ' ' || ch == '\t') flush();
    else cur += ch;
  }
  // The last item has no separator behind it and would be lost without this call: "A1,, B2" gives
  // A1 inside the loop and B2 here.
  flush();
  return items;
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

// The static value outlives the call, and the returned reference lets LoadBaseAppContainerInfo
// store the measured time in it. It reads 0 until then.
std::uint32_t& DoFirstDiffTime() {
  static std::uint32_t ms = 0;
  return ms;
}

bool TAppContainer::LoadContainerList(const std::string& file, std::string& msg) {
  // A missing list is no error: AppCfgs and CurAppCfg simply keep their values.
  if (!win::FileExists(file)) return true;
  msg.clear();
  try {
    std::unique_ptr<pugi::xml_document> doc;
    pugi::xml_node root;
    if (!ReadEncipheredXmlConfig(file, doc, root, msg)) return false;
    // The old list is dropped only after the file has been read, so a failed read leaves it
    // intact.
    AppCfgs.clear();
    // The container is created before the command line's frame code is read.
    if (const std::string frame = brantle::GetFrameAppCode(); !frame.empty()) CurAppCfg.AppFrameCode = frame;
    for (pugi::xml_node e = root.child("MAINAPP"); e; e = e.next_sibling("MAINAPP")) {
      TAppContainerCfg cfg;
      cfg.AppName = ReadXmlChildText(e, "APPNAME", "");
      cfg.AppFrameCode = ReadXmlChildText(e, "APPFRAMECODE", "");
      cfg.BaseAppConfig = ReadXmlChildText(e, "BASEAPPCONFIG", "");
      cfg.Version = ReadXmlChildText(e, "VERSION", "");
      // The entry whose frame code equals the running one, ignoring ASCII case, becomes the
      // current container. It keeps the name already held in CurAppCfg and takes version and base
      // configuration from the file. IsCurrent is set before the copy, so that both the list entry
      // and CurAppCfg carry it.
      if (win::SameTextAscii(cfg.AppFrameCode, CurAppCfg.AppFrameCode)) {
        cfg.AppName = CurAppCfg.AppName;
        cfg.IsCurrent = true;
        CurAppCfg = cfg;
      }
      AppCfgs.push_back(std::move(cfg));
    }
    return true;
  } catch (const std::exception& e) {
    msg = brantle::GetMsg(101026, brantle::JoinMsgFields({"70017016", file}));
    brantle::WriteDebugLog(msg + "\r\n原因：" + e.what());
    return false;
  }
}

bool TAppContainer::LoadBaseAppContainerInfo(std::string& msg) {
  bool ok = false;
  try {
    // 1.
    msg.clear();
    // File names are appended directly to this path, so it has to end with a separator.
    const std::string appPath = brantle::GetAppPath();
    {
      // The Temp folder is emptied at each start. The error_code overloads keep a file that can't
      // be deleted from throwing, and the start goes on with whatever is left.
      std::error_code ec;
      const std::string temp = win::NativePath(appPath + "Temp");
      std::filesystem::remove_all(temp, ec);
      std::filesystem::create_directories(temp, ec);
    }
    // 2.
    const std::string msgFile = appPath + "ErrorMsg.erm";
    if (!win::FileExists(msgFile)) {
      // This text is written out here because the message list that GetMsg reads from is what the
      // missing file would have supplied.
      msg = std::string("系统错误：\r\n[70017022]没有找到主系统提示信息文件[") + msgFile + "]！";
      brantle::WriteLog(msg);
      return false;
    }
    auto& t = brantle::FrameTables();
    // 3, 4.
    ok = brantle::InitMsgList(t.Const_BaseAppCode, msgFile, msg);
    if (ok) ok = LoadContainerList(appPath + "AppComs/Main/application.app", msg);
    if (ok) {
      // 5.
      ok = LoadAppBaseCfgFiles(msg);
      t.gsFrameInnerVer = GetFrameInnerVer(appPath.c_str());
      if (ok) SortSubApps();
      // 6.
      brantle::TraceTimeConsumeEx("    LoadAppContainerCfgInfo");
      const std::uint32_t start = win::GetTickCount();
      GetAppFrameWork().ApplyAreaDifference();
      // The unsigned difference stays right when the tick counter wraps: a start of 4294967290 and
      // an end of 10 give 16 ms.
      DoFirstDiffTime() = win::GetTickCount() - start;
      brantle::TraceTimeConsumeEx("    doFirstDiffer");
      // 7.
      const std::string code = GetMicroPortalAppCode();
      // A failure is only logged and doesn't stop the start, so a portal without any micro portal
      // still comes up. The choice has to come after the configuration files are loaded, because
      // it searches the sub-application records.
      if (!SetMicroPortal(code)) brantle::WriteDebugLog("设置MircoPortal失败！MainAppCode=" + code);
      // 8.
      CopyDefaultUserConfig();
      brantle::IniGlobalParameter();
    }
    // 9.
    if (ok) {
      WriteAppInfo();
      t.gsMainFrameInfo = brantle::GetpSubAppInfo(t.Const_BaseAppCode);
      // Without a base record the start fails, as the steps in the other branch write the version
      // tag through this pointer.
      if (!t.gsMainFrameInfo) {
        ok = false;
        msg = brantle::GetMsg(101007, "70017023", 1);
        brantle::WriteLog(msg);
      } else {
        WriteInstallPathInfo();
        t.gsMainFrameInfo->TagVO.setStringParameter("innerver", "V1.2.102");
        t.gsMicroPortalInfo = brantle::GetMicroPortalInfo();
        LoadCmdParamsToDataVO("");
        std::string title;
        GetAppTitle(title);
        GetAppInitFrame().SetAppTitle(title);
        HostState().gsPathEnvironment = brantle::GetPathEnvironment();
        std::string folder;
        // The added semicolon closes the last folder, so "C:\a; C:\b" leads to two AddToPathEnv
        // calls. Blank items, as from ";;", are skipped.
        for (char ch : HostState().gsPathEnvironment + ";") {
          if (ch != ';') {
            folder += ch;
            continue;
          }
          if (!win::Trim(folder).empty()) AddToPathEnv(win::Trim(folder));
          folder.clear();
        }
      }
    }
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("LoadBaseAppContainerInfo ERr:") + e.what());
  } catch (...) {
    brantle::WriteDebugLog("LoadBaseAppContainerInfo ERr:");
  }
  return ok;
}

bool TAppContainer::LoadAppContainerInfo(int /*startValue*/, std::string& msg) {
  try {
    // Any result other than 0 fails for the base application, whereas LoadSubAppInfo gives up only
    // at 2.
    if (LoadSubAppConfig(brantle::FrameTables().Const_BaseAppCode, msg) != 0) return false;
    return Load3rdAppInfo(msg);
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("LoadAppContainerInfo ERr:") + e.what());
  } catch (...) {
  }
  return false;
}

bool TAppContainer::LoadSubAppInfo(std::string& msg) {
  try {
    // Only result 2 ends the loop with a failure. After any other result the next sub-application
    // is loaded, so one that could not be read in full need not hold up the rest.
    for (const std::string& code : brantle::GetALLSubAppCodeList())
      if (LoadSubAppConfig(code, msg) == 2) return false;
    return true;
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("LoadSubAppInfo ERr:") + e.what());
  } catch (...) {
  }
  return false;
}

std::string GetMicroPortalAppCode() {
  auto& t = brantle::FrameTables();
  // The sources are joined in order of priority, and an empty source leaves only an empty item,
  // which SplitCandidates drops. With "" from the command line, "B2" from the user and "A1" as
  // default, B2 is tried first, then A1.
  const std::string text = GetCmdLineParam("MicroAppCode") + "," +
                           brantle::GetUserConfigParam("MircoPortal", "SubAppPriority") + "," +
                           brantle::GetSysConfigParam("MircoPortal", "SubAppPriority") + "," +
                           brantle::GetSysConfigParam("MircoPortal", "DefaultApp");
  TAppContainer* c = GetAppContainer();
  // The entity of the present micro portal is requested before the candidates are tried; the
  // result isn't needed here.
  if (t.gsMicroPortalInfo) c->GetAppMainViewEntity(t.gsMicroPortalInfo->SubAppCode.str(), true);
  for (const std::string& candidate : SplitCandidates(text)) {
    for (const auto& rec : t.gsSubAppInfoList) {
      // The comparison is exact, so a candidate written in other case finds no record. One whose
      // entity can't be had is passed over and the next candidate gets its turn.
      if (rec->SubAppCode.str() != candidate) continue;
      if (c->GetAppMainViewEntity(candidate, true)) return candidate;
    }
  }
  return t.gsMicroPortalInfo ? t.gsMicroPortalInfo->SubAppCode.str() : std::string();
}

void WriteInstallPathInfo() {
  auto& t = brantle::FrameTables();
  const std::string appPath = brantle::GetAppPath();
  // 1.
  if (!brantle::ISRunAtQelvar()) {
    for (const std::string& code : brantle::GetEnabledSubAppCodeList()) {
      const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
      if (!rec) continue;
      // Each sub-application is entered twice: its ProductCode points into its own folder, its
      // OutProductCode to the same file name directly under the program folder.
      brantle::WriteProductFilename(rec->ProductCode.str(), brantle::GetSubAppPath(code) + rec->SubAppName.str(),
                                    rec->Version.str());
      brantle::WriteProductFilename(rec->OutProductCode.str(), appPath + rec->SubAppName.str(), rec->Version.str());
    }
  }
  // 2, 3.
  const brantle::TSubAppInfo* base = brantle::GetpSubAppInfo(t.Const_BaseAppCode);
  // Without a base record, the product code kept in the frame tables still identifies the portal,
  // and the version is left empty.
  const std::string baseProduct = base ? base->ProductCode.str() : t.gsBaseAppProductCode;
  brantle::WriteProductFilename(baseProduct, appPath + "澜启门户V3.1", base ? base->Version.str() : std::string());
  const std::string installFile = brantle::GetInstallPathFile();
  std::string areaCode;
  GetAppFrameWork().GetAreaCode(areaCode);
  // The product code serves as the section name, so nothing is written when it is empty.
  if (!baseProduct.empty()) win::WritePrivateProfileString(baseProduct, "AreaCode", areaCode, installFile);
  const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo();
  if (micro && !micro->ProductCode.str().empty())
    win::WritePrivateProfileString(micro->ProductCode.str(), "Frame", "1", installFile);
  // 4.
  brantle::WriteProductFilename("43580300040000", appPath + "Ledgrin.dll", "");
  // 5.
  win::WritePrivateProfileString("LQMH31", "isRunAtQelvar", brantle::ISRunAtQelvar() ? "-1" : "0", installFile);
  win::WritePrivateProfileString("LQMH31", "UserDataPath", brantle::GetSubAppUserPath(t.Const_BaseAppCode),
                                 installFile);
  win::WritePrivateProfileString("LQMH31", "RunPath", appPath, installFile);
  win::WritePrivateProfileString("LQMH31", "RunTime", NowText(), installFile);
  // 6.
  const std::string runEnv = appPath + "RunEnvironment.ini";
  win::WritePrivateProfileString("RunEnv", "gdsVer", std::to_string(t.gsFrameInnerVer), runEnv);
  win::WritePrivateProfileString("RunEnv", "cpxllx", brantle::GetRealFrameCode(), runEnv);
  // Without a micro portal this key isn't touched, so a path from an earlier run remains in the
  // file.
  if (micro) win::WritePrivateProfileString("RunEnv", "MainMicroSubAppPath", micro->RootPath.str(), runEnv);
}

void ShowExternalPage(std::string_view url, std::string_view caption, int openMode, std::string_view params) {
  // These defaults serve open modes that have no branch below: browser panel, no tab of its own,
  // "ie". showModal stays empty rather than "0", and only mode 20 sets it, which also makes it the
  // switch between the two ways of opening further down.
  std::string muliTab = "0", ctrType = "1", showModal, mode = "ie";
  if (openMode == 10) {
    muliTab = "1";
  } else if (openMode == 20) {
    showModal = "1";
    ctrType = "0";
  } else if (openMode == 30) {
    mode = "webkit";
  }
  std::string p = SetParamValue(params, "modalCaption", caption);
  p = SetParamValue(p, "ctrType", ctrType);
  p = SetParamValue(p, "MuliTab", muliTab);
  p = SetParamValue(p, "showmodal", showModal);
  p = SetParamValue(p, "openMode", mode);
  const std::string u(url);
  if (showModal != "1") {
    // The page goes into the main window's browser panel.
    ModuleWebShowProc(brantle::GetMainFrameHandle(), u.c_str(), "", nullptr, p.c_str());
  } else {
    // Only mode 20 arrives here, and it leaves mode at "ie", so the third argument is 1.
    IncMultiProcWebBrowser(0, u.c_str(), win::SameTextAscii(mode, "ie") ? 1 : 0, "OpenMode=2;HideToolBar=1", "", "");
  }
}

}  // namespace corvell
