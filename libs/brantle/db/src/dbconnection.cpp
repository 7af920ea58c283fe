/*
 * Wraps the database binding in connections, queries and commands with named parameters, and keeps
 * the named connections in a process-wide map. A query copies its whole result into memory, and
 * its fields hold no value: they read the cell at the query's current row. Parameters are
 * converted to their bound form when added, then passed as named values when a query opens or a
 * command runs. Queries and commands refer to their connection, so it has to outlive them.
 */
#include "brantle/dbconnection.h"

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

#include "brantle/keys.h"
#include "win/text.h"
#include "win/values.h"

namespace brantle::db {
namespace {

// Reduces a declared type to its bare name in upper case: "decimal (10,2)" is cut at the
// parenthesis, trimmed again and gives "DECIMAL".
std::string DeclaredBase(std::string_view declared) {
  std::string type = win::AsciiUpper(win::Trim(declared));
  const size_t paren = type.find('(');
  if (paren != std::string::npos) type = win::Trim(type.substr(0, paren));
  return type;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Types a column by its first value that is not null; with no rows or only nulls it counts as
// text.
int FieldTypeOfValue(const Result& result, size_t column) {
  for (const auto& row : result.rows) {
    const Value& v = row[column];
    if (std::holds_alternative<int64_t>(v)) return ftInteger;
    if (std::holds_alternative<double>(v)) return ftFloat;
    if (std::holds_alternative<Bytes>(v)) return ftBlob;
    if (std::holds_alternative<std::string>(v)) return ftString;
  }
  return ftString;
}

// The parameter name with its ":" (a name given with "@" or "$" keeps that).
std::string MarkerName(std::string_view name) {
  if (!name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$')) return std::string(name);
  return ":" + std::string(name);
}

// Cell answers by reference, so it needs a null that outlives the call.
const Value kNull{};

}  // namespace

// Whole names are compared before parts of names. "BIGINT" contains "INT" and gives 2, "DOUBLE
// PRECISION" contains "DOUB" and gives 7, and "VARCHAR(20)" matches nothing and gives 6.
int FieldTypeOfDeclared(std::string_view declared) {
  const std::string type = DeclaredBase(declared);
  if (type == "BOOLEAN" || type == "BOOL") return ftBoolean;
  if (type == "DATE") return ftDate;
  if (type == "TIME") return ftTime;
  if (type == "DATETIME" || type == "TIMESTAMP") return ftDateTime;
  if (type == "BLOB") return ftBlob;
  if (Contains(type, "INT")) return ftInteger;
  if (type == "REAL" || Contains(type, "FLOA") || Contains(type, "DOUB") || type == "NUMERIC" ||
      type == "DECIMAL" || type == "NUMBER")
    return ftFloat;
  return ftString;
}

std::string ShortestDoubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char buffer[64];
  // Without a format or precision, to_chars writes the shortest text that reads back exactly. That
  // is far below 64 characters for a double, so the buffer cannot run out.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// ---- TDBField ----

const Value& TDBField::AsValue() const { return query_->Cell(column_); }

Value TDBField::TakeValue() {
  Value taken = std::move(query_->MutableCell(column_));
  // A moved-from variant keeps its old type with unspecified content, so null is written
  // explicitly.
  query_->MutableCell(column_) = Value{};
  return taken;
}

bool TDBField::IsNull() const { return db::IsNull(AsValue()); }

// Texts are trimmed and compared as words before they are read as numbers: " TRUE " gives true,
// "2" gives true through its number, and "yes" reads as 0 and gives false.
bool TDBField::AsBoolean() const {
  const Value& v = AsValue();
  if (const auto* n = std::get_if<int64_t>(&v)) return *n != 0;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0;
  if (db::IsNull(v)) return false;
  const std::string text = win::Trim(ToText(v));
  if (text == "1" || win::SameTextAscii(text, "true")) return true;
  if (text.empty() || text == "0" || win::SameTextAscii(text, "false")) return false;
  return ToDouble(v) != 0;
}

double TDBField::AsDateTime() const {
  const Value& v = AsValue();
  if (const auto* n = std::get_if<int64_t>(&v)) return static_cast<double>(*n);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (db::IsNull(v)) return 0;
  const std::string text = ToText(v);
  win::TDateTime dt = 0;
  // A text with a date is tried first, then a time alone.
  if (win::TryStrToDateTime(text, dt) || win::TryStrToTime(text, dt)) return dt;
  return 0;
}

int64_t TDBField::AsInteger() const { return ToInt64(AsValue()); }

double TDBField::AsFloat() const { return ToDouble(AsValue()); }

std::string TDBField::AsString() const {
  const Value& v = AsValue();
  // Reals bypass ToText, whose 15 digits would turn 0.30000000000000004 into "0.3" and would write
  // 5 as "5.0".
  if (const auto* d = std::get_if<double>(&v)) return ShortestDoubleText(*d);
  return ToText(v);
}

// Past the last row the value goes into a scratch cell and is lost. The field's type code stays as
// it was, here and in SetAsString.
void TDBField::SetAsInteger(int64_t value) { query_->MutableCell(column_) = value; }

void TDBField::SetAsString(std::string_view value) { query_->MutableCell(column_) = std::string(value); }

Bytes TDBField::AsBytes() const {
  const Value& v = AsValue();
  if (const auto* b = std::get_if<Bytes>(&v)) return *b;
  const std::string text = AsString();
  return Bytes(text.begin(), text.end());
}

// Gives the same count as AsBytes, without copying texts or bytes.
size_t TDBField::DataSize() const {
  const Value& v = AsValue();
  if (const auto* b = std::get_if<Bytes>(&v)) return b->size();
  if (const auto* s = std::get_if<std::string>(&v)) return s->size();
  return AsString().size();
}

// ---- TDBParams ----

void TDBParams::Add(std::string_view name, int kind, const Value& value) {
  Value bound = value;
  if (!db::IsNull(value)) {
    switch (kind) {
      case ftBoolean:
        // A number other than zero becomes 1, so 2.5 binds as 1. A text that is none of the four
        // known words stays as it is.
        if (std::holds_alternative<int64_t>(value) || std::holds_alternative<double>(value))
          bound = static_cast<int64_t>(ToDouble(value) != 0 ? 1 : 0);
        else if (const auto* s = std::get_if<std::string>(&value)) {
          if (*s == "1" || win::SameTextAscii(*s, "true")) bound = int64_t{1};
          else if (*s == "0" || win::SameTextAscii(*s, "false")) bound = int64_t{0};
        }
        break;
      case ftDate:
      case ftTime:
      case ftDateTime:
        if (std::holds_alternative<int64_t>(value) || std::holds_alternative<double>(value)) {
          // In these patterns "nn" stands for minutes, because "mm" is the month.
          const char* format = kind == ftDate ? "yyyy-mm-dd" : (kind == ftTime ? "hh:nn:ss" : "yyyy-mm-dd hh:nn:ss");
          bound = win::FormatDateTime(format, ToDouble(value));
        }
        break;
      case ftInteger:
        // A real is cut toward zero, so 2.9 binds as 2; a text given with this kind is left
        // unchanged.
        if (const auto* d = std::get_if<double>(&value)) bound = ToInt64(*d);
        break;
      default: break;
    }
  }
  const std::string marker = MarkerName(name);
  for (auto& item : items_) {
    // Replacing matters because BindNamed refuses a name held twice. "id" and ":ID" meet here,
    // since both have their marker sign by now.
    if (win::SameTextAscii(item.first, marker)) {
      item.second = std::move(bound);
      return;
    }
  }
  items_.emplace_back(marker, std::move(bound));
}

void TDBParams::AddBinary(std::string_view name, const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  Add(name, ftBlob, Value(p && length ? Bytes(p, p + length) : Bytes()));
}

// ---- TDBQuery ----

bool TDBQuery::Open() {
  Close();
  Database& db = connection_.DB();
  if (!db.QueryNamed(SQL, params_.Values(), result_)) {
    error_ = db.LastError();
    result_ = Result{};
    return false;
  }
  error_.clear();
  fields_.reserve(result_.columns.size());
  for (size_t i = 0; i < result_.columns.size(); ++i) {
    auto field = std::make_unique<TDBField>();
    field->name_ = result_.columns[i].name;
    // An expression has no declared type, so its stored values decide. This needs the rows and is
    // why the fields are built after the query has run.
    field->type_ = result_.columns[i].declared.empty() ? FieldTypeOfValue(result_, i)
                                                        : FieldTypeOfDeclared(result_.columns[i].declared);
    field->query_ = this;
    field->column_ = i;
    fields_.push_back(std::move(field));
  }
  active_ = true;
  row_ = 0;
  return true;
}

void TDBQuery::Close() {
  active_ = false;
  fields_.clear();
  result_ = Result{};
  row_ = 0;
}

TDBField* TDBQuery::Fields(int index) {
  if (index < 0 || static_cast<size_t>(index) >= fields_.size()) return nullptr;
  return fields_[static_cast<size_t>(index)].get();
}

// When a join gives two columns the same name, the first one is found; the other can be reached by
// its position.
TDBField* TDBQuery::FieldByName(std::string_view name) {
  for (auto& field : fields_)
    if (win::SameTextAscii(field->name_, name)) return field.get();
  return nullptr;
}

// Reading past the last row, or from an empty result, gives null, so field readers need no check
// of their own.
const Value& TDBQuery::Cell(size_t column) const {
  if (row_ >= result_.rows.size() || column >= result_.rows[row_].size()) return kNull;
  return result_.rows[row_][column];
}

Value& TDBQuery::MutableCell(size_t column) {
  static thread_local Value scratch;
  if (row_ >= result_.rows.size() || column >= result_.rows[row_].size()) {
    // Cleared on each use, so nothing written past the end is seen by a later call. One cell per
    // thread keeps threads from sharing it.
    scratch = Value{};
    return scratch;
  }
  return result_.rows[row_][column];
}

// ---- TDBCommand ----

bool TDBCommand::Execute() {
  Database& db = connection_.DB();
  // Set before running, so a failed command reports 0 rows instead of the count of an earlier run.
  rows_ = 0;
  if (!db.ExecuteNamed(SQL, params_.Values())) {
    error_ = db.LastError();
    return false;
  }
  // Read at once, because the count belongs to the connection and the next change on it replaces
  // it.
  rows_ = db.Changes();
  error_.clear();
  return true;
}

// ---- TDBConnection ----

bool TDBConnection::StartTransaction() {
  // The text is copied out of the database object, where the next statement would overwrite it.
  // The other two transaction calls do the same.
  const bool ok = db_->Begin();
  error_ = ok ? std::string() : db_->LastError();
  return ok;
}

bool TDBConnection::Commit() {
  const bool ok = db_->Commit();
  error_ = ok ? std::string() : db_->LastError();
  return ok;
}

bool TDBConnection::Rollback() {
  const bool ok = db_->Rollback();
  error_ = ok ? std::string() : db_->LastError();
  return ok;
}

// ---- the named connections ----

namespace {

// Guards the map alone; work on a connection after it has been handed out is not covered.
std::mutex gConnectionsMutex;
std::map<std::string, std::unique_ptr<TDBConnection>>& Connections() {
  // The map is allocated once and not destroyed at process exit, so open connections are closed by
  // CloseDBConnections and not by static destruction.
  static auto* connections = new std::map<std::string, std::unique_ptr<TDBConnection>>();
  return *connections;
}

}  // namespace

TDBConnection* GetDBConnection(std::string_view name, std::string& msg) {
  msg.clear();
  std::lock_guard<std::mutex> lock(gConnectionsMutex);
  const std::string id = win::AsciiUpper(name);
  auto& connections = Connections();
  // The map is keyed by the upper-case name, so "Main" and "MAIN" share one connection.
  if (auto it = connections.find(id); it != connections.end()) return it->second.get();
  const std::string file = brantle::DatabaseFileOf(name);
  if (file.empty()) {
    msg = "数据库连接[" + std::string(name) + "]未配置";
    return nullptr;
  }
  std::string error;
  std::unique_ptr<Database> db = Database::Open(file, brantle::DatabaseKey(), error);
  if (!db) {
    // A failed open is not remembered, so the next call for this name tries again.
    msg = "数据库连接[" + std::string(name) + "]打开失败：" + error;
    return nullptr;
  }
  auto connection = std::make_unique<TDBConnection>(std::move(db));
  // The plain pointer is taken before ownership moves into the map. It stays valid as other names
  // are added, until CloseDBConnections runs.
  TDBConnection* result = connection.get();
  connections.emplace(id, std::move(connection));
  return result;
}

void CloseDBConnections() {
  std::lock_guard<std::mutex> lock(gConnectionsMutex);
  // Destroys the connections, so pointers from GetDBConnection, and queries or commands made from
  // them, must not be used afterwards.
  Connections().clear();
}

}  // namespace brantle::db
