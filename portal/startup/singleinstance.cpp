/*
 * Decides at start-up whether another copy of the program already handles this start.
 * CheckAppIsRun tests the window recorded in the shared block, stores the host's handle, then
 * takes the named mutex; a live window or an existing mutex leads to CloseOtherInstance. Its two
 * answers settle whether start-up goes on, stops, or first looks for leftover processes and a
 * window to activate. Effects on other processes and on the user go through TSingleInstanceEnv,
 * whose unset functions are skipped or count as "no" or an empty list.
 */
#include "startup/singleinstance.h"

#include "brantle/config.h"
#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/msgbox.h"
#include "browser/processhelpers.h"
#include "startup/cmdline.h"
#include "startup/paramstr.h"
#include "startup/processlog.h"
#include "startup/sharemem.h"
#include "startup/splashstatus.h"
#include "win/kernel.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/stringlist.h"
#include "win/text.h"

namespace corvell {
namespace {

// Used unless "MutexByPath" is "2" and "AppNo" holds a non-empty value.
constexpr const char* kDefaultAppNo = "{3A415AA9-54F5-4333-91DB-82284E9B3194}";
constexpr int kHandOverCommand = 3030;
// 512 seconds: the longest the hand-over may wait, which is why the splash is closed before
// sending.
constexpr win::DWORD kHandOverTimeoutMs = 512000;
constexpr win::DWORD kCloseTimeoutMs = 10000;

void Log(const TSingleInstanceEnv& env, const std::string& text) {
  if (env.log) env.log(text);
}

const char* BoolText(bool b) { return b ? "True" : "False"; }

// Element 0 is not an argument of the start, so a list of one element gives an empty text.
std::string FirstArgument() {
  const auto& args = CommandLineArgs();
  return args.size() > 1 ? args[1] : std::string();
}

}  // namespace

// None of the lambdas captures anything, so an environment can be built afresh for each call and
// outlive this function.
TSingleInstanceEnv DefaultSingleInstanceEnv() {
  TSingleInstanceEnv e;
  e.listOthers = [] {
    std::vector<TOtherProcess> out;
    win::TStringList list;
    // A failed listing looks the same as "no other process", so CloseOtherInstance then returns
    // true and start-up goes on.
    if (!GetSameNameProcessList(win::ProgramPath(), list)) return out;
    for (int i = 0; i < list.Count(); ++i) {
      TOtherProcess p;
      // Each list entry is a name/value pair: the name half is the process id as text, the value
      // half its command line.
      p.pid = static_cast<win::DWORD>(HandleFromText(list.Names(i)));
      p.commandLine = list.ValueFromIndex(i);
      out.push_back(std::move(p));
    }
    return out;
  };
  e.terminateProcess = [](win::DWORD pid) { return win::TerminateProcess(pid, 0xFFFFFFFF); };
  e.isWindow = [](win::HWND h) { return h != 0 && win::IsWindow(h); };
  e.mainFrameWindowExists = [] { return win::FindWindow("Tfrm_MainFrame", nullptr) != 0; };
  e.activateWindow = [](win::HWND h) { return win::ActivateWindow(h); };
  // The wait is limited to 10 seconds and the reply is dropped, so a hung window delays the caller
  // but cannot block it for good.
  e.closeWindow = [](win::HWND h) {
    win::LRESULT r = 0;
    win::SendMessageTimeout(h, win::WM_CLOSE, 0, 0, kCloseTimeoutMs, &r);
  };
  e.sendCopyData = [](win::HWND h, int number, const std::string& text, win::DWORD timeoutMs) {
    brantle::SendCopyDataMsgStr(h, number, text, timeoutMs);
  };
  e.confirm = [](const std::string& q) { return brantle::ConfirmMsgBoxC(q); };
  e.closeHostHandleForm = [] { brantle::CloseHostHandleForm(); };
  e.closeSplash = [] { GetAppUniqInitStatus().CloseSplash(); };
  e.log = [](const std::string& text) {
    // Masking comes first and both logs get the same masked text, because callers pass raw values
    // from the shared block.
    const std::string masked = brantle::MaskSecrets(text);
    brantle::WriteDebugLog(masked);
    WriteProcessLog(masked);
  };
  return e;
}

std::string SingleInstanceMutexName(int innerVer, std::string_view frameCode) {
  std::string byPath = brantle::GetSysConfigParam("individuation", "MutexByPath", "");
  if (byPath.empty()) byPath = brantle::GetZevoStaticParam("MutexByPath", "");
  std::string name(frameCode);
  if (byPath == "1") {
    for (char c : brantle::GetAppPath())
      if (c != '\\' && c != ':' && c != '.') name += c;
    return name;
  }
  std::string appNo = kDefaultAppNo;
  if (byPath == "2") {
    appNo = brantle::GetZevoStaticParam("AppNo", kDefaultAppNo);
    if (appNo.empty()) appNo = kDefaultAppNo;
  }
  return name + appNo + std::to_string(innerVer);
}

// Three outcomes matter to the caller. True: no other process was listed, or each one went through
// to the termination step. False with needContinue true: at least one was left running on purpose.
// False with needContinue false: the user refused. Outcomes mix: if an interactive start meets a
// silent tool and then an interactive portal, the tool is ended, the portal stays, and the result
// is false.
bool CloseOtherInstance(bool& needContinue, const TSingleInstanceEnv& env) {
  needContinue = true;
  bool result = true;
  const bool selfSilent = brantle::IsSilenceMode();
  const std::vector<TOtherProcess> others = env.listOthers ? env.listOthers() : std::vector<TOtherProcess>{};
  if (others.empty()) return true;
  TZevoShareMemory& shm = GetZevoShareMemory();
  const std::string programPath = win::ProgramPath();
  bool asked = false;
  for (const TOtherProcess& other : others) {
    const std::string params = CmdLineToParamStr(other.commandLine);
    const win::DWORD pid = other.pid;
    std::string own;
    shm.GetOwnEntry(own);
    Log(env, "------ CloseOtherCorvel GetZevoShareMapParam:[" + own + "]");
    std::string entryValue;
    shm.GetZevoShareMapParam("DLCS_apphandle", entryValue);
    win::HWND otherWindow = HandleFromText(entryValue);
    // The shared block comes first; the other process's own "apphandle" argument is used only when
    // that yields 0.
    if (otherWindow == 0) otherWindow = HandleFromText(ReadParamValue(params, "apphandle"));
    Log(env, "dwOtherAppHandle:" + entryValue);
    const bool otherSilent = ReadParamValue(params, "silence") == "1";

    // Two interactive copies are never closed here; the running one stays and the caller tries to
    // activate it.
    if (!selfSilent && !otherSilent) {
      result = false;
      continue;
    }
    // A silent copy whose ProcessFilePath names this very program file is left alone. Two silent
    // copies with different values fall through to the termination below without a question.
    if (selfSilent && otherSilent && win::SameTextAscii(ReadParamValue(params, "ProcessFilePath"), programPath)) {
      result = false;
      continue;
    }
    bool refused = false;
    if (selfSilent && !otherSilent) {
      // An environment without a confirm function counts as a refusal, so nothing is closed
      // without consent.
      if (env.confirm && env.confirm(kCloseClientQuestion)) {
        asked = true;
      } else {
        refused = true;
      }
    } else if (!selfSilent && otherSilent) {
      // Without a live window there is nobody to warn and nothing to close politely, so the
      // process goes straight to termination.
      if (env.isWindow && env.isWindow(otherWindow)) {
        // One consent covers the silent tools that follow: with two of them, the first brings up
        // the question and the second is closed without it.
        if (asked) {
          if (env.closeWindow) env.closeWindow(otherWindow);
        } else if (env.confirm && env.confirm(kCloseSilentToolQuestion)) {
          // The close request goes out before the termination below, so the tool can react to it
          // while it still runs.
          if (env.closeWindow) env.closeWindow(otherWindow);
          asked = true;
        } else {
          refused = true;
        }
      }
    }
    // A refusal ends the loop at once. Processes handled in earlier rounds stay ended; the refused
    // one and those after it are not touched.
    if (refused) {
      if (env.closeHostHandleForm) env.closeHostHandleForm();
      result = false;
      needContinue = false;
      break;
    }
    // An id of 0 marks an entry without a usable process id and is skipped.
    if (pid != 0 && env.terminateProcess) env.terminateProcess(pid);
  }
  return result;
}

bool CloseOtherInstance(bool& needContinue) { return CloseOtherInstance(needContinue, DefaultSingleInstanceEnv()); }

// The result stays false when start-up may go on and becomes true when it must stop. The steps
// depend on their order: the shared entry is tested before anything is written to it, and the
// mutex is taken before the decision, so its handle is kept on every path.
bool CheckAppIsRun(TAppInitFrame& frame, int innerVer, std::string_view frameCode, const TSingleInstanceEnv& env) {
  TZevoShareMemory& shm = GetZevoShareMemory();
  Log(env, "CheckAppIsRun begin...");

  // 2. Live test of the instance that wrote this key's entry.
  bool alive = false;
  if (const win::HWND app = shm.GetMainAppHandle(); app != 0) {
    if (env.isWindow && env.isWindow(app)) {
      alive = true;
    } else {
      // The recorded window is gone, so the entry is a leftover. Clearing must come before the
      // host's handle is stored below, or it could wipe that value too.
      shm.ClearCurMapParam();
      Log(env, "ZevoShareMemory.ClearCurMapParam");
    }
  }

  // 3. The host's window handle of the command line.
  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  if (bag.exists("DLCS_apphandle")) {
    const std::string value = bag.getStringParameter("DLCS_apphandle");
    // Written only when the command line supplied a handle; the read-back after it serves the log
    // alone.
    shm.SetZevoShareMapParam("DLCS_apphandle", value);
    Log(env, "ZevoShareMemory.SetZevoShareMapParam:" + value);
    std::string back;
    shm.GetZevoShareMapParam("DLCS_apphandle", back);
    Log(env, "ZevoShareMemory.GetZevoShareMapParam(CONST_DATAVO_APPHANDLE):" + back);
  }

  // 4. The mutex, owned from here until FinallyApp or ReleaseInstanceMutex.
  const std::string mutexName = SingleInstanceMutexName(innerVer, frameCode);
  // Resetting the error keeps a leftover code from an earlier call from being taken for "already
  // exists". For the same reason GetLastError must directly follow CreateMutex, before the handle
  // is stored.
  win::SetLastError(win::ERROR_SUCCESS);
  const win::HANDLE mutex = win::CreateMutex(nullptr, true, mutexName.c_str());
  const bool existed = win::GetLastError() == win::ERROR_ALREADY_EXISTS;
  frame.setMutexHandle(mutex);

  bool result = false;
  // CHKAPPRUN=1 skips only the decision: the shared block and the mutex have been dealt with by
  // now, and the result is false.
  if (GetCmdLineParam("CHKAPPRUN") != "1") {
    // Either sign is enough: a process may hold the mutex without a recorded window, or a live
    // window may belong to a start with another mutex name.
    const bool running = alive || existed;
    Log(env, std::string("CheckAppIsRun Result:") + BoolText(running));
    result = running;

    bool needContinue = true;
    if (running) {
      Log(env, "CheckAppIsRun: CloseOtherCorvel...");
      // True means nothing stands in the way any more, so this start goes on; the "false" in the
      // log text is the answer of CheckAppIsRun.
      if (CloseOtherInstance(needContinue, env)) {
        Log(env, "CheckAppIsRun: CloseOtherCorvel false");
        return false;
      }
      Log(env, std::string("CheckAppIsRun: NeedContinue:") + BoolText(needContinue));
    }

    // After a refusal needContinue is false: the running portal is neither ended nor activated,
    // and the result stays true, so this start stops.
    if (running && needContinue) {
      // Stale portals: processes of this program without any main window.
      Log(env, "开始检测门户进程是否在残留.");
      // Others exist but none shows a main window, so they count as leftovers. The list is read
      // again because the closing step may have ended some of them; if it is now empty, control
      // falls through to activation.
      if (!(env.mainFrameWindowExists && env.mainFrameWindowExists())) {
        Log(env, "发现可疑残留进程,开始查找门户残留进程列表..");
        const std::vector<TOtherProcess> stale = env.listOthers ? env.listOthers() : std::vector<TOtherProcess>{};
        if (!stale.empty()) {
          Log(env, "发现门户进程中存在残留进程,正在执行强制结束进程列表操作.");
          for (const TOtherProcess& p : stale) {
            Log(env, "开始 结束门户进程中存在残留进程 PID:[" + std::to_string(p.pid) + "]");
            if (env.terminateProcess) env.terminateProcess(p.pid);
            Log(env, "完成 结束门户进程中存在残留进程 PID:[" + std::to_string(p.pid) + "]");
          }
          Log(env, "发现门户进程中存在残留进程,且已全部结束");
          return false;
        }
      } else {
        Log(env, "未发现当前环境中存在门户残留进程.");
      }

      // Activate the running portal.
      Log(env, "CheckAppIsRun: do Active otherZevoportal.");
      if (const win::HWND own = ApplicationWindowHandle(); own != 0) win::SetWindowText(own, "");
      // The core library's process-manager record holds no window on this platform.
      win::HWND target = 0;
      Log(env, "CheckAppIsRun:first hPreWindows :" + std::to_string(target));
      const win::HWND otherApp = shm.GetMainAppHandle();
      if (otherApp != 0) {
        const win::HWND form = shm.GetMainFormHandle();
        Log(env, "CheckAppIsRun:iMainFormHandle:" + std::to_string(form));
        // A recorded form handle may be out of date, so only a live window becomes the target.
        // With target 0 nothing is raised or sent, yet the result is still true.
        if (env.isWindow && env.isWindow(form)) {
          target = form;
          Log(env, "CheckAppIsRun:Find hPreWindows:" + std::to_string(target));
        }
        // The last active pop-up of another process's window cannot be asked for here.
      }
      if (target != 0) {
        // A silent start does not pull the running window to the front, but it may still hand over
        // its argument below.
        if (!brantle::IsSilenceMode() && otherApp != 0 && env.activateWindow) env.activateWindow(target);
        if (bag.getStringParameter("DLCS_SyncSvr") == "1" || bag.getStringParameter("DLCS_SyncQelvar") == "1") {
          if (env.closeSplash) env.closeSplash();
          Log(env, "CheckAppIsRun: SendCopyDataMsgStr");
          bag.setStringParameter("SendCopyDataMsgStr", "1");
          // The text sent is the first argument with "killProcess" set to this process's id, for
          // example 4321, so the receiver learns who sent it.
          const std::string text =
              SetParamValue(FirstArgument(), "killProcess", std::to_string(win::GetCurrentProcessId()));
          if (env.sendCopyData) env.sendCopyData(target, kHandOverCommand, text, kHandOverTimeoutMs);
        }
      }
    }
  }
  Log(env, std::string("CheckAppIsRun end. Result:") + BoolText(result));
  return result;
}

bool CheckAppIsRun(int innerVer, std::string_view frameCode) {
  return CheckAppIsRun(GetAppInitFrame(), innerVer, frameCode, DefaultSingleInstanceEnv());
}

// Both this and ReleaseInstanceMutex set the stored handle to null, so whichever runs second finds
// nothing to do and no handle is used after it was given up.
void FinallyApp() {
  TAppInitFrame& frame = GetAppInitFrame();
  if (const win::HANDLE h = frame.mutexHandle()) win::ReleaseMutex(h);
  frame.setMutexHandle(nullptr);
}

void ReleaseInstanceMutex() {
  TAppInitFrame& frame = GetAppInitFrame();
  if (const win::HANDLE h = frame.mutexHandle()) win::CloseHandle(h);
  frame.setMutexHandle(nullptr);
}

}  // namespace corvell
