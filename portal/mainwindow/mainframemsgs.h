#pragma once
// The main window's message interface: the numbers of its WM_COPYDATA commands and plain
// messages, the operations of other parts its rows call (each behind a replaceable
// function whose default calls the operation where it exists and otherwise logs and
// answers the row's neutral result), and the small helpers of the window procedure.
// Free of Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hosting/menucommand.h"
#include "win/window.h"

class Tfrm_MainFrame;

namespace corvell {

// ---- WM_COPYDATA commands (COPYDATASTRUCT::dwData) ----
inline constexpr win::UINT CONST_WM_USER_REG_MODULE_FORM = 1282;
inline constexpr win::UINT CONST_WM_USER_SET_TAB_CAPTION = 1298;
inline constexpr win::UINT CONST_WM_USER_KEEP_ONLY_FORM = 1301;
inline constexpr win::UINT CONST_WM_USER_MODULE_FORM_GONE = 1302;
inline constexpr win::UINT CONST_WM_USER_SET_STATUS_TEXT = 1304;
inline constexpr win::UINT CONST_WM_USER_CHANGE_COMPANY = 1312;
inline constexpr win::UINT CONST_WM_USER_CHANGE_COMPANY_EX = 1313;
inline constexpr win::UINT CONST_WM_USER_SET_MENU_VISIBLE = 1314;
inline constexpr win::UINT CONST_WM_USER_CLOSE_FORM = 1315;
inline constexpr win::UINT CONST_WM_USER_CLOSE_FORMS_EXCEPT = 1316;
inline constexpr win::UINT CONST_WM_USER_REFRESH_AUTH = 1317;
inline constexpr win::UINT CONST_WM_USER_BULLETIN = 1318;
inline constexpr win::UINT CONST_WM_USER_COMPANY_CONTEXT = 1319;
inline constexpr win::UINT CONST_WM_USER_SET_USER_INFO = 1328;
inline constexpr win::UINT CONST_WM_USER_MAX_MODULE_PAGE = 1329;
inline constexpr win::UINT CONST_WM_USER_EXC_APPSFUNC = 1360;
inline constexpr win::UINT CONST_WM_USER_SHOW_LEFT_MENU = 1361;
inline constexpr win::UINT CONST_WM_USER_MENU_BADGE = 1363;
inline constexpr win::UINT CONST_WM_USER_UPDATE_SHAREMEM = 1364;
inline constexpr win::UINT CONST_WM_USER_CLOSE_AllShowModalForm = 1367;
inline constexpr win::UINT CONST_WM_USER_SWITCH_COMPANY = 2304;
inline constexpr win::UINT CONST_WM_USER_INIT_SUBAPP_VIEW = 2305;
inline constexpr win::UINT CONST_WM_USER_DROP_COMPANY_CACHE = 2306;
inline constexpr win::UINT CONST_WM_USER_FREE_SUBAPP_VIEW = 2307;
inline constexpr win::UINT CONST_WM_USER_INIT_SUBAPP_COMPANY = 2308;
inline constexpr win::UINT CONST_WM_USER_FREE_SUBAPP_COMPANY = 2309;
inline constexpr win::UINT CONST_WM_USER_IS_SUBAPP_COMPANY_INIT = 2310;
inline constexpr win::UINT CONST_WM_USER_RESUME_COMPANY_CONTEXT = 2311;
inline constexpr win::UINT CONST_WM_USER_REFRESH_COMPANY_RIGHTS = 2312;
inline constexpr win::UINT CONST_WM_USER_ASYNC_CHECK = 2320;
inline constexpr win::UINT CONST_WM_USER_INVOICE_MSG = 2321;
inline constexpr win::UINT CONST_WM_USER_GET_CUR_NSRSBH = 2322;
inline constexpr win::UINT CONST_WM_USER_RELOGIN = 3026;
inline constexpr win::UINT CONST_WM_USER_REDIFFER = 3027;
inline constexpr win::UINT CONST_WM_USER_SHOW_INDUSTRY = 3029;
inline constexpr win::UINT CONST_WM_USER_RELOCATE_OPERATE_ACTION = 3030;
inline constexpr win::UINT CONST_WM_USER_SHOW_WEB_PAGE = 3031;
inline constexpr win::UINT CONST_WM_USER_DORRIT_SHOW_NOTIFY = 3032;
// 3035 (CONST_WM_USER_AGENT_EXEC) is declared with the menu commands that send it.
inline constexpr win::UINT CONST_WM_USER_LEFT_MENU_ENABLE_MSG = 3074;
inline constexpr win::UINT CONST_WM_USER_RECIVE_MESSAGECENTER = 3075;
inline constexpr win::UINT CONST_WM_USER_CLEAR_MENUS_SELECT = 3076;
inline constexpr win::UINT WM_SQSJ_QUERYCLINTEXIT = 3124;
inline constexpr win::UINT CONST_WM_USER_ONLINE_HELP_GATHER = 3126;
inline constexpr win::UINT CONST_WM_USER_URL_FUNC_EXEC = 3127;
inline constexpr win::UINT CONST_WM_USER_CLOSE_OTHER_APP = 3128;
inline constexpr win::UINT CONST_WM_USER_NoticeCurFormMsgIn = 3330;

// ---- plain messages (message numbers) ----
inline constexpr win::UINT CONST_WM_USER_CLOSE_MAINFRAME = 1281;
inline constexpr win::UINT CONST_WM_USER_SHOW_HELP_PAGE = 1284;
inline constexpr win::UINT CONST_WM_USER_HIDE_HELP_PANE = 1286;
inline constexpr win::UINT CONST_WM_USER_EXEC_HELP_FUNC = 1296;
inline constexpr win::UINT CONST_WM_USER_REFRESH_SKIN = 1303;
inline constexpr win::UINT CONST_WM_USER_APP_EXIT = 1305;
inline constexpr win::UINT CONST_WM_USER_APP_LOGOUT = 1312;
inline constexpr win::UINT CONST_WM_USER_APP_CHANGE_COMPANY = 1313;
inline constexpr win::UINT CONST_WM_USER_RESERVED_1320 = 1320;
inline constexpr win::UINT CONST_WM_USER_HIDE_COMPANY_PANEL = 1321;
inline constexpr win::UINT CONST_WM_USER_IS_FORM_BUSY = 1330;
inline constexpr win::UINT CONST_WM_USER_CLOSE_ALL_FORMS = 1332;
inline constexpr win::UINT CONST_WM_USER_UPDATE_STATUS_COMPANY = 1344;
inline constexpr win::UINT CONST_WM_USER_RELOAD_APP_MENUS = 1362;
inline constexpr win::UINT CONST_WM_USER_CLOSE_FORMS = 1365;
inline constexpr win::UINT CONST_WM_USER_RUN_IN_MAIN_THREAD = 1366;
inline constexpr win::UINT WM_WM_CLOSESPLASH = 2036;
inline constexpr win::UINT CONST_WM_USER_FIT_WORKAREA = 2049;
inline constexpr win::UINT CONST_WM_USER_EXEC_CMDLINE_FUNC = 2313;
inline constexpr win::UINT CONST_WM_USER_CREATE_CLOUD_SETUP = 2323;
inline constexpr win::UINT CONST_WM_USER_SHOW_CUSTOM_GUIDE = 3034;
inline constexpr win::UINT CONST_WM_USER_RESERVED_3072 = 3072;
inline constexpr win::UINT CONST_WM_USER_BRING_TO_FRONT = 5120;

// ---- the window's message methods (run before the table) ----
inline constexpr win::UINT WM_SYSCOMMAND_MSG = 0x0112;
inline constexpr win::UINT CONST_WM_USER_SUBWINDOW_EVENT = 3014;
inline constexpr win::UINT CONST_WM_USER_LOCATE_CMDPARAMS = 3022;
inline constexpr win::UINT CONST_WM_USER_SHOW_QELVAR_GUIDE = 3023;
inline constexpr win::UINT CONST_WM_USER_SHOW_DORRIT_GUIDE = 3033;

// The record of message 3022 (WParam, in this process): one command line. The sender
// allocates it with new; the window applies the text and deletes the record.
struct TCMdParams {
  std::string CmdParams;
};

// The rows' operations of other parts. Defaults: the portal's own operation where it
// exists; otherwise "stand-in: <name>" in the debug log and the row's neutral result.
struct TMainFrameMsgHooks {
  // ---- function execution (the window's own methods by default) ----
  std::function<int(Tfrm_MainFrame& frame, const std::string& text)> executeFuncEx;        // 1360
  std::function<void(Tfrm_MainFrame& frame, const std::string& text)> executeCmdLineFunc;  // 2313
  std::function<int(Tfrm_MainFrame& frame, const std::string& text)> executeURLFunc;       // 3127
  std::function<void(Tfrm_MainFrame& frame, const std::string& text)> showWebPageRecord;   // 3031
  // ---- start-up framework ----
  // 1312 (flag 1) and 1313 (flag 0); true when operator and company were set again.
  std::function<bool(std::string& params, int flag)> reInitCompany;
  std::function<void(const std::string& params)> setCompanyContext;  // 1319
  std::function<bool(const std::string& params)> switchCompany;      // 2304
  std::function<void()> syncCurCompanyToTvCommon;
  std::function<void()> gatherCustomJSNoUsedFuncodes;
  // 2305, 2307 to 2310: 0 ok (or "initialised"), -1 otherwise.
  std::function<int(const std::string& params)> initSubAppView;
  std::function<int(const std::string& params)> freeSubAppView;
  std::function<int(const std::string& params)> initSubAppCompany;
  std::function<int(const std::string& params)> freeSubAppCompany;
  std::function<int(const std::string& params)> isSubAppCompanyInit;
  std::function<void(const std::string& params)> deleteCompanyContext;  // 2306
  std::function<bool(const std::string& nsrsbh)> resumeCompanyContext;  // 2311
  std::function<void()> reFilterAuthrz;                                 // 2312
  std::function<void(const std::string& params)> restartPortal;        // 3026
  std::function<bool(const std::string& params)> reDiffer;             // 3027
  std::function<void(Tfrm_MainFrame& frame)> setIndustryName;          // 3029
  std::function<void()> writeCurMapParam;                               // 1364
  std::function<void()> showCompanyStatus;                              // 1344
  std::function<void(const std::string& funcCode, const std::string& name, const std::string& params)>
      gatherZevoPortalDorrit;  // 3126
  // Ends the process and waits (WaitForKillProcess): 0 or the error.
  std::function<int(win::DWORD pid, win::DWORD milliseconds)> waitForKillProcess;
  // ---- the container, the cloud backup ----
  std::function<void(bool async)> doAHeadNotice;  // 2321
  std::function<std::intptr_t()> createCloudSetupPage;  // 2323: the page object
  // ---- later parts of the window ----
  std::function<void(const std::string& text)> setMenuVisible;       // 1314
  std::function<void(const std::string& text)> showLeftMenu;         // 1361 ("true"/"false")
  std::function<void(const std::string& params)> setMenuBadge;       // 1363
  std::function<void()> closeAllShowModalForms;                      // 1367
  std::function<void(const std::string& params)> refreshMessageCenter;  // 2312, 3075
  std::function<int(std::string& params)> getCurNsrsbh;              // 2322: 0, -1 on error
  // The second instance's command line (3030 after the kill check, 3022).
  std::function<void(const std::string& commandLine)> applyCommandLine;
  std::function<void(const std::string& text)> dorritShowNotify;     // 3032
  std::function<void(const std::string& dorritId)> agentExec;        // 3035
  std::function<void()> clearMenuSelection;                          // 3076
  std::function<void()> closeOtherApp;                               // 3128
  std::function<void(const std::string& params)> noticeCurFormMsgIn;  // 3330
  std::function<void()> reloadAppMenus;                              // 1362
  std::function<void()> showCustomGuide;                             // 3034
  std::function<void()> showQelvarGuide;                             // 3023
  std::function<void()> showDorritGuide;                             // 3033
  std::function<void(Tfrm_MainFrame& frame, int command)> sysCommand;  // WM_SYSCOMMAND
};

// The hooks in force (created with the defaults on first use); Reset puts every hook back.
TMainFrameMsgHooks& MainFrameMsgHooks();
void ResetMainFrameMsgHooks();

// The text of a WM_COPYDATA command: the bytes up to the first zero byte (never beyond the
// bytes the structure gives); "" for no structure or no data.
std::string CopyDataText(const win::COPYDATASTRUCT* cds);

// The parameter text without its items of that key (ASCII case ignored); the other items
// keep their order and spelling.
std::string RemoveFuncParam(std::string_view params, std::string_view key);

// A process a second instance may ask to be ended: another live process of this user whose
// program file (/proc/<pid>/exe) is this program's. The own process is never one.
bool IsSecondInstanceProcess(win::DWORD pid);

// The line of a row: the first "%s" of the pattern replaced by the text (a pattern without
// one stays as it is).
std::string MsgLogLine(std::string_view pattern, std::string_view text);

}  // namespace corvell
