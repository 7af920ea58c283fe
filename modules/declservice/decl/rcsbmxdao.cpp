// TRcsbmxDAO: the assessment lines of the daily declarations (sb_rcsbmxb).
#include <stdexcept>
#include <string>

#include "baseservice/businessobject.h"
#include "declservice/daosupport.h"
#include "declservice/declaration.h"
#include "declservice/declimpl.h"
#include "declservice/getters.h"
#include "declservice/rcsbmx.h"

namespace declservice {
namespace {

using dao::Json;
using sorrel::Ref;

// Stores, reads back and flags the assessment lines of a declaration head, with zbID as the key
// that ties them to it. CommitData inserts the lines one by one and hands the persons of each to
// an IRcsbRyxxDAO, which in turn calls UpdateRyxzbz here to mark the line. The head row has to
// exist before its lines can be found again, because GetMxByZbID and MxExists both join sb_sbzb. A
// failed statement gives false, with the error text set through Fail.
constexpr const char* kSelect =
    "SELECT zb.swjgdm, mxb.* from sb_rcsbmxb mxb INNER JOIN sb_sbzb zb on mxb.zbId=zb.ID WHERE zbId=?";
// Lines count only under heads in state 0, 1, 3 or 5. State 4, which ParseSbzf gives for reply
// code 00000, is absent, so a line under such a head does not count as existing.
constexpr const char* kExists =
    "SELECT 1 FROM sb_rcsbmxb A INNER JOIN sb_sbzb B ON A.zbID = B.ID WHERE B.sbzl=1 AND A.dwhdid = ? AND "
    "A.sblsh = ? AND B.djxh = ? AND B.sbzt in (0, 1, 3, 5)";
// The 23 columns are bound by position, so a column added or moved here needs the same change in
// the value list of CommitData.
constexpr const char* kInsert =
    "INSERT INTO sb_rcsbmxb (zbID, dwhdid, sblsh, xxh, sbjbjgdm, dwsbbm, hdscrq, zsxmdm, zspmdm, zszmdm, jfrs, "
    "jfjs, fl, yjfe, sfyrymx, jhsx, sfyxzrymx, sjly, zzgzze, xzsbfsdm,ssqq,ssqz,zjtzlsh) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kUpdateFlag = "update sb_rcsbmxb set sfyxzrymx=? where zbID=? and dwhdid=?";

// An item that does not offer IRcsbMx ends in an exception naming its index, so CommitData never
// goes on with a null line.
Ref<IRcsbMx> LineAt(IItems& lines, int32_t index) {
  Ref<sorrel::IInterface> item;
  lines.Get(index, item);
  Ref<IRcsbMx> line = sorrel::QueryAs<IRcsbMx>(item);
  if (!line) throw std::runtime_error("明细对象无效：" + std::to_string(index));
  return line;
}

class TRcsbmxDAO final : public baseservice::TImplements<baseservice::TSBBaseObj, IRcsbmxDAO> {
 public:
  std::string GetErrorMsg() override { return TSBBaseObj::GetErrorMsg(); }
  void SetErrorMsg(std::string_view text) override { TSBBaseObj::SetErrorMsg(text); }

  bool GetMxByZbID(int32_t zbID, Ref<IItems>& lines) override {
    dao::TTrace trace("TRcsbmxDAO.GetMxByZbID");
    // The caller gets a new list before the query runs, so a failed query leaves it empty instead
    // of holding earlier lines.
    lines = Ref<IItems>(new TItems());
    return dao::Guarded(*this, "TRcsbmxDAO.GetMxByZbID", [&] {
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> rows;
      if (!dao::Open(*db, kSelect, {dao::Int(zbID)}, rows)) return Fail(dao::QueryFailed);
      for (dao::TRow row(rows); !row.Eof(); row.Next()) {
        Ref<IRcsbMx> line = NewRcsbMx();
        line->SetZbID(zbID);
        // This value comes from the joined head; kInsert writes no such column for a line.
        line->SetZgswjgDm(row.Text("swjgdm"));
        line->SetDwhdid(row.Text("dwhdid"));
        line->SetSblsh(row.Text("sblsh"));
        line->SetXxh(row.Text("xxh"));
        line->SetFkssqq(row.Text("ssqq"));
        line->SetFkssqz(row.Text("ssqz"));
        line->SetSbjbjgDm(row.Text("sbjbjgdm"));
        line->SetDwsbbm(row.Text("dwsbbm"));
        line->SetZsxmDm(row.Text("zsxmdm"));
        line->SetZspmDm(row.Text("zspmdm"));
        line->SetZszmDm(row.Text("zszmdm"));
        line->SetJfrs(row.Int("jfrs"));
        line->SetJfjs(row.Amount("jfjs").ToDouble());
        line->SetJfbl(row.Float("fl"));
        line->SetYjfe(row.Amount("yjfe").ToDouble());
        line->SetSfyrymx(row.Bool("sfyrymx"));
        line->SetJhsx(row.Text("jhsx"));
        line->SetSfyxzrymx(row.Bool("sfyxzrymx"));
        line->SetSjly(row.Text("sjly"));
        // Selection and group are not stored by kInsert, so each loaded line starts selected and
        // in group 0. The persons of the line are not loaded here.
        line->SetSelected(true);
        line->SetGroupIndex(0);
        line->SetZzgzze(row.Amount("zzgzze").ToDouble());
        line->SetXzsbfsdm(row.Text("xzsbfsdm"));
        line->SetHdscrq(row.Text("hdscrq"));
        line->SetZjtzlsh(row.Text("zjtzlsh"));
        lines->Add(line.get());
      }
      return true;
    });
  }

  // False means either that no line matches or that the check failed. A failed query also sets the
  // error text, while an exception is only logged, so false alone does not prove that the line is
  // absent.
  bool MxExists(std::string_view dwhdid, std::string_view sblsh) override {
    try {
      Ref<sorrel::IDBObject> db = dao::Connection();
      Ref<sorrel::IDBRecordSet> rows;
      if (!dao::Open(*db, kExists, {dao::Text(dwhdid), dao::Text(sblsh), dao::CurrentDjxh()}, rows))
        return Fail(dao::QueryFailed);
      return rows->HasRecord();
    } catch (const std::exception& e) {
      dao::LogException("TRcsbmxDAO.MxExists", e.what());
    } catch (...) {
      dao::LogException("TRcsbmxDAO.MxExists", "unknown failure");
    }
    return false;
  }

  // Opens no transaction itself: taking back the lines inserted before a failure is up to a
  // transaction held by the caller. A null list counts as nothing to store and succeeds.
  bool CommitData(IItems* lines, int32_t zbID) override {
    dao::TTrace trace("TRcsbmxDAO.CommitData");
    const bool ok = dao::Guarded(*this, "TRcsbmxDAO.CommitData", [&] {
      if (!lines) return true;
      for (int32_t i = 0; i < lines->GetCount(); ++i) {
        Ref<IRcsbMx> line = LineAt(*lines, i);
        Ref<sorrel::IDBObject> db = dao::Connection();
        // The order is that of kInsert. sfyxzrymx goes in as 0 whatever the line object holds;
        // UpdateRyxzbz raises it to 1 once the persons are stored.
        const sorrel::TDBValues values{
            dao::Int(zbID),           line->GetDwhdid(),  line->GetSblsh(),   line->GetXxh(),
            line->GetSbjbjgDm(),      line->GetDwsbbm(),  line->GetHdscrq(),  line->GetZsxmDm(),
            line->GetZspmDm(),        line->GetZszmDm(),  dao::Int(line->GetJfrs()), dao::Amount(line->GetJfjs()),
            dao::Rate(line->GetJfbl()), dao::Amount(line->GetYjfe()), dao::Int(line->GetSfyrymx() ? 1 : 0),
            line->GetJhsx(),          dao::Int(0),        line->GetSjly(),    dao::Amount(line->GetZzgzze()),
            line->GetXzsbfsdm(),      line->GetFkssqq(),  line->GetFkssqz(),  line->GetZjtzlsh()};
        if (!db->ExecSQL(kInsert, values)) return Fail(dao::ExecFailed);
        line->SetZbID(zbID);
        std::string employees;
        line->GetMxJson(employees);
        const Json data = dao::ParseArray(employees);
        if (!data.empty()) {
          Ref<IRcsbRyxxDAO> persons;
          GetRcsbRyxxDAO(persons);
          // Each person has to carry the dwhdid of this line itself, since only zbID is added here
          // and both keys tie the person rows and the flag to the line.
          std::string record = dao::Dump(Json{{"zbID", zbID}, {"data", data}});
          if (!persons->CommitData(record)) return Fail(persons->GetErrorMsg());
        }
      }
      return true;
    });
    // After a failure the lines already inserted lose their key too, so no object keeps the key of
    // a commit that failed. Items of another type are skipped, and an exception here is swallowed
    // so that the caller still gets the first failure.
    if (!ok && lines) {
      try {
        for (int32_t i = 0; i < lines->GetCount(); ++i) {
          Ref<sorrel::IInterface> item;
          lines->Get(i, item);
          if (Ref<IRcsbMx> line = sorrel::QueryAs<IRcsbMx>(item)) line->SetZbID(-1);
        }
      } catch (...) {
      }
    }
    return ok;
  }

  bool UpdateRyxzbz(int32_t zbID, std::string_view dwhdid, bool stored) override {
    dao::TTrace trace("TRcsbmxDAO.UpdateRyxzbz");
    return dao::Guarded(*this, "TRcsbmxDAO.UpdateRyxzbz", [&] {
      Ref<sorrel::IDBObject> db = dao::Connection();
      if (!db->ExecSQL(kUpdateFlag, {dao::Int(stored ? 1 : 0), dao::Int(zbID), dao::Text(dwhdid)}))
        return Fail(dao::ExecFailed);
      return true;
    });
  }

 private:
  bool Fail(std::string_view text) {
    SetErrorText(text);
    return false;
  }
};

constexpr sorrel::TGUID kIids[] = {IRcsbmxDAO::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass RcsbmxDAOServiceClass{"TRcsbmxDAO", &baseservice::CreateBusinessObject<TRcsbmxDAO>,
                                                 kIids};

}  // namespace declservice
