#pragma once
// What the data-access objects of the declaration tables share: the main connection asked
// for each statement, the current payer's registration number, the readers of record keys
// (a missing key reads 0 or ""), the bound forms of amounts and rates, a row reader and
// the checked filter lists. Every value reaches the database as a bound "?" value.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/sbbaseobj.h"
#include "sorrel/interfaces.h"
#include "win/values.h"

namespace declservice::dao {

using Json = nlohmann::ordered_json;

// The error texts.
inline constexpr const char* QueryFailed = "数据库查询失败";
inline constexpr const char* ExecFailed = "数据库执行失败";
inline constexpr const char* DatabaseException = "数据库异常";

// The main connection of the declaration client, the calling thread's own (so a
// transaction belongs to the thread); throws std::runtime_error when there is none.
sorrel::Ref<sorrel::IDBObject> Connection();
// The current payer's registration number; throws when the payer record cannot be had.
std::string CurrentDjxh();

// The JSON object of a record or filter text: "" gives an empty object; a text that is not
// a JSON object throws.
Json ParseObject(std::string_view text);
// The array of a list text ("" gives an empty array); anything else throws.
Json ParseArray(std::string_view text);
std::string Dump(const Json& value);

// A key of the object: missing or null read 0 / "". Numbers given as texts are read as
// numbers, numbers asked for as texts give their shortest text.
int64_t IntOf(const Json& object, std::string_view key);
double FloatOf(const Json& object, std::string_view key);
std::string TextOf(const Json& object, std::string_view key);

// An amount: the currency value rounded to two decimals half away from zero, bound as a
// double. Throws for a value outside the currency range.
sorrel::TDBValue Amount(double value);
// A rate: rounded to six decimals half away from zero.
sorrel::TDBValue Rate(double value);
inline sorrel::TDBValue Int(int64_t value) { return value; }
inline sorrel::TDBValue Text(std::string_view value) { return std::string(value); }

// The current row of a query, read by column name (ASCII case ignored).
class TRow {
 public:
  explicit TRow(sorrel::Ref<sorrel::IDBRecordSet> rows);
  bool Eof() const;
  void Next();
  std::string Text(std::string_view name) const;
  int32_t Int(std::string_view name) const;
  bool Bool(std::string_view name) const;
  double Float(std::string_view name) const;
  win::Currency Amount(std::string_view name) const;  // AsCurrency
  win::TDateTime DateTime(std::string_view name) const;

 private:
  sorrel::Ref<sorrel::IDBField> Field(std::string_view name) const;
  sorrel::Ref<sorrel::IDBRecordSet> rows_;
  sorrel::Ref<sorrel::IDBFields> fields_;
};

// Runs the query; false when it does not run.
bool Open(sorrel::IDBObject& db, std::string_view sql, const sorrel::TDBValues& values,
          sorrel::Ref<sorrel::IDBRecordSet>& rows);

// Integers separated by "," with blanks allowed around each: "1, 2" gives {1, 2}. False for
// any other text (an empty item included); a text of blanks only gives an empty list.
bool ParseIntegerList(std::string_view text, std::vector<int64_t>& values);
// "sbzt" "=" integer, blanks allowed anywhere between: " sbzt = 3" gives 3.
bool ParseStateCondition(std::string_view text, int64_t& state);
// "?,?,?" for n values.
std::string Markers(size_t n);
// " LIMIT ?, ?" with the offset and the size when both are positive (values appended),
// else "".
std::string PageLimit(int32_t pageNo, int32_t pageSize, sorrel::TDBValues& values);

// Writes the trace name's entry and exit.
class TTrace {
 public:
  explicit TTrace(std::string_view name);
  ~TTrace();
  TTrace(const TTrace&) = delete;
  TTrace& operator=(const TTrace&) = delete;

 private:
  std::string name_;
};

// "[" + trace name + "]异常：" + message, through DebugError.
void LogException(std::string_view traceName, std::string_view message);

// Runs the body (which answers the result); an exception is logged under the trace name,
// leaves "数据库异常" as the object's error text and answers false.
template <class Body>
bool Guarded(baseservice::TSBBaseObj& object, std::string_view traceName, Body body) noexcept {
  std::string message;
  try {
    return body();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown failure";
  }
  LogException(traceName, message);
  object.SetErrorMsg(DatabaseException);
  return false;
}

}  // namespace declservice::dao
