#pragma once
// The module's main connection for its data-access objects.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "baseservice/commonutils.h"
#include "baseservice/services.h"

namespace baseservice {

// The calling thread's connection of the main connection name; throws std::runtime_error
// when the platform manager has none.
inline Ref<sorrel::IDBObject> MainConnection() {
  Ref<sorrel::IPlatformManager> platform;
  GetPlatformManager(platform);
  const std::string name = GetMainConnectionName();
  Ref<sorrel::IDBObject> db;
  if (!platform->GetDBObject(name, db) || !db) throw std::runtime_error("no database connection " + name);
  return db;
}

// Field access by name for the data-access objects: a field the row lacks reads as ""
// or 0, and is not written.
namespace dbfield {
inline std::string Text(sorrel::IDBFields& fields, const char* name) {
  Ref<sorrel::IDBField> field;
  fields.FieldByName(name, field);
  return field ? field->AsString() : std::string();
}
inline int32_t Integer(sorrel::IDBFields& fields, const char* name) {
  Ref<sorrel::IDBField> field;
  fields.FieldByName(name, field);
  return field ? field->AsInteger() : 0;
}
inline void SetText(sorrel::IDBFields& fields, const char* name, std::string_view value) {
  Ref<sorrel::IDBField> field;
  fields.FieldByName(name, field);
  if (field) field->SetAsString(value);
}
inline void SetInteger(sorrel::IDBFields& fields, const char* name, int32_t value) {
  Ref<sorrel::IDBField> field;
  fields.FieldByName(name, field);
  if (field) field->SetAsInteger(value);
}
}  // namespace dbfield

// The connection's text of its last failure, or the fallback when it has none.
inline std::string LastErrorOr(sorrel::IDBObject& db, const char* fallback) {
  std::string text = db.LastError();
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace baseservice
