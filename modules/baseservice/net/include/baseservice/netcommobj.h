#pragma once
// The network component (TNetCommObj), its request (TRequest) and the module's task table
// (TTaskObj). The component's error-text base, TSBBaseObj, is the runtime's
// (baseservice/sbbaseobj.h).
//
// A post: the request's TaskID is looked up in "AppComs\Task\Task.xml" of the module's
// sub-application (read once, on the first lookup of any component, and kept until the
// module unloads), its text is posted through the component's own HTTP client (the signed
// envelope) with the task's URL and coding words, and the JSON answer is parsed into the
// request. Tasks with an "AutoResponse" section are then polled until their result is
// ready. No exception leaves an interface operation except LoadConfig's.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "baseservice/businessobject.h"
#include "baseservice/httpclient.h"
#include "baseservice/netcomm.h"
#include "baseservice/sbbaseobj.h"
#include "baseservice/tasktable.h"

namespace baseservice {

using ashmeld::TRequestInfo;
using ashmeld::TTaskInfo;
using ashmeld::TTaskTable;

// A plain reference-counted request; SerialKey is "yblsh" after construction.
class TRequest final : public IRequest {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override;
  int32_t Release() noexcept override;

  std::string GetTaskID() override { return taskID_; }
  void SetTaskID(std::string_view v) override { taskID_ = std::string(v); }
  std::string GetSerial() override { return serial_; }
  void SetSerial(std::string_view v) override { serial_ = std::string(v); }
  std::string GetRequestText() override { return requestText_; }
  void SetRequestText(std::string_view v) override { requestText_ = std::string(v); }
  std::string GetResponseType() override { return responseType_; }
  void SetResponseType(std::string_view v) override { responseType_ = std::string(v); }
  std::string GetResponseData() override { return responseData_; }
  void SetResponseData(std::string_view v) override { responseData_ = std::string(v); }
  std::string GetErrorCode() override { return errorCode_; }
  void SetErrorCode(std::string_view v) override { errorCode_ = std::string(v); }
  std::string GetErrorMessage() override { return errorMessage_; }
  void SetErrorMessage(std::string_view v) override { errorMessage_ = std::string(v); }
  std::string GetReason() override { return reason_; }
  void SetReason(std::string_view v) override { reason_ = std::string(v); }
  std::string GetSerialKey() override { return serialKey_; }
  void SetSerialKey(std::string_view v) override { serialKey_ = std::string(v); }

 private:
  ~TRequest() = default;
  std::atomic<int32_t> refCount_{0};
  std::string taskID_, serial_, requestText_, responseType_, responseData_, errorCode_, errorMessage_, reason_;
  std::string serialKey_ = "yblsh";
};

// The module's task table. Find loads it on first use: a missing file throws
// std::runtime_error "缺少关键文件：" + path (logged; the next lookup tries again); a file
// that cannot be read whole logs "[TNetCommBase.Init]异常：" + message and keeps the tasks
// read before the fault.
class TTaskObj {
 public:
  static std::optional<TTaskInfo> Find(std::string_view taskID);
  // The file: the platform manager's folder of the module's sub-application +
  // "AppComs\Task\Task.xml".
  static std::string FileName();
  // Forgets the table (module unload; tests).
  static void Reset() noexcept;
};

// The answer envelope's five members, each as text: a missing member "", null "null",
// a string its value, numbers, Booleans, objects and arrays their JSON text. False (and
// nothing set) when the text is no JSON object.
struct TResponseFields {
  std::string type, data, errorCode, errorMessage, reason;
};
bool ReadResponseFields(std::string_view text, TResponseFields& out, std::string& failure);

// The poll body {"<key>": "<serial>"}: one space after the colon, both texts escaped as
// JSON strings.
std::string PollBody(std::string_view serialKey, std::string_view serial);

// The TLS method number of an "SSLMethod" switch value.
uint8_t SSLMethodNumber(std::string_view value);

class TNetCommObj final : public TImplements<TSBBaseObj, INetCommIntf> {
 public:
  // Creates its own HTTP client and runs LoadConfig; throws std::runtime_error when either
  // fails.
  TNetCommObj();
  ~TNetCommObj() override;

  std::string GetErrorMsg() override { return ErrorText(); }
  void SetErrorMsg(std::string_view text) override { SetErrorText(text); }
  bool TestConnection() override;
  void NewRequest(sorrel::Ref<IRequest>& request) override;
  int32_t HttpPost(IRequest* request, sorrel::ICustomProgress* progress, int32_t range) override;
  void LoadConfig() override;
  void NewNetComm(sorrel::Ref<INetCommIntf>& comm) override;
  std::string GetToken() override;
  void SetToken(std::string_view token) override;

  // What LoadConfig settled, and the component's own client.
  const std::string& Host() const { return host_; }
  bool UseWinInet() const { return useWinInet_; }
  IHttpClient* Http() const { return http_.get(); }

 private:
  class TProgressStep;
  // The body's result; when the body throws: the error text "系统异常，请稍后再试", the
  // log line "[TNetCommObj.HttpPost]异常：" + the exception's text, and onFailure.
  template <class F>
  int32_t Guarded(int32_t onFailure, F&& body);
  int32_t Exchange(IRequest* request, TProgressStep& progress);
  int32_t Poll(const TTaskInfo& task, IRequest* request, TProgressStep& progress);
  bool RequestCheck(IRequest* request);
  bool DoHttpPost(const TRequestInfo& info, IRequest* request, std::string& response);
  bool ParseResponse(IRequest* request, std::string_view response);
  void RefreshProxy(bool force);

  std::string host_;
  bool useWinInet_ = true;
  sorrel::Ref<IHttpClient> http_;
  sorrel::Ref<sorrel::IProxyParams> proxy_;
};

extern const sorrel::ServiceClass NetCommServiceClass;

}  // namespace baseservice
