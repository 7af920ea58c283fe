#pragma once
// The core library's database access for the portal's own work (the cloud backup): named
// connections over the system's one binding of the keyed local databases (brantle/db.h),
// queries read whole and walked with a cursor, typed fields, and commands with named
// parameters. Values are always bound, never written into the statement text.
//
// Connections belong to the GUI thread: GetDBConnection keeps one per name for the
// process. Nothing here throws; failures answer false and the engine's text in LastError.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brantle/db.h"

namespace brantle::db {

// Type codes of fields and parameters.
enum TFieldDataType : int {
  ftUnknown = 0,
  ftInteger = 2,
  ftFloat = 7,
  ftString = 6,
  ftBoolean = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBlob = 12,
};

// The type code of a column's declared type (ASCII case ignored, a size such as "(20)"
// left out): BOOLEAN or BOOL 8, DATE 9, TIME 10, DATETIME or TIMESTAMP 11, BLOB 12; a
// type with integer affinity ("INT" in its name) 2, REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL
// or NUMBER 7, every other 6. A column without a declared type (an expression) is typed
// by its first non-null value: integer 2, real 7, bytes 12, else 6.
int FieldTypeOfDeclared(std::string_view declared);

// The shortest text that reads back as the same double ("0.30000000000000004", "5", "1e+20").
std::string ShortestDoubleText(double value);

// One field of the current record of a query.
class TDBField {
 public:
  const std::string& FieldName() const { return name_; }
  int DataType() const { return type_; }
  bool IsNull() const;
  // Integers and reals: non-zero; texts "1" or "true" (ASCII case ignored) true, other
  // texts by their number; null false.
  bool AsBoolean() const;
  // A text "YYYY-MM-DD", "YYYY-MM-DD HH:mm:ss" (also with "/" or "T") or "HH:mm:ss" as a
  // TDateTime, a number as the TDateTime it is; null and other texts 0.
  double AsDateTime() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  // Texts as stored, integers in decimal, reals by ShortestDoubleText, bytes as they are,
  // null "".
  std::string AsString() const;
  // Changes the value held in the query's memory (the database is not written).
  void SetAsInteger(int64_t value);
  void SetAsString(std::string_view value);
  // The value's bytes (a text's UTF-8, a number's text) and their count.
  Bytes AsBytes() const;
  size_t DataSize() const;
  const Value& AsValue() const;
  // Moves the value out of the query's memory, for a reader that visits each cell once
  // (the cell reads as null afterwards).
  Value TakeValue();

 private:
  friend class TDBQuery;
  std::string name_;
  int type_ = ftString;
  class TDBQuery* query_ = nullptr;
  size_t column_ = 0;
};

// Named parameters of a query or command. Names are given with or without their ":"
// and match the statement's ":name" markers with ASCII case ignored.
class TDBParams {
 public:
  void Clear() { items_.clear(); }
  // Kinds: 2 integer, 6 text, 7 real, 8 boolean (bound as 1/0), 9 date, 10 time, 11
  // date-time (a TDateTime bound as the text "YYYY-MM-DD", "HH:mm:ss" or
  // "YYYY-MM-DD HH:mm:ss"; a text bound as it stands), 12 to 14 bytes. A null value binds
  // NULL. A second Add of a name replaces its value.
  void Add(std::string_view name, int kind, const Value& value);
  void Add(std::string_view name, int kind, std::string_view text) { Add(name, kind, Value(std::string(text))); }
  void Add(std::string_view name, int kind, const std::string& text) { Add(name, kind, Value(text)); }
  void Add(std::string_view name, int kind, const char* text) { Add(name, kind, Value(std::string(text ? text : ""))); }
  void Add(std::string_view name, int kind, int64_t number) { Add(name, kind, Value(number)); }
  void Add(std::string_view name, int kind, int number) { Add(name, kind, Value(static_cast<int64_t>(number))); }
  void Add(std::string_view name, int kind, double number) { Add(name, kind, Value(number)); }
  void Add(std::string_view name, int kind, bool flag) { Add(name, kind, Value(static_cast<int64_t>(flag ? 1 : 0))); }
  void AddBinary(std::string_view name, const void* bytes, size_t length);
  int Count() const { return static_cast<int>(items_.size()); }
  const NamedValues& Values() const { return items_; }

 private:
  NamedValues items_;
};

class TDBConnection;

// A query: its whole result is read by Open, then walked with First/Next until Eof.
class TDBQuery {
 public:
  std::string SQL;
  TDBParams& Params() { return params_; }

  bool Open();
  void Close();
  bool Active() const { return active_; }
  const std::string& LastError() const { return error_; }
  int RecordCount() const { return static_cast<int>(result_.rows.size()); }
  void First() { row_ = 0; }
  void Next() {
    if (row_ < result_.rows.size()) ++row_;
  }
  bool Eof() const { return !active_ || row_ >= result_.rows.size(); }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // The field at a position or of a name (ASCII case ignored); nullptr when there is none
  // (or the query is not open).
  TDBField* Fields(int index);
  TDBField* FieldByName(std::string_view name);

 private:
  friend class TDBConnection;
  friend class TDBField;
  explicit TDBQuery(TDBConnection& connection) : connection_(connection) {}
  const Value& Cell(size_t column) const;
  Value& MutableCell(size_t column);

  TDBConnection& connection_;
  TDBParams params_;
  Result result_;
  std::vector<std::unique_ptr<TDBField>> fields_;
  size_t row_ = 0;
  bool active_ = false;
  std::string error_;
};

// A statement that returns no rows.
class TDBCommand {
 public:
  std::string SQL;
  TDBParams& Params() { return params_; }
  bool Execute();
  const std::string& LastError() const { return error_; }
  int RowsAffected() const { return rows_; }

 private:
  friend class TDBConnection;
  explicit TDBCommand(TDBConnection& connection) : connection_(connection) {}
  TDBConnection& connection_;
  TDBParams params_;
  std::string error_;
  int rows_ = 0;
};

class TDBConnection {
 public:
  explicit TDBConnection(std::unique_ptr<Database> database) : db_(std::move(database)) {}
  TDBConnection(const TDBConnection&) = delete;
  TDBConnection& operator=(const TDBConnection&) = delete;

  std::string DriverName() const { return "SQLITE3"; }
  std::unique_ptr<TDBQuery> NewQuery() { return std::unique_ptr<TDBQuery>(new TDBQuery(*this)); }
  std::unique_ptr<TDBCommand> NewCommand() { return std::unique_ptr<TDBCommand>(new TDBCommand(*this)); }

  // False with LastError when the engine refuses (a second start, a commit outside one).
  bool StartTransaction();
  bool Commit();
  bool Rollback();
  bool InTransaction() const { return db_->InTransaction(); }
  const std::string& LastError() const { return error_; }
  Database& DB() { return *db_; }

 private:
  std::unique_ptr<Database> db_;
  std::string error_;
};

// The process's connection of a name, opened on first use: the file of
// brantle::DatabaseFileOf(name) with brantle::DatabaseKey(). nullptr and msg when the name
// has no file ("数据库连接[<name>]未配置") or the file cannot be opened. Names match with
// ASCII case ignored. GUI thread only.
TDBConnection* GetDBConnection(std::string_view name, std::string& msg);
// Closes every connection; a later GetDBConnection opens anew.
void CloseDBConnections();

}  // namespace brantle::db
