#pragma once
// The portal's one HTTP client over libcurl. Every request goes through HttpPerform: the
// proxy comes from a TProxyInfor, certificates and host names are always verified (the
// system store, or the CA file of [SysCofig] "CAFile" in SysConfig.ini when it is set),
// and nothing is logged here (no password leaves the call). Thread-safe: each call uses
// its own easy handle.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brantle/proxyinfor.h"

namespace brantle {

// libcurl's result numbers the callers tell apart.
inline constexpr int kHttpOk = 0;                 // CURLE_OK
inline constexpr int kHttpCouldntConnect = 7;     // CURLE_COULDNT_CONNECT
inline constexpr int kHttpTimedOut = 28;          // CURLE_OPERATION_TIMEDOUT
inline constexpr int kHttpAbortedByCallback = 42; // CURLE_ABORTED_BY_CALLBACK / write abort

struct THttpRequest {
  std::string method = "GET";  // "GET", "HEAD", "POST", ...
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent for POST and PUT
  // A proxy is used when set and its use flag is on.
  std::optional<TProxyInfor> proxy;
  // Proxy credentials are sent when the trimmed user name is not empty (basic
  // authentication for an HTTP proxy, user-name authentication for SOCKS).
  // 0 leaves libcurl's own limits.
  long connectTimeoutMs = 0;
  long stallTimeoutMs = 0;  // no byte received for this long ends the transfer (whole seconds, rounded up)
  long totalTimeoutMs = 0;
  bool followRedirects = false;
  // HTTP/1.1 only (no HTTP/2 over TLS).
  bool http11Only = false;
  // Each received piece of the body; answering false aborts the transfer
  // (kHttpAbortedByCallback). Without it the body is collected in THttpResult::body.
  std::function<bool(const char* data, std::size_t size)> onChunk;
  // Called once before the first piece of the body, with the answer's status and its
  // "Content-Length" (-1 when unknown).
  std::function<void(long status, std::int64_t contentLength)> onResponse;
  // The largest piece libcurl hands over at once (0 leaves its default).
  long bufferSize = 0;
  // CA file; empty takes [SysCofig] "CAFile" of SysConfig.ini, and when that is empty too
  // the system store.
  std::string caFile;
};

struct THttpResult {
  int curlCode = -1;          // libcurl's error number; 0 when the transfer completed
  long status = 0;            // HTTP status (0 when none arrived)
  std::int64_t contentLength = -1;  // "Content-Length" of the answer, -1 when unknown
  std::vector<std::pair<std::string, std::string>> headers;  // of the last answer, names as sent
  std::string body;
  std::string errorText;      // libcurl's description ("" on success)

  bool Completed() const { return curlCode == kHttpOk; }
  bool TimedOut() const { return curlCode == kHttpTimedOut; }
  // The first header of that name (ASCII case ignored), "" when none.
  std::string Header(std::string_view name) const;
};

THttpResult HttpPerform(const THttpRequest& request);

// The proxy address libcurl is given for a record: "http://", "socks4://" or "socks5h://"
// with host and port; "" when the record asks for no proxy (use flag off or no host).
std::string ProxyUrlOf(const TProxyInfor& proxy);

// libcurl's URL parser: scheme (lower case), host and port (the scheme's default when the
// URL names none). False for a text libcurl cannot read.
struct TUrlParts {
  std::string scheme, host, path, query;
  int port = 0;
};
bool ParseUrl(std::string_view url, TUrlParts& parts);

}  // namespace brantle
