#pragma once
// Small helpers of the data-access objects over the main connection: the connection asked
// for each call (so every thread uses its own), the columns of a result read by name, a
// statement that throws the engine's text when refused, a transaction rolled back unless
// committed, and the debugger trace of an operation.
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "baseservice/commonutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "sorrel/interfaces.h"

namespace declservice::dao {

// The main connection of the current sub-application; throws when there is none.
inline sorrel::Ref<sorrel::IDBObject> MainConnection() {
  sorrel::Ref<sorrel::IPlatformManager> platform;
  baseservice::GetPlatformManager(platform);
  if (!platform) throw std::runtime_error("no platform manager");
  const std::string name = baseservice::GetMainConnectionName();
  sorrel::Ref<sorrel::IDBObject> db;
  if (!platform->GetConnection(name, db) || !db) throw std::runtime_error("no database connection " + name);
  return db;
}

// The named columns of a result, fetched once and read row by row.
class TColumns {
 public:
  TColumns(sorrel::IDBRecordSet& rows, std::initializer_list<const char*> names) {
    sorrel::Ref<sorrel::IDBFields> fields;
    rows.Fields(fields);
    if (!fields) throw std::runtime_error("no fields");
    for (const char* name : names) {
      sorrel::Ref<sorrel::IDBField> field;
      fields->FieldByName(name, field);
      if (!field) throw std::runtime_error(std::string("no field ") + name);
      fields_.push_back(std::move(field));
    }
  }
  sorrel::IDBField& operator[](size_t i) const { return *fields_[i]; }

 private:
  std::vector<sorrel::Ref<sorrel::IDBField>> fields_;
};

// The result of the query; throws the engine's text when it cannot be opened.
inline sorrel::Ref<sorrel::IDBRecordSet> Query(sorrel::IDBObject& db, std::string_view sql,
                                               const sorrel::TDBValues& values) {
  sorrel::Ref<sorrel::IDBRecordSet> rows;
  if (!db.OpenQuery(sql, values, rows) || !rows) throw std::runtime_error(db.LastError());
  return rows;
}

// Rolls back the transaction it began unless it was committed.
class TTransaction {
 public:
  explicit TTransaction(sorrel::IDBObject& db) : db_(db) {
    if (!db_.BeginTrans()) {
      const std::string text = db_.LastError();
      throw std::runtime_error(text.empty() ? "a transaction is already open" : text);
    }
  }
  ~TTransaction() {
    if (!done_) db_.Rollback();
  }
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  void Commit() {
    if (!db_.Commit()) throw std::runtime_error(db_.LastError());
    done_ = true;
  }

 private:
  sorrel::IDBObject& db_;
  bool done_ = false;
};

// The debugger trace of one operation: entered on construction, left on destruction.
class TTrace {
 public:
  explicit TTrace(std::string name) : name_(std::move(name)) { baseservice::DebugEnter(name_); }
  ~TTrace() { baseservice::DebugLeave(name_); }
  TTrace(const TTrace&) = delete;
  TTrace& operator=(const TTrace&) = delete;

 private:
  std::string name_;
};

}  // namespace declservice::dao
