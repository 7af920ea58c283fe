// The start-up sequencer's company operations on a running portal: log-out and in, the
// company change, the switch between cached companies, a sub-application's company and
// views, the restart with new parameters, the reload of newly installed sub-applications
// and the optional company functions. They drive the container and the main window, so
// they live with the container.
#include "hosting/companyops.h"

#include "startup/startupprogs.h"

#include <cstring>
#include <exception>
#include <filesystem>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/messages.h"
#include "brantle/moduleabi.h"
#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "brantle/splash.h"
#include "browser/processhelpers.h"
#include "browser/webshow.h"
#include "hosting/appcontainer.h"
#include "hosting/initmainframe.h"
#include "hosting/mainframeservices.h"
#include "hosting/subappview.h"
#include "startup/appinitframe.h"
#include "startup/asyncexec.h"
#include "startup/commonfuncs2.h"
#include "startup/compentmgr.h"
#include "startup/corbelle.h"
#include "startup/framework.h"
#include "startup/inheritedcmdline.h"
#include "startup/mainblock.h"
#include "startup/paramstr.h"
#include "startup/secdlls.h"
#include "startup/sharemem.h"
#include "startup/singleinstance.h"
#include "startup/splashstatus.h"
#include "win/kernel.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell {
namespace {

// Separates the fields of a message text: a user code "01" and the name "Li" travel as "01", this
// character, "Li".
constexpr char kFieldSep = '\x01';
constexpr int kModulesCompanyChanged = 1316;
constexpr int kMsgConfirmLogout = 101002;
constexpr int kMsgConfirmChange = 101004;
constexpr int kMsgChangeRefused = 101039;

std::string Param(std::string_view text, std::string_view key) { return ReadParamValue(text, key); }

void Log(const std::string& line) { brantle::WriteLog(line); }

// Binds each step of the company operations to its real implementation. The lambdas fetch their
// singletons when called, so building the table does not create or touch those objects.
TCompanyOpsHooks DefaultHooks() {
  TCompanyOpsHooks h;
  h.loadLoginForm = [](std::string& p, std::string& m) { return GetAppCompentMgr().LoadLoginForm(p, m); };
  h.frameLoadSelectCompany = [](std::string& p, std::string& m) { return FrameLoadSelectCompany(p, m); };
  h.loadSelectCompanyForm = [](std::string& p, std::string& m) {
    return GetAppCompentMgr().LoadSelectCompanyForm(p, m);
  };
  h.initGlobalCompanyInfo = [](std::string& p, std::string& m) {
    return GetAppCompentMgr().InitGlobalCompanyInfo(p, m);
  };
  h.filterCompanyAuthrz = [](std::string& p, std::string& m) {
    return GetAppCompentMgr().FilterCompanyAuthrz(p, m);
  };
  h.filterUserAuthrz = [](std::string& p, std::string& m) { return GetAppCompentMgr().FilterUserAuthrz(p, m); };
  h.question = [](int number, const std::string& fields) { return brantle::InforMsgQuestion(number, fields); };
  h.inforMsg = [](int number, const std::string& fields) { brantle::InforMsg(number, fields); };
  h.showError = [](const std::string& text) { brantle::InfoMsgBox(text); };
  h.splash = [](const std::string& text) { brantle::SplashStatus(text); };
  h.closeSplash = [] { brantle::CloseSplash(); };
  h.splashHandle = [] { return std::to_string(GetAppUniqInitStatus().Handle()); };
  h.sendModules = [](int number, const std::string& text) { brantle::DLLSendMsgStr(number, text); };
  h.doExecOtherProc = [](const std::string& qyid, const std::string& qysbh) { DoExecOtherProc(qyid, qysbh); };
  h.initCurCompanyCryptType = [] { GetWardelDll().InitCurCompanyCryptType(); };
  h.reDiffer = [](const std::string& p) { return GetAppFrameWork().ReDiffer(p); };
  h.showCompanyStatus = [] { GetAppFrameWork().ShowCompanyStatus(); };
  h.closeMainFrame = [] { CloseMainFrame(); };
  h.terminateApplication = [] {
    // The main window's close without its question ends the message loop.
    SetMainCloseQuery(false);
    CloseMainFrame();
  };
  h.writeCurMapParam = [] { GetZevoShareMemory().WriteCurMapParam(); };
  h.initMainFrame = [](bool firstStart, std::string& msg) { return InitMainFrame(firstStart, msg); };
  h.resetMainFrameData = [](std::string& msg) { return ResetMainFrameData(msg); };
  h.syncCompanyFile = [] { GetAsyncExecProcess().SyncCurCompanyToTVCommon(); };
  h.moduleWebReLoadProc = [](int flag) { ModuleWebReLoadProc(flag); };
  h.processMessages = [] { PauseWithMessages(1); };
  // The lookup's own result is not passed on. An id left empty is the sign of an unknown company,
  // which SwitchCompany tests for.
  h.companyQyid = [](const std::string& nsrsbh) {
    std::string qyid;
    GetCompanyQyid(nsrsbh, false, qyid);
    return qyid;
  };
  h.programFile = [] { return win::ProgramPath(); };
  h.buildInheritedCmdLine = [] { return BuildInheritedCmdLine(); };
  h.startProcess = [](const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    return win::CreateProcess(program, args, folder);
  };
  h.exitOwnProcess = [] { win::TerminateProcess(win::GetCurrentProcessId(), 0); };
  h.closeAllDBConn = [] { CloseAllDBConn(); };
  h.messageSenderProcessId = [] { return win::MessageSenderProcessId(); };
  h.releaseInstanceMutex = [] { ReleaseInstanceMutex(); };
  h.retakeInstanceMutex = [] {
    const std::string name =
        SingleInstanceMutexName(brantle::FrameTables().gsFrameInnerVer, brantle::GetFrameAppCode());
    // CreateMutex also succeeds when the name exists and tells so only through the last error, so
    // a stale value is cleared first. The result is true only for a newly created mutex.
    win::SetLastError(win::ERROR_SUCCESS);
    const win::HANDLE mutex = win::CreateMutex(nullptr, true, name.c_str());
    const bool free = mutex && win::GetLastError() != win::ERROR_ALREADY_EXISTS;
    GetAppInitFrame().setMutexHandle(mutex);
    return free;
  };
  h.dynLoadSubAppInfo = [](std::vector<std::string>& codes, std::string& msg) {
    return GetAppContainer()->DynLoadSubAppInfo(codes, msg);
  };
  h.changeDBC = [](const std::vector<std::string>& codes) { GetAppInitFrame().ChangeDBC(&codes, true); };
  h.loadMessages = [](const std::vector<std::string>& codes, std::string& msg) {
    return LoadMessagesProc(msg, &codes);
  };
  h.checkIndivSubAppUpgrade = [](const std::string& codes) {
    std::string text = codes;
    GetCorbelle().CheckIndivSubAppUpgrade(text);
  };
  h.executeFunc = [](const std::string& funcCode, std::string& msg) {
    // The controller hands the function its own zeroed 5,120-byte buffer.
    std::string buffer;
    bool ok = false;
    // Exceptions are turned into the same ExecuteMsg entry the function itself would fill, so the
    // one read below serves both cases. The result stays false after an exception.
    try {
      ok = brantle::ExecuteFunc(0, funcCode, buffer);
    } catch (const std::exception& e) {
      buffer = brantle::SetParamValue(buffer, "ExecuteMsg", e.what());
    } catch (...) {
      buffer = brantle::SetParamValue(buffer, "ExecuteMsg", "unknown error");
    }
    msg = ReadParamValue(buffer, "ExecuteMsg");
    return ok;
  };
  return h;
}

// The one table shared by the operations here, built on first use. It is handed out by reference,
// so an entry replaced through CompanyOpsHooks takes effect at the next call.
TCompanyOpsHooks& Hooks() {
  static TCompanyOpsHooks hooks = DefaultHooks();
  return hooks;
}

void ShowIfNotEmpty(const std::string& text) {
  if (!text.empty()) Hooks().showError(text);
}

// Tells whether a text may go to std::stoul: digits only and at least one. "120" passes; "", "-5"
// and "1.5" do not.
bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The "TPSession" object of the user record: there is none here, so its type test fails.
bool UserSessionIsSingleCompany() { return false; }

// Whether the company change is refused (message 101039 shown).
bool CompanyChangeRefused() {
  // As the session test is false here, a refusal can only come from login mode 1 with
  // CheckSvrNsrsbh at "1". Other modes and exceptions let the change through.
  try {
    const std::string frame = brantle::GetFrameAppCode();
    const bool sessionBlocks = UserSessionIsSingleCompany() && frame != "A02" && frame != "A03";
    const int mode = brantle::GetLoginMode();
    if (mode == 0) return sessionBlocks;
    if (mode == 1) {
      if (brantle::GetIndividuationValue("CheckSvrNsrsbh", "1") == "1")
        return brantle::GetMainFrameDataVO().getIntegerParameter("onLineLoinQyCount", 0) <= 1;
      return sessionBlocks;
    }
  } catch (...) {
  }
  return false;
}

std::string MicroPortalIndividuation(std::string_view key, std::string_view defaultValue) {
  const brantle::TSubAppInfo* portal = brantle::GetMicroPortalInfo();
  return portal ? brantle::GetSubAppIndividuationParam(portal->SubAppCode.str(), key, defaultValue)
                : std::string(defaultValue);
}

// The sub-application's main view (nullptr without one).
TSubAppView* MainViewOf(const std::string& code) {
  // An empty view id asks the container for the main view. An empty code gives null at once, and
  // callers treat null as a failed or skipped step.
  if (code.empty()) return nullptr;
  return GetAppContainer()->GetSubAppView(code, "");
}

}  // namespace

TCompanyOpsHooks& CompanyOpsHooks() { return Hooks(); }

bool ResetMainFrameData(std::string& msg) {
  // The text is set up front although the function returns true, so a caller must judge by the
  // result and not by whether msg is empty.
  msg = brantle::GetMsg(101038, "70017020", 1);
  THostState& s = HostState();
  s.gsCurFuncCode.clear();
  s.gsCurSubAppVo = nullptr;
  s.gsCurSubAppParentForm = nullptr;
  s.gsCurSubAppInfo = nullptr;
  GetAppContainer()->CurChildView = nullptr;
  s.gsCurSubAppPath = brantle::GetAppPath();
  s.gsCurSubAppCode.clear();
  // An exception while the controller is freed is swallowed so that the parameter bag below is
  // still cleaned.
  try {
    brantle::FreeControler();
  } catch (...) {
  }
  static const char* const kKept[] = {
      "SysConfig", "UserConfig", "UserInfoVO", "CompanyInfoVO", "DLCS_MHJKSXJY", "serverTime", "TARGET_IP_ADDRESS",
      "DLCS_UpdateProduct", "RestoreParam", "DLCS_ALLAppCodeLst", "LoginDateTime", "DLCS_ALLSubAppPathLst",
      "DLCS_Token", "DLCS_ChannelId", "TAVRINAGENTOBJ", "_CACommonCheck", "onLineLoinQyList", "onLineLoinQyCount",
      "LoginMode", "AuthLoginCZY", "AgentStylecode", "DLCS_SyncQelvar", "DLCS_hosthandle", "DLCS_silence",
      "DLCS_apphandle", "SMXXAccount", "SMXXPWD", "DLCS_AppUserType", "DLCS_ZCCPBM", "DLCS_CustomSkin",
      "sxWebservicePwd", "DLCS_etaxPassword", "DLCS_etaxUsername", "CMD_SMXXLogin"};
  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  // Runs from the end because a deletion moves only the entries behind it. Going forward, deleting
  // entry 2 would bring the old entry 3 to index 2 and the loop would step over it.
  for (int i = bag.count() - 1; i >= 0; --i) {
    const std::string name = bag.nameAt(i);
    bool keep = false;
    // Names are compared exactly, case included. A value that must outlive a company change has to
    // be listed in kKept, or it is gone before the main window is rebuilt.
    for (const char* k : kKept) keep = keep || name == k;
    if (!keep) bag.deleteParameter(name);
  }
  return true;
}
// Assigns into the existing table, so references taken earlier stay valid and see the default
// steps again.
void ResetCompanyOpsHooks() { Hooks() = DefaultHooks(); }

// Flag 1 logs out and in again; other values change the company under the same user. Both branches
// load the new company and then share the tail that rebuilds the main window. A non-zero arg3
// forces the change and a non-zero arg4 asks first. Each return goes through finish, so params
// gets the elapsed time on failure too.
bool TAppInitFrame::ReInitCompany(std::string& params, int flag, int arg3, int arg4, std::string_view) {
  TCompanyOpsHooks& h = Hooks();
  IMainFrameServices& mf = MainFrameServices();
  const std::uint32_t start = win::GetTickCount();
  std::uint32_t measuredSelect = 0;
  std::uint32_t reportedSelect = 0;
  const bool force = arg3 != 0;
  const bool ask = arg4 != 0;

  // The elapsed time without the selection's measured time, with its reported one.
  auto finish = [&](bool result) {
    // With 9000 ms elapsed, 4000 measured around the selection and 1500 reported by it, the entry
    // is 9000 - 4000 + 1500 = 6500. The unsigned difference stays right when the tick counter
    // wraps once, and the 64-bit step allows a negative sum.
    const std::uint32_t elapsed = win::GetTickCount() - start;
    params = SetParamValue(params, "LogOutSystemTime",
                           std::to_string(static_cast<std::int64_t>(elapsed) - measuredSelect + reportedSelect));
    return result;
  };
  auto selectTime = [&](const std::string& result, std::uint32_t measured) {
    measuredSelect = measured;
    const std::string reported = Param(result, "LoadSelectCompanyTime");
    // Without a usable reported time the measured one is taken for both, so they cancel out and
    // the full elapsed time remains.
    reportedSelect = IsNumber(reported) ? static_cast<std::uint32_t>(std::stoul(reported)) : measured;
  };

  // Only these four entries pass from the caller's parameters into the login text, which the forms
  // then extend. The caller's own text stays apart and is used again for inParam.
  std::string login;
  for (const char* key : {"pamCZY_DM", "pamPWD", "pamQysbh", "pamPwdCrypted"})
    login = SetParamValue(login, key, Param(params, key));
  const std::string requestedQysbh = Param(params, "pamQysbh");
  brantle::TDataVO& company = brantle::GetCompanyInfoVO();
  brantle::TDataVO& user = brantle::GetUserInfoVO();
  const std::string currentQysbh = company.getStringParameter("QYSBH");

  if (flag == 1) {
    // The question is answered before anything is changed, so a No leaves the running session as
    // it was.
    if (ask && h.question(kMsgConfirmLogout, user.getStringParameter("CZY_DM") + kFieldSep +
                                                 user.getStringParameter("CZY_MC")) == brantle::kMsgAnswerNo)
      return finish(false);
    brantle::GetMainFrameDataVO().setStringParameter("InnerTag_AppInitStatusHandle", h.splashHandle());
    std::string msg;
    // The comma shows the message first and then returns the value of finish.
    if (!h.loadLoginForm(login, msg)) return ShowIfNotEmpty(msg), finish(false);
    company.deleteParameter("DLJGXX");
    company.deleteParameter("GRDLXX");
    mf.SetPostStartDone(false);
    const std::uint32_t t0 = win::GetTickCount();
    if (!h.frameLoadSelectCompany(login, msg)) return ShowIfNotEmpty(msg), finish(false);
    selectTime(login, win::GetTickCount() - t0);
    h.sendModules(kModulesCompanyChanged, "");
    h.doExecOtherProc(Param(login, "QYID"), Param(login, "QYSBH"));
    // The modules have already been told of the change, so there is no way back to the former
    // company: a failed load closes the window and ends the application.
    if (!h.initGlobalCompanyInfo(login, msg)) {
      ShowIfNotEmpty(msg);
      h.closeMainFrame();
      h.terminateApplication();
      return finish(false);
    }
  } else {
    // The refusal test is skipped for version type "10" and for a forced change. It comes before
    // the question, so the user isn't asked about a change that can't happen.
    if (brantle::FrameTables().gsAppVerTypeCode != "10" && !force && CompanyChangeRefused()) {
      h.inforMsg(kMsgChangeRefused, "");
      return finish(false);
    }
    if (ask && !brantle::FrameTables().gbAgencyVerExist &&
        h.question(kMsgConfirmChange, currentQysbh + kFieldSep + company.getStringParameter("QYMC")) ==
            brantle::kMsgAnswerNo)
      return finish(false);
    login = SetParamValue(login, "CZY_DM", user.getStringParameter("CZY_DM"));
    login = SetParamValue(login, "CZY_LB", user.getStringParameter("CZY_LB"));
    login = SetParamValue(login, "ignoreQyid", company.getStringParameter("QYID"));
    mf.SetPostStartDone(false);
    login = SetParamValue(login, "ChangeCompanyMenu", "1");
    std::string msg;
    const std::uint32_t t0 = win::GetTickCount();
    if (!h.loadSelectCompanyForm(login, msg)) {
      ShowIfNotEmpty(msg);
      // A failed selection is tolerated only when a forced change names the company already in
      // force; the run then goes on as a reload of that company.
      if (!(force && requestedQysbh == currentQysbh)) return finish(false);
    }
    selectTime(login, win::GetTickCount() - t0);
    h.sendModules(kModulesCompanyChanged, "");
    // Choosing the current company again is no change unless forced. It ends here, before the
    // company record is loaded and the views are freed, and is reported as false.
    if (!force && Param(login, "QYID") == company.getStringParameter("QYID")) {
      h.closeSplash();
      return finish(false);
    }
    h.doExecOtherProc(Param(login, "QYID"), Param(login, "QYSBH"));
    if (!h.initGlobalCompanyInfo(login, msg)) {
      ShowIfNotEmpty(msg);
      h.closeMainFrame();
      h.terminateApplication();
      return finish(false);
    }
  }

  // The common tail.
  h.reDiffer("");
  // From here the new company's record is in place. The steps that depend on it come first, then
  // the old views go, and only then is the frame state cleared.
  h.initCurCompanyCryptType();
  h.showCompanyStatus();
  GetAppContainer()->FreeAllViews();
  mf.ReplayNotices();
  mf.ResetProductDataFlag();

  std::string msg;
  if (!h.resetMainFrameData(msg)) {
    ShowIfNotEmpty(msg);
    h.closeMainFrame();
    return finish(false);
  }
  std::string filter = login;
  // The filters take their text by reference and may alter it, so each starts from a fresh copy of
  // login. The comma refills the copy, and the user filter runs only after the company filter has
  // succeeded.
  if (!h.filterCompanyAuthrz(filter, msg) || (filter = login, !h.filterUserAuthrz(filter, msg))) {
    h.showError(msg);
    h.closeMainFrame();
    return finish(false);
  }
  // The old sub-processes end and the shared parameters are rewritten before the main window is
  // initialised again, so the new start works with the new company's values.
  mf.KillSubProcMainProcesses();
  h.writeCurMapParam();
  h.splash("正在加载页面，请稍候 ...");
  if (!h.initMainFrame(false, msg)) {
    h.showError(msg);
    return finish(false);
  }
  mf.SetFirstStart(false);
  h.closeSplash();
  // Comes after the main window is rebuilt and before the default page is scheduled, so the
  // caller's inParam is in place when that page loads.
  mf.SetInParam(Param(params, "inParam"));
  mf.RestartLoadDefault(100);
  return finish(true);
}

// Changes the company without a new login, in one of three ways. ZXTDM limits the work to one
// sub-application and leaves the views alone. NeedReload=1 frees the views and initialises the
// main window again. With neither, the work forms are closed and the current view is shown again.
bool TAppInitFrame::SetCompanyContext(const std::string& params) {
  TCompanyOpsHooks& h = Hooks();
  IMainFrameServices& mf = MainFrameServices();
  TAppContainer* c = GetAppContainer();

  // The current view: the first tab's, else the current sub-application's default view.
  TSubAppView* view = nullptr;
  // An entity whose ID equals its AppCode stands for the sub-application's main view, which the
  // container finds under an empty view id.
  if (brantle::TAppViewEntity* e = c->GetFirstTabViewEntity())
    view = e->ID == e->AppCode ? MainViewOf(e->AppCode) : c->GetSubAppView(e->AppCode, e->ID);
  else
    view = MainViewOf(HostState().gsCurSubAppCode);
  if (view) mf.SetViewEnabled(view->ViewKey(), false);
  // Enables the view again on each way out, early returns included. It keeps the key as its own
  // text and so does not need the view object at that time.
  struct TEnableAgain {
    IMainFrameServices& mf;
    std::string key;
    ~TEnableAgain() {
      if (!key.empty()) mf.SetViewEnabled(key, true);
    }
  } enableAgain{mf, view ? view->ViewKey() : std::string()};

  const std::string qyid = Param(params, "QYID");
  const std::string zxtdm = Param(params, "ZXTDM");
  const bool reload = Param(params, "NeedReload") == "1";
  // Leaves before the modules are told and before company data is touched. The answer 999 from the
  // work forms blocks the change just as a missing QYID does.
  if (qyid.empty() || mf.QueryWorkFormBusy() == 999) return false;

  h.sendModules(kModulesCompanyChanged, "");
  // Taken before the filters run, because they can change which sub-applications are enabled.
  // RestoreSubAppPerms needs the earlier state when a step fails.
  const std::vector<std::string> enabled = brantle::GetEnabledSubAppCodeList();
  std::string login = SetParamValue("", "QYID", qyid);
  std::string msg;
  if (!h.initGlobalCompanyInfo(login, msg)) {
    ShowIfNotEmpty(msg);
    RestoreSubAppPerms(enabled);
    h.terminateApplication();
    return false;
  }
  h.reDiffer("");
  h.initCurCompanyCryptType();
  std::string filter = login;
  if (!h.filterCompanyAuthrz(filter, msg)) {
    ShowIfNotEmpty(msg);
    RestoreSubAppPerms(enabled);
    h.terminateApplication();
    return false;
  }
  filter = login;
  // Unlike a failed company filter, this does not end the operation: the message is shown, the
  // permissions are reset and the change goes on with the new company.
  if (!h.filterUserAuthrz(filter, msg)) {
    ShowIfNotEmpty(msg);
    RestoreSubAppPerms(enabled);
  }

  if (!zxtdm.empty()) {
    // Checked after both filters, so a sub-application that the new company or user may not use is
    // reported as false here.
    const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(zxtdm);
    if (!rec || !rec->Enabled) return false;
  } else {
    c->FreeAllViews();
    if (!reload) {
      mf.CloseAllWorkForms();
      // A view that has a form is marked as not displayed before it is shown again. If showing
      // fails, the earlier permissions are restored and the change is reported as failed.
      if (view && view->FormHandle != 0) {
        view->Displayed = false;
        std::string showParams;
        if (!view->ShowView(showParams, nullptr, {})) {
          RestoreSubAppPerms(enabled);
          return false;
        }
      }
    }
  }

  h.closeSplash();
  h.writeCurMapParam();
  // These refresh a main window that stays. With a reload they are left out, as the window is
  // initialised again further down.
  if (!reload) {
    h.showCompanyStatus();
    mf.RestartSubWindowTimer();
    h.moduleWebReLoadProc(0);
  }
  mf.ReplayNotices();
  ForceResetTXMM();
  h.syncCompanyFile();

  // Runs last, after the shared parameters and the company file have been updated, and follows the
  // same order as the end of ReInitCompany, but with an empty inParam.
  if (reload) {
    h.splash("正在加载页面，请稍候 ...");
    if (!h.initMainFrame(false, msg)) {
      h.showError(msg);
      return false;
    }
    mf.SetFirstStart(false);
    h.closeSplash();
    mf.SetInParam("");
    mf.SetPostStartDone(false);
    mf.RestartLoadDefault(100);
  }
  h.processMessages();
  return true;
}

// Exchanges the company data behind the portal through the per-company cache and leaves windows
// and views alone. Both the tax number and the id are needed: a missing id is looked up by number,
// but an id without a number is refused.
bool TAppInitFrame::SwitchCompany(const std::string& params) {
  TCompanyOpsHooks& h = Hooks();
  const std::string nsrsbh = Param(params, "Nsrsbh");
  std::string qyid = Param(params, "QYID");
  if (qyid.empty() && !nsrsbh.empty()) qyid = h.companyQyid(nsrsbh);
  if (nsrsbh.empty() || qyid.empty()) {
    Log("Nsrsbh[" + nsrsbh + "]对应的ID 未找到，切换企业操作将取消。");
    return false;
  }
  brantle::TZevoGlobalCache& cache = brantle::CompanyGlobalCache();
  std::string login = SetParamValue("", "QYID", qyid);
  std::string msg;
  if (Param(params, "UseCache") != "0") {
    // Asked before the switch, so the answer describes the cache as the switch found it. A company
    // already cached is not loaded again.
    const bool cached = cache.IsCompanyCacheExist(nsrsbh);
    cache.SwitchCompanyCacheByNsrsbh(nsrsbh);
    if (!cached && !h.initGlobalCompanyInfo(login, msg)) {
      Log("SwitchCompany InitGlobalCompanyInfo Nsrsbh[" + nsrsbh + "]:" + msg);
      // The entry is removed after a failed load. Otherwise the next switch would find it, take it
      // for a loaded company and skip the load.
      cache.DeleteCompanyCachebyNsrsbh(nsrsbh);
      return false;
    }
  } else if (!h.initGlobalCompanyInfo(login, msg)) {
    // The company record may be half set: the switch is reported as failed.
    Log("SwitchCompany InitGlobalCompanyInfo Nsrsbh[" + nsrsbh + "]:" + msg);
    return false;
  }
  // Reached with the new company in force, whether from the cache or freshly loaded, so the shared
  // parameters and the crypt type follow it in both cases.
  h.writeCurMapParam();
  h.initCurCompanyCryptType();
  return true;
}

bool TAppInitFrame::ResumeCompanyContext(const std::string& nsrsbh) {
  const bool ok = brantle::CompanyGlobalCache().ResumeCurCompanyCache(nsrsbh);
  // The address is logged after the resume, as a decimal number, so that the log shows which
  // company record is current from then on.
  Log("=== ResumeCompanyContext Call CompanyVO Address:" +
      std::to_string(reinterpret_cast<std::uintptr_t>(&brantle::GetCompanyInfoVO())));
  return ok;
}

// Returns 0 on success and -1 otherwise. An empty or unknown sub-application code gives no view
// and so counts as a failure.
int TAppInitFrame::InitSubAppView(const std::string& params) {
  TSubAppView* view = MainViewOf(Param(params, "SubAppCode"));
  return view && view->CallInitView() ? 0 : -1;
}

int TAppInitFrame::FreeSubAppView(const std::string& params) {
  TSubAppView* view = MainViewOf(Param(params, "SubAppCode"));
  return view && view->CallFreeView() ? 0 : -1;
}

int TAppInitFrame::InitSubAppCompany(const std::string& params) {
  const std::string nsrsbh = Param(params, "Nsrsbh");
  const std::string code = Param(params, "SubAppCode");
  if (nsrsbh.empty()) return -1;
  brantle::TZevoGlobalCache& cache = brantle::CompanyGlobalCache();
  // The sub-application must be initialised before its companies. A company already initialised
  // returns 0 without calling the view again, so repeated calls are harmless to the view.
  if (!cache.isSubAppInit(code)) return -1;
  if (cache.IsSubAppCompanyInit(code, nsrsbh)) return 0;
  TSubAppView* view = MainViewOf(code);
  if (!view || !view->CallInitCompany(params)) return -1;
  // The flag is set only after the view has accepted the company, so a failed call can be
  // repeated.
  cache.SetSubAppCompanyInit(code, nsrsbh, true);
  return 0;
}

int TAppInitFrame::FreeSubAppCompany(const std::string& params) {
  const std::string nsrsbh = Param(params, "Nsrsbh");
  const std::string code = Param(params, "SubAppCode");
  if (nsrsbh.empty()) return -1;
  brantle::TZevoGlobalCache& cache = brantle::CompanyGlobalCache();
  // A company that was not initialised counts as freed. Otherwise the flag is cleared only after
  // the view has let go, so a failure leaves it set for another attempt.
  if (!cache.IsSubAppCompanyInit(code, nsrsbh)) return 0;
  TSubAppView* view = MainViewOf(code);
  if (!view || !view->CallFreeCompany()) return -1;
  cache.SetSubAppCompanyInit(code, nsrsbh, false);
  return 0;
}

// Follows the 0 and -1 convention of its neighbours: 0 means initialised. Used directly as a
// condition, the result would read the wrong way round.
int TAppInitFrame::IsSubAppCompanyInit(const std::string& params) {
  return brantle::CompanyGlobalCache().IsSubAppCompanyInit(Param(params, "SubAppCode"), Param(params, "Nsrsbh"))
             ? 0
             : -1;
}

int TAppInitFrame::DeleteCompanyContext(const std::string& params) {
  const std::string nsrsbh = Param(params, "nsrsbh");
  if (nsrsbh.empty()) return 0;
  brantle::TZevoGlobalCache& cache = brantle::CompanyGlobalCache();
  cache.DeleteCompanyCachebyNsrsbh(nsrsbh);
  // Only the flags are cleared; the views are not called. The next InitSubAppCompany for this
  // company will therefore call the view again.
  for (const std::string& code : brantle::GetEnabledSubAppCodeList())
    if (!code.empty() && cache.isSubAppInit(code) && cache.IsSubAppCompanyInit(code, nsrsbh))
      cache.SetSubAppCompanyInit(code, nsrsbh, false);
  return 0;
}

// Asks, checks where the command came from, gives up the instance mutex, starts the new process
// and ends this one. A refusal in the first two steps leaves the running portal untouched.
bool TAppInitFrame::RestartPortal(const std::string& params) {
  TCompanyOpsHooks& h = Hooks();
  const brantle::TDataVO& user = brantle::GetUserInfoVO();
  std::string code = Param(params, "CZY_DM");
  std::string name = Param(params, "CZY_MC");
  if (code.empty()) code = user.getStringParameter("CZY_DM");
  if (name.empty()) name = user.getStringParameter("CZY_MC");
  // Only an explicit "0" suppresses the question; a missing NeedHint still asks.
  if (Param(params, "NeedHint") != "0" &&
      h.question(kMsgConfirmLogout, code + kFieldSep + name) == brantle::kMsgAnswerNo)
    return false;

  // The command's text as the whole new command line is taken only from this process:
  // another process would choose every argument of the new portal.
  const bool ownText = Param(params, "InheritedCMDParams") == "0";
  if (ownText) {
    if (const win::DWORD sender = h.messageSenderProcessId(); sender != 0) {
      Log("RestartPortal from process " + std::to_string(sender) +
          " refused: a command line of its own is only taken from this process");
      return false;
    }
  }
  // Given up before the start, because the new process checks the same mutex and would otherwise
  // find this one still holding it.
  h.releaseInstanceMutex();
  const std::string commandLine = ownText ? params : h.buildInheritedCmdLine();
  if (Param(params, "CloseALLDB") == "1") h.closeAllDBConn();

  const std::string program = h.programFile();
  const std::string folder = std::filesystem::path(program).parent_path().string();
  const win::DWORD pid = h.startProcess(program, SplitCommandLine(commandLine), folder);
  if (pid == 0) {
    // Read at once, since the calls that follow, logging among them, may overwrite the last error.
    const int error = static_cast<int>(win::GetLastError());
    Log("RestartPortal: start of [" + program + "] failed, errno:" + std::to_string(error) + " " +
        std::strerror(error));
    // This process goes on running, so it takes the single-instance mutex back.
    h.retakeInstanceMutex();
    return false;
  }
  Log("RestartPortal: started process " + std::to_string(pid) + " " + brantle::MaskSecrets(commandLine));
  // The default step terminates the process on the spot, without destructors, so the log line has
  // to come before it. The return is reached only when the hook returns.
  h.exitOwnProcess();
  return true;
}

// Brings newly installed sub-applications into the running portal. Each step relies on the codes
// the first one delivers. A failure is logged and ends the sequence, and what earlier steps have
// done stays in place.
bool TAppInitFrame::InitChangesSunApp() {
  TCompanyOpsHooks& h = Hooks();
  std::vector<std::string> codes;
  std::string msg;
  if (!h.dynLoadSubAppInfo(codes, msg)) {
    Log("[InitChangesSunApp] DynLoadSubAppInfo: " + msg);
    return false;
  }
  h.changeDBC(codes);
  std::string joined;
  // Codes "A1" and "B2" become "A1,B2", so the text below reads
  // "DiffType=IndivSubApp;SubAppCodes=A1,B2;".
  for (const std::string& c : codes) joined += (joined.empty() ? "" : ",") + c;
  h.reDiffer("DiffType=IndivSubApp;SubAppCodes=" + joined + ";");
  if (!h.loadMessages(codes, msg)) {
    Log("[InitChangesSunApp] LoadMessagesProc: " + msg);
    return false;
  }
  for (const std::string& c : codes) {
    std::string p = "AppCode=" + c + ";";
    // The filter may alter p, so the log line uses this copy to show what was passed in.
    const std::string given = p;
    if (!h.filterCompanyAuthrz(p, msg)) {
      Log("[InitChangesSunApp] FilterCompanyAuthrz: " + given + " " + msg);
      return false;
    }
  }
  std::string lines;
  // Here each code ends its own line, the last one too: "A1" and "B2" give "A1\r\nB2\r\n".
  for (const std::string& c : codes) lines += c + "\r\n";
  h.checkIndivSubAppUpgrade(lines);
  return true;
}

// Applies the company's and the user's rights again without changing the company. The status
// display is refreshed even when no company is set; the filters need one and are then skipped.
void TAppFrameWork::ReFilterAuthrz() {
  TCompanyOpsHooks& h = CompanyOpsHooks();
  h.showCompanyStatus();
  const std::string nsrsbh = brantle::GetCompanyInfoVO().getStringParameter("QYSBH");
  if (nsrsbh.empty()) return;
  const std::string given = SetParamValue("", "QYID", h.companyQyid(nsrsbh));
  std::string params = given;
  std::string msg;
  if (!h.filterCompanyAuthrz(params, msg)) {
    Log("FilterCompanyAuthrz Faile " + msg);
    if (!msg.empty()) h.showError(msg);
    return;
  }
  // The user filter starts again from the text as first built, and msg is emptied so that a
  // leftover company message can't be shown as its error.
  params = given;
  msg.clear();
  if (!h.filterUserAuthrz(params, msg)) {
    Log("FilterUserAuthrz Faile " + msg);
    if (!msg.empty()) h.showError(msg);
  }
}

// Takes the codes that were enabled before a failed change. Listed codes are left as they are; the
// others get the SetSubAppPerms call, so an empty list touches each known code. The comparison
// ignores ASCII case.
void TAppInitFrame::RestoreSubAppPerms(const std::vector<std::string>& codes) {
  for (const std::string& code : brantle::GetALLSubAppCodeList()) {
    bool listed = false;
    for (const std::string& c : codes) listed = listed || win::SameTextAscii(c, code);
    if (!listed) brantle::SetSubAppPerms(code, true, false);
  }
}

namespace {
// Runs the function only when the switch is exactly "1". A failure is logged and not reported to
// the caller, so these optional functions can't stop the operation that calls them.
void RunSwitchedFunction(const std::string& switchValue, const std::string& funcCode) {
  if (switchValue != "1") return;
  std::string msg;
  if (!Hooks().executeFunc(funcCode, msg)) Log("执行功能点[" + funcCode + "],出错[err:" + msg + "]");
}
}  // namespace

void TAppInitFrame::AppAutoSetCA() {
  RunSwitchedFunction(
      brantle::GetSubAppIndividuationParam(brantle::FrameTables().Const_BaseAppCode, "EnableAutoSetCA", "0"),
      "01017-01-02");
}

void TAppInitFrame::ForceResetTXMM() {
  // The switch belongs to the micro portal in force. Without one the default "0" applies and
  // nothing runs.
  RunSwitchedFunction(MicroPortalIndividuation("EnableResetTXMM", "0"), "01004-02-07");
}

void TAppInitFrame::PhoneVerify() {
  // This switch is read from the current sub-application, so the outcome depends on
  // gsCurSubAppCode, which ResetMainFrameData empties.
  RunSwitchedFunction(brantle::GetSubAppIndividuationParam(HostState().gsCurSubAppCode, "EnableVerifyPhone", "0"),
                      "01004-01-16-00-02");
}

}  // namespace corvell
