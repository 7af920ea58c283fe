/*
 * Fills the table that links the names of start-up steps to the functions that do them. Each entry
 * is a small lambda that calls the real function and turns its outcome into the step's bool. Steps
 * pass data to one another through the shared TInitContext: login parameters, error text, stage
 * result and modal time. DefaultInitActions puts the table together from three groups, and the
 * order in which they are added decides which entry stands for a name.
 */
#include <QLocale>

#include <string>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/records.h"
#include "startup/asyncexec.h"
#include "startup/appinitframe.h"
#include "startup/maintenance.h"
#include "startup/framework.h"
#include "startup/initactions.h"
#include "startup/loginvalues.h"
#include "startup/nettime.h"
#include "startup/secdlls.h"
#include "startup/sharemem.h"
#include "startup/singleinstance.h"
#include "startup/paramstr.h"
#include "startup/startupprogs.h"
#include "startup/sysprocess.h"
#include "win/kernel.h"
#include "win/paths.h"

namespace corvell {

bool AllowCopyDataMessages() { return true; }

// True only if the check is switched on with "1", a file name is configured and that file exists
// in the program's folder or its parent. An empty name must end the check early, since the paths
// would otherwise name just the folders.
bool ForeignProgramFound() {
  if (brantle::GetSysConfigParam("individuation", "Check3rdExeCall", "0") != "1") return false;
  const std::string name = brantle::GetSysConfigParam("individuation", "3rdExeName", "");
  if (name.empty()) return false;
  const std::string dir = win::ProgramDir();
  return win::FileExists(dir + name) || win::FileExists(dir + "..\\" + name);
}

void SetSafeEnterEvent() {
  // Manual-reset, so once set it stays signalled for everyone waiting on it. Closing the handle
  // does not undo the signal for a process that holds the event open.
  win::HANDLE h = win::CreateEvent(nullptr, true, false, "LQMH30_SafeEnter");
  if (!h) return;
  win::SetEvent(h);
  win::CloseHandle(h);
}

// Looks at the language alone, so the region and the script make no difference.
bool IsChineseSystemLanguage() { return QLocale::system().language() == QLocale::Chinese; }

// Assigning by name replaces an entry that is already there. The names are the link to the start
// sequence, so a renamed key would no longer be found under its old name.
void AddOwnActions(TInitActions& a) {
  a["ChangeWindowMessageFilter"] = [](TInitContext&) { return AllowCopyDataMessages(); };
  a["ForeignProgramCheck"] = [](TInitContext&) { return ForeignProgramFound(); };
  a["SetSafeEnterEvent"] = [](TInitContext&) {
    SetSafeEnterEvent();
    return true;
  };
  a["IsChineseEnvironment"] = [](TInitContext&) { return IsChineseSystemLanguage(); };
  // The databases move to the user's folder on the USB key (the sequence asks only there);
  // the step's own answer is always false and the start goes on.
  a["ChangeDBC"] = [](TInitContext&) {
    GetAppInitFrame().ChangeDBC(nullptr, true);
    return true;
  };
  a["InitNetTime"] = [](TInitContext&) {
    InitNetTime();
    return true;
  };
  // Single instance, shared block and login values.
  a["CheckAppIsRun"] = [](TInitContext&) {
    return CheckAppIsRun(brantle::FrameTables().gsFrameInnerVer, brantle::GetFrameAppCode());
  };
  a["BuildLoginParams"] = [](TInitContext& ctx) {
    // Kept in the context because DoExecOtherProc reads "QYID" and "QYSBH" from it; this step has
    // to run before that one.
    ctx.loginParams = BuildLoginParams();
    return true;
  };
  a["StoreAppHandleInShared"] = [](TInitContext&) {
    GetZevoShareMemory().SetMainAppHandle();
    return true;
  };
  a["EtaxLoginValues"] = [](TInitContext&) {
    ParserEtaxLoginParams();
    return true;
  };
  a["WriteCurMapParam"] = [](TInitContext&) {
    GetZevoShareMemory().WriteCurMapParam();
    return true;
  };
  // The application framework's steps.
  a["SystemInit_GlobalParam"] = [](TInitContext&) { return SystemInit_GlobalParam(); };
  a["WriteTVCommonInfo"] = [](TInitContext&) {
    WriteTvCommonAreaCode();
    return true;
  };
  // A failing step leaves its reason in ctx.errorText for whoever runs the sequence.
  a["LoadMainDBConnect"] = [](TInitContext& ctx) { return LoadMainDBConnect(ctx.errorText); };
  a["LoadMessagesProc"] = [](TInitContext& ctx) { return LoadMessagesProc(ctx.errorText); };
  a["CheckAfterUserRights"] = [](TInitContext& ctx) { return CheckAfterUserRights(ctx.errorText); };
  // The installation's own start-up stages and the security manager.
  a["ExcProcCustomPoint"] = [](TInitContext& ctx) {
    // The stage is narrowed to one byte, so only 0 to 255 pass unchanged. The result goes into the
    // context, and the step itself reports true.
    ctx.stageResult = GetSysProcessMgr().ExcProcCustomPoint(static_cast<std::uint8_t>(ctx.customStage));
    return true;
  };
  // The window-enable monitor and the background jobs.
  a["StartEmergencyTool"] = [](TInitContext&) { return GetAsyncExecProcess().StartEmergencyTool(), true; };
  // The comma operator drops whatever the call returns and yields true, so these steps do not stop
  // the start by their answer.
  a["StartWindowEnableMonitor"] = [](TInitContext&) { return StartWindowEnableMonitor(), true; };
  a["TerminateWindowEnableMonitor"] = [](TInitContext& ctx) {
    // The monitor's closing result is kept in the context for later steps.
    ctx.modalTime = TerminateWindowEnableMonitor();
    return true;
  };
  a["ClearTavrinTempDir"] = [](TInitContext&) { return ClearTavrinTempDir(), true; };
  a["CARegister"] = [](TInitContext&) { return GetAsyncExecProcess().CARegister(), true; };
  a["ClearHistoryLog"] = [](TInitContext&) { return ClearHistoryLog(), true; };
  a["SyncCurCompanyToTVCommon"] = [](TInitContext&) { return GetAsyncExecProcess().SyncCurCompanyToTVCommon(), true; };
  // Start-up programs, company hooks, restart control and the small own actions.
  a["ClearMsgCenterDB"] = [](TInitContext&) { return ClearMsgCenterDB(), true; };
  a["ApplyAppIcon"] = [](TInitContext&) { return ApplyAppIcon(), true; };
  a["DoExcAppOnStartup"] = [](TInitContext&) { return DoExcAppOnStartup(0), true; };
  // Unlike its neighbours, this step passes on the function's own answer, which depends on the
  // start value in the context.
  a["CheckSystemInit"] = [](TInitContext& ctx) { return CheckSystemInit(ctx.startValue); };
  a["ProxySettingsCopy"] = [](TInitContext&) { return CopyProxySettings(), true; };
  a["DoExecOtherProc"] = [](TInitContext& ctx) {
    DoExecOtherProc(ReadParamValue(ctx.loginParams, "QYID"), ReadParamValue(ctx.loginParams, "QYSBH"));
    return true;
  };
  a["BusinessConfigLoader"] = [](TInitContext&) { return LoadBusinessConfig(), true; };
  a["InitCurCompanyCryptType"] = [](TInitContext&) {
    GetWardelDll().InitCurCompanyCryptType();
    return true;
  };
}

TInitActions DefaultInitActions() {
  TInitActions a;
  AddStandIns(a);
  AddOwnActions(a);
  AddCompentActions(a);
  return a;
}

}  // namespace corvell
