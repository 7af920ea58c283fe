#pragma once
// The window-enable monitor (how long modal dialogs are open while start-up or a menu
// command runs) and the work start-up hands to the asynchronous-call helpers: the
// emergency tool, the CA registration script, the machine-wide company file and the
// history-log clean-up.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "win/window.h"

namespace corvell {

// Application-modal windows shown now that are not progress forms; the GUI keeps it
// (InstallModalFormWatcher of corvell_framestatus), any thread reads it.
std::atomic<int>& ModalFormCount();
// True while ModalFormCount() is above 0.
bool IsModalFormShown();

// A thread that sums the time modal dialogs are open: every 10 ms it looks whether one
// is shown. It starts when made and stops (joined) when terminated or destroyed.
class TMonitorWindowEnable {
 public:
  using TTickSource = std::function<std::uint32_t()>;
  // ticks: the 32-bit tick count (nullptr: win::GetTickCount).
  explicit TMonitorWindowEnable(win::HWND mainFrame, TTickSource ticks = nullptr);
  ~TMonitorWindowEnable();
  TMonitorWindowEnable(const TMonitorWindowEnable&) = delete;
  TMonitorWindowEnable& operator=(const TMonitorWindowEnable&) = delete;

  // The summed milliseconds plus, while a modal period is open, the time since it began.
  std::uint32_t GetModalTime() const;
  // Stops the loop and waits for the thread.
  void Terminate();
  bool Running() const { return !terminated_.load(); }
  win::HWND MainFrame() const { return mainFrame_; }
  // Rounds of the loop so far (tests wait on it).
  std::uint64_t Rounds() const { return rounds_.load(); }

 private:
  void Execute();
  std::uint32_t Now() const;
  win::HWND mainFrame_;
  TTickSource ticks_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool open_ = false;
  std::uint32_t openedAt_ = 0;
  std::uint32_t summed_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<std::uint64_t> rounds_{0};
  std::thread thread_;
};

// Start-up groups 19 and 31: the one monitor of the start-up; the terminate answers its
// summed time (0 when none runs).
void StartWindowEnableMonitor();
std::uint32_t TerminateWindowEnableMonitor();

// The background jobs, each queued on the asynchronous-call helper (GetAsyncCallsHelper).
class TAsyncExecProcess {
 public:
  void StartEmergencyTool();
  void CARegister();
  void SyncCurCompanyToTVCommon();
};
TAsyncExecProcess& GetAsyncExecProcess();
// Queues the core library's history-log clean-up on the common functions' helper.
void ClearHistoryLog();

// The emergency tool "Carrowby" of the installation folder, started in that folder and
// not awaited (nothing when it is missing).
void RunEmergencyTool();
// The CA component's "autorun.sh" below the common root ("TavRin/CommonFiles/tavrinCA/"),
// run by /bin/sh in its own folder, not awaited.
void DoCARegister();

// The machine-wide company file: the common root + "Tavrin/Common/TvCompany.ini".
std::string TVCompanyFile();
// Writes the values into one section of the company file under the core library's
// cross-process critical section; "" on success, else the error text.
std::string WriteTVCompanyWithMutex(const std::string& file, std::string_view section,
                                    const std::vector<std::pair<std::string, std::string>>& values);
// Writes this portal's entries of the company file; "RecordLoginNsr=0" in params writes
// the last-login record of the closing portal instead of the company list.
void DoSyncCompanyToTVCommon(const std::string& params);

}  // namespace corvell
