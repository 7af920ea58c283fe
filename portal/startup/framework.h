#pragma once
// TAppFrameWork, the portal's application framework: the first start-up step that prepares
// the process, the base application's database connection, the message tables, the status
// bar and the small services of the main window. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "brantle/datavo.h"
#include "win/window.h"

namespace corvell {

// The process's date and time conventions, set by the first start-up step.
struct TDateConventions {
  char dateSeparator = '-';
  char timeSeparator = ':';
  std::string shortDateFormat = "yyyy-mm-dd";
  std::string shortTimeFormat = "hh:mm:ss";
  std::string longDateFormat = "yyyy-mm-dd hh:mm:ss";
};
const TDateConventions& DateConventions();

// Values of the first start-up step: the application window (gsAppHandle, a hidden window
// of the layer), the USB-key user root (always empty here) and the program's temporary
// folder (GetTempFolder).
win::HWND AppHandle();
const std::string& AppWLXUserRootPath();
const std::string& ProgramTempFolder();

// The main window's close question (gsMainCloseQuery): true until CloseMainFrame clears it.
bool MainCloseQuery();
void SetMainCloseQuery(bool on);

// The parts of the main window the status bar fills; the program installs one over its
// main window when that exists (none before: the status operations then do nothing).
class IMainFrameStatusView {
 public:
  virtual ~IMainFrameStatusView() = default;
  // Clears the bottom company label and the banner's company label.
  virtual void ClearCompanyLabels() = 0;
  virtual void SetFootLogoVisible(bool visible) = 0;
  virtual void SetBannerCompanyLabel(const std::string& text) = 0;
  virtual void SetBottomCompanyLabel(const std::string& text) = 0;
  // The current company's name and industry name for the banner.
  virtual void SetBannerCompany(const std::string& name, const std::string& industry) = 0;
  // The status label's text, placed rightMargin pixels from the window's right edge
  // (left = window width - label width - rightMargin).
  virtual void SetStatusLabel(const std::string& text, int rightMargin) = 0;
};
void SetMainFrameStatusView(IMainFrameStatusView* view);  // the caller keeps ownership
IMainFrameStatusView* MainFrameStatusView();

// The company text of the status bar from a company value object: with showCreditCode
// "QYMC（SHXYDM）" (QYSBH when there is no SHXYDM), else "QYMC[QYSBH]", or only QYSBH
// for an empty name.
std::string CompanyStatusText(const brantle::TDataVO& company, bool showCreditCode);
// The bottom company label's text for a frame code, company text and operator.
std::string BottomCompanyText(std::string_view frameCode, const std::string& companyText,
                              const std::string& operatorCode);

class TAppFrameWork {
 public:
  // The status bar from the current company.
  void ShowCompanyStatus();
  // The status bar again, then the company's and the user's rights filtered anew by the
  // base module for the current company ("QYID" of its "QYSBH"); failures are logged and
  // their message shown. Defined with the company operations (hosting/companyops.cpp).
  void ReFilterAuthrz();
  // The company labels from the company text; nothing before the main window exists.
  void ShowStatusBarInfo(const std::string& companyText);
  // brantle::GetCurCompanyAreaCode(): the company's "ZONECODE" without its first
  // character, else its "XZQHDM", else the static "AreaCode".
  void GetAreaCode(std::string& areaCode);
  // Regional differences of every sub-application and the base application for the static
  // "areaCode" (or each one's last applied area code); true when none failed.
  bool ApplyAreaDifference();
  // Regional differences again for the current company's area code; "DiffType=IndivSubApp"
  // with "SubAppCodes" limits them to the codes listed, "RevenueCode" names the area code.
  bool ReDiffer(std::string_view params);
  // Scope 0 all sub-applications then the base application, 1 the base application, 2 the
  // sub-applications, 3 the micro portal's, 4 "SubAppCodes" of params. Mode: apply flags
  // (1 files, 2 parameters). changed: in the force flag, out whether anything was applied.
  bool ApplyDifference(int scope, int mode, const std::string& params, bool& changed, bool useLastRevenueCode,
                       const std::string& areaCode);
  // Opens the default sub-application of the code after the main window shows: a default
  // child view of its main-view entity, else the sub-application itself (with its [MainView]
  // settings) and then the default view of the micro portal, the default micro portal, the
  // portal or its own main view. The splash shows meanwhile and the main window may not
  // close; both end on every way out. Never raises. Defined beside InitMainFrame
  // (hosting/initmainframe.cpp), since it drives the container.
  void LoadDefaultSubApp(const std::string& code);
  // Walks the banner's channel items that switch to the whole sub-application of the code and
  // sets the main window's menu caption from each (the main view's menu-bar caption, else the
  // item's "MenuBarTitle" or caption with its "MenuBarTitleLeftMargin", default 66); caption
  // is the label's text then, which the work tabs named by the code take. Defined in
  // hosting/initmainframe.cpp.
  void LocateChildViewMenu(const std::string& code, std::string& caption);
  // The bulletin window (startup/bulletinform.h) set floating (state 2), filled by the
  // bulletin module ("PopupBulletin", new records only when the flag is set; its message in
  // out) and shown whatever the module answered; true. In the generation mode
  // (brantle::ISGenerateSYT) false at once with out empty.
  bool ShowBulletin(win::HWND mainWindow, std::string& out, bool newRecordsOnly);
  // New bulletins imported into the bulletin window by the bulletin module; false on its
  // failure (message in out) or exception, and false at once in the generation mode.
  bool ImportBulletin(std::string& out);
  // ShowBulletin with new records only when the user configuration [RunParameter]
  // "AffichePopupNewRec" is "1"; always true.
  bool PopupBulletinOnStart(win::HWND mainWindow, std::string& out);
  // The bulletin window, when there is one, aligns itself to the main window (only when docked).
  void AlignBulletin();
  // The plug-ins of "plugin.dat" in the program folder: those with "sync" "1" run here, one
  // after the other; the others are queued on the asynchronous-call pool and kept by
  // GetAsyncCallsHelper(). Every failure is logged and skipped. Libraries stay loaded.
  void PluginLoader();
  // Loads one plug-in's library (only inside the installation) and calls its handler
  // (extern "C" void()); 0 when the handler ran without an exception, -1 otherwise.
  int DoExcutePlugin(const std::string& pluginJson);
};
TAppFrameWork& GetAppFrameWork();

// Start-up step 1: true to go on; false (without a message) for a missing or unknown frame
// code. An exception of the core helper library's loading reaches the caller.
bool SystemInit_GlobalParam();
// "AppComs\Main\UserConfig_<frame>.ini" from its template when it does not exist yet (under
// "A03" the A02 user configuration when there is one). Never raises.
void CopyDefaultUserConfig();
// The command line's "FrameCode", else the default.
std::string GetFrameCode(std::string_view defaultValue);
// [AppInfo] "PortalProductCode" and "gdsVer" into "cookie.ini".
void WriteAppInfo();
// The base application's database connection; false with the message to show.
bool LoadMainDBConnect(std::string& msg);
// The message tables of the listed applications (none given: every sub-application, then
// the base application); false with a message at the first failure.
bool LoadMessagesProc(std::string& msg, const std::vector<std::string>* codes = nullptr);
// Start-up step 26: false, the message left as it is.
bool CheckAfterUserRights(std::string& msg);
// Closes the main window without its close question. Never raises.
void CloseMainFrame();
// n rounds of: process pending messages, sleep 1 ms.
void PauseWithMessages(int rounds);

// Start-up group 6.1: the area code as [Common] "Areacode" of the common "TvCommon.ini".
void WriteTvCommonAreaCode();

}  // namespace corvell
