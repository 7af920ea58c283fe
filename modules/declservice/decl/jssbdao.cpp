// TJssbDAO: the calculated (settlement) declarations: the head row of kind 2 with its
// extension row (sb_jssbkzxxb), the lines (sb_jssbmxb) and their adjustment items
// (sb_jssbtzxmb). Lists, counts, the save of a whole declaration, the deletion and the
// years and tax offices declared.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "declservice/declaration.h"
#include "declservice/declimpl.h"
#include "declservice/sbsbbasedao.h"
#include "win/values.h"

namespace declservice {
namespace {

using dao::Json;
using sorrel::Ref;

// These three texts tell which step failed: inserting and updating the extension, line and item
// rows, and the two distinct-value lists. Failures to begin or commit a transaction keep the
// shared dao::ExecFailed.
constexpr const char* kInsertFailed = "数据库插入失败";
constexpr const char* kUpdateFailed = "数据库更新失败";
constexpr const char* kListFailed = "数据查询失败";

// Shared by the list and the count, so both see the same rows. The inner join leaves out heads
// without an extension row; there is no condition on sbzl. The text ends in "where ", so a
// condition must follow, which BuildConditions supplies.
constexpr const char* kList = " FROM sb_sbzb A inner join sb_jssbkzxxb B on A.ID=B.zbid where ";
constexpr const char* kLines = "select * from sb_jssbmxb where zbid=?";
constexpr const char* kItems = "select * from sb_jssbtzxmb where mxbid=?";
constexpr const char* kOffices = "SELECT DISTINCT swjgdm FROM sb_sbzb WHERE djxh=? AND sbzl=2";
constexpr const char* kYears =
    "SELECT DISTINCT A.jsnf from sb_jssbkzxxb A Inner Join sb_sbzb B on A.zbid=B.ID where B.djxh=?";
constexpr const char* kDeclaredOffices =
    "SELECT DISTINCT swjgdm FROM sb_sbzb  A INNER JOIN sb_jssbkzxxb B on A.ID=B.ZBID WHERE sbzl=? AND sbzt=? AND "
    "djxh=? and jsnf=?";
constexpr const char* kUpdateExtension = "UPDATE sb_jssbkzxxb SET jhsx=?, ybjfehj=?, tbsj=?, bz=? WHERE zbid=?";
constexpr const char* kUpdateLine =
    "UPDATE sb_jssbmxb SET gzze=?, kkjxmje=?, ybjfjs=?, ynfe=?, yjfe=?, fl=?, ybjfe=?, tzjehj=?, tjjehj=? WHERE id=?";
constexpr const char* kUpdateItem = "UPDATE sb_jssbtzxmb SET tzje=? WHERE id=?";
constexpr const char* kInsertExtension =
    "INSERT INTO sb_jssbkzxxb(zbid, jsnf, jhsx, ybjfehj, tbsj, bz) VALUES(?, ?, ?, ?, ?, ?)";
constexpr const char* kInsertLine =
    "INSERT INTO sb_jssbmxb(zbid, sbjbjgdm, dwsbbm, zsxmdm, zspmdm, zszmdm, jsssqq, jsssqz, gzze, kkjxmje, ybjfjs, "
    "ynfe, yjfe, fl, ybjfe, tzjehj, tjjehj) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kInsertItem = "INSERT INTO sb_jssbtzxmb(mxbID, xmdm, xmmc, tzbz, tzje)VALUES(?, ?, ?, ?, ?)";
// Run in this order for one head ID, each with that ID as its single value. The items go first
// because they are found through the lines, which the second statement removes; the head goes
// last.
constexpr const char* kDeletes[] = {
    "DELETE FROM sb_jssbtzxmb WHERE mxbID in(SELECT ID FROM sb_jssbmxb WHERE zbid=?)",
    "DELETE FROM sb_jssbmxb WHERE zbid=?",
    "DELETE FROM sb_jssbkzxxb WHERE zbid=?",
    "DELETE FROM sb_sbzb WHERE ID=?",
};

// The line amounts in their column order; fl (a rate) keeps six decimals.
constexpr const char* kLineAmounts[] = {"gzze", "kkjxmje", "ybjfjs", "ynfe", "yjfe", "fl", "ybjfe", "tzjehj", "tjjehj"};
// The order is that of the columns after zbid in kInsertLine, since the values are bound by
// position. Changing this array or kLineAmounts means changing the statements with it.
constexpr const char* kLineTexts[] = {"sbjbjgdm", "dwsbbm", "zsxmdm", "zspmdm", "zszmdm", "jsssqq", "jsssqz"};

// " 2023 " has its first other character at 1 and its last at 4, so four characters from 1 are
// kept. A text of blanks only gives "", which BuildConditions treats as no condition.
std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// An amount as a JSON number written from its decimal text.
Json AmountJson(win::Currency value) { return Json::parse(value.ToString(4)); }

// A rate bound as an amount would lose digits: 0.0125 stays 0.0125 under "fl" but would become
// 0.01 under any other key. A missing key binds 0.
sorrel::TDBValue LineValue(const Json& line, const char* key) {
  const double value = dao::FloatOf(line, key);
  return std::string_view(key) == "fl" ? dao::Rate(value) : dao::Amount(value);
}

// In this format "nn" stands for the minutes, as "mm" is the month.
std::string Now() { return win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now()); }

// A stored declaration time as stored when it reads as a date or a date and a time of
// day, else "".
std::string DeclarationTime(const std::string& text) {
  win::TDateTime value = 0;
  return win::TryStrToDateTime(text, value) ? text : std::string();
}

// The list statement's conditions with the filter's values; false for a sbzt that is not
// one integer (the offending text in refused).
bool BuildConditions(std::string_view filterText, std::string& conditions, sorrel::TDBValues& values,
                     std::string& refused) {
  const Json filter = dao::ParseObject(filterText);
  // Each condition adds its "?" and its value together, so values stay in marker order. With
  // swjgdm blank, jsnf "2023" and sbzt "3" the text is " djxh=? AND jsnf=? AND sbzt=?" with the
  // registration number, "2023" and 3.
  conditions = " djxh=?";
  values.emplace_back(dao::CurrentDjxh());
  if (const std::string swjgdm = Trimmed(dao::TextOf(filter, "swjgdm")); !swjgdm.empty()) {
    conditions += " AND swjgdm=?";
    values.emplace_back(swjgdm);
  }
  if (const std::string jsnf = Trimmed(dao::TextOf(filter, "jsnf")); !jsnf.empty()) {
    conditions += " AND jsnf=?";
    values.emplace_back(jsnf);
  }
  if (const std::string sbzt = Trimmed(dao::TextOf(filter, "sbzt")); !sbzt.empty()) {
    std::vector<int64_t> state;
    // "3" passes and is bound as an integer; "1,2" parses but has two entries, and "a" does not
    // parse, so both are refused. A refusal returns early with conditions and values half built;
    // the callers then run no query.
    if (!dao::ParseIntegerList(sbzt, state) || state.size() != 1) {
      refused = sbzt;
      return false;
    }
    conditions += " AND sbzt=?";
    values.emplace_back(state.front());
  }
  return true;
}

Json Item(const dao::TRow& row) {
  return {{"id", row.Int("id")},
          {"xmdm", row.Text("xmdm")},
          {"xmmc", row.Text("xmmc")},
          {"tzbz", row.Int("tzbz")},
          {"tzje", AmountJson(row.Amount("tzje"))}};
}

// Gives the line without its items; GetMxbData adds those under "tzxmlb" and "tjxmlb". The rate is
// read as a double, while the amounts go through the currency value and its decimal text.
Json Line(const dao::TRow& row) {
  Json line = {{"id", row.Int("id")}};
  for (const char* key : kLineTexts) line[key] = row.Text(key);
  for (const char* key : kLineAmounts)
    line[key] = std::string_view(key) == "fl" ? Json(row.Float(key)) : AmountJson(row.Amount(key));
  return line;
}

// The record's array under the key (an absent or null member reads as an empty one).
Json& ArrayOf(Json& object, const char* key) {
  // Indexing adds an absent key as null, which then becomes an empty array inside the record
  // itself, so the caller's loop runs zero times. The reference points into the object:
  // ordered_json keeps its members in a vector, so adding another key to the same object may
  // invalidate it.
  Json& member = object[key];
  if (member.is_null()) member = Json::array();
  if (!member.is_array()) throw std::runtime_error(std::string(key) + "不是数组");
  return member;
}

// The reading operations build JSON from row sets; SaveData and DeleteSbjl each run in one
// transaction on the calling thread's connection. The private helpers neither begin nor end a
// transaction: they report failure by false or an exception, and the public operation rolls back.
class TJssbDAO final : public baseservice::TImplements<TSBSbBaseDAO, IJssbDAO> {
 public:
  std::string GetErrorMsg() override { return TSBSbBaseDAO::GetErrorMsg(); }
  void SetErrorMsg(std::string_view text) override { TSBSbBaseDAO::SetErrorMsg(text); }

  bool GetZbData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    dao::TTrace trace("TJssbDAO.GetZbData");
    // Set before anything can fail, so a failed query hands back an empty array instead of the
    // caller's old text. The rows replace it only once all of them have been read.
    list = "[]";
    return dao::Guarded(*this, "TJssbDAO.GetZbData", [&] {
      std::string conditions, refused;
      sorrel::TDBValues values;
      if (!BuildConditions(filter, conditions, values, refused)) {
        dao::LogException("TJssbDAO.GetZbData", "过滤条件无效：" + refused);
        return Fail(dao::QueryFailed);
      }
      // PageLimit appends its values behind those of the conditions, matching its markers at the
      // end of the statement.
      const std::string sql = "select *" + std::string(kList) + conditions + " " + dao::PageLimit(pageNo, pageSize, values);
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> rows;
      if (!dao::Open(*db, sql, values, rows)) return Fail(dao::QueryFailed);
      Json out = Json::array();
      for (dao::TRow row(rows); !row.Eof(); row.Next())
        out.push_back({{"id", row.Int("ID")},
                       {"sbzl", 2},
                       {"yblsh", row.Text("yblsh")},
                       {"sbdh", row.Text("sbdh")},
                       {"swjgdm", row.Text("swjgdm")},
                       {"yzpzxh", row.Text("yzpzxh")},
                       {"yzpzzldm", row.Text("yzpzzldm")},
                       {"sbzt", row.Int("sbzt")},
                       {"sbsj", DeclarationTime(row.Text("sbsj"))},
                       {"sbjgxxxx", row.Text("sbjgxxxx")},
                       {"jkzt", row.Int("jkzt")},
                       {"jkjgxxxx", row.Text("jkjgxxxx")},
                       {"jsnf", row.Text("jsnf")},
                       {"jhsx", row.Text("jhsx")},
                       {"ybjfehj", AmountJson(row.Amount("ybjfehj"))},
                       {"tbsj", row.Text("tbsj")},
                       {"bz", row.Text("bz")}});
      list = dao::Dump(out);
      return true;
    });
  }

  // Takes the same filter as GetZbData and ignores paging, so it gives the total behind the pages.
  // It has its own try block because Guarded can only answer a bool; 0 can mean no rows or a
  // failure.
  int32_t GetZbCount(std::string_view filter) override {
    dao::TTrace trace("TJssbDAO.GetZbCount");
    try {
      std::string conditions, refused;
      sorrel::TDBValues values;
      if (!BuildConditions(filter, conditions, values, refused)) {
        dao::LogException("TJssbDAO.GetZbCount", "过滤条件无效：" + refused);
        Fail(dao::QueryFailed);
        return 0;
      }
      const std::string sql = "select count(*) as zs" + std::string(kList) + conditions + " ";
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> rows;
      if (!dao::Open(*db, sql, values, rows)) {
        Fail(dao::QueryFailed);
        return 0;
      }
      dao::TRow row(rows);
      return row.Eof() ? 0 : row.Int("zs");
    } catch (const std::exception& e) {
      dao::LogException("TJssbDAO.GetZbCount", e.what());
    } catch (...) {
      dao::LogException("TJssbDAO.GetZbCount", "unknown failure");
    }
    return 0;
  }

  bool GetMxbData(int32_t zbID, std::string& list) override {
    dao::TTrace trace("TJssbDAO.GetMxbData");
    list = "[]";
    // Declared outside the guarded body so that lines completed before a failure survive it. A
    // line is added only after its items were read, so no line appears with part of its items.
    Json out = Json::array();
    const bool ok = dao::Guarded(*this, "TJssbDAO.GetMxbData", [&] {
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> lines;
      if (!dao::Open(*db, kLines, {dao::Int(zbID)}, lines)) return Fail(dao::QueryFailed);
      for (dao::TRow row(lines); !row.Eof(); row.Next()) {
        Json line = Line(row);
        Ref<sorrel::IDBRecordSet> items;
        // One query per line, run on the same connection while the row set of the lines is still
        // open.
        if (!dao::Open(*db, kItems, {dao::Int(line["id"].get<int64_t>())}, items)) return Fail(dao::QueryFailed);
        Json increasing = Json::array(), others = Json::array();
        for (dao::TRow item(items); !item.Eof(); item.Next()) {
          // Only tzbz 1 goes to "tzxmlb"; every other value, 0 included, goes to "tjxmlb". Items
          // with tzbz 1, 2, 1 give two and one, each list in the order read.
          Json object = Item(item);
          (object["tzbz"] == 1 ? increasing : others).push_back(std::move(object));
        }
        line["tzxmlb"] = std::move(increasing);
        line["tjxmlb"] = std::move(others);
        out.push_back(std::move(line));
      }
      return true;
    });
    list = dao::Dump(out);  // the lines read, also after a failure
    return ok;
  }

  // Exceptions reach the caller.
  bool GetSwjgList(std::string& list) override { return Distinct(kOffices, "swjgdm", list); }
  bool GetJsnfList(std::string& list) override { return Distinct(kYears, "jsnf", list); }

  // Counts the tax offices with a declaration of kind 2 in state 1 for the year. DISTINCT gives
  // one row per office, so two such heads at one office count once. A failure is logged and also
  // answers 0.
  int32_t GetYjssbSwjgsl(std::string_view jsnf) override {
    try {
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> rows;
      if (!dao::Open(*db, kDeclaredOffices, {dao::Int(2), dao::Int(1), dao::CurrentDjxh(), dao::Text(jsnf)}, rows)) {
        dao::LogException("TJssbDAO.GetYjssbSwjgsl", "查询未执行：" + db->LastError());
        return 0;
      }
      int32_t count = 0;
      for (dao::TRow row(rows); !row.Eof(); row.Next()) ++count;
      return count;
    } catch (const std::exception& e) {
      dao::LogException("TJssbDAO.GetYjssbSwjgsl", e.what());
    } catch (...) {
      dao::LogException("TJssbDAO.GetYjssbSwjgsl", "unknown failure");
    }
    return 0;
  }

  // An id of -1 inserts a whole new declaration; any other id updates the stored one. A missing id
  // reads 0 and therefore takes the update path.
  bool SaveData(std::string& record) override {
    Ref<sorrel::IDBObject> db;
    // Holds a value only while the record text has to be rewritten at the end. It stays empty when
    // the text does not parse, and is emptied once an update has succeeded.
    std::optional<Json> parsed;
    // True from a successful BeginTrans until just before Commit. It lives outside the guarded
    // body because Guarded swallows exceptions, and the rollback after it must still know whether
    // a transaction is open.
    bool began = false;
    bool ok = dao::Guarded(*this, "TJssbDAO.SaveData", [&] {
      parsed = dao::ParseObject(record);
      Json& r = *parsed;
      db = dao::Connection();
      if (!db->BeginTrans()) return Fail(dao::ExecFailed);
      began = true;
      if (dao::IntOf(r, "id") != -1) {
        if (!UpdateDeclaration(*db, r)) return false;
        parsed.reset();  // the record does not change
      } else {
        int64_t key = -1;
        if (!InsertDeclaration(*db, r, key)) return false;
        // Set only after every row went in, so a failure on the way leaves -1 and the next save
        // inserts again.
        r["id"] = key;
      }
      // Cleared first because the commit branch does its own rollback; otherwise a failed commit
      // would be rolled back a second time after the guarded body.
      began = false;
      if (!db->Commit()) {
        db->Rollback();
        // The head row was rolled back, so its key must not stay in the record, or the next save
        // would try to update a row that does not exist. After an update parsed is already empty
        // and nothing is put back.
        if (parsed) (*parsed)["id"] = -1;
        return Fail(dao::ExecFailed);
      }
      return true;
    });
    if (!ok && began && db) db->Rollback();
    // The keys given to lines and items go back into the record, also after a failed
    // first save (whose id stays -1).
    if (parsed) {
      // If writing the text throws, the record keeps its old text and the result of the save
      // stands.
      try {
        record = dao::Dump(*parsed);
      } catch (...) {
      }
    }
    return ok;
  }

  // All the IDs share one transaction: if a statement fails for the third ID, the first two
  // declarations are restored as well. An empty list succeeds without asking for a connection.
  bool DeleteSbjl(const std::vector<int32_t>& ids) override {
    if (ids.empty()) return true;
    Ref<sorrel::IDBObject> db;
    bool began = false;
    const bool ok = dao::Guarded(*this, "TJssbDAO.DeleteSbjl", [&] {
      db = dao::Connection();
      if (!db->BeginTrans()) return Fail(dao::ExecFailed);
      began = true;
      for (int32_t id : ids)
        for (const char* statement : kDeletes)
          if (!db->ExecSQL(statement, {dao::Int(id)})) return Fail(dao::ExecFailed);
      began = false;
      if (!db->Commit()) {
        db->Rollback();
        return Fail(dao::ExecFailed);
      }
      return true;
    });
    if (!ok && began && db) db->Rollback();
    return ok;
  }

 private:
  // The statement must have exactly one "?", the payer's registration number, and must select the
  // named column, which also becomes the key of each object. The list is assigned only on success,
  // so a failure leaves the caller's text as it was.
  bool Distinct(const char* sql, const char* column, std::string& list) {
    Ref<sorrel::IDBObject> db = dao::Connection();
    Ref<sorrel::IDBRecordSet> rows;
    if (!dao::Open(*db, sql, {dao::CurrentDjxh()}, rows)) return Fail(kListFailed);
    Json out = Json::array();
    for (dao::TRow row(rows); !row.Eof(); row.Next()) out.push_back({{column, row.Text(column)}});
    list = dao::Dump(out);
    return true;
  }

  // A stored declaration: only its amounts, jhsx, bz and the save time change.
  bool UpdateDeclaration(sorrel::IDBObject& db, Json& r) {
    // The values follow the SET order of kUpdateExtension, with the head ID last for its WHERE.
    // The head row itself is not written here.
    if (!db.ExecSQL(kUpdateExtension, {dao::TextOf(r, "jhsx"), dao::Amount(dao::FloatOf(r, "ybjfehj")), Now(),
                                       dao::TextOf(r, "bz"), dao::IntOf(r, "id")}))
      return Fail(kUpdateFailed);
    // Lines and items are matched by their own ids, and rows are only updated: none is added or
    // removed.
    for (Json& line : ArrayOf(r, "mxlb")) {
      sorrel::TDBValues values;
      // Nine amounts in the SET order of kUpdateLine; the id appended after them fills the tenth
      // marker.
      for (const char* key : kLineAmounts) values.push_back(LineValue(line, key));
      values.emplace_back(dao::IntOf(line, "id"));
      if (!db.ExecSQL(kUpdateLine, values)) return Fail(kUpdateFailed);
      for (const char* list : {"tzxmlb", "tjxmlb"})
        for (const Json& item : ArrayOf(line, list))
          if (!db.ExecSQL(kUpdateItem, {dao::Amount(dao::FloatOf(item, "tzje")), dao::IntOf(item, "id")}))
            return Fail(kUpdateFailed);
    }
    return true;
  }

  // A new declaration: the head, its extension row, the lines and their items; each line
  // and item gets the key of the row just inserted.
  bool InsertDeclaration(sorrel::IDBObject& db, Json& r, int64_t& key) {
    // Must come first: the key it gives is the zbid of the extension row and of every line. It is
    // returned through key, and SaveData writes it into the record.
    if (!InsertRecord(r, key)) return false;
    if (!db.ExecSQL(kInsertExtension, {key, dao::TextOf(r, "jsnf"), dao::TextOf(r, "jhsx"),
                                       dao::Amount(dao::FloatOf(r, "ybjfehj")), Now(), dao::TextOf(r, "bz")}))
      return Fail(kInsertFailed);
    for (Json& line : ArrayOf(r, "mxlb")) {
      if (!line.is_object()) throw std::runtime_error("明细不是对象");
      // The head key, seven texts and nine amounts fill the seventeen markers of kInsertLine in
      // order.
      sorrel::TDBValues values{key};
      for (const char* name : kLineTexts) values.emplace_back(dao::TextOf(line, name));
      for (const char* name : kLineAmounts) values.push_back(LineValue(line, name));
      if (!db.ExecSQL(kInsertLine, values)) return Fail(kInsertFailed);
      // Read right after the line's insert, because the item inserts below change the last key.
      // The local copy then serves as mxbID for all items of the line.
      const int64_t lineId = db.LastInsertId();
      if (lineId <= 0) return Fail(dao::QueryFailed);
      // Written before the item arrays are taken from the line, since adding a key may move the
      // line's other members. Any id the line already had, for instance from a failed earlier
      // save, is replaced.
      line["id"] = lineId;
      for (const char* list : {"tzxmlb", "tjxmlb"})
        for (Json& item : ArrayOf(line, list)) {
          if (!item.is_object()) throw std::runtime_error("调整项目不是对象");
          if (!db.ExecSQL(kInsertItem, {lineId, dao::TextOf(item, "xmdm"), dao::TextOf(item, "xmmc"),
                                        dao::IntOf(item, "tzbz"), dao::Amount(dao::FloatOf(item, "tzje"))}))
            return Fail(kInsertFailed);
          const int64_t itemId = db.LastInsertId();
          if (itemId <= 0) return Fail(dao::QueryFailed);
          item["id"] = itemId;
        }
    }
    return true;
  }
};

constexpr sorrel::TGUID kIids[] = {IJssbDAO::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass JssbDAOServiceClass{"TJssbDAO", &baseservice::CreateBusinessObject<TJssbDAO>, kIids};

}  // namespace declservice
