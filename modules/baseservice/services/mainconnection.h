#pragma once
// The module's main connection for its data-access objects.
#include <stdexcept>
#include <string>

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

// The connection's text of its last failure, or the fallback when it has none.
inline std::string LastErrorOr(sorrel::IDBObject& db, const char* fallback) {
  std::string text = db.LastError();
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace baseservice
