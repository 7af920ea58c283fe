#include "startup/framework.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/records.h"
#include "kernow/application.h"
#include "startup/bulletinform.h"
#include "startup/cmdline.h"
#include "startup/compentmgr.h"
#include "startup/commonfuncs.h"
#include "startup/commonfuncs2.h"
#include "startup/hostinit.h"
#include "startup/processlog.h"
#include "win/files.h"
#include "win/paths.h"

namespace corvell {
namespace fs = std::filesystem;

namespace {

TDateConventions gDateConventions;
win::HWND gAppHandle = 0;
std::string gWLXUserRootPath;
std::string gTempFolder;
bool gMainCloseQuery = true;
IMainFrameStatusView* gStatusView = nullptr;

void Log(const std::string& text) {
  brantle::WriteLog(text);
  WriteProcessLog(text);
}

bool IsPortalFrame(std::string_view code) { return code == "A01" || code == "A02" || code == "A03"; }

std::string UserConfigPath(std::string_view prefix, std::string_view frame) {
  return brantle::GetAppPath() + "AppComs/Main/" + std::string(prefix) + std::string(frame) + ".ini";
}

}  // namespace

const TDateConventions& DateConventions() { return gDateConventions; }
win::HWND AppHandle() { return gAppHandle; }
const std::string& AppWLXUserRootPath() { return gWLXUserRootPath; }
const std::string& ProgramTempFolder() { return gTempFolder; }
bool MainCloseQuery() { return gMainCloseQuery; }
void SetMainCloseQuery(bool on) { gMainCloseQuery = on; }
void SetMainFrameStatusView(IMainFrameStatusView* view) { gStatusView = view; }
IMainFrameStatusView* MainFrameStatusView() { return gStatusView; }

std::string GetFrameCode(std::string_view defaultValue) {
  std::string code = GetCmdLineParam("FrameCode");
  return code.empty() ? std::string(defaultValue) : code;
}

void CopyDefaultUserConfig() {
  try {
    const std::string frame = brantle::GetRealFrameCode();
    if (!IsPortalFrame(frame)) return;  // the frame code names files: only the known ones
    const std::string target = UserConfigPath("UserConfig_", frame);
    std::string source = UserConfigPath("DefaultUserConfig_", frame);
    if (frame == "A03") {
      const std::string a02 = UserConfigPath("UserConfig_", "A02");
      if (win::FileExists(a02)) source = a02;
    }
    // An empty file is what an interrupted copy left: it counts as missing.
    std::error_code ec;
    const std::string nativeTarget = win::NativePath(target);
    if (win::FileExists(target) && fs::file_size(nativeTarget, ec) > 0 && !ec) return;
    const std::optional<std::string> bytes = win::ReadFileBytes(source);
    if (!bytes) return;
    // Whole or not at all: a kill during the copy leaves the target as it was.
    win::WriteFileAtomic(target, *bytes, true);
  } catch (...) {
  }
}

bool SystemInit_GlobalParam() {
  // 1. Date and time conventions.
  gDateConventions = TDateConventions{};
  // 2. Application folder, window and user root.
  const std::string appPath = brantle::GetAppPath();
  if (!gAppHandle) gAppHandle = win::AllocateHWnd(nullptr);
  gWLXUserRootPath.clear();
  // 3. Debug flag.
  brantle::SetDebug(brantle::GetZevoStaticParam("debug", "0") == "1");
  // 4. Trace start; the command line may carry passwords and tokens.
  TraceReset("0 startup.......", true);
  TraceReset("1 CmdLine:[" + brantle::MaskSecrets(FullCommandLine()) + "].......", true);
  // 5. Temporary folder.
  gTempFolder = GetTempFolder();
  // 6. Frame code.
  const std::string code = GetFrameCode("");
  brantle::SetFrameAppCode(code);
  TraceReset("1 gsFrameAppCode:[" + code + "].......", true);
  // 7. Only the portal's frames start.
  if (!IsPortalFrame(code)) return false;
  // 8. User configuration; first the temporary files that writes of ended processes left
  // beside the files they were replacing.
  win::RemoveStaleWriteTemps(appPath);
  win::RemoveStaleWriteTemps(win::UserConfigDir());
  CopyDefaultUserConfig();
  // 9. Global parameters.
  try {
    brantle::IniGlobalParameter();
  } catch (const std::exception& e) {
    Log(std::string("IniGlobalParameter Err:") + e.what());
  }
  // 10. The core helper library and its initialisation file.
  Log("begin Load Kernow .");
  InitializeHost(appPath, "Kernow.dll");
  kernow::IApplication* app = HostApplication();
  if (!app) throw std::runtime_error("Kernow: no application object");
  kernow::IApplicationInitializer* init = nullptr;
  if (app->GetInitializer(&init) && init) {
    const bool loaded = init->LoadFromFile(kernow::kApplicationInitializeFile);
    init->Release();
    if (!loaded) Log(std::string("Kernow: ") + kernow::kApplicationInitializeFile + " did not load");
  } else {
    Log("Kernow: no initializer");
  }
  Log("End Load Kernow .");
  return true;
}

void WriteAppInfo() {
  const auto& t = brantle::FrameTables();
  WriteCookieIni("AppInfo", "PortalProductCode", t.gsBaseAppProductCode);
  WriteCookieIni("AppInfo", "gdsVer", std::to_string(t.gsFrameInnerVer));
}

bool LoadMainDBConnect(std::string& msg) {
  if (!brantle::GetMainFrameInfo()) {
    msg = brantle::GetMsg(101011, "70017005", 1);
    Log(msg);
    return false;
  }
  if (brantle::InitADOCon(brantle::FrameTables().Const_BaseAppCode, msg)) return true;
  Log(FormatText("[70017007]主系统数据库连接时出错，返回：\r\n[%s]", {msg}));
  return false;
}

bool LoadMessagesProc(std::string& msg, const std::vector<std::string>* list) {
  std::vector<std::string> codes;
  if (list) {
    codes = *list;
  } else {
    codes = brantle::GetALLSubAppCodeList();
    codes.push_back(brantle::FrameTables().Const_BaseAppCode);
  }
  for (const std::string& code : codes) {
    const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
    if (!rec || rec->MessageConfig.empty()) continue;
    const std::string file = win::NativePath(rec->MessageConfig.str(), brantle::GetSubAppPath(code));
    if (!win::FileExists(file)) continue;
    if (!brantle::InitMsgList(code, file, msg)) {
      brantle::Error(FormatText("[70017009]装载错误信息时出错，返回：[子系统编号：%s : %s]", {code, msg}));
      return false;
    }
  }
  return true;
}

bool CheckAfterUserRights(std::string&) { return false; }

void CloseMainFrame() {
  try {
    gMainCloseQuery = false;
    if (win::HWND h = brantle::GetMainFrameHandle()) win::SendMessage(h, win::WM_CLOSE, 0, 0);
  } catch (...) {
  }
}

void PauseWithMessages(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    win::DispatchSentMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void WriteTvCommonAreaCode() {
  std::string area;
  GetAreaCode(area);
  WriteTvCommonIni("Common", "Areacode", area);
}

std::string CompanyStatusText(const brantle::TDataVO& company, bool showCreditCode) {
  const std::string name = company.getStringParameter("QYMC");
  const std::string taxId = company.getStringParameter("QYSBH");
  if (showCreditCode) {
    std::string code = company.getStringParameter("SHXYDM");
    if (code.empty()) code = taxId;
    return FormatText("%s（%s）", {name, code});
  }
  if (name.empty()) return taxId;
  return name + "[" + taxId + "]";
}

std::string BottomCompanyText(std::string_view frameCode, const std::string& companyText,
                              const std::string& operatorCode) {
  if (frameCode != "A01") {
    if (operatorCode.empty()) return companyText;
    return FormatText("%s  %s[%s]", {companyText, "用户", operatorCode});
  }
  if (operatorCode.empty()) return FormatText("%s：%s", {"当前操作企业", companyText});
  return FormatText("%s：%s，%s：%s", {"当前操作企业", companyText, "操作员", operatorCode});
}

void TAppFrameWork::ShowCompanyStatus() {
  const auto& t = brantle::FrameTables();
  std::string prefix;
  const std::string net = brantle::GetSysConfigParam("StatusBar", "NetStatusPromt2", "");
  if (!net.empty()) prefix = net + " | ";
  if (t.gbAgencyVerExist) prefix += "当前登录代理机构：" + t.gsAgencyInfo + " | ";
  const bool showCode = brantle::GetSysConfigParam("individuation", "isShowSHXYDM", "0") != "0";
  const std::string company = CompanyStatusText(brantle::GetCompanyInfoVO(), showCode);
  ShowStatusBarInfo(company);
  if (gStatusView)
    gStatusView->SetStatusLabel(prefix + brantle::GetSysConfigParam("StatusBar", "CompanyStatusPromt", "") + company,
                                20);
}

void TAppFrameWork::ShowStatusBarInfo(const std::string& companyText) {
  if (!gStatusView) return;
  const std::string op = brantle::GetMainFrameDataVO().getStringParameter("AuthLoginCZY");
  gStatusView->ClearCompanyLabels();
  if (brantle::GetCustomSkinConfigParam("StatusBar", "CompanyNamePos", "bottom") != "bottom") {
    gStatusView->SetFootLogoVisible(false);
    gStatusView->SetBannerCompanyLabel(companyText);
  } else {
    gStatusView->SetFootLogoVisible(true);
    gStatusView->SetBottomCompanyLabel(BottomCompanyText(brantle::GetFrameAppCode(), companyText, op));
  }
  const brantle::TDataVO& company = brantle::GetCompanyInfoVO();
  gStatusView->SetBannerCompany(company.getStringParameter("QYMC"), company.getStringParameter("HYMC"));
}

void TAppFrameWork::GetAreaCode(std::string& areaCode) {
  const brantle::TDataVO& company = brantle::GetCompanyInfoVO();
  const std::string zone = company.getStringParameter("ZONECODE");
  if (!zone.empty()) areaCode = zone.substr(1);
  else areaCode = company.getStringParameter("XZQHDM");
  if (areaCode.empty()) areaCode = brantle::GetZevoStaticParam("AreaCode", "");
}

bool TAppFrameWork::ApplyAreaDifference() { return true; }
bool TAppFrameWork::ReDiffer(std::string_view) { return true; }

TAppFrameWork& GetAppFrameWork() {
  static TAppFrameWork frameWork;
  return frameWork;
}

// ---- bulletins ----

bool TAppFrameWork::ImportBulletin(std::string& out) {
  out.clear();
  if (brantle::ISGenerateSYT()) return false;
  try {
    return GetAppCompentMgr().ImportBulletin(out);
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("ImportBulletin Err:") + e.what());
  } catch (...) {
  }
  return false;
}

bool TAppFrameWork::ShowBulletin(win::HWND /*mainWindow*/, std::string& out, bool newRecordsOnly) {
  out.clear();
  if (brantle::ISGenerateSYT()) return false;
  IBulletinForm* form = GetBulletinForm();
  if (form) form->SetShowState(2);
  GetAppCompentMgr().PopupBulletin(newRecordsOnly, out);
  // The window shows whatever the module answered (it may have been freed meanwhile).
  if ((form = GetBulletinForm())) form->ShowForm();
  return true;
}

bool TAppFrameWork::PopupBulletinOnStart(win::HWND mainWindow, std::string& out) {
  out.clear();
  if (brantle::GetUserConfigParam("RunParameter", "AffichePopupNewRec", "") == "1") ShowBulletin(mainWindow, out, true);
  return true;
}

void TAppFrameWork::AlignBulletin() {
  if (IBulletinForm* form = GetBulletinForm()) form->AlignToMainFrame();
}

}  // namespace corvell
