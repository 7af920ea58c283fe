// TIdHttpObj: the published HTTP client over THttpCore.
#include "baseservice/httpclient.h"

#include <cstdio>
#include <memory>
#include <type_traits>

#include "baseservice/businessobject.h"
#include "baseservice/httpcore.h"
#include "baseservice/multipart.h"
#include "baseservice/netutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "sorrel/interfaces.h"
#include "win/window.h"

namespace baseservice {
namespace {

// Publishes the HTTP client as an interface object: property calls read and write the settings
// inside the THttpCore it owns, and operation calls hand their arguments to that core. The
// constructor gathers host services into a THttpEnvironment of callbacks, builds the core from it
// and then fills in the client's keys, addresses and answer limits. Operations that run through
// Guard turn an exception into LastErrorCode and LastErrorText plus an empty result. Progress
// flows the other way: WorkTo installs the caller's callback in the core just before a download or
// a connection test.
class TIdHttpObj final : public TImplements<TBusinessObject, IHttpClient> {
 public:
  TIdHttpObj() {
    Ref<sorrel::IServiceFactory> factory;
    GetServiceFactory(factory);
    Ref<sorrel::IInterface> object;
    if (!factory || !factory->CreateService(sorrel::GUIDToString(sorrel::IBaseFuncs::IID), sorrel::IBaseFuncs::IID, object) ||
        !object)
      throw std::runtime_error("创建基础函数接口失败！");
    sorrel::IBaseFuncs* raw = nullptr;
    object->QueryInterface(sorrel::IBaseFuncs::IID, reinterpret_cast<void**>(&raw));
    if (!raw) throw std::runtime_error("创建基础函数接口失败！");
    // Adopt takes over the reference that QueryInterface handed out, so raw needs no release of
    // its own here.
    baseFuncs_ = Ref<sorrel::IBaseFuncs>::Adopt(raw);

    std::string subAppCode;
    {
      Ref<sorrel::IPlatformManager> platform;
      // A platform manager that is absent or throws leaves subAppCode empty and construction goes
      // on, unlike the base functions above, without which the object is not built.
      try {
        GetPlatformManager(platform);
        if (platform) subAppCode = platform->GetSubAppCode();
      } catch (...) {
      }
    }
    // The callbacks below capture this plain pointer. It stays good because baseFuncs_ is declared
    // before core_, so core_ and its callbacks are destroyed first.
    sorrel::IBaseFuncs* funcs = baseFuncs_.get();
    THttpEnvironment env;
    env.moduleFolder = GetModuleFolder();
    // Runs when request headers are built, so the version is asked for afresh with each signed
    // request, while the code itself is fixed at construction. A failure yields an empty version
    // instead of stopping the request.
    env.subAppVersion = [subAppCode] {
      try {
        Ref<sorrel::IPlatformManager> platform;
        GetPlatformManager(platform);
        return platform ? platform->GetSubAppVersion(subAppCode) : std::string();
      } catch (...) {
        return std::string();
      }
    };
    env.payer = [] {
      std::array<std::string, 4> v;
      try {
        Ref<IKjywrInfo> info;
        GetKjywrInfo(info);
        // All four calls must return before v is assigned, so an exception in one leaves four
        // empty strings and not a mix. The order matters: THttpCore::HeaderValues reads them by
        // index 0 to 3.
        if (info) v = {info->GetDJXH(), info->GetKJYWRBM(), info->GetZGSWJG(), info->GetBSRXM()};
      } catch (...) {
      }
      return v;
    };
    env.newFileTag = [funcs] { return funcs->NewFileTag(); };
    env.encryptFile = [funcs](std::string_view s, std::string_view t, std::string_view k, int32_t m) {
      return funcs->EncryptFile(s, t, k, m);
    };
    env.decryptFile = [funcs](std::string_view s, std::string_view t, std::string_view k, int32_t m) {
      return funcs->DecryptFile(s, t, k, m);
    };
    env.errorLog = [](std::string_view line) { DebugError(line); };
    env.debugLog = [](std::string_view line) { DebugLog(line); };
    env.newSerial = [funcs] { return funcs->NewSerial(); };
    // No factory or no config gives empty text, which PostMultipart takes as no department to
    // send.
    env.configValue = [](std::string_view name) {
      Ref<sorrel::IServiceFactory> factory;
      GetServiceFactory(factory);
      Ref<sorrel::IServiceConfig> config;
      if (factory) factory->GetConfig(config);
      return config ? config->ReadValue(name, "") : std::string();
    };
    env.pendingMessages = [] { win::DispatchSentMessages(); };
    // The core's constructor calls ResetConfig, which builds WorkFolder from env.moduleFolder, so
    // the environment has to be filled before this line. The settings written below are ones
    // ResetConfig does not touch; they survive a later reset.
    core_ = std::make_unique<THttpCore>(std::move(env));

    const std::string mac = GetMacAddress('|');
    // Keeps the first entry of a '|' separated list: "A|B" gives "A". With a single entry find
    // returns npos and the whole text is kept.
    core_->s.MachineId = mac.substr(0, mac.find('|'));
    core_->s.PublicAddress = GetPublicIP();
    const envelope::TClientKeys keys = envelope::ClientKeysFromConfig(subAppCode);
    core_->s.ClientId = keys.clientId;
    core_->s.SigningSecret = keys.signingSecret;
    core_->s.BodyKey = keys.bodyKey;
    core_->s.BasicKey = keys.basicKey;
    const envelope::TAnswerLimits limits = envelope::AnswerLimitsFromConfig();
    core_->s.MaxAnswerBytes = limits.maxAnswerBytes;
    core_->s.MaxInflatedBytes = limits.maxInflatedBytes;
    // Makes the JSON transports write masked request and answer copies into the work folder
    // through WriteExchange.
    core_->s.LogExchanges = true;
    core_->s.Token.clear();
  }

  // ---- getters ----
  int32_t GetVerifyDepth() override { return s().VerifyDepth; }
  int32_t GetLastErrorCode() override { return s().LastErrorCode; }
  std::string GetLastErrorText() override { return s().LastErrorText; }
  int32_t GetReservedValue() override { return s().ReservedValue; }
  std::string GetHost() override { return s().Host; }
  bool GetVerifyFailIfNoPeerCert() override { return s().VerifyFailIfNoPeerCert; }
  THttpWorkNotify GetOnWork() override { return onWork_; }
  std::string GetPassword() override { return s().Password; }
  int32_t GetPort() override { return s().Port; }
  uint8_t GetProxyKind() override { return s().ProxyKind; }
  std::string GetProxyPassword() override { return s().ProxyPassword; }
  int32_t GetProxyPort() override { return s().ProxyPort; }
  std::string GetProxyServer() override { return s().ProxyServer; }
  std::string GetProxyUser() override { return s().ProxyUser; }
  std::string GetRootCertFile() override { return s().RootCertFile; }
  uint8_t GetSSLMethod() override { return s().SSLMethod; }
  int32_t GetTimeout() override { return s().Timeout; }
  std::string GetURL() override { return s().URL; }
  bool GetUseProxy() override { return s().UseProxy; }
  std::string GetReservedText() override { return s().ReservedText; }
  std::string GetCertFile() override { return s().CertFile; }
  std::string GetKeyFile() override { return s().KeyFile; }
  std::string GetUsername() override { return s().Username; }
  bool GetUseSSL() override { return s().UseSSL; }
  bool GetVerifyClientOnce() override { return s().VerifyClientOnce; }
  bool GetVerifyPeer() override { return s().VerifyPeer; }
  std::string GetCustomHeaders() override { return core_->CustomHeadersText(); }
  int32_t GetResponseCode() override { return s().ResponseCode; }
  std::string GetResponseText() override { return s().ResponseText; }
  std::string GetWorkFolder() override { return s().WorkFolder; }
  std::string GetCurrentFile() override { return s().CurrentFile; }
  bool GetDeleteTempFiles() override { return s().DeleteTempFiles; }
  bool Connected() override { return core_->Connected(); }
  bool GetResume() override { return s().Resume; }
  std::string GetToken() override { return s().Token; }

  // ---- setters ----
  void SetVerifyDepth(int32_t v) override { s().VerifyDepth = v; }
  void SetLastErrorCode(int32_t v) override { s().LastErrorCode = v; }
  void SetLastErrorText(std::string_view v) override { s().LastErrorText = std::string(v); }
  void SetReservedValue(int32_t v) override { s().ReservedValue = v; }
  void SetHost(std::string_view v) override { s().Host = std::string(v); }
  void SetVerifyFailIfNoPeerCert(bool v) override { s().VerifyFailIfNoPeerCert = v; }
  // Only stored: the core sees the new callback when the next Get or TestConnection calls WorkTo,
  // and a running download keeps the one it started with.
  void SetOnWork(THttpWorkNotify v) override { onWork_ = v; }
  void SetPassword(std::string_view v) override { s().Password = std::string(v); }
  void SetPort(int32_t v) override { s().Port = v; }
  void SetProxyKind(uint8_t v) override { s().ProxyKind = v; }
  void SetProxyPassword(std::string_view v) override { s().ProxyPassword = std::string(v); }
  void SetProxyPort(int32_t v) override { s().ProxyPort = v; }
  void SetProxyServer(std::string_view v) override { s().ProxyServer = std::string(v); }
  void SetProxyUser(std::string_view v) override { s().ProxyUser = std::string(v); }
  void SetRootCertFile(std::string_view v) override { s().RootCertFile = std::string(v); }
  void SetSSLMethod(uint8_t v) override { s().SSLMethod = v; }
  // Seconds. The value reaches transfers once UseConfiguredTimeout turns it into milliseconds, 30
  // becoming 30000; setting it alone changes no limit in force.
  void SetTimeout(int32_t v) override { s().Timeout = v; }
  void SetURL(std::string_view v) override { s().URL = std::string(v); }
  void SetUseProxy(bool v) override { s().UseProxy = v; }
  void SetCertFile(std::string_view v) override { s().CertFile = std::string(v); }
  void SetKeyFile(std::string_view v) override { s().KeyFile = std::string(v); }
  void SetReservedText(std::string_view v) override { s().ReservedText = std::string(v); }
  void SetUsername(std::string_view v) override { s().Username = std::string(v); }
  void SetUseSSL(bool v) override { s().UseSSL = v; }
  void SetVerifyClientOnce(bool v) override { s().VerifyClientOnce = v; }
  void SetVerifyPeer(bool v) override { s().VerifyPeer = v; }
  void SetCustomHeaders(std::string_view text) override { Guard([&] { core_->SetCustomHeadersText(text); }); }
  void SetWorkFolder(std::string_view v) override { s().WorkFolder = std::string(v); }
  void SetDeleteTempFiles(bool v) override { s().DeleteTempFiles = v; }
  void SetResume(bool v) override { s().Resume = v; }
  void SetToken(std::string_view v) override { s().Token = std::string(v); }

  // ---- operations ----
  bool NewEncoder(Ref<sorrel::IInterface>& out) override {
    return New<TMultiPartFormDataEncoder, IMultiPartFormDataEncoder>(out);
  }
  bool NewDecoder(Ref<sorrel::IInterface>& out) override {
    return New<TMultiPartFormDataDecoder, IMultiPartFormDataDecoder>(out);
  }
  bool NewGSResponse(Ref<sorrel::IInterface>& out) override { return New<TGSHttpResponse, IGSHttpResponse>(out); }
  // The core's SetServer returns nothing, so success is read from the error code that its
  // DoInitObject call clears or sets. The unnamed int32_t is accepted and not passed on.
  bool SetServer(std::string_view host, std::string_view url, int32_t port, int32_t, std::string_view user,
                 std::string_view password) override {
    return Guard([&] {
      core_->SetServer(host, url, port, user, password);
      return s().LastErrorCode == 0;
    });
  }
  void SetProxy(uint8_t kind, std::string_view server, int32_t port, int32_t, std::string_view user,
                std::string_view password) override {
    Guard([&] { core_->SetProxy(kind, server, port, user, password); });
  }
  bool Init() override {
    return Guard([&] { return core_->Init(); });
  }
  bool TestConnectionOnURL() override { return TestConnection(s().URL); }
  bool TestConnection(std::string_view url) override {
    return Guard([&] {
      // Comes first because the test is carried out as a Get, which reports progress through the
      // core's onWork.
      WorkTo();
      return core_->TestConnection(url);
    });
  }
  bool PostFile(std::string_view url, std::string_view requestFile, std::string_view responseFile,
                bool keepCookie) override {
    return Guard([&] { return core_->PostFile(url, requestFile, responseFile, keepCookie); });
  }
  bool PostFileOnURL(std::string_view file, bool keepCookie) override {
    return Guard([&] { return core_->PostFileOnURL(file, keepCookie); });
  }
  bool Post(std::string_view url, sorrel::IInterface* encoder, sorrel::IInterface* response,
            bool keepCookie) override {
    return Guard([&] {
      Ref<IMultiPartFormDataEncoder> request = sorrel::QueryAs<IMultiPartFormDataEncoder>(encoder);
      Ref<IHttpResponse> answer = sorrel::QueryAs<IHttpResponse>(response);
      // A null response is allowed and means the caller does not want the answer. A response
      // object of another kind is refused, as is an encoder that is not a multipart one; both give
      // -1 before anything is sent.
      if (!request || (response && !answer)) {
        s().LastErrorCode = -1;
        s().LastErrorText = request ? "[TIdHttpObj.Post]响应对象不是HTTP响应对象。" : "[TIdHttpObj.Post]请求对象不是多部分表单编码器。";
        DebugError(s().LastErrorText);
        return false;
      }
      return core_->PostMultipart(url, *request, answer.get(), keepCookie);
    });
  }
  bool PostOnURL(sorrel::IInterface* encoder, sorrel::IInterface* response, bool keepCookie) override {
    return Post(s().URL, encoder, response, keepCookie);
  }
  bool Get(std::string_view url, std::string_view file) override {
    return Guard([&] {
      WorkTo();
      return core_->Get(url, file);
    });
  }
  bool GetOnURL(std::string_view file) override { return Get(s().URL, file); }
  // Throws std::runtime_error outside the working report of a resumed download.
  void Abort(bool deleteFile) override { core_->Abort(deleteFile); }
  void ResetConfig() override {
    Guard([&] {
      // The core's reset leaves its onWork alone, so both the stored callback and the wrapped copy
      // are dropped here.
      core_->ResetConfig();
      onWork_ = {};
      core_->onWork = nullptr;
    });
  }
  void ClearError() override { core_->ClearError(); }
  void SetTaskCoding(std::string_view ae, std::string_view acc, std::string_view re, std::string_view rz) override {
    Guard([&] { core_->SetTaskCoding(ae, acc, re, rz); });
  }
  void UseShortTimeout() override { core_->UseShortTimeout(); }
  void UseConfiguredTimeout() override { core_->UseConfiguredTimeout(); }
  bool PostByJson(std::string_view url, std::string_view body, std::string& response, bool keepCookie) override {
    return Guard([&] { return core_->PostByJson(url, body, response, keepCookie); });
  }
  // PostMultipart compares this with LastSequenceId: a different value set by the caller is sent
  // as it is, while equal values make the core draw a new serial.
  std::string GetNextSequenceId() override { return s().NextSequenceId; }
  void SetNextSequenceId(std::string_view v) override { s().NextSequenceId = std::string(v); }
  std::string GetLastSequenceId() override { return s().LastSequenceId; }
  void SetLastSequenceId(std::string_view v) override { s().LastSequenceId = std::string(v); }
  bool PostByWinInet(std::string_view url, std::string_view body, std::string& response) override {
    return Guard([&] { return core_->PostByWinInet(url, body, response); });
  }

 private:
  // Valid once the constructor has created core_; the settings accessors and Guard's handlers go
  // through it.
  THttpSettings& s() { return core_->s; }
  // No exception leaves an interface call.
  template <class F>
  auto Guard(F&& f) noexcept -> decltype(f()) {
    try {
      return f();
    } catch (const std::exception& e) {
      // Reached by what gets past the core's own handlers and by code in the lambda outside them;
      // -1 is the code the core uses for exceptions too.
      s().LastErrorCode = -1;
      s().LastErrorText = e.what();
      // A void operation just ends here. Other result types are value-initialised, so bool calls
      // answer false.
      if constexpr (!std::is_void_v<decltype(f())>) return {};
    } catch (...) {
      s().LastErrorCode = -1;
      s().LastErrorText = "unknown error";
      if constexpr (!std::is_void_v<decltype(f())>) return {};
    }
  }
  template <class T, class Intf>
  bool New(Ref<sorrel::IInterface>& out) {
    // Cleared first, so a failed creation hands back an empty reference and not whatever the
    // caller passed in.
    out.Reset();
    return Guard([&] {
      T* object = new T();
      // The cast goes through Intf to name one base path to IInterface; a class with several
      // interfaces could hold more than one such base.
      out = Ref<sorrel::IInterface>(static_cast<sorrel::IInterface*>(static_cast<Intf*>(object)));
      return true;
    });
  }

  // The core reports a download's progress through OnWork, with this client as sender.
  void WorkTo() {
    // A copy goes into the lambda. With no proc the core's onWork is set empty, which also makes
    // Get skip its progress tracking.
    const THttpWorkNotify notify = onWork_;
    if (!notify.proc) {
      core_->onWork = nullptr;
      return;
    }
    // A plain pointer: a counted reference stored in a core that this object owns would keep the
    // object alive for good. The core cannot outlive this client, so the pointer holds for the
    // callback's lifetime.
    sorrel::IInterface* sender = static_cast<IHttpClient*>(this);
    core_->onWork = [notify, sender](int32_t step, int32_t total, int32_t position) {
      notify.proc(notify.self, sender, step, total, position);
    };
  }

  Ref<sorrel::IBaseFuncs> baseFuncs_;
  std::unique_ptr<THttpCore> core_;
  // What SetOnWork stored; WorkTo turns it into the core's std::function.
  THttpWorkNotify onWork_;
};

constexpr sorrel::TGUID kHttpClientIids[] = {IHttpClient::IID, IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass HttpClientServiceClass{"TIdHttpObj", &CreateBusinessObject<TIdHttpObj>, kHttpClientIids};

}  // namespace baseservice
