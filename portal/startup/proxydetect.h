#pragma once
// Proxy detection and connection tests.
//
// The proxy the system's settings would use for an address: the platform's automatic-proxy
// functions do not exist here, so the binding (TWinHttpProxyAPI) counts as loaded over
// stand-ins. The user's configuration comes from a reader that can be replaced; by default
// the environment: "https_proxy", else "http_proxy" (either case) is the manual proxy,
// "no_proxy" (either case) the bypass list; automatic detection is off and there is no
// configuration script. Evaluating a script fails with 12180.
//
// The connection tests probe a server within a time limit, directly or through the proxy
// record of the portal's network settings, all through the core library's HTTP client.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "brantle/proxyinfor.h"
#include "win/kernel.h"

namespace corvell {

// ---- proxy detection ----

inline constexpr std::uint32_t ERROR_WINHTTP_AUTODETECTION_FAILED = 12180;
// [SysCofig] "ProxyTestUrl" of SysConfig.ini: the address whose proxy GetIEProxyForTestUrl
// looks up (nothing is sent to it).
inline constexpr std::string_view kDefaultProxyTestUrl = "http://proxy-test.invalid/";

// The current user's Internet proxy configuration.
struct TIEProxyConfig {
  bool autoDetect = false;
  std::string autoConfigUrl;
  std::string proxy;
  std::string bypass;
};
// Fills the configuration; false when it cannot be read.
using TIEProxyConfigReader = std::function<bool(TIEProxyConfig& config)>;
bool ReadEnvironmentProxyConfig(TIEProxyConfig& config);

class TWinHttpProxyAPI {
 public:
  TWinHttpProxyAPI();
  bool Loaded() const { return loaded_; }
  // Replaces the configuration reader (an empty one restores the environment).
  void SetConfigReader(TIEProxyConfigReader reader);
  // The wrapped calls; false (and the last error) on failure.
  bool GetIEProxyConfigForCurrentUser(TIEProxyConfig& config);
  bool GetProxyForUrl(std::string_view url, bool autoDetect, std::string_view scriptUrl, std::string& proxy,
                      std::string& bypass);
  std::uint32_t LastError() const { return lastError_; }

 private:
  bool loaded_ = true;
  TIEProxyConfigReader reader_;
  std::uint32_t lastError_ = 0;
};
TWinHttpProxyAPI& GetWinHttpProxyAPI();

// The result of a detection.
struct TProxyInfo {
  std::string proxy;
  std::string bypass;
  bool automatic = false;
};

// 0 or a platform error code.
std::uint32_t GetIEProxyForUrl(std::string_view url, TProxyInfo& info);
// 0, a platform error code, or -1 when no proxy host was found.
int GetIEProxyForTestUrl(std::string& proxyText, std::string& host, std::string& bypass, bool& automatic, int& port);
// The bypass list ("no_proxy", either case), or empty.
std::string GetProxyOverride();
// libcurl's URL parser: host and port (the scheme's default when none is given).
bool CrackUrl(std::string_view url, std::string& host, int& port);

// ---- connection tests ----

struct TServerInfo {
  std::string reserved1;
  std::string reserved2;
  std::string address;  // may begin with "http://" or "https://"
  std::string port;     // "80" when not a number
  brantle::TProxyInfor proxy;
  std::string path;
};

inline constexpr const char* kNetConnectTimeoutText = "网络连接超时";
inline constexpr const char* kNetConnectErrorText = "网络连接异常";

// The message of an HTTP error status ("%d:网络连接异常" for those without their own).
std::string HttpStatusMessage(long status);
// The address the probe asks: lower case, "https://" or "http://" + the address without its
// scheme and final "/" + ":" + port + the path (after a "/" unless it begins with one).
// False for an empty address.
bool BuildProbeUrl(const TServerInfo& server, std::string& url, bool& https);
// One test of the server: plain HTTP by HEAD (through the record's proxy), HTTPS by
// SpeedTest. Errors become the message; false.
bool ProbeServer(const TServerInfo& server, std::string& message, std::uint32_t timeoutMs);
// Starts a test thread and waits (handling the main thread's messages) for its first test,
// at most the time-out: false and "网络连接异常" when it does not come.
bool TestServerConnection(const TServerInfo& server, std::string& message, std::uint32_t timeoutMs);
// One GET within the time-out through the detected proxy with the given credentials:
// true for a status of 200 to 399. Waits at most the time-out.
bool SpeedTest(const std::string& url, std::uint32_t timeoutMs, const std::string& user = {},
               const std::string& password = {});

// Of two addresses the one that answers, the faster when both do (each probed on port "80"
// with the proxy of "PortalNetWork" within 4,000 ms); the first when neither answers. Also
// in `url`.
std::string ChooseFasterUrl(const std::string& first, const std::string& second, std::string& url);

// The registry of running speed tests (thread id → success, elapsed, done event). Every
// access is locked; waits happen outside the lock.
class TConnectStatus {
 public:
  TConnectStatus() = default;
  ~TConnectStatus();
  TConnectStatus(const TConnectStatus&) = delete;
  TConnectStatus& operator=(const TConnectStatus&) = delete;
  // A new entry; its done event (manual reset) is not signalled.
  void Add(std::int64_t threadId);
  // Stores the report and signals the entry; nothing when there is no entry.
  void Report(bool success, std::int64_t elapsed, std::int64_t threadId);
  // Waits at most `ms` for the entry's event; its success (false without an entry).
  bool Wait(std::int64_t threadId, std::uint32_t ms, std::int64_t* elapsed = nullptr);
  void Remove(std::int64_t threadId);
  std::size_t Count() const;

 private:
  struct TEntry {
    bool success = false;
    std::int64_t elapsed = -1;
    win::HANDLE done = nullptr;
  };
  mutable std::mutex mutex_;
  std::map<std::int64_t, TEntry> entries_;
};
TConnectStatus& GetConnectStatus();

}  // namespace corvell
