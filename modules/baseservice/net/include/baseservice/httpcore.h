#pragma once
// The HTTP client's settings and its two signed JSON transports over libcurl. THttpCore is
// the working part of the published client (TIdHttpObj): it owns one easy handle, runs
// each transfer on curl multi in 20 ms slices (dispatching the platform layer's pending
// messages between them) and maps transport results onto the client's error texts. No Qt.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/envelope.h"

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
};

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
  explicit THttpCore(THttpEnvironment environment);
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

  THttpEnvironment env_;
  void* easy_ = nullptr;   // CURL*
  void* multi_ = nullptr;  // CURLM*
  long readTimeoutMs_ = 120000;
  bool connected_ = false;
};

}  // namespace baseservice
