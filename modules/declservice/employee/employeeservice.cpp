// The employee insurance data service: the staff ("0003") and contribution-base ("0006")
// downloads page by page from the employer's stored cursor, run directly or on a worker
// of the module's asynchronous-call pool; the result object of the last downloads; the
// forwarding of the staff queries; and the workbook exports of the two staff lists.
//
// Every download works for the employer it was given: its markers are read through the
// system-parameter data-access object and written for that employer, so a company switch
// while it runs moves nothing of another employer. One download of each kind runs at a
// time; a start while one runs starts nothing.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "baseservice/asynccalls.h"
#include "baseservice/businessobject.h"
#include "baseservice/netcomm.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/bgtaskimpl.h"
#include "declservice/commonutils.h"
#include "declservice/commutils.h"
#include "declservice/employee.h"
#include "declservice/employeedao.h"
#include "declservice/employeeserviceimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace declservice {
namespace {

using sorrel::Ref;

// Class part of the logged failures and of the notice about a refused start.
constexpr const char* kClass = "TEmployeeServiceImpl";
// Used where a run fails with neither a server message nor an exception text.
constexpr const char* kUnknownError = "未知错误";

// A failed run's text as the result object keeps it: never empty, since a waiting window
// takes a failure only by its text.
std::string FailureText(std::string_view text) {
  // For example, a transport failure whose exchange gives no text ends up here and is reported as
  // SystemErrorText.
  return text.empty() ? std::string(SystemErrorText) : std::string(text);
}

// ---- The result object ----
class TEmployeeUpdateInfo final : public IEmployeeUpdateInfo {
 public:
  // Hands out the object for its own interface or the root one, counting a reference each time.
  // For other identifiers the output pointer is set to null before the refusal, so the caller is
  // not left with an old value.
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    if (iid == IEmployeeUpdateInfo::IID || iid == sorrel::IInterface::IID) {
      *object = static_cast<IEmployeeUpdateInfo*>(this);
      return sorrel::S_OK;
    }
    *object = nullptr;
    return sorrel::E_NOINTERFACE;
  }
  // The owner frees it; references only count.
  int32_t AddRef() noexcept override { return ++refs_; }
  // Reaching zero deletes nothing, because the object is a member of the service. A reference to
  // it therefore does not keep the service alive, and a holder must keep the service as long as it
  // uses this object.
  int32_t Release() noexcept override { return --refs_; }

  int32_t GetAddCount() override { return Get(addCount_); }
  int32_t GetUpdateCount() override { return Get(updateCount_); }
  void SetAddCount(int32_t count) override { Set(addCount_, count); }
  void SetUpdateCount(int32_t count) override { Set(updateCount_, count); }
  std::string GetErrorText() override { return Get(errorText_); }
  bool GetSuccess() override { return Get(success_); }
  void SetErrorText(std::string_view text) override { Set(errorText_, std::string(text)); }
  void SetSuccess(bool success) override { Set(success_, success); }
  bool GetYgcbxxDone() override { return Get(ygcbxxDone_); }
  bool GetYgjfjsDone() override { return Get(ygjfjsDone_); }
  void SetYgcbxxDone(bool done) override { Set(ygcbxxDone_, done); }
  void SetYgjfjsDone(bool done) override { Set(ygjfjsDone_, done); }
  bool GetExtraFlag() override { return Get(extraFlag_); }
  void SetExtraFlag(bool flag) override { Set(extraFlag_, flag); }
  // Resets both counts and the outcomes of both downloads under one lock, so a reader never meets
  // a half-reset object. extraFlag_ is not touched and keeps its value.
  void Reset() override {
    std::lock_guard<std::mutex> lock(mutex_);
    addCount_ = updateCount_ = 0;
    success_ = ygcbxxDone_ = ygjfjsDone_ = ygjfjsSuccess_ = false;
    errorText_.clear();
    ygjfjsErrorText_.clear();
  }
  bool GetYgjfjsSuccess() override { return Get(ygjfjsSuccess_); }
  std::string GetYgjfjsErrorText() override { return Get(ygjfjsErrorText_); }

  // Adds one page's counters to both counts at once.
  void AddCounts(int32_t added, int32_t changed) {
    std::lock_guard<std::mutex> lock(mutex_);
    addCount_ += added;
    updateCount_ += changed;
  }
  // Stores flag and text under one lock, so that a failure flag cannot stand beside the text of an
  // earlier run.
  void SetYgjfjsOutcome(bool success, std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ygjfjsSuccess_ = success;
    ygjfjsErrorText_ = text;
  }

 private:
  template <class T>
  T Get(const T& field) {
    // The returned copy is made while the lock is still held, which matters for the strings: a
    // reference handed out instead could be read while the worker replaces the text.
    std::lock_guard<std::mutex> lock(mutex_);
    return field;
  }
  template <class T>
  void Set(T& field, T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    field = std::move(value);
  }

  // Atomic because references are taken and dropped without the mutex, possibly on the worker and
  // on the calling thread at once.
  std::atomic<int32_t> refs_{0};
  std::mutex mutex_;
  int32_t addCount_ = 0;
  int32_t updateCount_ = 0;
  bool success_ = false;
  std::string errorText_;
  bool ygcbxxDone_ = false;
  bool ygjfjsDone_ = false;
  bool extraFlag_ = false;
  bool ygjfjsSuccess_ = false;
  std::string ygjfjsErrorText_;
};

// ---- A reply as the downloads read it ----
struct TFeedback {
  // Code, cursor values and message are kept as text, whatever JSON type the server used for them.
  std::string code;
  // True only for code 88888, which makes the download ask for another page.
  bool more = false;
  std::string message;
  std::string page;
  std::string maxid;
  std::string gxsj;
};

// Missing and null members both give "". Other values are returned as JSON text, so a numeric code
// 88888 and the string "88888" compare equal afterwards.
std::string JsonText(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Treats the literal word "null", in any letter case, like an absent code.
bool IsNoCode(std::string_view code) { return code.empty() || win::SameTextAscii(code, "null"); }

// The text of the document element's first child element of that name (ASCII case
// ignored); "" when there is none.
std::string PageChildText(const std::string& page, const char* name) {
  pugi::xml_document doc;
  // An empty or unreadable page yields "", the same as a page without the element.
  if (!doc.load_buffer(page.data(), page.size())) return {};
  for (pugi::xml_node child = doc.document_element().first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && win::SameTextAscii(child.name(), name)) return child.text().get();
  return {};
}

// False means that the reply cannot be used, with the reason in out.message. True says only that
// the body was read; the caller still has to judge the service code.
bool ReadFeedback(baseservice::IRequest& request, TFeedback& out) {
  baseservice::DebugLog("开始解析反馈");
  // The destructor writes the closing trace line on every way out, the early returns and
  // exceptions included.
  struct TEnd {
    ~TEnd() { baseservice::DebugLog("结束解析反馈"); }
  } end;
  const std::string transport = request.GetErrorCode();
  // Code 10042 does not end the reading here: the body is still parsed and its own code decides.
  // Any other real code is final and is reported with the request's message.
  if (transport != "10042" && !IsNoCode(transport)) {
    out.code = transport;
    out.message = BracketedCodeText(transport, request.GetErrorMessage());
    return false;
  }
  // With exceptions switched off, a malformed body gives a discarded value, which is not an object
  // and so takes the next branch.
  const nlohmann::json body = nlohmann::json::parse(request.GetResponseData(), nullptr, false);
  if (!body.is_object()) {
    // The empty message makes Download put its generic text in place.
    out.message.clear();
    return false;
  }
  out.code = JsonText(body, "code");
  out.more = win::SameTextAscii(out.code, "88888");
  out.message = JsonText(body, "message");
  const std::string data = JsonText(body, "data");
  out.page = data.empty() ? std::string() : TCommUtils::DecodeData(data, false);
  out.maxid = JsonText(body, "maxid");
  out.gxsj = JsonText(body, "gxsj");
  // The value beside the page wins; only when it is missing or "null" is the page searched for its
  // own gxsj element.
  if (IsNoCode(out.gxsj)) out.gxsj = PageChildText(out.page, "gxsj");
  return true;
}

std::string Today() { return win::FormatDateTime("yyyymmdd", win::Now()); }

void SetMarker(std::string_view djxh, std::string_view key, std::string_view value) {
  Ref<ISysParamIntf> params;
  GetSysParamIntf(params);
  params->SetDjxhValue(djxh, key, value);
}

// The value stays "" if the lookup writes nothing, so a marker never set reads as empty, and an
// empty cursor is what the first request then carries.
std::string Marker(std::string_view djxh, std::string_view key) {
  Ref<ISysParamDao> dao;
  GetSysParamDao(dao);
  std::string value;
  dao->getData(djxh, key, value);
  return value;
}

// Throws instead of returning an empty reference, so callers can use the result without a test.
Ref<baseservice::IDataVO> Bag() {
  Ref<ISysParamIntf> params;
  GetSysParamIntf(params);
  Ref<baseservice::IDataVO> bag;
  params->GetGlobalParams(bag);
  if (!bag) throw std::runtime_error("no global parameters");
  return bag;
}

// Queues a background task of the class alias with a new serial as its identity.
void QueueBgTask(std::string_view alias, const std::string& data) {
  Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  std::unique_ptr<TBgTask> task = TBgTask::CreateTask(alias, funcs->NewSerial(), data);
  if (!task) throw std::runtime_error("unknown task class " + std::string(alias));
  // Saved before it is handed over, so the task is already stored when the service may start on
  // it.
  task->Save();
  Ref<IBgTaskService> service;
  GetBgTaskService(service);
  // release() gives the ownership to the task service. Until this line the unique_ptr frees the
  // task if saving or fetching the service throws.
  service->AddTask(task.release());
  service->WakeUp();
}

// Built with the JSON library so that the employer's number is quoted and escaped properly.
std::string DjxhData(std::string_view djxh) { return nlohmann::json{{"djxh", std::string(djxh)}}.dump(); }

// The name of a code in a dictionary ("" without the dictionary).
template <class Getter>
std::string DictName(Getter getter, std::string_view code) {
  Ref<IDictionary> dict;
  getter(dict);
  std::string name;
  // A code the dictionary does not know leaves the name as GetMc left it, starting from "".
  if (dict) dict->GetMc(code, name);
  return name;
}

// Rounds with the module's own rule before formatting, so that the two-decimal format has no
// rounding of its own left to decide; 3.5 becomes "3.50".
std::string Money(const win::Currency& value) {
  const long double x = TCommonUtils::RoundTo(2, static_cast<long double>(value.ToDouble()));
  return baseservice::FormatText("%.2f", {static_cast<double>(x)});
}

// ---- The service ----
class TEmployeeServiceImpl final
    : public baseservice::TImplements<baseservice::TBusinessObject, IEmployeeService> {
 public:
  // Gives out the service's own result object, not a snapshot, so the holder sees later downloads
  // change it.
  void GetUpdateInfo(Ref<IEmployeeUpdateInfo>& info) override { info = Ref<IEmployeeUpdateInfo>(&info_); }

  bool GetYgcbxxList(std::string_view djxh, TYgcbxxList& list, std::string& error, int32_t pageNo, int32_t pageSize,
                     std::string_view zjlx, std::string_view zjhm, std::string_view xm, int32_t jfzt,
                     std::string_view dwsbbm) override {
    return Dao()->getData(djxh, list, error, pageNo, pageSize, zjlx, zjhm, xm, jfzt, dwsbbm);
  }
  bool GetRyCounts(std::string_view djxh, int32_t& total, int32_t& paying, int32_t& stopped,
                   std::string& error) override {
    return Dao()->GetRyCounts(djxh, total, paying, stopped, error);
  }
  bool getJfjscxData(std::string_view djxh, TYgjfjscxList& list, std::string& error, int32_t pageNo, int32_t pageSize,
                     std::string_view zjlx, std::string_view zjhm, std::string_view xm) override {
    return Dao()->getJfjscxData(djxh, list, error, pageNo, pageSize, zjlx, zjhm, xm);
  }
  int32_t GetYgzs(std::string_view djxh) override { return Dao()->GetYgzs(djxh); }
  bool GetRyxxByGrsbbm(std::string_view djxh, TYgcbxxEntity& entity, std::string_view grsbbm,
                       std::string_view sbjbjgdm, std::string& error) override {
    return Dao()->GetRyxxByGrsbbm(djxh, entity, grsbbm, sbjbjgdm, error);
  }
  void UpdateRyJfgz(std::string_view djxh) override { Dao()->UpdateRyJfgz(djxh); }

  // Runs on the caller's thread and returns when the last page is stored. The page counters reach
  // the result object, but success and error text are written there by the worker, not by this
  // method.
  bool updateYgcbxx(std::string_view djxh, std::string& error) override {
    return Download(kStaff, djxh, error);
  }

  bool updateYgjfjs(std::string_view djxh, std::string& error) override {
    const bool ok = Download(kBases, djxh, error);
    // Recorded here and not in the worker, so that direct runs leave an outcome too.
    info_.SetYgjfjsOutcome(ok, ok ? std::string_view() : std::string_view(error));
    try {
      // The task is queued after failed runs as well. Failing to queue it is logged and does not
      // change the result, which speaks for the download alone.
      QueueBgTask("dunlin_task_TBgTask_YgjfjsDone", DjxhData(djxh));
    } catch (const std::exception& e) {
      LogAccessException(kClass, "QueueBgTask", e.what());
    }
    return ok;
  }

  void StartUpdateYgcbxx(std::string_view djxh) override {
    // The lambda captures nothing, so it converts to the plain function pointer StartWorker takes;
    // the object and the employer come in as arguments.
    StartWorker(ygcbxxRunning_, "ygcbxx_update_djxh", "StartUpdateYgcbxx", djxh,
                [](TEmployeeServiceImpl& self, const std::string& employer) { self.UpdateYgcbxxWorker(employer); });
  }
  void StartUpdateYgjfjs(std::string_view djxh) override {
    StartWorker(ygjfjsRunning_, "ygjfjs_update_djxh", "StartUpdateYgjfjs", djxh,
                [](TEmployeeServiceImpl& self, const std::string& employer) { self.UpdateYgjfjsWorker(employer); });
  }

  bool exportData(std::string_view fileName, const TYgcbxxList& list, std::string& error) override {
    return Export("exportData", fileName, error, [&](workbook::TWorksheet& sheet) {
      for (size_t i = 0; i < list.size(); ++i) {
        const TYgcbxxEntity& e = list[i];
        // Data starts in row 1, so row 0 of the opened workbook keeps whatever it holds.
        const int row = static_cast<int>(i) + 1;
        sheet.SetCellText(0, row, e.xm);
        // Values other than 1 and 2 write nothing, and the cell keeps the workbook's content.
        if (e.xb == 1) sheet.SetCellText(1, row, "男");
        else if (e.xb == 2) sheet.SetCellText(1, row, "女");
        sheet.SetCellText(2, row, DictName(GetZjlxDictionary, e.zjlx));
        sheet.SetCellText(3, row, e.zjhm);
        sheet.SetCellText(4, row, e.csrq);
        sheet.SetCellText(5, row, DictName(GetGjdqDictionary, e.gjdq));
        sheet.SetCellText(6, row, e.jfzt == 0 ? "停止缴费" : e.jfzt == 1 ? "正常缴费" : "");
      }
    });
  }

  bool exportJfjscxData(std::string_view fileName, const TYgjfjscxList& list, std::string& error) override {
    return Export("exportJfjscxData", fileName, error, [&](workbook::TWorksheet& sheet) {
      Ref<ICbxmIntf> items;
      // Fetched once for the whole export. Without the dictionary the three item columns come out
      // empty and the export still goes on.
      GetXzGzDictionary(items);
      auto itemName = [&](std::vector<std::string> codes) {
        std::string name;
        if (items) items->GetCbxmMc(codes, name);
        return name;
      };
      for (size_t i = 0; i < list.size(); ++i) {
        const TYgjfjscxEntity& e = list[i];
        const int row = static_cast<int>(i) + 1;
        sheet.SetCellText(0, row, std::to_string(i + 1));
        sheet.SetCellText(1, row, e.xm);
        sheet.SetCellText(2, row, DictName(GetZjlxDictionary, std::to_string(e.zjlx)));
        sheet.SetCellText(3, row, e.zjhm);
        sheet.SetCellText(4, row, Money(e.jfjs));
        sheet.SetCellText(5, row, Money(e.jfgz));
        // The three columns name the same item ever more precisely by lengthening the code path:
        // zsxmdm alone, then with zspmdm, then with zszmdm.
        sheet.SetCellText(6, row, itemName({e.zsxmdm}));
        sheet.SetCellText(7, row, itemName({e.zsxmdm, e.zspmdm}));
        sheet.SetCellText(8, row, itemName({e.zsxmdm, e.zspmdm, e.zszmdm}));
        sheet.SetCellText(9, row, e.ksjfyf);
        sheet.SetCellText(10, row, e.tzjfyf);
        sheet.SetCellText(11, row, e.grsbbm);
        sheet.SetCellText(12, row, e.dwsbbm);
        sheet.SetCellText(13, row, DictName(GetSbjbjgDictionary, e.sbjbjgdm));
      }
    });
  }

 private:
  // What differs between the two downloads, so that Download and Pages can serve both. The three
  // keys are marker names stored per employer.
  struct TKind {
    const char* trace;      // "TEmployeeServiceImpl.updateYgcbxx"
    const char* operation;  // "updateYgcbxx"
    const char* code;       // service code
    const char* gxsjKey;
    const char* maxidKey;
    const char* dateKey;
    // Chooses the storing method, the acceptance of code 20003 and the moment at which the date
    // marker is written.
    bool staff;
  };
  static constexpr TKind kStaff{"TEmployeeServiceImpl.updateYgcbxx", "updateYgcbxx", "0003", "ygcbxx_gxsj",
                                "ygcbxx_maxid", "ygcbxx_xtgxsj", true};
  static constexpr TKind kBases{"TEmployeeServiceImpl.updateYgjfjs", "updateYgjfjs", "0006", "ygjfjs_gxsj",
                                "ygjfjs_maxid", "ygjfjs_xtgxsj", false};

  static Ref<IEmployeeDao> Dao() {
    Ref<IEmployeeDao> dao;
    GetEmployeeDao(dao);
    return dao;
  }

  // Wraps the page loop so that no exception leaves it, and guarantees a non-empty error text
  // whenever the result is false. updateYgjfjs and the staff worker rely on that text.
  bool Download(const TKind& kind, std::string_view djxhView, std::string& error) noexcept {
    baseservice::DebugEnter(kind.trace);
    error.clear();
    bool result = false;
    const std::string djxh(djxhView);
    try {
      bool transport = false;
      result = Pages(kind, djxh, error, transport);
      // A transport failure keeps the dispatcher's text as it is.
      if (!result && !transport && error.empty()) error = kUnknownError;
    } catch (const std::exception& e) {
      error = e.what();
      LogAccessException(kClass, kind.operation, error);
      result = false;
    } catch (...) {
      error = kUnknownError;
      LogAccessException(kClass, kind.operation, error);
      result = false;
    }
    // A transport failure without a text, or an exception without one, still says it failed.
    if (!result) error = FailureText(error);
    baseservice::DebugLeave(kind.trace);
    return result;
  }

  // Asks for pages until the server signals the end. The cursor is read from the markers once,
  // before the loop; from then on each reply supplies the cursor of the next request. A false
  // result leaves earlier pages stored.
  bool Pages(const TKind& kind, const std::string& djxh, std::string& error, bool& transport) {
    if (kind.staff) SetMarker(djxh, kind.dateKey, Today());
    std::string gxsj = Marker(djxh, kind.gxsjKey);
    std::string maxid = Marker(djxh, kind.maxidKey);
    if (!kind.staff) SetMarker(djxh, kind.dateKey, Today());
    Ref<baseservice::INetCommIntf> shared;
    baseservice::GetNetComm(shared);
    if (!shared) throw std::runtime_error("创建平台组件接口失败！");
    Ref<baseservice::INetCommIntf> comm;
    // The download works on its own communication object, made from the shared one and used for
    // all its pages.
    shared->NewNetComm(comm);
    if (!comm) throw std::runtime_error("创建平台组件接口失败！");
    const Ref<IEmployeeDao> dao = Dao();
    for (;;) {
      // A new exchange for every page, while the connection object and the data-access object stay
      // the same.
      TServiceExchange exchange(kind.code, "yblsh", {}, comm);
      exchange.Body()["kjywrdjxh"] = djxh;
      exchange.Body()["gxsj"] = gxsj;
      exchange.Body()["maxid"] = maxid;
      baseservice::DebugLogFmt("开始发起请求 [%s]", {exchange.Serial()});
      if (!exchange.Post(nullptr, 0, {baseservice::NetPostPolled})) {
        error = exchange.ErrorText();
        // Tells Download that the text comes from the transport, so it is not replaced by
        // kUnknownError when empty.
        transport = true;
        return false;
      }
      baseservice::DebugLogFmt("结束发起请求 [%s]", {exchange.Serial()});
      TFeedback reply;
      if (!ReadFeedback(exchange.Request(), reply)) {
        error = reply.message;
        return false;
      }
      // Taken over before the code is judged; the values are used only if the loop comes round
      // again.
      maxid = reply.maxid;
      gxsj = reply.gxsj;
      // These codes end the run successfully without storing a page. Code 20003 does so for the
      // staff only; for the bases it falls through to the failure below.
      if (win::SameTextAscii(reply.code, "20001") || (kind.staff && win::SameTextAscii(reply.code, "20003")))
        return true;
      // An absent code counts as success, like 00000. Anything else stops the run with the
      // server's message.
      if (!(reply.code == "00000" || reply.more || IsNoCode(reply.code))) {
        error = reply.message;
        return false;
      }
      if (kind.staff) {
        int32_t added = 0, changed = 0;
        // The last argument is worked out anew for each page, before the page is stored, so it can
        // change once the first page has brought in rows.
        if (!dao->addOrUpdateYgcbxx(djxh, reply.page, added, changed, error, !HasStaffRows(djxh))) return false;
        info_.AddCounts(added, changed);
      } else if (!dao->addOrUpdateYgjfjs(djxh, reply.page, error, !HasBaseRows(djxh))) {
        return false;
      }
      // Checked after storing, because the last page carries data too. Codes 88888, 88888, 00000
      // mean three stored pages and then the return.
      if (!reply.more) return true;
    }
  }

  using TWorkerBody = void (*)(TEmployeeServiceImpl&, const std::string&);

  void StartWorker(std::atomic<bool>& running, const char* bagKey, const char* operation, std::string_view djxhView,
                   TWorkerBody body) {
    // The worker runs after this call has returned, when the caller's view may no longer be valid,
    // so the employer is copied.
    const std::string djxh(djxhView);
    try {
      Bag()->SetString(bagKey, djxh);
      // Test and set in one atomic step: of two simultaneous starts just one sees false and goes
      // on. RunWorker clears the flag at the end of the run.
      if (running.exchange(true)) {
        baseservice::DebugLogFmt("%s.%s：下载正在进行，本次未启动 [%s]", {kClass, operation, djxh});
        return;
      }
      // The reference captured by the lambda keeps the service, with its result object and flags,
      // alive until the worker has finished.
      Ref<IEmployeeService> self(this);
      baseservice::GetAsyncCallsHelper().Run(
          [self, body, djxh] { body(static_cast<TEmployeeServiceImpl&>(*self.get()), djxh); });
    } catch (const std::exception& e) {
      running.store(false);
      LogAccessException(kClass, operation, e.what());
    }
  }

  // Clears the running flag, then tells the waiting window (so that it may start again).
  // An exception of the body is logged and its text (the generic one when it has none) is
  // handed to fail, so that the run ends with a failure text.
  template <class Body, class Fail>
  void RunWorker(std::atomic<bool>& running, const char* operation, const char* handleKey, Body body,
                 Fail fail) noexcept {
    // Logs the original text, possibly empty, but hands on the one from FailureText. An exception
    // from the handler itself is logged here, so the flag is still cleared and the window still
    // told.
    auto failWith = [&](std::string_view text) {
      LogAccessException(kClass, operation, text);
      try {
        fail(FailureText(text));
      } catch (const std::exception& e) {
        LogAccessException(kClass, operation, e.what());
      }
    };
    try {
      body();
    } catch (const std::exception& e) {
      failWith(e.what());
    } catch (...) {
      failWith(kUnknownError);
    }
    running.store(false);
    try {
      // Reached after success and failure alike, since a window waiting for a failed run has to
      // hear of it too.
      NotifyBagWindow(handleKey);
    } catch (const std::exception& e) {
      LogAccessException(kClass, operation, e.what());
    }
  }

  // Decides between a complete and an incremental download. Unless the employer's ygcbxx_qlgx
  // marker is "y", the local staff is deleted and the cursor emptied, so everything is fetched
  // again; with "y" the run continues from the stored cursor.
  void UpdateYgcbxxWorker(const std::string& djxh) noexcept {
    RunWorker(
        ygcbxxRunning_, "UpdateYgcbxxWorker", "ygcbxx_handle",
        [&] {
          const Ref<baseservice::IDataVO> bag = Bag();
          // Set to false first, so that a true left by an earlier run is not taken for a clearing
          // done by this one.
          bag->SetBoolean("ygcbxx_cleard", false);
          if (!win::SameTextAscii(Marker(djxh, "ygcbxx_qlgx"), "y")) {
            std::string error;
            if (!Dao()->clearRyxx(djxh, error)) {
              // Nothing has been downloaded and the cursor is untouched, so the next start tries
              // the clearing again.
              info_.SetErrorText(FailureText(error));
              return;
            }
            // Both parts of the cursor are emptied along with the rows; otherwise the request
            // would carry on from an old position over an empty table.
            SetMarker(djxh, "ygcbxx_gxsj", "");
            SetMarker(djxh, "ygcbxx_maxid", "");
            bag->SetBoolean("ygcbxx_cleard", true);
          }
          std::string error;
          const bool ok = updateYgcbxx(djxh, error);
          info_.SetSuccess(ok);
          if (ok) {
            // Written only after a complete success. A first download that breaks off on its third
            // page leaves the marker unset, and the next run clears the rows and begins again.
            SetMarker(djxh, "ygcbxx_qlgx", "y");
            QueueBgTask("dunlin_task_TBgTask_YgcbxxDone", DjxhData(djxh));
          } else {
            info_.SetErrorText(FailureText(error));
          }
        },
        [this](const std::string& text) { info_.SetErrorText(text); });
  }

  void UpdateYgjfjsWorker(const std::string& djxh) noexcept {
    RunWorker(
        ygjfjsRunning_, "UpdateYgjfjsWorker", "ygjfjscx_handle",
        [&] {
          std::string error;
          // The result is not needed here, because updateYgjfjs has already put outcome and text
          // into the result object. The handler below serves only exceptions that escape it.
          updateYgjfjs(djxh, error);
        },
        [this](const std::string& text) { info_.SetYgjfjsOutcome(false, text); });
  }

  template <class Fill>
  bool Export(const char* operation, std::string_view fileName, std::string& error, Fill fill) noexcept {
    // Opens an existing workbook, lets fill write into its first sheet and saves it. If fill
    // throws, Save is skipped.
    error.clear();
    try {
      workbook::TWorkbook book;
      book.Open(win::NativePath(fileName));
      if (book.SheetCount() < 1) {
        error = "工作簿中没有工作表";
        // Returns without a log entry, unlike the exceptions, which reach the log call at the end.
        return false;
      }
      fill(book.Sheet(0));
      book.Save();
      return true;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = kUnknownError;
    }
    LogAccessException(kClass, operation, error);
    return false;
  }

  // Shared by both downloads, the worker threads and whoever called GetUpdateInfo; its own mutex
  // guards the access.
  TEmployeeUpdateInfo info_;
  // One flag per kind, so a staff run and a base run may overlap. The flags belong to the Start
  // methods and their workers; updateYgcbxx and updateYgjfjs neither read nor set them.
  std::atomic<bool> ygcbxxRunning_{false};
  std::atomic<bool> ygjfjsRunning_{false};
};

constexpr sorrel::TGUID kIids[] = {IEmployeeService::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass EmployeeServiceClass{
    "TEmployeeServiceImpl", &baseservice::CreateBusinessObject<TEmployeeServiceImpl>, kIids};

}  // namespace declservice
