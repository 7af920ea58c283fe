// The payment tables of the current payer on the module's main connection "DunlinMainCon",
// asked for each statement (each thread has its own connection). Every value is a bound
// parameter. Inserts write the payer's registration number; queries and updates filter on
// it, except those that address rows by key (id, yblsh, print record id) and
// DeleteByDzsphm. Amounts are Currency: stored as numbers, read back with AsCurrency.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "baseservice/commonutils.h"
#include "baseservice/runtime.h"
#include "baseservice/sbbaseobj.h"
#include "baseservice/services.h"
#include "declservice/payment.h"
#include "declservice/paymentdaoimpl.h"
#include "declservice/sbbase.h"
#include "sorrel/interfaces.h"
#include "win/text.h"
#include "win/values.h"

namespace declservice {
namespace {

using json = nlohmann::ordered_json;
using sorrel::IDBField;
using sorrel::IDBFields;
using sorrel::IDBObject;
using sorrel::IDBRecordSet;
using sorrel::Ref;
using sorrel::TDBValue;
using sorrel::TDBValues;

// The class part of the log lines written by Guarded and GuardedCount. The registration record at
// the end of the file spells the same name out again, so a rename has to touch both.
constexpr const char* kClassName = "TPaymentDAO";

// ---- Connection, payer, transactions ----
Ref<IDBObject> Db() {
  // Reports a missing manager or connection by throwing rather than by a null result, so callers
  // can dereference the result at once. The operations call this inside Guarded or GuardedCount,
  // which turn the exception into false or 0.
  Ref<sorrel::IPlatformManager> platform;
  baseservice::GetPlatformManager(platform);
  if (!platform) throw std::runtime_error("no platform manager");
  Ref<IDBObject> db;
  if (!platform->GetDBObject(baseservice::DunlinMainConnectionName, db) || !db)
    throw std::runtime_error(std::string("no database connection ") + baseservice::DunlinMainConnectionName);
  return db;
}

std::string Payer() {
  Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  // Without a payer record no statement may run, since the registration number is what separates
  // one payer's rows from another's. Throwing here stops the operation before its SQL is sent.
  if (!payer) throw std::runtime_error("no payer record");
  return payer->GetDJXH();
}

std::string LastErrorOr(IDBObject& db, const char* fallback) {
  std::string text = db.LastError();
  return text.empty() ? std::string(fallback) : text;
}

// A transaction of the operation's own, begun only when the connection has none open: a
// save called inside its caller's transaction joins it and leaves commit and rollback to
// the caller. An own transaction not committed is rolled back when the scope ends.
class TJoinedTransaction {
 public:
  explicit TJoinedTransaction(Ref<IDBObject> db) : db_(std::move(db)) {
    if (db_->InTransaction()) return;
    // When the begin fails the constructor throws and the destructor therefore does not run, so no
    // rollback is tried for a transaction that never started. owned_ is set only after the begin
    // has worked.
    if (!db_->BeginTrans()) throw std::runtime_error(LastErrorOr(*db_, "cannot begin a transaction"));
    owned_ = true;
  }
  ~TJoinedTransaction() {
    // This is the path for every early exit of a save, be it a return of Fail or an exception. A
    // joined transaction is left open on purpose: the caller sees the false result and has to roll
    // back the rows already written.
    if (owned_ && !finished_) db_->Rollback();
  }
  TJoinedTransaction(const TJoinedTransaction&) = delete;
  TJoinedTransaction& operator=(const TJoinedTransaction&) = delete;

  // Commits an own transaction; throws when the commit fails (it is then rolled back).
  void Commit() {
    if (!owned_) return;
    if (!db_->Commit()) throw std::runtime_error(LastErrorOr(*db_, "commit failed"));
    // Set only after a successful commit. A failed one throws before this line, and the destructor
    // then still finds the transaction unfinished and rolls it back.
    finished_ = true;
  }

 private:
  Ref<IDBObject> db_;
  bool owned_ = false;
  bool finished_ = false;
};

// ---- JSON values ----
json ParseJson(std::string_view text, json empty) {
  // A blank text counts as "no filter" or "no lines" and yields the empty value. That value also
  // fixes the accepted type: ParseObject refuses "[]" and ParseArray refuses "{}", each by
  // throwing, as does text that is not JSON.
  if (win::Trim(text).empty()) return empty;
  json value = json::parse(text);
  if (value.type() != empty.type()) throw std::runtime_error("unexpected JSON value");
  return value;
}
json ParseObject(std::string_view text) { return ParseJson(text, json::object()); }
json ParseArray(std::string_view text) { return ParseJson(text, json::array()); }

// Writes compact JSON and leaves Chinese characters as UTF-8 instead of escaping them. With the
// replace handler a stored text with broken UTF-8 gets substitute characters; the default handler
// would throw and lose the whole list.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A member as text: texts as they are, numbers and Booleans as written, "" when absent
// or null.
std::string TextOf(const json& object, const char* key) {
  // Keys match exactly, including upper and lower case. On a value that is not an object, find
  // answers end(), so such a line reads as having no members and does not throw.
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_structured()) return Dump(*it);
  return it->dump();
}

int64_t IntegerOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_integer() || it->is_number_unsigned()) return it->get<int64_t>();
  // The conversion cuts the fraction off toward zero, so 2.9 becomes 2.
  if (it->is_number_float()) return static_cast<int64_t>(it->get<double>());
  if (it->is_string()) {
    const std::string text = win::Trim(it->get<std::string>());
    try {
      size_t used = 0;
      const long long value = std::stoll(text, &used);
      // The number must fill the whole trimmed text: " 12 " gives 12, but "12a" stops after two
      // characters and falls through to 0. stoll throws for an empty or too large text, and that
      // ends in 0 as well.
      if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
  }
  return 0;
}

// A member as an amount; nullopt when absent, empty or no amount.
std::optional<win::Currency> AmountOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  try {
    if (it->is_number_integer()) return win::Currency::FromInt(it->get<int64_t>());
    if (it->is_number_unsigned()) return win::Currency::FromInt(static_cast<int64_t>(it->get<uint64_t>()));
  } catch (const std::exception&) {
    return std::nullopt;  // out of the currency range
  }
  if (it->is_number_float()) return win::Currency::FromDouble(it->get<double>());
  if (it->is_string()) {
    const std::string text = win::Trim(it->get<std::string>());
    if (text.empty()) return std::nullopt;
    return win::Currency::Parse(text);
  }
  return std::nullopt;
}

TDBValue AmountValue(const std::optional<win::Currency>& amount) {
  // A missing amount becomes the variant's empty alternative and not 0, so that an unknown amount
  // and a zero amount stay apart in the table. AmountNumber makes the same distinction when
  // reading.
  if (!amount) return std::monostate{};
  return amount->ToDouble();
}

// ---- Queries ----
// The rows, or null when the statement does not run.
Ref<IDBRecordSet> Open(IDBObject& db, const std::string& sql, const TDBValues& values) {
  Ref<IDBRecordSet> rows;
  // A failed call and a call that hands back no record set look the same to the caller, which then
  // reports its own message through Fail.
  if (!db.OpenQuery(sql, values, rows) || !rows) return nullptr;
  return rows;
}

// The returned field follows its record set: callers fetch it once before their loop and read the
// current row's value through it after each Next. An unknown column name throws, so a wrong select
// list shows up at once.
Ref<IDBField> Field(IDBRecordSet& rows, std::string_view name) {
  Ref<IDBFields> fields;
  rows.Fields(fields);
  if (!fields) throw std::runtime_error("no fields");
  Ref<IDBField> field;
  fields->FieldByName(name, field);
  if (!field) throw std::runtime_error("no field " + std::string(name));
  return field;
}

// The first column of a one-row count query, or nullopt when it does not run.
std::optional<int32_t> Count(IDBObject& db, const std::string& sql, const TDBValues& values) {
  Ref<IDBRecordSet> rows = Open(db, sql, values);
  if (!rows) return std::nullopt;
  // The column is looked up by name, so each count query has to call its result "n".
  return rows->Eof() ? 0 : Field(*rows, "n")->AsInteger();
}

// " limit ? offset ?" with its values when both the page and its size are above 0.
std::string Paging(int32_t pageNo, int32_t pageSize, TDBValues& values) {
  // Page 3 of size 20 gives limit 20 and offset 20 * (3 - 1) = 40. The product is formed in 64
  // bits so that large arguments cannot overflow. The marks are positional, so call this after the
  // selection has added its own values and append the text at the end of the SQL.
  if (pageNo <= 0 || pageSize <= 0) return {};
  values.emplace_back(int64_t{pageSize});
  values.emplace_back(int64_t{pageSize} * (int64_t{pageNo} - 1));
  return " limit ? offset ?";
}

// A date-time column written "yyyy-mm-dd"; "" for NULL and for an empty text.
std::string DateText(IDBField& field) {
  if (field.IsNull() || field.AsString().empty()) return {};
  return win::FormatDateTime("yyyy-mm-dd", field.AsDateTime());
}

json AmountNumber(IDBField& field) {
  // A NULL amount becomes JSON null. The AmountText kind instead gives an empty text for it, so
  // the two kinds are not interchangeable for a consumer.
  if (field.IsNull()) return nullptr;
  return field.AsCurrency().ToDouble();
}

// ---- The row reader of sb_fkjnxxb ----
enum class Kind { Integer, Text, AmountText, Date, Amount, LinkId };
// Pairs a JSON key with its database column, which may differ in spelling, and tells ReadRows how
// to convert the value. A new column needs only a new row in one of the tables below.
struct TReadColumn {
  const char* key;
  const char* column;
  Kind kind;
};
// Five code columns change their spelling on the way out, for example zsxmDm becomes zsxmdm. The
// inserts look for the zsxmDm form and keys are case-sensitive, so rows read through this table
// cannot be handed to SaveJkxx unchanged without losing those codes. qfje goes out as text, sjje
// as a number.
constexpr TReadColumn kLineColumns[] = {
    {"id", "id", Kind::Integer},
    {"hsjg", "hsjg", Kind::Text},
    {"yzpzxh", "yzpzxh", Kind::Text},
    {"yzpzmxxh", "yzpzmxxh", Kind::Text},
    {"sbbm", "sbbm", Kind::Text},
    {"sbjbjgDm", "sbjbjgDm", Kind::Text},
    {"skssqq", "skssqq", Kind::Text},
    {"skssqz", "skssqz", Kind::Text},
    {"zsxmdm", "zsxmDm", Kind::Text},
    {"zspmdm", "zspmDm", Kind::Text},
    {"zszmdm", "zszmDm", Kind::Text},
    {"yskmdm", "yskmDm", Kind::Text},
    {"ysfpbldm", "ysfpblDm", Kind::Text},
    {"yjjcdm", "yjjcDm", Kind::Text},
    {"skgkdm", "skgkDm", Kind::Text},
    {"qfje", "qfje", Kind::AmountText},
    {"zsjgDm", "zsjgDm", Kind::Text},
    {"zsuuid", "zsuuid", Kind::Text},
    {"jkqx", "jkqx", Kind::Text},
    {"jkzt", "jkzt", Kind::Integer},
    {"jksj", "jksj", Kind::Date},
    {"dyzt", "dyzt", Kind::Integer},
    {"dysj", "dysj", Kind::Date},
    {"sjje", "sjje", Kind::Amount},
    {"dzsphm", "dzsphm", Kind::Text},
    {"jkfs", "jkfs", Kind::Integer},
    {"jkzh", "jkzh", Kind::Text},
    {"yhyywdMc", "yhyywdMc", Kind::Text},
    {"skgkMc", "skgkMc", Kind::Text},
    {"dzjfpzdyID", "dzjfpzdyID", Kind::LinkId},
    {"zsswjgMc", "zsswjgMc", Kind::Text},
};

// The rows of sb_jkcslsb keep their column names as keys; texts as stored.
constexpr TReadColumn kPendingColumns[] = {
    {"hsjg", "hsjg", Kind::Text},         {"yzpzxh", "yzpzxh", Kind::Text},     {"yzpzmxxh", "yzpzmxxh", Kind::Text},
    {"sbbm", "sbbm", Kind::Text},         {"sbjbjgDm", "sbjbjgDm", Kind::Text}, {"skssqq", "skssqq", Kind::Text},
    {"skssqz", "skssqz", Kind::Text},     {"zsxmDm", "zsxmDm", Kind::Text},     {"zspmDm", "zspmDm", Kind::Text},
    {"zszmDm", "zszmDm", Kind::Text},     {"yskmDm", "yskmDm", Kind::Text},     {"ysfpblDm", "ysfpblDm", Kind::Text},
    {"yjjcDm", "yjjcDm", Kind::Text},     {"skgkDm", "skgkDm", Kind::Text},     {"qfje", "qfje", Kind::Amount},
    {"zsjgDm", "zsjgDm", Kind::Text},     {"zsuuid", "zsuuid", Kind::Text},     {"jkqx", "jkqx", Kind::Text},
    {"jkzt", "jkzt", Kind::Integer},      {"jksj", "jksj", Kind::Text},         {"sjje", "sjje", Kind::Amount},
    {"dyzt", "dyzt", Kind::Integer},      {"dysj", "dysj", Kind::Text},         {"yblsh", "yblsh", Kind::Text},
    {"jkfs", "jkfs", Kind::Integer},      {"jkzh", "jkzh", Kind::Text},         {"yhyywdMc", "yhyywdMc", Kind::Text},
};

// N is taken from the column table, so the loops always fit it. The members of each row appear in
// table order because the JSON type keeps insertion order.
template <size_t N>
json ReadRows(IDBRecordSet& rows, const TReadColumn (&columns)[N]) {
  std::vector<Ref<IDBField>> fields;
  fields.reserve(N);
  // All fields are resolved before the first row is read, so a missing column throws even when the
  // result is empty. Inside the loop no lookup by name is needed.
  for (const TReadColumn& c : columns) fields.push_back(Field(rows, c.column));
  json list = json::array();
  for (; !rows.Eof(); rows.Next()) {
    json row = json::object();
    for (size_t i = 0; i < N; ++i) {
      IDBField& f = *fields[i];
      switch (columns[i].kind) {
        case Kind::Integer: row[columns[i].key] = f.AsInteger(); break;
        case Kind::Text: row[columns[i].key] = f.AsString(); break;
        case Kind::AmountText: row[columns[i].key] = f.IsNull() ? std::string() : f.AsCurrency().ToString(2); break;
        case Kind::Date: row[columns[i].key] = DateText(f); break;
        case Kind::Amount: row[columns[i].key] = AmountNumber(f); break;
        // -1 stands for a line that no print record has claimed yet. SaveDzjfpz fills the column,
        // and GetWdySfxyjkJl looks for the rows where it is still NULL.
        case Kind::LinkId: row[columns[i].key] = f.IsNull() ? -1 : f.AsInteger(); break;
      }
    }
    list.push_back(std::move(row));
  }
  return list;
}

// ---- Inserted lines ----
// The text columns both line tables take from the line under the same key, in table order
// up to dysj; qfje, jkzt, sjje and dyzt are placed by the insert.
constexpr const char* kLineTexts[] = {"hsjg",   "yzpzxh", "yzpzmxxh", "sbbm",   "sbjbjgDm", "skssqq", "skssqz",
                                      "zsxmDm", "zspmDm", "zszmDm",   "yskmDm", "ysfpblDm", "yjjcDm", "skgkDm"};

struct TStates {
  int32_t jkzt;
  int32_t dyzt;
};
// Starting states of a line in sb_fkjnxxb. Methods 1 and 2 start with jkzt 3. Method 3 starts with
// jkzt 0, which puts the line among those GetWjkYhjkpzLb lists, and with dyzt 1.
TStates PaidStates(int32_t method) {
  if (method == 1 || method == 2) return {3, 0};
  if (method == 3) return {0, 1};
  return {0, 0};
}
// Starting states of a line in sb_jkcslsb, which differ from the ones above: methods 1 and 2 start
// with jkzt 1, and method 3 with dyzt 4. Any other method gives zero for both in either table.
TStates PendingStates(int32_t method) {
  if (method == 1 || method == 2) return {1, 0};
  if (method == 3) return {0, 4};
  return {0, 0};
}

// The leading values of a line: djxh, the texts, qfje, zsjgDm, zsuuid, jkqx, jkzt, jksj,
// sjje (two decimals), dyzt, dysj.
TDBValues LineValues(const json& line, const std::string& djxh, TStates states) {
  // Builds 24 values: djxh, the 14 texts of kLineTexts and 9 more. Their order must match
  // kLeadingColumns exactly, because the values are bound by position and a swap of two texts
  // would be stored without an error. The caller appends its table's own columns afterwards.
  TDBValues values{djxh};
  for (const char* key : kLineTexts) values.emplace_back(TextOf(line, key));
  values.push_back(AmountValue(AmountOf(line, "qfje")));
  values.emplace_back(TextOf(line, "zsjgDm"));
  values.emplace_back(TextOf(line, "zsuuid"));
  values.emplace_back(TextOf(line, "jkqx"));
  // The states come from the payment method alone; jkzt and dyzt members in the incoming line are
  // ignored.
  values.emplace_back(int64_t{states.jkzt});
  values.emplace_back(TextOf(line, "jksj"));
  std::optional<win::Currency> sjje = AmountOf(line, "sjje");
  // Only sjje is rounded before it is stored; qfje goes in with the precision it was given.
  if (sjje) sjje = sjje->RoundTo2();
  values.push_back(AmountValue(sjje));
  values.emplace_back(int64_t{states.dyzt});
  values.emplace_back(TextOf(line, "dysj"));
  return values;
}

// Shared by both line tables. A column added here needs a further mark in kLeadingMarks and a
// value at the same place in LineValues.
constexpr const char* kLeadingColumns =
    "djxh, hsjg, yzpzxh, yzpzmxxh, sbbm, sbjbjgDm, skssqq, skssqz, zsxmDm, zspmDm, zszmDm, yskmDm, ysfpblDm, "
    "yjjcDm, skgkDm, qfje, zsjgDm, zsuuid, jkqx, jkzt, jksj, sjje, dyzt, dysj";
constexpr const char* kLeadingMarks = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";

// The six columns after the leading ones are filled by SaveJkxx in this order, with the payment
// method going into jkfs.
const std::string kInsertPaid = std::string("insert into sb_fkjnxxb (") + kLeadingColumns +
                                ", dzsphm, jkfs, jkzh, yhyywdMc, skgkMc, zsswjgMc) values (" + kLeadingMarks +
                                ", ?, ?, ?, ?, ?, ?)";
// The four columns after the leading ones are filled by SaveCsjkxx in this order. yblsh is the
// batch number by which GetJkcsls groups and DeleteJkcsls deletes.
const std::string kInsertPending = std::string("insert into sb_jkcslsb (") + kLeadingColumns +
                                   ", yblsh, jkfs, jkzh, yhyywdMc) values (" + kLeadingMarks + ", ?, ?, ?, ?)";

// ---- Selections ----
// The agreement and UnionPay lines of the payer within the filter's period.
std::string PaidSelection(const json& filter, const std::string& djxh, TDBValues& values) {
  // Each condition and its value are added together, which keeps the marks and the values in step.
  // The bounds are independent and may be absent. A line's whole period has to fit: one running
  // from January to March is not found by a filter from January to February.
  std::string where = " where djxh = ? and jkfs in (1, 2)";
  values.emplace_back(djxh);
  const std::string from = win::Trim(TextOf(filter, "skssqq"));
  const std::string to = win::Trim(TextOf(filter, "skssqz"));
  if (!from.empty()) {
    where += " and skssqq >= ?";
    values.emplace_back(from);
  }
  if (!to.empty()) {
    where += " and skssqz <= ?";
    values.emplace_back(to);
  }
  return where;
}

// The payer's rows whose print date (the date part of dysj) lies within dyrqq..dyrqz.
std::string PrintDateCondition(const json& filter, TDBValues& values) {
  // Cutting dysj to ten characters makes the last day count in full: "2024-03-31 15:20:00" becomes
  // "2024-03-31" and passes a bound of that date, while the uncut text would compare as greater. A
  // row without a print date drops out once either bound is given. The result begins with "and",
  // so the caller must already have a where clause.
  std::string where;
  const std::string from = win::Trim(TextOf(filter, "dyrqq"));
  const std::string to = win::Trim(TextOf(filter, "dyrqz"));
  if (!from.empty()) {
    where += " and substr(dysj, 1, 10) >= ?";
    values.emplace_back(from);
  }
  if (!to.empty()) {
    where += " and substr(dysj, 1, 10) <= ?";
    values.emplace_back(to);
  }
  return where;
}

// The bank-side voucher lines of the payer within the print dates. Lines without a voucher
// number join no voucher and are left out.
std::string VoucherSelection(const json& filter, const std::string& djxh, TDBValues& values) {
  // The payer's number is added before PrintDateCondition adds the dates, in the order of the
  // marks in the text.
  values.emplace_back(djxh);
  return " where djxh = ? and jkfs = 3 and dzsphm is not null" + PrintDateCondition(filter, values);
}
// One voucher number yields several rows when its lines differ in any of these columns, for
// example when only some of them have been marked as printed.
constexpr const char* kVoucherCombinations = "select distinct zsjgDm, dzsphm, dysj, dyzt, jkzt from sb_fkjnxxb";

std::string RecordSelection(const json& filter, const std::string& djxh, TDBValues& values) {
  values.emplace_back(djxh);
  // The print-date condition also works on sb_dzjfpzdyjl because that table has a dysj column too,
  // written by NowText with the date in its first ten characters.
  return " where djxh = ?" + PrintDateCondition(filter, values);
}

std::string NowText() { return win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now()); }

// ---- The object ----
class TPaymentDAO final : public baseservice::TImplements<baseservice::TSBBaseObj, IPaymentDAO> {
 public:
  // Nothing in this class clears the text when an operation starts or succeeds, so it may stem
  // from an earlier call. Judge a call by its result and use the text only to explain it.
  std::string GetErrorMsg() override { return ErrorText(); }
  void SetErrorMsg(std::string_view text) override { SetErrorText(text); }

  bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    baseservice::DebugEnter("TPaymentDAO.GetData");
    // The list is valid JSON even when the query fails. GetPrintData and the other bool queries
    // differ: they leave the caller's text untouched on failure.
    list = "[]";
    const bool result = Guarded("GetData", "数据库查询异常", [&] {
      TDBValues values;
      // PaidSelection fills values while the text is being built, before Paging adds its two. The
      // id as second sort key fixes the order of lines with equal jksj, so that a line does not
      // wander between pages.
      std::string sql = "select * from sb_fkjnxxb" + PaidSelection(ParseObject(filter), Payer(), values) +
                        " order by jksj desc, id desc";
      sql += Paging(pageNo, pageSize, values);
      Ref<IDBRecordSet> rows = Open(*Db(), sql, values);
      if (!rows) return Fail("数据库查询错误");
      list = Dump(ReadRows(*rows, kLineColumns));
      return true;
    });
    if (!result) list = "[]";
    baseservice::DebugLeave("TPaymentDAO.GetData");
    return result;
  }

  int32_t GetCount(std::string_view filter) override {
    return GuardedCount("GetCount", [&] {
      TDBValues values;
      // Uses the same selection as GetData, so the count fits the pages that method delivers for
      // the same filter. The two must be changed together.
      const std::string sql =
          "select count(*) as n from sb_fkjnxxb" + PaidSelection(ParseObject(filter), Payer(), values);
      return CountOrFail(sql, values, "数据库查询失败");
    });
  }

  bool GetPrintData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    return Guarded("GetPrintData", "数据库查询异常", [&] {
      const json parsed = ParseObject(filter);
      const std::string djxh = Payer();
      Ref<IDBObject> db = Db();
      TDBValues values;
      std::string sql = kVoucherCombinations + VoucherSelection(parsed, djxh, values) +
                        " order by dysj desc, dzsphm, zsjgDm, dyzt, jkzt";
      sql += Paging(pageNo, pageSize, values);
      Ref<IDBRecordSet> rows = Open(*db, sql, values);
      if (!rows) return Fail("数据库查询失败");
      Ref<IDBField> zsjgDm = Field(*rows, "zsjgDm"), dzsphm = Field(*rows, "dzsphm"), dysj = Field(*rows, "dysj"),
                    dyzt = Field(*rows, "dyzt"), jkzt = Field(*rows, "jkzt");
      // Keeps each voucher's sum so that a number appearing in several rows is added up by one
      // query only. A failed sum is kept as nullopt and ends the whole operation.
      std::map<std::string, std::optional<win::Currency>> totals;
      json out = json::array();
      for (; !rows->Eof(); rows->Next()) {
        const std::string number = dzsphm->AsString();
        auto total = totals.find(number);
        if (total == totals.end()) total = totals.emplace(number, VoucherTotal(*db, parsed, djxh, number)).first;
        if (!total->second) return Fail("数据库查询失败");
        // zje is the total of the voucher and not of the row's combination. If a voucher has lines
        // of 100 and 50 that differ in dyzt, it gives two rows and each shows 150, so adding up
        // the rows would count it twice. dysj goes out as the date-time value itself, not as the
        // text DateText makes.
        out.push_back({{"zsjgDm", zsjgDm->AsString()},
                       {"dzsphm", number},
                       {"dysj", dysj->AsDateTime()},
                       {"zje", total->second->ToDouble()},
                       {"dyzt", dyzt->AsInteger()},
                       {"jkzt", jkzt->AsInteger()}});
      }
      list = Dump(out);
      return true;
    });
  }

  int32_t GetPrintCount(std::string_view filter) override {
    return GuardedCount("GetPrintCount", [&] {
      TDBValues values;
      // The distinct combinations are counted through a subquery, since GetPrintData pages over
      // combinations and not over lines. Five lines that agree in all the selected columns count
      // as one.
      const std::string sql = std::string("select count(*) as n from (") + kVoucherCombinations +
                              VoucherSelection(ParseObject(filter), Payer(), values) + ")";
      return CountOrFail(sql, values, "数据库查询失败");
    });
  }

  bool SaveJkxx(std::string_view lines, int32_t method) override {
    return Guarded("SaveJkxx", "数据库异常", [&] {
      // The text, the payer and the connection are dealt with before the transaction begins, so
      // bad input fails without having opened one. An empty list inserts nothing and succeeds.
      const json list = ParseArray(lines);
      const std::string djxh = Payer();
      const TStates states = PaidStates(method);
      Ref<IDBObject> db = Db();
      TJoinedTransaction transaction(db);
      for (const json& line : list) {
        TDBValues values = LineValues(line, djxh, states);
        values.emplace_back(TextOf(line, "dzsphm"));
        values.emplace_back(int64_t{method});
        values.emplace_back(TextOf(line, "jkzh"));
        values.emplace_back(TextOf(line, "yhyywdMc"));
        values.emplace_back(TextOf(line, "skgkMc"));
        values.emplace_back(TextOf(line, "zsswjgMc"));
        // Leaving here destroys the transaction object, which undoes the lines inserted so far if
        // the transaction is its own. Db() is asked again for each line; it has to give this
        // thread the connection on which the transaction was begun.
        if (!Db()->ExecSQL(kInsertPaid, values)) return Fail("数据库执行失败");
      }
      transaction.Commit();
      return true;
    });
  }

  bool UpdateDyzt(std::string_view dzsphm, std::string_view zsjgDm, int32_t dyzt) override {
    return Guarded("UpdateDyzt", "数据库执行异常", [&] {
      return Db()->ExecSQL("update sb_fkjnxxb set dyzt = ? where djxh = ? and dzsphm = ? and zsjgDm = ?",
                           {int64_t{dyzt}, Payer(), std::string(dzsphm), std::string(zsjgDm)});
    });
  }

  bool UpdateJkzt(std::string_view yzpzxh, int32_t jkzt) override {
    return Guarded("UpdateJkzt", "数据库执行异常", [&] {
      // Changes every line of the payer with this yzpzxh, whatever its payment method. For a
      // method 3 line a jkzt outside 0 to 2 also takes it off the list of GetWjkYhjkpzLb.
      return Db()->ExecSQL("update sb_fkjnxxb set jkzt = ? where djxh = ? and yzpzxh = ?",
                           {int64_t{jkzt}, Payer(), std::string(yzpzxh)});
    });
  }

  bool DeleteByDzsphm(std::string_view dzsphm) override {
    return Guarded("DeleteByDzsphm", "数据库执行异常", [&] {
      if (!Db()->ExecSQL("delete from sb_fkjnxxb where dzsphm = ?", {std::string(dzsphm)}))
        return Fail("数据库执行失败");
      return true;
    });
  }

  bool GetWjkYhjkpzLb(std::string& list) override {
    return Guarded("GetWjkYhjkpzLb", "数据库查询异常", [&] {
      Ref<IDBRecordSet> rows =
          Open(*Db(), "select distinct yzpzxh from sb_fkjnxxb where djxh = ? and jkfs = 3 and jkzt in (0, 1, 2)",
               {Payer()});
      if (!rows) return Fail("数据库查询失败");
      Ref<IDBField> yzpzxh = Field(*rows, "yzpzxh");
      json out = json::array();
      for (; !rows->Eof(); rows->Next()) out.push_back({{"yzpzxh", yzpzxh->AsString()}});
      list = Dump(out);
      return true;
    });
  }

  bool GetDataByDzsphm(std::string_view dzsphm, std::string& list) override {
    return Guarded("GetDataByDzsphm", "数据库查询异常", [&] {
      Ref<IDBRecordSet> rows = Open(*Db(), "select * from sb_fkjnxxb where djxh = ? and dzsphm = ? order by id",
                                    {Payer(), std::string(dzsphm)});
      if (!rows) return Fail("数据库查询失败");
      list = Dump(ReadRows(*rows, kLineColumns));
      return true;
    });
  }

  bool SaveCsjkxx(std::string_view lines, int32_t method) override {
    return Guarded("SaveCsjkxx", "数据库异常", [&] {
      const json list = ParseArray(lines);
      const std::string djxh = Payer();
      // Works like SaveJkxx but writes to the other table, with that table's own starting states.
      const TStates states = PendingStates(method);
      Ref<IDBObject> db = Db();
      TJoinedTransaction transaction(db);
      for (const json& line : list) {
        TDBValues values = LineValues(line, djxh, states);
        values.emplace_back(TextOf(line, "yblsh"));
        values.emplace_back(int64_t{method});
        values.emplace_back(TextOf(line, "jkzh"));
        values.emplace_back(TextOf(line, "yhyywdMc"));
        if (!Db()->ExecSQL(kInsertPending, values)) return Fail("数据库执行失败");
      }
      transaction.Commit();
      return true;
    });
  }

  void GetJkcsls(bool grouped, std::string& list) override {
    list = "[]";
    // The result of Guarded is dropped because the method returns nothing. A failure therefore
    // looks like an empty list, and only the error text and the log tell of it.
    Guarded("GetJkcsls", "数据库查询失败", [&] {
      Ref<IDBRecordSet> rows = Open(*Db(), "select * from sb_jkcslsb where djxh = ? order by rowid", {Payer()});
      if (!rows) return Fail("数据库查询失败");
      json read = ReadRows(*rows, kPendingColumns);
      if (!grouped) {
        list = Dump(read);
        return true;
      }
      json batches = json::array();
      // Batches keep the order of their first row. Rows with yblsh A, B, A give two batches: A
      // with the first and third row, B with the second. Numbers differing only in ASCII case
      // share a batch, which keeps the first spelling.
      for (json& row : read) {
        // A copy is needed because the row itself is moved into the batch at the end of the loop.
        const std::string yblsh = row["yblsh"].get<std::string>();
        json* batch = nullptr;
        for (json& b : batches)
          if (win::SameTextAscii(b["yblsh"].get<std::string>(), yblsh)) {
            batch = &b;
            break;
          }
        if (!batch) {
          // The batch takes its jkfs from its first row; later rows are not compared with it.
          batches.push_back({{"yblsh", yblsh}, {"jkfs", row["jkfs"]}, {"mxlb", json::array()}});
          // Pointers into the array are good only until it grows. This one is used before the next
          // batch can be added and is looked up afresh for every row.
          batch = &batches.back();
        }
        (*batch)["mxlb"].push_back(std::move(row));
      }
      list = Dump(batches);
      return true;
    });
  }

  bool DeleteJkcsls(std::string_view yblsh) override {
    return Guarded("DeleteJkcsls", "数据库删除失败。", [&] {
      Ref<IDBObject> db = Db();
      TJoinedTransaction transaction(db);
      if (!Db()->ExecSQL("delete from sb_jkcslsb where yblsh = ?", {std::string(yblsh)}))
        return Fail("数据库删除失败。");
      transaction.Commit();
      return true;
    });
  }

  bool GetWdySfxyjkJl(std::string_view filter, std::string& list) override {
    return Guarded("GetWdySfxyjkJl", "数据库查询异常。", [&] {
      const json parsed = ParseObject(filter);
      Ref<IDBRecordSet> rows =
          Open(*Db(),
               "select * from sb_fkjnxxb where djxh = ? and jkfs = 1 and dzjfpzdyID is null and skssqq >= ? and "
               "skssqz <= ? order by skssqq asc, dzsphm desc",
               {Payer(), TextOf(parsed, "fkssqq"), TextOf(parsed, "fkssqz")});
      if (!rows) return Fail("数据库查询失败。");
      list = Dump(ReadRows(*rows, kLineColumns));
      return true;
    });
  }

  void GetMaxDzjfpzNo(std::string& sequence) override {
    sequence.clear();
    Guarded("GetMaxDzjfpzNo", "数据库查询异常。", [&] {
      const std::string today = win::FormatDateTime("yyyymmdd", win::Now());
      // max compares the numbers as text, which finds the highest one only while the part after
      // the date has a fixed width: "10" would sort below "9".
      Ref<IDBRecordSet> rows =
          Open(*Db(), "select max(no) as no from sb_dzjfpzdyjl where djxh = ? and substr(no, 1, 8) = ?",
               {Payer(), today});
      if (!rows) return Fail("数据库查询失败。");
      if (rows->Eof()) return true;
      // An aggregate query gives one row even when nothing matches, so a day without records is
      // caught by the length check and not by Eof. With "2024031500000012" the first eight
      // characters are the date and the result is "00000012". An empty result means no number
      // today, or a failure.
      const std::string highest = Field(*rows, "no")->AsString();
      if (highest.size() > 8) sequence = highest.substr(8, 8);
      return true;
    });
  }

  bool SaveDzjfpz(std::string_view record) override {
    return Guarded("SaveDzjfpz", "数据库保存异常。", [&] {
      const json parsed = ParseObject(record);
      const std::string djxh = Payer();
      Ref<IDBObject> db = Db();
      TJoinedTransaction transaction(db);
      // The print time is the current time and is not taken from the record. The insert and the
      // links below share one transaction, so a record is not kept without its lines if one of the
      // updates fails.
      if (!Db()->ExecSQL("insert into sb_dzjfpzdyjl (djxh, dysj, dycs, no, sign) values (?, ?, ?, ?, ?)",
                         {djxh, NowText(), IntegerOf(parsed, "dycs"), TextOf(parsed, "no"), TextOf(parsed, "sign")}))
        return Fail("数据库插入失败。");
      // The key of the row this connection just inserted: another connection's insert
      // meanwhile, or one a trigger made, does not change it.
      const int64_t id = Db()->LastInsertId();
      if (id <= 0) return Fail("数据库查询失败。");
      const auto lines = parsed.find("list");
      // The list may be absent or null; the record is then stored with no lines linked to it. Any
      // other value that is not an array throws, which rolls the insert back.
      if (lines != parsed.end() && !lines->is_null()) {
        if (!lines->is_array()) throw std::runtime_error("list is not an array");
        for (const json& line : *lines) {
          if (!line.is_object()) throw std::runtime_error("a list element is not an object");
          // This link takes the lines out of GetWdySfxyjkJl and makes them the ones
          // GetDzjfpzMxData returns for the record.
          if (!Db()->ExecSQL("update sb_fkjnxxb set dzjfpzdyID = ? where id = ?", {id, IntegerOf(line, "id")}))
            return Fail("数据库更新失败。");
        }
      }
      transaction.Commit();
      return true;
    });
  }

  bool UpdateDzjfpzDy(int32_t id) override {
    return Guarded("UpdateDzjfpzDy", "数据库更新异常。", [&] {
      // Without ifnull a NULL count would stay NULL after adding 1; this way it becomes 1. Since
      // dysj moves to the current time, the record is afterwards found under the new date by the
      // print-date filter.
      if (!Db()->ExecSQL("update sb_dzjfpzdyjl set dysj = ?, dycs = ifnull(dycs, 0) + 1 where id = ?",
                         {NowText(), int64_t{id}}))
        return Fail("数据库更新失败。");
      return true;
    });
  }

  int32_t GetDzjfpzJlCount(std::string_view filter) override {
    return GuardedCount("GetDzjfpzJlCount", [&] {
      TDBValues values;
      const std::string sql =
          "select count(*) as n from sb_dzjfpzdyjl" + RecordSelection(ParseObject(filter), Payer(), values);
      return CountOrFail(sql, values, "数据库查询失败");
    });
  }

  bool GetDzjfpzJlData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    return Guarded("GetDzjfpzJlData", "数据库查询异常。", [&] {
      TDBValues values;
      // The selection is the one GetDzjfpzJlCount counts, so totals and pages agree. Newest
      // records come first, with the id deciding between equal times.
      std::string sql = "select id, dysj, dycs, no, sign from sb_dzjfpzdyjl" +
                        RecordSelection(ParseObject(filter), Payer(), values) + " order by dysj desc, id desc";
      sql += Paging(pageNo, pageSize, values);
      Ref<IDBRecordSet> rows = Open(*Db(), sql, values);
      if (!rows) return Fail("数据库查询失败。");
      Ref<IDBField> id = Field(*rows, "id"), dysj = Field(*rows, "dysj"), dycs = Field(*rows, "dycs"),
                    no = Field(*rows, "no"), sign = Field(*rows, "sign");
      json out = json::array();
      for (; !rows->Eof(); rows->Next())
        out.push_back({{"id", id->AsInteger()},
                       {"dysj", DateText(*dysj)},
                       {"dycs", dycs->AsInteger()},
                       {"no", no->AsString()},
                       {"sign", sign->AsString()}});
      list = Dump(out);
      return true;
    });
  }

  bool GetDzjfpzMxData(int32_t id, std::string& list) override {
    return Guarded("GetDzjfpzMxData", "数据库查询异常。", [&] {
      Ref<IDBRecordSet> rows =
          Open(*Db(), "select * from sb_fkjnxxb where dzjfpzdyID = ? order by id", {int64_t{id}});
      if (!rows) return Fail("数据库查询失败。");
      list = Dump(ReadRows(*rows, kLineColumns));
      return true;
    });
  }

 private:
  // Lets a body end with "return Fail(...)" for an expected failure. It sets the text but writes
  // no log line, whereas an exception is logged by Guarded.
  bool Fail(const char* text) {
    SetErrorText(text);
    return false;
  }

  // The body's result; when it throws: false, the exception text (when given) and the log
  // line "[TPaymentDAO.<operation>]异常：" + the exception's text.
  template <class Body>
  bool Guarded(const char* operation, const char* exceptionText, Body&& body) noexcept {
    // Lives outside the try block so that the handlers only record the text and the reporting
    // follows once for both. By then a transaction object in the body has been destroyed, so its
    // rollback is already done. The user gets the general text; the detailed one goes to the log.
    std::string message;
    try {
      return body();
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = "unknown failure";
    }
    if (exceptionText) SetErrorText(exceptionText);
    LogOperationException(kClassName, operation, message);
    return false;
  }

  // A count; 0 when it throws (logged, no error text).
  template <class Body>
  int32_t GuardedCount(const char* operation, Body&& body) noexcept {
    std::string message;
    try {
      return body();
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = "unknown failure";
    }
    LogOperationException(kClassName, operation, message);
    // Callers cannot tell this 0 from a true count of none.
    return 0;
  }

  int32_t CountOrFail(const std::string& sql, const TDBValues& values, const char* failure) {
    // Separates a query that did not run, which sets the error text, from one that found nothing;
    // both answer 0.
    const std::optional<int32_t> n = Count(*Db(), sql, values);
    if (!n) {
      SetErrorText(failure);
      return 0;
    }
    return *n;
  }

  // The sum of a voucher's selected line amounts, each rounded to two decimals; nullopt
  // when the lines cannot be read.
  static std::optional<win::Currency> VoucherTotal(IDBObject& db, const json& filter, const std::string& djxh,
                                                   const std::string& dzsphm) {
    TDBValues values;
    // Repeats the list's own selection, print dates included, so the sum covers just the lines the
    // filter lets through. The voucher number is the last mark and its value is added last.
    std::string sql = "select sjje from sb_fkjnxxb" + VoucherSelection(filter, djxh, values) + " and dzsphm = ?";
    values.emplace_back(dzsphm);
    Ref<IDBRecordSet> rows = Open(db, sql, values);
    if (!rows) return std::nullopt;
    Ref<IDBField> sjje = Field(*rows, "sjje");
    win::Currency total;
    // Rounding comes before adding, so the sum equals what a reader gets from the printed line
    // amounts: 1.004 twice gives 2.00, while rounding the sum 2.008 would give 2.01. Lines without
    // an amount are passed over.
    for (; !rows->Eof(); rows->Next())
      if (!sjje->IsNull()) total += sjje->AsCurrency().RoundTo2();
    return total;
  }
};

// The interface ids under which the object can be asked for. An interface added to TPaymentDAO has
// to be listed here as well.
constexpr sorrel::TGUID kPaymentDaoIids[] = {IPaymentDAO::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass PaymentDAOServiceClass{"TPaymentDAO", &baseservice::CreateBusinessObject<TPaymentDAO>,
                                                  kPaymentDaoIids};

}  // namespace declservice
