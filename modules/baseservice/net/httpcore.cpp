// The HTTP client's settings and the signed JSON transports over libcurl (see
// baseservice/httpcore.h).
#include "baseservice/httpcore.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <optional>
#include <ctime>
#include <filesystem>
#include <thread>

#include "win/text.h"

namespace baseservice {
namespace {

using Clock = std::chrono::steady_clock;

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string LocalStamp14() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

// Files of one exchange: created for the owner only.
bool WritePrivateFile(const std::string& file, std::string_view bytes) {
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

const bool g_curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

}  // namespace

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

TTransportFailure ClassifyTransfer(int curlCode, int proxyError, bool connected, bool readTimedOut, long status) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
      if (status == 401) return TTransportFailure::Http401;
      if (status >= 400) return TTransportFailure::HttpError;
      return TTransportFailure::None;
    case CURLE_GOT_NOTHING:
      return TTransportFailure::ClosedInOrder;
    case CURLE_OPERATION_TIMEDOUT:
      return connected || readTimedOut ? TTransportFailure::ReadTimeout : TTransportFailure::ConnectTimeout;
    case CURLE_ABORTED_BY_CALLBACK:
      if (readTimedOut) return connected ? TTransportFailure::ReadTimeout : TTransportFailure::ConnectTimeout;
      return TTransportFailure::Other;
    case CURLE_COULDNT_CONNECT:
      return TTransportFailure::ConnectFailure;
    case CURLE_PROXY:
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
  std::string url;
  std::vector<std::string> headers;
  std::string_view body;
  // Results.
  CURLcode code = CURLE_OK;
  int proxyError = 0;
  long status = 0;
  bool connected = false;
  bool readTimedOut = false;
  std::string answer;
  size_t answerLimit = SIZE_MAX;
  bool answerTooLarge = false;  // the transfer stopped at answerLimit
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
  if (n > sink->limit - std::min(sink->limit, sink->text->size())) {
    // Nothing of an answer beyond the limit is kept; the transfer stops here.
    *sink->over = true;
    std::string().swap(*sink->text);
    return 0;
  }
  try {
    sink->text->append(data, n);
  } catch (...) {
    return 0;
  }
  return n;
}

}  // namespace

THttpCore::THttpCore(THttpEnvironment environment) : env_(std::move(environment)) {
  if (!g_curlReady) throw std::runtime_error("libcurl could not be initialised");
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (!easy_ || !multi_) {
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

void THttpCore::UseShortTimeout() { readTimeoutMs_ = 15000; }
void THttpCore::UseConfiguredTimeout() { readTimeoutMs_ = static_cast<long>(s.Timeout) * 1000; }

void THttpCore::SetCustomHeadersText(std::string_view text) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t eq = line.find('=');
    const std::string name = Trim(line.substr(0, eq));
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

std::string THttpCore::MakeExchangePath(std::string_view folder, std::string_view fileName, std::string_view prefix) {
  std::string dir = !s.WorkFolder.empty() ? s.WorkFolder : env_.moduleFolder + "Send/";
  if (dir.back() != '/') dir += '/';
  dir.append(folder).append("/");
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

envelope::THeaderValues THttpCore::HeaderValues(std::string_view url, std::string_view gbkBody) {
  const envelope::TClientKeys keys{s.ClientId, s.SigningSecret, s.BodyKey, s.BasicKey};
  std::array<std::string, 4> payer;
  if (env_.payer) payer = env_.payer();
  envelope::THeaderValues v;
  v.sequenceId = envelope::NewSequenceId();
  v.date = envelope::RequestDate();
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

void THttpCore::WriteExchange(std::string_view folder, std::string_view seqId, char kind, std::string_view text) {
  if (!s.LogExchanges) return;
  const std::string file = MakeExchangePath(folder, std::string(1, '.') + kind + LocalStamp14(), seqId);
  if (!WritePrivateFile(file, envelope::MaskExchangeText(text))) LogError("[TIdHttpObj] cannot write " + file);
}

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
  if (!s.Password.empty()) curl_easy_setopt(easy, CURLOPT_KEYPASSWD, s.Password.c_str());
  if (!Trim(s.Username).empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, s.Username.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, s.Password.c_str());
  }
  if (s.UseProxy && s.ProxyKind <= 2) {
    static constexpr const char* kSchemes[] = {"http://", "socks4://", "socks5h://"};
    const std::string proxy = std::string(kSchemes[s.ProxyKind]) + s.ProxyServer + ":" + std::to_string(s.ProxyPort);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());  // libcurl copies the text
    if (!Trim(s.ProxyUser).empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, s.ProxyUser.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, s.ProxyPassword.c_str());
    }
  } else {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  }
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, readTimeoutMs_);
}

bool THttpCore::Run(TTransfer& t) {
  CURL* easy = static_cast<CURL*>(easy_);
  CURLM* multi = static_cast<CURLM*>(multi_);
  ApplyCommon(easy, t.url);
  TSlist headers;
  for (const std::string& h : t.headers) headers.Add(h);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
  t.answerTooLarge = false;
  TSink answerSink{&t.answer, t.answerLimit, &t.answerTooLarge};
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answerSink);
  // An answer that announces more than the limit fails before its body is read.
  if (t.answerLimit < static_cast<size_t>(INT64_MAX))
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.answerLimit));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
  std::string rawHeaders;
  bool headersTooLarge = false;
  TSink headerSink{&rawHeaders, t.answerLimit, &headersTooLarge};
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
    curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    if (env_.pendingMessages) env_.pendingMessages();
    curl_off_t up = 0, down = 0, connectTime = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    if (connectTime > 0) t.connected = true;
    const auto now = Clock::now();
    if (up != t.lastUp || down != t.lastDown) {
      t.lastActivity = now;
      t.lastUp = up;
      t.lastDown = down;
    }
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
  if (t.readTimedOut && !finished) t.code = CURLE_OPERATION_TIMEDOUT;
  if (t.code == CURLE_FILESIZE_EXCEEDED || headersTooLarge) t.answerTooLarge = true;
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
  curl_multi_remove_handle(multi, easy);
  connected_ = false;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

  // The last answer's header block: status text and raw Set-Cookie value.
  size_t pos = 0;
  while (pos < rawHeaders.size()) {
    size_t end = rawHeaders.find("\r\n", pos);
    if (end == std::string::npos) end = rawHeaders.size();
    std::string_view line(rawHeaders.data() + pos, end - pos);
    if (line.rfind("HTTP/", 0) == 0) {
      const size_t sp1 = line.find(' ');
      const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      t.statusText = sp2 == std::string_view::npos ? std::string() : std::string(line.substr(sp2 + 1));
      t.setCookie.clear();
    } else if (line.size() > 11 && win::AsciiLower(line.substr(0, 11)) == "set-cookie:") {
      t.setCookie = Trim(line.substr(11));
    }
    pos = end + 2;
  }
  return t.code == CURLE_OK;
}

bool THttpCore::FailTooLarge() {
  const envelope::TCodingFailure failure = envelope::AnswerTooLargeFailure(s.MaxAnswerBytes);
  LogError(failure.logLine);
  SetError(failure.code, failure.text);
  return false;
}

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
    t.headers.push_back("Cookie:" + s.Cookie);
    for (const auto& [name, value] : s.CustomHeaders) t.headers.push_back(name + ": " + value);
    for (const auto& [name, value] : envelope::JsonHeaders(v)) t.headers.push_back(name + ": " + value);
    t.headers.push_back("Content-Type: application/json");
    t.headers.push_back(std::string("Accept: ") + envelope::RequestAccept);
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
    if (t.answerTooLarge) return FailTooLarge();
    const TTransportFailure kind = ClassifyTransfer(t.code, t.proxyError, t.connected, t.readTimedOut, t.status);
    if (kind != TTransportFailure::None) {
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

}  // namespace baseservice
