// The shared pieces of the declaration data-access objects (declservice/daosupport.h).
#include "declservice/daosupport.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "baseservice/commonutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/commonutils.h"

namespace declservice::dao {

using sorrel::Ref;

// Helpers that carry values between JSON text, SQL parameters and database rows. ParseObject and
// ParseArray read incoming text, IntOf, FloatOf and TextOf pick out members leniently, and Amount
// and Rate check and round numbers before they are bound. On the way back, Open fills a record
// set, TRow reads it by field name and Dump writes JSON. Missing services, wrong JSON shapes and
// unknown fields throw, while unreadable members become zero or empty text.
Ref<sorrel::IDBObject> Connection() {
  Ref<sorrel::IPlatformManager> platform;
  baseservice::GetPlatformManager(platform);
  if (!platform) throw std::runtime_error("no platform manager");
  Ref<sorrel::IDBObject> db;
  if (!platform->GetDBObject(baseservice::DunlinMainConnectionName, db) || !db)
    throw std::runtime_error(std::string("no database connection ") + baseservice::DunlinMainConnectionName);
  return db;
}

std::string CurrentDjxh() {
  Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  if (!payer) throw std::runtime_error("no payer record");
  return payer->GetDJXH();
}

// Blank text counts as an empty object, tested first because Json::parse throws on empty input.
// Valid JSON of another kind, such as null or [1], throws here with at most 80 bytes quoted.
Json ParseObject(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Json::object();
  Json value = Json::parse(text);
  if (!value.is_object()) throw std::runtime_error("not a JSON object: " + std::string(text.substr(0, 80)));
  return value;
}

Json ParseArray(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Json::array();
  Json value = Json::parse(text);
  if (!value.is_array()) throw std::runtime_error("not a JSON array: " + std::string(text.substr(0, 80)));
  return value;
}

// Compact output with non-ASCII characters left unescaped. The replace handler writes U+FFFD for
// invalid UTF-8, where the default handler would throw.
std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace {

// A missing key, a null value and a non-object all give nullptr, so the readers need one test. The
// pointer refers into object and lasts only as long as that member.
const Json* Member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// from_chars accepts neither leading spaces nor a plus sign, hence the trimming and the skip. Use
// value only after true: "12a" stores 12, then fails because ptr stops before end.
bool ParseInteger(std::string_view text, int64_t& value) {
  text = Trimmed(text);
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (*begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end;
}

// The whole part of a number; 0 for one outside the 64-bit range.
int64_t Truncated(double d) {
  // Casting a double beyond the int64_t range is undefined; these limits sit just inside 2^63,
  // about 9.22e18.
  if (!std::isfinite(d) || d <= -9.2e18 || d >= 9.2e18) return 0;
  return static_cast<int64_t>(d);
}

}  // namespace

// Both 12.7 and "12.7" give 12, true gives 1 and "abc" gives 0, so a caller can't tell a real zero
// from a missing or unreadable member.
int64_t IntOf(const Json& object, std::string_view key) {
  const Json* v = Member(object, key);
  if (!v) return 0;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_unsigned()) return static_cast<int64_t>(v->get<uint64_t>());
  if (v->is_number_float()) return Truncated(v->get<double>());
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_string()) {
    int64_t value = 0;
    // Integer text is tried first because a double is exact only up to 2^53: "9007199254740993"
    // would come back as 9007199254740992.
    if (ParseInteger(v->get_ref<const std::string&>(), value)) return value;
    double d = 0;
    const std::string& s = v->get_ref<const std::string&>();
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec == std::errc() && ptr == s.data() + s.size()) return Truncated(d);
  }
  return 0;
}

double FloatOf(const Json& object, std::string_view key) {
  const Json* v = Member(object, key);
  if (!v) return 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_string()) {
    const std::string_view s = Trimmed(v->get_ref<const std::string&>());
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec == std::errc() && ptr == s.data() + s.size()) return d;
  }
  return 0;
}

std::string TextOf(const Json& object, std::string_view key) {
  const Json* v = Member(object, key);
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number() || v->is_boolean()) return v->dump();
  return {};
}

sorrel::TDBValue Amount(double value) {
  const std::optional<win::Currency> c = win::Currency::FromDouble(value);
  if (!c) throw std::runtime_error("amount out of range: " + std::to_string(value));
  return c->RoundTo2().ToDouble();
}

sorrel::TDBValue Rate(double value) {
  if (!std::isfinite(value)) throw std::runtime_error("rate out of range");
  return static_cast<double>(TCommonUtils::RoundTo(6, value));
}

// The field set is fetched once and serves every row: Next moves rows_, and Field keeps looking
// names up in fields_.
TRow::TRow(Ref<sorrel::IDBRecordSet> rows) : rows_(std::move(rows)) {
  if (!rows_) throw std::runtime_error("no rows");
  rows_->Fields(fields_);
  if (!fields_) throw std::runtime_error("no fields");
}

bool TRow::Eof() const { return rows_->Eof(); }
void TRow::Next() { rows_->Next(); }

Ref<sorrel::IDBField> TRow::Field(std::string_view name) const {
  Ref<sorrel::IDBField> field;
  fields_->FieldByName(name, field);
  if (!field) throw std::runtime_error("no field " + std::string(name));
  return field;
}

std::string TRow::Text(std::string_view name) const { return Field(name)->AsString(); }
int32_t TRow::Int(std::string_view name) const { return Field(name)->AsInteger(); }
bool TRow::Bool(std::string_view name) const { return Field(name)->AsBoolean(); }
double TRow::Float(std::string_view name) const { return Field(name)->AsFloat(); }
win::Currency TRow::Amount(std::string_view name) const { return Field(name)->AsCurrency(); }
win::TDateTime TRow::DateTime(std::string_view name) const { return Field(name)->AsDateTime(); }

// Clearing rows first keeps an earlier result from surviving a failed query; true guarantees a
// non-null record set.
bool Open(sorrel::IDBObject& db, std::string_view sql, const sorrel::TDBValues& values,
          Ref<sorrel::IDBRecordSet>& rows) {
  rows.Reset();
  return db.OpenQuery(sql, values, rows) && rows;
}

// Blank text is a valid empty list, but an empty entry is not: "1, 2" gives 1 and 2, while "1,,2"
// and "1,2," fail and leave values empty.
bool ParseIntegerList(std::string_view text, std::vector<int64_t>& values) {
  values.clear();
  if (Trimmed(text).empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    int64_t value = 0;
    if (!ParseInteger(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start),
                      value)) {
      values.clear();
      return false;
    }
    values.push_back(value);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// "SBZT = 3" loses its four-letter column name, then the equals sign, and 3 is parsed; another
// column or operator gives false.
bool ParseStateCondition(std::string_view text, int64_t& state) {
  text = Trimmed(text);
  constexpr std::string_view kColumn = "sbzt";
  if (text.size() < kColumn.size()) return false;
  for (size_t i = 0; i < kColumn.size(); ++i)
    if ((text[i] | 0x20) != kColumn[i]) return false;
  text = Trimmed(text.substr(kColumn.size()));
  if (text.empty() || text.front() != '=') return false;
  return ParseInteger(text.substr(1), state);
}

std::string Markers(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += i ? ",?" : "?";
  return text;
}

// Page 3 of size 20 appends 40 and 20. The markers are positional, so call this after the values
// of the preceding SQL are in place.
std::string PageLimit(int32_t pageNo, int32_t pageSize, sorrel::TDBValues& values) {
  if (pageNo <= 0 || pageSize <= 0) return {};
  values.emplace_back(static_cast<int64_t>(pageSize) * (pageNo - 1));
  values.emplace_back(static_cast<int64_t>(pageSize));
  return " LIMIT ?, ?";
}

// Paired with the destructor, so leaving is logged on an early return or an exception too.
TTrace::TTrace(std::string_view name) : name_(name) { baseservice::DebugEnter(name_); }
TTrace::~TTrace() { baseservice::DebugLeave(name_); }

void LogException(std::string_view traceName, std::string_view message) {
  baseservice::DebugError("[" + std::string(traceName) + "]异常：" + std::string(message));
}

}  // namespace declservice::dao
