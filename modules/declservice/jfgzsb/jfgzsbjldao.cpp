// The wage-declaration records on the main connection, asked for each call. Every value is
// bound and every statement checked: a refused one rolls the operation's transaction back
// and answers false with the engine's text. Wages are stored as numbers of two decimals and
// read back as currency values.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/businessobject.h"
#include "declservice/daohelpers.h"
#include "declservice/jfgzsbjldao.h"
#include "declservice/jfgzsbjldaoimpl.h"
#include "declservice/jfgzsbjlresult.h"
#include "declservice/sbbase.h"
#include "sorrel/interfaces.h"

namespace declservice {

namespace {

using dao::MainConnection;
using dao::Query;
using dao::TColumns;
using dao::TTrace;
using dao::TTransaction;
using sorrel::IDBField;
using sorrel::IDBObject;
using sorrel::IDBRecordSet;
using sorrel::Ref;
using sorrel::TDBValue;
using sorrel::TDBValues;

// Turns a refused statement into an exception carrying the connection's error text, so a run of
// statements needs no check after each one: the throw skips the rest, including the Commit, and
// ends in Guarded.
void Exec(IDBObject& db, std::string_view sql, const TDBValues& values) {
  if (!db.ExecSQL(sql, values)) throw std::runtime_error(db.LastError());
}

std::string Text(std::string_view v) { return std::string(v); }

// Reads the wage through its text form; text that does not parse gives a default-constructed
// Currency instead of failing the whole row.
win::Currency WageOf(IDBField& field) {
  const std::optional<win::Currency> value = win::Currency::Parse(field.AsString());
  return value ? *value : win::Currency();
}

// "%" + the value with "\", "%" and "_" escaped + "%", for LIKE ? ESCAPE '\'.
std::string Containing(std::string_view value) {
  std::string out = "%";
  for (char c : value) {
    // Without the escape, a typed % or _ would act as a wildcard. "5_a" becomes "%5\_a%", which
    // finds only values holding those three characters in a row.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// Must be called last, since LIMIT ends the statement and its two values have to follow those
// already bound. Page -1 means no paging; pages count from 1, and 0 or another negative page reads
// the first one. Page 3 of size 20 gives LIMIT 20 OFFSET 40.
void AddPaging(std::string& sql, TDBValues& values, int32_t page, int32_t pageSize) {
  if (page == -1) return;
  sql += " LIMIT ? OFFSET ?";
  values.emplace_back(int64_t{pageSize});
  // The braces widen the page to 64 bits before the multiplication, so a large page times a large
  // size does not overflow a 32-bit int.
  values.emplace_back(int64_t{page > 1 ? page - 1 : 0} * pageSize);
}

// Runs body; an exception (its transaction rolled back on the way out) is logged under the
// class and operation, and prefix + its text becomes errMsg.
template <class Body>
bool Guarded(const char* className, std::string_view operation, std::string& errMsg, std::string_view prefix,
             Body body) noexcept {
  std::string text;
  try {
    // A body that returns false by itself passes straight through: nothing is logged, and the
    // errMsg it set stays without the prefix.
    return body();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    // The function is noexcept, so an exception of another type must be caught here as well, or
    // the program would terminate.
    text = "unknown failure";
  }
  LogAccessException(className, operation, text);
  errMsg = std::string(prefix) + text;
  return false;
}

// ---- Records ----
constexpr const char* kRecordClass = "TJfgzsbjlDaoImpl";
// Picks the pending rows of sb_jfgzsbb that one declaration takes over. The values must be bound
// in this order: djxh, swjgdm, sbtype, sbly.
constexpr const char* kPendingOf = "djxh = ? AND swjgdm = ? AND sbtype = ? AND sbly = ?";

// Keeps the declaration records: getData lists them, addData turns pending wages into a new
// record, and updateData writes one record back. No state is held between calls, as each takes its
// own connection.
class TJfgzsbjlDaoImpl final : public baseservice::TImplements<baseservice::TBusinessObject, IJfgzsbjlDao> {
 public:
  bool getData(std::string_view djxh, std::vector<TJfgzsbjlEntity>& list, std::string& errMsg, int32_t page,
               int32_t pageSize, int32_t zt, std::string_view sbrqFrom, std::string_view sbrqTo) override {
    errMsg.clear();
    list.clear();
    return Guarded(kRecordClass, "getData", errMsg, "数据库查询失败：", [&] {
      Ref<IDBObject> db = MainConnection();
      std::string sql =
          "SELECT id, yblsh, djxh, swjgdm, zgzs, sbrq, sbtype, sbly, zt, fkjg FROM sb_jfgzsbjlb WHERE djxh = ?";
      TDBValues values{Text(djxh)};
      // -1 stands for any state, so 0 can still be asked for as a real one.
      if (zt != -1) {
        sql += " AND zt = ?";
        values.emplace_back(int64_t{zt});
      }
      // The date range applies only when both bounds are given; a single bound is ignored.
      if (!sbrqFrom.empty() && !sbrqTo.empty()) {
        // Only the first ten characters are compared, as text, so a stored "2024-01-31 15:20:00"
        // still falls within an upper bound of "2024-01-31". The bounds must have the same
        // year-month-day form for text order to match date order.
        sql += " AND substr(sbrq, 1, 10) >= ? AND substr(sbrq, 1, 10) <= ?";
        values.emplace_back(Text(sbrqFrom));
        values.emplace_back(Text(sbrqTo));
      }
      // Newest first; with the unique order of id, LIMIT and OFFSET cut pages that do not overlap
      // as long as the table is unchanged.
      sql += " ORDER BY id DESC";
      AddPaging(sql, values, page, pageSize);
      Ref<IDBRecordSet> rows = Query(*db, sql, values);
      // The numbers used with col below are positions in this list, so the names and the
      // assignments have to change together.
      TColumns col(*rows, {"id", "yblsh", "djxh", "swjgdm", "zgzs", "sbrq", "sbtype", "sbly", "zt", "fkjg"});
      for (; !rows->Eof(); rows->Next()) {
        TJfgzsbjlEntity e;
        e.id = col[0].AsInteger();
        e.yblsh = col[1].AsString();
        e.djxh = col[2].AsString();
        e.swjgdm = col[3].AsString();
        e.zgzs = col[4].AsInteger();
        e.sbrq = col[5].AsString();
        e.sbtype = col[6].AsInteger();
        e.sbly = col[7].AsInteger();
        e.zt = col[8].AsInteger();
        e.fkjg = col[9].AsString();
        list.push_back(std::move(e));
      }
      return true;
    });
  }

  // Moves the pending wages of one djxh, swjgdm, sbtype and sbly into a new record with zt 1: the
  // record first, then its employees, then their items, and finally the pending rows are deleted.
  // All of it is one transaction, so a failure leaves the pending rows in place. The djxh argument
  // is used, not record.djxh, and zgzs is stored as given, not counted from the rows.
  bool addData(std::string_view djxh, const TJfgzsbjlEntity& record, std::string& errMsg) override {
    errMsg.clear();
    TTrace trace("TJfgzsbjlDaoImpl.addData");
    return Guarded(kRecordClass, "addData", errMsg, "", [&] {
      Ref<IDBObject> db = MainConnection();
      // Declared after db, so it is destroyed first and can still roll back on a connection that
      // is held.
      TTransaction transaction(*db);
      Exec(*db,
           "INSERT INTO sb_jfgzsbjlb (yblsh, djxh, swjgdm, zgzs, sbrq, sbtype, sbly, zt) VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
           {record.yblsh, Text(djxh), record.swjgdm, int64_t{record.zgzs}, record.sbrq, int64_t{record.sbtype},
            int64_t{record.sbly}});
      // Has to be read before the next INSERT, which would replace it with its own key.
      const int64_t id = db->LastInsertId();
      if (id <= 0) throw std::runtime_error("the new record has no key");
      const TDBValues pending{Text(djxh), record.swjgdm, int64_t{record.sbtype}, int64_t{record.sbly}};
      // The record's key comes first, then the four pending values. Both copy statements below use
      // this order: their first placeholder, in the select list or in the join, stands before
      // those of the WHERE.
      TDBValues values{id};
      values.insert(values.end(), pending.begin(), pending.end());
      Exec(*db,
           std::string("INSERT INTO sb_jfgzsbjlmxb (zbID, rydjxh, xm, zjlx, zjhm, yjfgz, xjfgz, sxny) "
                       "SELECT ?, rydjxh, xm, zjlx, zjhm, yjfgz, xjfgz, sxny FROM sb_jfgzsbb WHERE ") +
               kPendingOf + " ORDER BY id",
           values);
      // The employee rows just copied have new ids, so each pending item finds its new parent
      // through rydjxh within the new record. This has to run after the employees are copied and
      // before the pending rows are deleted. The condition is kPendingOf written out with the
      // alias a, in the same order.
      Exec(*db,
           std::string("INSERT INTO sb_jfgzsbjlmxxzb (zbID, cbxzId, zsxmdm, zspmdm, zszmdm, yjfgz, xjfgz, sxny) "
                       "SELECT m.id, b.cbxzId, b.zsxmdm, b.zspmdm, b.zszmdm, b.yjfgz, b.xjfgz, b.sxny "
                       "FROM sb_jfgzsbb a JOIN sb_jfgzsbxzb b ON b.zbID = a.id "
                       "JOIN sb_jfgzsbjlmxb m ON m.zbID = ? AND m.rydjxh = a.rydjxh WHERE a.") +
               "djxh = ? AND a.swjgdm = ? AND a.sbtype = ? AND a.sbly = ? ORDER BY a.id, b.rowid",
           values);
      // The items go before their parents, because the subquery finds them through the sb_jfgzsbb
      // rows that the next statement deletes.
      Exec(*db, std::string("DELETE FROM sb_jfgzsbxzb WHERE zbID IN (SELECT id FROM sb_jfgzsbb WHERE ") + kPendingOf +
                    ")",
           pending);
      Exec(*db, std::string("DELETE FROM sb_jfgzsbb WHERE ") + kPendingOf, pending);
      transaction.Commit();
      return true;
    });
  }

  // Looks the record up by id and writes through the record set: an existing row is edited,
  // otherwise a new one is appended. Nothing reaches the table until Post.
  bool updateData(std::string_view djxh, const TJfgzsbjlEntity& record, std::string& errMsg) override {
    errMsg.clear();
    return Guarded(kRecordClass, "updateData", errMsg, "", [&] {
      Ref<IDBObject> db = MainConnection();
      Ref<IDBRecordSet> rows;
      if (!db->OpenQuery("SELECT id, yblsh, djxh, swjgdm, zgzs, sbrq, sbtype, sbly, zt, fkjg FROM sb_jfgzsbjlb "
                         "WHERE id = ?",
                         {int64_t{record.id}}, rows) ||
          !rows) {
        // A refused query is reported directly and returns false, so Guarded does not log it; the
        // later failures throw and are logged.
        errMsg = db->LastError();
        return false;
      }
      Ref<sorrel::IDBFields> fields;
      rows->Fields(fields);
      // A missing column becomes an error naming it, in place of a call through an empty
      // reference.
      auto field = [&](const char* name) {
        Ref<IDBField> f;
        fields->FieldByName(name, f);
        if (!f) throw std::runtime_error(std::string("no field ") + name);
        return f;
      };
      if (rows->HasRecord())
        rows->Edit();
      else
        rows->Append();
      field("yblsh")->SetAsString(record.yblsh);
      field("djxh")->SetAsString(djxh);
      field("swjgdm")->SetAsString(record.swjgdm);
      field("zgzs")->SetAsInteger(record.zgzs);
      field("sbrq")->SetAsString(record.sbrq);
      field("sbtype")->SetAsInteger(record.sbtype);
      field("sbly")->SetAsInteger(record.sbly);
      field("zt")->SetAsInteger(record.zt);
      field("fkjg")->SetAsString(record.fkjg);
      if (!rows->Post()) throw std::runtime_error(db->LastError());
      return true;
    });
  }
};

// ---- Employees of a record and their results ----
constexpr const char* kDetailClass = "TJfgzsbjlmxDaoImpl";

// Adds the optional filters, each with its value at once so that placeholders and values stay in
// step. The SQL passed in must already have a WHERE and must name the employee table a. xm and
// zjhm match any part, zjlx must match exactly; an empty text or a zt of -1 adds nothing.
void AddConditions(std::string& sql, TDBValues& values, std::string_view xm, std::string_view zjlx,
                   std::string_view zjhm, int32_t zt) {
  if (!xm.empty()) {
    sql += " AND a.xm LIKE ? ESCAPE '\\'";
    values.emplace_back(Containing(xm));
  }
  if (!zjlx.empty()) {
    sql += " AND a.zjlx = ?";
    values.emplace_back(Text(zjlx));
  }
  if (!zjhm.empty()) {
    sql += " AND a.zjhm LIKE ? ESCAPE '\\'";
    values.emplace_back(Text(Containing(zjhm)));
  }
  if (zt != -1) {
    sql += " AND a.zt = ?";
    values.emplace_back(int64_t{zt});
  }
}

// The query must name its count n.
int32_t CountOf(IDBObject& db, const std::string& sql, const TDBValues& values) {
  Ref<IDBRecordSet> rows = Query(db, sql, values);
  TColumns col(*rows, {"n"});
  return rows->Eof() ? 0 : col[0].AsInteger();
}

// Reads and updates the employees of a record. Where sbly is 0 the figures come from the employee
// rows; where it is 1 they come from the item rows below them, taken together by zsxmdm and
// zspmdm.
class TJfgzsbjlmxDaoImpl final : public baseservice::TImplements<baseservice::TBusinessObject, IJfgzsbjlmxDao> {
 public:
  bool getData(int32_t zbID, int32_t sbly, TOwningList<TJfgzsbjlmxEntity>& list, std::string& errMsg, int32_t page,
               int32_t pageSize, std::string_view xm, std::string_view zjlx, std::string_view zjhm,
               int32_t zt) override {
    errMsg.clear();
    list.clear();
    // Another sbly is refused before any query, with the list and errMsg both left empty.
    if (sbly != 0 && sbly != 1) return false;
    return Guarded(kDetailClass, "getData", errMsg, "", [&] {
      Ref<IDBObject> db = MainConnection();
      TDBValues values{int64_t{zbID}};
      std::string sql;
      if (sbly == 0) {
        sql = "SELECT a.zbID AS zbID, a.rydjxh AS rydjxh, a.xm AS xm, a.zjlx AS zjlx, a.zjhm AS zjhm, a.yjfgz AS yjfgz, "
              "a.xjfgz AS xjfgz, a.sxny AS sxny, a.zt AS zt, a.fkjg AS fkjg FROM sb_jfgzsbjlmxb a WHERE a.zbID = ?";
        AddConditions(sql, values, xm, zjlx, zjhm, zt);
        sql += " ORDER BY a.id DESC";
      } else {
        // Gives one row for each employee and pair of zsxmdm and zspmdm, so items that differ only
        // in other codes are merged and the largest value of each column is shown. Two such items
        // with yjfgz 5000.00 and 5200.00 give one row with 5200.00. Each column is maximised by
        // itself, so a row can combine values of different items.
        sql = "SELECT a.zbID AS zbID, a.rydjxh AS rydjxh, a.xm AS xm, a.zjlx AS zjlx, a.zjhm AS zjhm, "
              "b.zsxmdm AS zsxmdm, b.zspmdm AS zspmdm, round(max(b.yjfgz), 2) AS yjfgz, "
              "round(max(b.xjfgz), 2) AS xjfgz, max(b.sxny) AS sxny, max(b.zt) AS zt, max(b.fkjg) AS fkjg "
              "FROM sb_jfgzsbjlmxb a JOIN sb_jfgzsbjlmxxzb b ON b.zbID = a.id WHERE a.zbID = ?";
        AddConditions(sql, values, xm, zjlx, zjhm, zt);
        sql += " GROUP BY a.zbID, a.rydjxh, a.xm, a.zjlx, a.zjhm, b.zsxmdm, b.zspmdm";
      }
      AddPaging(sql, values, page, pageSize);
      Ref<IDBRecordSet> rows = Query(*db, sql, values);
      TColumns col(*rows, {"zbID", "rydjxh", "xm", "zjlx", "zjhm", "yjfgz", "xjfgz", "sxny", "zt", "fkjg"});
      // The two code columns exist only in the grouped query, so they are looked up only when that
      // one ran.
      std::optional<TColumns> codes;
      if (sbly == 1) codes.emplace(*rows, std::initializer_list<const char*>{"zsxmdm", "zspmdm"});
      for (; !rows->Eof(); rows->Next()) {
        std::unique_ptr<TJfgzsbjlmxEntity> e;
        if (sbly == 1) {
          auto item = std::make_unique<TJfgzsbjlmxxzEntity>();
          // The codes are set while the pointer still has the derived type; after the move into e
          // only the base members can be reached. The shared columns are then filled once for both
          // kinds.
          item->zsxmdm = (*codes)[0].AsString();
          item->zspmdm = (*codes)[1].AsString();
          e = std::move(item);
        } else {
          e = std::make_unique<TJfgzsbjlmxEntity>();
        }
        e->zbID = col[0].AsInteger();
        e->rydjxh = col[1].AsString();
        e->xm = col[2].AsString();
        e->zjlx = col[3].AsString();
        e->zjhm = col[4].AsString();
        e->yjfgz = WageOf(col[5]);
        e->xjfgz = WageOf(col[6]);
        e->sxny = col[7].AsString();
        e->zt = col[8].AsInteger();
        e->fkjg = col[9].AsString();
        list.push_back(std::move(e));
      }
      return true;
    });
  }

  // Counts employees when sbly is 0, otherwise distinct combinations of employee, zsxmdm and
  // zspmdm. zt 1 counts as succeeded, 3 as partly and 2 as failed; a row with another zt or none
  // appears in total only.
  bool getStatisticalData(int32_t zbID, int32_t sbly, int32_t& total, int32_t& succeeded, int32_t& partly,
                          int32_t& failed, std::string& errMsg) override {
    errMsg.clear();
    total = succeeded = partly = failed = 0;
    return Guarded(kDetailClass, "getStatisticalData", errMsg, "", [&] {
      Ref<IDBObject> db = MainConnection();
      const TDBValues id{int64_t{zbID}};
      if (sbly == 0) {
        const std::string base = "SELECT count(*) AS n FROM sb_jfgzsbjlmxb WHERE zbID = ?";
        total = CountOf(*db, base, id);
        succeeded = CountOf(*db, base + " AND zt = 1", id);
        partly = CountOf(*db, base + " AND zt = 3", id);
        failed = CountOf(*db, base + " AND zt = 2", id);
      } else {
        // The condition goes inside the subquery, so it filters the items before DISTINCT merges
        // them; the closing bracket is added after it.
        auto distinct = [&](const char* condition) {
          return CountOf(*db,
                         std::string("SELECT count(*) AS n FROM (SELECT DISTINCT a.rydjxh, b.zsxmdm, b.zspmdm "
                                     "FROM sb_jfgzsbjlmxb a JOIN sb_jfgzsbjlmxxzb b ON b.zbID = a.id "
                                     "WHERE a.zbID = ?") +
                             condition + ")",
                         id);
        };
        total = distinct("");
        succeeded = distinct(" AND b.zt = 1");
        partly = distinct(" AND b.zt = 3");
        failed = distinct(" AND b.zt = 2");
      }
      return true;
    });
  }

  // Applies a result document to a record from the bottom up: each item's cljg and sbyy are
  // stored, the employee's state follows from its items, and the record's state from its
  // employees. One transaction covers all three levels, so they cannot disagree after a failure.
  // The document is read before the connection is taken, so an unreadable one changes nothing.
  bool addOrUpdateData(int32_t zbID, std::string_view document, std::string& errMsg) override {
    errMsg.clear();
    return Guarded(kDetailClass, "addOrUpdateData", errMsg, "", [&] {
      const TWageResult result = ReadWageResult(document);
      if (!result.hasList) {
        errMsg = "反馈结果中没有sbfYgsbjgCxList";
        return false;
      }
      Ref<IDBObject> db = MainConnection();
      TTransaction transaction(*db);
      const int64_t record = zbID;
      int succeededEmployees = 0;
      bool unmatched = false;
      for (const TWageResultEmployee& employee : result.employees) {
        Ref<IDBRecordSet> rows =
            Query(*db, "SELECT id FROM sb_jfgzsbjlmxb WHERE zbID = ? AND rydjxh = ? ORDER BY id LIMIT 1",
                  {record, employee.ygdjxh});
        if (rows->Eof()) {
          // An employee the record does not hold is skipped, not treated as an error, but it keeps
          // the record from reaching state 4.
          unmatched = true;
          continue;
        }
        // An employee without items in the result keeps the state it already had, and still counts
        // below as not succeeded unless that is 1.
        if (!employee.hasItems) continue;
        TColumns col(*rows, {"id"});
        const int64_t row = col[0].AsInteger();
        size_t ok = 0;
        // The set keeps a reason shared by several items from being repeated, and puts the reasons
        // in text order.
        std::set<std::string> reasons;
        for (const TWageResultItem& item : employee.items) {
          Exec(*db, "UPDATE sb_jfgzsbjlmxxzb SET zt = ?, fkjg = ? WHERE zbID = ? AND cbxzId = ?",
               {item.cljg, item.sbyy, row, item.cbxzId});
          if (item.cljg == 1) ++ok;
          if (!item.sbyy.empty()) reasons.insert(item.sbyy);
        }
        // 1 means all items succeeded, 2 none and 3 some: cljg values of 1, 1 and 2 make ok 2 of
        // 3, hence 3. The test for none comes first, so an empty item list gives 2 and not 1,
        // although 0 also equals its size.
        int64_t state = 3;
        if (ok == 0) {
          state = 2;
        } else if (ok == employee.items.size()) {
          state = 1;
          ++succeededEmployees;
        }
        std::string fkjg;
        for (const std::string& reason : reasons) fkjg += reason + "\r\n";
        Exec(*db, "UPDATE sb_jfgzsbjlmxb SET zt = ?, fkjg = ? WHERE zbID = ? AND rydjxh = ?",
             {state, fkjg, record, employee.ygdjxh});
      }
      // All succeeded only when every declared employee fully succeeded and the result named
      // no employee the record does not hold.
      const int32_t notSucceeded =
          CountOf(*db, "SELECT count(*) AS n FROM sb_jfgzsbjlmxb WHERE zbID = ? AND (zt IS NULL OR zt <> 1)", {record});
      // 6 when this result brought no fully succeeded employee, 4 when all succeeded, otherwise 5.
      // With ten employees of whom nine have zt 1 after a result that fully succeeded for some,
      // notSucceeded is 1 and the record gets 5.
      int64_t recordState = 5;
      if (succeededEmployees == 0)
        recordState = 6;
      else if (notSucceeded == 0 && !unmatched)
        recordState = 4;
      // Any earlier text in the record's fkjg is cleared; the reasons are kept with the employees
      // and items.
      Exec(*db, "UPDATE sb_jfgzsbjlb SET zt = ?, fkjg = '' WHERE id = ?", {recordState, record});
      transaction.Commit();
      return true;
    });
  }
};

constexpr sorrel::TGUID kRecordIids[] = {IJfgzsbjlDao::IID, baseservice::IBusinessObject::IID};
constexpr sorrel::TGUID kDetailIids[] = {IJfgzsbjlmxDao::IID, baseservice::IBusinessObject::IID};

}  // namespace

// A const object at namespace scope is local to its source file unless an earlier declaration
// makes it extern, so registration code elsewhere depends on such a declaration.
const sorrel::ServiceClass JfgzsbjlDaoServiceClass{
    "TJfgzsbjlDaoImpl", &baseservice::CreateBusinessObject<TJfgzsbjlDaoImpl>, kRecordIids};
const sorrel::ServiceClass JfgzsbjlmxDaoServiceClass{
    "TJfgzsbjlmxDaoImpl", &baseservice::CreateBusinessObject<TJfgzsbjlmxDaoImpl>, kDetailIids};

}  // namespace declservice
