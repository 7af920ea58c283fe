// The staff tables of the main connection, asked for each call (so every thread uses its
// own connection). Every value is bound; containment filters escape "%", "_" and "\" so
// they match their text literally. A page is stored in one transaction: any statement that
// fails rolls the page back, and the employer's download cursor moves only after a commit.
#include <pugixml.hpp>

#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "baseservice/businessobject.h"
#include "baseservice/commonutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/commonutils.h"
#include "declservice/employeedao.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "sorrel/interfaces.h"

namespace declservice {

namespace {
// Null means the system clock is in use; SetEmployeeClock replaces it for the whole process,
// whichever thread calls it.
std::atomic<TEmployeeClock> g_clock{nullptr};
}  // namespace

// The release store pairs with the acquire load in EmployeeCurrentMonth, so whatever was written
// before the clock was set is visible to a thread that then calls it.
void SetEmployeeClock(TEmployeeClock clock) noexcept { g_clock.store(clock, std::memory_order_release); }

std::string EmployeeCurrentMonth() {
  // The pointer is loaded once, so the null test and the call see the same value even if another
  // thread changes the clock in between.
  const TEmployeeClock clock = g_clock.load(std::memory_order_acquire);
  // The month has a fixed width and a leading zero, which the text comparison in the statements
  // relies on: "2024-09" sorts before "2024-10", while "2024-9" would sort after it.
  return win::FormatDateTime("yyyy-mm", clock ? clock() : win::Now());
}

namespace {

using sorrel::IDBField;
using sorrel::IDBFields;
using sorrel::IDBObject;
using sorrel::IDBRecordSet;
using sorrel::Ref;
using sorrel::TDBValue;
using sorrel::TDBValues;

constexpr const char* kClass = "TEmployeeDaoImpl";

// ---- Statements ----
constexpr const char* kSelectRyxx = "SELECT rydjxh FROM sb_ryxxb WHERE djxh = ?";
// The values are bound by position, so the list passed in updateRyxxb must keep the order of these
// columns.
constexpr const char* kInsertRyxx =
    "INSERT INTO sb_ryxxb (djxh, rydjxh, rynsrsbh, xm, zjlx, zjhm, gjdq, csrq, xb, zhgxsj) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The two identity columns stand last here but first in the insert, so the two value lists in
// updateRyxxb are not interchangeable.
constexpr const char* kUpdateRyxx =
    "UPDATE sb_ryxxb SET rynsrsbh = ?, xm = ?, zjlx = ?, zjhm = ?, gjdq = ?, csrq = ?, xb = ?, zhgxsj = ? "
    "WHERE djxh = ? AND rydjxh = ?";
constexpr const char* kSelectCbjg = "SELECT sbjbjgdm, dwsbbm FROM sb_rycbjgxxb WHERE djxh = ? AND rydjxh = ?";
// The jfgz column of this table is not written from the page; UpdateRyJfgz derives it from the
// stored items.
constexpr const char* kInsertCbjg =
    "INSERT INTO sb_rycbjgxxb (djxh, rydjxh, sbjbjgdm, dwsbbm, grsbbm, hjlxMc, hjlxDm, sbhm, yddh, txdz) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kUpdateCbjg =
    "UPDATE sb_rycbjgxxb SET grsbbm = ?, hjlxMc = ?, hjlxDm = ?, sbhm = ?, yddh = ?, txdz = ? "
    "WHERE djxh = ? AND rydjxh = ? AND sbjbjgdm = ? AND dwsbbm = ?";
constexpr const char* kSelectCbxm =
    "SELECT zsxmdm, zspmdm, zszmdm FROM sb_rycbxmb WHERE djxh = ? AND rydjxh = ? AND sbjbjgdm = ? AND dwsbbm = ?";
// The three codes of the item are its identity and appear only in the WHERE part; cbxzid is an
// ordinary value here and takes over whatever the page brings.
constexpr const char* kUpdateCbxm =
    "UPDATE sb_rycbxmb SET cbxzid = ?, jfgz = ?, ksjfyf = ?, tzjfyf = ?, tcqBm = ?, tcqMc = ?, rycbztDm = ?, "
    "rycbztMc = ?, rycbtslbDm = ?, rycbtslbMc = ? "
    "WHERE djxh = ? AND rydjxh = ? AND sbjbjgdm = ? AND dwsbbm = ? AND zsxmdm = ? AND zspmdm = ? AND zszmdm = ?";
constexpr const char* kDeleteCbxm = "DELETE FROM sb_rycbxmb WHERE djxh = ? AND rydjxh = ? AND cbxzid = ?";
constexpr const char* kInsertCbxm =
    "INSERT INTO sb_rycbxmb (djxh, rydjxh, sbjbjgdm, dwsbbm, cbxzid, zsxmdm, zspmdm, zszmdm, jfgz, ksjfyf, tzjfyf, "
    "tcqBm, tcqMc, rycbztDm, rycbztMc, rycbtslbDm, rycbtslbMc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelectJfjs = "SELECT id, cbxzid FROM sb_rycbxmjfjsb WHERE djxh = ?";
constexpr const char* kUpdateJfjs = "UPDATE sb_rycbxmjfjsb SET yxqq = ?, yxqz = ?, jfjs = ?, zhgxsj = ? WHERE id = ?";
constexpr const char* kInsertJfjs =
    "INSERT INTO sb_rycbxmjfjsb (djxh, cbxzid, yxqq, yxqz, jfjs, zhgxsj) VALUES (?, ?, ?, ?, ?, ?)";

// An item covers the month when ksjfyf <= month <= tzjfyf (text comparison).
constexpr const char* kPaying =
    "EXISTS (SELECT 1 FROM sb_rycbxmb m WHERE m.djxh = r.djxh AND m.rydjxh = r.rydjxh AND m.ksjfyf <= ? AND "
    "m.tzjfyf >= ?)";
// The parenthesis is left open on purpose, so that a caller can add a condition on j before
// closing it. getData uses it both bare and with a dwsbbm filter.
constexpr const char* kRegistered = "EXISTS (SELECT 1 FROM sb_rycbjgxxb j WHERE j.djxh = r.djxh AND j.rydjxh = r.rydjxh";

// One person can have several items covering the month, so persons are counted rather than items.
// The month is bound twice, once for each end of the period.
constexpr const char* kCountPaying =
    "SELECT count(DISTINCT rydjxh) AS n FROM sb_rycbxmb WHERE djxh = ? AND ksjfyf <= ? AND tzjfyf >= ?";
constexpr const char* kCountTotal = "SELECT count(DISTINCT rydjxh) AS n FROM sb_ryxxb WHERE djxh = ?";
// Counts rows, where kCountTotal counts distinct rydjxh values; the two differ if one rydjxh is
// stored in more than one row.
constexpr const char* kCountRows = "SELECT count(*) AS n FROM sb_ryxxb WHERE djxh = ?";

constexpr const char* kSelectByGrsbbm =
    "SELECT r.rydjxh AS rydjxh, r.xm AS xm, r.xb AS xb, r.zjlx AS zjlx, r.zjhm AS zjhm, r.csrq AS csrq, "
    "r.gjdq AS gjdq FROM sb_rycbjgxxb j JOIN sb_ryxxb r ON r.djxh = j.djxh AND r.rydjxh = j.rydjxh "
    "WHERE j.djxh = ? AND j.sbjbjgdm = ? AND j.grsbbm = ?";

// The highest wage of the registration's items, compared as numbers, with two decimals.
constexpr const char* kItemsWithWage =
    "FROM sb_rycbxmb m WHERE m.djxh = sb_rycbjgxxb.djxh AND m.rydjxh = sb_rycbjgxxb.rydjxh AND "
    "m.sbjbjgdm = sb_rycbjgxxb.sbjbjgdm AND m.dwsbbm = sb_rycbjgxxb.dwsbbm AND m.jfgz IS NOT NULL AND m.jfgz <> ''";

// clearRyxx binds the employer's djxh as the single value of each statement, so an added statement
// must take exactly that one parameter.
constexpr const char* kClear[] = {
    "DELETE FROM sb_ryxxb WHERE djxh = ?",
    "DELETE FROM sb_rycbjgxxb WHERE djxh = ?",
    "DELETE FROM sb_rycbxmb WHERE djxh = ?",
};

// ---- Helpers ----
Ref<IDBObject> Connection() {
  Ref<sorrel::IPlatformManager> platform;
  baseservice::GetPlatformManager(platform);
  if (!platform) throw std::runtime_error("no platform manager");
  const std::string name = baseservice::GetMainConnectionName();
  Ref<IDBObject> db;
  // The connection's name goes into the text because the exception ends in the log and in the
  // caller's error string through Guarded.
  if (!platform->GetConnection(name, db) || !db) throw std::runtime_error("no database connection " + name);
  return db;
}

// The columns of a result, fetched once and read row by row.
class TColumns {
 public:
  // The handles are kept in the order of the names given, so col[i] means the i-th name here and
  // not the i-th column of the SELECT. A column that is absent throws at once, before any row is
  // read.
  TColumns(IDBRecordSet& rows, std::initializer_list<const char*> names) {
    Ref<IDBFields> fields;
    rows.Fields(fields);
    if (!fields) throw std::runtime_error("no fields");
    for (const char* name : names) {
      Ref<IDBField> field;
      fields->FieldByName(name, field);
      if (!field) throw std::runtime_error(std::string("no field ") + name);
      fields_.push_back(std::move(field));
    }
  }
  IDBField& operator[](size_t i) const { return *fields_[i]; }

 private:
  std::vector<Ref<IDBField>> fields_;
};

// A failed statement becomes an exception carrying the database's text. This lets the writing code
// run straight through and leaves logging to Guarded and the rollback to TTransaction.
void Exec(IDBObject& db, const char* sql, const TDBValues& values) {
  if (!db.ExecSQL(sql, values)) throw std::runtime_error(db.LastError());
}

Ref<IDBRecordSet> Query(IDBObject& db, std::string_view sql, const TDBValues& values) {
  Ref<IDBRecordSet> rows;
  if (!db.OpenQuery(sql, values, rows) || !rows) throw std::runtime_error(db.LastError());
  return rows;
}

// Rolls back the transaction it began unless it was committed.
class TTransaction {
 public:
  explicit TTransaction(IDBObject& db) : db_(db) {
    // When no transaction could be begun the constructor throws, so the destructor never runs and
    // a transaction opened by somebody else is not rolled back from here.
    if (!db_.BeginTrans()) {
      const std::string text = db_.LastError();
      throw std::runtime_error(text.empty() ? "a transaction is already open" : text);
    }
  }
  ~TTransaction() {
    // Runs on an early return as well as while an exception unwinds, so a body has no rollback
    // calls of its own.
    if (!done_) db_.Rollback();
  }
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  void Commit() {
    // A failed commit throws while done_ is still false, and the destructor then rolls back.
    if (!db_.Commit()) throw std::runtime_error(db_.LastError());
    done_ = true;
  }

 private:
  IDBObject& db_;
  bool done_ = false;
};

// Runs body; an exception is logged under the operation's name and its text becomes the
// error text. True when body returned true.
template <class Body>
bool Guarded(std::string_view operation, std::string& error, Body body) noexcept {
  try {
    // A body that returns false without throwing is passed through unlogged, with error exactly as
    // the body left it. Such a path has to set the error text itself if the caller is to see one.
    return body();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure";
  }
  // Exceptions stop at the innermost Guarded. With nested calls, as in TYgcbxxWriter, the failure
  // is logged once under the inner operation's name and travels outwards as false.
  LogAccessException(kClass, operation, error);
  return false;
}

std::string Text(std::string_view v) { return std::string(v); }

// The whole text as a decimal integer of 32 bits (an optional sign), else the default.
int32_t IntOr(std::string_view text, int32_t fallback) {
  // std::from_chars accepts a minus sign but not a plus sign, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing characters, and the error code covers overflow: "12" gives 12,
  // while "12a", "" and "3000000000" all give the fallback.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return fallback;
  return value;
}

// The wage as stored: the number with two decimals and no grouping, "-1" for a text that
// is not a number.
std::string WageText(std::string_view text) {
  double x = 0;
  if (!win::TryStrToFloat(text, x)) return "-1";
  std::string t = TCommonUtils::FormatMoney(x);
  // The commas have to go because UpdateRyJfgz casts this text to a number, and a cast stops at
  // the first character that does not fit: "3,500.00" would count as 3, "3500.00" counts as 3500.
  std::erase(t, ',');
  return t;
}

// The contribution base as a number with two decimals (0 for a text that is not one).
double BaseValue(std::string_view text) {
  double x = 0;
  if (!win::TryStrToFloat(text, x)) return 0;
  return static_cast<double>(TCommonUtils::RoundTo(2, x));
}

// "%" + the value with "\", "%" and "_" escaped by "\" + "%", for LIKE ? ESCAPE '\'.
std::string Containing(std::string_view value) {
  std::string out = "%";
  for (char c : value) {
    // The escape character is escaped too, or a backslash in the value would swallow the character
    // after it. For example, 5_a% becomes %5\_a\%%, which finds the literal text 5_a% anywhere in
    // the column.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// The clause must be named in the statement, since LIKE has no escape character by default in
// SQLite. The doubled backslash is a single one in the SQL text.
constexpr const char* kLikeEscape = " LIKE ? ESCAPE '\\'";

// Call this last: LIMIT ends the statement, and its two values must follow all the others because
// binding is by position.
void AddPaging(std::string& sql, TDBValues& values, int32_t pageNo, int32_t pageSize) {
  // The page number -1 asks for all rows. Other numbers below 1 are treated as page 1.
  if (pageNo == -1) return;
  sql += " LIMIT ? OFFSET ?";
  values.emplace_back(int64_t{pageSize});
  // Page 3 of 20 rows gives offset (3 - 1) * 20 = 40. The factor is widened to 64 bits before the
  // multiplication, so a large page number cannot overflow 32 bits.
  values.emplace_back(int64_t{pageNo > 1 ? pageNo - 1 : 0} * pageSize);
}

// ---- Feedback pages ----
bool SameName(const char* name, std::string_view wanted) {
  // Only the letters A to Z are folded, independent of the locale; other bytes must be equal as
  // they stand.
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i >= wanted.size()) return false;
    char a = name[i], b = wanted[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  // The loop ends with the element's name, so a wanted name that is longer, such as "xml" against
  // "xm", is rejected here.
  return i == wanted.size();
}

// The first element child of that name (any case); null when there is none.
pugi::xml_node FirstChild(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && SameName(child.name(), name)) return child;
  return {};
}

// The texts of a record's element children named in Names, in that order; a repeated
// name counts last, a missing one reads "".
template <size_t N>
std::array<std::string_view, N> Fields(const pugi::xml_node& record, const std::array<std::string_view, N>& names) {
  // The views point into the parsed document and are valid only while it lives. Writers therefore
  // copy them with Text before binding, and TPage outlives every use of them.
  std::array<std::string_view, N> values{};
  for (pugi::xml_node child = record.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    for (size_t i = 0; i < N; ++i)
      if (SameName(child.name(), names[i])) {
        // child_value gives the element's first text, or "" for an empty element, so an empty
        // element and a missing one look the same to the writers.
        values[i] = child.child_value();
        break;
      }
  }
  return values;
}

// Owns the parsed page. The nodes and text views handed out from Root refer to doc_, so the page
// object must stay alive until the last record is written.
class TPage {
 public:
  explicit TPage(std::string_view xml) {
    baseservice::DebugLog("开始LoadXMLData");
    // load_buffer parses a copy of its own, so the caller's text is left unchanged and is not
    // needed after the constructor.
    const pugi::xml_parse_result result =
        doc_.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    baseservice::DebugLog("结束LoadXMLData");
    if (!result) throw std::runtime_error(std::string("XML: ") + result.description());
    root_ = doc_.document_element();
    // A missing element gives a null node, whose child_value is "". A page without gxsj or maxid
    // is therefore accepted, and the empty text is used for the rows and the cursor.
    gxsj_ = FirstChild(root_, "gxsj").child_value();
    maxid_ = FirstChild(root_, "maxid").child_value();
  }
  pugi::xml_node Root() const { return root_; }
  const std::string& Gxsj() const { return gxsj_; }
  const std::string& Maxid() const { return maxid_; }

 private:
  pugi::xml_document doc_;
  pugi::xml_node root_;
  std::string gxsj_;
  std::string maxid_;
};

// Each element child of the list (none for a missing list).
template <class Visit>
bool EachMember(const pugi::xml_node& list, Visit visit) {
  // The first visit that returns false ends the walk. An empty or missing list counts as success,
  // so an employee without registrations does not spoil the page.
  for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && !visit(child)) return false;
  return true;
}

// The position in these arrays is the index used on f below, so inserting or moving a name shifts
// the bound values. The feedback's djxh at index 0 is the employee's number and is stored as
// rydjxh, not as the employer's djxh.
constexpr std::array<std::string_view, 8> kRyxxNames{"djxh", "jfrsbh", "xm", "sfzjlx", "sfzjhm", "gjDm", "csrq", "sex"};
constexpr std::array<std::string_view, 8> kCbjgNames{"sbjbjgDm", "dwsbbm", "ygsbbm", "hjlxMc",
                                                     "hjlxDm",   "sbhm",   "yddh",   "txdz"};
// The flag yxbz at index 7 decides what happens to an item and is not stored, so the value lists
// in updateRycbxm pass from f[6] to f[8].
constexpr std::array<std::string_view, 14> kCbxmNames{
    "cbxzId", "zsxmDm", "zspmDm", "zszmDm",   "jfgz",     "ksjfyf",     "tzjfyf",
    "yxbz",   "tcqBm",  "tcqMc",  "rycbztDm", "rycbztMc", "rycbtslbDm", "rycbtslbMc"};
// The child name cbxzid links a base to its item; getJfjscxData joins the two tables on it.
constexpr std::array<std::string_view, 4> kJfjsNames{"cbxzid", "yxqq", "yxqz", "jfjs"};

// One page of the staff download, written inside one transaction.
class TYgcbxxWriter {
 public:
  // The employer's number is copied, but gxsj and error are kept as references. Both, and the
  // connection, must outlive the writer; in addOrUpdateYgcbxx they belong to the page and to the
  // caller.
  TYgcbxxWriter(IDBObject& db, std::string_view djxh, const std::string& gxsj, bool firstLoad, std::string& error)
      : db_(db), djxh_(djxh), gxsj_(gxsj), firstLoad_(firstLoad), error_(error) {}

  int32_t Added() const { return added_; }
  int32_t Changed() const { return changed_; }

  // The employees of the page; commits when every record was written.
  bool updateRyxxb(const pugi::xml_node& list) {
    return Guarded("updateRyxxb", error_, [&] {
      // The only transaction of the page: updateRycbjg and updateRycbxm write inside it and must
      // not begin one of their own, as a second BeginTrans on the connection would fail.
      TTransaction transaction(db_);
      std::unordered_set<std::string> known;
      // On a first load the stored rows are not read and known stays empty, so each employee is
      // inserted. The flag therefore presumes that the employer has no rows yet.
      if (!firstLoad_) {
        Ref<IDBRecordSet> rows = Query(db_, kSelectRyxx, {djxh_});
        TColumns col(*rows, {"rydjxh"});
        for (; !rows->Eof(); rows->Next()) known.insert(TCommonUtils::MD5Fingerprint({col[0].AsString()}));
      }
      const bool written = EachMember(list, [&](const pugi::xml_node& employee) {
        const auto f = Fields(employee, kRyxxNames);
        const std::string rydjxh(f[0]);
        const std::string print = TCommonUtils::MD5Fingerprint({f[0]});
        const int64_t zjlx = IntOr(f[3], 0);
        if (!known.contains(print)) {
          // Remembering the new key makes a repeat of the employee in the same page an update
          // instead of a second insert; such an employee counts once in added_ and once in
          // changed_.
          if (!firstLoad_) known.insert(print);
          Exec(db_, kInsertRyxx,
               {djxh_, rydjxh, Text(f[1]), Text(f[2]), zjlx, Text(f[4]), Text(f[5]), Text(f[6]), Text(f[7]), gxsj_});
          ++added_;
        } else {
          Exec(db_, kUpdateRyxx,
               {Text(f[1]), Text(f[2]), zjlx, Text(f[4]), Text(f[5]), Text(f[6]), Text(f[7]), gxsj_, djxh_, rydjxh});
          ++changed_;
        }
        // The registrations follow the employee's own row. A false from here stops the walk, skips
        // the commit and so undoes the employees already written from this page.
        return updateRycbjg(rydjxh, FirstChild(employee, "ygCbxxList"));
      });
      if (!written) return false;
      transaction.Commit();
      return true;
    });
  }

 private:
  // The registrations of one employee.
  bool updateRycbjg(const std::string& rydjxh, const pugi::xml_node& list) {
    return Guarded("updateRycbjg", error_, [&] {
      std::unordered_set<std::string> known;
      if (!firstLoad_) {
        Ref<IDBRecordSet> rows = Query(db_, kSelectCbjg, {djxh_, rydjxh});
        TColumns col(*rows, {"sbjbjgdm", "dwsbbm"});
        for (; !rows->Eof(); rows->Next())
          known.insert(TCommonUtils::MD5Fingerprint({col[0].AsString(), col[1].AsString()}));
      }
      // Only registrations named in the page are touched; a stored one that the page does not
      // mention stays as it is.
      return EachMember(list, [&](const pugi::xml_node& registration) {
        const auto f = Fields(registration, kCbjgNames);
        const std::string sbjbjgdm(f[0]), dwsbbm(f[1]);
        // A registration is identified within the employee by both codes together, so the same
        // sbjbjgdm under another dwsbbm is a separate row.
        const std::string print = TCommonUtils::MD5Fingerprint({f[0], f[1]});
        if (!known.contains(print)) {
          if (!firstLoad_) known.insert(print);
          Exec(db_, kInsertCbjg,
               {djxh_, rydjxh, sbjbjgdm, dwsbbm, Text(f[2]), Text(f[3]), Text(f[4]), Text(f[5]), Text(f[6]),
                Text(f[7])});
        } else {
          Exec(db_, kUpdateCbjg,
               {Text(f[2]), Text(f[3]), Text(f[4]), Text(f[5]), Text(f[6]), Text(f[7]), djxh_, rydjxh, sbjbjgdm,
                dwsbbm});
        }
        return updateRycbxm(rydjxh, sbjbjgdm, dwsbbm, FirstChild(registration, "ygCbxzList"));
      });
    });
  }

  // The items of one registration.
  bool updateRycbxm(const std::string& rydjxh, const std::string& sbjbjgdm, const std::string& dwsbbm,
                    const pugi::xml_node& list) {
    return Guarded("updateRycbxm", error_, [&] {
      std::unordered_set<std::string> known;
      if (!firstLoad_) {
        Ref<IDBRecordSet> rows = Query(db_, kSelectCbxm, {djxh_, rydjxh, sbjbjgdm, dwsbbm});
        TColumns col(*rows, {"zsxmdm", "zspmdm", "zszmdm"});
        for (; !rows->Eof(); rows->Next())
          known.insert(TCommonUtils::MD5Fingerprint({col[0].AsString(), col[1].AsString(), col[2].AsString()}));
      }
      return EachMember(list, [&](const pugi::xml_node& item) {
        const auto f = Fields(item, kCbxmNames);
        const std::string print = TCommonUtils::MD5Fingerprint({f[1], f[2], f[3]});
        // A missing or empty flag reads as "" and so counts as not valid, as does any text other
        // than a single Y or y.
        const bool valid = f[7].size() == 1 && (f[7][0] == 'Y' || f[7][0] == 'y');
        const bool stored = known.contains(print);
        // The four cases: stored with Y is updated, stored with N is deleted, new with Y is
        // inserted, and new with N is passed over without a statement.
        if (stored && valid) {
          Exec(db_, kUpdateCbxm,
               {Text(f[0]), WageText(f[4]), Text(f[5]), Text(f[6]), Text(f[8]), Text(f[9]), Text(f[10]), Text(f[11]),
                Text(f[12]), Text(f[13]), djxh_, rydjxh, sbjbjgdm, dwsbbm, Text(f[1]), Text(f[2]), Text(f[3])});
        } else if (stored) {
          Exec(db_, kDeleteCbxm, {djxh_, rydjxh, Text(f[0])});
        } else if (valid) {
          if (!firstLoad_) known.insert(print);
          Exec(db_, kInsertCbxm,
               {djxh_, rydjxh, sbjbjgdm, dwsbbm, Text(f[0]), Text(f[1]), Text(f[2]), Text(f[3]), WageText(f[4]),
                Text(f[5]), Text(f[6]), Text(f[8]), Text(f[9]), Text(f[10]), Text(f[11]), Text(f[12]), Text(f[13])});
        }
        // Failures arrive as exceptions from Exec, so a visit that gets this far has succeeded,
        // including the one that wrote nothing.
        return true;
      });
    });
  }

  IDBObject& db_;
  const std::string djxh_;
  const std::string& gxsj_;
  const bool firstLoad_;
  std::string& error_;
  int32_t added_ = 0;
  int32_t changed_ = 0;
};

void StoreCursor(std::string_view djxh, const char* gxsjKey, const std::string& gxsj, const char* maxidKey,
                 const std::string& maxid) {
  // Call this only after the rows are committed. If the cursor moved first and the page were then
  // rolled back, the next download would start behind records that were never stored.
  Ref<ISysParamIntf> params;
  GetSysParamIntf(params);
  params->SetDjxhValue(djxh, gxsjKey, gxsj);
  params->SetDjxhValue(djxh, maxidKey, maxid);
}

class TTrace {
 public:
  // The name is kept so that the destructor can report the same text; entering and leaving are
  // thus logged in pairs whichever way the operation returns.
  explicit TTrace(std::string name) : name_(std::move(name)) { baseservice::DebugEnter(name_); }
  ~TTrace() { baseservice::DebugLeave(name_); }

 private:
  std::string name_;
};

// The object has no fields of its own: each operation fetches its connection and keeps its results
// in the caller's variables. Failures do not leave as exceptions but as false with an error text,
// or only in the log where there is no error parameter.
class TEmployeeDaoImpl final : public baseservice::TImplements<baseservice::TBusinessObject, IEmployeeDao> {
 public:
  bool getData(std::string_view djxh, TYgcbxxList& list, std::string& error, int32_t pageNo, int32_t pageSize,
               std::string_view zjlx, std::string_view zjhm, std::string_view xm, int32_t jfzt,
               std::string_view dwsbbm) override {
    error.clear();
    list.clear();
    return Guarded("getData", error, [&] {
      // Taken once, so that the jfzt column and the jfzt filter use the same month even when the
      // call runs across the end of a month.
      const std::string month = EmployeeCurrentMonth();
      std::string sql =
          "SELECT r.csrq AS csrq, r.rydjxh AS rydjxh, r.xb AS xb, r.xm AS xm, r.gjdq AS gjdq, r.zjhm AS zjhm, "
          "r.zjlx AS zjlx, r.rynsrsbh AS rynsrsbh, CASE WHEN ";
      sql += kPaying;
      sql += " THEN 1 ELSE 0 END AS jfzt FROM sb_ryxxb r WHERE r.djxh = ? AND ";
      sql += kRegistered;
      sql += ")";
      // The order follows the question marks in the text: two months for the CASE in the select
      // list, then the employer. Each filter below must add its text and its value together to
      // keep the two in step.
      TDBValues values{month, month, Text(djxh)};
      if (!zjlx.empty()) {
        sql += " AND r.zjlx = ?";
        values.emplace_back(Text(zjlx));
      }
      if (!zjhm.empty()) {
        sql += std::string(" AND r.zjhm") + kLikeEscape;
        values.emplace_back(Containing(zjhm));
      }
      if (!xm.empty()) {
        sql += std::string(" AND r.xm") + kLikeEscape;
        values.emplace_back(Containing(xm));
      }
      if (!dwsbbm.empty()) {
        // A second EXISTS on the registrations rather than a join, so an employee with several
        // matching registrations still appears once and the page size stays right.
        sql += std::string(" AND ") + kRegistered + " AND j.dwsbbm" + kLikeEscape + ")";
        values.emplace_back(Containing(dwsbbm));
      }
      // Any other value of jfzt means no filter. With 1 the employee must have an item covering
      // the month, with 0 none; the repeated condition needs its two months bound again.
      if (jfzt == 1 || jfzt == 0) {
        sql += jfzt == 1 ? " AND " : " AND NOT ";
        sql += kPaying;
        values.emplace_back(month);
        values.emplace_back(month);
      }
      // Paging needs a fixed order, or a row could appear on two pages or on none; the rows with
      // the highest id come first.
      sql += " ORDER BY r.id DESC";
      AddPaging(sql, values, pageNo, pageSize);

      Ref<IDBObject> db = Connection();
      Ref<IDBRecordSet> rows = Query(*db, sql, values);
      TColumns col(*rows, {"csrq", "jfzt", "rydjxh", "xb", "xm", "gjdq", "zjhm", "zjlx", "rynsrsbh"});
      list.reserve(static_cast<size_t>(rows->RecordCount()));
      for (; !rows->Eof(); rows->Next()) {
        TYgcbxxEntity& e = list.emplace_back();
        e.csrq = col[0].AsString();
        e.jfzt = col[1].AsInteger();
        e.rydjxh = col[2].AsString();
        // A value of xb that is not a number is read as 1.
        e.xb = IntOr(col[3].AsString(), 1);
        e.xm = col[4].AsString();
        e.gjdq = col[5].AsString();
        e.zjhm = col[6].AsString();
        e.zjlx = col[7].AsString();
        e.rynsrsbh = col[8].AsString();
      }
      return true;
    });
  }

  bool GetRyCounts(std::string_view djxh, int32_t& total, int32_t& paying, int32_t& stopped,
                   std::string& error) override {
    total = paying = stopped = 0;
    error.clear();
    return Guarded("GetRyCounts", error, [&] {
      const std::string month = EmployeeCurrentMonth();
      Ref<IDBObject> db = Connection();
      Ref<IDBRecordSet> rows = Query(*db, kCountPaying, {Text(djxh), month, month});
      paying = TColumns(*rows, {"n"})[0].AsInteger();
      rows = Query(*db, kCountTotal, {Text(djxh)});
      total = TColumns(*rows, {"n"})[0].AsInteger();
      // Everyone not paying this month counts as stopped, including employees without any item: 10
      // in total with 7 paying gives 3.
      stopped = total - paying;
      return true;
    });
  }

  bool addOrUpdateYgcbxx(std::string_view djxh, std::string_view xml, int32_t& added, int32_t& changed,
                         std::string& error, bool firstLoad) override {
    TTrace trace("TEmployeeDaoImpl.addOrUpdateYgcbxx");
    error.clear();
    return Guarded("addOrUpdateYgcbxx", error, [&] {
      const TPage page(xml);
      const pugi::xml_node list = FirstChild(page.Root(), "ygDjxxList");
      // A page without the list fails here with an empty error text and leaves the cursor alone. A
      // list that is present but empty goes on, commits nothing new and moves the cursor.
      if (!list) return false;
      Ref<IDBObject> db = Connection();
      TYgcbxxWriter writer(*db, djxh, page.Gxsj(), firstLoad, error);
      if (!writer.updateRyxxb(list)) return false;
      // The counts are added to the caller's values, so they can run over several pages and must
      // be initialised by the caller. They are added only once the page is committed.
      added += writer.Added();
      changed += writer.Changed();
      StoreCursor(djxh, "ygcbxx_gxsj", page.Gxsj(), "ygcbxx_maxid", page.Maxid());
      return true;
    });
  }

  bool addOrUpdateYgjfjs(std::string_view djxh, std::string_view xml, std::string& error, bool firstLoad) override {
    TTrace trace("TEmployeeDaoImpl.addOrUpdateYgjfjs");
    error.clear();
    return Guarded("addOrUpdateYgjfjs", error, [&] {
      const TPage page(xml);
      const pugi::xml_node list = FirstChild(page.Root(), "sbfYgJfjsCxYgList");
      if (!list) return false;
      Ref<IDBObject> db = Connection();
      // Declared after db, so it is destroyed first and can still roll back on a live connection.
      TTransaction transaction(*db);
      // cbxzid -> id of the stored rows; the first row of a cbxzid counts.
      std::unordered_map<std::string, int64_t> ids;
      if (!firstLoad) {
        Ref<IDBRecordSet> rows = Query(*db, kSelectJfjs, {Text(djxh)});
        TColumns col(*rows, {"id", "cbxzid"});
        // emplace leaves an existing key alone, which is what makes the first row win.
        for (; !rows->Eof(); rows->Next()) ids.emplace(col[1].AsString(), IdOf(col[0]));
      }
      // The result can be ignored because the visitor only returns true; a failing statement
      // throws past the commit, and the transaction is rolled back on the way to Guarded.
      EachMember(list, [&](const pugi::xml_node& member) {
        const auto f = Fields(member, kJfjsNames);
        const double jfjs = BaseValue(f[3]);
        const auto found = ids.find(std::string(f[0]));
        if (found != ids.end())
          Exec(*db, kUpdateJfjs, {Text(f[1]), Text(f[2]), jfjs, page.Gxsj(), found->second});
        else
          Exec(*db, kInsertJfjs, {Text(djxh), Text(f[0]), Text(f[1]), Text(f[2]), jfjs, page.Gxsj()});
        return true;
      });
      transaction.Commit();
      StoreCursor(djxh, "ygjfjs_gxsj", page.Gxsj(), "ygjfjs_maxid", page.Maxid());
      return true;
    });
  }

  bool getJfjscxData(std::string_view djxh, TYgjfjscxList& list, std::string& error, int32_t pageNo,
                     int32_t pageSize, std::string_view zjlx, std::string_view zjhm, std::string_view xm) override {
    error.clear();
    list.clear();
    return Guarded("getJfjscxData", error, [&] {
      // Must name every selected column except firstid: rows alike in all of these become one
      // line. Two base rows of one item with the same jfjs give one line, with different jfjs two.
      static constexpr const char* kFields =
          "m.jfgz, b.jfjs, j.dwsbbm, j.grsbbm, m.ksjfyf, j.sbjbjgdm, r.xm, r.zjhm, r.zjlx, m.zspmdm, m.zsxmdm, "
          "m.zszmdm, m.tzjfyf";
      // The joins are inner ones, so an item without a stored base, or a base without an item,
      // does not appear. The smallest r.id of a group serves only to keep the lines in the order
      // in which employees were stored.
      std::string sql =
          "SELECT m.jfgz AS jfgz, b.jfjs AS jfjs, j.dwsbbm AS dwsbbm, j.grsbbm AS grsbbm, m.ksjfyf AS ksjfyf, "
          "j.sbjbjgdm AS sbjbjgdm, r.xm AS xm, r.zjhm AS zjhm, r.zjlx AS zjlx, m.zspmdm AS zspmdm, "
          "m.zsxmdm AS zsxmdm, m.zszmdm AS zszmdm, m.tzjfyf AS tzjfyf, min(r.id) AS firstid "
          "FROM sb_ryxxb r "
          "JOIN sb_rycbjgxxb j ON j.djxh = r.djxh AND j.rydjxh = r.rydjxh "
          "JOIN sb_rycbxmb m ON m.djxh = r.djxh AND m.rydjxh = r.rydjxh AND m.sbjbjgdm = j.sbjbjgdm AND "
          "m.dwsbbm = j.dwsbbm "
          "JOIN sb_rycbxmjfjsb b ON b.djxh = r.djxh AND b.cbxzid = m.cbxzid "
          "WHERE r.djxh = ?";
      TDBValues values{Text(djxh)};
      if (!zjlx.empty()) {
        sql += " AND r.zjlx = ?";
        values.emplace_back(Text(zjlx));
      }
      if (!zjhm.empty()) {
        sql += std::string(" AND r.zjhm") + kLikeEscape;
        values.emplace_back(Containing(zjhm));
      }
      if (!xm.empty()) {
        sql += std::string(" AND r.xm") + kLikeEscape;
        values.emplace_back(Containing(xm));
      }
      sql += std::string(" GROUP BY ") + kFields + " ORDER BY firstid, m.zsxmdm, m.zspmdm, m.zszmdm";
      AddPaging(sql, values, pageNo, pageSize);

      Ref<IDBObject> db = Connection();
      Ref<IDBRecordSet> rows = Query(*db, sql, values);
      TColumns col(*rows, {"jfgz", "jfjs", "dwsbbm", "grsbbm", "ksjfyf", "sbjbjgdm", "xm", "zjhm", "zjlx", "zspmdm",
                           "zsxmdm", "zszmdm", "tzjfyf"});
      for (; !rows->Eof(); rows->Next()) {
        TYgjfjscxEntity& e = list.emplace_back();
        e.jfgz = col[0].AsCurrency();
        e.jfjs = col[1].AsCurrency();
        e.dwsbbm = col[2].AsString();
        e.grsbbm = col[3].AsString();
        e.ksjfyf = col[4].AsString();
        e.sbjbjgdm = col[5].AsString();
        e.xm = col[6].AsString();
        e.zjhm = col[7].AsString();
        e.zjlx = col[8].AsInteger();
        e.zspmdm = col[9].AsString();
        e.zsxmdm = col[10].AsString();
        e.zszmdm = col[11].AsString();
        e.tzjfyf = col[12].AsString();
      }
      return true;
    });
  }

  int32_t GetYgzs(std::string_view djxh) override {
    int32_t count = 0;
    std::string error;
    // The error text is local and goes no further than the log, so a result of 0 can mean either
    // no employees or a failed query.
    Guarded("GetYgzs", error, [&] {
      Ref<IDBObject> db = Connection();
      Ref<IDBRecordSet> rows = Query(*db, kCountRows, {Text(djxh)});
      count = TColumns(*rows, {"n"})[0].AsInteger();
      return true;
    });
    return count;
  }

  bool GetRyxxByGrsbbm(std::string_view djxh, TYgcbxxEntity& entity, std::string_view grsbbm,
                       std::string_view sbjbjgdm, std::string& error) override {
    error.clear();
    return Guarded("GetRyxxByGrsbbm", error, [&] {
      Ref<IDBObject> db = Connection();
      Ref<IDBRecordSet> rows;
      // Query is not used here because the caller is to get a fixed text, while the database's own
      // message goes only to the log.
      if (!db->OpenQuery(kSelectByGrsbbm, {Text(djxh), Text(sbjbjgdm), Text(grsbbm)}, rows) || !rows) {
        LogAccessException(kClass, "GetRyxxByGrsbbm", db->LastError());
        error = "数据库查询失败";
        return false;
      }
      // Tested before entity is touched, so the caller's entity is unchanged when nobody matches.
      // If several rows match, only the first is read.
      if (rows->Eof()) {
        error = "无法查到对应人员信息";
        return false;
      }
      TColumns col(*rows, {"rydjxh", "xm", "xb", "zjlx", "zjhm", "csrq", "gjdq"});
      entity.rydjxh = col[0].AsString();
      entity.xm = col[1].AsString();
      entity.xb = IntOr(col[2].AsString(), 1);
      entity.zjlx = col[3].AsString();
      entity.zjhm = col[4].AsString();
      entity.csrq = col[5].AsString();
      entity.gjdq = col[6].AsString();
      return true;
    });
  }

  void UpdateRyJfgz(std::string_view djxh) override {
    std::string error;
    Guarded("UpdateRyJfgz", error, [&] {
      Ref<IDBObject> db = Connection();
      TTransaction transaction(*db);
      // The wages are stored as text and must be compared as numbers: of "3500.00" and "12000.00"
      // the text maximum is "3500.00", the cast one 12000.00. An item stored as "-1" wins only if
      // no higher wage is present.
      std::string sql = "UPDATE sb_rycbjgxxb SET jfgz = (SELECT printf('%.2f', max(CAST(m.jfgz AS REAL))) ";
      sql += kItemsWithWage;
      // Without this EXISTS, a registration that has no item with a wage would get NULL from the
      // empty maximum; with it, such a row keeps its jfgz.
      sql += ") WHERE djxh = ? AND EXISTS (SELECT 1 ";
      sql += kItemsWithWage;
      sql += ")";
      Exec(*db, sql.c_str(), {Text(djxh)});
      transaction.Commit();
      return true;
    });
  }

  bool clearRyxx(std::string_view djxh, std::string& error) override {
    error.clear();
    return Guarded("clearRyxx", error, [&] {
      Ref<IDBObject> db = Connection();
      TTransaction transaction(*db);
      for (const char* sql : kClear) {
        if (!db->ExecSQL(sql, {Text(djxh)})) {
          LogAccessException(kClass, "clearRyxx", db->LastError());
          error = "数据库执行失败。";
          // Leaving without a commit lets the transaction's destructor restore the rows that the
          // earlier statements deleted.
          return false;
        }
      }
      transaction.Commit();
      return true;
    });
  }

 private:
  // Parsed from the text as 64 bits; a text that does not begin with a number gives 0.
  static int64_t IdOf(IDBField& field) {
    const std::string text = field.AsString();
    int64_t id = 0;
    std::from_chars(text.data(), text.data() + text.size(), id);
    return id;
  }
};

constexpr sorrel::TGUID kIids[] = {IEmployeeDao::IID, baseservice::IBusinessObject::IID};

}  // namespace

// Stands outside the unnamed namespace because the registration table in dunwick.cpp takes its
// address.
const sorrel::ServiceClass EmployeeDaoServiceClass{
    "TEmployeeDaoImpl", &baseservice::CreateBusinessObject<TEmployeeDaoImpl>, kIids};

}  // namespace declservice
