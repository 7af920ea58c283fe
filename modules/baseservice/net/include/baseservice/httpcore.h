#pragma once
// The HTTP client's settings and its transfers over libcurl: the two signed JSON
// transports, plain and file posts, downloads that resume with a ".cfg" companion file and
// the connection test. THttpCore is the working part of the published client (TIdHttpObj):
// it owns one easy handle, runs each transfer (POST, GET, HEAD, a byte range; into memory,
// a file or a stream) on curl multi in 20 ms slices (dispatching the platform layer's
// pending messages between them) and maps transport results onto the client's error texts.
// No Qt.
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/envelope.h"
#include "baseservice/multipart.h"

namespace baseservice {

// The settings block of the client (texts UTF-8).
struct THttpSettings {
  std::string ClientId, SigningSecret, BodyKey, BasicKey;
  std::string Cookie;
  int32_t LastErrorCode = 0;
  std::string LastErrorText;
  int32_t WorkTotal = 0, WorkCount = 0;
  bool VerifyFailIfNoPeerCert = false, UseProxy = false, VerifyPeer = false, UseSSL = false,
       VerifyClientOnce = false;
  int32_t Port = 80, ProxyPort = 8080, Timeout = 120, VerifyDepth = 2;
  std::string ResponseText;
  uint8_t ProxyKind = 0;
  int32_t ReservedValue = 0;
  uint8_t SSLMethod = 0;  // kept for its getter; every value negotiates TLS 1.2 or later
  std::string Password, Host, CertFile, ProxyUser, WorkFolder, URL, ReservedText, Username, ProxyServer,
      RootCertFile, KeyFile, ProxyPassword;
  int32_t ResponseCode = 0;
  bool DeleteTempFiles = true, Resume = false;
  std::string CurrentFile;
  bool AbortRequested = false, InDownloadLoop = false;
  std::string NextSequenceId, LastSequenceId;
  std::string AcceptEncoding, AcceptEncryption, ReqEncryption, ReqZip;
  std::string PublicAddress, MachineId;
  bool LogExchanges = true;
  std::string Token;
  // The answer held in memory: at most MaxAnswerBytes received, MaxInflatedBytes inflated.
  size_t MaxAnswerBytes = envelope::DefaultMaxAnswerBytes;
  size_t MaxInflatedBytes = envelope::DefaultMaxInflatedBytes;
  // name=value lines set through the custom-header slot.
  std::vector<std::pair<std::string, std::string>> CustomHeaders;
};

// What the client takes from its surroundings.
struct THttpEnvironment {
  std::string moduleFolder;  // ends in "/"
  std::function<std::string()> subAppVersion;  // asked at each exchange
  // The payer record's DJXH, KJYWRBM (taxpayer number), ZGSWJG and BSRXM.
  std::function<std::array<std::string, 4>()> payer;
  std::function<std::string()> newFileTag;
  envelope::TFileCipher encryptFile, decryptFile;
  std::function<void(std::string_view)> errorLog;  // the error log (never a secret)
  std::function<void()> pendingMessages;            // run between 20 ms waits
  std::function<void(std::string_view)> debugLog;   // the debug trace (never a secret)
  std::function<std::string()> newSerial;           // a new serial (the multipart post's sequence id)
  std::function<std::string(std::string_view)> configValue;  // the service configuration's value ("" when unset)
};

// What the header block of an answer says; with several answers (redirects, "100
// Continue") the last one's. Missing numbers are -1.
struct TAnswerHeaders {
  long status = 0;
  std::string statusText;
  std::string setCookie;      // the raw value of the last "Set-Cookie"
  std::string location;
  std::string lastModified;   // the text as sent
  int64_t contentLength = -1;
  int64_t rangeFirst = -1, rangeLast = -1, rangeTotal = -1;  // "Content-Range: bytes a-b/n" ("*" → -1)
};
TAnswerHeaders ParseAnswerHeaders(std::string_view block);

// The local time of an HTTP date as "yyyy-mm-dd hh:nn:ss"; the platform's date-time 0
// ("1899-12-30 00:00:00") for an empty or unreadable text.
std::string HttpDateToLocalText(std::string_view httpDate);
// The file name with its extension replaced ("a/b.zip" → "a/b.cfg"; one without gets it).
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);

// The local time as "yyyymmddhhnnss".
std::string LocalStamp14();
// Creates or truncates the file for the owner only (0600) and writes the bytes.
bool WritePrivateFile(const std::string& file, std::string_view bytes);

// The companion of a resumable download: section [DownloadInfo], keys "FileSize",
// "LastModTime" and "Status" ("0" prepared, "1" running, "2" complete).
inline constexpr const char* DownloadInfoSection = "DownloadInfo";

// The failure kinds of a transfer, in the order the texts are chosen.
enum class TTransportFailure {
  None,
  ClosedInOrder,
  ReadTimeout,
  ConnectTimeout,
  ConnectFailure,
  SocksRefused,
  AddressError,
  SocketError,
  Http401,
  HttpError,
  Other,
};
const char* TransportFailureText(TTransportFailure kind);
// The kind for a libcurl result (curlCode, CURLINFO_PROXY_ERROR, whether the connection
// stood, whether the client's own read time-out ended it, HTTP status).
TTransportFailure ClassifyTransfer(int curlCode, int proxyError, bool connected, bool readTimedOut, long status);

// The second transport's url split: https (8 characters, any case) → port 443 and TLS,
// else the first 7 characters dropped and port 80; host up to the first "/", path from it
// ("/" without one); a ":" in the host gives the port (80 when not a number).
struct TUrlParts {
  bool secure = false;
  std::string host;
  int port = 80;
  std::string path = "/";
};
TUrlParts SplitWinInetUrl(std::string_view url);

class THttpCore {
 public:
  // rangeBytes: the size of a resumed download's range requests (each asks one byte more).
  explicit THttpCore(THttpEnvironment environment, int64_t rangeBytes = 32768);
  ~THttpCore();
  THttpCore(const THttpCore&) = delete;
  THttpCore& operator=(const THttpCore&) = delete;

  THttpSettings s;

  void ClearError();
  void ResetConfig();  // Timeout keeps its value
  void SetProxy(uint8_t kind, std::string_view server, int32_t port, std::string_view user, std::string_view password);
  void SetServer(std::string_view host, std::string_view url, int32_t port, std::string_view user,
                 std::string_view password);
  bool Init();
  bool DoInitObject();
  void SetTaskCoding(std::string_view acceptEncoding, std::string_view acceptEncryption,
                     std::string_view reqEncryption, std::string_view reqZip);
  void UseShortTimeout();       // read time-out 15,000 ms
  void UseConfiguredTimeout();  // Timeout × 1000 ms
  long ReadTimeoutMs() const { return readTimeoutMs_; }
  void SetCustomHeadersText(std::string_view text);
  std::string CustomHeadersText() const;
  bool Connected() const;
  // WorkFolder + folder + "/" (or module folder + "Send/" + folder + "/"), created; + prefix + file name.
  std::string MakeExchangePath(std::string_view folder, std::string_view fileName, std::string_view prefix);

  // The plain body as UTF-8; the undone answer as UTF-8.
  bool PostByJson(std::string_view url, std::string_view body, std::string& response, bool keepCookie);
  bool PostByWinInet(std::string_view url, std::string_view body, std::string& response);

  // The progress of a download (step 0 begin, 1 working, 2 end; total; position); the
  // client sets it from its OnWork. Empty: no reports.
  std::function<void(int32_t step, int32_t total, int32_t position)> onWork;

  // POSTs the source stream (from its start to its end); a successful answer's body goes
  // to the response stream. Headers: "Cookie:" + Cookie, the custom headers but `drop`,
  // then `extra`; the content type when not empty. Error code 1 with the texts of a
  // connect time-out, a refused connection and any other failure (status 400 or more
  // included), each logged as "[TIdHttpObj.Post]" + text.
  bool DoPost(std::string_view url, std::istream& source, bool keepCookie, std::ostream& response,
              std::string_view contentType = {},
              const std::vector<std::pair<std::string, std::string>>& extra = {}, std::string_view drop = {});
  // The request file's bytes posted; the answer into the response file (an existing one
  // is deleted first).
  bool PostFile(std::string_view url, std::string_view requestFile, std::string_view responseFile, bool keepCookie);
  // One file as request and answer on URL: the request is read whole first; a successful
  // answer replaces the file, a failure leaves it as it was.
  bool PostFileOnURL(std::string_view file, bool keepCookie);
  // Downloads the url into the file; with Resume on through a HEAD request, a ".cfg"
  // companion and range requests (see the source for the rules).
  bool Get(std::string_view url, std::string_view file);
  // The multipart post: header "sequenceid" (NextSequenceId, a new serial when it was sent
  // already), "MultDepartment" from the configuration for ACTION_CODE "6012" only; the body
  // through the request file "Requset/.qYYYYMMDDHHNNSS" and the answer through
  // "Response/.sYYYYMMDDHHNNSS" (both 0600) into the response object when not empty; both
  // files deleted with DeleteTempFiles.
  bool PostMultipart(std::string_view url, IMultiPartFormDataEncoder& encoder, IHttpResponse* response,
                     bool keepCookie);
  // GET into WorkFolder/.~tmp with a 15,000 ms read time-out: true only for status 200.
  bool TestConnection(std::string_view url);
  // From the progress report of a running chunk loop (step working) only: the loop stops
  // before its next range; deleteFile removes the target and its companion. Throws
  // std::runtime_error otherwise (with Resume off, or outside that report).
  void Abort(bool deleteFile);
  int64_t RangeBytes() const { return rangeBytes_; }

 private:
  struct TTransfer;
  bool Run(TTransfer& transfer);
  void ApplyCommon(void* easy, std::string_view url);
  bool PrepareBody(std::string_view utf8Body, std::string& gbk, const char* where);
  envelope::TWorkFiles WorkFiles();
  envelope::THeaderValues HeaderValues(std::string_view url, std::string_view gbkBody);
  void WriteExchange(std::string_view folder, std::string_view seqId, char kind, std::string_view text);
  void LogError(std::string_view text);
  void SetError(int32_t code, std::string text);
  bool FailTooLarge();  // an answer the transfer stopped at its limit
  void DebugLog(std::string_view text);
  void FailGet(std::string_view url, TTransfer& t, int fd);
  void Report(int32_t step, int64_t total, int64_t position);
  bool ResumeChunks(std::string_view url, int fd, const std::string& companion, int64_t total, int64_t offset);

  THttpEnvironment env_;
  void* easy_ = nullptr;   // CURL*
  void* multi_ = nullptr;  // CURLM*
  long readTimeoutMs_ = 120000;
  bool connected_ = false;
  int64_t rangeBytes_ = 32768;
  bool inWorkingReport_ = false;
  bool abortDelete_ = false;
};

}  // namespace baseservice
