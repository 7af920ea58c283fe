// The employee detail: the service forwards each read to the data-access object, which
// reads the staff tables and the employer's registrations on the main connection. Every
// statement is narrowed by the employer and the employee, with bound values.
#include <charconv>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/businessobject.h"
#include "declservice/daohelpers.h"
#include "declservice/employeedetail.h"
#include "declservice/employeedetaildao.h"
#include "declservice/employeedetailimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "win/text.h"
#include "win/values.h"

namespace declservice {
namespace {

using dao::MainConnection;
using dao::TColumns;
using sorrel::IDBObject;
using sorrel::IDBRecordSet;
using sorrel::Ref;
using sorrel::TDBValues;

// Goes into every logged failure of the data-access class as the part before the operation name,
// so it has to stay in step with the class name registered at the end of the file.
constexpr const char* kClass = "TEmployeeDetailDaoImpl";

// The bound values follow the order of the question marks: employer first, employee second.
// DISTINCT folds identical rows, but rows that differ in one of the columns still come back
// separately, and getJbxxData takes just the first.
constexpr const char* kJbxx =
    "SELECT DISTINCT rydjxh, xm, zjlx, zjhm, rynsrsbh, gjdq, xb, csrq FROM sb_ryxxb WHERE djxh = ? AND rydjxh = ?";
// One office can hold several registrations of the same employee, told apart by dwsbbm, so
// DISTINCT is needed to list each office once.
constexpr const char* kSbjbjg = "SELECT DISTINCT sbjbjgdm FROM sb_rycbjgxxb WHERE djxh = ? AND rydjxh = ?";
// Takes the next step down from the office list: the dwsbbm values found at one sbjbjgdm. Office
// and dwsbbm together then select the rows for kCbxx and kCbxm.
constexpr const char* kDwsbbm =
    "SELECT DISTINCT dwsbbm FROM sb_rycbjgxxb WHERE djxh = ? AND rydjxh = ? AND sbjbjgdm = ?";
// LIMIT 1 fits the single entity that getCbxxData fills. There is no ORDER BY, so nothing here
// fixes which row is returned if several match.
constexpr const char* kCbxx =
    "SELECT sbjbjgdm, dwsbbm, grsbbm, hjlxMc, hjlxDm, sbhm, yddh, txdz FROM sb_rycbjgxxb "
    "WHERE djxh = ? AND rydjxh = ? AND sbjbjgdm = ? AND dwsbbm = ? LIMIT 1";
// Unlike kCbxx this has no limit, since an employee may have several items under one registration.
// DISTINCT drops rows that agree in all six columns.
constexpr const char* kCbxm =
    "SELECT DISTINCT zsxmdm, zspmdm, zszmdm, jfgz, ksjfyf, tzjfyf FROM sb_rycbxmb "
    "WHERE djxh = ? AND rydjxh = ? AND sbjbjgdm = ? AND dwsbbm = ?";
// The employee's items at the employer's valid registrations, with the registration's office.
constexpr const char* kSwjgJfgz =
    "SELECT j.swjgdm AS swjgdm, m.jfgz AS jfgz FROM sb_rycbxmb m JOIN sb_dwcbjgxxb j ON j.djxh = m.djxh AND "
    "j.sbjbjgdm = m.sbjbjgdm AND j.dwsbbm = m.dwsbbm AND j.yxbz = ? WHERE m.djxh = ? AND m.rydjxh = ? "
    "ORDER BY j.rowid, m.rowid";

// Builds the owned string explicitly, because a string_view does not convert to std::string by
// itself inside the value lists below.
std::string Text(std::string_view v) { return std::string(v); }

// The whole text as a decimal integer of 32 bits (an optional sign), else the default.
int32_t IntOr(std::string_view text, int32_t fallback) {
  // from_chars accepts a minus sign but not a plus sign, so the plus is removed first. A text of
  // "+" alone becomes empty and ends in the fallback.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // All three tests are needed. "12a" parses as 12 but stops before the "a", "3000000000" reports
  // out of range, and an empty text has no digits; each gives the fallback. "2" passes and gives
  // 2.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

// Opens the query and reads its rows. The result is whether the query ran; an exception
// while reading is logged as "[异常]TEmployeeDetailDaoImpl.<op>：[…]" with its text as the
// error text and leaves the result as it was.
template <class Read>
bool Run(std::string_view operation, std::string_view sql, const TDBValues& values, std::string& error,
         Read read) noexcept {
  // Stays false until the query has opened, so the handlers below can share one return statement
  // for both kinds of failure.
  bool ran = false;
  try {
    // Declared before the record set, so that on leaving the block the record set is released
    // first and the connection reference after it.
    Ref<IDBObject> db = MainConnection();
    Ref<IDBRecordSet> rows;
    // A refused query and a missing record set are turned into an exception carrying the
    // connection's last error, so that they are logged by the same handler as everything else. The
    // result is still false at this point.
    if (!db->OpenQuery(sql, values, rows) || !rows) throw std::runtime_error(db->LastError());
    // Set before the rows are read. If reading then throws, the caller gets true together with a
    // non-empty error, and a list may hold the rows read so far; a caller that needs complete data
    // must look at the error text too.
    ran = true;
    read(*rows);
  } catch (const std::exception& e) {
    error = e.what();
    LogAccessException(kClass, operation, error);
  } catch (...) {
    error = "unknown failure";
    LogAccessException(kClass, operation, error);
  }
  return ran;
}

// Each method empties the error text and its output before the query, so values of an earlier call
// never show through. The reading itself is left to a lambda that Run calls once with the open
// record set.
class TEmployeeDetailDaoImpl final
    : public baseservice::TImplements<baseservice::TBusinessObject, IEmployeeDetailDao> {
 public:
  bool getJbxxData(std::string_view djxh, std::string_view rydjxh, TYgcbxxMxEntity& entity,
                   std::string& error) override {
    error.clear();
    entity.Clear();
    return Run("getJbxxData", kJbxx, {Text(djxh), Text(rydjxh)}, error, [&](IDBRecordSet& rows) {
      // An employee without a row is not an error: the result is true, the error text is empty and
      // the entity stays as Clear left it.
      if (rows.Eof()) return;
      // The indexes below are positions in this list of names, so a name inserted or moved here
      // shifts every col[n] after it.
      TColumns col(rows, {"rydjxh", "xm", "zjlx", "zjhm", "rynsrsbh", "gjdq", "xb", "csrq"});
      entity.rydjxh = col[0].AsString();
      entity.xm = col[1].AsString();
      entity.zjlx = col[2].AsInteger();
      entity.zjhm = col[3].AsString();
      entity.rynsrsbh = col[4].AsString();
      entity.gjdq = col[5].AsString();
      // This column is read as text and converted, so an empty or non-numeric value becomes 1
      // while "2" gives 2. The default applies only when a row exists.
      entity.xb = IntOr(col[6].AsString(), 1);
      entity.csrq = col[7].AsString();
    });
  }

  bool getSbjbjgData(std::string_view djxh, std::string_view rydjxh, std::vector<std::string>& list,
                     std::string& error) override {
    error.clear();
    list.clear();
    return Run("getSbjbjgData", kSbjbjg, {Text(djxh), Text(rydjxh)}, error, [&](IDBRecordSet& rows) {
      // The columns are looked up once, before the loop; col[0] then gives the value of whichever
      // row Next has moved to.
      TColumns col(rows, {"sbjbjgdm"});
      for (; !rows.Eof(); rows.Next()) list.push_back(col[0].AsString());
    });
  }

  bool getDwsbbmData(std::string_view djxh, std::string_view rydjxh, std::string_view sbjbjgdm,
                     std::vector<std::string>& list, std::string& error) override {
    error.clear();
    list.clear();
    return Run("getDwsbbmData", kDwsbbm, {Text(djxh), Text(rydjxh), Text(sbjbjgdm)}, error,
               [&](IDBRecordSet& rows) {
                 TColumns col(rows, {"dwsbbm"});
                 for (; !rows.Eof(); rows.Next()) list.push_back(col[0].AsString());
               });
  }

  bool getCbxxData(std::string_view djxh, std::string_view rydjxh, std::string_view sbjbjgdm,
                   std::string_view dwsbbm, TYgcbxxMx_CbxxEntity& entity, std::string& error) override {
    error.clear();
    entity.Clear();
    return Run("getCbxxData", kCbxx, {Text(djxh), Text(rydjxh), Text(sbjbjgdm), Text(dwsbbm)}, error,
               [&](IDBRecordSet& rows) {
                 // As with the basic data, no matching row gives true with a cleared entity.
                 if (rows.Eof()) return;
                 TColumns col(rows, {"sbjbjgdm", "dwsbbm", "grsbbm", "hjlxMc", "hjlxDm", "sbhm", "yddh", "txdz"});
                 entity.sbjbjgdm = col[0].AsString();
                 entity.dwsbbm = col[1].AsString();
                 entity.grsbbm = col[2].AsString();
                 entity.hjlxMc = col[3].AsString();
                 entity.hjlxDm = col[4].AsString();
                 entity.sbhm = col[5].AsString();
                 entity.yddh = col[6].AsString();
                 entity.txdz = col[7].AsString();
               });
  }

  bool getCbxmData(std::string_view djxh, std::string_view rydjxh, std::string_view sbjbjgdm,
                   std::string_view dwsbbm, std::vector<TYgcbxxMx_CbxmEntity>& list, std::string& error) override {
    error.clear();
    list.clear();
    return Run("getCbxmData", kCbxm, {Text(djxh), Text(rydjxh), Text(sbjbjgdm), Text(dwsbbm)}, error,
               [&](IDBRecordSet& rows) {
                 TColumns col(rows, {"zsxmdm", "zspmdm", "zszmdm", "jfgz", "ksjfyf", "tzjfyf"});
                 for (; !rows.Eof(); rows.Next()) {
                   // The reference is good only until the next emplace_back, which may move the
                   // vector's storage, so it must not be kept beyond this pass of the loop.
                   TYgcbxxMx_CbxmEntity& e = list.emplace_back();
                   e.zsxmdm = col[0].AsString();
                   e.zspmdm = col[1].AsString();
                   e.zszmdm = col[2].AsString();
                   e.jfgz = col[3].AsString();
                   e.ksjfyf = col[4].AsString();
                   e.tzjfyf = col[5].AsString();
                 }
               });
  }

  bool getSwjgJfgz(std::string_view djxh, std::string_view rydjxh, std::vector<TSwjgJfgzEntity>& list,
                   std::string& error) override {
    error.clear();
    list.clear();
    // "Y" comes first because its question mark sits in the JOIN condition, ahead of the two in
    // the WHERE clause.
    return Run("getSwjgJfgz", kSwjgJfgz, {std::string("Y"), Text(djxh), Text(rydjxh)}, error,
               [&](IDBRecordSet& rows) {
                 TColumns col(rows, {"swjgdm", "jfgz"});
                 // Holds positions instead of pointers, since the list grows while the map is in
                 // use and its elements may move.
                 std::map<std::string, size_t> index;  // office -> its entity in the list
                 for (; !rows.Eof(); rows.Next()) {
                   const std::string swjgdm = col[0].AsString();
                   double value = 0;
                   // A wage that cannot be read counts as 0 and does not drop the row, so its
                   // office still appears in the result.
                   if (!win::TryStrToFloat(col[1].AsString(), value)) value = 0;
                   // A value that Currency cannot hold also becomes zero. Rounding comes before
                   // the comparison, so the kept maximum is compared at the precision in which it
                   // is stored.
                   const win::Currency wage = win::Currency::FromDouble(value).value_or(win::Currency{}).RoundTo2();
                   // Keeps the highest wage per office. list.size() is the position a new entity
                   // will take, so the emplace must come before the push_back. Rows A 5000, B
                   // 3000, A 6000 put A at 0 and B at 1; the third row finds A again and raises
                   // it, giving A 6000, B 3000 in order of first appearance.
                   auto [at, added] = index.emplace(swjgdm, list.size());
                   if (added) list.push_back({swjgdm, wage});
                   else if (wage > list[at->second].jfgz) list[at->second].jfgz = wage;
                 }
               });
  }
};

// The service: each read goes to the data-access object, fetched for every call.
class TEmployeeDetailServiceImpl final
    : public baseservice::TImplements<baseservice::TBusinessObject, IEmployeeDetailService> {
 public:
  bool getJbxxData(std::string_view djxh, std::string_view rydjxh, TYgcbxxMxEntity& entity,
                   std::string& error) override {
    // The same error string is passed to Forward and captured for the data-access call, so
    // whichever of them fails writes the text the caller sees.
    return Forward(error, [&](IEmployeeDetailDao& dao) { return dao.getJbxxData(djxh, rydjxh, entity, error); });
  }
  bool getSbjbjgData(std::string_view djxh, std::string_view rydjxh, std::vector<std::string>& list,
                     std::string& error) override {
    return Forward(error, [&](IEmployeeDetailDao& dao) { return dao.getSbjbjgData(djxh, rydjxh, list, error); });
  }
  bool getDwsbbmData(std::string_view djxh, std::string_view rydjxh, std::string_view sbjbjgdm,
                     std::vector<std::string>& list, std::string& error) override {
    return Forward(error,
                   [&](IEmployeeDetailDao& dao) { return dao.getDwsbbmData(djxh, rydjxh, sbjbjgdm, list, error); });
  }
  bool getCbxxData(std::string_view djxh, std::string_view rydjxh, std::string_view sbjbjgdm,
                   std::string_view dwsbbm, TYgcbxxMx_CbxxEntity& entity, std::string& error) override {
    return Forward(error, [&](IEmployeeDetailDao& dao) {
      return dao.getCbxxData(djxh, rydjxh, sbjbjgdm, dwsbbm, entity, error);
    });
  }
  bool getCbxmData(std::string_view djxh, std::string_view rydjxh, std::string_view sbjbjgdm,
                   std::string_view dwsbbm, std::vector<TYgcbxxMx_CbxmEntity>& list, std::string& error) override {
    return Forward(error, [&](IEmployeeDetailDao& dao) {
      return dao.getCbxmData(djxh, rydjxh, sbjbjgdm, dwsbbm, list, error);
    });
  }
  bool getSwjgJfgz(std::string_view djxh, std::string_view rydjxh, std::vector<TSwjgJfgzEntity>& list,
                   std::string& error) override {
    return Forward(error, [&](IEmployeeDetailDao& dao) { return dao.getSwjgJfgz(djxh, rydjxh, list, error); });
  }

 private:
  // The accessor's failure ("创建接口失败！") becomes the error text.
  template <class Call>
  static bool Forward(std::string& error, Call call) noexcept {
    // On the normal path the data-access object's result and error text pass through unchanged.
    // The error is not cleared here; the called method does that first.
    try {
      Ref<IEmployeeDetailDao> dao;
      // The reference is dereferenced without a test, which relies on the accessor throwing when
      // it cannot supply the object.
      GetEmployeeDetailDao(dao);
      return call(*dao);
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown failure";
    }
    return false;
  }
};

// These arrays are handed to the ServiceClass objects below and list the interfaces each class is
// registered with: its own and the common business-object one. An interface added to a class
// belongs here as well.
constexpr sorrel::TGUID kDaoIids[] = {IEmployeeDetailDao::IID, baseservice::IBusinessObject::IID};
constexpr sorrel::TGUID kServiceIids[] = {IEmployeeDetailService::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass EmployeeDetailDaoServiceClass{
    "TEmployeeDetailDaoImpl", &baseservice::CreateBusinessObject<TEmployeeDetailDaoImpl>, kDaoIids};
const sorrel::ServiceClass EmployeeDetailServiceClass{
    "TEmployeeDetailServiceImpl", &baseservice::CreateBusinessObject<TEmployeeDetailServiceImpl>, kServiceIids};

}  // namespace declservice
