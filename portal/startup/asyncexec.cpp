/*
 * Measures how long modal forms are shown and holds the portal's small background jobs. A monitor
 * thread samples ModalFormCount and sums the time it is above zero; StartWindowEnableMonitor
 * creates the one start-up monitor, and TerminateWindowEnableMonitor reads its sum, stops it and
 * frees it. The job functions start outside programs or write the company ini file, and report
 * trouble to the log instead of the caller. TAsyncExecProcess merely hands them to the portal's
 * asynchronous helper.
 */
#include "startup/asyncexec.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>

#include "brantle/absmutex.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "startup/asynccalls.h"
#include "startup/commonfuncs.h"
#include "startup/paramstr.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/values.h"

namespace corvell {
namespace {

void Log(const std::string& line) { brantle::WriteLog(line); }

std::string WithoutTrailingDelimiter(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// ---- the window-enable monitor ----

std::atomic<int>& ModalFormCount() {
  static std::atomic<int> count{0};
  return count;
}

bool IsModalFormShown() { return ModalFormCount().load() > 0; }

TMonitorWindowEnable::TMonitorWindowEnable(win::HWND mainFrame, TTickSource ticks)
    : mainFrame_(mainFrame), ticks_(std::move(ticks)) {
  // Started in the body, once the members have been set up, since Execute uses them at once.
  thread_ = std::thread([this] { Execute(); });
}

// A std::thread still joinable when destroyed would end the process, so the destructor joins it
// through Terminate.
TMonitorWindowEnable::~TMonitorWindowEnable() { Terminate(); }

std::uint32_t TMonitorWindowEnable::Now() const { return ticks_ ? ticks_() : win::GetTickCount(); }

// Looks at the count about every 10 ms and acts only on a change: shown at tick 1000 and gone at
// 1250 adds 250. Several forms open together count once, and one that comes and goes between two
// looks is not counted. The lock is held except while waiting.
void TMonitorWindowEnable::Execute() {
  std::unique_lock lock(mutex_);
  while (!terminated_.load()) {
    const bool shown = IsModalFormShown();
    if (shown && !open_) {
      openedAt_ = Now();
      open_ = true;
    } else if (!shown && open_) {
      summed_ += Now() - openedAt_;
      open_ = false;
    }
    rounds_.fetch_add(1);
    wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return terminated_.load(); });
  }
}

std::uint32_t TMonitorWindowEnable::GetModalTime() const {
  std::lock_guard lock(mutex_);
  // A form still open adds its time so far, without ending the interval.
  return open_ ? summed_ + (Now() - openedAt_) : summed_;
}

void TMonitorWindowEnable::Terminate() {
  {
    // Setting the flag under the lock keeps it from slipping between the thread's check and its
    // wait, where the wake-up would be lost. The block ends before the join, because Execute needs
    // the lock to finish.
    std::lock_guard lock(mutex_);
    terminated_.store(true);
  }
  wake_.notify_all();
  // A second call finds nothing to join, and the monitor's own thread must not join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

namespace {
std::unique_ptr<TMonitorWindowEnable>& StartupMonitor() {
  static std::unique_ptr<TMonitorWindowEnable> monitor;
  return monitor;
}
}  // namespace

void StartWindowEnableMonitor() {
  StartupMonitor() = std::make_unique<TMonitorWindowEnable>(brantle::GetMainFrameHandle());
}

std::uint32_t TerminateWindowEnableMonitor() {
  std::unique_ptr<TMonitorWindowEnable>& m = StartupMonitor();
  // A second call answers 0, as the first one empties the slot.
  if (!m) return 0;
  const std::uint32_t time = m->GetModalTime();
  m->Terminate();
  m.reset();
  return time;
}

// ---- background jobs ----

void RunEmergencyTool() {
  const std::string folder = WithoutTrailingDelimiter(brantle::GetAppPath());
  const std::string tool = folder + "/Carrowby";
  if (!win::FileExists(tool)) return;
  if (win::CreateProcess(tool, {}, folder) == 0) {
    // Read first, since building the log line could change the last error.
    const int error = static_cast<int>(win::GetLastError());
    Log("执行 ShellExecute  " + tool + " 出错,iRet:0, LastErr:" + std::to_string(error) + " ");
  }
}

void DoCARegister() {
  Log("begin DoCARegister ");
  try {
    const std::string script = win::NativePath(win::CommonRoot() + "TavRin/CommonFiles/tavrinCA/autorun.sh");
    if (win::FileExists(script) && win::CreateProcess("/bin/sh", {script}, ParentFolder(script)) == 0)
      Log("DoCARegister err :start of /bin/sh failed, errno:" + std::to_string(win::GetLastError()));
  } catch (const std::exception& e) {
    Log(std::string("DoCARegister err :") + e.what());
  }
  Log("end DoCARegister");
}

std::string TVCompanyFile() { return win::NativePath(win::CommonRoot() + "Tavrin/Common/TvCompany.ini"); }

std::string WriteTVCompanyWithMutex(const std::string& file, std::string_view section,
                                    const std::vector<std::pair<std::string, std::string>>& values) {
  if (file.empty()) return "文件路径不允许为空！";
  const std::string folder = ParentFolder(file);
  if (!folder.empty() && !win::DirectoryExists(folder)) {
    win::ForceDirectories(folder);
    // The folder itself is checked rather than the call's result, so one made meanwhile by another
    // process will do too.
    if (!win::DirectoryExists(folder))
      return "创建目录失败Path:" + folder + ",LastErr:" + std::to_string(errno);
  }
  try {
    // Declared before the ini object, so it is released after that object is destroyed, on early
    // returns as well.
    brantle::TAbsCriticalSection inside;
    win::TIniFile ini(file);
    for (const auto& [key, value] : values)
      if (!ini.WriteString(section, key, value))
        return "更新文件出现异常writeTVCompanyWithMutex Err:" + std::string("the file could not be written");
  } catch (const std::exception& e) {
    return "更新文件出现异常writeTVCompanyWithMutex Err:" + std::string(e.what());
  }
  return {};
}

void DoSyncCompanyToTVCommon(const std::string& params) {
  Log("begin TAsyncExecProcess.DoSyncCompanyToTVCommon ");
  try {
    const std::string file = TVCompanyFile();
    const std::string appPath = WithoutTrailingDelimiter(brantle::GetAppPath());
    const bool onKey = brantle::ISRunAtQelvar();
    const bool plwy = brantle::GetRealFrameCode() == "A03";
    const win::TDateTime now = win::Now();
    if (!onKey) {
      const std::string entry = std::string("isPLWY=") + (plwy ? "1" : "0") +
                                ";LoginTime=" + win::FormatDateTime("yyyy-mm-dd", now);
      if (std::string err = WriteTVCompanyWithMutex(file, "NsrPathLQMH31", {{appPath, entry}}); !err.empty())
        Log("writeTVCompanyWithMutex Err:" + err);
    }
    const brantle::TDataVO& company = brantle::GetCompanyInfoVO();
    const std::string nsrsbh = company.getStringParameter("QYSBH");
    if (!nsrsbh.empty()) {
      // A missing RecordLoginNsr counts as yes, so the empty params from SyncCurCompanyToTVCommon
      // lead to the QyList entry. "0" writes LastNsrInfo instead.
      if (ReadParamValue(params, "RecordLoginNsr") != "0") {
        // The run path below follows only if this write succeeded and the portal is neither on the
        // key device nor A03.
        std::string err =
            WriteTVCompanyWithMutex(file, "QyList", {{nsrsbh, win::FormatDateTime("yyyymmddhhnnss", now)}});
        if (!err.empty())
          Log("writeTVCompanyWithMutex Err:" + err);
        else if (!onKey && !plwy)
          if (err = WriteTVCompanyWithMutex(file, "NsrsbhRunPath", {{nsrsbh, appPath}}); !err.empty())
            Log("writeTVCompanyWithMutex Err:" + err);
      } else {
        const std::string err = WriteTVCompanyWithMutex(file, "LastNsrInfo",
                                                        {{"Nsrsbh", nsrsbh},
                                                         {"Nsrmc", company.getStringParameter("QYMC")},
                                                         {"isRunOnQelvar", onKey ? "1" : "0"},
                                                         {"AppPath", appPath}});
        if (!err.empty()) Log("writeTVCompanyWithMutex Err:" + err);
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("TAsyncExecProcess.DoSyncCompanyToTVCommon err :") + e.what());
  }
  Log("end TAsyncExecProcess.DoSyncCompanyToTVCommon");
}

void TAsyncExecProcess::StartEmergencyTool() { GetAsyncCallsHelper().Run([] { RunEmergencyTool(); }); }
void TAsyncExecProcess::CARegister() { GetAsyncCallsHelper().Run([] { DoCARegister(); }); }
void TAsyncExecProcess::SyncCurCompanyToTVCommon() {
  GetAsyncCallsHelper().Run([] { DoSyncCompanyToTVCommon(""); });
}

TAsyncExecProcess& GetAsyncExecProcess() {
  static TAsyncExecProcess instance;
  return instance;
}

void ClearHistoryLog() {
  // Goes through the common helper, not the one the jobs above use.
  GetCommonAsyncCallsHelper().Run([] { brantle::ZevoLog().ClearHistoryLog(); });
}

}  // namespace corvell
