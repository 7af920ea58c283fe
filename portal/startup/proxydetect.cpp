/*
 * Finds the proxy to use and tests whether servers answer. Detection reads a configuration through
 * a replaceable reader, by default the environment variables, and GetIEProxyForUrl turns it into a
 * proxy text. TestServerConnection polls a worker thread that runs ProbeServer: http goes out as a
 * HEAD request with the configured proxy, https through SpeedTest with the detected one. SpeedTest
 * starts a second kind of thread and meets its result in the TConnectStatus registry by id. Both
 * threads free themselves, so callers must not touch them once they may have ended.
 */
#include "startup/proxydetect.h"

#include <QCoreApplication>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "brantle/config.h"
#include "brantle/httpclient.h"
#include "brantle/zevothread.h"
#include "win/text.h"
#include "win/values.h"
#include "win/window.h"

namespace corvell {
namespace {

// A lower-case variable that is set but empty counts as unset, so the upper-case one is still
// asked.
std::string EnvEither(const char* lower, const char* upper) {
  const char* v = std::getenv(lower);
  if (!v || !*v) v = std::getenv(upper);
  return v ? v : "";
}

// The whole trimmed text must be a number that fits an int: " 8080 " gives 8080, while "80x", ""
// and "99999999999" give def.
int StrToIntDef(std::string_view text, int def) {
  const std::string t = win::Trim(text);
  int v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return !t.empty() && ec == std::errc() && ptr == t.data() + t.size() ? v : def;
}

bool StartsTextAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && win::SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// Called while a thread waits in a loop, so that its windows and the messages sent to it by other
// threads are still served.
void ProcessPendingMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  win::DispatchSentMessages();
}

// Whether a host is named by the bypass list ("*", the host, or a domain it lies in).
bool Bypassed(std::string_view host, std::string_view list) {
  const std::string h = win::AsciiLower(host);
  std::size_t i = 0;
  // The "<=" admits one last empty entry at the end of the list. The loop still ends, because i
  // becomes size + 1 after it.
  while (i <= list.size()) {
    std::size_t j = list.find_first_of(",; ", i);
    if (j == std::string_view::npos) j = list.size();
    std::string entry = win::AsciiLower(win::Trim(list.substr(i, j - i)));
    i = j + 1;
    if (entry.empty()) continue;
    // "<local>" stands for host names without a dot.
    if (entry == "*" || entry == "<local>") {
      if (entry == "*" || h.find('.') == std::string::npos) return true;
      continue;
    }
    if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
    if (entry.front() == '.') {
      if (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0) return true;
      if (h == entry.substr(1)) return true;
    } else if (h == entry || (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0 &&
                              h[h.size() - entry.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

// The proxy record of a detected proxy text ("host:port" or an address), "" for none.
bool ProxyRecordOf(const std::string& proxyText, brantle::TProxyInfor& p) {
  std::string text = win::Trim(proxyText);
  // A list gives its first entry.
  const std::size_t sep = text.find_first_of(";, ");
  if (sep != std::string::npos) text = text.substr(0, sep);
  if (text.empty()) return false;
  // The record is reset before the text is known to be usable, so its content counts only when the
  // result is true.
  p = {};
  p.useProxy = true;
  if (StartsTextAscii(text, "http://") || StartsTextAscii(text, "https://")) {
    if (!CrackUrl(text, p.host, p.port)) return false;
  } else {
    const std::size_t colon = text.find(':');
    p.host = text.substr(0, colon);
    // "proxy:3128/" has its colon at 5 and its slash at 10, so four characters, "3128", are taken.
    // Without a slash the length is huge and substr stops at the end of the text.
    p.port = colon == std::string::npos ? 80 : StrToIntDef(text.substr(colon + 1, text.find('/', colon) - colon - 1), 80);
  }
  return !p.host.empty();
}

// Atomic because speed tests may be created on several threads, and the id is their key in the
// shared registry.
std::atomic<std::int64_t> gNextSpeedThreadId{1};

}  // namespace

// ---- proxy detection ----

bool ReadEnvironmentProxyConfig(TIEProxyConfig& config) {
  config = {};
  config.proxy = EnvEither("https_proxy", "HTTPS_PROXY");
  if (config.proxy.empty()) config.proxy = EnvEither("http_proxy", "HTTP_PROXY");
  config.bypass = EnvEither("no_proxy", "NO_PROXY");
  return true;
}

TWinHttpProxyAPI::TWinHttpProxyAPI() : reader_(ReadEnvironmentProxyConfig) {}

void TWinHttpProxyAPI::SetConfigReader(TIEProxyConfigReader reader) {
  // An empty reader brings back the environment reader, so reader_ can be called without a test.
  reader_ = reader ? std::move(reader) : TIEProxyConfigReader(ReadEnvironmentProxyConfig);
}

bool TWinHttpProxyAPI::GetIEProxyConfigForCurrentUser(TIEProxyConfig& config) {
  config = {};
  if (!loaded_) return false;
  try {
    // A reader that throws is handled like one that returns false: both end in the error code
    // below.
    if (reader_(config)) return true;
  } catch (...) {
  }
  lastError_ = ERROR_WINHTTP_AUTODETECTION_FAILED;
  return false;
}

bool TWinHttpProxyAPI::GetProxyForUrl(std::string_view, bool, std::string_view, std::string& proxy,
                                      std::string& bypass) {
  // No script engine: automatic configuration never finds a proxy.
  proxy.clear();
  bypass.clear();
  lastError_ = ERROR_WINHTTP_AUTODETECTION_FAILED;
  return false;
}

TWinHttpProxyAPI& GetWinHttpProxyAPI() {
  static TWinHttpProxyAPI api;
  return api;
}

// There are three outcomes. A fixed configuration returns 0 with its proxy and bypass list.
// Automatic detection without a script returns 0 with an empty proxy and automatic set. A script
// address leads to GetProxyForUrl, which finds nothing, so its error code is returned.
std::uint32_t GetIEProxyForUrl(std::string_view url, TProxyInfo& info) {
  info = {};
  TWinHttpProxyAPI& api = GetWinHttpProxyAPI();
  TIEProxyConfig config;
  bool automatic = false;
  std::string scriptUrl;
  bool autoDetect = false;
  if (api.GetIEProxyConfigForCurrentUser(config)) {
    // A fixed proxy takes precedence over autoDetect alone, but not over a script address, which
    // the next test makes automatic in either case.
    if (config.proxy.empty() && (config.autoDetect || !config.autoConfigUrl.empty())) {
      automatic = true;
      autoDetect = true;
    }
    if (!config.autoConfigUrl.empty()) {
      scriptUrl = config.autoConfigUrl;
      automatic = true;
    }
    if (!automatic) {
      info.proxy = config.proxy;
      info.bypass = config.bypass;
      info.automatic = false;
      return 0;
    }
  } else {
    // An unreadable configuration is treated as automatic without a script, so the result is 0 and
    // the proxy text stays empty.
    automatic = true;
    autoDetect = true;
  }
  std::uint32_t result = 0;
  if (automatic && !scriptUrl.empty()) {
    std::string proxy, bypass;
    if (api.GetProxyForUrl(url, autoDetect, scriptUrl, proxy, bypass)) {
      info.proxy = proxy;
      info.bypass = bypass;
    } else {
      result = api.LastError();
    }
  }
  if (automatic) info.automatic = true;
  return result;
}

// Returns the lookup's error code when that fails, -1 when no proxy host was found, and 0
// otherwise. All outputs are reset first, so none keeps an old value on an early return.
int GetIEProxyForTestUrl(std::string& proxyText, std::string& host, std::string& bypass, bool& automatic, int& port) {
  proxyText.clear();
  host.clear();
  bypass.clear();
  automatic = false;
  port = 80;
  TProxyInfo info;
  const std::string testUrl = brantle::GetSysConfigParam("SysCofig", "ProxyTestUrl", kDefaultProxyTestUrl);
  const std::uint32_t r = GetIEProxyForUrl(testUrl, info);
  if (r != 0) return static_cast<int>(r);
  const std::string& p = info.proxy;
  if (!p.empty() && !StartsTextAscii(p, "http")) {
    automatic = info.automatic;
    const std::size_t colon = p.find(':');
    std::string portText = "80";
    if (colon == std::string::npos) {
      host = p;
    } else {
      // "proxy:3128/x" gives the host "proxy" and the port text "3128/x", which is cut to "3128".
      // proxyText keeps the whole text.
      host = p.substr(0, colon);
      portText = p.substr(colon + 1);
      const std::size_t slash = portText.find('/');
      if (slash != std::string::npos) portText.resize(slash);
    }
    proxyText = p;
    port = StrToIntDef(portText, 80);
    bypass = info.bypass;
  } else if (StartsTextAscii(p, "http://") || StartsTextAscii(p, "https://")) {
    // When the URL cannot be parsed, host stays empty and the function returns -1. In this branch
    // proxyText and automatic keep their reset values.
    CrackUrl(p, host, port);
    bypass = info.bypass;
  }
  return host.empty() ? -1 : static_cast<int>(r);
}

std::string GetProxyOverride() { return EnvEither("no_proxy", "NO_PROXY"); }

// host and port are written only on success, so callers keep their own defaults otherwise.
bool CrackUrl(std::string_view url, std::string& host, int& port) {
  brantle::TUrlParts parts;
  if (!brantle::ParseUrl(url, parts)) return false;
  host = parts.host;
  port = parts.port;
  return true;
}

// ---- connection tests ----

std::string HttpStatusMessage(long status) {
  switch (status) {
    case 400: return "请求无效";
    case 401: return "需要ssl验证";
    case 403: return "禁止访问";
    case 404: return "目标地址无法到达";
    case 405: return "资源被禁止";
    case 406: return "无法接受";
    case 407: return "代理用户名或口令验证失败";
    case 410: return "永远不可用";
    case 412: return "先决条件失败";
    case 414: return "请求 - URL 太长";
    default: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%ld:网络连接异常", status);
      return buf;
    }
  }
}

bool BuildProbeUrl(const TServerInfo& server, std::string& url, bool& https) {
  const std::string address = win::AsciiLower(server.address);
  std::string rest = address;
  https = false;
  std::size_t pos = address.find("https://");
  if (pos != std::string::npos) {
    rest = address.substr(pos + 8);
    https = true;
  } else if ((pos = address.find("http://")) != std::string::npos) {
    rest = address.substr(pos + 7);
  }
  // An address that is empty or holds a scheme alone gives no URL; the test also keeps back() off
  // an empty string.
  if (rest.empty()) return false;
  if (rest.back() == '/') rest.pop_back();
  const int port = StrToIntDef(server.port, 80);
  url = std::string(https ? "https://" : "http://") + rest + ":" + std::to_string(port);
  // Exactly one slash is put before a path that lacks it, so an empty path gives "/".
  if (!server.path.empty() && server.path.front() == '/') url += server.path;
  else url += "/" + server.path;
  return true;
}

// Lets no exception out, because it also runs inside the test thread. For https the configured
// proxy contributes just its user and password; the proxy itself is the one THttpConnecttionSpeed
// detects.
bool ProbeServer(const TServerInfo& server, std::string& message, std::uint32_t timeoutMs) {
  try {
    std::string url;
    bool https = false;
    if (!BuildProbeUrl(server, url, https)) return false;
    const bool httpProxy = server.proxy.useProxy && server.proxy.proxyType == 0;
    if (https) {
      const bool ok = httpProxy ? SpeedTest(url, timeoutMs, server.proxy.user, server.proxy.password)
                                : SpeedTest(url, timeoutMs);
      if (!ok) message = kNetConnectErrorText;
      return ok;
    }
    brantle::THttpRequest req;
    req.method = "HEAD";
    req.url = url;
    req.connectTimeoutMs = static_cast<long>(timeoutMs);
    req.stallTimeoutMs = static_cast<long>(timeoutMs);
    if (server.proxy.useProxy) {
      brantle::TProxyInfor p = server.proxy;
      // A record may still hold a user and password while needAuth is off, so they are cleared in
      // the copy and not sent.
      if (!p.needAuth) {
        p.user.clear();
        p.password.clear();
      }
      req.proxy = p;
    }
    const brantle::THttpResult res = brantle::HttpPerform(req);
    // Timeouts are tested first so that they get their own text instead of the general connection
    // error.
    if (res.TimedOut()) {
      message = kNetConnectTimeoutText;
      return false;
    }
    if (!res.Completed()) {
      message = kNetConnectErrorText;
      return false;
    }
    // Any completed answer below 400 counts as reachable, redirects included.
    if (res.status >= 400) {
      message = HttpStatusMessage(res.status);
      return false;
    }
    return true;
  } catch (...) {
    message = kNetConnectErrorText;
    return false;
  }
}

namespace {

// Tests a server again and again, pausing between the tests, until stopped; frees itself.
class THttpTestThread : public brantle::TZevoThread {
 public:
  using THandler = std::function<void(bool result, const std::string& message)>;
  // The report window is fetched here and not in Execute, because a window belongs to the thread
  // that creates it. The first object with a handler must therefore be built on the main thread.
  THttpTestThread(TServerInfo server, std::uint32_t timeoutMs, std::uint32_t pauseMs, THandler handler)
      : server_(std::move(server)), timeoutMs_(timeoutMs), pauseMs_(pauseMs), handler_(std::move(handler)) {
    SetFreeOnTerminate(true);
    if (handler_) window_ = ReportWindow();
  }
  // The flag is set under the mutex that Execute holds while checking it. Otherwise Stop could
  // fall between that check and the wait, the wake-up would be lost, and the thread would sleep
  // out its whole pause.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Terminate();
    }
    wake_.notify_all();
  }
  int Tests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tests_;
  }
  bool Result(std::string& message) const {
    std::lock_guard<std::mutex> lock(mutex_);
    message = message_;
    return result_;
  }

 protected:
  void Execute() override {
    while (!Terminated()) {
      std::string message;
      const bool result = ProbeServer(server_, message, timeoutMs_);
      {
        // Result, message and count change together, so a caller that sees Tests() above 0 reads a
        // matching pair from Result.
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = result;
        message_ = message;
        ++tests_;
      }
      if (handler_ && !Terminated()) {
        // The call refers to locals of this loop, which works because SendMessage returns only
        // after the window has handled it; a posted message would outlive them. The mutex is not
        // held here, so the handler may call Stop or Result.
        std::function<void()> call = [&] { handler_(result, message); };
        win::SendMessage(window_, kReportMessage, 0, reinterpret_cast<win::LPARAM>(&call));
      }
      std::unique_lock<std::mutex> lock(mutex_);
      // Sleeps for the pause but ends early on Stop; the predicate also absorbs spurious wake-ups.
      wake_.wait_for(lock, std::chrono::milliseconds(pauseMs_), [&] { return Terminated(); });
    }
  }

 private:
  static constexpr win::UINT kReportMessage = win::WM_USER + 1;
  // A window of the main thread that runs the calls handed to it.
  static win::HWND ReportWindow() {
    static const win::HWND window = win::AllocateHWnd([](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) {
      if (msg == kReportMessage && l) {
        // An exception from the handler is dropped here so that it does not travel through the
        // message dispatch.
        try {
          (*reinterpret_cast<std::function<void()>*>(l))();
        } catch (...) {
        }
        return win::LRESULT(0);
      }
      return win::DefWindowProc(h, msg, w, l);
    });
    return window;
  }

  TServerInfo server_;
  std::uint32_t timeoutMs_;
  std::uint32_t pauseMs_;
  THandler handler_;
  win::HWND window_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  int tests_ = 0;
  bool result_ = false;
  std::string message_;
};

// One timed GET; reports (success, elapsed, id) to its done handler, then frees itself.
class THttpConnecttionSpeed : public brantle::TZevoThread {
 public:
  using TDone = std::function<void(bool success, std::int64_t elapsed, std::int64_t threadId)>;
  THttpConnecttionSpeed(std::string url, std::uint32_t timeoutMs)
      : url_(std::move(url)), timeoutMs_(timeoutMs), id_(gNextSpeedThreadId++) {
    SetFreeOnTerminate(true);
  }
  std::int64_t Id() const { return id_; }
  // Execute reads these fields and the done handler without a lock, so they must be set before
  // Start.
  void SetCredentials(std::string user, std::string password) {
    user_ = std::move(user);
    password_ = std::move(password);
  }
  void SetOnDone(TDone done) { onDone_ = std::move(done); }

 protected:
  void Execute() override {
    const std::uint32_t start = win::GetTickCount();
    try {
      brantle::THttpRequest req;
      req.url = url_;
      req.connectTimeoutMs = static_cast<long>(timeoutMs_);
      req.stallTimeoutMs = static_cast<long>(timeoutMs_);
      TProxyInfo detected;
      std::string host;
      int port = 0;
      brantle::TProxyInfor p;
      // The proxy is used only if detection returned 0, its text and the URL both parse, and the
      // host is not on the bypass list. In every other case the request goes out directly. The
      // detected bypass list is preferred, with the environment's list as the substitute.
      if (GetIEProxyForUrl(url_, detected) == 0 && ProxyRecordOf(detected.proxy, p) && CrackUrl(url_, host, port) &&
          !Bypassed(host, detected.bypass.empty() ? GetProxyOverride() : detected.bypass)) {
        // The credentials are meant for the proxy, so a direct request does not carry them.
        p.user = user_;
        p.password = password_;
        req.proxy = p;
      }
      const brantle::THttpResult res = brantle::HttpPerform(req);
      success_ = res.Completed() && res.status >= 200 && res.status <= 399;
    } catch (...) {
      success_ = false;
    }
    // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and an
    // end of 0x10 give 32. After a failure elapsed_ remains -1.
    if (success_) elapsed_ = static_cast<std::int64_t>(win::GetTickCount() - start);
    // Runs on this thread and after failures too, so that a waiter is woken early instead of
    // sitting out its timeout.
    if (onDone_) onDone_(success_, elapsed_, id_);
  }

 private:
  std::string url_;
  std::uint32_t timeoutMs_;
  std::string user_, password_;
  bool success_ = false;
  std::int64_t elapsed_ = -1;
  std::int64_t id_;
  TDone onDone_;
};

}  // namespace

// Must not block the caller's windows, so it polls the thread and handles messages between the
// looks. One result is enough: the thread's long pause keeps it from testing again before it is
// stopped.
bool TestServerConnection(const TServerInfo& server, std::string& message, std::uint32_t timeoutMs) {
  try {
    // Each request may run a second longer than the wait, so a server that does not answer
    // in time always ends as the wait's "网络连接异常".
    auto* thread = new THttpTestThread(server, timeoutMs + 1000, 60000, nullptr);
    try {
      thread->Start();
    } catch (...) {
      // A thread that did not start never reaches the point where it frees itself, so it is
      // deleted here.
      delete thread;
      throw;
    }
    const std::uint32_t start = win::GetTickCount();
    for (;;) {
      if (thread->Tests() > 0) {
        // The result is fetched before Stop, because the thread may end and free itself right
        // after it.
        const bool result = thread->Result(message);
        thread->Stop();
        return result;
      }
      if (win::GetTickCount() - start > timeoutMs) {
        // Stop does not wait. The thread finishes its current request in the background and then
        // frees itself.
        thread->Stop();
        message = kNetConnectErrorText;
        return false;
      }
      // Event handlers of the program may run inside this call, so callers must be ready for
      // re-entry.
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  } catch (...) {
    return false;
  }
}

bool SpeedTest(const std::string& url, std::uint32_t timeoutMs, const std::string& user, const std::string& password) {
  TConnectStatus& status = GetConnectStatus();
  auto* thread = new THttpConnecttionSpeed(url, timeoutMs);
  // The id is read before Start, since afterwards the thread may already have freed itself.
  const std::int64_t id = thread->Id();
  thread->SetCredentials(user, password);
  // The entry must exist before the thread starts, because Report drops results for an unknown id.
  status.Add(id);
  // Captures nothing and finds the entry by id, so a result that comes after the timeout touches
  // no ended locals and is ignored.
  thread->SetOnDone([](bool success, std::int64_t elapsed, std::int64_t threadId) {
    GetConnectStatus().Report(success, elapsed, threadId);
  });
  try {
    thread->Start();
  } catch (...) {
    delete thread;
    status.Remove(id);
    return false;
  }
  const bool ok = status.Wait(id, timeoutMs);
  status.Remove(id);
  return ok;
}

// Tests the two addresses one after the other, with a wait of about four seconds for each. The
// second is chosen only when it answers and the first fails or is slower: 120 and 80 ms give
// second, while a tie or two failures give first.
std::string ChooseFasterUrl(const std::string& first, const std::string& second, std::string& url) {
  url = first;
  try {
    const brantle::TProxyInfor proxy = brantle::GetProxyInfor("PortalNetWork");
    auto probe = [&](const std::string& address, std::int64_t& elapsed) {
      TServerInfo server;
      server.address = address;
      server.port = "80";
      server.proxy = proxy;
      std::string message;
      const std::uint32_t start = win::GetTickCount();
      const bool ok = TestServerConnection(server, message, 4000);
      elapsed = ok ? static_cast<std::int64_t>(win::GetTickCount() - start) : -1;
      return ok;
    };
    std::int64_t t1 = -1, t2 = -1;
    const bool ok1 = probe(first, t1);
    const bool ok2 = probe(second, t2);
    if (ok2 && (!ok1 || t2 < t1)) url = second;
  } catch (...) {
    url = first;
  }
  return url;
}

// ---- the speed-test registry ----

TConnectStatus::~TConnectStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [id, e] : entries_)
    if (e.done) win::CloseHandle(e.done);
  entries_.clear();
}

void TConnectStatus::Add(std::int64_t threadId) {
  TEntry e;
  // A manual-reset event that starts unset. Once Report has set it, it stays set, so Wait returns
  // at once even when the result came first.
  e.done = win::CreateEvent(nullptr, true, false, nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, inserted] = entries_.emplace(threadId, e);
  // For an id that is already present the old entry stays, and the new event is closed because
  // nothing else refers to it.
  if (!inserted && e.done) win::CloseHandle(e.done);
}

void TConnectStatus::Report(bool success, std::int64_t elapsed, std::int64_t threadId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(threadId);
  if (it == entries_.end()) return;
  it->second.success = success;
  it->second.elapsed = elapsed;
  if (it->second.done) win::SetEvent(it->second.done);
}

// The mutex is released during the wait; otherwise Report could not store the result and the wait
// would run to its timeout. The entry is looked up again afterwards because the map may have
// changed meanwhile.
bool TConnectStatus::Wait(std::int64_t threadId, std::uint32_t ms, std::int64_t* elapsed) {
  win::HANDLE done = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(threadId);
    if (it == entries_.end()) return false;
    done = it->second.done;
  }
  // Only Remove, called by the waiter itself afterwards, closes the event.
  if (done) win::WaitForSingleObject(done, ms);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(threadId);
  if (it == entries_.end()) return false;
  if (elapsed) *elapsed = it->second.elapsed;
  return it->second.success;
}

// Closes the event under the mutex, so Report either finds a live event or no entry at all. An
// unknown id is ignored.
void TConnectStatus::Remove(std::int64_t threadId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(threadId);
  if (it == entries_.end()) return;
  if (it->second.done) win::CloseHandle(it->second.done);
  entries_.erase(it);
}

std::size_t TConnectStatus::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

TConnectStatus& GetConnectStatus() {
  static TConnectStatus status;
  return status;
}

}  // namespace corvell
