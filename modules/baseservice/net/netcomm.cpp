// The network component, its request and the module's task table.
#include "baseservice/netcommobj.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "baseservice/commonutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "win/paths.h"
#include "win/text.h"

namespace baseservice {
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* kSystemError = "系统异常，请稍后再试";       // a failure of the post as a whole
constexpr const char* kSystemErrorStop = "系统异常，请稍后再试。";  // a failure of one exchange

// ---- The module's task table ----
std::mutex g_tableMutex;
// Null until the first lookup, and shared by all TTaskObj callers. It is read and written only
// under g_tableMutex, and it is set only once a table has been fully loaded.
std::unique_ptr<TTaskTable> g_table;

// Strings come back without quotes and other values in their JSON notation, so the number 10042
// and the string "10042" both give 10042. Poll compares codes as text and relies on this, as it
// does on "null".
std::string AsText(const ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();  // null gives "null"
}

}  // namespace

// ---- TRequest ----
sorrel::HRESULT TRequest::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  // After this check the target is cleared first, so a caller whose iid is refused holds null and
  // not a stale pointer.
  if (!object) return sorrel::E_POINTER;
  *object = nullptr;
  if (!(iid == sorrel::IInterface::IID)) return sorrel::E_NOINTERFACE;
  AddRef();
  *object = static_cast<sorrel::IInterface*>(this);
  return sorrel::S_OK;
}

int32_t TRequest::AddRef() noexcept { return ++refCount_; }

int32_t TRequest::Release() noexcept {
  // The count is copied before the delete because refCount_ goes away with the object.
  const int32_t count = --refCount_;
  if (count == 0) delete this;
  return count;
}

// ---- TTaskObj ----
std::string TTaskObj::FileName() {
  Ref<sorrel::IPlatformManager> platform;
  GetPlatformManager(platform);
  return win::NativePath("AppComs\\Task\\Task.xml", platform->GetSubAppPath(GetModuleSubAppCode()));
}

// Loads the table on the first call and answers later calls from memory. The lock is held during
// the load, so simultaneous first callers wait and the file is read once. The result is a copy and
// stays usable after Reset.
std::optional<TTaskInfo> TTaskObj::Find(std::string_view taskID) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  if (!g_table) {
    DebugEnter("TNetCommBase.Init");
    const std::string path = FileName();
    auto table = std::make_unique<TTaskTable>();
    // This throw leaves g_table null, so the next lookup tries the file again.
    if (!ashmeld::LoadTaskTable(path, *table)) {
      DebugLeave("TNetCommBase.Init");
      throw std::runtime_error("缺少关键文件：" + path);
    }
    // A fault in the XML is only logged; the tasks that were read in spite of it are still put to
    // use.
    if (!table->error.empty()) DebugError(table->error);
    g_table = std::move(table);
    DebugLeave("TNetCommBase.Init");
  }
  return g_table->Find(std::string(taskID));
}

// The next Find reads the file again, which is how a changed task file takes effect without a
// restart.
void TTaskObj::Reset() noexcept {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  g_table.reset();
}

// ---- Answer and poll texts ----
bool ReadResponseFields(std::string_view text, TResponseFields& out, std::string& failure) {
  // With exceptions turned off, bad JSON gives a discarded value, which is told apart below from
  // valid JSON that is no object, such as an array.
  const ordered_json root = ordered_json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    failure = root.is_discarded() ? "the answer is no JSON text" : "the answer is no JSON object";
    return false;
  }
  // A missing member gives an empty string, while a JSON null gives "null". Poll accepts either as
  // "no error code".
  auto member = [&](const char* name) {
    auto it = root.find(name);
    return it == root.end() ? std::string() : AsText(*it);
  };
  out.type = member("type");
  out.data = member("data");
  out.errorCode = member("errorCode");
  out.errorMessage = member("errorMessage");
  out.reason = member("reason");
  return true;
}

// Key and value both pass through the JSON writer, so quotes and backslashes are escaped: key id
// and serial a"b give {"id": "a\"b"}. The writer throws on text that is not UTF-8; Poll makes this
// call inside Guarded.
std::string PollBody(std::string_view serialKey, std::string_view serial) {
  return "{" + ordered_json(std::string(serialKey)).dump() + ": " + ordered_json(std::string(serial)).dump() + "}";
}

// The match is exact, including letter case. Any other value, also an empty one, gives 1.
uint8_t SSLMethodNumber(std::string_view value) {
  if (value == "smSSLv2") return 0;
  if (value == "smSSLv3") return 2;
  if (value == "smTLSv1") return 3;
  return 1;
}

// ---- Progress ----
// The share of the progress range one exchange or wait advances; whole positions are
// added as they accumulate (the fraction is dropped each time).
class TNetCommObj::TProgressStep {
 public:
  // A null progress is allowed and turns every later call into a no-op. If the position cannot be
  // read, base_ stays 0.
  TProgressStep(sorrel::ICustomProgress* progress, int32_t range) noexcept : progress_(progress), range_(range) {
    try {
      if (progress_) base_ = progress_->GetPosition();
    } catch (...) {
    }
  }
  // A table with a negative Attempt can leave no steps: the position then jumps at the end.
  void SetSteps(int32_t steps) { step_ = steps > 0 ? static_cast<double>(range_) / steps : 0; }
  // With a range of 10 and 4 steps each call adds 2.5 and moves the position by 2, so four calls
  // reach 8 and Finish supplies the rest. With a range of 3 and 5 steps a step is 0.6, so only
  // every second call moves it.
  void Advance() {
    if (!progress_) return;
    accumulated_ += step_;
    const double whole = std::trunc(accumulated_);
    if (whole >= 1) {
      progress_->SetPosition(progress_->GetPosition() + static_cast<int32_t>(whole));
      TCommonUtils::ProcessMessages();
      accumulated_ = 0;
    }
  }
  // Sets an absolute position, base_ plus the range, whatever the steps added up to. It swallows
  // failures so that a broken progress display cannot change the result of a post.
  void Finish() noexcept {
    if (!progress_) return;
    try {
      progress_->SetPosition(base_ + range_);
    } catch (...) {
    }
  }

 private:
  // Held without a reference; the step object lives only for the length of one HttpPost call.
  sorrel::ICustomProgress* progress_;
  int32_t range_;
  int32_t base_ = 0;
  double step_ = 0;
  double accumulated_ = 0;
};

// ---- TNetCommObj ----
TNetCommObj::TNetCommObj() {
  sorrel::IInterface* created = HttpClientServiceClass.create();
  Ref<sorrel::IInterface> object = Ref<sorrel::IInterface>::Adopt(created);
  http_ = sorrel::QueryAs<IHttpClient>(object);
  if (!http_) throw std::runtime_error("the HTTP client cannot be created");
  // Must follow the creation of http_, because it puts the SSL and proxy settings straight into
  // that client.
  LoadConfig();
}

TNetCommObj::~TNetCommObj() = default;

bool TNetCommObj::TestConnection() {
  try {
    return http_->TestConnection(host_);
  } catch (...) {
    return false;
  }
}

void TNetCommObj::NewRequest(Ref<IRequest>& request) { request = Ref<IRequest>(new TRequest()); }

// The caller's old reference is dropped first, so after a failure comm is empty. Whatever creation
// throws ends here as an error text.
void TNetCommObj::NewNetComm(Ref<INetCommIntf>& comm) {
  comm.Reset();
  try {
    comm = sorrel::QueryAs<INetCommIntf>(Ref<sorrel::IInterface>::Adopt(CreateBusinessObject<TNetCommObj>()));
  } catch (...) {
  }
  if (!comm) SetErrorText("创建平台组件接口失败！");
}

std::string TNetCommObj::GetToken() { return http_->GetToken(); }

void TNetCommObj::SetToken(std::string_view token) { http_->SetToken(token); }

void TNetCommObj::LoadConfig() {
  Ref<sorrel::IPlatformManager> platform;
  GetPlatformManager(platform);
  const std::string area = platform->GetAreaCode();
  Ref<ISysDiffer> differ;
  GetSysDiffer(differ);
  host_ = differ->GetValue("host", area);
  if (host_.empty() || host_.back() != '/') host_ += '/';
  // WinInet is the default: a missing or unknown CommType selects it too.
  useWinInet_ = !win::SameTextAscii(differ->GetValue("CommType", ""), "indy");
  // The length check keeps substr from comparing a shorter host. The SSL settings are made before
  // RefreshProxy, which ends by calling Init on the client.
  if (host_.size() >= 5 && win::SameTextAscii(std::string_view(host_).substr(0, 5), "https")) {
    http_->SetUseSSL(true);
    http_->SetSSLMethod(SSLMethodNumber(differ->GetValue("SSLMethod", area)));
  }
  RefreshProxy(true);
}

// Compares the platform's current proxy settings with those applied last and sets up the client
// again only on a difference. The constructor's path passes force, since without it two null
// parameter objects would count as unchanged and Init would never run.
void TNetCommObj::RefreshProxy(bool force) {
  Ref<sorrel::IPlatformManager> platform;
  GetPlatformManager(platform);
  Ref<sorrel::IProxyParams> params;
  platform->GetProxyParams("", 0, params);
  // Covers settings that have appeared or vanished; the field comparison below needs both objects.
  bool changed = static_cast<bool>(params) != static_cast<bool>(proxy_);
  if (params && proxy_) {
    changed = params->UseProxy() != proxy_->UseProxy() || params->ProxyKind() != proxy_->ProxyKind() ||
              params->ProxyServer() != proxy_->ProxyServer() || params->ProxyPort() != proxy_->ProxyPort() ||
              params->ProxyUser() != proxy_->ProxyUser() || params->ProxyPassword() != proxy_->ProxyPassword();
  }
  if (!force && !changed) return;
  proxy_ = params;
  if (params && params->UseProxy()) {
    http_->SetProxy(static_cast<uint8_t>(params->ProxyKind()), params->ProxyServer(), params->ProxyPort(), 120,
                    params->ProxyUser(), params->ProxyPassword());
  } else {
    http_->SetUseProxy(false);
  }
  http_->Init();
}

// Each refusal leaves its own error text. The task ID is trimmed before the test but the request
// text is not, so a body of blanks passes.
bool TNetCommObj::RequestCheck(IRequest* request) {
  DebugEnter("TNetCommObj.RequestCheck");
  bool ok = false;
  if (!request) SetErrorText("请求对象为NULL。");
  else if (win::Trim(request->GetTaskID()).empty()) SetErrorText("TaskID不能为空。");
  else if (request->GetRequestText().empty()) SetErrorText("请求报文不能为空。");
  else ok = true;
  DebugLeave("TNetCommObj.RequestCheck");
  return ok;
}

bool TNetCommObj::DoHttpPost(const TRequestInfo& info, IRequest* request, std::string& response) {
  DebugEnter("TNetCommObj.DoHttpPost");
  bool ok = false;
  try {
    // The client is shared by all exchanges of this object, and a task's first post and its polls
    // can have different coding words, so they are set before each post.
    http_->SetTaskCoding(info.AcceptEncoding, info.AcceptEncryption, info.ReqEncryption, info.ReqZip);
    const std::string url = host_ + info.URL;
    // The body comes from the request object, which is why Poll swaps the request text before it
    // calls this method.
    const std::string body = request->GetRequestText();
    response.clear();
    ok = useWinInet_ ? http_->PostByWinInet(url, body, response) : http_->PostByJson(url, body, response, false);
    if (!ok) {
      const std::string text = http_->GetLastErrorText();
      SetErrorText(text.empty() ? kSystemErrorStop : text);
      DebugError("POST请求失败：" + url);
    }
  } catch (const std::exception& e) {
    ok = false;
    SetErrorText(kSystemErrorStop);
    DebugError("[TNetCommObj.DoHttpPost]异常：" + std::string(e.what()));
  }
  DebugLeave("TNetCommObj.DoHttpPost");
  return ok;
}

// Copies the answer's fields into the request, where Poll and the caller read them. All fields are
// parsed before the first one is stored, so an unreadable answer leaves the earlier ones in place.
bool TNetCommObj::ParseResponse(IRequest* request, std::string_view response) {
  DebugEnter("TNetCommObj.ParseResponse");
  bool ok = false;
  try {
    TResponseFields fields;
    std::string failure;
    if (!ReadResponseFields(response, fields, failure)) throw std::runtime_error(failure);
    request->SetResponseType(fields.type);
    request->SetResponseData(fields.data);
    request->SetErrorCode(fields.errorCode);
    request->SetErrorMessage(fields.errorMessage);
    request->SetReason(fields.reason);
    ok = true;
  } catch (const std::exception& e) {
    SetErrorText("服务端反馈信息有误。");
    DebugError("[TNetCommObj.ParseResponse]异常：" + std::string(e.what()));
  }
  DebugLeave("TNetCommObj.ParseResponse");
  return ok;
}

// Runs body and turns any exception into an error text, a log line and onFailure. Poll has its own
// inner use of it, so a throw during polling gives NetPostNotReady and not the NetPostFailed of
// the outer one.
template <class F>
int32_t TNetCommObj::Guarded(int32_t onFailure, F&& body) {
  std::string failure;
  try {
    return body();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  SetErrorText(kSystemError);
  DebugError("[TNetCommObj.HttpPost]异常：" + failure);
  return onFailure;
}

int32_t TNetCommObj::HttpPost(IRequest* request, sorrel::ICustomProgress* progress, int32_t range) {
  DebugEnter("TNetCommObj.HttpPost");
  TProgressStep step(progress, range);
  const int32_t result = Guarded(NetPostFailed, [&] {
    // Done before every post, so a proxy changed in the meantime is used without creating a new
    // component.
    RefreshProxy(false);
    return Exchange(request, step);
  });
  step.Finish();
  DebugLeave("TNetCommObj.HttpPost");
  return result;
}

int32_t TNetCommObj::Exchange(IRequest* request, TProgressStep& progress) {
  if (!RequestCheck(request)) return NetPostFailed;
  const std::string taskID = request->GetTaskID();
  const std::optional<TTaskInfo> task = TTaskObj::Find(taskID);
  if (!task) {
    SetErrorText("请求编号：" + taskID + "不存在");
    return NetPostFailed;
  }
  // The steps are the first post, the initial wait and one per attempt: Attempt 3 gives 5. Without
  // an automatic response only one of the 2 steps is taken here, and Finish moves the position to
  // the end.
  progress.SetSteps(task->HasAutoResponse ? task->Attempt + 2 : 2);
  std::string response;
  if (!DoHttpPost(task->Request, request, response)) return NetPostFailed;
  if (!ParseResponse(request, response)) return NetPostFailed;
  progress.Advance();
  if (!task->HasAutoResponse) return NetPostDone;
  return Poll(*task, request, progress);
}

// Polling starts only if the first answer has type SUCCESS and code 10042. Any other answer ends
// with NetPostNotReady and its code and message as the error text.
int32_t TNetCommObj::Poll(const TTaskInfo& task, IRequest* request, TProgressStep& progress) {
  if (!win::SameTextAscii(request->GetResponseType(), "SUCCESS") ||
      !win::SameTextAscii(request->GetErrorCode(), "10042")) {
    SetErrorText("[" + request->GetErrorCode() + "]" + request->GetErrorMessage());
    return NetPostNotReady;
  }
  // Set in advance for a loop that never runs, as with Attempt 0; failures and answers inside the
  // loop replace it.
  SetErrorText("连接超时");
  const std::string kept = request->GetRequestText();
  const int32_t result = Guarded(NetPostNotReady, [&] {
    // A negative value has to be raised to 0 before the cast: -1 would become a wait of
    // 4294967295.
    TCommonUtils::Delay(static_cast<uint32_t>(std::max(task.Delay, 0)));
    progress.Advance();
    // Built once from the serial known after the first answer; every attempt sends the same body.
    request->SetRequestText(PollBody(request->GetSerialKey(), request->GetSerial()));
    for (int32_t attempt = 0; attempt < task.Attempt; ++attempt) {
      std::string response;
      // A failed post ends the polling, whereas an answer that cannot be parsed only costs one
      // attempt and is followed by another wait.
      if (!DoHttpPost(task.AutoResponse, request, response)) break;
      if (ParseResponse(request, response)) {
        const std::string code = request->GetErrorCode();
        if (win::SameTextAscii(request->GetResponseType(), "SUCCESS") && (code == "null" || code.empty()))
          return NetPostPolled;
        Ref<IMessageConvert> messages;
        GetMessageConvert(messages);
        SetErrorText("[" + code + "]" + messages->Convert(code, request->GetErrorMessage()));
        // Only 10042 keeps the loop going; any other code is final.
        if (!win::SameTextAscii(code, "10042")) break;
      }
      // The wait also follows the last attempt. With Delay 2000, Interval 2000 and Attempt 3, a
      // task that keeps answering 10042 waits 2000 + 3 * 2000 = 8000 in all.
      TCommonUtils::Delay(static_cast<uint32_t>(std::max(task.Interval, 0)));
      progress.Advance();
    }
    return NetPostNotReady;
  });
  // Reached after an exception as well, because Guarded catches it, so the caller always gets back
  // the text it had set.
  request->SetRequestText(kept);
  return result;
}

namespace {
constexpr sorrel::TGUID kNetCommIids[] = {INetCommIntf::IID, IBusinessObject::IID};
}  // namespace

const sorrel::ServiceClass NetCommServiceClass{"TNetCommObj", &CreateBusinessObject<TNetCommObj>, kNetCommIids};

}  // namespace baseservice
