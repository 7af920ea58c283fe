/*
 * Asks web servers for the time and keeps a clock running from the accepted answer. RunTimeQuery
 * starts one worker thread per source; each worker reads the "Date" header, converts it to UTC+8
 * and sends it to the service's window, where AcceptAnswer decides whether to take it and sets the
 * clock. The thread that created the service must keep serving messages, because a worker stays
 * blocked until its answer is handled. Workers hold plain pointers to the service and its proxy
 * record, so the destructor waits for them before it gives up the window.
 */
#include "startup/nettime.h"

#include <QCoreApplication>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "brantle/frame.h"
#include "brantle/httpclient.h"
#include "brantle/zevothread.h"
#include "win/debugout.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

// Spelled as in the ini file; another spelling would make the lookups fall back to their defaults.
constexpr std::string_view kSection = "SysCofig";
constexpr double kMsPerDay = 86400000.0;

std::string ZevoCommonFile() { return brantle::GetAppPath() + "AppComs/Main/ZevoCommon.ini"; }

std::uint32_t DefaultTicks() { return win::GetTickCount(); }

// Runs the Qt events, if an application object exists, and then the messages sent from other
// threads, which is how workers' answers get in while RunTimeQuery waits.
void ProcessPendingMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  win::DispatchSentMessages();
}

// The whole trimmed text must be a number that fits an int: "80" passes, "80x" fails. A failed
// read may still have changed value, so callers go by the result.
bool ReadNumber(std::string_view text, int& value) {
  const std::string t = win::Trim(text);
  if (t.empty()) return false;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && ptr == t.data() + t.size();
}

int StrToIntDef(std::string_view text, int def) {
  int v = 0;
  return ReadNumber(text, v) ? v : def;
}

// A number of the date or time, blanks before it skipped.
bool ReadPart(std::string_view text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  if (text.empty()) return false;
  // Digits only, so a sign that ReadNumber would accept, as in "-5", is refused here.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return ReadNumber(text, value);
}

struct TAnswer {
  std::string url;
  win::TDateTime time = 0;
};

}  // namespace

// ---- TRealTime ----

TRealTime::TRealTime(TTickSource ticks, TNowSource now) : ticks_(ticks ? std::move(ticks) : TTickSource(DefaultTicks)) {
  baseTime_ = now ? now() : win::Now();
  baseTick_ = ticks_();
}

win::TDateTime TRealTime::GetNow() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint32_t tick = ticks_();
  // Unsigned subtraction survives a counter wrap: base 4294967000 and tick 704 give 1000 ms.
  const std::uint32_t elapsed = tick - baseTick_;
  const win::TDateTime result = baseTime_ + elapsed / kMsPerDay;
  // The 32-bit counter repeats after about 49.7 days, so the base moves forward before the
  // difference can become ambiguous. This relies on GetNow being called often enough.
  if (elapsed > kFifteenDaysMs) {
    baseTime_ = result;
    baseTick_ = tick;
  }
  return result;
}

// Time and tick change under one lock, so GetNow cannot pair a new time with an old tick.
void TRealTime::SetTime(win::TDateTime time) {
  std::lock_guard<std::mutex> lock(mutex_);
  baseTime_ = time;
  baseTick_ = ticks_();
}

std::uint32_t TRealTime::BaseTick() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return baseTick_;
}

win::TDateTime TRealTime::BaseTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return baseTime_;
}

// ---- sources and the date parser ----

std::string DefaultTimeSource() {
  return win::GetPrivateProfileString(kSection, "TimeSvcDefaultURL", kTimeSvcDefaultURL, ZevoCommonFile());
}

std::vector<std::string> TimeSources() {
  const std::string file = ZevoCommonFile();
  std::vector<std::string> out;
  // A file without this key yields an empty entry, which the worker later replaces with
  // DefaultTimeSource().
  if (win::FileExists(file)) out.push_back(win::GetPrivateProfileString(kSection, "TimeSvcURL", "", file));
  else out.push_back(std::string(kTimeSvcDefaultURL));
  out.push_back(win::GetPrivateProfileString(kSection, "TimeSvcURL2", kTimeSvcURL2, file));
  return out;
}

namespace {

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    const std::string w = win::Trim(text.substr(i, j - i));
    if (!w.empty()) words.push_back(w);
    i = j;
  }
  return words;
}

int MonthNumber(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (win::SameTextAscii(kMonths[i], name)) return static_cast<int>(i) + 1;
  return -1;
}

// The words of a date read as "yyyy-mm-dd hh:nn:ss" (or "hh:nn").
bool ReadDateWords(const std::vector<std::string>& w, win::TDateTime& result) {
  // Needs at least five words. In "Tue, 15 Dec 2026 08:49:28 GMT" word 1 is the day, 2 the month,
  // 3 the year and 4 the time; the weekday and the zone are not looked at.
  int year = 0, day = 0;
  const int month = MonthNumber(w[2]);
  if (month < 1 || !ReadPart(w[3], year) || !ReadPart(w[1], day)) return false;
  std::vector<std::string_view> parts;
  std::string_view time = w[4];
  // "08:49:28" splits into three parts and "08:49" into two, leaving the seconds 0. A trailing
  // colon adds an empty part, which ReadPart refuses.
  for (std::size_t start = 0;;) {
    const std::size_t colon = time.find(':', start);
    parts.push_back(time.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  int hms[3] = {0, 0, 0};
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!ReadPart(parts[i], hms[i])) return false;
  win::TDateTime date = 0, clock = 0;
  if (!win::TryEncodeDate(year, month, day, date) || !win::TryEncodeTime(hms[0], hms[1], hms[2], 0, clock))
    return false;
  result = date + clock;
  return true;
}

}  // namespace

bool TryParseHttpDate(std::string_view text, win::TDateTime& result) {
  if (win::Trim(text).empty()) return false;
  const std::vector<std::string> w = Words(text);
  if (w.size() < 5) return false;
  win::TDateTime t = 0;
  if (!ReadDateWords(w, t)) return false;
  // Eight hours are 8/24 of a day, so a GMT time from 16:00 on falls on the next date.
  result = t + 1.0 / 3.0;  // GMT to UTC+8
  return true;
}

win::TDateTime ParseHttpDate(std::string_view text) {
  if (win::Trim(text).empty()) return win::Now();
  if (Words(text).size() < 5) throw std::invalid_argument("ParseHttpDate: not a date: " + std::string(text));
  win::TDateTime t = 0;
  return TryParseHttpDate(text, t) ? t : win::Now();
}

// ---- the worker threads ----

// The base of the service's workers: done flag, message and success flag.
class TDoEventthread : public brantle::TZevoThread {
 public:
  bool Done() const { return done_.load(); }
  bool Success() const { return success_; }
  const std::string& Message() const { return message_; }

 protected:
  // Set after message_ and success_ are written, so a thread that sees Done() true can read both.
  std::atomic<bool> done_{false};
  std::string message_;
  bool success_ = false;
};

class TNetTimethread : public TDoEventthread {
 public:
  TNetTimethread(TTimerSverice* service, std::string url, const TproxyInfo* proxy)
      : service_(service), url_(std::move(url)), proxy_(proxy) {
    // The thread object frees itself at its end, so the service keeps a count of workers and no
    // pointers to them.
    SetFreeOnTerminate(true);
  }

 protected:
  void Execute() override {
    message_.clear();
    success_ = false;
    try {
      brantle::THttpRequest req;
      req.method = "HEAD";
      req.connectTimeoutMs = static_cast<long>(readTimeoutMs_);
      req.stallTimeoutMs = static_cast<long>(readTimeoutMs_);
      // Only "1" turns the proxy on. An unreadable type becomes 0 (HTTP), an unreadable port 80,
      // and a blank user means no authentication.
      if (proxy_ && proxy_->useProxy == "1") {
        brantle::TProxyInfor p;
        p.useProxy = true;
        p.proxyType = StrToIntDef(proxy_->proxyType, 0);
        p.host = proxy_->host;
        p.port = StrToIntDef(proxy_->port, 80);
        p.user = proxy_->user;
        p.password = proxy_->password;
        p.needAuth = !win::Trim(p.user).empty();
        req.proxy = p;
      }
      if (win::Trim(url_).empty()) url_ = DefaultTimeSource();
      req.url = url_;
      const brantle::THttpResult res = brantle::HttpPerform(req);
      // The exception ends up in message_ below; nothing may escape from the thread, and
      // WorkerEnded must still be reached.
      if (!res.Completed()) throw std::runtime_error(res.errorText);
      const std::string header = res.Header("Date");
      win::OutputDebugString("===> ServerTime 检测到当前服务器时间: |" + header + "||url:" + url_);
      if (!header.empty()) {
        // A header that cannot be read gives no answer (it would otherwise stand for the
        // local time and win the run).
        if (!TryParseHttpDate(header, answerTime_)) throw std::runtime_error("unreadable Date: " + header);
        win::OutputDebugString("===> ServerTime 格式化后前服务器时间: " +
                               win::FormatDateTime("yyyy-mm-dd HH:nn:ss", answerTime_) + "||url:" + url_);
        TAnswer answer{url_, answerTime_};
        // SendMessage returns only after the window has handled the answer, so a pointer to this
        // local is valid. A posted message would leave it dangling.
        win::SendMessage(service_->Window(), WM_NETTIME_ANSWER, 0, reinterpret_cast<win::LPARAM>(&answer));
      }
      success_ = true;
    } catch (const std::exception& e) {
      success_ = false;
      message_ = e.what();
    } catch (...) {
      success_ = false;
    }
    done_ = true;
    // Must stay the last use of the service: once the count drops to 0 the destructor may go on
    // and destroy it.
    service_->WorkerEnded();
  }

 private:
  TTimerSverice* service_;
  std::string url_;
  const TproxyInfo* proxy_;
  win::TDateTime answerTime_ = 0;
  std::uint32_t readTimeoutMs_ = kNetTimeReadTimeoutMs;
};

// ---- the service ----

TTimerSverice::TTimerSverice(std::vector<std::string> sources, TTickSource ticks, TNowSource now)
    : sources_(std::move(sources)),
      ticks_(ticks ? ticks : TTickSource(DefaultTicks)),
      now_(now ? std::move(now) : TNowSource([] { return win::Now(); })),
      clock_(ticks_, now_) {
  currentTime_ = now_();
  // Auto-reset and initially signalled; RunTimeQuery resets it before waiting.
  event_ = win::CreateEvent(nullptr, false, true, nullptr);
  window_ = win::AllocateHWnd([this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    return HandleMessage(msg, w, l);
  });
}

TTimerSverice::~TTimerSverice() {
  try {
    {
      std::lock_guard<std::recursive_mutex> lock(lock_);
      // AcceptAnswer drops answers from here on, but the window still receives them, so workers
      // blocked in SendMessage can finish.
      closing_ = true;
    }
    // The workers hand their answers to this window and use the proxy record: let them end.
    WaitForWorkers(60000);
    win::DeallocateHWnd(window_);
    if (event_) win::CloseHandle(event_);
  } catch (...) {
  }
}

win::TDateTime TTimerSverice::LocalNow() const { return now_(); }

win::TDateTime TTimerSverice::CurrentTime() { return clock_.GetNow(); }

// Null changes nothing. The values are copied into the record the workers point to, so set them
// before starting a run.
void TTimerSverice::SetProxyInfo(const TproxyInfo* info) {
  if (info) proxy_ = *info;
}

void TTimerSverice::SetOnTime(TOnTimeHandler handler) { onTime_ = std::move(handler); }

bool TTimerSverice::initNetServTime(bool background) {
  if (!background) return RunTimeQuery();
  // True means only that the run is queued; its outcome arrives through the OnTime handler.
  win::PostMessage(window_, WM_NETTIME_RUN, 0, 0);
  return true;
}

win::LRESULT TTimerSverice::HandleMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg == WM_NETTIME_RUN) {
    // Exceptions stop here so that none passes through the message dispatch.
    try {
      RunTimeQuery();
    } catch (...) {
    }
    return 0;
  }
  if (msg == WM_NETTIME_ANSWER) {
    const auto* answer = reinterpret_cast<const TAnswer*>(lParam);
    if (answer) {
      try {
        AcceptAnswer(answer->url, answer->time);
      } catch (...) {
      }
    }
    return 0;
  }
  return win::DefWindowProc(window_, msg, wParam, lParam);
}

// Starts the workers and, unless Background() is set, waits for an accepted answer. In background
// mode it does not wait: it reports "Native Time" with the local time and returns false, and a
// network answer reaches the handler later through the window.
bool TTimerSverice::RunTimeQuery() {
  answered_ = false;
  currentTime_ = LocalNow();
  if (sources_.empty()) return false;
  const std::uint32_t start = ticks_();
  win::ResetEvent(event_);
  currentTime_ = LocalNow();
  timedOut_ = false;
  for (const std::string& url : sources_) {
    auto* worker = new TNetTimethread(this, url, &proxy_);
    {
      std::lock_guard<std::mutex> lock(workersMutex_);
      // Counted before Start, as a quick worker could otherwise end before it was counted.
      ++liveWorkers_;
    }
    try {
      worker->Start();
    } catch (...) {
      // A thread that did not start cannot free itself, so the object is deleted and its count
      // taken back here.
      delete worker;
      std::lock_guard<std::mutex> lock(workersMutex_);
      --liveWorkers_;
    }
  }
  bool signalled = false;
  if (!background_) {
    for (;;) {
      // Waits in slices of 100 ms so that messages are served in between; one long wait would
      // block the very answers it waits for.
      if (win::WaitForSingleObject(event_, 100) == win::WAIT_OBJECT_0) {
        signalled = true;
        break;
      }
      ProcessPendingMessages();
      if (answered_) {
        signalled = true;
        break;
      }
      if (ticks_() - start > runTimeoutMs_) break;
    }
  }
  if (signalled) return true;
  if (!background_) timedOut_ = true;
  currentTime_ = LocalNow();
  // The handler gets a time even without an answer. After a timeout, a late answer can still
  // correct the clock, but AcceptAnswer no longer calls the handler.
  if (onTime_) onTime_("Native Time", LocalNow());
  return false;
}

void TTimerSverice::AcceptAnswer(const std::string& url, win::TDateTime time) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (closing_ || answered_) return;
  ++answers_;
  // An answer with another date than the local one is passed over unless it completes the number
  // of sources. With two sources in a first run, such an answer is skipped as number 1 and taken
  // as number 2.
  if (std::floor(time) != std::floor(LocalNow()) && answers_ != static_cast<int>(sources_.size())) return;
  currentTime_ = time;
  clock_.SetTime(time);
  acceptedUrl_ = url;
  win::SetEvent(event_);
  // Set before the handler runs: the handler may show a message box, which can deliver another
  // answer to this method on the same thread. The recursive lock lets that call in and this flag
  // turns it away.
  answered_ = true;
  if (onTime_ && !timedOut_) onTime_(url, time);
}

void TTimerSverice::WorkerEnded() {
  std::lock_guard<std::mutex> lock(workersMutex_);
  --liveWorkers_;
}

int TTimerSverice::LiveWorkers() const {
  std::lock_guard<std::mutex> lock(workersMutex_);
  return liveWorkers_;
}

bool TTimerSverice::WaitForWorkers(std::uint32_t ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (LiveWorkers() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A worker inside SendMessage cannot end until its message is handled, so sleeping alone would
    // use up the whole time.
    win::DispatchSentMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TTimerSverice& GetTimerService(bool runNow) {
  static std::unique_ptr<TTimerSverice> instance;
  static std::once_flag once;
  bool created = false;
  std::call_once(once, [&] {
    instance = std::make_unique<TTimerSverice>();
    created = true;
  });
  // runNow counts only in the call that creates the service. The run stays outside call_once
  // because it serves messages, and code reached from there may call this function again.
  if (created && runNow && !instance->RunTimeQuery())
    win::OutputDebugString("TimerService initNetServTime false");
  return *instance;
}

}  // namespace corvell
