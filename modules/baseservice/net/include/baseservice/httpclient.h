/*
 * Declares the abstract interface through which service modules reach the HTTP client, with the
 * progress callback it reports to. Callers first store settings such as server, proxy,
 * certificates, time-out and coding words, then run a test, post or download that reads them. An
 * operation's result is its bool, and the details stay in the client's shared state, so read the
 * error and response getters before the next call changes them. Operations whose names end in
 * OnURL take their address from the stored URL.
 */
#pragma once
// The HTTP client of the service modules, published as IHttpClient. Texts are UTF-8.
// Failures leave LastErrorCode and LastErrorText and answer false; only Abort throws
// (std::runtime_error), as it is meant to be called from the progress event only. The
// multipart objects of NewEncoder, NewDecoder and NewGSResponse are those of
// baseservice/multipart.h.
#include <cstdint>
#include <string>
#include <string_view>

#include "sorrel/intf.h"

namespace baseservice {

// The progress event: sender, step (0 begin, 1 working, 2 end), total, position.
struct THttpWorkNotify {
  // Being noexcept, a handler that lets an exception out ends the process. Since Abort can throw,
  // a handler that calls it must catch within itself.
  void (*proc)(void* self, sorrel::IInterface* sender, int32_t step, int32_t total, int32_t position) noexcept =
      nullptr;
  // Handed back as the first argument of proc. This is a raw pointer that keeps nothing alive, so
  // replace the handler before its receiver is destroyed.
  void* self = nullptr;
};

// Declaration order fixes the slot numbers: the three methods of IInterface take 0-2, so
// GetVerifyDepth is 3 and, after 35 getters, SetVerifyDepth is 38. Inserting or moving a method
// shifts every later slot and breaks callers built against the earlier order.
class IHttpClient : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{B090CDDC-4970-4487-9A80-11BCEC534A97}");
  // 3-37: getters
  virtual int32_t GetVerifyDepth() = 0;
  virtual int32_t GetLastErrorCode() = 0;
  virtual std::string GetLastErrorText() = 0;
  virtual int32_t GetReservedValue() = 0;
  virtual std::string GetHost() = 0;
  virtual bool GetVerifyFailIfNoPeerCert() = 0;
  virtual THttpWorkNotify GetOnWork() = 0;
  virtual std::string GetPassword() = 0;
  virtual int32_t GetPort() = 0;
  virtual uint8_t GetProxyKind() = 0;
  virtual std::string GetProxyPassword() = 0;
  virtual int32_t GetProxyPort() = 0;
  virtual std::string GetProxyServer() = 0;
  virtual std::string GetProxyUser() = 0;
  virtual std::string GetRootCertFile() = 0;
  virtual uint8_t GetSSLMethod() = 0;
  virtual int32_t GetTimeout() = 0;
  virtual std::string GetURL() = 0;
  virtual bool GetUseProxy() = 0;
  virtual std::string GetReservedText() = 0;
  virtual std::string GetCertFile() = 0;
  virtual std::string GetKeyFile() = 0;
  virtual std::string GetUsername() = 0;
  virtual bool GetUseSSL() = 0;
  virtual bool GetVerifyClientOnce() = 0;
  virtual bool GetVerifyPeer() = 0;
  virtual std::string GetCustomHeaders() = 0;
  virtual int32_t GetResponseCode() = 0;
  virtual std::string GetResponseText() = 0;
  virtual std::string GetWorkFolder() = 0;
  virtual std::string GetCurrentFile() = 0;
  virtual bool GetDeleteTempFiles() = 0;
  virtual bool Connected() = 0;
  virtual bool GetResume() = 0;
  virtual std::string GetToken() = 0;
  // 38-68: setters (values stored as given)
  virtual void SetVerifyDepth(int32_t value) = 0;
  virtual void SetLastErrorCode(int32_t value) = 0;
  virtual void SetLastErrorText(std::string_view value) = 0;
  virtual void SetReservedValue(int32_t value) = 0;
  virtual void SetHost(std::string_view value) = 0;
  virtual void SetVerifyFailIfNoPeerCert(bool value) = 0;
  virtual void SetOnWork(THttpWorkNotify value) = 0;
  virtual void SetPassword(std::string_view value) = 0;
  virtual void SetPort(int32_t value) = 0;
  virtual void SetProxyKind(uint8_t value) = 0;
  virtual void SetProxyPassword(std::string_view value) = 0;
  virtual void SetProxyPort(int32_t value) = 0;
  virtual void SetProxyServer(std::string_view value) = 0;
  virtual void SetProxyUser(std::string_view value) = 0;
  virtual void SetRootCertFile(std::string_view value) = 0;
  virtual void SetSSLMethod(uint8_t value) = 0;
  virtual void SetTimeout(int32_t seconds) = 0;  // stored; takes effect with UseConfiguredTimeout
  virtual void SetURL(std::string_view value) = 0;
  virtual void SetUseProxy(bool value) = 0;
  virtual void SetCertFile(std::string_view value) = 0;
  virtual void SetKeyFile(std::string_view value) = 0;
  virtual void SetReservedText(std::string_view value) = 0;
  virtual void SetUsername(std::string_view value) = 0;
  virtual void SetUseSSL(bool value) = 0;
  virtual void SetVerifyClientOnce(bool value) = 0;
  virtual void SetVerifyPeer(bool value) = 0;
  virtual void SetCustomHeaders(std::string_view text) = 0;
  virtual void SetWorkFolder(std::string_view value) = 0;
  virtual void SetDeleteTempFiles(bool value) = 0;
  // Off by default; turn it on before Get, because Abort can stop only the range loop of a resumed
  // download.
  virtual void SetResume(bool value) = 0;
  virtual void SetToken(std::string_view value) = 0;
  // 69-94: operations
  virtual bool NewEncoder(sorrel::Ref<sorrel::IInterface>& encoder) = 0;
  virtual bool NewDecoder(sorrel::Ref<sorrel::IInterface>& decoder) = 0;
  virtual bool NewGSResponse(sorrel::Ref<sorrel::IInterface>& response) = 0;
  virtual bool SetServer(std::string_view host, std::string_view url, int32_t port, int32_t unused,
                         std::string_view user, std::string_view password) = 0;
  virtual void SetProxy(uint8_t kind, std::string_view server, int32_t port, int32_t timeout, std::string_view user,
                        std::string_view password) = 0;
  virtual bool Init() = 0;
  virtual bool TestConnectionOnURL() = 0;
  // True only for status 200, so a server that answers 404 is reachable yet gives false.
  virtual bool TestConnection(std::string_view url) = 0;
  // An existing response file is deleted first, so an old answer cannot pass for a new one after a
  // failure. Use different paths for the two files.
  virtual bool PostFile(std::string_view url, std::string_view requestFile, std::string_view responseFile,
                        bool keepCookie) = 0;
  // The file holds the answer after true and still the request after false, so check the result
  // before reading it.
  virtual bool PostFileOnURL(std::string_view file, bool keepCookie) = 0;
  virtual bool Post(std::string_view url, sorrel::IInterface* encoder, sorrel::IInterface* response,
                    bool keepCookie) = 0;
  virtual bool PostOnURL(sorrel::IInterface* encoder, sorrel::IInterface* response, bool keepCookie) = 0;
  // With Resume on, the progress companion is named by replacing the extension: a/b.zip uses
  // a/b.cfg. Targets in one folder that differ only in extension would therefore share a
  // companion.
  virtual bool Get(std::string_view url, std::string_view file) = 0;
  virtual bool GetOnURL(std::string_view file) = 0;
  // From OnWork with step 1 while a resumed download runs its range loop only; throws
  // std::runtime_error otherwise.
  virtual void Abort(bool deleteFile) = 0;
  virtual void ResetConfig() = 0;
  virtual void ClearError() = 0;
  // The first two words concern the answer, the last two the body sent. A body is compressed and
  // then encrypted, while an answer is ungzipped before it is decrypted.
  virtual void SetTaskCoding(std::string_view acceptEncoding, std::string_view acceptEncryption,
                             std::string_view reqEncryption, std::string_view reqZip) = 0;
  virtual void UseShortTimeout() = 0;
  // The default of 120 seconds gives 120 × 1000 = 120,000 ms.
  virtual void UseConfiguredTimeout() = 0;
  // The plain JSON body and the undone answer as UTF-8.
  virtual bool PostByJson(std::string_view url, std::string_view body, std::string& response, bool keepCookie) = 0;
  virtual std::string GetNextSequenceId() = 0;
  virtual void SetNextSequenceId(std::string_view value) = 0;
  virtual std::string GetLastSequenceId() = 0;
  virtual void SetLastSequenceId(std::string_view value) = 0;
  virtual bool PostByWinInet(std::string_view url, std::string_view body, std::string& response) = 0;

 protected:
  // Protected so that no caller can delete through the interface; lifetime goes through AddRef and
  // Release.
  ~IHttpClient() = default;
};

extern const sorrel::ServiceClass HttpClientServiceClass;

}  // namespace baseservice
