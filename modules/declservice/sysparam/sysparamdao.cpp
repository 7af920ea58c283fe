// The stored system parameters: table sb_xtcsb of the module's main connection, asked for
// each call (so every thread uses its own connection). Numbers and keys are bound values;
// "key" is quoted as a column name and matches without regard to case, as the cache does.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "baseservice/businessobject.h"
#include "baseservice/commonutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/sysparam.h"
#include "declservice/sysparamimpl.h"
#include "sorrel/interfaces.h"

namespace declservice {
namespace {

using sorrel::IDBField;
using sorrel::IDBFields;
using sorrel::IDBObject;
using sorrel::IDBRecordSet;
using sorrel::Ref;

// djxh and "key" are selected along with the value because SaveData edits this same record set and
// sets all three fields. NOCASE applies to the key comparison alone; the number must match
// exactly.
constexpr const char* kSelectOne =
    "select djxh, \"key\", value from sb_xtcsb where djxh = ? and \"key\" = ? COLLATE NOCASE";
// Without an order by the rows come as the database gives them. The cache answers with the first
// line of a name, so this order decides between duplicate keys.
constexpr const char* kSelectAll = "select \"key\", value from sb_xtcsb where djxh = ?";

// Throws instead of returning null, so it is called inside Guarded.
Ref<IDBObject> Connection() {
  Ref<sorrel::IPlatformManager> platform;
  baseservice::GetPlatformManager(platform);
  if (!platform) throw std::runtime_error("no platform manager");
  const std::string name = baseservice::GetMainConnectionName();
  Ref<IDBObject> db;
  if (!platform->GetConnection(name, db) || !db) throw std::runtime_error("no database connection " + name);
  return db;
}

// The rows of the statement; null when the query does not open (no rows, not logged).
Ref<IDBRecordSet> Open(IDBObject& db, const char* sql, const sorrel::TDBValues& values) {
  Ref<IDBRecordSet> rows;
  // Null means that the statement did not open; a statement that opened without finding a row
  // gives a record set already at Eof.
  if (!db.OpenQuery(sql, values, rows)) return nullptr;
  return rows;
}

// Throws for a missing field, so callers can use the result without a null check.
Ref<IDBField> Field(IDBRecordSet& rows, const char* name) {
  Ref<IDBFields> fields;
  rows.Fields(fields);
  if (!fields) throw std::runtime_error("no fields");
  Ref<IDBField> field;
  fields->FieldByName(name, field);
  if (!field) throw std::runtime_error(std::string("no field ") + name);
  return field;
}

// Turns whatever body throws into one log line. The caller gets no status and sees its result as
// it stood at the throw: empty for getData, the rows gathered so far for GetAllData.
template <class Body>
void Guarded(const char* operation, Body body) noexcept {
  std::string message;
  try {
    body();
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown failure";
  }
  baseservice::DebugError(std::string("[异常]TSysParamDaoImpl.") + operation + "：[" + message + "]");
}

class TSysParamDaoImpl final : public baseservice::TImplements<baseservice::TBusinessObject, ISysParamDao> {
 public:
  void getData(std::string_view djxh, std::string_view key, std::string& value) override {
    // Cleared first, so a failure, a missing row and a stored empty value all answer the empty
    // string.
    value.clear();
    Guarded("getData", [&] {
      Ref<IDBObject> db = Connection();
      Ref<IDBRecordSet> rows = Open(*db, kSelectOne, {std::string(djxh), std::string(key)});
      if (rows && !rows->Eof()) value = Field(*rows, "value")->AsString();
    });
  }

  void SaveData(std::string_view djxh, std::string_view key, std::string_view value) override {
    Guarded("getData", [&] {
      Ref<IDBObject> db = Connection();
      Ref<IDBRecordSet> rows = Open(*db, kSelectOne, {std::string(djxh), std::string(key)});
      // Nothing is stored and nothing logged when the query does not open, for example when the
      // table is missing.
      if (!rows) return;
      // Update or insert through the record set: Eof means no row has this number and key yet.
      if (rows->Eof())
        rows->Append();
      else
        rows->Edit();
      // An edit rewrites the key too, so a row saved as ygcbxx_gxsj and then as YGCBXX_GXSJ ends
      // with the capital spelling.
      Field(*rows, "djxh")->SetAsString(djxh);
      Field(*rows, "key")->SetAsString(key);
      Field(*rows, "value")->SetAsString(value);
      if (!rows->Post()) throw std::runtime_error(db->LastError());
    });
  }

  void GetAllData(std::string_view djxh, std::string& json) override {
    // Starts as an array because a default json value would dump as null; with no rows the text is
    // [].
    nlohmann::json list = nlohmann::json::array();
    Guarded("GetAllData", [&] {
      Ref<IDBObject> db = Connection();
      Ref<IDBRecordSet> rows = Open(*db, kSelectAll, {std::string(djxh)});
      if (!rows) return;
      Ref<IDBField> key = Field(*rows, "key");
      Ref<IDBField> value = Field(*rows, "value");
      for (; !rows->Eof(); rows->Next()) list.push_back({{"key", key->AsString()}, {"value", value->AsString()}});
    });
    // Compact output with non-ASCII characters kept as UTF-8. The replace handler swaps invalid
    // bytes for U+FFFD, where the default handler would throw, and this line stands outside
    // Guarded.
    json = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
};

constexpr sorrel::TGUID kDaoIids[] = {ISysParamDao::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass SysParamDaoServiceClass{
    "TSysParamDaoImpl", &baseservice::CreateBusinessObject<TSysParamDaoImpl>, kDaoIids};

}  // namespace declservice
