/*
 * Performs blocking HTTP requests with libcurl and splits URLs with its parser. HttpPerform
 * translates a THttpRequest into options on a fresh handle, and libcurl then calls OnHeader and
 * OnWrite, which reach the request and the result through one TTransfer. Body data goes either to
 * the request's onChunk or into result.body, not to both. Failures are reported through curlCode
 * and errorText, so callers must check those as well as the HTTP status.
 */
#include "brantle/httpclient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "win/paths.h"
#include "win/text.h"

namespace brantle {
namespace {

void GlobalInit() {
  static std::once_flag once;
  // libcurl's global setup must not race with itself, so concurrent first requests wait here until
  // one thread has finished it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Both callbacks receive this as their user pointer. It can live on HttpPerform's stack because
// curl_easy_perform returns only when the transfer is over.
struct TTransfer {
  const THttpRequest* request = nullptr;
  THttpResult* result = nullptr;
  CURL* handle = nullptr;
  bool responded = false;
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const std::size_t n = size * count;
  // onResponse is fired from the first body data, when the status and length are known. An answer
  // without a body therefore does not trigger it.
  if (!t->responded && t->request->onResponse) {
    t->responded = true;
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
    if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    // An exception must not unwind through libcurl's C frames, so it is turned into a zero count,
    // which stops the transfer.
    try {
      t->request->onResponse(status, length);
    } catch (...) {
      return 0;
    }
  }
  if (t->request->onChunk) {
    bool goOn = false;
    try {
      goOn = t->request->onChunk(data, n);
    } catch (...) {
      goOn = false;
    }
    return goOn ? n : 0;  // a short count makes libcurl stop with CURLE_WRITE_ERROR
  }
  t->result->body.append(data, n);
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    t->result->headers.clear();  // a new answer (after a redirect or "100 Continue")
    return n;
  }
  const std::size_t colon = line.find(':');
  // The blank line that ends the header block has no colon and is skipped here. Repeated headers
  // are kept as separate entries in order of arrival.
  if (colon != std::string_view::npos && colon > 0)
    t->result->headers.emplace_back(win::Trim(line.substr(0, colon)), win::Trim(line.substr(colon + 1)));
  return n;
}

// An empty result means no file is configured, and HttpPerform then leaves libcurl's default CA
// store in place.
std::string ConfiguredCaFile() {
  const std::string value = win::Trim(GetSysConfigParam("SysCofig", "CAFile", ""));
  if (value.empty()) return {};
  return win::NativePath(value, GetAppPath());
}

using TCurlPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using TListPtr = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

// Ignores ASCII case and returns the first match, so for a repeated header the later values are
// reachable only through the headers list. An absent header and an empty one both give an empty
// text.
std::string THttpResult::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (win::SameTextAscii(k, name)) return v;
  return {};
}

std::string ProxyUrlOf(const TProxyInfor& proxy) {
  const std::string host = win::Trim(proxy.host);
  if (!proxy.useProxy || host.empty()) return {};
  const char* scheme = "http://";
  if (proxy.proxyType == 1) scheme = "socks4://";
  else if (proxy.proxyType == 2) scheme = "socks5h://";
  const int port = proxy.port > 0 && proxy.port <= 65535 ? proxy.port : 80;
  const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
  return std::string(scheme) + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

THttpResult HttpPerform(const THttpRequest& request) {
  GlobalInit();
  THttpResult result;
  TCurlPtr curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    result.curlCode = CURLE_FAILED_INIT;
    result.errorText = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  CURL* h = curl.get();
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  TTransfer transfer{&request, &result, h};
  if (request.bufferSize > 0) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, request.bufferSize);

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects have their own protocol list, so a server cannot send the transfer on to a scheme
  // such as file or ftp.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  const std::string method = win::AsciiUpper(request.method);
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    // libcurl keeps this pointer without copying, so the request must stay unchanged until the
    // transfer ends. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (method != "GET" && !method.empty()) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!request.body.empty()) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }

  TListPtr headerList(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    // libcurl reads "Name:" as an order to drop that header; "Name;" is its form for sending one
    // with an empty value.
    const std::string line = name + (value.empty() ? ";" : ": " + value);
    curl_slist* next = curl_slist_append(headerList.get(), line.c_str());
    if (!next) break;
    // The append returns the head of the same list, so ownership is released first; a plain reset
    // would free the list it is about to hold.
    headerList.release();
    headerList.reset(next);
  }
  if (headerList) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

  // The proxy: only the record decides (an empty text keeps libcurl from taking one from
  // the environment).
  std::string proxyUrl;
  std::string proxyUser, proxyPassword;
  if (request.proxy) proxyUrl = ProxyUrlOf(*request.proxy);
  curl_easy_setopt(h, CURLOPT_PROXY, proxyUrl.c_str());
  if (!proxyUrl.empty() && !win::Trim(request.proxy->user).empty()) {
    proxyUser = request.proxy->user;
    proxyPassword = request.proxy->password;
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    if (request.proxy->proxyType == 0) curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }

  if (request.connectTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  if (request.totalTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
  if (request.stallTimeoutMs > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This option counts whole seconds, so the time is rounded up: 1500 ms becomes 2, and 200 ms
    // becomes 1 instead of 0, which would switch the check off. The transfer fails once it stays
    // below 1 byte per second that long.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (request.stallTimeoutMs + 999) / 1000);
  }
  if (request.followRedirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  }

  if (request.http11Only) curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // A CA file named in the request takes precedence over the configured one.
  const std::string caFile = request.caFile.empty() ? ConfiguredCaFile() : request.caFile;
  if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());

  const CURLcode code = curl_easy_perform(h);
  // With onChunk set, a write error means a callback stopped the transfer, either by returning
  // false or by throwing, and gets its own code. Without onChunk the libcurl code is passed on.
  result.curlCode = code == CURLE_WRITE_ERROR && request.onChunk ? kHttpAbortedByCallback : static_cast<int>(code);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.status = status;
  curl_off_t length = -1;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) result.contentLength = length;
  // libcurl does not fill the buffer for every error, so the general text for the code stands in
  // when it is empty.
  if (code != CURLE_OK) result.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  return result;
}

// Clears parts first, then needs at least a scheme and a host to succeed. The path comes back
// URL-decoded while the query stays as written, since decoding it would blur its separators.
bool ParseUrl(std::string_view url, TUrlParts& parts) {
  GlobalInit();
  parts = {};
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u) return false;
  const std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
  auto get = [&](CURLUPart part, unsigned flags, std::string& out) {
    char* value = nullptr;
    if (curl_url_get(u.get(), part, &value, flags) != CURLUE_OK) return false;
    out = value ? value : "";
    curl_free(value);
    return true;
  };
  std::string port;
  if (!get(CURLUPART_SCHEME, 0, parts.scheme) || !get(CURLUPART_HOST, 0, parts.host)) return false;
  parts.scheme = win::AsciiLower(parts.scheme);
  // The flag supplies the scheme's usual port when the URL names none, so an https URL gives 443.
  // For a scheme libcurl does not know, the lookup fails and port keeps its initial value.
  if (get(CURLUPART_PORT, CURLU_DEFAULT_PORT, port)) {
    try {
      parts.port = std::stoi(port);
    } catch (...) {
      parts.port = 0;
    }
  }
  get(CURLUPART_PATH, CURLU_URLDECODE, parts.path);
  get(CURLUPART_QUERY, 0, parts.query);
  return true;
}

}  // namespace brantle
