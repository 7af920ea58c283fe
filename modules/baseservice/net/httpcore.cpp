// The HTTP client's settings and the signed JSON transports over libcurl (see
// baseservice/httpcore.h).
#include "baseservice/httpcore.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <cstdint>
#include <chrono>
#include <optional>
#include <ctime>
#include <filesystem>
#include <thread>

#include "baseservice/netutils.h"
#include "win/text.h"

namespace baseservice {
namespace {

using Clock = std::chrono::steady_clock;

// Cuts bytes up to and including the space from both ends, so tabs, CR and LF go too. The unsigned
// cast keeps the high bytes of UTF-8 or GBK text, which a signed char would show as negative and
// cut as blanks.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Owns the curl header list. libcurl reads the list during the transfer without copying it, so
// this object has to outlive the transfer; Run clears CURLOPT_HTTPHEADER before it goes out of
// scope.
struct TSlist {
  curl_slist* list = nullptr;
  void Add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) throw std::bad_alloc();
    list = next;
  }
  ~TSlist() { curl_slist_free_all(list); }
};

std::string FormatPostFailure(long status, const std::string& detail) {
  return "[TIdHttpObj.PostByJson]异常，错误码：[" + std::to_string(status) + "]，详细信息:[" + detail + "]";
}

// Runs once while static objects are set up. The THttpCore constructor checks the result, so a
// failed start shows as an exception there.
const bool g_curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

bool FileExists(const std::string& file) {
  struct stat st{};
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The size of a regular file, -1 when there is none.
int64_t FileSizeOf(const std::string& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

void RemoveFile(const std::string& file) {
  if (!file.empty()) ::unlink(file.c_str());
}

// write may take only part of the bytes, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated. After a false result part of the bytes may have been
// written.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int64_t ToInt64(const std::string& text) {
  const std::string t = Trim(text);
  // Any 18 digits fit int64_t, so stoll cannot overflow. Signs, other characters and empty text
  // give 0, which Get takes as an unknown file size.
  if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoll(t);
}

// A Location value resolved against the url it came from.
std::string ResolveLocation(const std::string& base, const std::string& location) {
  CURLU* h = curl_url();
  if (!h) return location;
  std::string result = location;
  // Setting a second URL on a handle that holds the first resolves it as a relative reference:
  // path /a/b.zip with c.zip gives /a/c.zip on the same host. When a step fails, the Location text
  // is returned as it came.
  if (curl_url_set(h, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(h, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* full = nullptr;
    if (curl_url_get(h, CURLUPART_URL, &full, 0) == CURLUE_OK && full) {
      result = full;
      curl_free(full);
    }
  }
  curl_url_cleanup(h);
  return result;
}

// Stands for a missing date both in HttpDateToLocalText and as the default for a companion without
// LastModTime, so two missing dates compare equal.
constexpr const char* kZeroDateText = "1899-12-30 00:00:00";
constexpr const char* kGetFailedText = "网络连接失败，请检查服务器信息配置及网络通信状况。";

}  // namespace

std::string LocalStamp14() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

static bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

bool WritePrivateFile(const std::string& file, std::string_view bytes) {
  // The mode given to open counts only for a file it creates; fchmod then narrows one that was
  // there already to owner access, before any bytes go in.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && done == bytes.size();
}


const char* TransportFailureText(TTransportFailure kind) {
  switch (kind) {
    case TTransportFailure::None: return "";
    case TTransportFailure::ClosedInOrder: return "服务端忙，请稍后重试。";
    case TTransportFailure::ReadTimeout: return "读取数据超时。";
    case TTransportFailure::ConnectTimeout: return "连接服务器超时。";
    case TTransportFailure::ConnectFailure: return "连接服务器发生异常。";
    case TTransportFailure::SocksRefused: return "连接被拒绝或错误的网络设置。";
    case TTransportFailure::AddressError: return "服务器地址错误。";
    case TTransportFailure::SocketError: return "网络故障无法提交数据。";
    case TTransportFailure::Http401: return "用户名或口令验证失败。";
    case TTransportFailure::HttpError: return "服务器无法连接。";
    case TTransportFailure::Other: return "服务器连接异常。";
  }
  return "服务器连接异常。";
}

// The status counts only when the transfer itself succeeded: 401 gives Http401, 503 gives
// HttpError, 304 gives None. A failed transfer is classified by its curl code, whatever status
// line came before.
TTransportFailure ClassifyTransfer(int curlCode, int proxyError, bool connected, bool readTimedOut, long status) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
      if (status == 401) return TTransportFailure::Http401;
      if (status >= 400) return TTransportFailure::HttpError;
      return TTransportFailure::None;
    case CURLE_GOT_NOTHING:
      return TTransportFailure::ClosedInOrder;
    case CURLE_OPERATION_TIMEDOUT:
      // A time-out is split by how far the transfer got. Without a connection it is
      // ConnectTimeout; Run's own idle limit applies only after connecting and gives ReadTimeout.
      return connected || readTimedOut ? TTransportFailure::ReadTimeout : TTransportFailure::ConnectTimeout;
    case CURLE_ABORTED_BY_CALLBACK:
      if (readTimedOut) return connected ? TTransportFailure::ReadTimeout : TTransportFailure::ConnectTimeout;
      return TTransportFailure::Other;
    case CURLE_COULDNT_CONNECT:
      return TTransportFailure::ConnectFailure;
    case CURLE_PROXY:
      // CURLE_PROXY covers many proxy faults, so the detail code that Run reads from
      // CURLINFO_PROXY_ERROR splits it into refusals, address troubles and the rest.
      switch (static_cast<CURLproxycode>(proxyError)) {
        case CURLPX_REPLY_CONNECTION_REFUSED:
        case CURLPX_REPLY_NOT_ALLOWED:
        case CURLPX_REQUEST_FAILED:
        case CURLPX_NO_AUTH:
        case CURLPX_RECV_AUTH:
          return TTransportFailure::SocksRefused;
        case CURLPX_RESOLVE_HOST:
        case CURLPX_BAD_ADDRESS_TYPE:
        case CURLPX_REPLY_ADDRESS_TYPE_NOT_SUPPORTED:
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_REPLY_NETWORK_UNREACHABLE:
          return TTransportFailure::AddressError;
        default:
          return TTransportFailure::SocketError;
      }
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TTransportFailure::AddressError;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_WEIRD_SERVER_REPLY:
      return TTransportFailure::SocketError;
    default:
      return TTransportFailure::Other;
  }
}

// Cuts the url by position. Only the https scheme is recognised; for other text the first seven
// characters are dropped as if they were the http scheme, and text of seven or fewer gives an
// empty host. After the https scheme, h:8443/a?b gives host h, port 8443 and path /a?b.
TUrlParts SplitWinInetUrl(std::string_view url) {
  TUrlParts parts;
  std::string_view rest;
  if (url.size() >= 8 && win::AsciiLower(url.substr(0, 8)) == "https://") {
    parts.secure = true;
    parts.port = 443;
    rest = url.substr(8);
  } else {
    rest = url.size() > 7 ? url.substr(7) : std::string_view{};
  }
  const size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  if (slash != std::string_view::npos) parts.path = std::string(rest.substr(slash));
  const size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    const std::string digits(host.substr(colon + 1));
    parts.port = 80;
    if (!digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos)
      parts.port = std::stoi(digits);
    host = host.substr(0, colon);
  }
  parts.host = std::string(host);
  return parts;
}

// ---- One transfer ----
struct THttpCore::TTransfer {
  enum class TMethod { Post, Get, Head };
  TMethod method = TMethod::Post;
  std::string url;
  std::vector<std::string> headers;
  // A view, and libcurl does not copy POSTFIELDS either: the caller's buffer must live until Run
  // returns.
  std::string_view body;
  std::istream* upload = nullptr;  // a POST body read from a stream instead of `body`
  int64_t uploadSize = 0;
  std::string range;  // "first-last" (inclusive), empty for the whole answer
  // Where the answer's body goes: when set, `sink` takes each piece with the status of the
  // answer it belongs to and returns false to stop the transfer; otherwise `answer`, at
  // most answerLimit bytes.
  std::function<bool(long status, std::string_view bytes)> sink;
  // The transfer-info report (bytes expected, bytes so far; expected 0 when unknown).
  std::function<void(int64_t total, int64_t now)> progress;
  // Results.
  CURLcode code = CURLE_OK;
  int proxyError = 0;
  long status = 0;
  bool connected = false;
  // Set by Run's idle check, not by libcurl; it outranks libcurl's message when a failure is
  // logged.
  bool readTimedOut = false;
  std::string answer;
  size_t answerLimit = SIZE_MAX;
  bool answerTooLarge = false;  // the transfer stopped at answerLimit
  TAnswerHeaders answerHeaders;
  std::string setCookie;
  std::string statusText;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // Progress tracking for the read time-out.
  curl_off_t lastUp = 0, lastDown = 0;
  Clock::time_point lastActivity;
};

namespace {

// What a transfer's data goes to: a text that may not grow beyond its limit.
struct TSink {
  std::string* text;
  size_t limit;
  bool* over;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TSink*>(user);
  const size_t n = size * count;
  // Written as a subtraction so that held size plus n cannot wrap. With a limit of 100 and 90
  // bytes held, 20 more exceed the 10 left. min covers a text already past the limit, where the
  // subtraction itself would wrap.
  if (n > sink->limit - std::min(sink->limit, sink->text->size())) {
    // Nothing of an answer beyond the limit is kept; the transfer stops here.
    *sink->over = true;
    // Swapping with a fresh string gives the memory back, which clear need not do. Returning 0 for
    // a non-empty piece makes libcurl end the transfer with a write error.
    std::string().swap(*sink->text);
    return 0;
  }
  try {
    sink->text->append(data, n);
  } catch (...) {
    // An exception must not pass through libcurl's C frames, so running out of memory becomes a
    // short count, which stops the transfer.
    return 0;
  }
  return n;
}

struct TBodySink {
  CURL* easy;
  std::function<bool(long, std::string_view)>* sink;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* b = static_cast<TBodySink*>(user);
  const size_t n = size * count;
  long status = 0;
  // Asked for each piece because the status belongs to the answer being received at that moment;
  // the sinks decide by it whether the bytes are kept.
  curl_easy_getinfo(b->easy, CURLINFO_RESPONSE_CODE, &status);
  try {
    return (*b->sink)(status, std::string_view(data, n)) ? n : 0;
  } catch (...) {
    return 0;
  }
}

size_t OnUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* in = static_cast<std::istream*>(user);
  in->read(buffer, static_cast<std::streamsize>(size * count));
  // The last read usually comes up short and sets eof and fail, which is no error here; gcount
  // gives the bytes it did deliver, and 0 tells libcurl the body is over.
  if (in->bad()) return CURL_READFUNC_ABORT;
  return static_cast<size_t>(in->gcount());
}

int OnTransferInfo(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* progress = static_cast<std::function<void(int64_t, int64_t)>*>(user);
  try {
    (*progress)(static_cast<int64_t>(dltotal), static_cast<int64_t>(dlnow));
  } catch (...) {
  }
  // Zero lets the transfer continue. Progress callbacks therefore cannot stop a transfer, and what
  // they throw ends in the handler above.
  return 0;
}

}  // namespace

// Reads the raw header text of a whole exchange, which may hold several answers: redirects and
// interim replies come before the final one. Starting over at each status line leaves the fields
// of the last answer only. Within one answer a repeated header overwrites the earlier value.
TAnswerHeaders ParseAnswerHeaders(std::string_view block) {
  TAnswerHeaders h;
  auto number = [](std::string_view text, int64_t& out) {
    const std::string t = Trim(text);
    // Unlike ToInt64 this tells a bad number from 0, which matters because 0 is a valid length and
    // a valid range start.
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(t);
    return true;
  };
  size_t pos = 0;
  while (pos < block.size()) {
    size_t end = block.find('\n', pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
      h = TAnswerHeaders{};  // a new answer begins
      // "HTTP/1.1 206 Partial Content" has its blanks at 8 and 12, giving status 206 and text
      // "Partial Content". A status line without a reason has no second blank: the code runs to
      // the end of the line and the text stays empty.
      const size_t sp1 = line.find(' ');
      if (sp1 == std::string_view::npos) continue;
      const size_t sp2 = line.find(' ', sp1 + 1);
      int64_t code = 0;
      if (number(line.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1),
                 code) && code < 1000)
        h.status = static_cast<long>(code);
      h.statusText = sp2 == std::string_view::npos ? std::string() : std::string(line.substr(sp2 + 1));
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = win::AsciiLower(Trim(line.substr(0, colon)));
    const std::string_view value = line.substr(colon + 1);
    if (name == "set-cookie") {
      h.setCookie = Trim(value);
    } else if (name == "location") {
      h.location = Trim(value);
    } else if (name == "last-modified") {
      h.lastModified = Trim(value);
    } else if (name == "content-length") {
      int64_t n = 0;
      h.contentLength = number(value, n) ? n : -1;
    } else if (name == "content-range") {
      // Cleared first, so a malformed Content-Range leaves -1 and cannot match an asked range in
      // ResumeChunks.
      h.rangeFirst = h.rangeLast = h.rangeTotal = -1;
      std::string v = Trim(value);
      if (win::AsciiLower(v.substr(0, 6)) != "bytes ") continue;
      v = Trim(v.substr(6));
      const size_t slash = v.find('/');
      const size_t dash = v.find('-');
      int64_t first = 0, last = 0, total = 0;
      if (slash != std::string::npos && number(v.substr(slash + 1), total)) h.rangeTotal = total;
      if (dash != std::string::npos && dash < slash && number(v.substr(0, dash), first) &&
          number(v.substr(dash + 1, slash - dash - 1), last) && first <= last) {
        h.rangeFirst = first;
        h.rangeLast = last;
      }
    }
  }
  return h;
}

// Dates curl_getdate cannot read and years outside 1 to 9999 give the zero date. Get compares the
// result as text with the LastModTime saved in the companion, so another format or time zone makes
// a partial download start again.
std::string HttpDateToLocalText(std::string_view httpDate) {
  const std::string text = Trim(httpDate);
  const std::time_t t = text.empty() ? -1 : curl_getdate(text.c_str(), nullptr);
  if (t == static_cast<std::time_t>(-1)) return kZeroDateText;
  std::tm local{};
  char out[64];
  if (!localtime_r(&t, &local) || local.tm_year + 1900 > 9999 || local.tm_year + 1900 < 1 ||
      std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &local) == 0)
    return kZeroDateText;
  return out;
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  // A dot counts only in the last path part: /a.b/file has none there and becomes /a.b/file.cfg,
  // while /d/setup.zip becomes /d/setup.cfg.
  const bool hasExt = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(hasExt ? fileName.substr(0, dot) : fileName) + std::string(extension);
}

// Owns two libcurl handles for its whole life, one easy and one multi; Run drives the easy handle
// through the multi so that it can look at time-outs and messages between steps. A range size of 0
// or less falls back to 32768.
THttpCore::THttpCore(THttpEnvironment environment, int64_t rangeBytes)
    : env_(std::move(environment)), rangeBytes_(rangeBytes > 0 ? rangeBytes : 32768) {
  if (!g_curlReady) throw std::runtime_error("libcurl could not be initialised");
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (!easy_ || !multi_) {
    // The destructor does not run for an object whose constructor throws, so whichever handle was
    // made is freed by hand.
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
    throw std::runtime_error("libcurl handles could not be created");
  }
  ResetConfig();
}

THttpCore::~THttpCore() {
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_easy_cleanup(static_cast<CURL*>(easy_));
}

void THttpCore::ClearError() {
  s.LastErrorCode = 0;
  s.LastErrorText.clear();
}

void THttpCore::SetError(int32_t code, std::string text) {
  s.LastErrorCode = code;
  s.LastErrorText = std::move(text);
}

void THttpCore::LogError(std::string_view text) {
  if (env_.errorLog) env_.errorLog(text);
}

// Puts the connection settings back to their defaults and creates the default work folder.
// Timeout, CustomHeaders, Cookie, Token, the sequence ids, the client keys and the answer limits
// are left as they are.
void THttpCore::ResetConfig() {
  ClearError();
  s.WorkTotal = 0;
  s.VerifyFailIfNoPeerCert = s.UseProxy = s.VerifyPeer = s.UseSSL = s.VerifyClientOnce = false;
  s.Port = 80;
  s.ProxyPort = 8080;
  s.VerifyDepth = 2;
  for (std::string* t : {&s.ResponseText, &s.Password, &s.Host, &s.CertFile, &s.ProxyUser, &s.URL, &s.ReservedText,
                         &s.Username, &s.ProxyServer, &s.RootCertFile, &s.KeyFile, &s.ProxyPassword})
    t->clear();
  s.ProxyKind = 0;
  s.ReservedValue = 0;
  s.SSLMethod = 0;
  s.DeleteTempFiles = true;
  s.Resume = false;
  s.WorkFolder = env_.moduleFolder + "TEMP/HTTPTEMP/";
  EnsureFolder(s.WorkFolder);
  s.AcceptEncoding.clear();
  s.AcceptEncryption.clear();
  s.ReqEncryption.clear();
  s.ReqZip.clear();
}

void THttpCore::SetProxy(uint8_t kind, std::string_view server, int32_t port, std::string_view user,
                         std::string_view password) {
  s.UseProxy = true;
  s.ProxyKind = kind;
  s.ProxyServer = Trim(server);
  s.ProxyUser = Trim(user);
  s.ProxyPassword = Trim(password);
  s.ProxyPort = port;
}

void THttpCore::SetServer(std::string_view host, std::string_view url, int32_t port, std::string_view user,
                          std::string_view password) {
  s.Host = Trim(host);
  s.URL = Trim(url);
  s.Username = Trim(user);
  s.Password = Trim(password);
  s.Port = port;
  DoInitObject();
}

bool THttpCore::Init() {
  ClearError();
  if (!DoInitObject()) {
    // Replaces the -1 and the text that DoInitObject has just left with code 1 and a text for the
    // user.
    SetError(1, "初始化通讯对象失败！");
    return false;
  }
  return true;
}

bool THttpCore::DoInitObject() {
  // The settings are applied to the handle at each request; here only the handles are
  // checked.
  ClearError();
  if (!easy_ || !multi_) {
    SetError(-1, "[TIdHttpObj.DoInitObject]libcurl handle missing");
    return false;
  }
  return true;
}

void THttpCore::SetTaskCoding(std::string_view acceptEncoding, std::string_view acceptEncryption,
                              std::string_view reqEncryption, std::string_view reqZip) {
  s.AcceptEncoding = std::string(acceptEncoding);
  s.AcceptEncryption = std::string(acceptEncryption);
  s.ReqEncryption = std::string(reqEncryption);
  s.ReqZip = std::string(reqZip);
}

// The limit is used twice: ApplyCommon takes it for connecting, Run for the longest pause in the
// data. It stays until one of these two calls changes it; TestConnection swaps it only for its own
// run.
void THttpCore::UseShortTimeout() { readTimeoutMs_ = 15000; }
void THttpCore::UseConfiguredTimeout() { readTimeoutMs_ = static_cast<long>(s.Timeout) * 1000; }

// Merges Name=Value lines into the list, matching names without regard to case: a new name is
// appended, a known one gets the new value, an empty value removes it, and headers the text does
// not mention stay. With A and B held, the lines "a=" and "C=x=y" remove A, keep B and add C with
// the value x=y, as the cut is at the first '='.
void THttpCore::SetCustomHeadersText(std::string_view text) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t eq = line.find('=');
    const std::string name = Trim(line.substr(0, eq));
    // A blank line, or one that starts with '=', ends the whole text; lines after it are not read.
    // The CRLF that CustomHeadersText puts after its last entry ends the loop this way.
    if (name.empty()) break;
    const std::string value = eq == std::string_view::npos ? std::string() : Trim(line.substr(eq + 1));
    auto it = std::find_if(s.CustomHeaders.begin(), s.CustomHeaders.end(),
                           [&](const auto& h) { return win::AsciiLower(h.first) == win::AsciiLower(name); });
    if (value.empty()) {
      if (it != s.CustomHeaders.end()) s.CustomHeaders.erase(it);
    } else if (it != s.CustomHeaders.end()) {
      it->second = value;
    } else {
      s.CustomHeaders.emplace_back(name, value);
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
}

std::string THttpCore::CustomHeadersText() const {
  std::string text;
  for (const auto& [name, value] : s.CustomHeaders) text += name + "=" + value + "\r\n";
  return text;
}

bool THttpCore::Connected() const { return connected_; }

// Joins work folder, optional sub-folder, prefix and file name, creating the folder but not the
// file. WriteExchange passes the sequence id as prefix and '.', kind and stamp as the name, so
// kind q gives the id, ".q" and 14 digits.
std::string THttpCore::MakeExchangePath(std::string_view folder, std::string_view fileName, std::string_view prefix) {
  std::string dir = !s.WorkFolder.empty() ? s.WorkFolder : env_.moduleFolder + "Send/";
  if (dir.back() != '/') dir += '/';
  if (!folder.empty()) dir.append(folder).append("/");
  EnsureFolder(dir);
  return dir + std::string(prefix) + std::string(fileName);
}

envelope::TWorkFiles THttpCore::WorkFiles() {
  envelope::TWorkFiles files;
  std::string base = !s.WorkFolder.empty() ? s.WorkFolder : env_.moduleFolder + "Send/";
  if (base.back() != '/') base += '/';
  files.requestFolder = base + "Request/";
  files.responseFolder = base + "Response/";
  EnsureFolder(files.requestFolder);
  EnsureFolder(files.responseFolder);
  files.newFileTag = env_.newFileTag;
  files.encrypt = env_.encryptFile;
  files.decrypt = env_.decryptFile;
  return files;
}

// Expects the GBK body as it is before EncodeBody turns it into the sent form, since that is what
// gets signed. Each call draws a new sequence id, so one request must use one result throughout.
// Absent payer or version callbacks leave their fields empty.
envelope::THeaderValues THttpCore::HeaderValues(std::string_view url, std::string_view gbkBody) {
  const envelope::TClientKeys keys{s.ClientId, s.SigningSecret, s.BodyKey, s.BasicKey};
  std::array<std::string, 4> payer;
  if (env_.payer) payer = env_.payer();
  envelope::THeaderValues v;
  v.sequenceId = envelope::NewSequenceId();
  v.date = envelope::RequestDate();
  // The signature covers v.date, so header and signature must carry the same text; a second
  // RequestDate call could give a different one.
  v.authorization = envelope::Sign(keys, url, gbkBody, v.date);
  v.djxh = payer[0];
  v.nsrsbh = payer[1];
  v.version = env_.subAppVersion ? env_.subAppVersion() : std::string();
  v.reqsource = s.ClientId;
  v.reqEncryption = s.ReqEncryption;
  v.reqZip = s.ReqZip;
  v.acceptEncoding = s.AcceptEncoding;
  v.acceptEncryption = s.AcceptEncryption;
  v.swjgdm = payer[2];
  v.mac = s.MachineId;
  v.ip = s.PublicAddress;
  v.bsryxx = envelope::BsryxxValue(keys, payer[3]);
  v.token = s.Token;
  return v;
}

// The log copy is an aid only: a failed write is logged and the request goes on. The text passes
// through MaskExchangeText first and lands in a file for the owner alone.
void THttpCore::WriteExchange(std::string_view folder, std::string_view seqId, char kind, std::string_view text) {
  if (!s.LogExchanges) return;
  const std::string file = MakeExchangePath(folder, std::string(1, '.') + kind + LocalStamp14(), seqId);
  if (!WritePrivateFile(file, envelope::MaskExchangeText(text))) LogError("[TIdHttpObj] cannot write " + file);
}

// Converts the caller's UTF-8 body to GBK, the form that is signed and encoded. Text without a GBK
// form stops the request with code 1 and the offset of the failure, and gbk is left unchanged.
bool THttpCore::PrepareBody(std::string_view utf8Body, std::string& gbk, const char* where) {
  win::ConvError error;
  std::optional<std::string> converted = win::Utf8ToGbk(utf8Body, &error);
  if (!converted) {
    SetError(1, std::string(where) + "请求报文无法转换为GBK编码，位置：" + std::to_string(error.offset));
    LogError(s.LastErrorText);
    return false;
  }
  gbk = std::move(*converted);
  return true;
}

void THttpCore::ApplyCommon(void* handle, std::string_view url) {
  CURL* easy = static_cast<CURL*>(handle);
  // Drops every option left from the previous request, such as NOBODY of a HEAD or pointers to a
  // finished transfer's buffers. Open connections and the DNS cache stay.
  curl_easy_reset(easy);
  const std::string u(url);
  curl_easy_setopt(easy, CURLOPT_URL, u.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Redirects stay on the scheme of the first request.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  const bool https = win::AsciiLower(u.substr(0, 8)) == "https://";
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, envelope::RequestUserAgent);
  // The certificate chain and host name are always verified; TLS 1.2 or later.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!s.RootCertFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, s.RootCertFile.c_str());
  if (!s.CertFile.empty()) curl_easy_setopt(easy, CURLOPT_SSLCERT, s.CertFile.c_str());
  if (!s.KeyFile.empty()) curl_easy_setopt(easy, CURLOPT_SSLKEY, s.KeyFile.c_str());
  // Password serves two uses: passphrase of the client key here, and the Basic login below when
  // Username is not blank.
  if (!s.Password.empty()) curl_easy_setopt(easy, CURLOPT_KEYPASSWD, s.Password.c_str());
  if (!Trim(s.Username).empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, s.Username.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, s.Password.c_str());
  }
  if (s.UseProxy && s.ProxyKind <= 2) {
    // ProxyKind is the index: 0 HTTP, 1 SOCKS4, 2 SOCKS5 with host names resolved by the proxy. A
    // higher kind takes the else branch and goes direct.
    static constexpr const char* kSchemes[] = {"http://", "socks4://", "socks5h://"};
    const std::string proxy = std::string(kSchemes[s.ProxyKind]) + s.ProxyServer + ":" + std::to_string(s.ProxyPort);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());  // libcurl copies the text
    if (!Trim(s.ProxyUser).empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, s.ProxyUser.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, s.ProxyPassword.c_str());
    }
  } else {
    // An empty proxy text also overrides proxies from environment variables such as http_proxy,
    // which libcurl would use if the option were left unset.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  }
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, readTimeoutMs_);
}

// Carries out one transfer and fills the result fields of t. The return value speaks of the
// transfer alone: a 404 that arrived whole is also true, so callers look at t.status or
// ClassifyTransfer as well.
bool THttpCore::Run(TTransfer& t) {
  CURL* easy = static_cast<CURL*>(easy_);
  CURLM* multi = static_cast<CURLM*>(multi_);
  ApplyCommon(easy, t.url);
  TSlist headers;
  for (const std::string& h : t.headers) headers.Add(h);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
  switch (t.method) {
    case TTransfer::TMethod::Post:
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      if (t.upload) {
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &OnUpload);
        curl_easy_setopt(easy, CURLOPT_READDATA, t.upload);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.uploadSize));
      } else {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
      }
      break;
    case TTransfer::TMethod::Get:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case TTransfer::TMethod::Head:
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      break;
  }
  if (!t.range.empty()) curl_easy_setopt(easy, CURLOPT_RANGE, t.range.c_str());
  t.answerTooLarge = false;
  TSink answerSink{&t.answer, t.answerLimit, &t.answerTooLarge};
  TBodySink bodySink{easy, &t.sink};
  if (t.sink) {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodySink);
  } else {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answerSink);
    // An answer that announces more than the limit fails before its body is read.
    if (t.answerLimit < static_cast<size_t>(INT64_MAX))
      curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.answerLimit));
  }
  if (t.progress) {
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t.progress);
  }
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
  std::string rawHeaders;
  bool headersTooLarge = false;
  // The header block is held in memory: the limit of a memory answer, else the configured one.
  TSink headerSink{&rawHeaders, t.sink ? s.MaxAnswerBytes : t.answerLimit, &headersTooLarge};
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnData);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &headerSink);

  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    t.code = CURLE_FAILED_INIT;
    return false;
  }
  t.lastActivity = Clock::now();
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (!running) break;
    // Waits at most 20 ms for socket activity, so pendingMessages and the idle check keep running
    // on a silent line.
    curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    if (env_.pendingMessages) env_.pendingMessages();
    curl_off_t up = 0, down = 0, connectTime = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    // A non-zero connect time is the sign that the connection stands; until then libcurl's connect
    // limit is the one in force and the idle check below stays off.
    if (connectTime > 0) t.connected = true;
    const auto now = Clock::now();
    if (up != t.lastUp || down != t.lastDown) {
      t.lastActivity = now;
      t.lastUp = up;
      t.lastDown = down;
    }
    // The limit is on silence, not on total time: a change of either byte count restarts it. With
    // 15000 ms and the last byte at second 2, the loop ends in the first round after second 17,
    // while a slow but steady download goes on.
    if (t.connected && now - t.lastActivity > std::chrono::milliseconds(readTimeoutMs_)) {
      t.readTimedOut = true;
      break;
    }
  }
  t.code = CURLE_OK;
  int left = 0;
  bool finished = false;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
      t.code = msg->data.result;
      finished = true;
    }
  }
  // A transfer cut off here has no DONE message, so the time-out code is put in by hand. One that
  // did finish keeps its own result.
  if (t.readTimedOut && !finished) t.code = CURLE_OPERATION_TIMEDOUT;
  // Three ways lead to this flag: the body outgrew the limit in OnData, the announced length did,
  // or the header block did. All leave an empty answer, so callers test answerTooLarge before the
  // curl code.
  if (!t.sink && (t.code == CURLE_FILESIZE_EXCEEDED || headersTooLarge)) t.answerTooLarge = true;
  if (t.answerTooLarge) std::string().swap(t.answer);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  t.status = status;
  long proxyError = 0;
  curl_easy_getinfo(easy, CURLINFO_PROXY_ERROR, &proxyError);
  t.proxyError = static_cast<int>(proxyError);
  curl_off_t connectTime = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
  if (connectTime > 0) t.connected = true;
  // A handle that is still attached cannot be added again, so it is taken out at the end of the
  // run.
  curl_multi_remove_handle(multi, easy);
  connected_ = false;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

  // The last answer's header block: status text, raw Set-Cookie value, range and dates.
  t.answerHeaders = ParseAnswerHeaders(rawHeaders);
  t.statusText = t.answerHeaders.statusText;
  t.setCookie = t.answerHeaders.setCookie;
  return t.code == CURLE_OK;
}

bool THttpCore::FailTooLarge() {
  const envelope::TCodingFailure failure = envelope::AnswerTooLargeFailure(s.MaxAnswerBytes);
  LogError(failure.logLine);
  SetError(failure.code, failure.text);
  return false;
}

// Order of work: convert to GBK, build and sign the headers, log the request, encode the body,
// send, decode, log the answer. response is filled only when all of it succeeded and is empty
// otherwise; keepCookie too takes effect only then.
bool THttpCore::PostByJson(std::string_view url, std::string_view body, std::string& response, bool keepCookie) {
  response.clear();
  try {
    ClearError();
    s.ResponseCode = 0;
    std::string gbk, coded;
    if (!PrepareBody(body, gbk, "[TIdHttpObj.PostByJson]")) return false;
    const envelope::THeaderValues v = HeaderValues(url, gbk);
    TTransfer t;
    t.url = std::string(url);
    // With no cookie held this is "Cookie:", which libcurl takes as leaving the header out and not
    // as sending it empty.
    t.headers.push_back("Cookie:" + s.Cookie);
    for (const auto& [name, value] : s.CustomHeaders) t.headers.push_back(name + ": " + value);
    for (const auto& [name, value] : envelope::JsonHeaders(v)) t.headers.push_back(name + ": " + value);
    t.headers.push_back("Content-Type: application/json");
    t.headers.push_back(std::string("Accept: ") + envelope::RequestAccept);
    // Switches off the Expect: 100-continue that libcurl may add to larger posts, which would cost
    // a wait before the body is sent.
    t.headers.push_back("Expect:");
    WriteExchange("Request", v.sequenceId, 'q', body);

    const envelope::TClientKeys keys{s.ClientId, s.SigningSecret, s.BodyKey, s.BasicKey};
    const envelope::TCodingWords words{s.AcceptEncoding, s.AcceptEncryption, s.ReqEncryption, s.ReqZip};
    const envelope::TWorkFiles files = WorkFiles();
    envelope::TCodingFailure failure;
    if (!envelope::EncodeBody(gbk, words, keys, files, coded, failure) || coded.empty()) {
      if (!failure.logLine.empty()) LogError(failure.logLine);
      if (failure.code != 0) SetError(failure.code, failure.text);
      return false;
    }
    t.body = coded;
    t.answerLimit = s.MaxAnswerBytes;
    Run(t);
    s.ResponseCode = static_cast<int32_t>(t.status);
    s.ResponseText = t.statusText;
    // Tested ahead of the transport kinds, because the stopped transfer also carries a curl error
    // and would be reported as a general failure.
    if (t.answerTooLarge) return FailTooLarge();
    const TTransportFailure kind = ClassifyTransfer(t.code, t.proxyError, t.connected, t.readTimedOut, t.status);
    if (kind != TTransportFailure::None) {
      // The log gets the most exact reason there is: libcurl's own message, else its standard
      // text, overridden by the idle time-out or the HTTP status line. The caller sees only the
      // fixed text of the failure kind.
      std::string detail = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(t.code);
      if (t.readTimedOut) detail = "read timed out";
      if (kind == TTransportFailure::Http401 || kind == TTransportFailure::HttpError)
        detail = "HTTP " + std::to_string(t.status) + " " + t.statusText;
      LogError(FormatPostFailure(t.status, detail));
      SetError(1, TransportFailureText(kind));
      return false;
    }
    std::string text;
    if (!envelope::DecodeAnswer(t.answer, words, keys, files, text, failure, s.MaxInflatedBytes)) {
      if (!failure.logLine.empty()) LogError(failure.logLine);
      SetError(failure.code, failure.text);
      return false;
    }
    WriteExchange("Response", v.sequenceId, 's', text);
    if (keepCookie) s.Cookie = t.setCookie;
    response = std::move(text);
    return true;
  } catch (const std::exception& e) {
    SetError(-1, std::string("[TIdHttpObj.DoInitConfig]") + e.what());
    LogError(s.LastErrorText);
    return false;
  }
}

// Shares signing, encoding and decoding with PostByJson, but rebuilds the url from its parts with
// the port spelled out and takes its headers from one text block. Custom headers and s.Cookie are
// not added, and the HTTP status is recorded without deciding the result.
bool THttpCore::PostByWinInet(std::string_view url, std::string_view body, std::string& response) {
  response.clear();
  try {
    const TUrlParts parts = SplitWinInetUrl(url);
    std::string gbk, coded;
    if (!PrepareBody(body, gbk, "[TIdHttpObj.PostByWinInet]")) return false;
    const envelope::THeaderValues v = HeaderValues(url, gbk);
    const std::string block = envelope::WinInetHeaderBlock(v, parts.host, parts.port);
    TTransfer t;
    t.url = std::string(parts.secure ? "https://" : "http://") + parts.host + ":" + std::to_string(parts.port) +
            parts.path;
    size_t pos = 0;
    while (pos <= block.size()) {
      size_t end = block.find("\r\n", pos);
      std::string line = block.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      // libcurl drops a header written "name: " with nothing after it; "name;" sends it empty.
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, ": ") == 0) line.replace(line.size() - 2, 2, ";");
      t.headers.push_back(std::move(line));
      if (end == std::string::npos) break;
      pos = end + 2;
    }
    t.headers.push_back("Expect:");

    const envelope::TClientKeys keys{s.ClientId, s.SigningSecret, s.BodyKey, s.BasicKey};
    const envelope::TCodingWords words{s.AcceptEncoding, s.AcceptEncryption, s.ReqEncryption, s.ReqZip};
    const envelope::TWorkFiles files = WorkFiles();
    envelope::TCodingFailure failure;
    if (!envelope::EncodeBody(gbk, words, keys, files, coded, failure) || coded.empty()) {
      if (!failure.logLine.empty()) LogError(failure.logLine);
      if (failure.code != 0) SetError(failure.code, failure.text);
      return false;
    }
    WriteExchange("Request", v.sequenceId, 'q', body);
    t.body = coded;
    t.answerLimit = s.MaxAnswerBytes;
    // Up to two send attempts; a read that fails after data came keeps that data.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // One TTransfer serves both attempts, so what the first left in these fields is cleared; Run
      // overwrites code, status and headers itself.
      t.answer.clear();
      t.errorBuffer[0] = '\0';
      t.readTimedOut = false;
      t.connected = false;
      Run(t);
      if (t.answerTooLarge) {
        s.ResponseCode = static_cast<int32_t>(t.status);
        s.ResponseText = t.statusText;
        return FailTooLarge();
      }
      // Leaves the loop on success or as soon as any answer bytes are held, so a broken read is
      // not sent again.
      if (t.code == CURLE_OK || !t.answer.empty()) break;
      SetError(1, "服务器连接异常，请检查网络配置，错误代码：" + std::to_string(static_cast<int>(t.code)));
    }
    s.ResponseCode = static_cast<int32_t>(t.status);
    s.ResponseText = t.statusText;
    if (t.code != CURLE_OK && !t.answer.empty())
      SetError(1, "读取响应报文失败，错误代码：" + std::to_string(static_cast<int>(t.code)));
    if (t.answer.empty()) return false;
    std::string text;
    if (!envelope::DecodeAnswer(t.answer, words, keys, files, text, failure, s.MaxInflatedBytes)) {
      if (!failure.logLine.empty()) LogError(failure.logLine);
      SetError(failure.code, failure.text);
      return false;
    }
    WriteExchange("Response", v.sequenceId, 's', text);
    response = std::move(text);
    return true;
  } catch (const std::exception& e) {
    SetError(-1, std::string("[TIdHttpObj.DoInitConfig]") + e.what());
    LogError(s.LastErrorText);
    return false;
  }
}

// ---- Plain and file posts ----
void THttpCore::DebugLog(std::string_view text) {
  if (env_.debugLog) env_.debugLog(text);
}

// Shared by the file and multipart posts. The extra headers follow the custom ones; drop names a
// custom header to leave out, so that a custom MultDepartment does not go out beside the one
// PostMultipart adds.
bool THttpCore::DoPost(std::string_view url, std::istream& source, bool keepCookie, std::ostream& response,
                       std::string_view contentType, const std::vector<std::pair<std::string, std::string>>& extra,
                       std::string_view drop) {
  try {
    ClearError();
    s.ResponseCode = 0;
    TTransfer t;
    t.method = TTransfer::TMethod::Post;
    t.url = std::string(url);
    t.headers.push_back("Cookie:" + s.Cookie);
    for (const auto& [name, value] : s.CustomHeaders) {
      if (!drop.empty() && win::AsciiLower(name) == win::AsciiLower(drop)) continue;
      t.headers.push_back(name + ": " + value);
    }
    for (const auto& [name, value] : extra) t.headers.push_back(name + ": " + value);
    // Without a type of its own the body goes without one.
    t.headers.push_back(contentType.empty() ? std::string("Content-Type:") : "Content-Type: " + std::string(contentType));
    t.headers.push_back("Expect:");
    // The stream may come straight from being written or read to its end: clear drops old flags,
    // the seek to the end measures it, and the seek back makes OnUpload start at byte 0. An empty
    // source is allowed and gives a body of 0 bytes.
    source.clear();
    source.seekg(0, std::ios::end);
    const std::streamoff size = source.tellg();
    source.seekg(0, std::ios::beg);
    if (size < 0 || !source) throw std::runtime_error("无法读取请求数据。");
    t.upload = &source;
    t.uploadSize = static_cast<int64_t>(size);
    t.sink = [&response](long status, std::string_view bytes) {
      if (status < 200 || status >= 300) return true;  // an error answer's body is not the answer
      response.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return static_cast<bool>(response);
    };
    DebugLog("TIdHttpObj.Post开始网络发送");
    DebugLog("连接服务器超时时间为：[" + std::to_string(readTimeoutMs_) + "]");
    Run(t);
    DebugLog("TIdHttpObj.Post结束网络发送");
    s.ResponseCode = static_cast<int32_t>(t.status);
    s.ResponseText = t.statusText;
    const TTransportFailure kind = ClassifyTransfer(t.code, t.proxyError, t.connected, t.readTimedOut, t.status);
    if (kind == TTransportFailure::None) {
      // Buffered bytes may fail only at the flush. The exception then ends as -1 in the handler
      // below, before the cookie is touched.
      response.flush();
      if (!response) throw std::runtime_error("写入响应数据失败。");
      if (keepCookie) s.Cookie = t.setCookie;
      return true;
    }
    const std::string status = std::to_string(t.status);
    std::string text;
    if (kind == TTransportFailure::ConnectTimeout)
      text = "通讯连接超时，Http错误码为[" + status + "]！";
    else if (kind == TTransportFailure::ConnectFailure)
      text = "网络连接中断，Http错误码为[" + status + "]！";
    else
      text = "数据通讯中断，Http错误码为[" + status + "]！";
    LogError("[TIdHttpObj.Post]" + text);
    SetError(1, text);
    return false;
  } catch (const std::exception& e) {
    SetError(-1, std::string("[TIdHttpObj.DoInitConfig]") + e.what());
    LogError(s.LastErrorText);
    return false;
  }
}

bool THttpCore::PostFile(std::string_view url, std::string_view requestFile, std::string_view responseFile,
                         bool keepCookie) {
  try {
    ClearError();
    s.ResponseCode = 0;
    const std::string request(requestFile), answer(responseFile);
    if (!FileExists(request)) {
      SetError(1, "请求文件[" + request + "]不存在，请检查！");
      return false;
    }
    // Gone before anything is sent, so a later failure cannot leave the answer of an earlier post
    // to be mistaken for this one.
    RemoveFile(answer);
    std::ifstream in(request, std::ios::binary);
    if (!in) throw std::runtime_error("无法打开文件[" + request + "]。");
    std::ofstream out(answer, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("无法创建文件[" + answer + "]。");
    const bool ok = DoPost(url, in, keepCookie, out);
    out.close();
    return ok;
  } catch (const std::exception& e) {
    SetError(-1, std::string("[TIdHttpObj.DoInitConfig]") + e.what());
    LogError(s.LastErrorText);
    return false;
  }
}

// Sends the file's bytes and puts the answer in their place. The answer first goes to a .~post
// file in the same folder, so rename can swap it in as one step, and a failed post leaves the
// request file as it was.
bool THttpCore::PostFileOnURL(std::string_view fileName, bool keepCookie) {
  const std::string file(fileName);
  const std::string part = file + ".~post";
  try {
    ClearError();
    s.ResponseCode = 0;
    if (!FileExists(file)) {
      SetError(1, "请求文件[" + file + "]不存在，请检查！");
      return false;
    }
    std::string bytes;
    {
      std::ifstream in(file, std::ios::binary);
      if (!in) throw std::runtime_error("无法打开文件[" + file + "]。");
      std::ostringstream whole;
      whole << in.rdbuf();
      bytes = std::move(whole).str();
    }
    std::stringstream request(std::move(bytes), std::ios::in | std::ios::binary);
    bool ok = false;
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("无法创建文件[" + part + "]。");
      ok = DoPost(s.URL, request, keepCookie, out);
      out.close();
      if (ok && !out) throw std::runtime_error("写入文件[" + part + "]失败。");
    }
    // The answer replaces the request only when it came whole.
    if (ok && std::rename(part.c_str(), file.c_str()) != 0)
      throw std::runtime_error("无法替换文件[" + file + "]：" + std::strerror(errno));
    // After a successful rename nothing is left under this name; otherwise this removes the
    // partial answer.
    RemoveFile(part);
    return ok;
  } catch (const std::exception& e) {
    RemoveFile(part);
    SetError(-1, std::string("[TIdHttpObj.DoInitConfig]") + e.what());
    LogError(s.LastErrorText);
    return false;
  }
}

bool THttpCore::PostMultipart(std::string_view url, IMultiPartFormDataEncoder& encoder, IHttpResponse* response,
                            bool keepCookie) {
  std::string requestFile, responseFile;
  try {
    ClearError();
    DebugLog("TIdHttpObj.Post");
    // A sequence id that was sent already is replaced by a new serial.
    if (s.NextSequenceId == s.LastSequenceId) {
      if (!env_.newSerial) throw std::runtime_error("no serial source");
      s.NextSequenceId = env_.newSerial();
    }
    // Set before sending, so a failed post uses its id up too: with 7 sent, the next call finds 7
    // equal to 7 and draws a new serial unless the caller has set another id.
    s.LastSequenceId = s.NextSequenceId;
    std::vector<std::pair<std::string, std::string>> extra{{"sequenceid", s.NextSequenceId}};
    if (encoder.ValueByName("ACTION_CODE") == "6012" && env_.configValue) {
      const std::string department = env_.configValue("MultDepartment");
      if (!department.empty()) extra.emplace_back("MultDepartment", department);
    }
    const std::string stamp = LocalStamp14();
    requestFile = MakeExchangePath("Requset", ".q" + stamp, "");
    responseFile = MakeExchangePath("Response", ".s" + stamp, "");
    // Creates both files with owner-only access before the streams below open them; reopening with
    // trunc empties a file but keeps its mode.
    if (!WritePrivateFile(requestFile, "")) throw std::runtime_error("无法创建文件[" + requestFile + "]。");
    if (!WritePrivateFile(responseFile, "")) throw std::runtime_error("无法创建文件[" + responseFile + "]。");
    bool ok = false;
    {
      // Opened for reading and writing, as the encoder writes the form and DoPost then rewinds and
      // reads the same stream. The block ends before the answer's size is taken, so the answer
      // stream is flushed and closed by then.
      std::fstream request(requestFile, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
      if (!request) throw std::runtime_error("无法打开文件[" + requestFile + "]。");
      encoder.WriteToStream(request);
      std::string contentType;
      encoder.GetContentType(contentType);
      std::ofstream answer(responseFile, std::ios::binary | std::ios::trunc);
      if (!answer) throw std::runtime_error("无法打开文件[" + responseFile + "]。");
      ok = DoPost(url, request, keepCookie, answer, contentType, extra, "MultDepartment");
    }
    // DoPost drops the body of an error answer, which leaves the file empty and the response
    // object untouched.
    if (response && FileSizeOf(responseFile) > 0) response->LoadRawFromFile(responseFile);
    if (s.DeleteTempFiles) {
      RemoveFile(requestFile);
      RemoveFile(responseFile);
    }
    return ok;
  } catch (const std::exception& e) {
    if (s.DeleteTempFiles) {
      RemoveFile(requestFile);
      RemoveFile(responseFile);
    }
    s.LastErrorCode = -1;
    s.LastErrorText = std::string("[TIdHttpObj.Post]") + e.what();
    LogError(s.LastErrorText);
    return false;
  }
}

// ---- Downloads ----
void THttpCore::Report(int32_t step, int64_t total, int64_t position) {
  // The callback's counters are 32 bits wide: a total of 3 GiB is reported as 2147483647, and so
  // is a position past that point. The download itself counts in 64 bits.
  auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  s.WorkTotal = clamp32(total);
  s.WorkCount = clamp32(position);
  if (onWork) onWork(step, s.WorkTotal, s.WorkCount);
}

// A transfer of Get that failed after its status line, or answered 300 or more.
void THttpCore::FailGet(std::string_view url, TTransfer& t, int fd) {
  std::string message = t.code != CURLE_OK ? std::string(t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(t.code))
                                           : "HTTP " + std::to_string(t.status) + " " + t.statusText;
  if (t.readTimedOut) message = "read timed out";
  const std::string line = "[TIdHttpObj.Get:" + std::string(url) + "]" + message;
  LogError(line);
  DebugLog(line);
  long status = t.status;
  std::string text = t.statusText;
  if ((status == 301 || status == 302 || status == 307) && !t.answerHeaders.location.empty()) {
    // An answer that was not followed: its Location goes into the target.
    TTransfer r;
    r.method = TTransfer::TMethod::Get;
    r.url = ResolveLocation(t.url, t.answerHeaders.location);
    r.headers.push_back("Cache-Control: no-cache");
    if (::ftruncate(fd, 0) != 0) throw std::runtime_error(std::string("无法写入下载文件：") + std::strerror(errno));
    r.sink = [fd](long st, std::string_view bytes) { return st < 200 || st >= 300 || WriteAll(fd, bytes); };
    Run(r);
    status = r.status;
    text = r.statusText;
  }
  s.ResponseCode = static_cast<int32_t>(status);
  s.ResponseText = text;
  long code = status;
  if (code == 200 || code == 206) code = 404;
  if (code == 404 && text.find("Not Found") != std::string::npos)
    SetError(404, "升级网络路径URL下升级包文件不存在，请与服务商联系。");
  else
    SetError(static_cast<int32_t>(code), kGetFailedText);
}

// Fetches the rest of the file in byte ranges and appends them to fd. Ranges are gathered in
// buffer, and a broken one is cut off before writing, so that the file ends where a complete range
// ended and a later resume can start from its size.
bool THttpCore::ResumeChunks(std::string_view url, int fd, const std::string& companion, int64_t total,
                             int64_t offset) {
  const std::string file = s.CurrentFile;
  int64_t remaining = total - offset;
  std::string buffer;  // ranges not yet written
  auto flush = [&] {
    if (!WriteAll(fd, buffer)) throw std::runtime_error(std::string("无法写入下载文件：") + std::strerror(errno));
    buffer.clear();
  };
  // An answer that is neither the asked range nor the whole file.
  auto refuse = [&](const TTransfer& t) {
    const std::string line = "[TIdHttpObj.Get:" + std::string(url) + "]HTTP " + std::to_string(t.status) + " " +
                             t.statusText + " (range " + t.range + ")";
    LogError(line);
    DebugLog(line);
    SetError(static_cast<int32_t>(t.status), kGetFailedText);
    RemoveFile(file);
    RemoveFile(companion);
  };
  Report(0, total, 0);
  s.InDownloadLoop = true;
  bool ok = true, deleted = false;
  int chunks = 0;
  try {
    while (!s.AbortRequested && remaining > 0) {
      const int64_t from = offset;
      int64_t to = 0;
      // Range ends are inclusive, so a step covers rangeBytes_ + 1 bytes. For 100000 bytes from
      // offset 0 with 32768, the requests are 0-32768, 32769-65537, 65538-98306 and 98307-100000.
      // The last names a position past the final byte 99999, and HTTP has the server cut such a
      // range to the file's end.
      if (rangeBytes_ < remaining) {
        to = offset + rangeBytes_;
        offset += rangeBytes_ + 1;
        remaining -= rangeBytes_ + 1;
      } else {
        to = offset + remaining;
        remaining = 0;
      }
      TTransfer t;
      t.method = TTransfer::TMethod::Get;
      t.url = std::string(url);
      t.range = std::to_string(from) + "-" + std::to_string(to);
      t.headers.push_back("Cache-Control: no-cache");
      for (const auto& [name, value] : s.CustomHeaders) t.headers.push_back(name + ": " + value);
      const size_t mark = buffer.size();
      const int64_t asked = to - from + 1;
      int64_t got = 0;
      bool overflow = false, rewritten = false;
      t.sink = [&](long status, std::string_view bytes) {
        if (status == 206) {
          // More bytes than asked would shift the rest of the file, so the transfer is stopped;
          // the overflow flag then sends the answer to refuse.
          if (got + static_cast<int64_t>(bytes.size()) > asked) {
            overflow = true;
            return false;
          }
          got += static_cast<int64_t>(bytes.size());
          buffer.append(bytes);
          return true;
        }
        if (status == 200) {
          // The whole file: the target holds this body alone.
          if (!rewritten) {
            rewritten = true;
            // The full body contains the earlier ranges, so the buffered ones are thrown away and
            // the file is emptied. fd was opened with O_APPEND, so writing goes on at the new end,
            // 0.
            buffer.clear();
            if (::ftruncate(fd, 0) != 0) return false;
          }
          return WriteAll(fd, bytes);
        }
        return true;
      };
      Run(t);
      s.ResponseCode = static_cast<int32_t>(t.status);
      s.ResponseText = t.statusText;
      const TAnswerHeaders& h = t.answerHeaders;
      // No status line at all means a network failure. The finished ranges are still written, so
      // the next resume goes on after them.
      if (t.status == 0 && t.code != CURLE_OK) {
        buffer.resize(mark);
        flush();
        SetError(1, t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(t.code));
        const std::string line = "[TIdHttpObj.Get:" + std::string(url) + "]" + s.LastErrorText;
        LogError(line);
        DebugLog(line);
        ok = false;
        break;
      }
      if (t.status == 206 && !overflow) {
        if (t.code != CURLE_OK) {
          buffer.resize(mark);
          flush();
          FailGet(url, t, fd);
          ok = false;
          break;
        }
        // The answer has to start where asked, carry as many bytes as its Content-Range says and
        // end where asked. Only the last range may end earlier: 98307-99999 against an asked
        // 98307-100000, 1693 bytes. Anything else could leave a gap or an overlap, so refuse
        // deletes target and companion.
        const bool fits = h.rangeFirst == from && got == h.rangeLast - h.rangeFirst + 1 &&
                          (h.rangeLast == to || (remaining == 0 && h.rangeLast < to));
        if (!fits) {
          buffer.resize(mark);
          refuse(t);
          ok = false;
          deleted = true;
          break;
        }
      } else if (t.status == 200) {
        if (t.code != CURLE_OK) {
          FailGet(url, t, fd);
          ok = false;
          break;
        }
        // The body was the whole file and the sink has written it, so no further range is needed.
        // Leaving the loop here skips the working report.
        remaining = 0;
        break;
      } else if (t.status >= 300) {
        buffer.resize(mark);
        flush();
        FailGet(url, t, fd);
        ok = false;
        break;
      } else {
        buffer.resize(mark);
        refuse(t);
        ok = false;
        deleted = true;
        break;
      }
      // Writing at every sixth range bounds the memory: at the default size 6 x 32769 = 196614
      // bytes are held at most. The flush after the loop writes the rest.
      if (++chunks % 6 == 0) flush();
      // Abort is accepted only while this flag is set, that is from inside the callback of this
      // report. It is cleared on the exception path too, or it would stay set after the download.
      inWorkingReport_ = true;
      try {
        Report(1, total, total - remaining);
      } catch (...) {
        inWorkingReport_ = false;
        throw;
      }
      inWorkingReport_ = false;
    }
    // Files that refuse or Abort removed get no more data. An abort that keeps the file does write
    // the buffered ranges, so they count for the next resume.
    const bool dropped = deleted || (s.AbortRequested && abortDelete_);
    if (!dropped) flush();
  } catch (...) {
    s.InDownloadLoop = false;
    throw;
  }
  s.InDownloadLoop = false;
  // Sent on each way out of the loop that is not an exception, so the callback gets its closing
  // step after failures and aborts as well.
  Report(2, total, total - remaining);
  if (s.AbortRequested) {
    if (abortDelete_) {
      RemoveFile(file);
      RemoveFile(companion);
    }
    SetError(1, "下载已被中断。");
    return false;
  }
  if (!ok) return false;
  // Status 2 marks the download complete. The companion then goes at once, unless the size differs
  // from the expected total, as it may after a 200 with another body.
  WriteIniText(companion, DownloadInfoSection, "Status", "2");
  if (FileSizeOf(file) == total) RemoveFile(companion);
  return true;
}

bool THttpCore::Get(std::string_view url, std::string_view fileName) {
  // Copies, since GetOnURL passes a view of s.URL, which a progress callback could change during
  // the download.
  const std::string u(url), file(fileName);
  int fd = -1;
  try {
    ClearError();
    s.ResponseCode = 0;
    const std::string companion = ChangeFileExt(file, ".cfg");
    bool resuming = false;
    int64_t total = 0, offset = 0;
    if (s.Resume) {
      // The HEAD answer gives the length and date to compare with the companion. If it fails, the
      // download goes on: resuming stays false and one plain GET replaces the target.
      TTransfer head;
      head.method = TTransfer::TMethod::Head;
      head.url = u;
      head.headers.push_back("Cache-Control: no-cache");
      for (const auto& [name, value] : s.CustomHeaders) head.headers.push_back(name + ": " + value);
      head.answerLimit = s.MaxAnswerBytes;
      const bool headOk = Run(head) && head.status >= 200 && head.status < 300;
      if (headOk) {
        const std::string lastMod = HttpDateToLocalText(head.answerHeaders.lastModified);
        const int64_t length = std::max<int64_t>(head.answerHeaders.contentLength, 0);
        std::string savedMod, status;
        // Without a companion, or with nothing to resume, the download starts from this answer.
        auto startAnew = [&] {
          // Takes the server's present length and date as the new expectations and records them,
          // so that a download broken off later can be checked against them.
          total = length;
          savedMod = lastMod;
          status = "0";
          WriteIniText(companion, DownloadInfoSection, "FileSize", std::to_string(total));
          WriteIniText(companion, DownloadInfoSection, "LastModTime", savedMod);
          WriteIniText(companion, DownloadInfoSection, "Status", status);
        };
        const int64_t size = FileSizeOf(file);
        if (size >= 0 && FileExists(companion)) {
          total = ToInt64(ReadIniText(companion, DownloadInfoSection, "FileSize", "0"));
          savedMod = ReadIniText(companion, DownloadInfoSection, "LastModTime", kZeroDateText);
          status = ReadIniText(companion, DownloadInfoSection, "Status", "0");
        } else {
          startAnew();
        }
        if (size >= 0) {
          bool drop = true;
          // With a recorded size of 1000 and an equal date, a target of 400 bytes stays and goes
          // on at 400, one of 1000 with status 2 returns as complete without a GET, and one of
          // 1000 with another status or of 1200 is dropped. A changed date, an empty target or a
          // total of 0 drops it too.
          if (size != 0 && total != 0) {
            if (savedMod != lastMod) {
              drop = true;
            } else if (size == total) {
              if (status == "2") {
                s.ResponseCode = static_cast<int32_t>(head.status);
                s.ResponseText = head.statusText;
                return true;  // already complete
              }
              drop = true;
            } else {
              drop = size > total;  // a shorter target stays for resuming
            }
          }
          if (drop) {
            RemoveFile(file);
            RemoveFile(companion);
            startAnew();
          }
        }
        // Measured again, because the target may just have been removed; the offset is then 0.
        offset = std::max<int64_t>(FileSizeOf(file), 0);
        if (total > 0) {
          resuming = true;
        } else {
          RemoveFile(companion);  // nothing known to resume by: one GET
        }
      }
    }
    // With Resume off, a failed HEAD or no known length, one GET writes the file from scratch. The
    // old bytes have to go first, as the file is opened for appending.
    if (!resuming) {
      RemoveFile(file);
      if (s.Resume) RemoveFile(companion);
    }
    // O_APPEND makes each write land at the current end: after the kept bytes when resuming, and
    // at 0 after ftruncate(fd, 0), where a plain descriptor would write at its old offset and
    // leave a hole of zeros.
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("无法打开文件[" + file + "]：" + std::strerror(errno));
    s.CurrentFile = file;
    // Cleared before each transfer, or an abort of the previous download would end this one's loop
    // at once.
    s.AbortRequested = false;
    abortDelete_ = false;
    bool ok = false;
    if (resuming) {
      // Status 1 stands while ranges are being fetched. If the run breaks off it stays, and a
      // later Get does not take the file for complete.
      WriteIniText(companion, DownloadInfoSection, "Status", "1");
      ok = ResumeChunks(u, fd, companion, total, offset);
    } else {
      TTransfer t;
      t.method = TTransfer::TMethod::Get;
      t.url = u;
      t.headers.push_back("Cache-Control: no-cache");
      for (const auto& [name, value] : s.CustomHeaders) t.headers.push_back(name + ": " + value);
      int64_t written = 0;
      t.sink = [fd, &written](long status, std::string_view bytes) {
        if (status < 200 || status >= 300) return true;  // an error answer's body is not the file
        written += static_cast<int64_t>(bytes.size());
        return WriteAll(fd, bytes);
      };
      bool begun = false;
      int64_t seenTotal = 0, last = 0;
      if (onWork) {
        t.progress = [&](int64_t expected, int64_t now) {
          // The start report waits until a length is known or bytes arrive, and working reports
          // are sent only when the count moved, because libcurl also calls this while nothing
          // happens.
          if (!begun && (expected > 0 || now > 0)) {
            begun = true;
            seenTotal = expected;
            Report(0, expected, 0);
          }
          if (begun && now != last) {
            last = now;
            seenTotal = std::max(expected, seenTotal);
            Report(1, seenTotal, now);
          }
        };
      }
      Run(t);
      if (onWork) {
        // An empty answer may end without a progress call that counts, so the start report is made
        // here and the callback still sees step 0 before step 2.
        if (!begun) Report(0, std::max<int64_t>(t.answerHeaders.contentLength, 0), 0);
        Report(2, seenTotal, std::max(last, written));
      }
      s.ResponseCode = static_cast<int32_t>(t.status);
      s.ResponseText = t.statusText;
      if (t.code == CURLE_OK && t.status >= 200 && t.status < 300) {
        ok = true;
      } else if (t.status == 0) {
        SetError(1, t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(t.code));
        const std::string line = "[TIdHttpObj.Get:" + u + "]" + s.LastErrorText;
        LogError(line);
        DebugLog(line);
      } else {
        FailGet(u, t, fd);
      }
    }
    ::close(fd);
    fd = -1;
    // 416 means the asked range lies outside the server's file, so the partial file does not match
    // it. This replaces the error FailGet set, and both files go so that the next Get starts over.
    if (s.ResponseCode == 416) {
      SetError(416, "下载文件临时文件被破坏，请重新下载。");
      RemoveFile(file);
      RemoveFile(companion);
      return false;
    }
    return ok;
  } catch (const std::exception& e) {
    // fd is -1 once closed, which keeps this from closing a number that has been given out again
    // meanwhile.
    if (fd >= 0) ::close(fd);
    s.InDownloadLoop = false;
    SetError(-1, std::string("[TIdHttpObj.Get]") + e.what());
    LogError(s.LastErrorText);
    return false;
  }
}

// Tests by downloading the url to a work file, with a 15000 ms limit for this one call. Only
// status 200 passes, so another 2xx, which Get accepts, is a failed test.
bool THttpCore::TestConnection(std::string_view url) {
  try {
    ClearError();
    if (Trim(url).empty()) {
      SetError(1, "URL为空！");
      return false;
    }
    const std::string file = MakeExchangePath("", ".~tmp", "");
    const long saved = readTimeoutMs_;
    readTimeoutMs_ = 15000;
    DebugLog("TIdHttpObj.TestConnection开始测试网络连接");
    const bool ok = Get(url, file);
    // Get catches std::exception itself and answers false, so the caller's limit is put back after
    // such a failure too.
    readTimeoutMs_ = saved;
    DebugLog("TIdHttpObj.TestConnection结束测试网络连接");
    return ok && s.ResponseCode == 200;
  } catch (const std::exception& e) {
    SetError(-1, std::string("[TIdHttpObj.Get]") + e.what());
    LogError(s.LastErrorText);
    return false;
  }
}

void THttpCore::Abort(bool deleteFile) {
  // Refused without Resume because only the loop in ResumeChunks looks at AbortRequested, once
  // before each range; a plain GET has no such point.
  if (!s.Resume) throw std::runtime_error("当前不知道断点续传的中断功能。");
  if (!s.InDownloadLoop || !inWorkingReport_)
    throw std::runtime_error("只能在THttpWorkNotify事件函数中，且AWorkStep为hwsWorking时才可以使用中断功能。");
  s.AbortRequested = true;
  if (deleteFile) {
    abortDelete_ = true;
    // Unlinks the target while its descriptor is still open: the name vanishes at once, the data
    // when Get closes it. ResumeChunks sees abortDelete_ and writes nothing more.
    RemoveFile(s.CurrentFile);
    RemoveFile(ChangeFileExt(s.CurrentFile, ".cfg"));
  }
}

}  // namespace baseservice
