// The pending contribution-wage declaration on the main connection, asked for each call (so
// every thread uses its own). Every value is bound; wages are written as numbers rounded to
// two decimals and read back as currency values (a text that is no number reads 0). Every
// statement is checked: a refused one rolls the operation's transaction back and answers
// false with the engine's text.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/hashtable.h"
#include "declservice/commonutils.h"
#include "declservice/daohelpers.h"
#include "declservice/getters.h"
#include "declservice/jfgzsbdao.h"
#include "declservice/jfgzsbdaoimpl.h"
#include "declservice/sbbase.h"
#include "declservice/taxml.h"
#include "sorrel/interfaces.h"

namespace declservice {

namespace {
// Keeps the wage declarations that wait to be sent: one sb_jfgzsbb row per employee, office and
// kind, with its insurance items in sb_jfgzsbxzb tied to it by zbID. Rows come in singly from a
// caller or in bulk from the stored registrations, are edited, listed and deleted, and are finally
// turned into the XML request for one office. The argument sbly decides whether a call works by
// person (0) or by insurance item, and the current month decides which stored insurance items
// count. Writes touch both tables inside one transaction, so a row and its items change together
// or not at all. Most operations run inside Guarded, which turns an exception into a logged false.
std::atomic<TJfgzsbClock> g_clock{nullptr};
// Atomic like the clock, because addData may run on any thread while a test sets or clears the
// hook.
std::atomic<TJfgzsbRowHook> g_rowHook{nullptr};
}  // namespace

void SetJfgzsbClock(TJfgzsbClock clock) noexcept { g_clock.store(clock, std::memory_order_release); }

// Loads the pointer once into a local, so the null test and the call use the same value even when
// another thread resets the clock in between. A clock standing at 5 March 2024 gives "2024-03";
// the queries compare this text directly with the stored first and last months.
std::string JfgzsbCurrentMonth() {
  const TJfgzsbClock clock = g_clock.load(std::memory_order_acquire);
  return win::FormatDateTime("yyyy-mm", clock ? clock() : win::Now());
}

void SetJfgzsbRowHook(TJfgzsbRowHook hook) noexcept { g_rowHook.store(hook, std::memory_order_release); }

namespace {

using dao::MainConnection;
using dao::Query;
using dao::TColumns;
using dao::TTransaction;
using sorrel::IDBField;
using sorrel::IDBObject;
using sorrel::IDBRecordSet;
using sorrel::Ref;
using sorrel::TDBValue;
using sorrel::TDBValues;

constexpr const char* kClass = "TJfgzsbDaoImpl";
// The one refusal that addData reports without an exception, so it reaches the caller as errMsg
// but is not logged.
constexpr const char* kDuplicate = "您已添加该职工，请勿重复添加。";

// ---- Statements ----
constexpr const char* kPendingColumns =
    "id, djxh, rydjxh, swjgdm, xm, zjlx, zjhm, yjfgz, xjfgz, sxny, sbtype, sbly";
// The five conditions are what addData treats as the identity of a pending row. The statement
// selects every column, id included, because addData writes the row back through this same record
// set and looks each field up by name.
constexpr const char* kSelectPending =
    "SELECT id, djxh, rydjxh, swjgdm, xm, zjlx, zjhm, yjfgz, xjfgz, sxny, sbtype, sbly FROM sb_jfgzsbb "
    "WHERE djxh = ? AND rydjxh = ? AND swjgdm = ? AND sbtype = ? AND sbly = ?";
constexpr const char* kInsertItem =
    "INSERT INTO sb_jfgzsbxzb (zbID, cbxzId, zsxmdm, zspmdm, zszmdm, yjfgz, xjfgz, sxny) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// IS, unlike =, also finds a stored null when a null is bound; for other values the two compare
// alike.
constexpr const char* kDeleteItemOf = "DELETE FROM sb_jfgzsbxzb WHERE zbID = ? AND cbxzId IS ?";
// One fixed name is enough, since each TAddWork releases its savepoint before it is gone.
constexpr const char* kSavepoint = "jfgzsb_add";

// ---- Helpers ----
void Exec(IDBObject& db, std::string_view sql, const TDBValues& values) {
  // Throwing here is what makes the transaction objects roll back: the exception leaves the body
  // before its Commit, and Guarded turns the text into errMsg.
  if (!db.ExecSQL(sql, values)) throw std::runtime_error(db.LastError());
}

std::string Text(std::string_view v) { return std::string(v); }

// A wage as it is written: the number rounded to two decimals half away from zero.
TDBValue Wage(win::Currency value) { return value.RoundTo2().ToDouble(); }

// A wage as it is read: the stored number (or a text holding one) as a currency value
// rounded to four decimals; 0 for anything else.
win::Currency WageOf(IDBField& field) {
  const std::optional<win::Currency> value = win::Currency::Parse(field.AsString());
  return value ? *value : win::Currency();
}

// The shortest decimal text of an amount: "1234.5", "5000", "0".
std::string ShortestText(win::Currency value) {
  // Four decimals always bring a point, and only zeros behind it are cut. "1234.5000" shrinks to
  // "1234.5".
  std::string text = value.ToString(4);
  const size_t point = text.find('.');
  if (point != std::string::npos) {
    size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0') --end;
    // With nothing left behind the point, the point goes too: "5000.0000" is first cut to "5000."
    // and then to "5000". The zeros before the point are never reached, because the loop stops
    // just after it.
    if (end == point + 1) end = point;
    text.resize(end);
  }
  return text;
}

// A stored wage for the document: its shortest decimal text; a text that is no number as
// it is.
std::string DocumentWage(IDBField& field) {
  // Unlike WageOf, this keeps an unreadable text instead of reading it as 0, so the document shows
  // what is stored. The caller still has to escape it for XML.
  const std::string text = field.AsString();
  const std::optional<win::Currency> value = win::Currency::Parse(text);
  return value ? ShortestText(*value) : text;
}

// "%" + the value with "\", "%" and "_" escaped + "%", for LIKE ? ESCAPE '\'.
std::string Containing(std::string_view value) {
  // Without the escapes, a typed "%" or "_" would act as a wildcard. "5_0%" becomes "%5\_0\%%",
  // which finds only texts containing exactly "5_0%". The backslash is escaped as well, since it
  // is the escape character itself.
  std::string out = "%";
  for (char c : value) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// Runs body; an exception (its transaction rolled back on the way out) is logged under the
// operation's name and its text becomes errMsg. True when body returned true.
template <class Body>
bool Guarded(std::string_view operation, std::string& errMsg, Body body) noexcept {
  // The text is collected here and used after the handlers, so both kinds of failure share the
  // logging below. A body that returns false by itself skips that part: nothing is logged and
  // errMsg stays as the body left it, which is how addData reports a duplicate.
  std::string text;
  try {
    return body();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown failure";
  }
  LogAccessException(kClass, operation, text);
  errMsg = text;
  return false;
}

// The work of one addData: its own transaction, or a savepoint inside the caller's.
class TAddWork {
 public:
  // Asks for an open transaction before starting anything and keeps the answer in nested_, because
  // Commit and the destructor must end the work the same way it began. If starting fails, the
  // constructor throws, and the destructor does not run for work that never started.
  explicit TAddWork(IDBObject& db) : db_(db), nested_(db.InTransaction()) {
    if (nested_)
      Exec(db_, std::string("SAVEPOINT ") + kSavepoint, {});
    else if (!db_.BeginTrans())
      throw std::runtime_error(db_.LastError());
  }
  // Undoes the work unless Commit finished it, which covers exceptions as well as the early return
  // for a duplicate. It calls ExecSQL directly because Exec throws, and a throw from a destructor
  // would end the process.
  ~TAddWork() {
    if (done_) return;
    if (nested_) {
      // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE after it is
      // needed to remove it. The caller's own transaction and its earlier changes stay as they
      // were.
      db_.ExecSQL(std::string("ROLLBACK TO ") + kSavepoint, {});
      db_.ExecSQL(std::string("RELEASE ") + kSavepoint, {});
    } else {
      db_.Rollback();
    }
  }
  // A copy would end the same transaction or savepoint a second time.
  TAddWork(const TAddWork&) = delete;
  TAddWork& operator=(const TAddWork&) = delete;
  void Commit() {
    // Inside a caller's transaction the release only merges the work into it; the data becomes
    // permanent when the caller commits, and is lost if the caller rolls back.
    if (nested_)
      Exec(db_, std::string("RELEASE ") + kSavepoint, {});
    else if (!db_.Commit())
      throw std::runtime_error(db_.LastError());
    // Set last, so a refused commit or release leaves it false and the destructor still rolls
    // back.
    done_ = true;
  }

 private:
  IDBObject& db_;
  const bool nested_;
  bool done_ = false;
};

// The columns of a pending row, read into an entity.
class TPendingColumns {
 public:
  // The order of the names here is the index order Read relies on; a column added or moved must be
  // changed in both. Any query read through this class has to deliver all twelve names, which is
  // why ByItemQuery gives each of its columns an alias.
  explicit TPendingColumns(IDBRecordSet& rows)
      : col_(rows, {"id", "djxh", "rydjxh", "swjgdm", "xm", "zjlx", "zjhm", "yjfgz", "xjfgz", "sxny", "sbtype",
                    "sbly"}) {}
  void Read(TJfgzsbEntity& e) const {
    e.id = col_[0].AsInteger();
    e.djxh = col_[1].AsString();
    e.rydjxh = col_[2].AsString();
    e.swjgdm = col_[3].AsString();
    e.xm = col_[4].AsString();
    e.zjlx = col_[5].AsString();
    e.zjhm = col_[6].AsString();
    e.yjfgz = WageOf(col_[7]);
    e.xjfgz = WageOf(col_[8]);
    e.sxny = col_[9].AsString();
    e.sbtype = col_[10].AsInteger();
    e.sbly = col_[11].AsInteger();
  }

 private:
  TColumns col_;
};

// The conditions of getData, each only when its argument is not empty, in this order.
void AddConditions(std::string& sql, TDBValues& values, const char* prefix, std::string_view xm,
                   std::string_view zjlx, std::string_view zjhm, std::string_view swjgdm) {
  // The prefix is "a." for the joined query and empty for the single table. It goes into the SQL
  // text as it is, so it must be a constant of the code; what the caller typed is only ever bound.
  // Name and document number match anywhere in the text, document type and office must be equal.
  // Each condition adds its placeholder and its value together, which keeps the two in step.
  const std::string p(prefix);
  if (!xm.empty()) {
    sql += " AND " + p + "xm LIKE ? ESCAPE '\\'";
    values.emplace_back(Containing(xm));
  }
  if (!zjlx.empty()) {
    sql += " AND " + p + "zjlx = ?";
    values.emplace_back(Text(zjlx));
  }
  if (!zjhm.empty()) {
    sql += " AND " + p + "zjhm LIKE ? ESCAPE '\\'";
    values.emplace_back(Containing(zjhm));
  }
  if (!swjgdm.empty()) {
    sql += " AND " + p + "swjgdm = ?";
    values.emplace_back(Text(swjgdm));
  }
}

// The by-item list: the distinct employee and item combinations of the pending rows.
std::string ByItemQuery(TDBValues& values, std::string_view djxh, int32_t sbtype, int32_t sbly, std::string_view xm,
                        std::string_view zjlx, std::string_view zjhm, std::string_view swjgdm) {
  // The item's yjfgz, xjfgz and sxny take the place of the main row's, so a by-item list shows the
  // item's wages. The item's cbxzId is not selected: two items of one row that differ only there
  // come out as one line because of DISTINCT.
  std::string sql =
      "SELECT DISTINCT a.id AS id, a.djxh AS djxh, a.rydjxh AS rydjxh, a.swjgdm AS swjgdm, a.xm AS xm, a.zjlx AS zjlx, "
      "a.zjhm AS zjhm, a.sbtype AS sbtype, a.sbly AS sbly, b.zsxmdm AS zsxmdm, b.zspmdm AS zspmdm, b.yjfgz AS yjfgz, "
      "b.xjfgz AS xjfgz, b.sxny AS sxny FROM sb_jfgzsbb a JOIN sb_jfgzsbxzb b ON b.zbID = a.id "
      "WHERE a.djxh = ? AND a.sbtype = ? AND a.sbly = ?";
  // Replaces whatever values held, so further values such as the page limits must be added after
  // this call.
  values = {Text(djxh), int64_t{sbtype}, int64_t{sbly}};
  AddConditions(sql, values, "a.", xm, zjlx, zjhm, swjgdm);
  return sql;
}

std::string ByPersonQuery(TDBValues& values, std::string_view djxh, int32_t sbtype, int32_t sbly, std::string_view xm,
                          std::string_view zjlx, std::string_view zjhm, std::string_view swjgdm) {
  // Reads only the main table, so the wages are those of the person's row and a row without items
  // is listed too, which the join in ByItemQuery would drop.
  std::string sql = std::string("SELECT ") + kPendingColumns +
                    " FROM sb_jfgzsbb WHERE djxh = ? AND sbtype = ? AND sbly = ?";
  values = {Text(djxh), int64_t{sbtype}, int64_t{sbly}};
  AddConditions(sql, values, "", xm, zjlx, zjhm, swjgdm);
  return sql;
}

// The items of the employer covering the month at the valid registrations of one office
// (the employee's and the office's values come first), one per distinct item and wage in
// the order the items were stored.
constexpr const char* kItemsOfOffice =
    " FROM sb_rycbxmb m WHERE m.djxh = ? AND m.rydjxh = ? AND m.ksjfyf <= ? AND m.tzjfyf >= ? AND EXISTS (SELECT 1 "
    "FROM sb_dwcbjgxxb c WHERE c.djxh = m.djxh AND c.swjgdm = ? AND c.sbjbjgdm = m.sbjbjgdm AND c.dwsbbm = m.dwsbbm "
    "AND c.yxbz = 'Y')";

// Appends one entity per record, in the order of the query. The month asked for is written into
// sxny, as the query has no such column, and xjfgz keeps its initial value.
void ReadZszm(IDBRecordSet& rows, TOwningList<TJfgzsbzszmEntity>& list, const std::string& month) {
  TColumns col(rows, {"cbxzid", "zsxmdm", "zspmdm", "zszmdm", "jfgz"});
  for (; !rows.Eof(); rows.Next()) {
    auto e = std::make_unique<TJfgzsbzszmEntity>();
    e->cbxzId = col[0].AsString();
    e->zsxmdm = col[1].AsString();
    e->zspmdm = col[2].AsString();
    e->zszmdm = col[3].AsString();
    e->yjfgz = WageOf(col[4]);
    e->sxny = month;
    list.push_back(std::move(e));
  }
}

// Adds no fields of its own: everything lives in the database, and each call fetches its
// connection anew. Lists pass entities by base pointer, so with sbly other than 0 the callers of
// updateData and delData must supply TJfgzsbxzEntity objects, the type getData creates for sbly 1.
class TJfgzsbDaoImpl final : public baseservice::TImplements<baseservice::TBusinessObject, IJfgzsbDao> {
 public:
  bool getData(std::string_view djxh, int32_t sbtype, int32_t sbly, TOwningList<TJfgzsbEntity>& list,
               std::string& errMsg, int32_t page, int32_t pageSize, std::string_view xm, std::string_view zjlx,
               std::string_view zjhm, std::string_view swjgdm) override {
    errMsg.clear();
    list.clear();
    // Any other kind is refused with an empty list and an empty errMsg, before the database is
    // touched.
    if (sbly != 0 && sbly != 1) return false;
    return Guarded("getData", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      TDBValues values;
      std::string sql;
      if (sbly == 0) {
        sql = ByPersonQuery(values, djxh, sbtype, sbly, xm, zjlx, zjhm, swjgdm) + " ORDER BY id DESC";
      } else {
        // Keeps the lines of one office and employee together and sorts them by item codes;
        // between equal codes the newest row comes first.
        sql = ByItemQuery(values, djxh, sbtype, sbly, xm, zjlx, zjhm, swjgdm) +
              " ORDER BY a.swjgdm, a.rydjxh, b.zsxmdm, b.zspmdm, a.id DESC";
      }
      // A page of -1 means the whole list. Pages count from 1, and 0 is treated like 1: page 3
      // with 20 rows gives LIMIT 20 OFFSET 40. The offset is multiplied in 64 bits, so a high page
      // number does not overflow.
      if (page != -1) {
        sql += " LIMIT ? OFFSET ?";
        values.emplace_back(int64_t{pageSize});
        values.emplace_back(int64_t{page > 1 ? page - 1 : 0} * pageSize);
      }
      Ref<IDBRecordSet> rows = Query(*db, sql, values);
      if (sbly == 0) {
        TPendingColumns col(*rows);
        for (; !rows->Eof(); rows->Next()) {
          auto e = std::make_unique<TJfgzsbEntity>();
          col.Read(*e);
          list.push_back(std::move(e));
        }
      } else {
        TPendingColumns col(*rows);
        // A second view on the same record set; both follow the same current row, so one Next
        // moves them together.
        TColumns codes(*rows, {"zsxmdm", "zspmdm"});
        for (; !rows->Eof(); rows->Next()) {
          auto e = std::make_unique<TJfgzsbxzEntity>();
          col.Read(*e);
          e->zsxmdm = codes[0].AsString();
          e->zspmdm = codes[1].AsString();
          list.push_back(std::move(e));
        }
      }
      return true;
    });
  }

  // Stores one employee's row and its items as one unit. A row with the same identity is refused
  // unless overwrite is set; then it is edited in place and keeps its id, so items that refer to
  // it stay attached. The djxh argument is what gets stored, not the one in row.
  bool addData(std::string_view djxh, const TJfgzsbEntity& row, const TOwningList<TJfgzsbzszmEntity>& items,
               std::string& errMsg, bool overwrite) override {
    errMsg.clear();
    return Guarded("addData", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      TAddWork work(*db);
      // The query runs inside the work begun above, so the check for a duplicate and the write
      // that follows belong to the same transaction.
      Ref<IDBRecordSet> rows =
          Query(*db, kSelectPending, {Text(djxh), row.rydjxh, row.swjgdm, int64_t{row.sbtype}, int64_t{row.sbly}});
      const bool exists = rows->HasRecord();
      if (exists && !overwrite) {
        errMsg = kDuplicate;
        // Leaves without Commit, so the destructor of work closes the transaction or savepoint.
        return false;
      }
      Ref<sorrel::IDBFields> fields;
      rows->Fields(fields);
      // Turns a missing column into an exception with its name, so the calls below can use the
      // result without testing for null.
      auto field = [&](const char* name) {
        Ref<IDBField> f;
        fields->FieldByName(name, f);
        if (!f) throw std::runtime_error(std::string("no field ") + name);
        return f;
      };
      int64_t id = 0;
      if (exists) {
        id = field("id")->AsInteger();
        // Edit changes the record found above, Append starts a new one; the assignments below are
        // the same for both, and nothing is written before Post.
        rows->Edit();
      } else {
        rows->Append();
      }
      field("djxh")->SetAsString(djxh);
      field("rydjxh")->SetAsString(row.rydjxh);
      field("swjgdm")->SetAsString(row.swjgdm);
      field("xm")->SetAsString(row.xm);
      field("zjlx")->SetAsString(row.zjlx);
      field("zjhm")->SetAsString(row.zjhm);
      field("yjfgz")->SetAsCurrency(row.yjfgz.RoundTo2());
      field("xjfgz")->SetAsCurrency(row.xjfgz.RoundTo2());
      field("sxny")->SetAsString(row.sxny);
      field("sbtype")->SetAsInteger(row.sbtype);
      field("sbly")->SetAsInteger(row.sbly);
      if (!rows->Post()) throw std::runtime_error(db->LastError());
      if (!exists) {
        // Read directly after Post, because the item inserts below create keys of their own and
        // would change the answer. The id is needed as their zbID, so a missing one stops the work
        // instead of leaving items without an owner.
        id = db->LastInsertId();
        if (id <= 0) throw std::runtime_error("the new pending row has no key");
      }
      // The pointer is loaded once, so the test and the call see the same hook. At this point the
      // row is written but not committed, and an exception thrown by the hook undoes it.
      if (const TJfgzsbRowHook hook = g_rowHook.load(std::memory_order_acquire)) hook();
      // An edited row's items of the given insured items are replaced, not repeated.
      if (exists)
        for (const auto& item : items) Exec(*db, kDeleteItemOf, {id, item->cbxzId});
      // A separate loop on purpose: all deletions are done before the first insert. If two given
      // items share a cbxzId, both are stored; deleting and inserting in one loop would make the
      // second remove the first. Items of an edited row whose cbxzId is not among the given ones
      // stay as they are.
      for (const auto& item : items)
        Exec(*db, kInsertItem,
             {id, item->cbxzId, item->zsxmdm, item->zspmdm, item->zszmdm, Wage(item->yjfgz), Wage(item->xjfgz),
              item->sxny});
      work.Commit();
      return true;
    });
  }

  // Writes the new wage and its month for a list of rows, all in one transaction, so one refused
  // statement undoes the rows before it. Only xjfgz and sxny are changed; yjfgz and the identity
  // of the row stay.
  bool updateData(int32_t sbly, const TOwningList<TJfgzsbEntity>& rows, std::string& errMsg) override {
    errMsg.clear();
    return Guarded("updateData", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      TTransaction transaction(*db);
      for (const auto& row : rows) {
        if (sbly != 0) {
          const TJfgzsbxzEntity& item = ByItem(*row);
          // The item is found by its two codes, not by cbxzId, since the by-item list does not
          // carry that. All items of the row with these codes get the wage, which matches the
          // list, where they may appear as one line. The main row keeps its own wage.
          Exec(*db, "UPDATE sb_jfgzsbxzb SET xjfgz = ?, sxny = ? WHERE zbID = ? AND zsxmdm = ? AND zspmdm = ?",
               {Wage(row->xjfgz), row->sxny, int64_t{row->id}, item.zsxmdm, item.zspmdm});
        } else {
          Exec(*db, "UPDATE sb_jfgzsbb SET xjfgz = ?, sxny = ? WHERE id = ?",
               {Wage(row->xjfgz), row->sxny, int64_t{row->id}});
          // By person, one wage holds for the whole row, so each of its items takes it too; the
          // document is built from the items' wages, not from the main row's.
          Exec(*db, "UPDATE sb_jfgzsbxzb SET xjfgz = ?, sxny = ? WHERE zbID = ?",
               {Wage(row->xjfgz), row->sxny, int64_t{row->id}});
        }
      }
      transaction.Commit();
      return true;
    });
  }

  bool delData(int32_t sbly, const TOwningList<TJfgzsbEntity>& rows, std::string& errMsg) override {
    errMsg.clear();
    return Guarded("delData", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      TTransaction transaction(*db);
      for (const auto& row : rows) {
        const int64_t id = row->id;
        if (sbly != 0) {
          const TJfgzsbxzEntity& item = ByItem(*row);
          Exec(*db, "DELETE FROM sb_jfgzsbxzb WHERE zbID = ? AND zsxmdm = ? AND zspmdm = ?",
               {id, item.zsxmdm, item.zspmdm});
          // Runs after the item is gone, and removes the main row only when no item is left. Of a
          // row with two items, the first deletion keeps the row and the second takes it along.
          Exec(*db, "DELETE FROM sb_jfgzsbb WHERE id = ? AND NOT EXISTS (SELECT 1 FROM sb_jfgzsbxzb WHERE zbID = ?)",
               {id, id});
        } else {
          // The items go first, while their owner still exists, so no item is left pointing at a
          // deleted row.
          Exec(*db, "DELETE FROM sb_jfgzsbxzb WHERE zbID = ?", {id});
          Exec(*db, "DELETE FROM sb_jfgzsbb WHERE id = ?", {id});
        }
      }
      transaction.Commit();
      return true;
    });
  }

  // Deletes all pending rows of one kind, or only those of employees registered under the given
  // unit. There is no result: a failure is rolled back and logged, but the caller is not told.
  void clearData(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string_view dwsbbm) override {
    std::string ignored;
    Guarded("clearData", ignored, [&] {
      Ref<IDBObject> db = MainConnection();
      TTransaction transaction(*db);
      // This selection is embedded in both deletions, so its placeholders and values serve both
      // without change.
      std::string selected = "SELECT id FROM sb_jfgzsbb WHERE djxh = ? AND sbtype = ? AND sbly = ?";
      TDBValues values{Text(djxh), int64_t{sbtype}, int64_t{sbly}};
      if (!dwsbbm.empty()) {
        selected += " AND rydjxh IN (SELECT rydjxh FROM sb_rycbjgxxb WHERE djxh = ? AND dwsbbm = ?)";
        values.emplace_back(Text(djxh));
        values.emplace_back(Text(dwsbbm));
      }
      // Must come before the deletion of the main rows: the selection finds the items through
      // those rows, and would find nothing once they are gone.
      Exec(*db, "DELETE FROM sb_jfgzsbxzb WHERE zbID IN (" + selected + ")", values);
      Exec(*db, "DELETE FROM sb_jfgzsbb WHERE id IN (" + selected + ")", values);
      transaction.Commit();
      return true;
    });
  }

  // Lists what can be declared for one employee at one office, by item codes and wage. The finer
  // code zszmdm and cbxzid are left out of the grouping: two items alike in zsxmdm, zspmdm and
  // wage give one entry, while wages of 5000 and 5200 give two.
  bool getZspmData(std::string_view djxh, std::string_view rydjxh, std::string_view swjgdm,
                   TOwningList<TJfgzsbzspmEntity>& list, std::string& errMsg) override {
    errMsg.clear();
    list.clear();
    return Guarded("getZspmData", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      const std::string month = JfgzsbCurrentMonth();
      // The five values follow the placeholders of the shared condition: employer, employee, the
      // month twice, office. The month is bound twice because it must lie between ksjfyf and
      // tzjfyf, both included; an item running from "2024-01" to "2024-06" still counts in
      // "2024-06". Comparing as text works because year and month have fixed widths.
      Ref<IDBRecordSet> rows = Query(*db,
                                     std::string("SELECT m.zsxmdm AS zsxmdm, m.zspmdm AS zspmdm, m.jfgz AS jfgz") +
                                         kItemsOfOffice +
                                         " GROUP BY m.zsxmdm, m.zspmdm, m.jfgz ORDER BY min(m.rowid)",
                                     {Text(djxh), Text(rydjxh), month, month, Text(swjgdm)});
      TColumns col(*rows, {"zsxmdm", "zspmdm", "jfgz"});
      for (; !rows->Eof(); rows->Next()) {
        auto e = std::make_unique<TJfgzsbzspmEntity>();
        e->zsxmdm = col[0].AsString();
        e->zspmdm = col[1].AsString();
        e->yjfgz = WageOf(col[2]);
        list.push_back(std::move(e));
      }
      return true;
    });
  }

  // Like getZspmData, but grouped down to cbxzid and zszmdm, so each insured item appears on its
  // own. The result has the entity type that addData takes as its items.
  bool getZszmData(std::string_view djxh, std::string_view rydjxh, std::string_view swjgdm,
                   TOwningList<TJfgzsbzszmEntity>& list, std::string& errMsg) override {
    errMsg.clear();
    list.clear();
    return Guarded("getZszmData", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      const std::string month = JfgzsbCurrentMonth();
      Ref<IDBRecordSet> rows =
          Query(*db,
                std::string("SELECT m.cbxzid AS cbxzid, m.zsxmdm AS zsxmdm, m.zspmdm AS zspmdm, m.zszmdm AS zszmdm, "
                            "m.jfgz AS jfgz") +
                    kItemsOfOffice +
                    " GROUP BY m.cbxzid, m.zsxmdm, m.zspmdm, m.zszmdm, m.jfgz ORDER BY min(m.rowid)",
                {Text(djxh), Text(rydjxh), month, month, Text(swjgdm)});
      ReadZszm(*rows, list, month);
      return true;
    });
  }

  // Does the work of getZszmData for many employees at once: one query loads all current items of
  // the employer, which are then handed out in memory, instead of one query for each entry. The
  // lookup is one such as getCbzgMap fills, with an entity under each key. The result uses the
  // same keys.
  bool getZszmMap(std::string_view djxh, const baseservice::THashTable& lookup, std::string& errMsg,
                  baseservice::THashTable& items) override {
    errMsg.clear();
    return Guarded("getZszmMap", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      const std::string month = JfgzsbCurrentMonth();
      // Every current item of the employer at a valid registration, by employee and office,
      // in the order getZszmData gives them.
      Ref<IDBRecordSet> rows =
          Query(*db,
                "SELECT m.rydjxh AS rydjxh, c.swjgdm AS swjgdm, m.cbxzid AS cbxzid, m.zsxmdm AS zsxmdm, "
                "m.zspmdm AS zspmdm, m.zszmdm AS zszmdm, m.jfgz AS jfgz FROM sb_rycbxmb m JOIN sb_dwcbjgxxb c ON "
                "c.djxh = m.djxh AND c.sbjbjgdm = m.sbjbjgdm AND c.dwsbbm = m.dwsbbm AND c.yxbz = 'Y' "
                "WHERE m.djxh = ? AND m.ksjfyf <= ? AND m.tzjfyf >= ? GROUP BY m.rydjxh, c.swjgdm, m.cbxzid, "
                "m.zsxmdm, m.zspmdm, m.zszmdm, m.jfgz ORDER BY m.rydjxh, c.swjgdm, min(m.rowid)",
                {Text(djxh), month, month});
      // Keyed by employee and office, since one employee may have different items at different
      // offices. The lists keep the query's order, because records are appended as they come.
      std::map<std::pair<std::string, std::string>, TOwningList<TJfgzsbzszmEntity>> byOwner;
      {
        TColumns owner(*rows, {"rydjxh", "swjgdm"});
        TColumns col(*rows, {"cbxzid", "zsxmdm", "zspmdm", "zszmdm", "jfgz"});
        for (; !rows->Eof(); rows->Next()) {
          auto e = std::make_unique<TJfgzsbzszmEntity>();
          e->cbxzId = col[0].AsString();
          e->zsxmdm = col[1].AsString();
          e->zspmdm = col[2].AsString();
          e->zszmdm = col[3].AsString();
          e->yjfgz = WageOf(col[4]);
          e->sxny = month;
          byOwner[{owner[0].AsString(), owner[1].AsString()}].push_back(std::move(e));
        }
      }
      for (int32_t i = 0, n = lookup.GetCount(); i < n; ++i) {
        const TJfgzsbEntity* entry = CbzgAt(lookup, i);
        // Every key gets a list, an empty one when its entry is null or has no current items, so a
        // missing key never has to stand for "no items".
        auto list = std::make_unique<TOwningList<TJfgzsbzszmEntity>>();
        if (entry) {
          auto found = byOwner.find({entry->rydjxh, entry->swjgdm});
          // The items are copied rather than moved, because two lookup entries may name the same
          // employee and office, and each list owns its entities.
          if (found != byOwner.end())
            for (const auto& item : found->second) list->push_back(std::make_unique<TJfgzsbzszmEntity>(*item));
        }
        // release gives up the list here; from now on only the pointer in the table leads to it,
        // so whoever clears the table must also see to deleting the lists.
        items.Add(lookup.GetKey(i), list.release());
      }
      return true;
    });
  }

  // Fills the pending tables from the stored registrations in two steps: first the main rows, then
  // the items of exactly those rows. New wages start at 0 with an empty month, to be filled in
  // later, for instance by updateData. With dwsbbm given, both steps are limited to that unit.
  bool addZczg(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string& errMsg,
               std::string_view dwsbbm) override {
    errMsg.clear();
    return Guarded("addZczg", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      const std::string month = JfgzsbCurrentMonth();
      const std::string d(djxh);
      const bool byUnit = !dwsbbm.empty();
      const std::string unit(dwsbbm);
      // Adds the unit's value only when the SQL contains its placeholder. The two statements have
      // it at different places, so each list calls this at the matching position.
      auto withUnit = [&](TDBValues& values) {
        if (byUnit) values.emplace_back(unit);
      };
      TTransaction transaction(*db);
      // Only the rows inserted here get items.
      int64_t before = 0;
      {
        Ref<IDBRecordSet> rows = Query(*db, "SELECT coalesce(max(id), 0) AS n FROM sb_jfgzsbb", {});
        TColumns col(*rows, {"n"});
        // The highest id before the insert marks the border: if it is 40, only rows with an id
        // above 40 receive items below, and older pending rows are left alone. It is read inside
        // the transaction. The leading "0" makes an empty text read as 0 instead of throwing, and
        // "017" is still 17, as the conversion is decimal.
        before = std::stoll("0" + col[0].AsString());
      }
      // The registrations under which the employee has an item this month, at their valid
      // offices (the filter F on the registration holds for its items and office too).
      TDBValues v1{int64_t{sbtype}, int64_t{sbly}, d};
      withUnit(v1);
      // The months follow the optional unit here, as they do in the statement: sbtype, sbly,
      // employer, unit, month, month.
      v1.insert(v1.end(), {month, month});
      // Several registrations of an employee at the same office become one row with the highest
      // wage, so 5000 and 6200 give 6200. The cast makes max compare numbers; as text, "900" would
      // beat "5000".
      Exec(*db,
           "INSERT INTO sb_jfgzsbb (djxh, rydjxh, swjgdm, xm, zjlx, zjhm, yjfgz, xjfgz, sxny, sbtype, sbly) "
           "SELECT a.djxh, a.rydjxh, c.swjgdm, d.xm, d.zjlx, d.zjhm, round(max(CAST(a.jfgz AS REAL)), 2), 0, '', ?, ? "
           "FROM sb_rycbjgxxb a JOIN sb_ryxxb d ON d.djxh = a.djxh AND d.rydjxh = a.rydjxh "
           "JOIN sb_dwcbjgxxb c ON c.djxh = a.djxh AND c.sbjbjgdm = a.sbjbjgdm AND c.dwsbbm = a.dwsbbm AND "
           "c.yxbz = 'Y' WHERE a.djxh = ?" +
               std::string(byUnit ? " AND a.dwsbbm = ?" : "") +
               " AND EXISTS (SELECT 1 FROM sb_rycbxmb b WHERE b.djxh = a.djxh AND b.rydjxh = a.rydjxh AND "
               "b.sbjbjgdm = a.sbjbjgdm AND b.dwsbbm = a.dwsbbm AND b.ksjfyf <= ? AND b.tzjfyf >= ?) "
               "GROUP BY a.djxh, a.rydjxh, c.swjgdm, d.xm, d.zjlx, d.zjhm",
           v1);
      // The items of this month of the rows just inserted, at the row's office.
      TDBValues v2{d, int64_t{sbtype}, int64_t{sbly}, before, month, month};
      // In this statement the unit's condition stands after the months, so its value comes last.
      withUnit(v2);
      Exec(*db,
           "INSERT INTO sb_jfgzsbxzb (zbID, cbxzId, zsxmdm, zspmdm, zszmdm, yjfgz, xjfgz, sxny) "
           "SELECT a.id, b.cbxzid, b.zsxmdm, b.zspmdm, b.zszmdm, round(max(CAST(b.jfgz AS REAL)), 2), 0, '' "
           "FROM sb_jfgzsbb a JOIN sb_rycbxmb b ON b.djxh = a.djxh AND b.rydjxh = a.rydjxh "
           "JOIN sb_dwcbjgxxb c ON c.djxh = b.djxh AND c.swjgdm = a.swjgdm AND c.sbjbjgdm = b.sbjbjgdm AND "
           "c.dwsbbm = b.dwsbbm AND c.yxbz = 'Y' WHERE a.djxh = ? AND a.sbtype = ? AND a.sbly = ? AND a.id > ? AND "
           "b.ksjfyf <= ? AND b.tzjfyf >= ?" +
               std::string(byUnit ? " AND b.dwsbbm = ?" : "") +
               " GROUP BY a.id, b.cbxzid, b.zsxmdm, b.zspmdm, b.zszmdm ORDER BY a.id",
           v2);
      transaction.Commit();
      return true;
    });
  }

  // Builds a lookup from a person's data to the insured employee, with the office and highest
  // current wage. It runs outside Guarded: a refused query answers false with no text and no log
  // entry, and an exception goes on to the caller.
  bool getCbzgMap(std::string_view djxh, baseservice::THashTable& lookup, std::string&) override {
    Ref<IDBObject> db = MainConnection();
    const std::string month = JfgzsbCurrentMonth();
    const std::string d(djxh);
    Ref<IDBRecordSet> rows;
    if (!db->OpenQuery("SELECT e.rydjxh AS rydjxh, e.xm AS xm, e.zjlx AS zjlx, e.zjhm AS zjhm, c.swjgdm AS swjgdm, "
                       "round(max(CAST(m.jfgz AS REAL)), 2) AS yjfgz FROM sb_ryxxb e JOIN sb_rycbxmb m ON "
                       "m.djxh = e.djxh AND m.rydjxh = e.rydjxh JOIN sb_dwcbjgxxb c ON c.djxh = e.djxh AND "
                       "c.sbjbjgdm = m.sbjbjgdm AND c.dwsbbm = m.dwsbbm AND c.yxbz = 'Y' WHERE e.djxh = ? AND "
                       "m.ksjfyf <= ? AND m.tzjfyf >= ? GROUP BY e.rydjxh, e.xm, e.zjlx, e.zjhm, c.swjgdm",
                       {d, month, month}, rows) ||
        !rows)
      return false;
    TColumns col(*rows, {"rydjxh", "xm", "zjlx", "zjhm", "swjgdm", "yjfgz"});
    for (; !rows->Eof(); rows->Next()) {
      auto e = std::make_unique<TJfgzsbEntity>();
      e->djxh = d;
      e->rydjxh = col[0].AsString();
      e->xm = col[1].AsString();
      e->zjlx = col[2].AsString();
      e->zjhm = col[3].AsString();
      e->swjgdm = col[4].AsString();
      e->yjfgz = WageOf(col[5]);
      // Name, document number and document type, in this order. Whoever searches the table must
      // build the key from the same three values in the same order, or nothing will be found.
      const std::string key = TCommonUtils::MD5Fingerprint({e->xm, e->zjhm, e->zjlx});
      // The table takes the bare pointer; the unique_ptr no longer deletes the entity.
      lookup.Add(key, e.release());
    }
    return true;
  }

  bool getDsbSwjg(std::string_view djxh, int32_t sbtype, int32_t sbly, std::vector<std::string>& offices,
                  std::string& errMsg) override {
    errMsg.clear();
    offices.clear();
    return Guarded("getDsbSwjg", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      OfficesOf(*db, djxh, sbtype, sbly, offices);
      return true;
    });
  }

  // Builds the request for one office from its pending rows and reports how many there are. The
  // outputs are reset first and assigned only after all queries succeeded, so a failed call leaves
  // an empty document and zero counts, never half a document.
  bool getDsbData(std::string_view djxh, std::string_view swjgdm, int32_t sbtype, int32_t sbly, std::string& document,
                  int32_t& rowCount, int32_t& personCount, std::string& errMsg) override {
    errMsg.clear();
    document.clear();
    rowCount = 0;
    personCount = 0;
    return Guarded("getDsbData", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      // Both document queries take these values, so their conditions must keep the order employer,
      // office, sbtype, sbly.
      const TDBValues key{Text(djxh), Text(swjgdm), int64_t{sbtype}, int64_t{sbly}};
      // Chooses between two request types that differ in their element names. Opening and closing
      // tags are picked by the same flag throughout, so a change to one needs the same change to
      // its partner.
      const bool annual = sbtype == 0;
      // The items of the office's pending rows, by row in stored order.
      std::map<int64_t, std::string> itemsOf;
      {
        Ref<IDBRecordSet> rows =
            Query(*db,
                  "SELECT x.zbID AS zbID, x.cbxzId AS cbxzId, x.xjfgz AS xjfgz, x.sxny AS sxny FROM sb_jfgzsbxzb x "
                  "JOIN sb_jfgzsbb a ON a.id = x.zbID WHERE a.djxh = ? AND a.swjgdm = ? AND a.sbtype = ? AND "
                  "a.sbly = ? ORDER BY x.zbID, x.rowid",
                  key);
        TColumns col(*rows, {"zbID", "cbxzId", "xjfgz", "sxny"});
        const char* open = annual ? "<sbfDwNdygCbxxDetail><cbxzId>" : "<sbfDwRcygCbxxDetail><cbxzId>";
        const char* close = annual ? "</sbfDwNdygCbxxDetail>" : "</sbfDwRcygCbxxDetail>";
        for (; !rows->Eof(); rows->Next()) {
          std::string& out = itemsOf[col[0].AsInteger()];
          out += open;
          AppendXmlEscaped(out, col[1].AsString());
          out += "</cbxzId><xjfgz>";
          AppendXmlEscaped(out, DocumentWage(col[2]));
          out += "</xjfgz>";
          // Only the non-annual request states a month for each item.
          if (!annual) {
            out += "<sxny>";
            AppendXmlEscaped(out, col[3].AsString());
            out += "</sxny>";
          }
          out += close;
        }
      }
      // Escaped once here, because it is placed inside attribute values below.
      const std::string ns = XmlEscaped(TaxMLNamespace());
      std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML xsi:type=\"";
      doc += annual ? "SbfDwNdjfgzSbBcRequest" : "SbfDwjfgzSbBcRequest";
      doc += "\" bbh=\"String\" xmlbh=\"String\" xmlmc=\"String\" xsi:schemaLocation=\"" + ns;
      doc += annual ? "TaxMLBw_GSSBF_SB_00001_Request_V1.0.xsd" : "TaxMLBw_GSSBF_SB_00014_Request_V1.0.xsd";
      doc += "\" xmlns=\"" + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
      doc += annual ? "<sbfDwNdjfgzSbBcHead><djxh>" : "<sbfDwjfgzSbBcHead><djxh>";
      AppendXmlEscaped(doc, djxh);
      doc += "</djxh><zgswjgDm>";
      AppendXmlEscaped(doc, swjgdm);
      doc += annual ? "</zgswjgDm></sbfDwNdjfgzSbBcHead><sbfDwNdygDetailList>"
                    : "</zgswjgDm></sbfDwjfgzSbBcHead><sbfDwRcjfgzYgDetailList>";
      int32_t persons = 0;
      {
        Ref<IDBRecordSet> rows = Query(*db,
                                       "SELECT id, rydjxh FROM sb_jfgzsbb WHERE djxh = ? AND swjgdm = ? AND "
                                       "sbtype = ? AND sbly = ? ORDER BY id",
                                       key);
        TColumns col(*rows, {"id", "rydjxh"});
        for (; !rows->Eof(); rows->Next()) {
          doc += annual ? "<sbfDwNdygDetail><ygdjxh>" : "<sbfDwRcjfgzYgDetail><ygdjxh>";
          AppendXmlEscaped(doc, col[1].AsString());
          doc += annual ? "</ygdjxh><sbfDwNdygCbxxDetailList>" : "</ygdjxh><sbfDwRcygCbxxDetailList>";
          auto found = itemsOf.find(col[0].AsInteger());
          // A row without items still gets its element, with an empty item list, and is counted as
          // a person.
          if (found != itemsOf.end()) doc += found->second;
          doc += annual ? "</sbfDwNdygCbxxDetailList></sbfDwNdygDetail>"
                        : "</sbfDwRcygCbxxDetailList></sbfDwRcjfgzYgDetail>";
          ++persons;
        }
      }
      doc += annual ? "</sbfDwNdygDetailList></taxML>" : "</sbfDwRcjfgzYgDetailList></taxML>";
      // The rows getData lists for the office without paging and other filters.
      int32_t listed = 0;
      // Uses the same query builders as getData, so the count agrees with the list the user sees.
      // For one employee with three different items, sbly 1 gives a rowCount of 3 and sbly 0 gives
      // 1, while personCount is 1 in both. For another sbly the count stays 0.
      if (sbly == 0 || sbly == 1) {
        TDBValues values;
        const std::string sql = sbly == 0 ? ByPersonQuery(values, djxh, sbtype, sbly, "", "", "", swjgdm)
                                          : ByItemQuery(values, djxh, sbtype, sbly, "", "", "", swjgdm);
        Ref<IDBRecordSet> rows = Query(*db, "SELECT count(*) AS n FROM (" + sql + ")", values);
        TColumns col(*rows, {"n"});
        listed = col[0].AsInteger();
      }
      document = std::move(doc);
      personCount = persons;
      rowCount = listed;
      return true;
    });
  }

  // Deletes the pending rows of offices that are not in their declaration period and reports those
  // offices. The error text goes only to the log, as the parameter for it is not used.
  bool delSwjgData(std::string_view djxh, int32_t sbtype, int32_t sbly, std::vector<TSwjgEntity>& closed,
                   std::string&) override {
    std::string text;
    try {
      Ref<IDBObject> db = MainConnection();
      std::vector<std::string> offices;
      // A refused query answers false without a log entry. With no pending offices the answer is
      // true at once, before the period rules are even asked for.
      if (!TryOfficesOf(*db, djxh, sbtype, sbly, offices)) return false;
      if (offices.empty()) return true;
      Ref<IJfjsqrsjIntf> periods;
      GetJfjsfwGzDictionary(periods);
      if (!periods) throw std::runtime_error("no declaration period rules");
      std::vector<TSwjgEntity> found;
      TTransaction transaction(*db);
      for (const std::string& office : offices) {
        TSwjgEntity e;
        e.swjgdm = office;
        // An office within its period keeps its rows and is not reported. For the others, e goes
        // into the result with the dates passed to this call.
        if (periods->IsInPeriod(office, e.kssj, e.jssj)) continue;
        const TDBValues values{Text(djxh), int64_t{sbtype}, int64_t{sbly}, office};
        // Items first, because they are found through the main rows that the next statement
        // deletes. Both statements use the same four values in the same order.
        Exec(*db,
             "DELETE FROM sb_jfgzsbxzb WHERE zbID IN (SELECT id FROM sb_jfgzsbb WHERE djxh = ? AND sbtype = ? AND "
             "sbly = ? AND swjgdm = ?)",
             values);
        Exec(*db, "DELETE FROM sb_jfgzsbb WHERE djxh = ? AND sbtype = ? AND sbly = ? AND swjgdm = ?", values);
        found.push_back(std::move(e));
      }
      transaction.Commit();
      // Added only after the commit, so closed never names an office whose rows were restored by a
      // rollback. Entries already in the list are kept.
      closed.insert(closed.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
      return true;
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
      text = "unknown failure";
    }
    LogAccessException(kClass, "delSwjgData", text);
    return false;
  }

  // Lists the insured employees to choose from, by person or by item, taken from the registrations
  // and not from the pending tables. An unknown sbly gives an empty list and true, where getData
  // answers false. The filter zspmdm applies to the by-item list only.
  bool getCbzgData(std::string_view djxh, int32_t sbly, TOwningList<TJfgzsbEntity>& list, std::string& errMsg,
                   std::string_view zspmdm) override {
    errMsg.clear();
    list.clear();
    if (sbly != 0 && sbly != 1) return true;
    return Guarded("getCbzgData", errMsg, [&] {
      Ref<IDBObject> db = MainConnection();
      const std::string month = JfgzsbCurrentMonth();
      const std::string d(djxh);
      if (sbly == 0) {
        // The LEFT JOIN keeps an employee whose registration has no valid office; the office is
        // then without a value. Since the wage is part of DISTINCT, registrations with different
        // wages give separate lines.
        Ref<IDBRecordSet> rows =
            Query(*db,
                  "SELECT DISTINCT e.id AS id, e.djxh AS djxh, e.rydjxh AS rydjxh, c.swjgdm AS swjgdm, e.xm AS xm, "
                  "e.zjlx AS zjlx, e.zjhm AS zjhm, j.jfgz AS yjfgz FROM sb_ryxxb e JOIN sb_rycbjgxxb j ON "
                  "j.djxh = e.djxh AND j.rydjxh = e.rydjxh LEFT JOIN sb_dwcbjgxxb c ON c.djxh = e.djxh AND "
                  "c.sbjbjgdm = j.sbjbjgdm AND c.dwsbbm = j.dwsbbm AND c.yxbz = 'Y' WHERE e.djxh = ? AND EXISTS "
                  "(SELECT 1 FROM sb_rycbxmb m WHERE m.djxh = e.djxh AND m.rydjxh = j.rydjxh AND m.ksjfyf <= ? AND "
                  "m.tzjfyf >= ?)",
                  {d, month, month});
        TColumns col(*rows, {"id", "djxh", "rydjxh", "swjgdm", "xm", "zjlx", "zjhm", "yjfgz"});
        for (; !rows->Eof(); rows->Next()) {
          auto e = std::make_unique<TJfgzsbEntity>();
          ReadInsured(col, *e, month);
          e->sbly = 0;
          list.push_back(std::move(e));
        }
      } else {
        std::string sql =
            "SELECT DISTINCT e.id AS id, e.djxh AS djxh, e.rydjxh AS rydjxh, c.swjgdm AS swjgdm, e.xm AS xm, "
            "e.zjlx AS zjlx, e.zjhm AS zjhm, m.jfgz AS yjfgz, m.zsxmdm AS zsxmdm, m.zspmdm AS zspmdm FROM sb_ryxxb e "
            "JOIN sb_rycbxmb m ON m.djxh = e.djxh AND m.rydjxh = e.rydjxh AND m.ksjfyf <= ? AND m.tzjfyf >= ?";
        // The months, and the optional item code after them, belong to the join condition, which
        // stands before WHERE in the text. That is why the employer's value is added last.
        TDBValues values{month, month};
        if (!zspmdm.empty()) {
          sql += " AND m.zspmdm = ?";
          values.emplace_back(Text(zspmdm));
        }
        sql += " LEFT JOIN sb_dwcbjgxxb c ON c.djxh = e.djxh AND c.sbjbjgdm = m.sbjbjgdm AND c.dwsbbm = m.dwsbbm AND "
               "c.yxbz = 'Y' WHERE e.djxh = ?";
        values.emplace_back(d);
        Ref<IDBRecordSet> rows = Query(*db, sql, values);
        TColumns col(*rows, {"id", "djxh", "rydjxh", "swjgdm", "xm", "zjlx", "zjhm", "yjfgz"});
        TColumns codes(*rows, {"zsxmdm", "zspmdm"});
        for (; !rows->Eof(); rows->Next()) {
          auto e = std::make_unique<TJfgzsbxzEntity>();
          ReadInsured(col, *e, month);
          e->zsxmdm = codes[0].AsString();
          e->zspmdm = codes[1].AsString();
          e->sbly = 1;
          list.push_back(std::move(e));
        }
      }
      return true;
    });
  }

 private:
  // Throws instead of returning null, so a plain person row passed to a by-item operation ends the
  // whole operation, and the rows already handled are rolled back.
  static const TJfgzsbxzEntity& ByItem(const TJfgzsbEntity& row) {
    const auto* item = dynamic_cast<const TJfgzsbxzEntity*>(&row);
    if (!item) throw std::runtime_error("a row by insurance item was expected");
    return *item;
  }

  // Fills what both lists of getCbzgData share; the caller sets sbly. The id comes from the
  // employee table sb_ryxxb, not from a pending row, so it must not be used as a key for
  // updateData or delData. The new wage starts at 0 for the current month.
  static void ReadInsured(const TColumns& col, TJfgzsbEntity& e, const std::string& month) {
    e.id = col[0].AsInteger();
    e.djxh = col[1].AsString();
    e.rydjxh = col[2].AsString();
    e.swjgdm = col[3].AsString();
    e.xm = col[4].AsString();
    e.zjlx = col[5].AsString();
    e.zjhm = col[6].AsString();
    e.yjfgz = WageOf(col[7]);
    e.xjfgz = win::Currency();
    e.sxny = month;
  }

  static std::string OfficesSql() {
    // Offices appear in the order of their oldest pending row: with ids 3 and 7 at office B and 5
    // at office A, B comes first. Grouping makes each office appear once.
    return "SELECT swjgdm FROM sb_jfgzsbb WHERE djxh = ? AND sbtype = ? AND sbly = ? GROUP BY swjgdm "
           "ORDER BY min(id)";
  }
  static void OfficesOf(IDBObject& db, std::string_view djxh, int32_t sbtype, int32_t sbly,
                        std::vector<std::string>& offices) {
    Ref<IDBRecordSet> rows = Query(db, OfficesSql(), {Text(djxh), int64_t{sbtype}, int64_t{sbly}});
    TColumns col(*rows, {"swjgdm"});
    for (; !rows->Eof(); rows->Next()) offices.push_back(col[0].AsString());
  }
  // The same list as OfficesOf, but a refused query becomes false, which delSwjgData passes on as
  // its own result. Offices are appended, so the caller starts with an empty vector.
  static bool TryOfficesOf(IDBObject& db, std::string_view djxh, int32_t sbtype, int32_t sbly,
                           std::vector<std::string>& offices) {
    Ref<IDBRecordSet> rows;
    if (!db.OpenQuery(OfficesSql(), {Text(djxh), int64_t{sbtype}, int64_t{sbly}}, rows) || !rows) return false;
    TColumns col(*rows, {"swjgdm"});
    for (; !rows->Eof(); rows->Next()) offices.push_back(col[0].AsString());
    return true;
  }
};

// The interfaces listed in the class record below; one that the class gains has to be added here
// as well.
constexpr sorrel::TGUID kIids[] = {IJfgzsbDao::IID, baseservice::IBusinessObject::IID};

}  // namespace

// The header's extern declaration gives this constant external linkage, so the registration table
// can refer to it; a const at namespace level would otherwise be visible in this source only.
const sorrel::ServiceClass JfgzsbDaoServiceClass{
    "TJfgzsbDaoImpl", &baseservice::CreateBusinessObject<TJfgzsbDaoImpl>, kIids};

}  // namespace declservice
