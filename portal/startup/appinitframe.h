#pragma once
// TAppInitFrame: the start-up sequencer. InitSystem runs the numbered groups of start-up in
// a fixed order; each group ends with TraceStep of its label, so a label is logged only
// after its group succeeded. A failing action stops the sequence (False): its message is
// shown as its row says and the main block cleans up.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "startup/initactions.h"
#include "win/kernel.h"

namespace corvell {

// Start-up timings (32-bit milliseconds), one process-wide record.
struct TStartupTimings {
  std::uint32_t startTick = 0;            // the main block's start (normal start)
  std::uint32_t startupProgramsTime = 0;  // groups 7 and 8
  std::uint32_t updateDataTime = 0;       // group 14.1
  std::uint32_t loginTime = 0;            // groups 16 to 18
  std::uint32_t companySelectTime = 0;    // group 19
  std::uint32_t companyAuthTime = 0;      // group 24
  std::uint32_t modalTime = 0;            // the window-enable monitor, groups 19 to 31
};
TStartupTimings& GetStartupTimings();

// How a failing step stops the sequence.
enum class TStopRule {
  None,                // the step cannot stop the sequence
  Silent,              // stop without a message
  ShowError,           // stop and show the error text, even an empty one
  ShowErrorIfNotEmpty  // stop; show the error text only when it is not empty
};
// Whether the splash closes when the step stops the sequence.
enum class TSplashOnStop { Keep, Close, CloseIfErrorNotEmpty };

// What the sequence does besides the actions: trace, message box, splash. Tests replace
// them with recorders.
struct TInitHooks {
  std::function<void(const std::string& label)> traceStep;
  std::function<void(const std::string& text)> messageBox;
  std::function<void(const std::string& text)> splashStatus;
  std::function<void()> closeSplash;
  std::function<void(const std::string& text)> log;
};
TInitHooks DefaultInitHooks();

class TAppInitFrame {
 public:
  TAppInitFrame();

  // Runs the sequence with the default actions and hooks.
  bool InitSystem();
  bool InitSystem(const TInitActions& actions, const TInitHooks& hooks);

  // The tick mark (32-bit ticks).
  void MarkTicks();
  std::uint32_t GetElapsedTicks() const;

  // The single-instance mutex (held by the single-instance check; none after InitSystem
  // starts).
  win::HANDLE mutexHandle() const { return mutex_; }
  void setMutexHandle(win::HANDLE handle) { mutex_ = handle; }

  // The application title shown on the splash ("启动" + title).
  void SetAppTitle(std::string title) { appTitle_ = std::move(title); }
  const std::string& AppTitle() const { return appTitle_; }

  // The label of the group in which the last run stopped ("" after a complete run), and
  // whether the single-instance check stopped it (the start went to a running instance).
  const std::string& StoppedInGroup() const { return stoppedIn_; }
  bool StoppedByCheckAppIsRun() const { return stoppedIn_ == "2.1 CheckAppIsRun consume："; }

  // Sets the operator and company again on a running portal: flag 1 logs out and in
  // again (the login form), 0 changes the company (the selection only); arg3 forces the
  // change, arg4 asks the operator first. True when the new login and company are loaded.
  // params receives "LogOutSystemTime". Defined with the container (portal/hosting).
  bool ReInitCompany(std::string& params, int flag, int arg3, int arg4, std::string_view text = {});
  // The company handlers of the main window's commands (1319, 2304 to 2311, 3026).
  bool SetCompanyContext(const std::string& params);
  bool SwitchCompany(const std::string& params);
  int InitSubAppView(const std::string& params);
  int FreeSubAppView(const std::string& params);
  int InitSubAppCompany(const std::string& params);
  int FreeSubAppCompany(const std::string& params);
  int IsSubAppCompanyInit(const std::string& params);
  int DeleteCompanyContext(const std::string& params);
  bool ResumeCompanyContext(const std::string& nsrsbh);
  // Starts the portal again with new parameters and ends this process; false (this
  // process goes on) when the operator refused or the start failed.
  bool RestartPortal(const std::string& params);
  // Loads sub-applications installed while the portal runs.
  bool InitChangesSunApp();
  // Moves the sub-applications' databases under the user's folder (codes: those, or all
  // sub-applications and the base application when null); only on the USB-key device.
  // Always false; failures are logged per code.
  bool ChangeDBC(const std::vector<std::string>* codes, bool copyDBFiles);
  void RestoreSubAppPerms(const std::vector<std::string>& codes);
  // Optional company functions, each behind an individuation switch.
  void AppAutoSetCA();
  void ForceResetTXMM();
  void PhoneVerify();

  // The label table in order.
  static std::vector<std::string> Labels();

 private:
  win::HANDLE mutex_ = nullptr;
  std::uint32_t tickMark_ = 0;
  std::string appTitle_;
  std::string stoppedIn_;
};

TAppInitFrame& GetAppInitFrame();

}  // namespace corvell
