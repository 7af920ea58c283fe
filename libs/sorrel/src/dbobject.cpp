// The database connection objects the platform manager hands out: one connection per
// thread and name, over the keyed database binding; record sets read at once and written
// back through bound statements on the table their columns come from.
#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "brantle/db.h"
#include "brantle/keys.h"
#include "sorrel_impl.h"
#include "win/text.h"

namespace sorrel::impl {
namespace {

// Values pass between the record sets and the database binding without conversion, so a divergence
// of the two types stops the build here.
static_assert(std::is_same_v<TDBValue, brantle::db::Value>, "one value type on both sides");

// Doubles each embedded quote so that a name stays one SQL identifier: a"b becomes "a""b". Table
// and column names can't be bound as parameters, so the write statements put them into the text
// through this.
std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

class TDBObject;

// Holds all rows in memory, with pos_ as the cursor; pos_ equal to the row count means Eof. Append
// and Edit open a separate buffer, and rows change only when Post succeeds. The Ref to the
// connection object keeps that object alive as long as the set, yet after Close the rows stay
// readable while Post fails. It is its own IDBFields, so a reference to the fields also keeps the
// set alive.
class TRecordSet final : public TInterfacedObject<IDBRecordSet, IDBFields> {
 public:
  TRecordSet(Ref<TDBObject> connection, brantle::db::Result result)
      : connection_(std::move(connection)), result_(std::move(result)) {}

  // IDBRecordSet
  void Fields(Ref<IDBFields>& fields) override { fields = Ref<IDBFields>(static_cast<IDBFields*>(this)); }
  bool Eof() override { return pos_ >= result_.rows.size(); }
  void Next() override {
    if (state_ != State::Browse) state_ = State::Browse;  // an unposted change is dropped
    if (pos_ < result_.rows.size()) ++pos_;
  }
  void Append() override {
    StartBuffer(State::Append);
    for (TDBValue& v : buffer_) v = TDBNull;
  }
  // At Eof there is no row to copy, so the set stays in Browse and later field writes are ignored.
  // Otherwise the buffer starts as a copy of the current row, with no column marked as changed.
  void Edit() override {
    if (Eof()) {
      state_ = State::Browse;
      return;
    }
    StartBuffer(State::Edit);
    buffer_ = result_.rows[pos_];
  }
  bool Post() override;
  int32_t RecordCount() override {
    return static_cast<int32_t>(std::min<size_t>(result_.rows.size(), std::numeric_limits<int32_t>::max()));
  }
  bool HasRecord() override { return !result_.rows.empty(); }

  // IDBFields
  void FieldByName(std::string_view name, Ref<IDBField>& field) override;

  // For the fields: the column's index, or -1 and the name for one the query lacks.
  int IndexOf(std::string_view name) const {
    for (size_t i = 0; i < result_.columns.size(); ++i)
      if (win::SameTextAscii(result_.columns[i].name, name)) return static_cast<int>(i);
    return -1;
  }
  // While a buffer is open, fields read the pending values, otherwise the row at pos_. A name the
  // query lacks can be read back only until the buffer ends; in Browse it gives null, as does any
  // field at Eof.
  TDBValue Read(int index, const std::string& name) const {
    if (state_ != State::Browse) {
      if (index >= 0) return buffer_[static_cast<size_t>(index)];
      for (const auto& [n, v] : extras_)
        if (win::SameTextAscii(n, name)) return v;
      return TDBNull;
    }
    if (index < 0 || pos_ >= result_.rows.size()) return TDBNull;
    return result_.rows[pos_][static_cast<size_t>(index)];
  }
  // Takes effect only between Append or Edit and Post. The changed_ mark, not a comparison of
  // values, decides what Post writes, so setting a column to its old value still puts it in the
  // statement. Names outside the query collect in extras_, one entry per name, and reach the
  // statement as columns of the same table.
  void Write(int index, const std::string& name, TDBValue value) {
    if (state_ == State::Browse) return;
    if (index >= 0) {
      buffer_[static_cast<size_t>(index)] = std::move(value);
      changed_[static_cast<size_t>(index)] = true;
      return;
    }
    for (auto& [n, v] : extras_) {
      if (win::SameTextAscii(n, name)) {
        v = std::move(value);
        return;
      }
    }
    extras_.emplace_back(name, std::move(value));
  }

 private:
  enum class State { Browse, Append, Edit };
  void StartBuffer(State state) {
    state_ = state;
    buffer_.assign(result_.columns.size(), TDBNull);
    changed_.assign(result_.columns.size(), false);
    extras_.clear();
  }
  // The one table every column comes from ("" with the reason when there is none).
  bool SourceTable(std::string& qualified, std::string& reason) const;
  bool PostAppend(const std::string& table);
  bool PostEdit(const std::string& table);

  Ref<TDBObject> connection_;
  brantle::db::Result result_;
  size_t pos_ = 0;
  State state_ = State::Browse;
  // buffer_ and changed_ run parallel to result_.columns and count only while state_ is not
  // Browse; StartBuffer resizes both and empties extras_.
  std::vector<TDBValue> buffer_;
  std::vector<bool> changed_;
  std::vector<std::pair<std::string, TDBValue>> extras_;
};

// A view on the set, not on one row: the column index is fixed at creation, but each call reads
// through the set, so the same field follows Next and sees the buffer during an edit. It holds a
// reference to the set, and the set holds none to its fields, so no reference cycle arises.
class TField final : public TInterfacedObject<IDBField> {
 public:
  TField(Ref<TRecordSet> set, int index, std::string name)
      : set_(std::move(set)), index_(index), name_(std::move(name)) {}
  int32_t AsInteger() override {
    // Clamps instead of wrapping: a stored 3000000000 reads as 2147483647.
    const int64_t v = brantle::db::ToInt64(Value());
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
  std::string AsString() override { return brantle::db::ToText(Value()); }
  void SetAsInteger(int32_t value) override { set_->Write(index_, name_, int64_t{value}); }
  void SetAsString(std::string_view value) override { set_->Write(index_, name_, std::string(value)); }
  bool AsBoolean() override { return brantle::db::ToDouble(Value()) != 0.0; }
  win::Currency AsCurrency() override {
    const TDBValue v = Value();
    // Whole numbers and text are converted directly, to avoid rounding through a double. An
    // integer that FromInt rejects gives zero; text that doesn't parse falls through to the double
    // conversion, which also ends in zero when the value doesn't fit.
    if (const auto* i = std::get_if<int64_t>(&v)) {
      try {
        return win::Currency::FromInt(*i);
      } catch (const std::exception&) {
        return {};
      }
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
      if (auto parsed = win::Currency::Parse(*s)) return *parsed;
    }
    return win::Currency::FromDouble(brantle::db::ToDouble(v)).value_or(win::Currency());
  }
  win::TDateTime AsDateTime() override {
    const TDBValue v = Value();
    // A number is taken as the TDateTime value itself; other values go through their text form.
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return win::DateTimeOfStoredText(brantle::db::ToText(v));
  }
  double AsFloat() override { return brantle::db::ToDouble(Value()); }
  void SetAsCurrency(win::Currency value) override { set_->Write(index_, name_, value.ToDouble()); }
  bool IsNull() override { return brantle::db::IsNull(Value()); }


 private:
  TDBValue Value() const { return set_->Read(index_, name_); }
  Ref<TRecordSet> set_;
  const int index_;
  const std::string name_;
};

// An unknown name still yields a field, with index -1, so that callers can set columns the query
// didn't select. The field is null only when creating it failed.
void TRecordSet::FieldByName(std::string_view name, Ref<IDBField>& field) {
  field.Reset();
  try {
    field = MakeRef<TField>(Ref<TRecordSet>(this), IndexOf(name), std::string(name));
  } catch (...) {
  }
}

// One database handle shared by its record sets. mutex_ guards db_ and error_, and statements run
// under it. db_ becomes null on Close, while the object itself lives on until its last reference
// goes.
class TDBObject final : public TInterfacedObject<IDBObject> {
 public:
  explicit TDBObject(std::unique_ptr<brantle::db::Database> db);
  ~TDBObject() override;

  bool OpenQuery(std::string_view statement, const TDBValues& values, Ref<IDBRecordSet>& recordSet) override {
    recordSet.Reset();
    try {
      // The lock covers only the query. It must be gone before the handler below calls Fail, which
      // takes the same non-recursive mutex.
      brantle::db::Result result;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Open()) return false;
        if (!db_->Query(statement, values, result)) return false;
      }
      recordSet = MakeRef<TRecordSet>(Ref<TDBObject>(this), std::move(result));
      return true;
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }
  bool ExecSQL(std::string_view statement, const TDBValues& values) override {
    return Run([&] { return db_->Execute(statement, values); });
  }
  bool BeginTrans() override {
    return Run([&] { return db_->Begin(); });
  }
  bool Commit() override {
    return Run([&] { return db_->Commit(); });
  }
  bool Rollback() override {
    return Run([&] { return db_->Rollback(); });
  }
  bool InTransaction() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return db_ && db_->InTransaction();
  }
  int64_t LastInsertId() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return db_ ? db_->LastInsertId() : 0;
  }
  std::string LastError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // This object's own failure comes first; Open clears it at the start of each statement, so an
    // old text doesn't hide the engine's error from a later one.
    if (!error_.empty()) return error_;
    return db_ ? db_->LastError() : std::string();
  }

  // Writes of the record sets: an insert and the row read back, an update of one row.
  bool InsertRow(const std::string& insert, const TDBValues& values, const std::string& reread,
                 brantle::db::Result& row) {
    // Insert and reread share one lock, so no other insert through this object can change
    // LastInsertId in between. A failed reread doesn't fail the call, because the row is already
    // in the table; the caller then finds row empty.
    return Run([&] {
      if (!db_->Execute(insert, values)) return false;
      if (!reread.empty()) db_->Query(reread, {db_->LastInsertId()}, row);
      return true;
    });
  }
  bool UpdateRow(const std::string& update, const TDBValues& values) {
    return Run([&] {
      if (!db_->Execute(update, values)) return false;
      // The update finds its row by the values read earlier, so zero changes means that no row
      // with those values is left. error_ is set directly because Run already holds mutex_ and
      // Fail would lock it again.
      if (db_->Changes() == 0) {
        error_ = "the row was changed or removed since it was read";
        return false;
      }
      return true;
    });
  }
  bool Fail(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::move(text);
    return false;
  }

  // Closes the database (FreeServiceModules); later calls fail.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    db_.reset();
  }

 private:
  // Call with mutex_ held. It opens nothing: it clears the previous error and checks that Close
  // hasn't dropped the database.
  bool Open() {
    error_.clear();
    if (db_) return true;
    error_ = "the connection is closed";
    return false;
  }
  template <class F>
  bool Run(F&& body) {
    try {
      // The guard lives inside the try block, so it is released before a handler calls Fail;
      // holding it there would deadlock.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!Open()) return false;
      return body();
    } catch (const std::exception& e) {
      return Fail(e.what());
    } catch (...) {
      return Fail("unknown failure");
    }
  }

  std::mutex mutex_;
  std::unique_ptr<brantle::db::Database> db_;
  std::string error_;  // a failure of this object's own (the database keeps the engine's)
};

// ---- Record set writes ----
bool TRecordSet::SourceTable(std::string& qualified, std::string& reason) const {
  std::string database, table;
  for (const brantle::db::Column& c : result_.columns) {
    // Expressions such as a count have no table or origin column. One of them makes the whole set
    // unwritable, even if it wasn't changed, since PostEdit compares every column and PostAppend
    // rereads every one.
    if (c.table.empty() || c.origin.empty()) {
      reason = "the rows cannot be written: column " + c.name + " is not a column of a table";
      return false;
    }
    if (table.empty()) {
      database = c.database;
      table = c.table;
    } else if (c.table != table || c.database != database) {
      reason = "the rows cannot be written: they come from more than one table";
      return false;
    }
  }
  if (table.empty()) {
    reason = "the rows cannot be written: the query has no columns";
    return false;
  }
  qualified = (database.empty() ? std::string() : QuoteIdentifier(database) + ".") + QuoteIdentifier(table);
  return true;
}

// On failure the state and buffer stay as they are, so the caller can correct a field and post
// again; the reason is in the connection's LastError.
bool TRecordSet::Post() {
  try {
    if (state_ == State::Browse) return connection_->Fail("Post without Append or Edit");
    std::string table, reason;
    if (!SourceTable(table, reason)) return connection_->Fail(reason);
    return state_ == State::Append ? PostAppend(table) : PostEdit(table);
  } catch (const std::exception& e) {
    return connection_->Fail(e.what());
  }
}

bool TRecordSet::PostAppend(const std::string& table) {
  std::string names, markers;
  TDBValues values;
  auto add = [&](std::string_view column, const TDBValue& value) {
    if (!names.empty()) {
      names += ", ";
      markers += ", ";
    }
    names += QuoteIdentifier(column);
    markers += "?";
    values.push_back(value);
  };
  // Only columns that were set are named, so the database fills in defaults for the rest. Setting
  // Name and Age gives ("Name", "Age") VALUES (?, ?), with values in the same order as the
  // markers.
  for (size_t i = 0; i < result_.columns.size(); ++i)
    if (changed_[i]) add(result_.columns[i].origin, buffer_[i]);
  for (const auto& [name, value] : extras_) add(name, value);
  const std::string insert = names.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                           : "INSERT INTO " + table + " (" + names + ") VALUES (" + markers + ")";
  // The new row as the table holds it (keys and defaults the database gave it).
  std::string columns;
  // Selects the origins in the order of the result columns, so the reread row can be stored as it
  // is and indexed like the others.
  for (const brantle::db::Column& c : result_.columns) {
    if (!columns.empty()) columns += ", ";
    columns += QuoteIdentifier(c.origin);
  }
  const std::string reread = "SELECT " + columns + " FROM " + table + " WHERE rowid = ?";
  brantle::db::Result row;
  if (!connection_->InsertRow(insert, values, reread, row)) return false;
  // Without exactly one reread row the buffer is kept instead, which lacks values the database
  // generated. The new row goes to the end of the set and becomes the current one, whatever the
  // query's order.
  result_.rows.push_back(row.rows.size() == 1 ? std::move(row.rows[0]) : buffer_);
  pos_ = result_.rows.size() - 1;
  state_ = State::Browse;
  return true;
}

bool TRecordSet::PostEdit(const std::string& table) {
  std::string assignments;
  TDBValues values;
  auto add = [&](std::string_view column, const TDBValue& value) {
    if (!assignments.empty()) assignments += ", ";
    assignments += QuoteIdentifier(column) + " = ?";
    values.push_back(value);
  };
  for (size_t i = 0; i < result_.columns.size(); ++i)
    if (changed_[i]) add(result_.columns[i].origin, buffer_[i]);
  for (const auto& [name, value] : extras_) add(name, value);
  if (assignments.empty()) {
    state_ = State::Browse;
    return true;
  }
  std::string where;
  // Optimistic check: the row must still hold every value read. IS is used because = never matches
  // a null. These values are bound after those of the assignments, as their markers come later in
  // the text. With columns A and B and only B changed, the order is new B, old A, old B. LIMIT 1
  // keeps the update to one row when several are identical.
  const std::vector<TDBValue>& read = result_.rows[pos_];
  for (size_t i = 0; i < result_.columns.size(); ++i) {
    if (!where.empty()) where += " AND ";
    where += QuoteIdentifier(result_.columns[i].origin) + " IS ?";
    values.push_back(read[i]);
  }
  const std::string update = "UPDATE " + table + " SET " + assignments + " WHERE rowid = (SELECT rowid FROM " +
                             table + " WHERE " + where + " LIMIT 1)";
  if (!connection_->UpdateRow(update, values)) return false;
  // The memory row is changed only after the database accepted the update, since its old values
  // serve as the match for the next edit.
  std::vector<TDBValue>& row = result_.rows[pos_];
  for (size_t i = 0; i < result_.columns.size(); ++i)
    if (changed_[i]) row[i] = buffer_[i];
  state_ = State::Browse;
  return true;
}

// ---- Connections of the threads ----
// Every open connection, so that FreeServiceModules can close them all; and a generation
// that tells a thread its cached connections were closed.
struct TConnectionRegistry {
  std::mutex mutex;
  std::set<TDBObject*> open;
  uint64_t generation = 1;
};
TConnectionRegistry& Registry() {
  static auto* registry = new TConnectionRegistry();  // outlives every thread's clean-up
  return *registry;
}

TDBObject::TDBObject(std::unique_ptr<brantle::db::Database> db) : db_(std::move(db)) {
  TConnectionRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The registry holds plain pointers without a reference; the destructor removes the entry under
  // the same lock, so a pointer found in the set under that lock still points to an object whose
  // memory exists.
  r.open.insert(this);
}

TDBObject::~TDBObject() {
  TConnectionRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.open.erase(this);
}

// The calling thread's connections by name (ASCII upper case); released at thread exit.
struct TThreadConnections {
  uint64_t generation = 0;
  std::map<std::string, Ref<TDBObject>> byName;
};
thread_local TThreadConnections t_connections;

}  // namespace

bool ThreadConnection(std::string_view name, Ref<IDBObject>& connection, std::string& error) {
  connection.Reset();
  error.clear();
  try {
    // The generation is copied out and the lock dropped before the cache is cleared, because
    // releasing a last reference runs ~TDBObject, which takes the registry mutex itself.
    uint64_t generation;
    {
      TConnectionRegistry& r = Registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      generation = r.generation;
    }
    // A new thread starts at 0 and the registry at 1, so the first call only clears an empty map.
    // After CloseAllConnections has raised 1 to 2, a thread still at 1 drops its closed
    // connections here and opens new ones.
    if (t_connections.generation != generation) {
      t_connections.byName.clear();
      t_connections.generation = generation;
    }
    const std::string key = win::AsciiUpper(name);
    auto it = t_connections.byName.find(key);
    if (it != t_connections.byName.end()) {
      connection = it->second;
      return true;
    }
    const std::string file = brantle::DatabaseFileOf(name, ConfigFileName());
    if (file.empty()) {
      error = "no database file is configured for the connection " + std::string(name);
      return false;
    }
    std::unique_ptr<brantle::db::Database> db = brantle::db::Database::Open(file, brantle::DatabaseKey(), error);
    if (!db) {
      error = "the database " + file + " cannot be opened: " + error;
      return false;
    }
    Ref<TDBObject> object = MakeRef<TDBObject>(std::move(db));
    t_connections.byName.emplace(key, object);
    connection = object;
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

void CloseAllConnections() {
  std::vector<Ref<TDBObject>> open;
  {
    TConnectionRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Other threads' caches can't be reached from here; the raised generation makes each of them
    // drop its own at its next ThreadConnection call.
    ++r.generation;
    for (TDBObject* o : r.open) {
      // An object whose count was 0 is being destroyed on another thread (its destructor
      // waits for this lock); it closes itself and the extra count dies with it.
      if (o->AddRef() > 1) open.push_back(Ref<TDBObject>::Adopt(o));
    }
  }
  // Runs after the registry lock is released: Close waits for a statement in progress on the
  // object, and dropping the last reference needs the registry mutex.
  for (Ref<TDBObject>& o : open) o->Close();
  t_connections.byName.clear();
}

}  // namespace sorrel::impl
