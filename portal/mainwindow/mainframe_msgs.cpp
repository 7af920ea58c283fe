// The main window's message interface: the window procedure, its message methods and the
// table of WM_COPYDATA commands and plain messages that modules and other processes send.
#include <sys/stat.h>
#include <unistd.h>

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "browser/processhelpers.h"
#include "cloud/cloud.h"
#include "hosting/appcontainer.h"
#include "hosting/companyops.h"
#include "hosting/usagereports.h"
#include "mainwindow/assistant/mainframeassistant.h"
#include "mainwindow/assistant/pipkinhelper.h"
#include "mainwindow/chrome.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "mainwindow/shutdown.h"
#include "menubar/MenuBar.h"
#include "startup/appinitframe.h"
#include "startup/compentmgr.h"
#include "startup/framework.h"
#include "startup/sharemem.h"
#include "win/debugout.h"
#include "win/process.h"
#include "win/text.h"

namespace corvell {
namespace {

// Leaves a line in the debug log and does nothing else.
void StandIn(std::string_view name) { brantle::WriteDebugLog("stand-in: " + std::string(name)); }

std::string Param(std::string_view text, std::string_view key) { return brantle::GetFuncParamsValue(text, key); }

// Builds the table of functions the message rows call. Some get the window as an argument; others
// look up MainFrame() at the time of the call and do nothing when there is no window.
TMainFrameMsgHooks DefaultHooks() {
  TMainFrameMsgHooks h;
  h.executeFuncEx = [](Tfrm_MainFrame& f, const std::string& t) { return f.DoExecuteFuncEx(t); };
  h.executeCmdLineFunc = [](Tfrm_MainFrame& f, const std::string& t) { f.DoExecuteCmdLineFunc(t); };
  h.executeURLFunc = [](Tfrm_MainFrame& f, const std::string& t) { return f.DoExecuteURLFunc(t); };
  h.showWebPageRecord = [](Tfrm_MainFrame& f, const std::string& t) { f.ShowWebPageRecord(t); };
  // The flag separates the two company change commands: CONST_WM_USER_CHANGE_COMPANY passes 1 and
  // CONST_WM_USER_CHANGE_COMPANY_EX passes 0.
  h.reInitCompany = [](std::string& params, int flag) {
    return GetAppInitFrame().ReInitCompany(params, flag, 0, 0);
  };
  h.setCompanyContext = [](const std::string& p) { GetAppInitFrame().SetCompanyContext(p); };
  h.switchCompany = [](const std::string& p) { return GetAppInitFrame().SwitchCompany(p); };
  h.syncCurCompanyToTvCommon = [] { CompanyOpsHooks().syncCompanyFile(); };
  // The message text the call fills is dropped; the sender gets no detail from it.
  h.gatherCustomJSNoUsedFuncodes = [] {
    std::string msg;
    GetAppCompentMgr().GatherCustomJSNoUsedFuncodes(msg);
  };
  h.initSubAppView = [](const std::string& p) { return GetAppInitFrame().InitSubAppView(p); };
  h.freeSubAppView = [](const std::string& p) { return GetAppInitFrame().FreeSubAppView(p); };
  h.initSubAppCompany = [](const std::string& p) { return GetAppInitFrame().InitSubAppCompany(p); };
  h.freeSubAppCompany = [](const std::string& p) { return GetAppInitFrame().FreeSubAppCompany(p); };
  h.isSubAppCompanyInit = [](const std::string& p) { return GetAppInitFrame().IsSubAppCompanyInit(p); };
  h.deleteCompanyContext = [](const std::string& p) { GetAppInitFrame().DeleteCompanyContext(p); };
  h.resumeCompanyContext = [](const std::string& p) { return GetAppInitFrame().ResumeCompanyContext(p); };
  h.reFilterAuthrz = [] { GetAppFrameWork().ReFilterAuthrz(); };
  h.restartPortal = [](const std::string& p) { GetAppInitFrame().RestartPortal(p); };
  h.reDiffer = [](const std::string& params) { return GetAppFrameWork().ReDiffer(params); };
  h.setIndustryName = [](Tfrm_MainFrame& f) {
    f.GetAppBanner()->SetIndustryName(brantle::GetCompanyInfoVO().getStringParameter("HYMC"));
  };
  h.writeCurMapParam = [] { GetZevoShareMemory().WriteCurMapParam(); };
  h.showCompanyStatus = [] { GetAppFrameWork().ShowCompanyStatus(); };
  h.gatherZevoPortalDorrit = [](const std::string& funcCode, const std::string& name, const std::string& params) {
    GatherZevoPortalDorrit(funcCode, name, params, "");
  };
  h.waitForKillProcess = [](win::DWORD pid, win::DWORD ms) { return WaitForKillProcess(pid, ms); };
  h.doAHeadNotice = [](bool) { StandIn("DoAHeadNotice"); };
  h.createCloudSetupPage = [] { return reinterpret_cast<std::intptr_t>(CreateCloudSetupPage()); };
  h.setMenuVisible = [](const std::string& t) {
    if (Tfrm_MainFrame* f = MainFrame()) f->SetMenuVisibleInfo(t);
  };
  h.showLeftMenu = [](const std::string& t) {
    Tfrm_MainFrame* f = MainFrame();
    const std::string v = win::Trim(t);
    if (!f) return;
    // IntValueOf falls back to 0 for text that is no number, so 0 alone cannot mean "hide". Hence
    // the literal comparison below: " 1 " and "TRUE" show the menu, "0" and "false" hide it, while
    // "abc" and "00" are logged and change nothing.
    if (win::SameTextAscii(v, "true") || (IntValueOf(v, 0) != 0))
      f->SetLeftMenuVisible(true);
    else if (win::SameTextAscii(v, "false") || v == "0")
      f->SetLeftMenuVisible(false);
    else
      brantle::WriteLog("CONST_WM_USER_SHOW_LEFT_MENU: [" + t + "] is no Boolean");
  };
  h.setMenuBadge = [](const std::string& t) {
    if (Tfrm_MainFrame* f = MainFrame()) f->SetChannelBadge(t);
  };
  h.closeAllShowModalForms = [] { CloseAllModalForms(); };
  h.refreshMessageCenter = [](const std::string& t) {
    if (Tfrm_MainFrame* f = MainFrame()) f->RefreshMessageCenter(t);
  };
  h.getCurNsrsbh = [](std::string& t) {
    Tfrm_MainFrame* f = MainFrame();
    return f ? f->GetCurNsrsbh(t) : 0;
  };
  // Serves both ways a command line arrives: directly with 3030, and again with 3022 after a modal
  // form has been cancelled.
  h.applyCommandLine = [](const std::string& t) {
    if (Tfrm_MainFrame* f = MainFrame()) f->LocateOperatorAction(t);
  };
  h.dorritShowNotify = [](const std::string& t) {
    if (Tfrm_MainFrame* f = MainFrame()) OnDorritNotify(*f, t);
  };
  // Runs the function with empty parameters and just the id. Whatever the call writes into params
  // is discarded.
  h.agentExec = [](const std::string& dorritId) {
    std::string params;
    GetPipkinHelper().ExecAppRegFuncByCode(0, 0, params, dorritId);
  };
  h.clearMenuSelection = [] {
    // The hook may be unset, so it is tested before the call.
    if (auto& clear = FormTabHooks().clearMenuSelection) clear();
  };
  h.closeOtherApp = [] {
    KillOttermereProcesses();
    KillBrowserHostProcesses();
  };
  h.noticeCurFormMsgIn = [](const std::string& params) { NoticeCurFormMsgIn(MainFrame(), params); };
  h.reloadAppMenus = [] {
    if (Tfrm_MainFrame* f = MainFrame()) f->ReloadAppMenus();
  };
  h.showCustomGuide = [] {
    if (Tfrm_MainFrame* f = MainFrame()) ShowCustomGuide(*f);
  };
  h.showQelvarGuide = [] {
    if (Tfrm_MainFrame* f = MainFrame()) ShowQelvarGuide(*f);
  };
  h.showDorritGuide = [] {
    if (Tfrm_MainFrame* f = MainFrame()) ShowDorritGuide(*f);
  };
  h.sysCommand = [](Tfrm_MainFrame& f, int command) { f.SysCommand(command); };
  return h;
}

// Built on first use and kept for the life of the process. The rows fetch it anew for each
// message, so a replaced hook takes effect from the next message on.
TMainFrameMsgHooks& Hooks() {
  static TMainFrameMsgHooks hooks = DefaultHooks();
  return hooks;
}

// ---- the rows ----

using TTextRun = win::LRESULT (*)(Tfrm_MainFrame& f, std::string& text);
using TPlainRun = win::LRESULT (*)(Tfrm_MainFrame& f, win::WPARAM wp, win::LPARAM lp);

// A WM_COPYDATA command: its number, its two log lines (patterns whose "%s" is the text;
// none for rows that log nothing), the answer when its handler fails, the handler.
struct TCopyDataRow {
  win::UINT number;
  const char* beginLog;
  const char* endLog;
  // Used when the handler throws. A handler that merely reports failure returns its own value,
  // such as -1 from Done().
  win::LRESULT failResult;
  // A plain function pointer, so a row's lambda cannot capture anything and works with its
  // arguments and Hooks(). The text is a local copy that the handler may change without touching
  // the sender's memory.
  TTextRun run;
};

// A plain message: its number, its two log lines, the handler.
struct TPlainRow {
  win::UINT number;
  const char* beginLog;
  const char* endLog;
  // There is no failure answer here: RunPlain answers 0 for each plain message whose handler
  // throws.
  TPlainRun run;
};

// Turns success into 0 and failure into -1. Hooks that return a number with 0 for success are
// compared with 0 first; those that return a bool are passed as they are.
win::LRESULT Done(bool ok) { return ok ? 0 : -1; }

// 3030: a second instance asks to be ended (its own id) before its command line applies.
void KillRequestedProcess(const std::string& text) {
  // A missing or unreadable number gives 0 and means that no process is to be ended.
  const std::int64_t pid = IntValueOf(Param(text, "killProcess"), 0);
  if (pid == 0) return;
  // The range is checked on the 64-bit value before the cast. Otherwise 4294967297 would shrink to
  // process 1 in a 32-bit DWORD, and a different process than the one named would be examined.
  if (pid < 0 || pid > 0x7FFFFFFF || !IsSecondInstanceProcess(static_cast<win::DWORD>(pid))) {
    brantle::WriteLog("killProcess[" + std::to_string(pid) +
                      "] is no other instance of this program of this user: left alone");
    return;
  }
  // Waits up to 5000 ms. A non-zero result is only logged, and the caller goes on to apply the
  // command line either way.
  const int r = Hooks().waitForKillProcess(static_cast<win::DWORD>(pid), 5000);
  if (r != 0) brantle::WriteLog("killProcess[" + std::to_string(pid) + "] WaitForKillProcess:" + std::to_string(r));
}

// RunCopyData takes the first row with the number, so a number must appear once; a second row with
// it would have no effect. Rows whose handler gives no answer use the comma operator to return 0
// after the call.
const TCopyDataRow kCopyDataRows[] = {
    {CONST_WM_USER_REG_MODULE_FORM, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT {
       f.CollapseCompanyPanel();
       f.formTabs->RegisterShownFormCmd(t);
       return 0;
     }},
    {CONST_WM_USER_SET_TAB_CAPTION, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return f.formTabs->SetTabCaptionCmd(t), 0; }},
    {CONST_WM_USER_KEEP_ONLY_FORM, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return f.formTabs->KeepOnlyForm(t), 0; }},
    {CONST_WM_USER_MODULE_FORM_GONE, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return f.formTabs->FormGone(t), 0; }},
    {CONST_WM_USER_SET_STATUS_TEXT, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return f.SetStatusText(t), 0; }},
    {CONST_WM_USER_CHANGE_COMPANY, nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().reInitCompany(t, 1), 0; }},
    {CONST_WM_USER_CHANGE_COMPANY_EX, nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().reInitCompany(t, 0), 0; }},
    {CONST_WM_USER_SET_MENU_VISIBLE, nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().setMenuVisible(t), 0; }},
    {CONST_WM_USER_CLOSE_FORM, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return f.formTabs->CloseFormCmd(win::Trim(t)), 0; }},
    {CONST_WM_USER_CLOSE_FORMS_EXCEPT, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return f.formTabs->CloseFormsExcept(win::Trim(t)), 0; }},
    {CONST_WM_USER_REFRESH_AUTH, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string&) -> win::LRESULT { return f.RefreshRights(), 0; }},
    {CONST_WM_USER_BULLETIN, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return f.BulletinCommand(t), 0; }},
    {CONST_WM_USER_COMPANY_CONTEXT, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT {
       // The company panel is folded before the context changes, as it is before a module form is
       // registered.
       f.CollapseCompanyPanel();
       Hooks().setCompanyContext(t);
       return 0;
     }},
    {CONST_WM_USER_SET_USER_INFO, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return f.SetUserInfoText(t), 0; }},
    {CONST_WM_USER_MAX_MODULE_PAGE, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT {
       // "MAX" or "Max" is brought to the spelling "max"; other texts are passed on exactly as
       // sent.
       f.SetWorkAreaState(win::SameTextAscii(t, "max") ? std::string("max") : t);
       return 0;
     }},
    {CONST_WM_USER_EXC_APPSFUNC, "begin  Recive CONST_WM_USER_EXC_APPSFUNC.. Params:%s",
     "end  Recive CONST_WM_USER_EXC_APPSFUNC.. Params:%s", -1,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return Hooks().executeFuncEx(f, t); }},
    {CONST_WM_USER_SHOW_LEFT_MENU, nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().showLeftMenu(t), 0; }},
    {CONST_WM_USER_MENU_BADGE, nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().setMenuBadge(t), 0; }},
    {CONST_WM_USER_UPDATE_SHAREMEM, nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string&) -> win::LRESULT { return Hooks().writeCurMapParam(), 0; }},
    {CONST_WM_USER_CLOSE_AllShowModalForm, "begin CONST_WM_USER_CLOSE_AllShowModalForm ",
     "end CONST_WM_USER_CLOSE_AllShowModalForm ", 0,
     [](Tfrm_MainFrame&, std::string&) -> win::LRESULT { return Hooks().closeAllShowModalForms(), 0; }},
    {CONST_WM_USER_SWITCH_COMPANY, "begin  CONST_WM_USER_SWITCH_COMPANY:%s", "End  CONST_WM_USER_SWITCH_COMPANY:", -1,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT {
       auto& h = Hooks();
       // The steps below assume the new company is current, so a failed switch ends here with -1
       // and leaves the company file alone.
       if (!h.switchCompany(t)) return -1;
       h.syncCurCompanyToTvCommon();
       // The setting defaults to "0", so the collection runs only where it is configured as "1".
       if (MainFrameHooks().individuationParam("GatherCustomJSNoUsedFuncodes", "0") == "1")
         h.gatherCustomJSNoUsedFuncodes();
       return 0;
     }},
    {CONST_WM_USER_INIT_SUBAPP_VIEW, nullptr, nullptr, -1,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Done(Hooks().initSubAppView(t) == 0); }},
    // The handler defines no answer; 0.
    {CONST_WM_USER_DROP_COMPANY_CACHE, nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().deleteCompanyContext(t), 0; }},
    {CONST_WM_USER_FREE_SUBAPP_VIEW, nullptr, nullptr, -1,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Done(Hooks().freeSubAppView(t) == 0); }},
    {CONST_WM_USER_INIT_SUBAPP_COMPANY, nullptr, nullptr, -1,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Done(Hooks().initSubAppCompany(t) == 0); }},
    {CONST_WM_USER_FREE_SUBAPP_COMPANY, nullptr, nullptr, -1,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Done(Hooks().freeSubAppCompany(t) == 0); }},
    {CONST_WM_USER_IS_SUBAPP_COMPANY_INIT, nullptr, nullptr, -1,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Done(Hooks().isSubAppCompanyInit(t) == 0); }},
    {CONST_WM_USER_RESUME_COMPANY_CONTEXT, nullptr, nullptr, -1,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Done(Hooks().resumeCompanyContext(t)); }},
    {CONST_WM_USER_REFRESH_COMPANY_RIGHTS, nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string&) -> win::LRESULT {
       // The rights are filtered again before the message centre gets its login values. The empty
       // text adds no pop-up request, unlike the CONST_WM_USER_RECIVE_MESSAGECENTER row.
       Hooks().reFilterAuthrz();
       Hooks().refreshMessageCenter("");
       return 0;
     }},
    {CONST_WM_USER_ASYNC_CHECK, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT {
       // The two values are just stored in the window's fields. A missing AsyncFlag counts as 0
       // and a missing AsyncNsrsbh clears the earlier one.
       f.fields.asyncCheckFlag = static_cast<std::int32_t>(IntValueOf(Param(t, "AsyncFlag"), 0));
       f.fields.asyncCheckNsrsbh = Param(t, "AsyncNsrsbh");
       return 0;
     }},
    {CONST_WM_USER_INVOICE_MSG, "Begin Recive CONST_WM_USER_INVOICE_MSG param:[%s]",
     "End Recive  CONST_WM_USER_INVOICE_MSG", 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().doAHeadNotice(Param(t, "ASync") == "1"), 0; }},
    {CONST_WM_USER_GET_CUR_NSRSBH, nullptr, nullptr, -1,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().getCurNsrsbh(t); }},
    {CONST_WM_USER_RELOGIN, nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().restartPortal(t), 0; }},
    {CONST_WM_USER_REDIFFER, "begin  Recive CONST_WM_USER_REDIFFER.. Params:[%s]", "End  Recive CONST_WM_USER_REDIFFER.. ",
     -1, [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Done(Hooks().reDiffer(t)); }},
    {CONST_WM_USER_SHOW_INDUSTRY, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string&) -> win::LRESULT { return Hooks().setIndustryName(f), 0; }},
    {CONST_WM_USER_RELOCATE_OPERATE_ACTION, "begin  Recive CONST_WM_USER_RELOCATE_OPERATE_ACTION.. Params:%s",
     "End  Recive CONST_WM_USER_RELOCATE_OPERATE_ACTION.. ", 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT {
       // Comes first so that the process named in the text has had its time to end before the same
       // text is used to switch company or open a function.
       KillRequestedProcess(t);
       Hooks().applyCommandLine(t);
       return 0;
     }},
    // The text is an address in this process: only this process's own senders are served.
    {CONST_WM_USER_SHOW_WEB_PAGE, nullptr, nullptr, 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT {
       // Sender 0 stands for this process. Another process's address would point to unrelated
       // memory here, so its request is refused before the text is used; the answer is 0 as for
       // success, and the refusal shows only in the log.
       if (const win::DWORD sender = win::MessageSenderProcessId(); sender != 0) {
         brantle::WriteLog("CONST_WM_USER_SHOW_WEB_PAGE from process " + std::to_string(sender) +
                           " refused: a page record is only taken from this process");
         return 0;
       }
       Hooks().showWebPageRecord(f, t);
       return 0;
     }},
    {CONST_WM_USER_DORRIT_SHOW_NOTIFY, "begin Recive CONST_WM_USER_DORRIT_SHOW_NOTIFY Msg..",
     "End Recive CONST_WM_USER_DORRIT_SHOW_NOTIFY Msg..", 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().dorritShowNotify(t), 0; }},
    {static_cast<win::UINT>(CONST_WM_USER_AGENT_EXEC), nullptr, nullptr, 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().agentExec(Param(t, "DorritId")), 0; }},
    {CONST_WM_USER_LEFT_MENU_ENABLE_MSG, "begin Recive CONST_WM_USER_LEFT_MENU_ENABLE_MSG Msg..:%s",
     "End Recive CONST_WM_USER_LEFT_MENU_ENABLE_MSG Msg..", 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return f.SetMenusEnabled(Param(t, "enable") != "0"), 0; }},
    {CONST_WM_USER_RECIVE_MESSAGECENTER, "begin Recive CONST_WM_USER_RECIVE_MESSAGECENTER Msg..",
     "End Recive CONST_WM_USER_RECIVE_MESSAGECENTER Msg..", 0,
     [](Tfrm_MainFrame&, std::string&) -> win::LRESULT {
       return Hooks().refreshMessageCenter("ShowMsgCenterPopMsg=1"), 0;
     }},
    {CONST_WM_USER_CLEAR_MENUS_SELECT, "begin Recive CONST_WM_USER_CLEAR_MENUS_SELECT Msg..",
     "End Recive CONST_WM_USER_CLEAR_MENUS_SELECT Msg..", 0,
     [](Tfrm_MainFrame&, std::string&) -> win::LRESULT { return Hooks().clearMenuSelection(), 0; }},
    {WM_SQSJ_QUERYCLINTEXIT, "begin Recive :WM_SQSJ_QUERYCLINTEXIT ", "End Recive :WM_SQSJ_QUERYCLINTEXIT ", 0,
     [](Tfrm_MainFrame&, std::string&) -> win::LRESULT {
       auto& h = MainFrameHooks();
       // WM_COPYDATA is sent and not posted, so the sender waits for the answer. It gets 0 after
       // closeAllDBConn() has returned, with the splash text telling the user about the wait.
       h.splashText("正在关闭数据库，请勿强制终止软件 ...");
       h.closeAllDBConn();
       h.closeSplash();
       return 0;
     }},
    {CONST_WM_USER_ONLINE_HELP_GATHER, "begin  Recive CONST_WM_USER_ONLINE_HELP_GATHER.. Params:%s",
     "End  Recive CONST_WM_USER_ONLINE_HELP_GATHER.. ", 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT {
       // The internal id parameter is taken out before the text is reported. The key is matched as
       // spelled here, with its three n's.
       Hooks().gatherZevoPortalDorrit("01004-02-02", "在线咨询", RemoveFuncParam(t, "innnerMsgParamUUID"));
       return 0;
     }},
    {CONST_WM_USER_URL_FUNC_EXEC, "begin  Recive CONST_WM_USER_URL_FUNC_EXEC.. Params:%s",
     "end  Recive CONST_WM_USER_URL_FUNC_EXEC.. Params:%s", 0,
     [](Tfrm_MainFrame& f, std::string& t) -> win::LRESULT { return Hooks().executeURLFunc(f, t); }},
    {CONST_WM_USER_CLOSE_OTHER_APP, "begin  Recive CONST_WM_USER_CLOSE_OTHER_APP.. Params:%s",
     "end  Recive CONST_WM_USER_CLOSE_OTHER_APP.. Params:%s", 0,
     [](Tfrm_MainFrame&, std::string&) -> win::LRESULT { return Hooks().closeOtherApp(), 0; }},
    {CONST_WM_USER_NoticeCurFormMsgIn, "Begin Recive CONST_WM_USER_NoticeCurFormMsgIn param:[%s]",
     "End Recive  CONST_WM_USER_NoticeCurFormMsgIn", 0,
     [](Tfrm_MainFrame&, std::string& t) -> win::LRESULT { return Hooks().noticeCurFormMsgIn(t), 0; }},
};

// 1366: WParam a routine of this process, LParam its argument; WParam 0 is the core
// library's call record (LParam), and with no record either nothing is called.
win::LRESULT RunInMainThread(win::WPARAM wp, win::LPARAM lp) {
  // The call record is handled outside the try block, so an exception from it ends in Guarded and
  // is answered with 0. A routine called directly below answers -1 when it throws.
  if (wp == 0) return lp == 0 ? -1 : brantle::HandleMainThreadProcMsg(wp, lp);
  try {
    // The value is called as a code address, which has a meaning only inside this process. The
    // routine's own result becomes the answer of the message.
    return reinterpret_cast<TMainThreadProc>(wp)(lp);
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[Tfrm_MainFrame.WndProc]") + e.what());
  } catch (...) {
    win::OutputDebugString("[Tfrm_MainFrame.WndProc]unknown exception");
  }
  return -1;
}

// Compared with the message number itself, whereas the table above is compared with dwData inside
// WM_COPYDATA. The reserved rows do nothing but answer 0 in place of the default handling's
// result.
const TPlainRow kPlainRows[] = {
    {CONST_WM_USER_CLOSE_MAINFRAME, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT { return f.close(), 0; }},
    {CONST_WM_USER_SHOW_HELP_PAGE, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT {
       return f.ShowHelpPage(HostState().gsHelpHtml), 0;
     }},
    {CONST_WM_USER_HIDE_HELP_PANE, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT {
       // SetHelpPaneShown is called just for a pane that was really showing, so a repeated message
       // changes nothing.
       if (f.pnlHelpInfo->isVisibleTo(&f)) {
         f.pnlHelpInfo->hide();
         f.SetHelpPaneShown(false);
       }
       return 0;
     }},
    {CONST_WM_USER_EXEC_HELP_FUNC, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT { return f.ExecHelpFunc(), 0; }},
    {CONST_WM_USER_REFRESH_SKIN, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT { return f.RefreshSkin(), 0; }},
    {CONST_WM_USER_APP_EXIT, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT { return f.DoSystemMenuAction("AppExit"), 0; }},
    {CONST_WM_USER_APP_LOGOUT, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT { return f.DoSystemMenuAction("AppLogout"), 0; }},
    {CONST_WM_USER_APP_CHANGE_COMPANY, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT {
       return f.DoSystemMenuAction("AppChangeCompany"), 0;
     }},
    {CONST_WM_USER_RESERVED_1320, nullptr, nullptr,
     [](Tfrm_MainFrame&, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; }},
    {CONST_WM_USER_HIDE_COMPANY_PANEL, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT { return f.CollapseCompanyPanel(), 0; }},
    {CONST_WM_USER_IS_FORM_BUSY, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT { return f.formTabs->IsActiveFormBusy(); }},
    {CONST_WM_USER_CLOSE_ALL_FORMS, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT { return f.formTabs->CloseWorkTabs(true, false), 0; }},
    {CONST_WM_USER_UPDATE_STATUS_COMPANY, nullptr, nullptr,
     [](Tfrm_MainFrame&, win::WPARAM, win::LPARAM) -> win::LRESULT { return Hooks().showCompanyStatus(), 0; }},
    {CONST_WM_USER_RELOAD_APP_MENUS, nullptr, nullptr,
     [](Tfrm_MainFrame&, win::WPARAM, win::LPARAM) -> win::LRESULT { return Hooks().reloadAppMenus(), 0; }},
    {CONST_WM_USER_CLOSE_FORMS, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
       // LParam 1 sets the first argument and WParam 1 the second. LParam 1 with WParam 0
       // therefore does the same as CONST_WM_USER_CLOSE_ALL_FORMS; values other than 1 count as
       // false.
       return f.formTabs->CloseWorkTabs(lp == 1, wp == 1), 0;
     }},
    {CONST_WM_USER_RUN_IN_MAIN_THREAD, nullptr, nullptr,
     [](Tfrm_MainFrame&, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT { return RunInMainThread(wp, lp); }},
    {WM_WM_CLOSESPLASH, "begin Recive WM_WM_CLOSESPLASH Msg.", "End Recive WM_WM_CLOSESPLASH Msg.",
     [](Tfrm_MainFrame&, win::WPARAM, win::LPARAM) -> win::LRESULT { return MainFrameHooks().closeSplash(), 0; }},
    {CONST_WM_USER_FIT_WORKAREA, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT {
       // A window that is not maximised keeps the size and place the user gave it.
       if (Tfrm_MainFrame::MaximizedState() == kWindowStateMaximized) f.FitToWorkArea();
       return 0;
     }},
    // WParam: a zero-terminated text of this process (plain messages never leave it).
    {CONST_WM_USER_EXEC_CMDLINE_FUNC, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM wp, win::LPARAM) -> win::LRESULT {
       // WParam 0 gives an empty text. The characters are copied first, so the handler does not
       // depend on the sender's buffer.
       const std::string text = wp ? std::string(reinterpret_cast<const char*>(wp)) : std::string();
       Hooks().executeCmdLineFunc(f, text);
       return 0;
     }},
    {CONST_WM_USER_CREATE_CLOUD_SETUP, nullptr, nullptr,
     [](Tfrm_MainFrame&, win::WPARAM, win::LPARAM) -> win::LRESULT { return Hooks().createCloudSetupPage(); }},
    {CONST_WM_USER_SHOW_CUSTOM_GUIDE, nullptr, nullptr,
     [](Tfrm_MainFrame&, win::WPARAM, win::LPARAM) -> win::LRESULT { return Hooks().showCustomGuide(), 0; }},
    {CONST_WM_USER_RESERVED_3072, nullptr, nullptr,
     [](Tfrm_MainFrame&, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; }},
    {CONST_WM_USER_BRING_TO_FRONT, nullptr, nullptr,
     [](Tfrm_MainFrame& f, win::WPARAM, win::LPARAM) -> win::LRESULT {
       // Coming to the front is a courtesy to the user: a failure is swallowed here and does not
       // reach the log through Guarded.
       try {
         MainFrameHooks().forceForegroundWindow(f.Handle());
       } catch (...) {
       }
       return 0;
     }},
};

// A row without a pattern logs nothing.
void LogRow(const char* pattern, const std::string& text) {
  if (pattern) brantle::WriteLog(MsgLogLine(pattern, text));
}

void LogFailure(const char* what) { brantle::WriteLog(std::string("Tfrm_MainFrame.WndProc err :") + what); }

// Keeps exceptions from leaving the window procedure, whose callers are the message dispatch and
// not code that expects them. The failure is logged and the row's failure answer returned.
template <class Fn>
win::LRESULT Guarded(win::LRESULT failResult, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    LogFailure(e.what());
  } catch (...) {
    LogFailure("unknown exception");
  }
  return failResult;
}

// Finds the row by dwData, runs it on a copy of the text and returns its answer. A null structure
// or an unknown number returns what the default handling answered before.
win::LRESULT RunCopyData(Tfrm_MainFrame& f, const win::COPYDATASTRUCT* cds, win::LRESULT inherited) {
  if (!cds) return inherited;
  const auto* row = std::find_if(std::begin(kCopyDataRows), std::end(kCopyDataRows),
                                 [&](const TCopyDataRow& r) { return r.number == cds->dwData; });
  if (row == std::end(kCopyDataRows)) return inherited;
  std::string text = CopyDataText(cds);
  LogRow(row->beginLog, text);
  const win::LRESULT r = Guarded(row->failResult, [&] { return row->run(f, text); });
  // The text is read from the message again because the handler may have changed its copy, so both
  // log lines show what was sent. The line is also written after a failed handler, since Guarded
  // returns normally.
  LogRow(row->endLog, CopyDataText(cds));
  return r;
}

// Messages other than WM_COPYDATA pass through here, most of them without a row; those keep the
// inherited answer. The log patterns get an empty text because plain messages carry none.
win::LRESULT RunPlain(Tfrm_MainFrame& f, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT inherited) {
  const auto* row = std::find_if(std::begin(kPlainRows), std::end(kPlainRows),
                                 [&](const TPlainRow& r) { return r.number == msg; });
  if (row == std::end(kPlainRows)) return inherited;
  LogRow(row->beginLog, {});
  const win::LRESULT r = Guarded(0, [&] { return row->run(f, wp, lp); });
  LogRow(row->endLog, {});
  return r;
}

}  // namespace

// Gives out the live table, so assigning to a member replaces that hook for the messages that
// follow.
TMainFrameMsgHooks& MainFrameMsgHooks() { return Hooks(); }
// Assigns into the existing table, so references taken earlier stay valid and see the default
// hooks again.
void ResetMainFrameMsgHooks() { Hooks() = DefaultHooks(); }

std::string CopyDataText(const win::COPYDATASTRUCT* cds) {
  if (!cds || !cds->lpData || cds->cbData == 0) return {};
  const auto* p = static_cast<const char*>(cds->lpData);
  // The search is limited to cbData bytes, so text without a terminator is not read past its end.
  // Three bytes "abc" give "abc"; "abc", a zero and three more bytes, 7 in all, also give "abc".
  const void* zero = std::memchr(p, 0, cds->cbData);
  return std::string(p, zero ? static_cast<const char*>(zero) - p : static_cast<std::ptrdiff_t>(cds->cbData));
}

// Copies the items between semicolons and leaves out those with the key, compared without spaces
// around it and without regard to ASCII case. Removing b from "a=1;b=2;c=3" gives "a=1;c=3".
std::string RemoveFuncParam(std::string_view params, std::string_view key) {
  std::string out;
  std::size_t from = 0;
  // The comparison includes size() itself: substr accepts that position and yields an empty item.
  // After the last item from becomes size() + 1, which ends the loop.
  while (from <= params.size()) {
    std::size_t end = params.find(';', from);
    if (end == std::string_view::npos) end = params.size();
    const std::string_view item = params.substr(from, end - from);
    const std::string_view itemKey = item.substr(0, item.find('='));
    // An item without an equals sign is kept even if its text equals the key.
    const bool drop = item.find('=') != std::string_view::npos && win::SameTextAscii(win::Trim(itemKey), key);
    // Empty items vanish, so "a=1;;c=3" becomes "a=1;c=3". A kept item takes its separator along,
    // so removing the last item leaves a closing semicolon: "a=1;b=2" without b is "a=1;".
    if (!drop && !item.empty()) {
      out.append(item);
      if (end < params.size()) out += ';';
    }
    from = end + 1;
  }
  return out;
}

// Decides whether KillRequestedProcess may end a process: it must be running, must not be this
// process, must belong to the same user and must run the same program file. A check that cannot be
// carried out counts as no.
bool IsSecondInstanceProcess(win::DWORD pid) {
  if (pid == 0 || pid == win::GetCurrentProcessId() || !win::ProcessIsRunning(pid)) return false;
  struct stat st {};
  // The owner of the directory under /proc is compared with this process's effective user. A
  // failing stat, for instance because the process has just ended, answers false.
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  const auto exe = win::ProcessExePath(pid);
  const auto own = win::ProcessExePath(win::GetCurrentProcessId());
  // Both paths have to be known before they are compared; an unreadable one makes the answer
  // false.
  return exe && own && *exe == *own;
}

std::string MsgLogLine(std::string_view pattern, std::string_view text) {
  std::string line(pattern);
  // Replaces the first "%s" alone and inserts the text as it is, so percent signs in the text have
  // no effect. "param:[%s]" with "a=1" gives "param:[a=1]", and a pattern without "%s" leaves the
  // text out.
  if (const std::size_t p = line.find("%s"); p != std::string::npos) line.replace(p, 2, text);
  return line;
}

}  // namespace corvell

// The window procedure: the message methods and the default handling first; nothing further
// while the window closes; then the message's row.
win::LRESULT Tfrm_MainFrame::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  using namespace corvell;
  // The cases that handle a message themselves leave this at 0 and do not call the default
  // handling.
  win::LRESULT result = 0;
  switch (msg) {
    case WM_SYSCOMMAND_MSG:
      RunHandler("WM_SYSCOMMAND", [&] { MainFrameMsgHooks().sysCommand(*this, int(wp)); });
      break;
    // Kept from the default handling; the answer stays 0.
    case CONST_WM_USER_SUBWINDOW_EVENT:
      break;
    case CONST_WM_USER_LOCATE_CMDPARAMS:
      RunHandler("CONST_WM_USER_LOCATE_CMDPARAMS", [&] {
        // Takes over the record that LocateOperatorAction allocated for the posted message, so it
        // is freed even if the hook throws. If another modal form is still open, the hook posts a
        // new record with the same command line.
        std::unique_ptr<TCMdParams> record(reinterpret_cast<TCMdParams*>(wp));
        if (record) MainFrameMsgHooks().applyCommandLine(record->CmdParams);
      });
      break;
    case CONST_WM_USER_SHOW_QELVAR_GUIDE:
      RunHandler("CONST_WM_USER_SHOW_QELVAR_GUIDE", [] { MainFrameMsgHooks().showQelvarGuide(); });
      break;
    case CONST_WM_USER_SHOW_DORRIT_GUIDE:
      RunHandler("CONST_WM_USER_SHOW_DORRIT_GUIDE", [] { MainFrameMsgHooks().showDorritGuide(); });
      break;
    default:
      // This answer is what RunCopyData and RunPlain return for a message without a row.
      result = Guarded(0, [&] { return win::DefWindowProc(hwnd, msg, wp, lp); });
  }
  // Placed after the switch, so a posted command line record is still taken over and freed while
  // the window closes. The rows, which work with tabs, panels and company data, are no longer
  // reached.
  if (fields.closing) return result;
  // For WM_COPYDATA the LParam holds the structure's address. The message goes to its own table
  // and is not looked up among the plain rows.
  if (msg == win::WM_COPYDATA) return RunCopyData(*this, reinterpret_cast<const win::COPYDATASTRUCT*>(lp), result);
  return RunPlain(*this, msg, wp, lp, result);
}

// Switches the left menu and the banner's channel bar together and keeps the state in menuEnabled.
// The message row passes false just for "enable=0", so a text without that key enables the menus.
void Tfrm_MainFrame::SetMenusEnabled(bool enabled) {
  menuEnabled = enabled;
  if (mnbrLeftMenu) mnbrLeftMenu->setEnabled(enabled);
  if (corvell::TMenuBar* bar = GetAppBanner()->GetNavigatorChannelBar()) bar->SetEnabled(enabled);
}
