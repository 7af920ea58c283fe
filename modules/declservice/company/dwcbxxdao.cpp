// The employer's registrations on the main connection, asked for each call. Every value is
// bound. A download replaces the employer's rows in one transaction: the items, then the
// registrations are deleted and the records inserted; anything refused rolls it all back.
#include <nlohmann/json.hpp>

#include <cctype>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/companyimpl.h"
#include "declservice/daohelpers.h"
#include "declservice/dwcbxxdao.h"
#include "declservice/sbbase.h"
#include "sorrel/interfaces.h"
#include "win/paths.h"
#include "win/stringlist.h"
#include "win/text.h"

namespace declservice {

namespace {

using dao::MainConnection;
using dao::Query;
using dao::TColumns;
using dao::TTrace;
using dao::TTransaction;
using sorrel::IDBObject;
using sorrel::IDBRecordSet;
using sorrel::Ref;
using sorrel::TDBValues;

// Reads and replaces an employer's rows in two tables, registrations and their items, which belong
// together through djxh, swjgdm, sbjbjgdm and dwsbbm. The queries are built from constant SQL plus
// optional filters, with the values collected in the same order as their placeholders. Most reads
// run inside a guard that turns exceptions into an error text and a false answer. The writer
// parses its input first and then works in one transaction, so readers of committed data see the
// old rows or the new ones.
constexpr const char* kClass = "TDwcbxxDaoImpl";

constexpr const char* kDeleteItems = "DELETE FROM sb_dwcbxmb WHERE djxh = ?";
constexpr const char* kDeleteRegistrations = "DELETE FROM sb_dwcbjgxxb WHERE djxh = ?";
// Twenty columns: djxh, then the nineteen members of kRegistrationMembers. Column swjgdm is filled
// from the member zgswjgDm, so the two names differ on purpose of the lists, and only the position
// ties them together.
constexpr const char* kInsertRegistration =
    "INSERT INTO sb_dwcbjgxxb (djxh, swjgdm, sbjbjgdm, dwsbbm, jfrztDm, yxbz, xzqhDm, xzqhMc, lxrxm, lxdh, lxdz, "
    "yzbm, dwcbztDm, dwcbztMc, tsdwlbDm, tsdwlbMc, djzclxDm, sshyDm, zgswksDm, zgswksMc) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Sixteen columns: the four keys, taken from the parameter and the enclosing record, then the
// twelve members of kItemMembers.
constexpr const char* kInsertItem =
    "INSERT INTO sb_dwcbxmb (djxh, swjgdm, sbjbjgdm, dwsbbm, zsxmdm, zspmdm, zszmdm, tcqBm, tcqMc, dwcbjfztDm, "
    "dwcbjfztMc, dwcbtslbDm, dwcbtslbMc, jsbzdm, ksjfyf, tzjfyf) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The record members stored after djxh, in the column order of kInsertRegistration.
constexpr const char* kRegistrationMembers[] = {
    "zgswjgDm", "sbjbjgDm", "dwsbbm",   "jfrztDm",  "yxbz",     "xzqhDm", "xzqhMc",   "lxrxm",   "lxdh",    "lxdz",
    "yzbm",     "dwcbztDm", "dwcbztMc", "tsdwlbDm", "tsdwlbMc", "djzclxDm", "sshyDm", "zgswksDm", "zgswksMc"};
// The item members stored after the four key columns, in the column order of kInsertItem.
constexpr const char* kItemMembers[] = {"zsxmDm",     "zspmDm",     "zszmDm",     "tcqBm",  "tcqMc",  "dwcbjfztDm",
                                        "dwcbjfztMc", "dwcbtslbDm", "dwcbtslbMc", "jsbzDm", "ksjfyf", "tzjfyf"};

// The joined rows of the registration list: the join and the fourteen fields.
constexpr const char* kJoin =
    " FROM sb_dwcbjgxxb j JOIN sb_dwcbxmb m ON m.djxh = j.djxh AND m.swjgdm = j.swjgdm AND m.sbjbjgdm = j.sbjbjgdm "
    "AND m.dwsbbm = j.dwsbbm WHERE j.djxh = ?";
// Used as the GROUP BY of getData, so it has to name the same fields as the plain columns selected
// there; a field missing here would let differing rows collapse into one.
constexpr const char* kListFields =
    "j.djzclxDm, m.dwcbjfztDm, m.dwcbjfztMc, m.dwcbtslbDm, m.dwcbtslbMc, j.dwsbbm, m.ksjfyf, j.sbjbjgdm, j.sshyDm, "
    "j.swjgdm, m.tzjfyf, m.zspmdm, m.zsxmdm, m.zszmdm";

// Relative to the folder of sub-application M7, which IsJgsydw puts in front.
constexpr const char* kRuleFile = "Dictionary\\机关事业单位险种代码列表.dat";

std::string Text(std::string_view v) { return std::string(v); }

// A member of a record as text ("" when missing or null; other values as their JSON).
std::string Member(const nlohmann::json& object, const char* name) {
  // A record or item that is no object reads as if it had no members, so each of its columns is
  // stored as an empty text.
  if (!object.is_object()) return "";
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  // For example the number 12 becomes "12" and true becomes "true"; a nested object is stored as
  // its JSON text.
  return it->dump();
}

// Runs body; an exception is logged as "[异常]TDwcbxxDaoImpl.<op>：[…]" and its text
// becomes the error text. True when body returned true.
template <class Body>
bool Guarded(std::string_view operation, std::string& error, Body body) noexcept {
  // A body that returns false passes straight through without a log entry, so it has to set the
  // error text and log by itself. Only exceptions reach the code below.
  try {
    return body();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure";
  }
  LogAccessException(kClass, operation, error);
  return false;
}

// Clears the list and appends the first column ("v") of every row.
// Distinct codes in the order of their first stored row (an index must not reorder them).
constexpr const char* kFirstStored = " GROUP BY v ORDER BY min(rowid)";

bool CodeList(std::string_view operation, const std::string& sql, const TDBValues& values,
              std::vector<std::string>& list, std::string& error) {
  // Cleared before the query, so old codes never survive a failure. Rows read before an exception
  // stay in the list, so callers should use it only when the answer is true.
  list.clear();
  error.clear();
  return Guarded(operation, error, [&] {
    Ref<IDBObject> db = MainConnection();
    Ref<IDBRecordSet> rows = Query(*db, sql, values);
    // The column is looked up by name, so each statement passed in must call its first column v.
    TColumns col(*rows, {"v"});
    for (; !rows->Eof(); rows->Next()) list.push_back(col[0].AsString());
    return true;
  });
}

// " AND <column> = ?" with the value when it is not empty.
void NarrowBy(std::string& sql, TDBValues& values, const char* column, std::string_view value) {
  // An empty value adds neither text nor value, which keeps placeholders and values in step: with
  // sbjbjgdm empty and dwsbbm "77", only " AND j.dwsbbm = ?" and "77" are added.
  if (value.empty()) return;
  // The column name goes into the SQL text itself and must be a constant of this code; only the
  // value is bound. The text must still end inside its WHERE clause, so GROUP BY and ORDER BY are
  // added afterwards.
  sql += std::string(" AND ") + column + " = ?";
  values.emplace_back(Text(value));
}

// Changes A to Z only and does not depend on the locale, so the bytes of Chinese text stay as they
// are.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The entries of a rule value: separated by commas and blanks, empty ones dropped.
std::vector<std::string> Entries(std::string_view value) {
  std::vector<std::string> out;
  std::string entry;
  for (const char c : value) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!entry.empty()) out.push_back(std::move(entry));
      // After the move the string's content is unspecified; clearing it gives the next entry a
      // defined start.
      entry.clear();
    } else {
      entry += c;
    }
  }
  // The last entry has no separator after it. For example "101, 102,,103" gives the three entries
  // 101, 102 and 103.
  if (!entry.empty()) out.push_back(std::move(entry));
  return out;
}

}  // namespace

// An entry is a single code or a range "low..high" with both ends included, compared without
// regard to ASCII case. The comparison is by text, not by number: "101..105" contains "103" and
// also "1035", since '3' sorts before '5'. A range without an upper end, such as "101..", matches
// no code, and an empty list matches nothing.
bool MatchesCodeList(std::string_view code, const std::vector<std::string>& entries) {
  const std::string c = LowerAscii(code);
  for (const std::string& entry : entries) {
    const size_t dots = entry.find("..");
    if (dots == std::string::npos) {
      if (LowerAscii(entry) == c) return true;
      continue;
    }
    const std::string low = LowerAscii(std::string_view(entry).substr(0, dots));
    const std::string high = LowerAscii(std::string_view(entry).substr(dots + 2));
    if (c >= low && c <= high) return true;
  }
  return false;
}

namespace {

class TDwcbxxDaoImpl final : public baseservice::TImplements<baseservice::TBusinessObject, IDwcbxxDao> {
 public:
  bool getData(std::string_view djxh, TDwcbxxList& list, std::string& error, int32_t pageNo, int32_t pageSize,
               std::string_view swjgdm, std::string_view sbjbjgdm, std::string_view dwsbbm) override {
    list.clear();
    error.clear();
    return Guarded("getData", error, [&] {
      // The aliases are the names the column lookup below asks for. The two minimum row ids exist
      // only for sorting and are not copied into the entities.
      std::string sql =
          "SELECT j.djzclxDm AS djzclxDm, m.dwcbjfztDm AS dwcbjfztDm, m.dwcbjfztMc AS dwcbjfztMc, "
          "m.dwcbtslbDm AS dwcbtslbDm, m.dwcbtslbMc AS dwcbtslbMc, j.dwsbbm AS dwsbbm, m.ksjfyf AS ksjfyf, "
          "j.sbjbjgdm AS sbjbjgdm, j.sshyDm AS sshyDm, j.swjgdm AS swjgdm, m.tzjfyf AS tzjfyf, m.zspmdm AS zspmdm, "
          "m.zsxmdm AS zsxmdm, m.zszmdm AS zszmdm, min(j.rowid) AS firstj, min(m.rowid) AS firstm";
      sql += kJoin;
      // The values follow the placeholders from left to right: djxh from the join, the filters,
      // then limit and offset.
      TDBValues values{Text(djxh)};
      NarrowBy(sql, values, "j.swjgdm", swjgdm);
      NarrowBy(sql, values, "j.sbjbjgdm", sbjbjgdm);
      NarrowBy(sql, values, "j.dwsbbm", dwsbbm);
      // Distinct rows, in the order they were stored.
      sql += std::string(" GROUP BY ") + kListFields + " ORDER BY firstj, firstm";
      // Page -1 asks for the whole list.
      if (pageNo != -1) {
        sql += " LIMIT ? OFFSET ?";
        values.emplace_back(int64_t{pageSize});
        // Pages count from 1, and 0 or 1 both mean the first: page 3 with size 20 skips 40 rows.
        // The product is computed in 64 bits, so a large page number does not overflow.
        values.emplace_back(int64_t{pageNo > 1 ? pageNo - 1 : 0} * pageSize);
      }
      Ref<IDBObject> db = MainConnection();
      Ref<IDBRecordSet> rows = Query(*db, sql, values);
      // The numbers used with col below are positions in this list, not in the SELECT, so the two
      // blocks must be changed together.
      TColumns col(*rows, {"djzclxDm", "dwcbjfztDm", "dwcbjfztMc", "dwcbtslbDm", "dwcbtslbMc", "dwsbbm", "ksjfyf",
                           "sbjbjgdm", "sshyDm", "swjgdm", "tzjfyf", "zspmdm", "zsxmdm", "zszmdm"});
      for (; !rows->Eof(); rows->Next()) {
        TDwcbxxEntity& e = list.emplace_back();
        e.djzclxDm = col[0].AsString();
        e.dwcbjfztDm = col[1].AsString();
        e.dwcbjfztMc = col[2].AsString();
        e.dwcbtslbDm = col[3].AsString();
        e.dwcbtslbMc = col[4].AsString();
        e.dwsbbm = col[5].AsString();
        e.ksjfyf = col[6].AsString();
        e.sbjbjgdm = col[7].AsString();
        e.sshyDm = col[8].AsString();
        e.swjgdm = col[9].AsString();
        e.tzjfyf = col[10].AsString();
        e.zspmdm = col[11].AsString();
        e.zsxmdm = col[12].AsString();
        e.zszmdm = col[13].AsString();
      }
      return true;
    });
  }

  bool commitData(std::string_view records, std::string& error, std::string_view djxh) override {
    TTrace trace("TDwcbxxDaoImpl.commitData");
    error.clear();
    try {
      // Parsed before the transaction starts, so text that is no JSON leaves the stored rows
      // untouched.
      const nlohmann::json list = nlohmann::json::parse(records);
      if (!list.is_array()) throw std::runtime_error("the registration records are no JSON array");
      Ref<IDBObject> db = MainConnection();
      // Leaving the block without Commit, by return or by exception, undoes the deletions and
      // inserts made so far.
      TTransaction transaction(*db);
      for (const char* sql : {kDeleteItems, kDeleteRegistrations}) {
        if (!db->ExecSQL(sql, {Text(djxh)})) {
          LogOperationException(kClass, "commitData", db->LastError());
          error = "数据库删除失败";
          return false;  // rolled back
        }
      }
      // An empty array runs no insert; the commit then leaves the employer without rows.
      for (const nlohmann::json& record : list) {
        TDBValues row{Text(djxh)};
        for (const char* name : kRegistrationMembers) row.emplace_back(Member(record, name));
        if (!db->ExecSQL(kInsertRegistration, row)) return Refused(*db, error);
        // The item rows repeat the keys exactly as the registration stored them, otherwise the
        // join would not find them again.
        const std::string swjgdm = Member(record, "zgswjgDm");
        const std::string sbjbjgdm = Member(record, "sbjbjgDm");
        const std::string dwsbbm = Member(record, "dwsbbm");
        auto items = record.is_object() ? record.find("cbxzlb") : record.end();
        // A record without an item array still keeps its registration row. That row shows up in
        // the lists read from the registrations alone, but not in getData, whose inner join needs
        // at least one item.
        if (!record.is_object() || items == record.end() || !items->is_array()) continue;
        for (const nlohmann::json& item : *items) {
          TDBValues values{Text(djxh), swjgdm, sbjbjgdm, dwsbbm};
          for (const char* name : kItemMembers) values.emplace_back(Member(item, name));
          if (!db->ExecSQL(kInsertItem, values)) return Refused(*db, error);
        }
      }
      transaction.Commit();
      return true;
    } catch (const std::exception& e) {
      // The caller gets a general text and the log the real one. The transaction object has
      // already been destroyed when this handler runs.
      error = "数据库执行异常";
      LogOperationException(kClass, "commitData", e.what());
    } catch (...) {
      error = "数据库执行异常";
      LogOperationException(kClass, "commitData", "unknown failure");
    }
    return false;
  }

  bool getSwjgData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view yxbz) override {
    std::string sql = "SELECT swjgdm AS v FROM sb_dwcbjgxxb WHERE djxh = ?";
    TDBValues values{Text(djxh)};
    NarrowBy(sql, values, "yxbz", yxbz);
    // Added after the optional filter, because GROUP BY has to follow the complete WHERE clause.
    sql += kFirstStored;
    return CodeList("getSwjgData", sql, values, list, error);
  }

  bool getSbjbjgData(std::string_view djxh, TCodeList& list, std::string& error) override {
    return CodeList("getSbjbjgData", std::string("SELECT sbjbjgdm AS v FROM sb_dwcbjgxxb WHERE djxh = ?") + kFirstStored, {Text(djxh)},
                    list, error);
  }

  bool getDwsbbmData(std::string_view djxh, std::string_view sbjbjgdm, TCodeList& list, std::string& error) override {
    // Here sbjbjgdm is always compared: an empty value finds only registrations stored with an
    // empty code, whereas the optional filters elsewhere drop out.
    return CodeList("getDwsbbmData", std::string("SELECT dwsbbm AS v FROM sb_dwcbjgxxb WHERE djxh = ? AND sbjbjgdm = ?") + kFirstStored,
                    {Text(djxh), Text(sbjbjgdm)}, list, error);
  }

  bool getZsxmData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view sbjbjgdm,
                   std::string_view dwsbbm) override {
    // The join limits the codes to items whose registration is stored too. No order is asked for,
    // so callers should not rely on one.
    std::string sql = std::string("SELECT DISTINCT m.zsxmdm AS v") + kJoin;
    TDBValues values{Text(djxh)};
    NarrowBy(sql, values, "j.sbjbjgdm", sbjbjgdm);
    NarrowBy(sql, values, "j.dwsbbm", dwsbbm);
    return CodeList("getZsxmData", sql, values, list, error);
  }

  bool getZspmData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view sbjbjgdm,
                   std::string_view dwsbbm, std::string_view zsxmdm) override {
    std::string sql = std::string("SELECT DISTINCT m.zspmdm AS v") + kJoin;
    TDBValues values{Text(djxh)};
    NarrowBy(sql, values, "j.sbjbjgdm", sbjbjgdm);
    NarrowBy(sql, values, "j.dwsbbm", dwsbbm);
    // This filter is on the item table m, while the two before it are on the registration table j.
    NarrowBy(sql, values, "m.zsxmdm", zsxmdm);
    return CodeList("getZspmData", sql, values, list, error);
  }

  bool getZszmData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view zsxmdm,
                   std::string_view zspmdm, std::string_view sbjbjgdm, std::string_view dwsbbm) override {
    std::string sql = std::string("SELECT DISTINCT m.zszmdm AS v") + kJoin + " AND m.zsxmdm = ? AND m.zspmdm = ?";
    // Both item codes are required and bound right after djxh; the optional filters append their
    // placeholders and values behind them.
    TDBValues values{Text(djxh), Text(zsxmdm), Text(zspmdm)};
    NarrowBy(sql, values, "j.sbjbjgdm", sbjbjgdm);
    NarrowBy(sql, values, "j.dwsbbm", dwsbbm);
    return CodeList("getZszmData", sql, values, list, error);
  }

  bool getZgswksDmLb(std::string_view djxh, std::string& jsonArray, std::string& error) override {
    error.clear();
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    const bool ok = Guarded("getZgswksDmLb", error, [&] {
      Ref<IDBObject> db = MainConnection();
      Ref<IDBRecordSet> rows;
      if (!db->OpenQuery("SELECT zgswksDm, zgswksMc FROM sb_dwcbjgxxb WHERE djxh = ? GROUP BY zgswksDm, zgswksMc ORDER BY min(rowid)", {Text(djxh)}, rows) ||
          !rows) {
        // Returning false bypasses the guard's own logging, so the engine's text is logged here.
        LogAccessException(kClass, "getZgswksDmLb", db->LastError());
        error = "数据库查询失败";
        return false;
      }
      TColumns col(*rows, {"zgswksDm", "zgswksMc"});
      for (; !rows->Eof(); rows->Next())
        out.push_back({{"zgswksDm", col[0].AsString()}, {"zgswksMc", col[1].AsString()}});
      return true;
    });
    // Written on failure too, as "[]" or the rows read so far, so the caller gets valid JSON in
    // either case. Bytes that are not UTF-8 are replaced instead of throwing, since this line runs
    // outside the guard.
    jsonArray = out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return ok;
  }

  // True when at least one stored item of the employer matches the rule file. There is no error
  // output: a refused query, an unknown folder or an unreadable file also answers false, the last
  // two with a log entry.
  bool IsJgsydw(std::string_view djxh) override {
    std::vector<std::pair<std::string, std::string>> codes;
    try {
      Ref<IDBObject> db = MainConnection();
      Ref<IDBRecordSet> rows;
      if (!db->OpenQuery("SELECT zsxmdm, zspmdm FROM sb_dwcbxmb WHERE djxh = ?", {Text(djxh)}, rows) || !rows)
        return false;
      TColumns col(*rows, {"zsxmdm", "zspmdm"});
      // The codes are copied out first, so the rule file is read once and then applied to all of
      // them.
      for (; !rows->Eof(); rows->Next()) codes.emplace_back(col[0].AsString(), col[1].AsString());

      sorrel::Ref<sorrel::IPlatformManager> platform;
      baseservice::GetPlatformManager(platform);
      const std::string folder = platform ? platform->GetSubAppPath("M7") : std::string();
      if (folder.empty()) throw std::runtime_error("the data folder of the declaration client is unknown");
      const std::string fileName = win::NativePath(kRuleFile, folder);
      win::TStringList rules;
      if (!win::FileExists(fileName) || !rules.LoadFromFile(fileName))
        throw std::runtime_error("cannot open " + fileName);
      // Each rule is a line name=value; a missing name gives no entries, so that half of the test
      // matches nothing.
      const std::vector<std::string> items = Entries(rules.Values("zsxmdm"));
      const std::vector<std::string> subItems = Entries(rules.Values("zspmdm"));
      // One half is enough: an item counts when its zsxmdm or its zspmdm is listed, and the first
      // such item ends the search.
      for (const auto& [zsxmdm, zspmdm] : codes)
        if (MatchesCodeList(zsxmdm, items) || MatchesCodeList(zspmdm, subItems)) return true;
      return false;
    } catch (const std::exception& e) {
      LogAccessException(kClass, "IsJgsydw", e.what());
    } catch (...) {
      LogAccessException(kClass, "IsJgsydw", "unknown failure");
    }
    return false;
  }

 private:
  // An insert the connection refused: logged with the engine's text, rolled back.
  static bool Refused(IDBObject& db, std::string& error) {
    // The engine's text is read before the rollback, because the transaction object ends only when
    // commitData returns.
    LogOperationException(kClass, "commitData", db.LastError());
    error = "数据库执行失败";
    return false;
  }
};

constexpr sorrel::TGUID kIids[] = {IDwcbxxDao::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass DwcbxxDaoServiceClass{"TDwcbxxDaoImpl",
                                                 &baseservice::CreateBusinessObject<TDwcbxxDaoImpl>, kIids};

}  // namespace declservice
