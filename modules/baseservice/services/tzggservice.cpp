// The authority's notices: their table TZGGXXB and the service that downloads them.
#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "baseservice/asynccalls.h"
#include "baseservice/netcomm.h"
#include "baseservice/operatornoticeimpl.h"
#include "mainconnection.h"
#include "win/text.h"

namespace baseservice {
namespace {

using nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Stores the authority's notices in the local table TZGGXXB and fetches new ones from the server.
// The service methods obtain the data access object through its getter and turn exceptions into a
// false result with an error text. A download sends the identifier and time of the newest stored
// notice, parses the answer into entities and hands them to the data access object, which inserts
// or updates row by row. The asynchronous variant runs the same download on the shared pool and
// drops its result.
constexpr const char* kUnexpected = "系统异常，请稍后再试";

using dbfield::Integer;
using dbfield::SetInteger;
using dbfield::SetText;
using dbfield::Text;

// Reads the row the record set currently stands on. getData fetches the fields object once and
// calls this again after each Next, so the fields must follow the cursor.
TTzggEntity ReadEntity(sorrel::IDBFields& fields) {
  TTzggEntity entity;
  entity.id = Integer(fields, "id");
  entity.djs = Integer(fields, "djs");
  entity.sftc = Integer(fields, "sftc");
  entity.sfyd = Integer(fields, "sfyd");
  entity.xxId = Text(fields, "xxId");
  entity.bt = Text(fields, "bt");
  entity.lx = Text(fields, "lx");
  entity.nr = Text(fields, "nr");
  entity.yxqq = Text(fields, "yxqq");
  entity.yxqz = Text(fields, "yxqz");
  entity.fbgxsj = Text(fields, "fbgxsj");
  return entity;
}

Ref<sorrel::IDBRecordSet> Open(sorrel::IDBObject& db, std::string_view statement, const sorrel::TDBValues& values,
                               Ref<sorrel::IDBFields>& fields) {
  Ref<sorrel::IDBRecordSet> rows;
  // A query that does not open, gives no record set or has no fields ends in an exception, so
  // callers can use both references without checking them. The database's own error text is
  // preferred over the fixed one.
  if (!db.OpenQuery(statement, values, rows) || !rows) throw std::runtime_error(LastErrorOr(db, "the query did not open"));
  rows->Fields(fields);
  if (!fields) throw std::runtime_error("the query has no fields");
  return rows;
}

// A member as text: strings as they are, other values as their JSON text, a missing or
// null member as "".
std::string TextMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  // A string must not go through dump, which would add quotes and escapes: the JSON string "a"
  // would become three characters. The number 12 does go through dump and becomes "12".
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// A member read as text and taken as a whole 32-bit integer; 0 when it is none.
int32_t IntegerMember(const json& object, const char* name) {
  const std::string text = TextMember(object, name);
  int32_t value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both conditions are needed. "12a" parses to 12 but stops before the "a", and 2147483648
  // reports a range error; both give 0, as does an empty text. "-3" gives -3, while " 12" and "+5"
  // give 0 because from_chars skips neither blanks nor a plus sign.
  return failure == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string Message(const std::exception& e) { return e.what(); }

// Writes the trace's exit on every way out.
class TTrace {
 public:
  explicit TTrace(const char* name) : name_(name) { DebugEnter(name_); }
  ~TTrace() { DebugLeave(name_); }
  // A copy would write the exit a second time when it is destroyed.
  TTrace(const TTrace&) = delete;
  TTrace& operator=(const TTrace&) = delete;

 private:
  // Just the pointer is kept, so the name must outlive the trace; a string literal does.
  const char* name_;
};

}  // namespace

// ---- Data access ----
bool TTzggDaoImpl::getData(std::vector<TTzggEntity>& list, std::string& error, int32_t page, int32_t size) {
  error.clear();
  list.clear();
  try {
    std::string clause;
    // Page -1 asks for the whole table. Other pages count from 1: page 3 with size 20 gives offset
    // 20 * (3 - 1) = 40 and the clause " limit 40, 20".
    if (page != -1) {
      // Both factors are widened first, because a product of two 32-bit values, such as 100000 *
      // 99999, would overflow int32_t.
      const int64_t offset = static_cast<int64_t>(size) * (static_cast<int64_t>(page) - 1);
      clause = FormatText(" limit %d, %d", {offset, size});
    }
    Ref<sorrel::IDBObject> db = MainConnection();
    Ref<sorrel::IDBFields> fields;
    Ref<sorrel::IDBRecordSet> rows =
        Open(*db, FormatText(" select * from TZGGXXB order by fbgxsj desc %s ", {clause}), {}, fields);
    for (; !rows->Eof(); rows->Next()) list.push_back(ReadEntity(*fields));
    return true;
  } catch (const std::exception& e) {
    error = Message(e);
  } catch (...) {
    error = "unknown failure";
  }
  DebugLogFmt("[异常]TTzggDaoImpl.getData：[%s]", {error});
  return false;
}

bool TTzggDaoImpl::addOrUpdateData(const std::vector<TTzggEntity>& list, std::string& error) {
  error.clear();
  // An empty list answers false with an empty error, so false alone does not mean that a write
  // failed.
  if (list.empty()) return false;
  bool allStored = true;
  for (const TTzggEntity& entity : list) {
    std::string failure;
    // The try block sits inside the loop, so an exception ends the work on one entity and not the
    // whole list.
    try {
      Ref<sorrel::IDBObject> db = MainConnection();
      Ref<sorrel::IDBFields> fields;
      Ref<sorrel::IDBRecordSet> rows =
          Open(*db, "select * from TZGGXXB where xxId = ?", {sorrel::TDBValue(entity.xxId)}, fields);
      if (rows->Eof())
        rows->Append();
      else
        rows->Edit();
      SetText(*fields, "xxId", entity.xxId);
      SetText(*fields, "bt", entity.bt);
      SetText(*fields, "lx", entity.lx);
      SetText(*fields, "nr", entity.nr);
      SetText(*fields, "yxqq", entity.yxqq);
      SetText(*fields, "yxqz", entity.yxqz);
      SetText(*fields, "fbgxsj", entity.fbgxsj);
      SetInteger(*fields, "djs", entity.djs);
      SetInteger(*fields, "sftc", entity.sftc);
      SetInteger(*fields, "sfyd", entity.sfyd);
      if (!rows->Post()) throw std::runtime_error(LastErrorOr(*db, "the row was not written"));
      // Success skips the failure handling below the catch blocks.
      continue;
    } catch (const std::exception& e) {
      failure = Message(e);
    } catch (...) {
      failure = "unknown failure";
    }
    // The entities after a failing one are still written; the result tells of it.
    allStored = false;
    // A later failure overwrites an earlier one, so the caller sees the last text; the log gets
    // each of them.
    error = failure;
    DebugLogFmt("[异常]TTzggDaoImpl.addOrUpdateData：[%s]", {failure});
  }
  return allStored;
}

bool TTzggDaoImpl::getLatestData(TTzggEntity& entity, std::string& error) {
  error.clear();
  try {
    Ref<sorrel::IDBObject> db = MainConnection();
    Ref<sorrel::IDBFields> fields;
    Ref<sorrel::IDBRecordSet> rows = Open(*db, " select * from TZGGXXB order by id desc limit 0,1 ", {}, fields);
    // False with an empty error means that the table has no rows; false with a text means that
    // reading failed. The entity is assigned after a complete read, so it keeps its value in both
    // cases.
    if (rows->Eof()) return false;
    entity = ReadEntity(*fields);
    return true;
  } catch (const std::exception& e) {
    error = Message(e);
  } catch (...) {
    error = "unknown failure";
  }
  DebugLogFmt("[异常]TTzggDaoImpl.getLatestData：[%s]", {error});
  return false;
}

// ---- Service ----
bool TTzggServiceImpl::getData(std::vector<TTzggEntity>& list, std::string& error, int32_t page, int32_t size) {
  try {
    Ref<ITzggDao> dao;
    GetTzggDao(dao);
    return dao->getData(list, error, page, size);
  } catch (const std::exception& e) {
    // Reached when the data access object cannot be obtained, for instance. The list may then
    // still hold the caller's old content, so it is cleared here.
    list.clear();
    error = Message(e);
  } catch (...) {
    list.clear();
    error = "unknown failure";
  }
  return false;
}

bool TTzggServiceImpl::addOrUpdateData(const std::vector<TTzggEntity>& list, std::string& error) {
  try {
    Ref<ITzggDao> dao;
    GetTzggDao(dao);
    return dao->addOrUpdateData(list, error);
  } catch (const std::exception& e) {
    error = Message(e);
  } catch (...) {
    error = "unknown failure";
  }
  return false;
}

bool TTzggServiceImpl::getLatestData(TTzggEntity& entity, std::string& error) {
  try {
    Ref<ITzggDao> dao;
    GetTzggDao(dao);
    return dao->getLatestData(entity, error);
  } catch (const std::exception& e) {
    error = Message(e);
  } catch (...) {
    error = "unknown failure";
  }
  return false;
}

bool TTzggServiceImpl::updateData(std::string& error) {
  TTrace trace("TTzggServiceImpl.updateData");
  error.clear();
  try {
    Ref<INetCommIntf> netComm;
    GetNetComm(netComm);
    Ref<IRequest> request;
    netComm->NewRequest(request);
    if (!request) throw std::runtime_error("no request object");
    request->SetTaskID("0028");

    // The newest stored notice; empty texts when there is none or it cannot be read.
    TTzggEntity latest;
    {
      std::string latestError;
      // Failing to read the local table does not stop the download; the request then carries empty
      // texts for maxid and fbgxsj.
      if (!getLatestData(latest, latestError)) latest = TTzggEntity{};
    }
    // Member order matters to the server: an order-keeping writer, no spaces.
    ordered_json body;
    body["qqkhdlx"] = "0";
    // This is the server's identifier of the notice, not the local row number by which
    // getLatestData picks the newest row.
    body["maxid"] = latest.xxId;
    body["fbgxsj"] = latest.fbgxsj;
    request->SetRequestText(body.dump());

    Ref<INetCommIntf> comm;
    netComm->NewNetComm(comm);
    if (!comm) throw std::runtime_error("no network component");
    if (comm->HttpPost(request.get(), nullptr, 0) != NetPostDone) {
      error = comm->GetErrorMsg();
      return false;
    }
    // The post itself succeeded here, but the server may still have answered with an error of its
    // own, which is told by the response type.
    if (win::SameTextAscii(request->GetResponseType(), "ERROR")) {
      Ref<IMessageConvert> messages;
      GetMessageConvert(messages);
      const std::string code = request->GetErrorCode();
      // The server's message serves as the default when the table has no text for the code. Code
      // 10042 with the text T gives "[10042]T".
      error = "[" + code + "]" + messages->Convert(code, request->GetErrorMessage());
      return false;
    }

    // Text that is no JSON throws and ends in the handler below, with the fixed text for the
    // caller and the reason in the log.
    const json data = json::parse(request->GetResponseData());
    if (!data.is_object()) return false;
    auto list = data.find("tzggxxList");
    // An answer without the list stores nothing and returns false with an empty error, the same
    // result as an empty list gives.
    if (list == data.end()) return false;
    if (!list->is_array()) throw std::runtime_error("\"tzggxxList\" is no array");
    // The whole list is converted before anything is written, so one malformed element rejects the
    // download without leaving part of it in the table.
    std::vector<TTzggEntity> entities;
    entities.reserve(list->size());
    for (const json& item : *list) {
      if (!item.is_object()) throw std::runtime_error("an element of \"tzggxxList\" is no object");
      TTzggEntity entity;
      // The server's "id" goes to xxId. The entity's own id stays unset, as it belongs to the
      // local table.
      entity.xxId = TextMember(item, "id");
      entity.bt = TextMember(item, "bt");
      entity.lx = TextMember(item, "lx");
      entity.nr = TextMember(item, "nr");
      entity.yxqq = TextMember(item, "yxqq");
      entity.yxqz = TextMember(item, "yxqz");
      entity.fbgxsj = TextMember(item, "fbgxsj");
      entity.djs = IntegerMember(item, "djs");
      entity.sftc = IntegerMember(item, "sftc");
      entity.sfyd = 0;
      entities.push_back(std::move(entity));
    }
    Ref<ITzggDao> dao;
    GetTzggDao(dao);
    return dao->addOrUpdateData(entities, error);
  } catch (const std::exception& e) {
    // The caller gets a general text fit for display; the cause goes to the log.
    error = kUnexpected;
    DebugError("[TTzggServiceImpl.updateData]异常：" + Message(e));
  } catch (...) {
    error = kUnexpected;
    DebugError("[TTzggServiceImpl.updateData]异常：unknown failure");
  }
  return false;
}

void TTzggServiceImpl::updateDataAsync() {
  try {
    Ref<ITzggService> service;
    GetTzggService(service);
    // The lambda holds its own reference to the service, so the object lives until the call ends
    // even if the caller has released it. Capturing this instead would not keep it alive.
    GetAsyncCallsHelper().Run([service] {
      std::string ignored;
      service->updateData(ignored);
    });
  } catch (const std::exception& e) {
    // Covers a failure to get the service or to queue the call. Exceptions during the download
    // itself are handled and logged inside updateData.
    DebugError("[TTzggServiceImpl.updateDataAsync]异常：" + Message(e));
  } catch (...) {
    DebugError("[TTzggServiceImpl.updateDataAsync]异常：unknown failure");
  }
}

namespace {
// The interfaces each class is declared with: its own and the common IBusinessObject. The
// descriptors below refer to these arrays, which exist for as long as the module is loaded.
constexpr sorrel::TGUID kTzggDaoIids[] = {ITzggDao::IID, IBusinessObject::IID};
constexpr sorrel::TGUID kTzggServiceIids[] = {ITzggService::IID, IBusinessObject::IID};
}  // namespace

// Ties the class name, the function that creates an object and the interface list together for
// registration with the service library.
const sorrel::ServiceClass TzggDaoServiceClass{"TTzggDaoImpl", &CreateBusinessObject<TTzggDaoImpl>, kTzggDaoIids};
const sorrel::ServiceClass TzggServiceServiceClass{"TTzggServiceImpl", &CreateBusinessObject<TTzggServiceImpl>,
                                                   kTzggServiceIids};

}  // namespace baseservice
