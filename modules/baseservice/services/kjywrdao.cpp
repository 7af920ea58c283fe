// The payer data access: the unit table KJYWRXXB and the unit insurance number check.
// Every value from outside reaches the database as a bound parameter.
#include <stdexcept>

#include "baseservice/commonutils.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"

namespace baseservice {
namespace {

using sorrel::IDBField;
using sorrel::IDBFields;
using sorrel::IDBObject;
using sorrel::IDBRecordSet;

// The text columns of KJYWRXXB and their entity fields (BSRXM and GLQR are not stored);
// SFSSGS is the one integer column.
struct TTextColumn {
  const char* name;
  // A pointer to member, so the same table entry reads or writes this field on whichever entity it
  // is applied to with .*
  std::string TKjywrEntity::*field;
};
// Drives both directions: getData reads these columns and addOrUpdateData writes them. A column
// listed here but absent from the table makes Field throw, so both operations then fail as a
// whole.
const TTextColumn kTextColumns[] = {
    {"DJXH", &TKjywrEntity::DJXH},
    {"KJYWRBM", &TKjywrEntity::KJYWRBM},
    {"KJYWRMC", &TKjywrEntity::KJYWRMC},
    {"ZGSWJG", &TKjywrEntity::ZGSWJG},
    {"ZGSWJGMC", &TKjywrEntity::ZGSWJGMC},
    {"ZGSWSKFJDM", &TKjywrEntity::ZGSWSKFJDM},
    {"ZGSWSKFJMC", &TKjywrEntity::ZGSWSKFJMC},
    {"LXDZ", &TKjywrEntity::LXDZ},
    {"LXDH", &TKjywrEntity::LXDH},
    {"YZBM", &TKjywrEntity::YZBM},
    {"DZXX", &TKjywrEntity::DZXX},
    {"CWFZR", &TKjywrEntity::CWFZR},
    {"FRDB", &TKjywrEntity::FRDB},
    {"HYDM", &TKjywrEntity::HYDM},
    {"HYMC", &TKjywrEntity::HYMC},
    {"DJZCLX", &TKjywrEntity::DJZCLX},
    {"DJZCLXMC", &TKjywrEntity::DJZCLXMC},
    {"XZQHDM", &TKjywrEntity::XZQHDM},
    {"LXR", &TKjywrEntity::LXR},
    {"DJRQ", &TKjywrEntity::DJRQ},
    {"BZ", &TKjywrEntity::BZ},
    {"NSRZTDM", &TKjywrEntity::NSRZTDM},
    {"NSRZTMC", &TKjywrEntity::NSRZTMC},
    {"KZZTDJLXDM", &TKjywrEntity::KZZTDJLXDM},
    {"KZZTDJLXMC", &TKjywrEntity::KZZTDJLXMC},
};
constexpr const char* kIntegerColumn = "SFSSGS";

// The module's main connection; throws when the platform manager has none.
Ref<IDBObject> Connection() {
  Ref<sorrel::IPlatformManager> platform;
  GetPlatformManager(platform);
  const std::string name = GetMainConnectionName();
  Ref<IDBObject> db;
  if (!platform->GetConnection(name, db) || !db) throw std::runtime_error("no database connection " + name);
  return db;
}

// The values bind to the ? marks by position, so their order must follow the SQL text. A failed
// open becomes an exception with the connection's last error, which Guarded turns into the
// caller's error text.
Ref<IDBRecordSet> Open(IDBObject& db, std::string_view sql, const sorrel::TDBValues& values) {
  Ref<IDBRecordSet> rows;
  if (!db.OpenQuery(sql, values, rows) || !rows) throw std::runtime_error(db.LastError());
  return rows;
}

// Turns an absent column into an exception that names it, so callers can use the result without a
// null check.
Ref<IDBField> Field(IDBFields& fields, const char* name) {
  Ref<IDBField> field;
  fields.FieldByName(name, field);
  if (!field) throw std::runtime_error(std::string("no field ") + name);
  return field;
}

// Runs the operation's body; a failure is logged, becomes the error text and false.
template <class Body>
bool Guarded(const char* operation, std::string& error, Body body) {
  std::string message;
  try {
    // A body that returns false without throwing is not logged and keeps the error text it set
    // itself; checkDwbh relies on this.
    return body();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown failure";
  }
  DebugLog(std::string("[异常]TKjywrDaoImpl.") + operation + "：[" + message + "]");
  error = message;
  return false;
}

}  // namespace

bool TKjywrDaoImpl::getData(TKjywrList& list, std::string& error, std::string_view djxh, std::string_view kjywrbm,
                            std::string_view kjywrmc) {
  return Guarded("getData", error, [&] {
    error.clear();
    list.clear();
    std::string condition;
    sorrel::TDBValues values;
    const std::pair<const char*, std::string_view> filters[] = {
        {" and DJXH like ?", djxh}, {" and KJYWRBM like ?", kjywrbm}, {" and KJYWRMC like ?", kjywrmc}};
    // An empty filter adds neither clause nor value, which keeps the ? marks and values in step.
    // With djxh "12", kjywrbm "" and kjywrmc "AB" the condition is " and DJXH like ? and KJYWRMC
    // like ?" with "%12%" and "%AB%". Matching is by substring, so "12" also finds "3124".
    for (const auto& [clause, filter] : filters) {
      if (filter.empty()) continue;
      condition += clause;
      values.emplace_back("%" + std::string(filter) + "%");
    }
    Ref<IDBObject> db = Connection();
    // The constant 1 = 1 lets each clause begin with "and", and leaves a valid statement that
    // selects all rows when no filter is given.
    Ref<IDBRecordSet> rows = Open(*db, " select * from KJYWRXXB where 1 = 1 " + condition + " ", values);
    Ref<IDBFields> fields;
    rows->Fields(fields);
    if (!fields) throw std::runtime_error("no fields");
    std::vector<Ref<IDBField>> texts;
    // Looked up once, before the loop, and reused for every row; texts[i] belongs to
    // kTextColumns[i]. A missing column therefore fails even when the result has no rows.
    for (const TTextColumn& column : kTextColumns) texts.push_back(Field(*fields, column.name));
    Ref<IDBField> integer = Field(*fields, kIntegerColumn);
    for (; !rows->Eof(); rows->Next()) {
      // The entity is added before it is filled, so a failure part way leaves the earlier rows and
      // this partly filled one in the list.
      TKjywrEntity& entity = list.emplace_back();
      for (size_t i = 0; i < std::size(kTextColumns); ++i) entity.*kTextColumns[i].field = texts[i]->AsString();
      entity.SFSSGS = integer->AsInteger();
    }
    return true;
  });
}

bool TKjywrDaoImpl::addOrUpdateData(const TKjywrEntity& entity, std::string& error) {
  return Guarded("addOrUpdateData", error, [&] {
    error.clear();
    Ref<IDBObject> db = Connection();
    // An exact match on the key, unlike getData's substring search: no row means a new one,
    // otherwise the first matching row is overwritten.
    Ref<IDBRecordSet> rows = Open(*db, "select * from KJYWRXXB where djxh = ?", {entity.DJXH});
    if (rows->Eof())
      rows->Append();
    else
      rows->Edit();
    Ref<IDBFields> fields;
    rows->Fields(fields);
    if (!fields) throw std::runtime_error("no fields");
    // Runs after Append or Edit, so the values go into the row being added or changed; Post then
    // has to succeed for the operation to report true.
    for (const TTextColumn& column : kTextColumns) Field(*fields, column.name)->SetAsString(entity.*column.field);
    Field(*fields, kIntegerColumn)->SetAsInteger(entity.SFSSGS);
    if (!rows->Post()) throw std::runtime_error(db->LastError());
    return true;
  });
}

bool TKjywrDaoImpl::delData(std::string_view djxh, std::string& error) {
  return Guarded("delData", error, [&] {
    error.clear();
    Ref<IDBObject> db = Connection();
    // Only a failed statement counts as an error; how many rows were deleted is not looked at.
    if (!db->ExecSQL("delete from KJYWRXXB where djxh = ?", {std::string(djxh)}))
      throw std::runtime_error(db->LastError());
    return true;
  });
}

bool TKjywrDaoImpl::checkDwbh(std::string_view djxh, std::string_view dwbh, std::string& error) {
  return Guarded("checkDwbh", error, [&] {
    // Set before the query so that a result without rows returns false with this text; an
    // exception replaces it in Guarded. It also remains after a match, so callers must go by the
    // return value.
    error = "企业与单位编号不匹配。";
    Ref<IDBObject> db = Connection();
    Ref<IDBRecordSet> rows = Open(*db, "select * from sb_dwcbjgxxb where djxh = ? and dwsbbm = ?",
                                  {std::string(djxh), std::string(dwbh)});
    return !rows->Eof();
  });
}

namespace {
constexpr sorrel::TGUID kKjywrDaoIids[] = {IKjywrDao::IID, IBusinessObject::IID};
}

// The extern declaration in kjywrimpl.h gives this const object external linkage; without it the
// name would be local to this unit.
const sorrel::ServiceClass KjywrDaoServiceClass{"TKjywrDaoImpl", &CreateBusinessObject<TKjywrDaoImpl>,
                                                kKjywrDaoIids};

}  // namespace baseservice
