#pragma once
// The system's one binding of the keyed local databases (SQLCipher). Nothing else opens a
// database file. Qt-free; callers on several threads each open their own Database.
//
// A database is opened with its key; the cipher settings are pinned here (page size
// 1,024, 64,000 key-derivation rounds, HMAC on), so every file this system writes opens
// with the engine's command-line program and the key alone. Statements take "?" markers
// and a list of values; a text holding more than one statement is refused. Failures are
// answered by results and the engine's error text; nothing throws out of a Database.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brantle::db {

// A value bound to a "?" marker or read from a column: null, 64-bit integer, double,
// UTF-8 text, bytes. (The same type as sorrel::TDBValue.)
using Bytes = std::vector<uint8_t>;
using Value = std::variant<std::monostate, int64_t, double, std::string, Bytes>;
using Values = std::vector<Value>;
// Values of named markers (":name"), each with its marker's name including the ":".
using NamedValues = std::vector<std::pair<std::string, Value>>;
inline constexpr std::monostate Null{};

// Conversions of a value as the engine converts a column: a null reads 0 / "" / empty;
// a text gives the number of its longest numeric prefix (0 without one); a double gives
// an integer by truncation toward zero (clamped to the 64-bit range) and a text as the
// engine writes it ("1.5", "100.0"); bytes read as their text.
bool IsNull(const Value& value);
int64_t ToInt64(const Value& value);
double ToDouble(const Value& value);
std::string ToText(const Value& value);

// One column of a result: its name as the statement gives it, and where the engine has
// one, the table and column it comes from (empty for an expression).
struct Column {
  std::string name;
  std::string database;  // "main" for the file's own tables
  std::string table;
  std::string origin;
  std::string declared;  // the column's declared type ("" for an expression)
};

// A query's whole result, read at once.
struct Result {
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
};

class Database {
 public:
  // Opens (creating the file and its folder when missing) and checks the key by reading
  // the schema. nullptr and the engine's text in `error` when the file cannot be opened,
  // the key is wrong or the file is not a keyed database of this format. An empty key is
  // refused: every database of the system is keyed.
  static std::unique_ptr<Database> Open(const std::string& path, std::string_view key, std::string& error);
  // Opens an existing file for reading only: nothing is created and nothing is written
  // (the journal mode is left as it is). Failures as Open.
  static std::unique_ptr<Database> OpenReadOnly(const std::string& path, std::string_view key, std::string& error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement with its values; true when it ran to its end.
  bool Execute(std::string_view sql, const Values& values = {});
  // Runs one query and reads every row.
  bool Query(std::string_view sql, const Values& values, Result& result);
  // The same with named markers (":name", "@name", "$name"): every marker needs a value of
  // its name (ASCII case ignored) and every value a marker; "?" markers are refused.
  bool ExecuteNamed(std::string_view sql, const NamedValues& values);
  bool QueryNamed(std::string_view sql, const NamedValues& values, Result& result);

  // BEGIN IMMEDIATE / COMMIT / ROLLBACK. Begin answers false inside a transaction, Commit
  // and Rollback outside one.
  bool Begin();
  bool Commit();
  bool Rollback();
  bool InTransaction() const;

  int64_t LastInsertId() const;
  int Changes() const;  // rows changed by the last insert, update or delete
  // The text of the last failure ("" after a success).
  const std::string& LastError() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  Database(sqlite3* db, std::string path);
  static std::unique_ptr<Database> OpenWith(const std::string& path, std::string_view key, bool readOnly,
                                            std::string& error);
  struct Cached {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
  };
  // A prepared statement for the text, from the connection's small cache; a null stmt
  // with the error set when it does not compile or holds more than one statement.
  Cached Prepare(std::string_view sql);
  void Recycle(Cached&& cached);
  bool Bind(sqlite3_stmt* stmt, const Values& values);
  bool BindNamed(sqlite3_stmt* stmt, const NamedValues& values, Values& ordered);
  bool Run(sqlite3_stmt* stmt);
  bool ReadRows(sqlite3_stmt* stmt, Result& result);
  bool Fail(std::string text);
  bool FailEngine();
  bool Simple(const char* sql);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::string error_;
  std::vector<Cached> cache_;  // most recently used last
};

}  // namespace brantle::db
