#pragma once
// Network time: the portal takes its business time from the "Date" header of web servers
// instead of the machine's clock. TTimerSverice asks every source at once, one worker
// thread each (HEAD through the core library's HTTP client), takes the first acceptable
// answer on the main thread and keeps a clock (TRealTime) that advances with the tick
// counter from it.
//
// Sources: [SysCofig] "TimeSvcURL" of "AppComs\Main\ZevoCommon.ini" (when the file does not
// exist: "TimeSvcDefaultURL"), then "TimeSvcURL2" of the same section. The defaults are
// the platform vendor's home page and package host, over https (https keeps the "Date"
// header from being altered on the way); an installation points them elsewhere in that file.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "win/kernel.h"
#include "win/values.h"
#include "win/window.h"

namespace corvell {

inline constexpr std::string_view kTimeSvcDefaultURL = "https://www.debian.org/";
inline constexpr std::string_view kTimeSvcURL2 = "https://deb.debian.org/";
// Message 1125 (WM_USER + 101) to the service's window starts a run; 1126 carries a
// worker's answer (in-process only).
inline constexpr win::UINT WM_NETTIME_RUN = win::WM_USER + 101;
inline constexpr win::UINT WM_NETTIME_ANSWER = win::WM_USER + 102;
inline constexpr std::uint32_t kNetTimeReadTimeoutMs = 5000;
inline constexpr std::uint32_t kNetTimeRunTimeoutMs = 10000;
inline constexpr std::uint32_t kFifteenDaysMs = 1296000000u;

// The tick counter the clocks read (win::GetTickCount unless a test gives its own).
using TTickSource = std::function<std::uint32_t()>;
using TNowSource = std::function<win::TDateTime()>;

// A clock that runs from a base time with the tick counter.
class TRealTime {
 public:
  explicit TRealTime(TTickSource ticks = {}, TNowSource now = {});
  // Base time + the milliseconds since the base tick (an unsigned 32-bit difference, so a
  // wrap of the counter does not matter). After more than 15 days the clock rebases itself.
  win::TDateTime GetNow();
  void SetTime(win::TDateTime time);
  std::uint32_t BaseTick() const;
  win::TDateTime BaseTime() const;

 private:
  TTickSource ticks_;
  mutable std::mutex mutex_;
  std::uint32_t baseTick_ = 0;
  win::TDateTime baseTime_ = 0;
};

// The proxy record of the time service: seven texts.
struct TproxyInfo {
  std::string useProxy = "0";   // "1": use a proxy
  std::string proxyType = "0";  // 0 HTTP, 1 SOCKS 4, 2 SOCKS 5
  std::string host = "127.0.0.1";
  std::string port = "80";      // 80 when not a number
  std::string reserved;
  std::string user;
  std::string password;
};

// The configured sources, in order (see above).
std::vector<std::string> TimeSources();
// "TimeSvcDefaultURL" of the file (its default when the file or key is missing).
std::string DefaultTimeSource();

// "Tue, 15 Dec 2026 08:49:28 GMT" → 2026-12-15 16:49:28: the GMT time as the time of the
// UTC+8 zone. False for an empty text, fewer than five words, an unknown month or a day,
// year or time that cannot be read.
bool TryParseHttpDate(std::string_view text, win::TDateTime& result);
// As TryParseHttpDate, but an empty or unreadable text gives the local time now, and a text
// of fewer than five words throws std::invalid_argument.
win::TDateTime ParseHttpDate(std::string_view text);

using TOnTimeHandler = std::function<void(const std::string& url, win::TDateTime time)>;

class TNetTimethread;

class TTimerSverice {
 public:
  explicit TTimerSverice(std::vector<std::string> sources = TimeSources(), TTickSource ticks = {},
                         TNowSource now = {});
  virtual ~TTimerSverice();
  TTimerSverice(const TTimerSverice&) = delete;
  TTimerSverice& operator=(const TTimerSverice&) = delete;

  // Slot 0: the network-corrected time.
  virtual win::TDateTime CurrentTime();

  void SetProxyInfo(const TproxyInfo* info);
  const TproxyInfo& ProxyInfo() const { return proxy_; }
  void SetOnTime(TOnTimeHandler handler);
  void SetBackground(bool background) { background_ = background; }
  bool Background() const { return background_; }
  // Background: posts 1125 to the window and answers true. Otherwise runs at once.
  bool initNetServTime(bool background);
  // One run on the main thread (see the class comment).
  bool RunTimeQuery();
  // A worker's answer, on the main thread.
  void AcceptAnswer(const std::string& url, win::TDateTime time);

  bool Answered() const { return answered_; }
  bool TimedOut() const { return timedOut_; }
  int Answers() const { return answers_; }
  const std::string& AcceptedUrl() const { return acceptedUrl_; }
  win::TDateTime LastTime() const { return currentTime_; }
  const std::vector<std::string>& Sources() const { return sources_; }
  TRealTime& Clock() { return clock_; }
  win::HWND Window() const { return window_; }
  // The longest a synchronous run waits (10,000 ms).
  void SetRunTimeoutMs(std::uint32_t ms) { runTimeoutMs_ = ms; }
  // Workers still running (they end by themselves within their time-outs).
  int LiveWorkers() const;
  // Waits, serving the workers' answers, until no worker runs or `ms` have passed.
  bool WaitForWorkers(std::uint32_t ms);

 private:
  friend class TNetTimethread;
  win::LRESULT HandleMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  void WorkerEnded();
  win::TDateTime LocalNow() const;

  std::vector<std::string> sources_;
  TTickSource ticks_;
  TNowSource now_;
  TRealTime clock_;
  TproxyInfo proxy_;
  win::TDateTime currentTime_ = 0;
  std::uint32_t runTimeoutMs_ = kNetTimeRunTimeoutMs;
  bool answered_ = false;
  bool background_ = false;
  bool timedOut_ = false;
  bool closing_ = false;
  int answers_ = 0;
  std::string acceptedUrl_;
  win::HWND window_ = 0;
  win::HANDLE event_ = nullptr;
  std::recursive_mutex lock_;
  TOnTimeHandler onTime_;
  mutable std::mutex workersMutex_;
  int liveWorkers_ = 0;
};

// The single service, created on first use; with runNow a synchronous run is made at
// once ("TimerService initNetServTime false" to the debug output when it finds nothing).
TTimerSverice& GetTimerService(bool runNow = false);

}  // namespace corvell

namespace corvell {

// Start-up step 1.1: the service gets the proxy record of the connection "PortalNetWork",
// runs in the background and reports to SaveServerTime.
void InitNetTime();
// The server-time callback: stores "Now" and "BeginTick" in the main-frame data bag, logs
// the time, and when "checkServerTime" (default "1") is "1", none of the sub-applications
// "93", "M7", "M9", "M8" is installed and the server's date differs from the local date,
// tells the user, runs the upgrade check, closes the database connections and ends the
// process with exit code 0xFFFFFFFF.
void SaveServerTime(const std::string& url, win::TDateTime time);
// The upgrade check: the company-manager library's "UpgradeApp" with
// "NeedDownLoadErrHint=0", framed by the splash text "正在检测升级，请稍候。".
void DoCallUpgradeControl();

}  // namespace corvell
