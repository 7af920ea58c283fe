/*
 * Runs SQL on a keyed SQLCipher file through one engine handle and turns column values into C++
 * values and back. Open and OpenReadOnly meet in OpenWith, which sets key, cipher settings, key
 * check and modes in that fixed order. Each later call takes a compiled statement from Prepare,
 * binds its values, steps it to the end and hands it back through Recycle. The handle, the
 * statement cache and the last error text are shared by these calls, and a failing step records
 * its text before the statement is reset.
 */
#include "brantle/db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace brantle::db {
namespace {

// Prepared statements kept per connection, so that a statement run again and again (an
// insert in a loop) is compiled once.
constexpr size_t kCacheSize = 16;

// The settings of the file format, applied right after the key and before the first read.
constexpr const char* kCipherSettings[] = {
    "PRAGMA cipher_page_size = 1024",
    "PRAGMA kdf_iter = 64000",
    "PRAGMA cipher_use_hmac = ON",
};
// How long a call waits for a lock held by another connection before the engine reports the
// database as busy.
constexpr int kBusyTimeoutMs = 5000;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Gives the characters of a text or bytes value. A text is viewed in place and bytes are copied
// into scratch, so both value and scratch must outlive the returned view. Null and numbers give an
// empty view, which the two parsers below read as 0.
std::string_view TextOf(const Value& value, std::string& scratch) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* bytes = std::get_if<Bytes>(&value)) {
    scratch.assign(bytes->begin(), bytes->end());
    return scratch;
  }
  return {};
}

// The engine's reading of a text as an integer: blanks, a sign, then the digits up to
// the first other character; out of range clamps.
int64_t TextToInt64(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently. With value
    // 1844674407370955161 a digit 5 still fits (the result is the 64-bit maximum), while a digit 6
    // lowers the limit to 1844674407370955160 and counts as overflow.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      overflow = true;
      break;
    }
    value = value * 10 + digit;
  }
  constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The negative range reaches one further than the positive: 9223372036854775808 is maxPositive
    // + 1. That magnitude has no positive int64_t to negate, so it is answered as the minimum
    // directly.
    if (overflow || value > maxPositive + 1) return std::numeric_limits<int64_t>::min();
    return value == maxPositive + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
  }
  if (overflow || value > maxPositive) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(value);
}

// The engine's reading of a text as a number: the longest decimal prefix (digits, point,
// exponent); 0 without one. Hexadecimal, "inf" and "nan" are no numbers here.
double TextToDouble(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so ".5" and "5." are numbers while "-"
  // and "." give 0.
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is looked at with a second index and accepted only when a digit follows. "2e+"
    // therefore keeps the prefix "2" and gives 2, while " -1.5e3x" gives the prefix "-1.5e3" and
    // -1500.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  // strtod needs a terminating zero, which a view does not have, and the cut prefix keeps it from
  // reading forms such as hexadecimal.
  const std::string prefix(text.substr(start, i - start));
  return std::strtod(prefix.c_str(), nullptr);
}

// Casting a double outside the 64-bit range is undefined in C++, so the limits are tested first.
// NaN compares false with both limits and needs its own test. The upper literal rounds to 2^63 as
// a double, so a value reaching the cast is below it.
int64_t DoubleToInt64(double value) {
  if (std::isnan(value)) return 0;
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(value);  // truncation toward zero
}

}  // namespace

// ---- Conversions ----
bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

// A double -2.7 gives -2 and a text "12.9" gives 12, since the text parser stops at the point.
// Null takes the text path with an empty view and ends as 0.
int64_t ToInt64(const Value& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return DoubleToInt64(*d);
  std::string scratch;
  return TextToInt64(TextOf(value, scratch));
}

double ToDouble(const Value& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  std::string scratch;
  return TextToDouble(TextOf(value, scratch));
}

std::string ToText(const Value& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    // The engine's own text of a real ("%!.15g": at least one decimal).
    char* text = sqlite3_mprintf("%!.15g", *d);
    // The engine answers null here when it has no memory left; the text then reads as empty.
    if (!text) return {};
    std::string out(text);
    sqlite3_free(text);
    return out;
  }
  std::string scratch;
  return std::string(TextOf(value, scratch));
}

// ---- Database ----
Database::Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

// Statements are finalized before the handle is closed, because an unfinalized one would keep the
// engine's connection alive after sqlite3_close_v2. Statements in use are outside the cache, so no
// call may be running on this object.
Database::~Database() {
  for (Cached& c : cache_) sqlite3_finalize(c.stmt);
  cache_.clear();
  sqlite3_close_v2(db_);  // an open transaction is rolled back
}

std::unique_ptr<Database> Database::Open(const std::string& path, std::string_view key, std::string& error) {
  return OpenWith(path, key, false, error);
}

std::unique_ptr<Database> Database::OpenReadOnly(const std::string& path, std::string_view key,
                                                 std::string& error) {
  return OpenWith(path, key, true, error);
}

// Common path of both ways to open. The order matters: the key comes first, then the cipher
// settings, then the first read, since the engine derives its key and reads pages with whatever is
// set by then.
std::unique_ptr<Database> Database::OpenWith(const std::string& path, std::string_view key, bool readOnly,
                                             std::string& error) {
  error.clear();
  if (path.empty()) {
    error = "no database file given";
    return nullptr;
  }
  if (key.empty()) {
    error = "no database key given";
    return nullptr;
  }
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!readOnly && !folder.empty()) std::filesystem::create_directories(folder, ec);  // the open reports a failure

  sqlite3* raw = nullptr;
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open normally still yields a handle, which carries the detailed text and must be
    // closed. It is null when the engine could not allocate one, and then the text comes from the
    // code alone.
    error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    if (ec) error += " (" + ec.message() + ")";
    sqlite3_close_v2(raw);
    return nullptr;
  }
  // From here the Database owns the handle, so each early return below closes it through the
  // destructor.
  std::unique_ptr<Database> db(new Database(raw, path));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // Setting the key does not read the file, so a wrong key is still accepted at this point and
  // shows up in the query on sqlite_master below.
  if (sqlite3_key(raw, key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
    error = sqlite3_errmsg(raw);
    return nullptr;
  }
  for (const char* setting : kCipherSettings) {
    if (!db->Simple(setting)) {
      error = db->error_;
      return nullptr;
    }
  }
  // The key check: the first read of the file fails for a wrong key or a plain file.
  Result check;
  if (!db->Query("SELECT count(*) FROM sqlite_master", {}, check)) {
    error = db->error_;
    return nullptr;
  }
  Result mode;
  if (!readOnly && !db->Query("PRAGMA journal_mode = WAL", {}, mode)) {
    error = db->error_;
    return nullptr;
  }
  // Statement journals (savepoints) and sorts stay in memory: on disk they would be ciphered
  // temporary files, written and read for every savepoint.
  if (!db->Query("PRAGMA temp_store = MEMORY", {}, mode)) {
    error = db->error_;
    return nullptr;
  }
  db->error_.clear();
  return db;
}

// Answers false so that callers can record the text and leave in one return statement.
bool Database::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

// The engine's text describes its most recent call on this handle, so this has to run right after
// the failing call and before the statement is reset or reused.
bool Database::FailEngine() { return Fail(sqlite3_errmsg(db_)); }

// Runs a fixed text without values, outside the statement cache. The engine allocates the message,
// so it is copied and then freed; freeing a null message does nothing.
bool Database::Simple(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    error_ = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
  }
  error_.clear();
  return true;
}

// Hands the statement over to the caller, who must give it back with Recycle or it leaks. A cached
// statement leaves the cache while in use, so it cannot be handed out twice. Texts match exactly:
// one more blank means a separate compilation.
Database::Cached Database::Prepare(std::string_view sql) {
  for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
    if (it->sql == sql) {
      Cached found = std::move(*it);
      // A reverse iterator's base lies one element after the one it refers to, so the next one's
      // base is the found element itself. It must be erased, because the move copies the raw
      // pointer and the old entry would finalize it again.
      cache_.erase(std::next(it).base());
      return found;
    }
  }
  if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    Fail("statement too long");
    return {};
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
    FailEngine();
    return {};
  }
  // The engine compiles blanks or a lone comment without an error but also without a statement.
  if (!stmt) {
    Fail("the text holds no statement");
    return {};
  }
  // What follows the first statement may only be blanks, ";" and comments.
  const char* end = sql.data() + sql.size();
  // Compiles the rest piece by piece to see whether it holds anything. For "SELECT 1; -- note" the
  // rest gives no statement and the loop ends; for "SELECT 1; SELECT 2" it gives one, so both are
  // finalized and the text is refused. A rest that does not compile is refused with the same
  // message.
  while (tail && tail < end) {
    sqlite3_stmt* next = nullptr;
    const char* nextTail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, &nextTail);
    if (rc != SQLITE_OK || next) {
      sqlite3_finalize(next);
      sqlite3_finalize(stmt);
      Fail("only one statement may be run at a time");
      return {};
    }
    // Without progress the loop would run forever.
    if (nextTail == tail) break;
    tail = nextTail;
  }
  return Cached{std::string(sql), stmt};
}

// Takes back a statement from Prepare after success and failure alike. The reset ends its run and
// releases the locks it holds; clearing the bindings drops pointers to the caller's values, which
// may be gone by the next use.
void Database::Recycle(Cached&& cached) {
  if (!cached.stmt) return;
  sqlite3_reset(cached.stmt);
  sqlite3_clear_bindings(cached.stmt);
  // The front entry is the one unused for longest. With 16 statements held, it is finalized before
  // the new one goes to the back.
  if (cache_.size() >= kCacheSize) {
    sqlite3_finalize(cache_.front().stmt);
    cache_.erase(cache_.begin());
  }
  cache_.push_back(std::move(cached));
}

// Binds by position: the engine counts markers from 1 and the list from 0, so values[0] goes to
// marker 1.
bool Database::Bind(sqlite3_stmt* stmt, const Values& values) {
  const int markers = sqlite3_bind_parameter_count(stmt);
  // The engine would treat an unbound marker as NULL without complaint, so a differing count is
  // refused here.
  if (static_cast<size_t>(markers) != values.size())
    return Fail("the statement has " + std::to_string(markers) + " markers but " + std::to_string(values.size()) +
                " values were given");
  for (int i = 0; i < markers; ++i) {
    const Value& v = values[static_cast<size_t>(i)];
    int rc = SQLITE_OK;
    if (const auto* n = std::get_if<int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt, i + 1, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, i + 1, *d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      // SQLITE_STATIC makes the engine keep the pointer instead of a copy. The values must stay
      // unchanged and alive until Recycle has reset the statement.
      rc = sqlite3_bind_text64(stmt, i + 1, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
      rc = sqlite3_bind_blob64(stmt, i + 1, b->data(), b->size(), SQLITE_STATIC);
    } else {
      rc = sqlite3_bind_null(stmt, i + 1);
    }
    if (rc != SQLITE_OK) return FailEngine();
  }
  return true;
}

// Puts the named values in marker order and leaves the binding to Bind. A name used twice in the
// text is one marker: for ":b, :a, :b" with :a = 1 and :b = 2, ordered becomes {2, 1}.
bool Database::BindNamed(sqlite3_stmt* stmt, const NamedValues& values, Values& ordered) {
  const int markers = sqlite3_bind_parameter_count(stmt);
  ordered.assign(static_cast<size_t>(markers), Value{});
  std::vector<bool> used(values.size(), false);
  for (int i = 1; i <= markers; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    if (!name) return Fail("the statement has a marker without a name (parameter " + std::to_string(i) + ")");
    const std::string_view marker(name);
    size_t found = values.size();
    for (size_t k = 0; k < values.size(); ++k) {
      const std::string& given = values[k].first;
      // Sizes are compared first because std::equal reads as many characters of the marker as the
      // given name has.
      if (given.size() == marker.size() &&
          std::equal(given.begin(), given.end(), marker.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        found = k;
        break;
      }
    }
    if (found == values.size()) return Fail("no value was given for the parameter " + std::string(marker));
    used[found] = true;
    ordered[static_cast<size_t>(i - 1)] = values[found].second;
  }
  // Catches misspelt names. It also refuses a name given twice, since the search above stops at
  // the first match and leaves the second unused.
  for (size_t k = 0; k < values.size(); ++k)
    if (!used[k]) return Fail("the statement has no parameter " + values[k].first);
  return Bind(stmt, ordered);
}

bool Database::Run(sqlite3_stmt* stmt) {
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE || FailEngine();
}

// The columns are described before the first step, so a query without rows still reports them.
bool Database::ReadRows(sqlite3_stmt* stmt, Result& result) {
  const int count = sqlite3_column_count(stmt);
  result.columns.resize(static_cast<size_t>(count));
  auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
  for (int i = 0; i < count; ++i) {
    Column& c = result.columns[static_cast<size_t>(i)];
    c.name = text(sqlite3_column_name(stmt, i));
    c.database = text(sqlite3_column_database_name(stmt, i));
    c.table = text(sqlite3_column_table_name(stmt, i));
    c.origin = text(sqlite3_column_origin_name(stmt, i));
    c.declared = text(sqlite3_column_decltype(stmt, i));
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<Value>& row = result.rows.emplace_back();
    row.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      // The type is asked for each cell, since the engine lets one column hold values of different
      // types from row to row.
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
          break;
        case SQLITE_FLOAT:
          row.emplace_back(sqlite3_column_double(stmt, i));
          break;
        case SQLITE_TEXT: {
          // The text is fetched before its byte count, so the count belongs to the UTF-8 form.
          // Building the string with that count keeps zero bytes inside the text.
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          row.emplace_back(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
          break;
        }
        case SQLITE_BLOB: {
          // The engine answers a null pointer for bytes of length zero; they become empty Bytes
          // and stay distinct from null.
          const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
          const auto n = static_cast<size_t>(sqlite3_column_bytes(stmt, i));
          row.emplace_back(p ? Bytes(p, p + n) : Bytes());
          break;
        }
        default:
          row.emplace_back(Null);
      }
    }
  }
  return rc == SQLITE_DONE || FailEngine();
}

bool Database::Execute(std::string_view sql, const Values& values) {
  Cached cached = Prepare(sql);
  sqlite3_stmt* stmt = cached.stmt;
  if (!stmt) return false;
  // Bind and Run store their error text before Recycle resets the statement.
  const bool ok = Bind(stmt, values) && Run(stmt);
  Recycle(std::move(cached));
  if (ok) error_.clear();
  return ok;
}

bool Database::ExecuteNamed(std::string_view sql, const NamedValues& values) {
  Cached cached = Prepare(sql);
  sqlite3_stmt* stmt = cached.stmt;
  if (!stmt) return false;
  Values ordered;  // bound without copies: they live until the statement is reset
  const bool ok = BindNamed(stmt, values, ordered) && Run(stmt);
  Recycle(std::move(cached));
  if (ok) error_.clear();
  return ok;
}

bool Database::Query(std::string_view sql, const Values& values, Result& result) {
  result = Result{};
  Cached cached = Prepare(sql);
  sqlite3_stmt* stmt = cached.stmt;
  if (!stmt) return false;
  const bool ok = Bind(stmt, values) && ReadRows(stmt, result);
  Recycle(std::move(cached));
  if (ok) {
    error_.clear();
  } else {
    // A failure halfway through would otherwise leave the rows read so far looking like a whole
    // result.
    result.rows.clear();
  }
  return ok;
}

bool Database::QueryNamed(std::string_view sql, const NamedValues& values, Result& result) {
  result = Result{};
  Cached cached = Prepare(sql);
  sqlite3_stmt* stmt = cached.stmt;
  if (!stmt) return false;
  // Declared outside the binding call because the statement points into these values until
  // Recycle.
  Values ordered;
  const bool ok = BindNamed(stmt, values, ordered) && ReadRows(stmt, result);
  Recycle(std::move(cached));
  if (ok) {
    error_.clear();
  } else {
    result.rows.clear();
  }
  return ok;
}

// IMMEDIATE takes the write lock at once, so a competing writer is met here, after the busy wait,
// and not at the first change inside the transaction.
bool Database::Begin() {
  if (InTransaction()) return Fail("a transaction is open already");
  return Execute("BEGIN IMMEDIATE");
}

// A commit refused because the database is busy leaves the transaction open, so the caller can try
// again or roll back.
bool Database::Commit() {
  if (!InTransaction()) return Fail("no transaction is open");
  return Execute("COMMIT");
}

// Some engine errors, such as a full disk, may end the transaction by themselves; a Rollback after
// that answers false.
bool Database::Rollback() {
  if (!InTransaction()) return Fail("no transaction is open");
  return Execute("ROLLBACK");
}

// The engine leaves autocommit mode from BEGIN until the transaction ends, so this also sees
// transactions started through Execute.
bool Database::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Database::Changes() const { return sqlite3_changes(db_); }

}  // namespace brantle::db
