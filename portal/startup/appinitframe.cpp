/*
 * Drives start-up from a table of labelled rows, each a list of steps that run in order.
 * BuildTable makes the table once; InitSystem walks it with a fresh TRun, which carries the
 * context, the splash flag and the clock starts from step to step. A step often calls an action by
 * name and answers whether it went well; its stop rule then decides whether a failure ends the run
 * and what the user sees. Some rows use values left by earlier ones, such as the clock starts, so
 * the order matters.
 */
#include "startup/appinitframe.h"

#include <memory>
#include <stdexcept>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/msgbox.h"
#include "brantle/splash.h"
#include "startup/commonfuncs.h"
#include "startup/dbcchange.h"
#include "startup/paramstr.h"
#include "startup/processlog.h"
#include "startup/splashstatus.h"
#include "win/values.h"

namespace corvell {

TStartupTimings& GetStartupTimings() {
  static TStartupTimings timings;
  return timings;
}

TInitHooks DefaultInitHooks() {
  TInitHooks h;
  h.traceStep = [](const std::string& label) { TraceStep(label, true); };
  h.messageBox = [](const std::string& text) { brantle::InfoMsgBox(text); };
  h.splashStatus = [](const std::string& text) { GetAppUniqInitStatus().ShowStatus(text); };
  h.closeSplash = [] { GetAppUniqInitStatus().CloseSplash(); };
  h.log = [](const std::string& text) {
    brantle::WriteDebugLog(text);
    WriteProcessLog(text);
  };
  return h;
}

namespace {

constexpr const char* kSplashInit = "正在进行初始化，请稍候...";
constexpr const char* kSplashEnter = "正在进入系统，请稍候 ...";
constexpr const char* kSplashPage = "正在加载页面，请稍候 ...";
constexpr const char* kNotChinese = "对不起，本软件暂不支持非中文操作系统，请使用中文操作系统使用本软件！";

// The state of one run.
struct TRun {
  TAppInitFrame& frame;
  const TInitActions& actions;
  const TInitHooks& hooks;
  TInitContext ctx;
  // Set in row 7 and read again in rows 8 and 8.1: true means the splash is taken down while the
  // start-up programs and ShowRisewell run.
  bool hideFlag = false;
  std::uint32_t group8Start = 0;
  std::uint32_t loginStart = 0;

  // Throws for an unknown or empty action rather than answering false, because a step with rule
  // None would pass over a false answer. InitSystem catches it, logs it and ends the run.
  bool Call(const std::string& name) {
    auto it = actions.find(name);
    if (it == actions.end() || !it->second) throw std::logic_error("start-up action missing: " + name);
    return it->second(ctx);
  }
  int CustomStage(int stage) {
    ctx.customStage = stage;
    // Preset so that an action that leaves the result alone lets start-up go on: -1 is not 1, the
    // value Stage stops at.
    ctx.stageResult = -1;
    Call("ExcProcCustomPoint");
    return ctx.stageResult;
  }
  void Splash(const std::string& text) {
    if (hooks.splashStatus) hooks.splashStatus(text);
  }
  void CloseSplash() {
    if (hooks.closeSplash) hooks.closeSplash();
  }
  std::string StartTitle() const { return "启动" + frame.AppTitle(); }
};

// With rule None a false answer changes nothing: InitSystem goes on to the next step, and the row
// can still be traced.
struct TStep {
  std::function<bool(TRun&)> run;  // false: the step failed
  TStopRule stop = TStopRule::None;
  TSplashOnStop splash = TSplashOnStop::Keep;
};

// A row may have no steps, as rows 4, 14, 14.3 and 27 do; then its label is simply traced in its
// place.
struct TRow {
  std::string label;
  std::vector<TStep> steps;
};

// A step that runs an action of the table; it fails when the action answers failValue.
TStep Act(std::string name, TStopRule stop = TStopRule::None, TSplashOnStop splash = TSplashOnStop::Keep,
          bool failValue = false) {
  // An action answers true for success unless failValue is true, which turns the sense round:
  // CheckAppIsRun answering true gives true != true, thus false, a failure. The name is looked up
  // when the step runs, so a missing action shows only when its row is reached.
  return TStep{[name, failValue](TRun& r) { return r.Call(name) != failValue; }, stop, splash};
}
// A step of the sequence's own that cannot fail.
TStep Do(std::function<void(TRun&)> fn) {
  // Answers true whatever fn did, so the results of actions called inside fn are dropped unless fn
  // uses them; an exception still ends the run.
  return TStep{[fn](TRun& r) {
                 fn(r);
                 return true;
               },
               TStopRule::None, TSplashOnStop::Keep};
}
// A custom stage: the result 1 stops start-up without a message.
TStep Stage(int n) {
  return TStep{[n](TRun& r) { return r.CustomStage(n) != 1; }, TStopRule::Silent, TSplashOnStop::Keep};
}

std::string SysIndividuation(std::string_view key, std::string_view def) {
  return brantle::GetSysConfigParam("individuation", key, def);
}

// Labels are trace text and need not name what their row runs: row 2 calls ClearTavrinTempDir, and
// LoadLoginForm runs in 15.4, not 16. Go by the steps. StoppedByCheckAppIsRun compares against the
// text of row 2.1, so the two must change together.
std::vector<TRow> BuildTable() {
  std::vector<TRow> t;
  t.push_back({"1 SystemInit_GlobalParam consume：",
               {Do([](TRun& r) { r.Splash(kSplashInit); }), Act("ChangeWindowMessageFilter"),
                Act("StartEmergencyTool"), Act("SystemInit_GlobalParam", TStopRule::ShowErrorIfNotEmpty)}});
  // ShowError opens the box even for an empty text, whereas row 1 stops without a box if
  // SystemInit_GlobalParam left none.
  t.push_back({"1.0 LoadBaseAppContainerInfo consume：", {Act("LoadBaseAppContainerInfo", TStopRule::ShowError)}});
  t.push_back({"1.1 initNetTime consume：", {Do([](TRun& r) {
                 if (!brantle::isDsSystem()) r.Call("InitNetTime");
               })}});
  t.push_back({"1.2 ClearTavrinTempDir consume：",
               {TStep{[](TRun& r) {
                        // True is the bad answer here. The text comes from the settings and may be
                        // empty; the box still opens, after the splash has closed.
                        if (!r.Call("ForeignProgramCheck")) return true;
                        r.ctx.errorText = SysIndividuation("3rdExeCallTips", "");
                        return false;
                      },
                      TStopRule::ShowError, TSplashOnStop::Close}}});
  t.push_back({"2 LoadBaseAppContainerInfo consume：", {Act("ClearTavrinTempDir"), Do([](TRun& r) {
                 if (SysIndividuation("ClearMsgDB", "0") == "1") r.Call("ClearMsgCenterDB");
               })}});
  t.push_back({"2.1 CheckAppIsRun consume：", {Act("CheckAppIsRun", TStopRule::Silent, TSplashOnStop::Keep, true)}});
  t.push_back({"2.2 SplashUniqStatus consume：",
               {Do([](TRun& r) { r.Splash(r.StartTitle()); }), Act("SetSafeEnterEvent")}});
  t.push_back({"2.3 ChangeDBC consume：", {Do([](TRun& r) {
                 if (brantle::ISRunAtQelvar()) r.Call("ChangeDBC");
               })}});
  t.push_back({"3.1 IsChineseEnvironment consume：",
               {TStep{[](TRun& r) {
                        const std::string code = brantle::GetFrameAppCode();
                        if (code == "A01" || code == "A02" || code == "A03") return r.Call("HasMicroPortalInfo");
                        return true;
                      },
                      TStopRule::Silent, TSplashOnStop::Keep},
                TStep{[](TRun& r) {
                        // The switch is read first and defaults to "0", so the language test runs
                        // only where it has been set to "1".
                        if (MicroPortalSysConfigParam("SysConfig", "CheckChineseEvi", "0") != "1") return true;
                        if (r.Call("IsChineseEnvironment")) return true;
                        r.ctx.errorText = kNotChinese;
                        return false;
                      },
                      TStopRule::ShowError, TSplashOnStop::Close}}});
  t.push_back({"4 InitXZBSupport consume：", {}});
  t.push_back({"5 Daemon Initialize consume：", {Act("DaemonInitialize")}});
  t.push_back({"6 DoChangeAppIcon consume：", {Act("ApplyAppIcon")}});
  t.push_back({"6.1 WriteTVCommonInfo：", {Act("WriteTVCommonInfo")}});
  t.push_back({"7 DoExcAppOnStartup consume：", {Do([](TRun& r) {
                 r.hideFlag = MicroPortalSysConfigParam("individuation", "ShowProcessWhenRunOtherExe", "1") == "0";
                 if (r.hideFlag) r.CloseSplash();
                 // Unsigned subtraction stays right when the 32-bit tick count wraps: start
                 // 0xFFFFFFF0 and end 0x10 give 0x20, or 32 ms.
                 const std::uint32_t start = win::GetTickCount();
                 r.Call("DoExcAppOnStartup");
                 GetStartupTimings().startupProgramsTime = win::GetTickCount() - start;
                 if (r.hideFlag) r.Splash(r.StartTitle());
               })}});
  t.push_back({"8 ShowRisewell consume：", {Do([](TRun& r) {
                 r.group8Start = win::GetTickCount();
                 // A key present in the micro portal's settings wins, whatever its value; the
                 // individuation setting is asked only when that key is absent.
                 const std::string value = MicroPortalHasSysConfigKey("individuation", "ShowRisewell")
                                               ? MicroPortalSysConfigParam("individuation", "ShowRisewell", "1")
                                               : SysIndividuation("ShowRisewell", "1");
                 if (value == "1") {
                   if (r.hideFlag) r.CloseSplash();
                   r.Call("ShowRisewell");
                 }
               })}});
  t.push_back({"8.1  before CheckSystemInit  consume：", {Do([](TRun& r) {
                 if (r.hideFlag) r.Splash(r.StartTitle());
                 // Added to the time row 7 assigned: 400 ms there and 1500 ms here leave 1900. Row
                 // 7 has to come first, since its plain assignment would wipe this out.
                 GetStartupTimings().startupProgramsTime += win::GetTickCount() - r.group8Start;
               })}});
  t.push_back({"9 CheckSystemInit consume：", {Act("CheckSystemInit", TStopRule::Silent)}});
  t.push_back({"10 LoadAppContainerInfo consume：", {Act("LoadAppContainerInfo", TStopRule::ShowError)}});
  t.push_back({"11 LoadSubAppInfo consume：", {Act("LoadSubAppInfo", TStopRule::ShowError)}});
  t.push_back({"12 InitSubModelParameter consume：",
               {Do([](TRun&) {
                  brantle::GetMainFrameDataVO().setStringParameter(
                      "InnerTag_AppInitStatusHandle", std::to_string(GetAppUniqInitStatus().Handle()));
                }),
                Act("InitSubModelParameter", TStopRule::ShowError)}});
  t.push_back({"13 LoadMainDBConnect consume：", {Act("LoadMainDBConnect", TStopRule::ShowError)}});
  t.push_back({"13 begin CefLoadLibDefault consume：", {Act("LoadMessagesProc", TStopRule::ShowError)}});
  t.push_back({"13 End CefLoadLibDefault consume：", {Do([](TRun& r) {
                 if (brantle::GetRealFrameCode() == "A03") r.Call("CefLoadLibDefault");
               })}});
  t.push_back({"14 LoadMessagesProc consume：", {}});
  t.push_back({"14.1 LoadMessagesProc consume：", {Do([](TRun& r) {
                 // The frame has a single tick mark, shared with row 24. Anything in between that
                 // called MarkTicks would shorten the measured time.
                 r.frame.MarkTicks();
                 r.Call("UpdateZevoData");  // its result is ignored
                 GetStartupTimings().updateDataTime = r.frame.GetElapsedTicks();
               })}});
  t.push_back({"14.2 LoadMessagesProc consume：", {Act("ProxySettingsCopy")}});
  t.push_back({"14.3 LoadMessagesProc consume：", {}});
  t.push_back({"15.1 Application.CreateForm(Tfrm_MainFrame, frm_MainFrame)",
               {Do([](TRun& r) { r.ctx.loginParams.clear(); }), Act("CreateMainForm")}});
  t.push_back({"15 TransCertAndUserConfig consume：", {Act("BuildLoginParams")}});
  t.push_back({"15.2 ExcProcCustomPoint consume：", {Stage(0)}});
  t.push_back({"15.3 ExcProcCustomPoint consume：", {Act("StoreAppHandleInShared"), Act("EtaxLoginValues")}});
  t.push_back({"15.4 ExcProcCustomPoint consume：", {Act("LoadLoginForm", TStopRule::ShowErrorIfNotEmpty)}});
  t.push_back({"16 LoadLoginForm consume：", {Do([](TRun& r) {
                 // Login time starts here, after LoadLoginForm in 15.4, and ends in row 18 once
                 // ApplyLoginResult has run; stage 1 falls inside it.
                 r.loginStart = win::GetTickCount();
                 brantle::GetMainFrameDataVO().setIntegerParameter("BeginMainFrameTime", r.loginStart);
               })}});
  t.push_back({"18 InitGlobalUserInfo consume：",
               {Stage(1), Act("LoadInitProc", TStopRule::ShowErrorIfNotEmpty, TSplashOnStop::Close),
                Act("ApplyLoginResult"),
                Do([](TRun& r) { GetStartupTimings().loginTime = win::GetTickCount() - r.loginStart; }),
                Act("InitGlobalUserInfo", TStopRule::ShowErrorIfNotEmpty)}});
  t.push_back({"18 RunZevoAccountTask consume：", {Act("RunZevoAccountTask")}});
  // The window monitor starts in the last step, after the selection, so the modal time does not
  // include the selection.
  t.push_back({"19 FrameLoadSelectCompany consume：",
               {Stage(2), Act("AppendCompanyValues"),
                TStep{[](TRun& r) {
                        // The answer is held back until the time is stored, so a failed selection
                        // is timed as well.
                        const std::uint32_t start = win::GetTickCount();
                        const bool ok = r.Call("FrameLoadSelectCompany");
                        GetStartupTimings().companySelectTime = win::GetTickCount() - start;
                        return ok;
                      },
                      TStopRule::ShowErrorIfNotEmpty, TSplashOnStop::Keep},
                Do([](TRun& r) { r.Splash(kSplashEnter); }), Act("StartWindowEnableMonitor")}});
  t.push_back({"20 ExecOherProc consume：", {Act("InstallPathRecord"), Act("DoExecOtherProc")}});
  t.push_back({"21 InitGlobalCompanyInfo consume：",
               {Do([](TRun& r) { r.ctx.loginParams = SetParamValue(r.ctx.loginParams, "occasion", "InitSystem"); }),
                Act("InitGlobalCompanyInfo", TStopRule::ShowErrorIfNotEmpty)}});
  t.push_back({"21.1 DoSyncHZPersonAccount consume：", {Act("DoSyncHZPersonAccount")}});
  t.push_back({"21.2 CARegister consume：", {Act("CARegister")}});
  t.push_back({"23 doSecondDiffer consume：",
               {Act("ReDiffer"), Act("BusinessConfigLoader"), Act("InitCurCompanyCryptType"), Do([](TRun& r) {
                  // At most 16 characters reach the log; substr from 0 accepts a shorter or empty
                  // code.
                  r.hooks.log("Micro AppCode:" + MicroPortalAppCode().substr(0, 16));
                })}});
  // Unlike row 19, a failure returns before the last step, so companyAuthTime then stays as it
  // was.
  t.push_back({"24 FilterCompanyAuthrz consume：",
               {Do([](TRun& r) { r.frame.MarkTicks(); }), Act("FilterCompanyAuthrz", TStopRule::ShowError),
                Do([](TRun& r) { GetStartupTimings().companyAuthTime = r.frame.GetElapsedTicks(); })}});
  t.push_back({"25 FilterUserAuthrz consume：", {Act("FilterUserAuthrz", TStopRule::ShowError)}});
  t.push_back({"26 checkExistThirdPlugExe consume：",
               {Act("CheckAfterUserRights", TStopRule::ShowErrorIfNotEmpty, TSplashOnStop::Keep, true)}});
  t.push_back({"27 DoSecondPerms consume：", {}});
  t.push_back({"28 DoChangeAppIcon consume：", {Act("ApplyAppIcon")}});
  // If InitMainFrame fails, the splash closes only when there is a text to show; on success the
  // last step closes it.
  t.push_back({"30 InitMainFrame consume：",
               {Act("WriteCurMapParam"), Stage(4), Do([](TRun& r) { r.Splash(kSplashPage); }),
                Act("InitMainFrame", TStopRule::ShowErrorIfNotEmpty, TSplashOnStop::CloseIfErrorNotEmpty),
                Do([](TRun& r) { r.CloseSplash(); })}});
  t.push_back({"31 ModuleWebReLoadProc consume：",
               {Act("SetFirstStartFlag"), Do([](TRun& r) {
                  r.Call("TerminateWindowEnableMonitor");  // leaves the summed time in modalTime
                  GetStartupTimings().modalTime = r.ctx.modalTime;
                  brantle::GetMainFrameDataVO().setIntegerParameter("AfterMainFrameTime", win::GetTickCount());
                }),
                Act("EnableLoadDefaultTimer"), Act("ModuleWebReLoadProc")}});
  t.push_back({"32 ClearHistoryLog consume：", {Stage(5), Act("ClearHistoryLog")}});
  t.push_back({"33 LoadDefaultAutoBakSetting consume：", {Act("LoadDefaultAutoBakSetting")}});
  t.push_back({"35 SyncCurCompanyToTVCommon consume：", {Act("SyncCurCompanyToTVCommon")}});
  t.push_back({"36 GetZevoAccountImp.SYNCData consume：", {Do([](TRun& r) {
                 if (r.Call("IsHelpAgentEnabled")) r.Call("StartHelpAgent");
                 if (!brantle::isDsSystem()) r.Call("ZevoAccountSYNCData");
               })}});
  return t;
}

// InitSystem and Labels share this one table, so the list of labels matches what runs. It can
// serve many runs because the steps keep no state of their own; that lives in TRun.
const std::vector<TRow>& Table() {
  static const std::vector<TRow> table = BuildTable();
  return table;
}

}  // namespace

TAppInitFrame::TAppInitFrame() = default;

bool TAppInitFrame::ChangeDBC(const std::vector<std::string>* codes, bool copyDBFiles) {
  return ChangeDBCForSubApps(codes, copyDBFiles);
}

void TAppInitFrame::MarkTicks() { tickMark_ = win::GetTickCount(); }

std::uint32_t TAppInitFrame::GetElapsedTicks() const { return win::GetTickCount() - tickMark_; }

std::vector<std::string> TAppInitFrame::Labels() {
  std::vector<std::string> out;
  for (const auto& row : Table()) out.push_back(row.label);
  return out;
}

bool TAppInitFrame::InitSystem() {
  static const TInitActions actions = DefaultInitActions();
  // The hooks are a temporary that lives until this call returns, which covers the reference TRun
  // holds.
  return InitSystem(actions, DefaultInitHooks());
}

bool TAppInitFrame::InitSystem(const TInitActions& actions, const TInitHooks& hooks) {
  mutex_ = nullptr;
  stoppedIn_.clear();
  TRun run{*this, actions, hooks, {}};
  std::string current;
  try {
    for (const TRow& row : Table()) {
      current = row.label;
      for (const TStep& step : row.steps) {
        // Without this, a text left by an earlier step that could not stop the run might be shown
        // for a later failure.
        run.ctx.errorText.clear();
        if (step.run(run)) continue;
        if (step.stop == TStopRule::None) continue;
        stoppedIn_ = row.label;
        const std::string& err = run.ctx.errorText;
        // The splash closes before the box opens. With CloseIfErrorNotEmpty and an empty text it
        // stays, and under ShowErrorIfNotEmpty there is no box either.
        if (step.splash == TSplashOnStop::Close ||
            (step.splash == TSplashOnStop::CloseIfErrorNotEmpty && !err.empty()))
          run.CloseSplash();
        if (step.stop == TStopRule::ShowError || (step.stop == TStopRule::ShowErrorIfNotEmpty && !err.empty()))
          if (hooks.messageBox) hooks.messageBox(err);
        return false;
      }
      if (hooks.traceStep) hooks.traceStep(row.label);
    }
  } catch (const std::exception& e) {
    // An exception stops the run with a log line only: no box, and the splash is left alone.
    stoppedIn_ = current;
    if (hooks.log) hooks.log(std::string("[InitSystem]") + e.what());
    return false;
  }
  return true;
}

TAppInitFrame& GetAppInitFrame() {
  static TAppInitFrame* frame = new TAppInitFrame();  // lives until the process ends
  return *frame;
}

}  // namespace corvell
