/*
 * Runs the start-up steps of the portal and holds the settings they leave behind.
 * SystemInit_GlobalParam comes first: it sets the frame code, user configuration and global
 * parameters, then loads the core helper library. TAppFrameWork builds on that state: it applies
 * regional differences through TDifferenceImpl, shows company data through the installed status
 * view and passes bulletin calls to the component manager. The status view is borrowed and may be
 * null, so it is tested before use. Many failures are logged or ignored so that start-up can go
 * on.
 */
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
#include "startup/difference.h"
#include "startup/initactions.h"
#include "brantle/params.h"
#include "win/ini.h"
#include "win/stringlist.h"
#include "win/text.h"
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
// On until CloseMainFrame or SetMainCloseQuery turns it off.
bool gMainCloseQuery = true;
// Not owned; whoever installs the view must reset this to nullptr before deleting it.
IMainFrameStatusView* gStatusView = nullptr;

void Log(const std::string& text) {
  brantle::WriteLog(text);
  WriteProcessLog(text);
}

bool IsPortalFrame(std::string_view code) { return code == "A01" || code == "A02" || code == "A03"; }

// Prefix "UserConfig_" and frame "A01" give AppComs/Main/UserConfig_A01.ini below the application
// folder.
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

// Gives the frame its user configuration on the first start. An existing file with content is left
// alone, and every failure is swallowed, because the program can start without the copy.
void CopyDefaultUserConfig() {
  try {
    const std::string frame = brantle::GetRealFrameCode();
    if (!IsPortalFrame(frame)) return;  // the frame code names files: only the known ones
    const std::string target = UserConfigPath("UserConfig_", frame);
    std::string source = UserConfigPath("DefaultUserConfig_", frame);
    // A03 starts from the settings the user already has under A02, if there are any, and otherwise
    // from its own default file.
    if (frame == "A03") {
      const std::string a02 = UserConfigPath("UserConfig_", "A02");
      if (win::FileExists(a02)) source = a02;
    }
    // An empty file is what an interrupted copy left: it counts as missing.
    std::error_code ec;
    const std::string nativeTarget = win::NativePath(target);
    if (win::FileExists(target) && fs::file_size(nativeTarget, ec) > 0 && !ec) return;
    // Without a readable source no target is created, so the next start tries again.
    const std::optional<std::string> bytes = win::ReadFileBytes(source);
    if (!bytes) return;
    // Whole or not at all: a kill during the copy leaves the target as it was.
    win::WriteFileAtomic(target, *bytes, true);
  } catch (...) {
  }
}

// Brings up the global state in a fixed order. A false result means that the frame code is not one
// of the portal's; a missing application object of the core library raises an exception instead.
// Later steps need earlier ones: the configuration copy needs the frame code set, and the
// library's initialisation file needs the library loaded.
bool SystemInit_GlobalParam() {
  // 1. Date and time conventions.
  gDateConventions = TDateConventions{};
  // 2. Application folder, window and user root.
  const std::string appPath = brantle::GetAppPath();
  // A second run keeps the window it already has, so handles given out earlier stay valid.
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
  // Set before the check below, so the frame code is stored and traced even when start-up is
  // refused.
  brantle::SetFrameAppCode(code);
  TraceReset("1 gsFrameAppCode:[" + code + "].......", true);
  // 7. Only the portal's frames start.
  if (!IsPortalFrame(code)) return false;
  // 8. User configuration; first the temporary files that writes of ended processes left
  // beside the files they were replacing.
  win::RemoveStaleWriteTemps(appPath);
  win::RemoveStaleWriteTemps(win::UserConfigDir());
  // Comes after the clean-up of temporary files and before the global parameters are read.
  CopyDefaultUserConfig();
  // 9. Global parameters.
  try {
    // A failure here is only logged, and start-up goes on with whatever was set up to that point.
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
  // The initializer is a counted reference that this function owns, so it is released right after
  // use. A missing initializer or a file that does not load is logged but does not stop the start.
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

// On failure msg holds the text for the user and the log gets it too. Without main frame
// information no connection is tried.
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

// A null list means every sub-application plus the base application; an empty list loads nothing.
// Applications without a record, a configured message file or the file itself are skipped, but the
// first file that fails to load ends the run with false.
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
    // The flag must be off before WM_CLOSE goes out, because SendMessage returns only after the
    // window has handled the message.
    gMainCloseQuery = false;
    if (win::HWND h = brantle::GetMainFrameHandle()) win::SendMessage(h, win::WM_CLOSE, 0, 0);
  } catch (...) {
  }
}

// Keeps the program responsive while it waits: each round handles Qt events and sent messages,
// then sleeps for at least 1 ms, so 200 rounds last 200 ms or more.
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

// With showCreditCode, name "N" and SHXYDM "C" give "N（C）", and QYSBH stands in when SHXYDM is
// empty. Otherwise name "N" and QYSBH "T" give "N[T]", or just "T" when there is no name.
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

// Only A01 gets the leading caption. For company "N[T]" and operator "op", A01 shows
// "当前操作企业：N[T]，操作员：op" and other frames show "N[T]  用户[op]". Without an operator, that part is
// left out.
std::string BottomCompanyText(std::string_view frameCode, const std::string& companyText,
                              const std::string& operatorCode) {
  if (frameCode != "A01") {
    if (operatorCode.empty()) return companyText;
    return FormatText("%s  %s[%s]", {companyText, "用户", operatorCode});
  }
  if (operatorCode.empty()) return FormatText("%s：%s", {"当前操作企业", companyText});
  return FormatText("%s：%s，%s：%s", {"当前操作企业", companyText, "操作员", operatorCode});
}

// Builds the status line from optional parts in a fixed order: network hint, agency, configured
// prompt, company. The first two bring their own " | ", so a missing one leaves no stray
// separator. The company text alone also goes to the labels through ShowStatusBarInfo.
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
  // Both labels are cleared first, since only one is filled below; otherwise a changed position
  // setting would leave the old text in the other.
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

void TAppFrameWork::GetAreaCode(std::string& areaCode) { areaCode = brantle::GetCurCompanyAreaCode(); }

// Applies the differences to the applications that scope selects. On entry changed is the force
// flag handed to ApplyForApp; on return it tells whether at least one application had something
// applied. Callers that do not want to force must therefore set it to false first. An unknown
// scope selects nothing and succeeds.
bool TAppFrameWork::ApplyDifference(int scope, int mode, const std::string& params, bool& changed,
                                    bool useLastRevenueCode, const std::string& areaCode) {
  const auto& t = brantle::FrameTables();
  std::vector<std::string> codes;
  switch (scope) {
    case 0:
      codes = brantle::GetALLSubAppCodeList();
      // The base application is put last, so it is handled after its sub-applications.
      codes.push_back(t.Const_BaseAppCode);
      break;
    case 1: codes.push_back(t.Const_BaseAppCode); break;
    case 2: codes = brantle::GetALLSubAppCodeList(); break;
    case 3:
      if (!MicroPortalAppCode().empty()) codes.push_back(MicroPortalAppCode());
      break;
    case 4: {
      win::TStringList list;
      list.SetDelimitedText(brantle::GetFuncParamsValue(params, "SubAppCodes"));
      for (int i = 0; i < list.Count(); ++i) codes.push_back(list[i]);
      break;
    }
    default: break;
  }
  TDifferenceImpl diff(areaCode, true);
  bool result = true;
  int count = 0;
  for (const std::string& code : codes) {
    const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
    if (!rec) continue;
    std::string area = areaCode;
    bool whole = true;
    // Each application remembers its own last code in its state file, and that code takes
    // precedence over the area passed in.
    if (useLastRevenueCode) {
      const std::string last = win::GetPrivateProfileString("Difference", "lastRevenueCode", "",
                                                            TDifferenceImpl::StateFile(code));
      if (!last.empty()) {
        area = last;
        // A remembered code of 11 characters loses its first one, so "12345678901" is applied as
        // "2345678901"; other lengths are used whole.
        whole = last.size() != 11;
      }
    }
    // One TDifferenceImpl serves all applications, so the code must be set anew for each;
    // otherwise the remembered code of the previous one would carry over.
    diff.SetAreaCode(area, whole);
    bool applied = false;
    // A failure makes the overall result false but does not stop the remaining applications.
    if (!diff.ApplyForApp(code, changed, params, mode, applied)) result = false;
    else if (applied) ++count;
  }
  changed = count > 0;
  return result;
}

namespace {
// After differences changed something: the settings readers keep no cache, so there is no
// in-memory configuration to resume; the global parameters and the network settings again.
void AfterDifferencesChanged() {
  brantle::IniGlobalParameter();
  std::string msg;
  GetAppCompentMgr().ReInitAppNetConfig(msg);
}

// Cuts after max characters, not bytes, so a UTF-8 sequence is not split. The lead byte gives the
// length: 0xE4 >> 4 is 14, so three bytes are skipped. A stray byte counts as one character.
std::string CutChars(const std::string& text, std::size_t max) {
  std::size_t chars = 0, i = 0;
  while (i < text.size() && chars < max) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    ++chars;
  }
  // A lead byte at the end can promise more bytes than there are, which would put i past the end.
  return text.substr(0, std::min(i, text.size()));
}
}  // namespace

bool TAppFrameWork::ApplyAreaDifference() {
  bool changed = false;
  // Mode 3 is kDiffCopyFiles and kDiffSetParameters together. Since changed starts as false,
  // nothing is forced, and the static areaCode serves applications that remember no code of their
  // own.
  const bool ok = ApplyDifference(0, 3, "", changed, true, brantle::GetZevoStaticParam("areaCode", ""));
  if (changed) {
    // Nothing to resume: the settings readers keep no cache.
  }
  return ok;
}

// Applies the differences again for the current company and then refreshes the application titles.
// The area comes from the company data, then from the static areaCode if that gives nothing; a
// RevenueCode in the parameters overrides both. Remembered codes are not used here.
bool TAppFrameWork::ReDiffer(std::string_view paramsView) {
  const std::string params(paramsView);
  const brantle::TDataVO& company = brantle::GetCompanyInfoVO();
  auto withoutFirst = [](const std::string& s) { return s.empty() ? s : s.substr(1); };
  std::string area;
  if (brantle::ZevoParamsGet("DIFFERENCE", "USEAREACODE", "", "CSZ") == "1") {
    area = withoutFirst(company.getStringParameter("GDS_SWGGDM"));
  } else {
    std::string code = company.getStringParameter("GDS_SWGGDM");
    if (code.empty()) code = company.getStringParameter("ZONECODE");
    // GDS_SWGGDM and ZONECODE lose their first character, while XZQHDM is taken whole.
    area = code.empty() ? company.getStringParameter("XZQHDM") : withoutFirst(code);
  }
  if (area.empty()) area = brantle::GetZevoStaticParam("areaCode", "");
  const std::string revenue = brantle::GetFuncParamsValue(params, "RevenueCode");
  if (!revenue.empty()) area = revenue;

  bool changed = false;
  // Scope 4 limits the run to the applications listed under SubAppCodes in the same parameters;
  // scope 0 covers all of them.
  const int scope = brantle::GetFuncParamsValue(params, "DiffType") == "IndivSubApp" ? 4 : 0;
  const bool ok = ApplyDifference(scope, 3, params, changed, false, area);
  if (changed) AfterDifferencesChanged();

  auto& t = brantle::FrameTables();
  // The present name is the default, so an application without a configured title keeps it. The
  // limit of 100 counts characters, so Chinese titles may take up to 300 bytes or so.
  auto retitle = [](brantle::TSubAppInfo* rec) {
    if (!rec) return;
    const std::string code = rec->SubAppCode.str();
    rec->SubAppName = CutChars(
        brantle::GetSubAppSysConfigParam(code, "individuation", "title", rec->SubAppName.str()), 100);
  };
  // The base application is left out of the loop because it gets its title once, through its own
  // record, below.
  for (const auto& rec : t.gsSubAppInfoList)
    if (rec && !win::SameTextAscii(rec->SubAppCode.str(), t.Const_BaseAppCode)) retitle(rec.get());
  retitle(brantle::GetpSubAppInfo(t.Const_BaseAppCode));
  return ok;
}

TAppFrameWork& GetAppFrameWork() {
  // Created on the first call and then shared; the language makes this first creation safe between
  // threads.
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
  // The form may not exist yet. PopupBulletin can create or free it, so the pointer from before
  // that call must not be used after it.
  IBulletinForm* form = GetBulletinForm();
  if (form) form->SetShowState(2);
  GetAppCompentMgr().PopupBulletin(newRecordsOnly, out);
  // The window shows whatever the module answered (it may have been freed meanwhile).
  if ((form = GetBulletinForm())) form->ShowForm();
  return true;
}

// Shows only new bulletins, and only when the user setting is "1". The result is true either way,
// so it does not tell whether a window was shown.
bool TAppFrameWork::PopupBulletinOnStart(win::HWND mainWindow, std::string& out) {
  out.clear();
  if (brantle::GetUserConfigParam("RunParameter", "AffichePopupNewRec", "") == "1") ShowBulletin(mainWindow, out, true);
  return true;
}

void TAppFrameWork::AlignBulletin() {
  if (IBulletinForm* form = GetBulletinForm()) form->AlignToMainFrame();
}

}  // namespace corvell
