// TRcsbDAO: the daily declarations' head rows with their extension rows (sb_rcsbkzxxb):
// lists, counts, the commit of a whole declaration, the resend, the declarations whose
// employee lines are still to be downloaded and the last declared period.
#include <stdexcept>
#include <string>
#include <vector>

#include "baseservice/businessobject.h"
#include "declservice/declaration.h"
#include "declservice/declimpl.h"
#include "declservice/getters.h"
#include "declservice/sbsbbasedao.h"

namespace declservice {
namespace {

using dao::Json;
using sorrel::Ref;

// WHERE 1=1 lets every condition be appended with " AND", whichever one comes first. BuildList
// puts the columns in place of %s.
constexpr const char* kList = "SELECT %s FROM sb_sbzb A INNER JOIN sb_rcsbkzxxb B on A.ID=B.zbid WHERE 1=1 ";
// The twelve markers are filled by position in CommitData, so a new column needs its marker and
// its value at the same place.
constexpr const char* kInsertExtension =
    "INSERT INTO sb_rcsbkzxxb(zbid,ybtfehj,xssr,zzzggzze,zgzrs,snapcjjyrs,jfzrs,yjfehj,sjly,sbms,ssqq,ssqz) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)";
// A resend changes only these four figures; the amounts due, the source and the period stay as
// first stored. zbid is bound last.
constexpr const char* kUpdateExtension =
    "UPDATE sb_rcsbkzxxb set xssr=?, zzzggzze=?,zgzrs=?,snapcjjyrs=? WHERE zbid=?";
// The join gives one row per matching detail line, and distinct folds the equal ones. A
// declaration whose lines have different periods still appears once for each period.
constexpr const char* kWithoutEmployees =
    " select distinct a.ID, a.sbdh, a.swjgdm, a.yzpzxh, b.ssqq, b.ssqz, c.ybtfehj from sb_sbzb a, sb_rcsbmxb b,  "
    "sb_rcsbkzxxb c  where a.sbzl = 1  and a.sbzt in (1, 5) and a.djxh = ? and a.ID = b.zbID and a.ID = c.zbid "
    "and b.sfyrymx = 1 and b.sfyxzrymx = 0 ";
// ID stands beside max(rowid) without grouping and relies on SQLite's rule that such a column
// comes from the row with the maximum. Without any declaration the inner select gives NULLs, the
// join finds nothing and the result is empty.
constexpr const char* kLastPeriod =
    "select ssqq, ssqz from (SELECT max(rowid), ID from sb_sbzb where sbzl in(1,3) and djxh=?) zb "
    "INNER JOIN sb_rcsbkzxxb kzb on kzb.zbid=zb.id";

// The list statement with the filter's conditions; false for a filter value that is not
// of its form (the offending text in refused).
bool BuildList(std::string_view filterText, std::string_view columns, std::string& sql, sorrel::TDBValues& values,
               std::string& refused) {
  const Json filter = dao::ParseObject(filterText);
  sql = std::string(kList);
  // The columns are spliced in as text, not bound, so they must be constants of this code, as both
  // callers pass.
  sql.replace(sql.find("%s"), 2, columns);
  const std::string sbzl = dao::TextOf(filter, "sbzl");
  std::vector<int64_t> kinds;
  if (!dao::ParseIntegerList(sbzl, kinds)) {
    refused = sbzl;
    return false;
  }
  // Values are bound by position, so each condition adds its markers and its values together.
  // Kinds 1 and 3 give one in(...) with two markers and two values; without kinds the condition is
  // left out.
  if (!kinds.empty()) {
    sql += " AND sbzl in(" + dao::Markers(kinds.size()) + ")";
    for (int64_t kind : kinds) values.emplace_back(kind);
  }
  const std::string sbjkzt = dao::TextOf(filter, "sbjkzt");
  // The filter's key is sbjkzt, but the column compared is sbzt.
  if (!sbjkzt.empty()) {
    int64_t state = 0;
    if (!dao::ParseStateCondition(sbjkzt, state)) {
      refused = sbjkzt;
      return false;
    }
    sql += " AND sbzt=?";
    values.emplace_back(state);
  }
  if (const std::string from = dao::TextOf(filter, "sbrqq"); !from.empty()) {
    sql += " AND date(sbsj)>=?";
    values.emplace_back(from);
  }
  // date() cuts off the time of day, so the end day counts in full: a declaration sent at 18:00 on
  // that day still matches.
  if (const std::string to = dao::TextOf(filter, "sbrqz"); !to.empty()) {
    sql += " AND date(sbsj)<=?";
    values.emplace_back(to);
  }
  // Added whatever the filter holds, so lists and counts stay within the current djxh.
  sql += " AND djxh=?";
  values.emplace_back(dao::CurrentDjxh());
  return true;
}

// The smallest period start and the largest period end of the details ("" without any).
void PeriodOf(IItems* lines, std::string& ssqq, std::string& ssqz) {
  // The dates are compared as text, which gives the right order only for a fixed-width form with
  // the year first. Lines from 2024-01-01 to 2024-01-31 and from 2024-02-01 to 2024-02-29 give
  // 2024-01-01 and 2024-02-29. Empty dates are passed over.
  ssqq.clear();
  ssqz.clear();
  if (!lines) return;
  for (int32_t i = 0; i < lines->GetCount(); ++i) {
    Ref<sorrel::IInterface> item;
    lines->Get(i, item);
    Ref<IRcsbMx> line = sorrel::QueryAs<IRcsbMx>(item);
    if (!line) throw std::runtime_error("明细对象无效：" + std::to_string(i));
    const std::string from = line->GetFkssqq();
    const std::string to = line->GetFkssqz();
    if (!from.empty() && (ssqq.empty() || from < ssqq)) ssqq = from;
    if (!to.empty() && (ssqz.empty() || to > ssqz)) ssqz = to;
  }
}

// After a rollback the head row no longer exists, so a line must not keep its key. This runs while
// a failure is already being reported; hence it skips foreign objects and swallows exceptions
// instead of replacing the first error.
void ResetHeadKeys(IItems* lines) noexcept {
  if (!lines) return;
  try {
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
      Ref<sorrel::IInterface> item;
      lines->Get(i, item);
      if (Ref<IRcsbMx> line = sorrel::QueryAs<IRcsbMx>(item)) line->SetZbID(-1);
    }
  } catch (...) {
  }
}

class TRcsbDAO final : public baseservice::TImplements<TSBSbBaseDAO, IRcsbDAO> {
 public:
  // The qualified name is needed: a plain GetErrorMsg() would call this override again without
  // end.
  std::string GetErrorMsg() override { return TSBSbBaseDAO::GetErrorMsg(); }
  void SetErrorMsg(std::string_view text) override { TSBSbBaseDAO::SetErrorMsg(text); }

  bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    // Set first, so that a failed query still leaves a valid empty array.
    list = "[]";
    return dao::Guarded(*this, "TRcsbDAO.GetData", [&] {
      std::string sql, refused;
      sorrel::TDBValues values;
      if (!BuildList(filter, "*", sql, values, refused)) {
        // The refused text goes to the log only; the caller gets the general query error.
        dao::LogException("TRcsbDAO.GetData", "过滤条件无效：" + refused);
        return Fail(dao::QueryFailed);
      }
      // The order makes the newest key come first and fixes what each page holds. The limit must
      // stay behind the conditions, because its values follow theirs.
      sql += " ORDER BY ID DESC ";
      sql += dao::PageLimit(pageNo, pageSize, values);
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> rows;
      if (!dao::Open(*db, sql, values, rows)) return Fail(dao::QueryFailed);
      Json out = Json::array();
      for (dao::TRow row(rows); !row.Eof(); row.Next()) {
        out.push_back({{"ID", row.Int("ID")},
                       {"yblsh", row.Text("yblsh")},
                       {"sbdh", row.Text("sbdh")},
                       {"yzpzxh", row.Text("yzpzxh")},
                       {"swjgdm", row.Text("swjgdm")},
                       {"ybtfehj", row.Amount("ybtfehj").ToDouble()},
                       {"xssr", row.Amount("xssr").ToDouble()},
                       {"zzzggzze", row.Amount("zzzggzze").ToDouble()},
                       {"zgzrs", row.Int("zgzrs")},
                       {"snapcjjyrs", row.Int("snapcjjyrs")},
                       {"sbzt", row.Int("sbzt")},
                       {"sbjgxxxx", row.Text("sbjgxxxx")},
                       {"jkzt", row.Int("jkzt")},
                       {"jkjgxxxx", row.Text("jkjgxxxx")},
                       {"sbsj", row.DateTime("sbsj")},
                       {"sbjgcode", row.Text("sbjgcode")},
                       {"jfzrs", row.Int("jfzrs")},
                       {"yjfehj", row.Amount("yjfehj").ToDouble()},
                       {"sjly", row.Text("sjly")},
                       {"sbms", row.Int("sbms")}});
      }
      list = dao::Dump(out);
      return true;
    });
  }

  // Uses the same BuildList as GetData, so the count fits the pages for the same filter. A 0 can
  // also mean that the filter was refused or the query failed.
  int32_t GetCount(std::string_view filter) override {
    int32_t count = 0;
    try {
      std::string sql, refused;
      sorrel::TDBValues values;
      if (!BuildList(filter, "count(*) as zs", sql, values, refused)) {
        dao::LogException("TRcsbDAO.GetCount", "过滤条件无效：" + refused);
        Fail(dao::QueryFailed);
        return 0;
      }
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> rows;
      if (!dao::Open(*db, sql, values, rows)) {
        Fail(dao::QueryFailed);
        return 0;
      }
      dao::TRow row(rows);
      if (!row.Eof()) count = row.Int("zs");
    } catch (const std::exception& e) {
      dao::LogException("TRcsbDAO.GetCount", e.what());
      return 0;
    } catch (...) {
      dao::LogException("TRcsbDAO.GetCount", "unknown failure");
      return 0;
    }
    return count;
  }

  bool CommitData(std::string& record) override {
    dao::TTrace trace("TRcsbDAO.CommitData");
    // These three live outside the lambda because the cleanup after Guarded needs them, also when
    // the lambda was left by an exception.
    Ref<sorrel::IDBObject> db;
    Ref<IItems> lines;
    bool began = false;
    const bool ok = dao::Guarded(*this, "TRcsbDAO.CommitData", [&] {
      Json r = dao::ParseObject(record);
      // The detail list is the one lent under the record's number; a number that is not
      // lent now is refused before anything is written.
      const int64_t number = dao::IntOf(r, "mxlb");
      if (!FindLentItems(number, lines)) throw std::runtime_error("明细列表未出借：" + std::to_string(number));
      std::string ssqq, ssqz;
      // The period is worked out before the transaction starts, so a line of the wrong type is
      // refused with nothing to roll back.
      PeriodOf(lines.get(), ssqq, ssqz);
      db = dao::Connection();
      if (!db->BeginTrans()) return Fail(dao::ExecFailed);
      // True only while a transaction is open and its commit has not been tried; the cleanup at
      // the end depends on it.
      began = true;
      int64_t key = -1;
      // The head row comes first, since the extension row and the lines need its key. Neither
      // InsertRecord nor the line DAO is handed db, so the transaction covers their writes only if
      // they work on this same connection.
      if (!InsertRecord(r, key)) return false;
      if (!db->ExecSQL(kInsertExtension,
                       {key, dao::Amount(dao::FloatOf(r, "ybtfehj")), dao::Amount(dao::FloatOf(r, "xssr")),
                        dao::Amount(dao::FloatOf(r, "zzzggzze")), dao::IntOf(r, "zgzrs"), dao::IntOf(r, "snapcjjyrs"),
                        dao::IntOf(r, "jfzrs"), dao::Amount(dao::FloatOf(r, "yjfehj")), dao::TextOf(r, "sjly"),
                        dao::IntOf(r, "sbms"), ssqq, ssqz}))
        return Fail(dao::ExecFailed);
      r["ID"] = key;
      Ref<IRcsbmxDAO> mx;
      GetRcsbmxDAO(mx);
      // The lines take a 32-bit key, so the head's key must fit into one. The line DAO is a
      // separate object, so its error text is copied to this one.
      if (!mx->CommitData(lines.get(), static_cast<int32_t>(key))) return Fail(mx->GetErrorMsg());
      // Cleared before the commit, because a failed commit does its own rollback and reset here
      // and the cleanup below must not repeat them.
      began = false;
      if (!db->Commit()) {
        db->Rollback();
        ResetHeadKeys(lines.get());
        return Fail(dao::ExecFailed);
      }
      // The caller's record gets the new ID only after the commit; on failure its text stays as it
      // was passed in.
      record = dao::Dump(r);
      return true;
    });
    // Covers the early false returns after BeginTrans as well as exceptions.
    if (!ok && began && db) {
      db->Rollback();
      ResetHeadKeys(lines.get());
    }
    return ok;
  }

  bool UpdateReSend(std::string& record) override {
    dao::TTrace trace("TRcsbDAO.UpdateReSend");
    Ref<sorrel::IDBObject> db;
    bool began = false;
    const bool ok = dao::Guarded(*this, "TRcsbDAO.UpdateReSend", [&] {
      Json r = dao::ParseObject(record);
      db = dao::Connection();
      if (!db->BeginTrans()) return Fail(dao::ExecFailed);
      began = true;
      // The head and the extension row change in one transaction, so a resend is stored in both or
      // in neither. The record must carry the ID of the stored head row, which selects the
      // extension row below.
      if (!ReSendRecord(r)) return false;
      if (!db->ExecSQL(kUpdateExtension, {dao::Amount(dao::FloatOf(r, "xssr")), dao::Amount(dao::FloatOf(r, "zzzggzze")),
                                          dao::IntOf(r, "zgzrs"), dao::IntOf(r, "snapcjjyrs"), dao::IntOf(r, "ID")}))
        return Fail(dao::ExecFailed);
      // Same rule as in CommitData: a failed commit rolls back here, and the line after Guarded
      // handles the earlier failures.
      began = false;
      if (!db->Commit()) {
        db->Rollback();
        return Fail(dao::ExecFailed);
      }
      record = dao::Dump(r);  // state 0 only once it is stored
      return true;
    });
    if (!ok && began && db) db->Rollback();
    return ok;
  }

  // These overrides connect the interface to the base class, whose methods would not implement
  // IRcsbDAO's by themselves. The qualified calls keep each from calling itself.
  bool UpdateJkzt(std::string_view yzpzxh, int32_t jkzt) override { return TSBSbBaseDAO::UpdateJkzt(yzpzxh, jkzt); }
  bool UpdateSbjg(std::string_view record) override { return TSBSbBaseDAO::UpdateSbjg(record); }
  bool SbReset(std::string& record) override { return TSBSbBaseDAO::SbReset(record); }
  bool GetAllWjkjl(std::string& list, int32_t sbzl) override { return TSBSbBaseDAO::GetAllWjkjl(list, sbzl); }
  bool GetAllSbdfkjl(std::string& list, int32_t sbzl) override { return TSBSbBaseDAO::GetAllSbdfkjl(list, sbzl); }

  // Unlike in GetData, list is written only on success, so after a false answer it still holds
  // what the caller passed.
  bool GetWxzrymxData(std::string& list) override {
    return dao::Guarded(*this, "TRcsbDAO.GetWxzrymxData", [&] {
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> rows;
      if (!dao::Open(*db, kWithoutEmployees, {dao::CurrentDjxh()}, rows)) return Fail(dao::QueryFailed);
      Json out = Json::array();
      for (dao::TRow row(rows); !row.Eof(); row.Next())
        out.push_back({{"ID", row.Int("ID")},
                       {"sbdh", row.Text("sbdh")},
                       {"swjgdm", row.Text("swjgdm")},
                       {"yzpzxh", row.Text("yzpzxh")},
                       {"ssqq", row.Text("ssqq")},
                       {"ssqz", row.Text("ssqz")},
                       {"ybtfehj", row.Amount("ybtfehj").ToDouble()}});
      list = dao::Dump(out);
      return true;
    });
  }

  // Exceptions reach the caller (the managers catch them).
  bool GetLastSsq(std::string& period) override {
    Ref<sorrel::IDBObject> db = dao::Connection();
    Ref<sorrel::IDBRecordSet> rows;
    if (!dao::Open(*db, kLastPeriod, {dao::CurrentDjxh()}, rows)) return Fail(dao::QueryFailed);
    dao::TRow row(rows);
    // False has two meanings: a failed query sets an error text, while having no declaration yet
    // returns false without setting one. period is unchanged in both cases.
    if (row.Eof()) return false;
    period = dao::Dump(Json{{"ssqq", row.Text("ssqq")}, {"ssqz", row.Text("ssqz")}});
    return true;
  }
};

constexpr sorrel::TGUID kIids[] = {IRcsbDAO::IID, baseservice::IBusinessObject::IID};

}  // namespace

// The only way for other source files to create the class, which is local to this one.
const sorrel::ServiceClass RcsbDAOServiceClass{"TRcsbDAO", &baseservice::CreateBusinessObject<TRcsbDAO>, kIids};

}  // namespace declservice
