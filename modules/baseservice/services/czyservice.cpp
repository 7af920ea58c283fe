// The local operator: its table CZYXXB and the service over it.
#include <stdexcept>
#include <string>

#include "baseservice/operatornoticeimpl.h"
#include "mainconnection.h"
#include "win/text.h"

namespace baseservice {
namespace {

// Used for reading and for writing: addOrUpdateData edits or appends through the record set this
// query opens.
constexpr const char* kSelectAll = " select * from CZYXXB ";

using dbfield::Integer;
using dbfield::SetInteger;
using dbfield::SetText;
using dbfield::Text;

}  // namespace

// ---- Data access ----
TCzyDaoImpl::TCzyDaoImpl() {
  // The object is unusable without the base functions, which convert its two switches, so each
  // failure to get them throws out of the constructor.
  Ref<sorrel::IServiceFactory> factory;
  GetServiceFactory(factory);
  Ref<sorrel::IInterface> object;
  if (!factory ||
      !factory->CreateService(sorrel::GUIDToString(sorrel::IBaseFuncs::IID), sorrel::IBaseFuncs::IID, object) ||
      !object)
    throw std::runtime_error("创建基础函数接口失败！");
  baseFuncs_ = sorrel::QueryAs<sorrel::IBaseFuncs>(object);
  if (!baseFuncs_) throw std::runtime_error("创建基础函数接口失败！");
}

// Replaces list with the whole table, one entity per row. Failures do not leave as exceptions:
// they are logged, and the caller gets false with the reason in error.
bool TCzyDaoImpl::getData(std::vector<TCzyEntity>& list, std::string& error) {
  error.clear();
  list.clear();
  try {
    Ref<sorrel::IDBObject> db = MainConnection();
    Ref<sorrel::IDBRecordSet> rows;
    if (!db->OpenQuery(kSelectAll, rows) || !rows) throw std::runtime_error(LastErrorOr(*db, "the query did not open"));
    Ref<sorrel::IDBFields> fields;
    rows->Fields(fields);
    if (!fields) throw std::runtime_error("the query has no fields");
    for (; !rows->Eof(); rows->Next()) {
      TCzyEntity entity;
      entity.XM = Text(*fields, "XM");
      entity.SJ = Text(*fields, "SJ");
      entity.GDDH = Text(*fields, "GDDH");
      entity.GW = Text(*fields, "GW");
      entity.LXDZ = Text(*fields, "LXDZ");
      entity.MM = Text(*fields, "MM");
      // The column is an integer while TextToBool takes text, so the number goes through its
      // decimal form: 1 is passed as "1".
      entity.SFQY = baseFuncs_->TextToBool(std::to_string(Integer(*fields, "SFQY")));
      entity.SFJZMM = baseFuncs_->TextToBool(std::to_string(Integer(*fields, "SFJZMM")));
      list.push_back(std::move(entity));
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure";
  }
  // Reached from both handlers only; the successful path has returned by then.
  DebugLogFmt("[异常]TCzyDaoImpl.getData：[%s]", {error});
  return false;
}

// Writes every column of the entity, so a caller that wants to change one value must first read
// the row and pass it back complete, as SetEnabled and SetPassword do.
bool TCzyDaoImpl::addOrUpdateData(const TCzyEntity& entity, std::string& error) {
  error.clear();
  try {
    Ref<sorrel::IDBObject> db = MainConnection();
    Ref<sorrel::IDBRecordSet> rows;
    if (!db->OpenQuery(kSelectAll, rows) || !rows) throw std::runtime_error(LastErrorOr(*db, "the query did not open"));
    Ref<sorrel::IDBFields> fields;
    rows->Fields(fields);
    if (!fields) throw std::runtime_error("the query has no fields");
    // An empty table gets its first row; otherwise the cursor still stands on the first row after
    // opening, and that one is edited. The table therefore never grows beyond one row through this
    // method.
    if (rows->Eof())
      rows->Append();
    else
      rows->Edit();  // only the first row is ever written
    SetText(*fields, "XM", entity.XM);
    SetText(*fields, "SJ", entity.SJ);
    SetText(*fields, "GDDH", entity.GDDH);
    SetText(*fields, "GW", entity.GW);
    SetText(*fields, "LXDZ", entity.LXDZ);
    SetText(*fields, "MM", entity.MM);
    SetInteger(*fields, "SFQY", baseFuncs_->BoolToInt(entity.SFQY));
    SetInteger(*fields, "SFJZMM", baseFuncs_->BoolToInt(entity.SFJZMM));
    // A write the engine refuses is a failure, not a success of the query.
    if (!rows->Post()) throw std::runtime_error(LastErrorOr(*db, "the row was not written"));
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure";
  }
  DebugLogFmt("[异常]TCzyDaoImpl.addOrUpdateData：[%s]", {error});
  return false;
}

// ---- Service ----
TCzyServiceImpl::TCzyServiceImpl() {
  try {
    Ref<ICzyDao> dao;
    GetCzyDao(dao);
    std::vector<TCzyEntity> rows;
    std::string error;
    dao->getData(rows, error);
    // The switches and the password always have a row to live in.
    if (rows.empty()) dao->addOrUpdateData(TCzyEntity{}, error);
  } catch (...) {
    // Without the data-access object the operations read as false.
  }
  // Outside the try block, so the value object is made even when the data access failed.
  dataVO_ = NewDataVO();
}

// Turns a failure to get the data-access object into an empty list, so callers need to test only
// for empty. The error text is dropped here; getData has the variant that reports it.
std::vector<TCzyEntity> TCzyServiceImpl::ReadRows() {
  std::vector<TCzyEntity> rows;
  try {
    Ref<ICzyDao> dao;
    GetCzyDao(dao);
    std::string error;
    dao->getData(rows, error);
  } catch (...) {
    rows.clear();
  }
  return rows;
}

// Reads the table on each call instead of keeping a copy, so a change made elsewhere shows at
// once. Without a row the answer is false.
bool TCzyServiceImpl::IsEnabled() {
  const std::vector<TCzyEntity> rows = ReadRows();
  return !rows.empty() && rows.front().SFQY;
}

bool TCzyServiceImpl::IsPasswordRemembered() {
  const std::vector<TCzyEntity> rows = ReadRows();
  return !rows.empty() && rows.front().SFJZMM;
}

// Reads the row, changes one switch and writes the whole row back, which keeps the other columns.
// Without a row nothing is written, and a failed write is not reported to the caller.
void TCzyServiceImpl::SetEnabled(bool value) {
  std::vector<TCzyEntity> rows = ReadRows();
  if (rows.empty()) return;
  rows.front().SFQY = value;
  std::string error;
  addOrUpdateData(rows.front(), error);
}

// Works like SetEnabled, but on SFJZMM.
void TCzyServiceImpl::SetPasswordRemembered(bool value) {
  std::vector<TCzyEntity> rows = ReadRows();
  if (rows.empty()) return;
  rows.front().SFJZMM = value;
  std::string error;
  addOrUpdateData(rows.front(), error);
}

void TCzyServiceImpl::GetDataVO(Ref<IDataVO>& value) { value = dataVO_; }

// Passes the call to a data-access object fetched for this call. The handlers cover a failure to
// get that object: list is emptied and the reason goes to error, the same outcome a caller sees
// from a failed query.
bool TCzyServiceImpl::getData(std::vector<TCzyEntity>& list, std::string& error) {
  try {
    Ref<ICzyDao> dao;
    GetCzyDao(dao);
    return dao->getData(list, error);
  } catch (const std::exception& e) {
    list.clear();
    error = e.what();
  } catch (...) {
    list.clear();
    error = "unknown failure";
  }
  return false;
}

// The result and the error text come from the data-access object; the handlers add only the case
// that it could not be obtained.
bool TCzyServiceImpl::addOrUpdateData(const TCzyEntity& entity, std::string& error) {
  try {
    Ref<ICzyDao> dao;
    GetCzyDao(dao);
    return dao->addOrUpdateData(entity, error);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure";
  }
  return false;
}

// Compares digests, not texts: the given password is digested and matched with the stored MM
// without regard to ASCII case, so "AB12" equals "ab12". Without a row the answer is false.
bool TCzyServiceImpl::CheckPassword(std::string_view password) {
  const std::vector<TCzyEntity> rows = ReadRows();
  if (rows.empty()) return false;
  try {
    Ref<sorrel::IPlatformManager> platform;
    GetPlatformManager(platform);
    return win::SameTextAscii(platform->PasswordDigest(password), rows.front().MM);
  } catch (...) {
    return false;  // a text without a GBK form has no digest
  }
}

// Stores the digest of the password in the first row and leaves that row's other columns as read.
// It needs an existing row and does not create one.
bool TCzyServiceImpl::SetPassword(std::string_view password) {
  std::vector<TCzyEntity> rows = ReadRows();
  if (rows.empty()) return false;
  TCzyEntity& first = rows.front();
  try {
    if (password.empty()) {
      // An empty password is stored as an empty MM, not as the digest of an empty text.
      first.MM.clear();
    } else {
      Ref<sorrel::IPlatformManager> platform;
      GetPlatformManager(platform);
      first.MM = platform->PasswordDigest(password);
    }
  } catch (...) {
    // Leaves before the write, so the stored password stays as it was.
    return false;
  }
  std::string error;
  return addOrUpdateData(first, error);
}

namespace {
constexpr sorrel::TGUID kCzyDaoIids[] = {ICzyDao::IID, IBusinessObject::IID};
constexpr sorrel::TGUID kCzyServiceIids[] = {ICzyService::IID, IBusinessObject::IID};
}  // namespace

// The factory function makes a new object for a request, and the id list names the interfaces the
// class is registered with.
const sorrel::ServiceClass CzyDaoServiceClass{"TCzyDaoImpl", &CreateBusinessObject<TCzyDaoImpl>, kCzyDaoIids};
const sorrel::ServiceClass CzyServiceServiceClass{"TCzyServiceImpl", &CreateBusinessObject<TCzyServiceImpl>,
                                                  kCzyServiceIids};

}  // namespace baseservice
