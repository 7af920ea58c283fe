// TRcsbRyxxDAO: the per-person lines of the daily declarations' assessment lines
// (sb_rcsbryjfmxb): their commit and their list over the lines and heads.
#include <stdexcept>
#include <string>
#include <vector>

#include "baseservice/businessobject.h"
#include "declservice/daosupport.h"
#include "declservice/declaration.h"
#include "declservice/declimpl.h"
#include "declservice/getters.h"

namespace declservice {
namespace {

using dao::Json;
using sorrel::Ref;

// Stores the persons of an assessment line and lists or counts them under a JSON filter. GetData
// and GetCount both build their statement through BuildList, so the same filter gives a list and a
// count that agree; only the selected columns and the page differ. CommitData inserts the persons
// and then has IRcsbmxDAO flag their line, all in one transaction. Filter values are bound as
// parameters and never written into the SQL text, so the order in which they are collected must
// follow the order of the markers.
constexpr const char* kInsert =
    "INSERT INTO sb_rcsbryjfmxb(zbID,dwhdid,rydjxh,xm,grsbbm,zjlx,zjhm,jfjs,fl,yjfe,zzgz)VALUES(?,?,?,?,?,?,?,?,?,?,?)";
// The innermost query joins persons to lines on zbID and dwhdid together, because one head can
// have several lines. The %s takes the column list, and the open WHERE 1=1 lets each later
// condition start with AND.
constexpr const char* kListHead =
    "SELECT %s FROM ( SELECT sbmxryb.*, sbzb.swjgdm FROM ( SELECT sbryb.*, sbmxb.sbjbjgdm, sbmxb.dwsbbm, "
    "sbmxb.zsxmdm, sbmxb.zspmdm, sbmxb.zszmdm, sbmxb.ssqq, sbmxb.ssqz, sbmxb.jhsx, sbmxb.sjly, sbmxb.sblsh FROM "
    "sb_rcsbryjfmxb sbryb INNER JOIN sb_rcsbmxb sbmxb ON sbryb.zbID = sbmxb.zbID AND sbryb.dwhdid = sbmxb.dwhdid "
    "WHERE 1=1 ";
// Closes the person and line query and joins the heads, so conditions added before this piece can
// name sbryb and sbmxb, and those added after it only sbmxryb and sbzb.
constexpr const char* kListMiddle =
    ") sbmxryb INNER JOIN (SELECT * FROM sb_sbzb A INNER JOIN sb_rcsbkzxxb B on A.ID=B.zbid) sbzb ON "
    "sbmxryb.zbID = sbzb.ID WHERE 1=1 ";
constexpr const char* kListTail = ") ";

// Cuts blanks at both ends, and text of blanks alone becomes empty, which BuildList takes as no
// condition. For "  12 " first is 2 and last is 3, so substr(2, 2) gives "12".
std::string TrimmedText(const Json& filter, std::string_view key) {
  std::string text = dao::TextOf(filter, key);
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The list statement; false for a state list that is not integers (refused holds it).
bool BuildList(std::string_view filterText, std::string_view columns, int32_t pageNo, int32_t pageSize,
               std::string& sql, sorrel::TDBValues& values, std::string& refused) {
  const Json filter = dao::ParseObject(filterText);
  std::string lineConditions;
  // Adds the condition and its value together, or neither when the filter has no text for the key,
  // which keeps markers and values in step.
  auto equal = [&](const char* condition, const char* key) {
    if (std::string value = TrimmedText(filter, key); !value.empty()) {
      lineConditions += condition;
      values.emplace_back(std::move(value));
    }
  };
  auto like = [&](const char* condition, const char* key) {
    if (std::string value = TrimmedText(filter, key); !value.empty()) {
      lineConditions += condition;
      // The wildcards go into the bound value, not into the SQL: "12" is bound as "%12%" and
      // matches anywhere in the column.
      values.emplace_back("%" + value + "%");
    }
  };
  const int64_t zbid = dao::IntOf(filter, "zbid");
  // The two keys work only as a pair. A filter with zbid 7 but no dwhdid adds no condition here,
  // and the list then covers all heads that pass the other conditions.
  if (std::string dwhdid = TrimmedText(filter, "dwhdid"); zbid > 0 && !dwhdid.empty()) {
    lineConditions += "AND sbryb.ZbID=? AND sbryb.dwhdid=?";
    values.emplace_back(zbid);
    values.emplace_back(std::move(dwhdid));
  }
  equal(" AND sbmxb.sbjbjgdm=?", "sbjbjgdm");
  equal(" AND sbmxb.dwsbbm=?", "dwsbbm");
  equal(" AND sbmxb.zsxmdm=?", "zsxmdm");
  equal(" AND sbmxb.zspmdm=?", "zspmdm");
  equal(" AND sbmxb.zszmdm=?", "zszmdm");
  like(" AND sbryb.grsbbm like ?", "grsbbm");
  like(" AND sbryb.xm like ?", "xm");
  like(" AND sbryb.zjhm like ?", "zjhm");
  equal(" AND sbryb.zjlx=?", "zjlx");
  // The two period conditions keep lines that lie wholly inside the asked period. With ssqq
  // 2024-01-01 and ssqz 2024-03-31, a line for February stays and one ending on 2024-04-30 drops
  // out.
  equal(" AND sbmxb.ssqq>=?", "ssqq");
  equal(" and sbmxb.ssqz<=?", "ssqz");

  std::string headConditions = " and sbzb.djxh = ? ";
  // Bound whatever the filter says, so a list never leaves the current djxh. It has to come after
  // the line values and before the states, as its marker does in the statement.
  values.emplace_back(dao::CurrentDjxh());
  const std::string sbzt = TrimmedText(filter, "sbzt");
  std::vector<int64_t> states;
  if (!dao::ParseIntegerList(sbzt, states)) {
    refused = sbzt;
    return false;
  }
  // One marker is made per state, so three states need Markers(3) and three values. No states
  // means no condition on sbzt.
  if (!states.empty()) {
    headConditions += " and sbzb.sbzt in (" + dao::Markers(states.size()) + ")";
    for (int64_t state : states) values.emplace_back(state);
  }
  sql = std::string(kListHead);
  // The columns are put in while the text is still only kListHead, where %s occurs once.
  sql.replace(sql.find("%s"), 2, columns);
  // PageLimit gets the values as well and comes last, behind every condition, so anything it binds
  // follows the states.
  sql += lineConditions + kListMiddle + headConditions + kListTail + dao::PageLimit(pageNo, pageSize, values);
  return true;
}

class TRcsbRyxxDAO final : public baseservice::TImplements<baseservice::TSBBaseObj, IRcsbRyxxDAO> {
 public:
  std::string GetErrorMsg() override { return TSBBaseObj::GetErrorMsg(); }
  void SetErrorMsg(std::string_view text) override { TSBBaseObj::SetErrorMsg(text); }

  bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    dao::TTrace trace("TRcsbRyxxDAO.GetData");
    // Set before any work, so the caller has a valid empty JSON array whenever the query fails or
    // the filter is refused.
    list = "[]";
    return dao::Guarded(*this, "TRcsbRyxxDAO.GetData", [&] {
      std::string sql, refused;
      sorrel::TDBValues values;
      if (!BuildList(filter, "*", pageNo, pageSize, sql, values, refused)) {
        // The refused state text goes to the log only; the caller sees the general query failure.
        dao::LogException("TRcsbRyxxDAO.GetData", "过滤条件无效：" + refused);
        return Fail(dao::QueryFailed);
      }
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> rows;
      if (!dao::Open(*db, sql, values, rows)) return Fail(dao::QueryFailed);
      Json out = Json::array();
      for (dao::TRow row(rows); !row.Eof(); row.Next())
        out.push_back({{"xm", row.Text("xm")},
                       {"zjlx", row.Text("zjlx")},
                       {"zjhm", row.Text("zjhm")},
                       {"zzgz", row.Amount("zzgz").ToDouble()},
                       {"jfjs", row.Amount("jfjs").ToDouble()},
                       {"fl", row.Float("fl")},
                       {"yjfe", row.Amount("yjfe").ToDouble()},
                       {"grsbbm", row.Text("grsbbm")},
                       {"zsxmdm", row.Text("zsxmdm")},
                       {"zspmdm", row.Text("zspmdm")},
                       {"zszmdm", row.Text("zszmdm")},
                       {"ssqq", row.Text("ssqq")},
                       {"ssqz", row.Text("ssqz")},
                       {"sjly", row.Text("sjly")},
                       {"jhsx", row.Text("jhsx")},
                       {"swjgdm", row.Text("swjgdm")},
                       {"sbjbjgdm", row.Text("sbjbjgdm")},
                       {"dwsbbm", row.Text("dwsbbm")},
                       {"sblsh", row.Text("sblsh")}});
      list = dao::Dump(out);
      return true;
    });
  }

  // Zero stands for no rows and for a failure alike. A refused filter or failed query also sets
  // the error text, while an exception is only logged.
  int32_t GetCount(std::string_view filter) override {
    dao::TTrace trace("TRcsbRyxxDAO.GetCount");
    try {
      std::string sql, refused;
      sorrel::TDBValues values;
      if (!BuildList(filter, "count(*) as zs", 0, 0, sql, values, refused)) {
        dao::LogException("TRcsbRyxxDAO.GetCount", "过滤条件无效：" + refused);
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
      return row.Eof() ? 0 : row.Int("zs");
    } catch (const std::exception& e) {
      dao::LogException("TRcsbRyxxDAO.GetCount", e.what());
    } catch (...) {
      dao::LogException("TRcsbRyxxDAO.GetCount", "unknown failure");
    }
    return 0;
  }

  // Opens (and owns) a transaction only when the connection has none, so inside a
  // declaration commit it neither commits nor rolls back.
  bool CommitData(std::string& record) override {
    dao::TTrace trace("TRcsbRyxxDAO.CommitData");
    Ref<sorrel::IDBObject> db;
    bool owned = false;
    bool ok = dao::Guarded(*this, "TRcsbRyxxDAO.CommitData", [&] {
      const Json r = dao::ParseObject(record);
      const int64_t zbID = dao::IntOf(r, "zbID");
      // The test with contains is needed because operator[] on a const JSON object must not be
      // used with a missing key. Missing or non-array data is taken as no persons.
      const Json data = r.contains("data") && r["data"].is_array() ? r["data"] : Json::array();
      db = dao::Connection();
      if (!db->InTransaction()) {
        if (!db->BeginTrans()) return Fail(dao::ExecFailed);
        // Set only after BeginTrans succeeded, so the rollback at the end cannot touch a
        // transaction opened by the caller.
        owned = true;
      }
      std::string dwhdid;
      for (const Json& person : data) {
        dwhdid = dao::TextOf(person, "dwhdid");
        if (!db->ExecSQL(kInsert, {zbID, dwhdid, dao::TextOf(person, "rydjxh"), dao::TextOf(person, "xm"),
                                   dao::TextOf(person, "grsbbm"), dao::TextOf(person, "zjlx"),
                                   dao::TextOf(person, "zjhm"), dao::Amount(dao::FloatOf(person, "jfjs")),
                                   dao::Rate(dao::FloatOf(person, "fl")), dao::Amount(dao::FloatOf(person, "yjfe")),
                                   dao::Amount(dao::FloatOf(person, "zzgz"))}))
          return Fail(dao::ExecFailed);
      }
      Ref<IRcsbmxDAO> lines;
      GetRcsbmxDAO(lines);
      // The flag goes to the line named by the last person's dwhdid, so one record must hold the
      // persons of one line only. TRcsbmxDAO::CommitData keeps to this by passing each line's
      // persons separately and only when there are some.
      if (!lines->UpdateRyxzbz(static_cast<int32_t>(zbID), dwhdid, true)) return Fail(lines->GetErrorMsg());
      if (owned) {
        // Ownership is given up before Commit, because a failed commit is rolled back right here
        // and the check after the guarded block must not roll back a second time.
        owned = false;
        if (!db->Commit()) {
          db->Rollback();
          return Fail(dao::ExecFailed);
        }
      }
      return true;
    });
    // Covers the failures between BeginTrans and Commit, such as a refused insert or flag update.
    if (!ok && owned && db) db->Rollback();
    return ok;
  }

 private:
  bool Fail(std::string_view text) {
    SetErrorText(text);
    return false;
  }
};

constexpr sorrel::TGUID kIids[] = {IRcsbRyxxDAO::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass RcsbRyxxDAOServiceClass{"TRcsbRyxxDAO",
                                                   &baseservice::CreateBusinessObject<TRcsbRyxxDAO>, kIids};

}  // namespace declservice
