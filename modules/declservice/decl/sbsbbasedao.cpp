// The head table sb_sbzb shared by every kind of declaration (declservice/sbsbbasedao.h).
#include "declservice/sbsbbasedao.h"

#include <stdexcept>

#include "win/values.h"

namespace declservice {

using dao::Json;
using sorrel::Ref;

namespace {

// Keeps the head rows of declarations in sb_sbzb: inserts them, changes their states and lists
// those that still need work. The public methods take JSON text and run inside dao::Guarded, while
// ReSendRecord, ResetRecord and InsertRecord do the work on parsed records. Most lookups are
// limited to the current djxh, whereas the result and reset updates go by the row's ID alone.
// InsertRecord hands out the new ID that the lines of a declaration then use as their zbID.
constexpr const char* kInsert =
    "INSERT INTO sb_sbzb(sbzl,yblsh,djxh,sbdh,swjgdm,yzpzxh,yzpzzldm,sbzt,sbsj,sbjgcode,sbjgxxxx,jkzt,jkjgxxxx) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kUpdateSbjg =
    "UPDATE sb_sbzb set yzpzxh=?, yzpzzldm=?, sbzt=?, sbjgxxxx=?, sbjgcode=? WHERE ID=?";
constexpr const char* kUpdateJkzt = "UPDATE sb_sbzb SET jkzt=? where djxh=? and yzpzxh=?";
// Besides the new serial, state and time, this empties the stored result text and code, so an old
// result does not stay beside the new state.
constexpr const char* kReset = "UPDATE sb_sbzb set yblsh=?,sbzt=?, sbjgxxxx='', sbjgcode='', sbsj=? WHERE ID=?";
constexpr const char* kUnpaid = "SELECT yzpzxh from sb_sbzb where djxh=? and jkzt in(?,?,?) and sbzt=? ";
constexpr const char* kAwaiting = "SELECT * FROM sb_sbzb WHERE djxh=? AND sbzt in (0, 3) ";
constexpr const char* kFind = "select id, sbzt from sb_sbzb where djxh=? and yzpzxh=?";

// The kind -1 means every kind and adds nothing. The condition starts without a blank, so the
// statement before it has to end with one, as kUnpaid and kAwaiting do; its value must be the last
// one bound.
std::string KindCondition(int32_t sbzl, sorrel::TDBValues& values) {
  if (sbzl == -1) return {};
  values.emplace_back(static_cast<int64_t>(sbzl));
  return "AND sbzl=?";
}

}  // namespace

// The next three do no work and report success or zero rows, leaving the text arguments as they
// were.
bool TSBSbBaseDAO::GetData(std::string_view, std::string&, int32_t, int32_t) { return true; }
int32_t TSBSbBaseDAO::GetCount(std::string_view) { return 0; }
bool TSBSbBaseDAO::CommitData(std::string&) { return true; }

// The record is written back after success and failure alike. On success it shows sbzt 0, but not
// the new time or the emptied result fields, which change only in the table.
bool TSBSbBaseDAO::UpdateReSend(std::string& record) {
  return dao::Guarded(*this, "TSBSbBaseDAO.UpdateReSend", [&] {
    Json parsed = dao::ParseObject(record);
    const bool ok = ReSendRecord(parsed);
    record = dao::Dump(parsed);
    return ok;
  });
}

bool TSBSbBaseDAO::ReSendRecord(Json& record) {
  // Reading through contains avoids adding a null sbzt to the record. The old value is kept
  // because ResetRecord takes the state from the record, so it has to be changed before the update
  // is known to work.
  const Json before = record.contains("sbzt") ? record["sbzt"] : Json();
  record["sbzt"] = 0;
  if (ResetRecord(record)) return true;
  // A record that came without a state leaves without one, and not with the 0 that was never
  // stored.
  if (before.is_null())
    record.erase("sbzt");
  else
    record["sbzt"] = before;
  return false;
}

bool TSBSbBaseDAO::UpdateJkzt(std::string_view yzpzxh, int32_t jkzt) {
  // The trace and error names say TSbzbDAO, so that is the name to search for in the logs.
  dao::TTrace trace("TSbzbDAO.UpdateJkzt");
  return dao::Guarded(*this, "TSbzbDAO.UpdateJkzt", [&] {
    Ref<sorrel::IDBObject> db = dao::Connection();
    if (!db->ExecSQL(kUpdateJkzt, {dao::Int(jkzt), dao::CurrentDjxh(), dao::Text(yzpzxh)}))
      return Fail(dao::ExecFailed);
    return true;
  });
}

// Writes the result fields as one set: a record has to bring all of them plus ID, since every
// column in the statement is overwritten.
bool TSBSbBaseDAO::UpdateSbjg(std::string_view record) {
  dao::TTrace trace("TSbzbDAO.UpdateSbjg");
  return dao::Guarded(*this, "TSbzbDAO.UpdateSbjg", [&] {
    const Json r = dao::ParseObject(record);
    Ref<sorrel::IDBObject> db = dao::Connection();
    if (!db->ExecSQL(kUpdateSbjg, {dao::TextOf(r, "yzpzxh"), dao::TextOf(r, "yzpzzldm"), dao::IntOf(r, "sbzt"),
                                   dao::TextOf(r, "sbjgxxxx"), dao::TextOf(r, "sbjgcode"), dao::IntOf(r, "ID")}))
      return Fail(dao::ExecFailed);
    return true;
  });
}

// Unlike UpdateReSend, this stores the sbzt given in the record and does not write the record back
// to the caller.
bool TSBSbBaseDAO::SbReset(std::string& record) {
  dao::TTrace trace("TSbzbDAO.SbReset");
  return dao::Guarded(*this, "TSbzbDAO.SbReset", [&] {
    Json parsed = dao::ParseObject(record);
    return ResetRecord(parsed);
  });
}

bool TSBSbBaseDAO::ResetRecord(Json& record) {
  Ref<sorrel::IDBObject> db = dao::Connection();
  // In this pattern nn is the minutes, mm being the month.
  const std::string now = win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now());
  if (!db->ExecSQL(kReset, {dao::TextOf(record, "yblsh"), dao::IntOf(record, "sbzt"), now, dao::IntOf(record, "ID")}))
    return Fail(dao::ExecFailed);
  return true;
}

bool TSBSbBaseDAO::GetAllWjkjl(std::string& list, int32_t sbzl) {
  dao::TTrace trace("TSbzbDAO.GetAllWjkjl");
  list = "[]";
  return dao::Guarded(*this, "TSbzbDAO.GetAllWjkjl", [&] {
    // Bound in marker order: djxh, then 0, 1 and 2 for jkzt, then 1 for sbzt. KindCondition adds
    // the kind behind them.
    sorrel::TDBValues values{dao::CurrentDjxh(), dao::Int(0), dao::Int(1), dao::Int(2), dao::Int(1)};
    const std::string sql = kUnpaid + KindCondition(sbzl, values);
    Ref<sorrel::IDBObject> db = dao::Connection();
    Ref<sorrel::IDBRecordSet> rows;
    if (!dao::Open(*db, sql, values, rows)) return Fail(dao::QueryFailed);
    Json out = Json::array();
    for (dao::TRow row(rows); !row.Eof(); row.Next()) out.push_back({{"yzpzxh", row.Text("yzpzxh")}});
    list = dao::Dump(out);
    return true;
  });
}

// Lists heads in state 0, which ReSendRecord sets, and state 3, which Sbzf sets once a void has
// been accepted.
bool TSBSbBaseDAO::GetAllSbdfkjl(std::string& list, int32_t sbzl) {
  dao::TTrace trace("TSbzbDAO.GetAllSbdfkjl");
  list = "[]";
  return dao::Guarded(*this, "TSbzbDAO.GetAllSbdfkjl", [&] {
    sorrel::TDBValues values{dao::CurrentDjxh()};
    const std::string sql = kAwaiting + KindCondition(sbzl, values);
    Ref<sorrel::IDBObject> db = dao::Connection();
    Ref<sorrel::IDBRecordSet> rows;
    if (!dao::Open(*db, sql, values, rows)) return Fail(dao::QueryFailed);
    Json out = Json::array();
    for (dao::TRow row(rows); !row.Eof(); row.Next())
      out.push_back({{"ID", row.Int("ID")},
                     {"yblsh", row.Text("yblsh")},
                     {"sbdh", row.Text("sbdh")},
                     {"yzpzxh", row.Text("yzpzxh")},
                     {"yzpzzldm", row.Text("yzpzzldm")},
                     {"sbzt", row.Int("sbzt")}});
    list = dao::Dump(out);
    return true;
  });
}

bool TSBSbBaseDAO::InsertData(std::string_view record, int64_t& key) {
  return dao::Guarded(*this, "TSbzbDAO.InsertData", [&] { return InsertRecord(dao::ParseObject(record), key); });
}

bool TSBSbBaseDAO::InsertRecord(const Json& r, int64_t& key) {
  dao::TTrace trace("TSbzbDAO.InsertData");
  // The caller never sees an old key: it stays -1 unless the insert worked and gave an ID above
  // zero.
  key = -1;
  return dao::Guarded(*this, "TSbzbDAO.InsertData", [&] {
    Ref<sorrel::IDBObject> db = dao::Connection();
    const sorrel::TDBValues values{dao::IntOf(r, "sbzl"),     dao::TextOf(r, "yblsh"),    dao::CurrentDjxh(),
                                   dao::TextOf(r, "sbdh"),    dao::TextOf(r, "swjgdm"),   dao::TextOf(r, "yzpzxh"),
                                   dao::TextOf(r, "yzpzzldm"), dao::IntOf(r, "sbzt"),     dao::TextOf(r, "sbsj"),
                                   dao::TextOf(r, "sbjgcode"), dao::TextOf(r, "sbjgxxxx"), dao::IntOf(r, "jkzt"),
                                   dao::TextOf(r, "jkjgxxxx")};
    if (!db->ExecSQL(kInsert, values)) return Fail(dao::ExecFailed);
    // The key of the row this connection just inserted (a trigger's or another
    // connection's rows do not change it).
    const int64_t id = db->LastInsertId();
    if (id <= 0) return Fail(dao::QueryFailed);
    key = id;
    return true;
  });
}

// Has no guard of its own, so exceptions pass to the caller. False covers both a failed query and
// no match, and then id and sbzt keep what the caller put in them. If several rows match, the
// first one is used.
bool TSBSbBaseDAO::FindByYzpzxh(std::string_view yzpzxh, int32_t& id, int32_t& sbzt) {
  Ref<sorrel::IDBObject> db = dao::Connection();
  Ref<sorrel::IDBRecordSet> rows;
  if (!dao::Open(*db, kFind, {dao::CurrentDjxh(), dao::Text(yzpzxh)}, rows)) return false;
  dao::TRow row(rows);
  if (row.Eof()) return false;
  id = row.Int("id");
  sbzt = row.Int("sbzt");
  return true;
}

}  // namespace declservice
