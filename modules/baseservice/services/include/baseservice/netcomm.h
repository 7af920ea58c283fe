#pragma once
// The network component as the service modules see it: the request a caller fills and
// INetCommIntf, the one way out to the authority's servers (its error text follows the
// runtime's IBaseIntf). Texts are UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "baseservice/sbbaseobj.h"
#include "sorrel/interfaces.h"

namespace baseservice {

// One exchange: the caller sets TaskID, Serial, RequestText (and SerialKey, "yblsh" when
// left alone); the component fills the five answer fields.
class IRequest : public sorrel::IInterface {
 public:
  virtual std::string GetTaskID() = 0;
  virtual void SetTaskID(std::string_view value) = 0;
  virtual std::string GetSerial() = 0;
  virtual void SetSerial(std::string_view value) = 0;
  virtual std::string GetRequestText() = 0;
  virtual void SetRequestText(std::string_view value) = 0;
  virtual std::string GetResponseType() = 0;
  virtual void SetResponseType(std::string_view value) = 0;
  virtual std::string GetResponseData() = 0;
  virtual void SetResponseData(std::string_view value) = 0;
  virtual std::string GetErrorCode() = 0;
  virtual void SetErrorCode(std::string_view value) = 0;
  virtual std::string GetErrorMessage() = 0;
  virtual void SetErrorMessage(std::string_view value) = 0;
  virtual std::string GetReason() = 0;
  virtual void SetReason(std::string_view value) = 0;
  virtual std::string GetSerialKey() = 0;
  virtual void SetSerialKey(std::string_view value) = 0;

 protected:
  ~IRequest() = default;
};

// HttpPost results: 1 a plain task's answer was parsed (the caller judges "type" and
// "errorCode"); 2 a polled task's poll answered "SUCCESS" without an error code; -1 the
// request was refused, its task is unknown, the post failed or the answer was no JSON
// object; -2 a polled task did not succeed. The error text (GetErrorMsg) says why.
inline constexpr int32_t NetPostDone = 1;
inline constexpr int32_t NetPostPolled = 2;
inline constexpr int32_t NetPostFailed = -1;
inline constexpr int32_t NetPostNotReady = -2;

// A component must not serve two requests at once; callers that need parallel requests
// take a component of their own with NewNetComm. Posting pumps window messages.
class INetCommIntf : public IBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{2B7C15F4-F384-4A25-870D-A6FA1EA8A61B}");
  virtual bool TestConnection() = 0;
  virtual void NewRequest(sorrel::Ref<IRequest>& request) = 0;
  // The progress object may be null; its position ends at its first value + range.
  virtual int32_t HttpPost(IRequest* request, sorrel::ICustomProgress* progress, int32_t range) = 0;
  // Reads the server address, transport and TLS switches again and applies the proxy.
  // Throws std::runtime_error when the switches cannot be read.
  virtual void LoadConfig() = 0;
  // A new component with its own HTTP client; only the task table is shared.
  virtual void NewNetComm(sorrel::Ref<INetCommIntf>& comm) = 0;
  virtual std::string GetToken() = 0;
  virtual void SetToken(std::string_view token) = 0;

 protected:
  ~INetCommIntf() = default;
};

// The process's component (created and registered through the service factory on first
// use); throws std::runtime_error "创建平台组件接口失败！" when it cannot be had.
void GetNetComm(sorrel::Ref<INetCommIntf>& out);

}  // namespace baseservice
