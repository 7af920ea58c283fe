#pragma once
// The data-access object of the pending contribution-wage declaration (registered under
// iid::IJfgzsbDao): one row per employee and tax office in sb_jfgzsbb, and below it one
// row per insured item in sb_jfgzsbxzb. It fills them from the employees insured this
// month, edits, deletes and clears them, lists them by person (sbly 0) or by item (sbly 1),
// gives the import its lookups of insured employees and builds the TaxML document of one
// tax office.
//
// Texts are UTF-8. Lists are cleared by the operation before it fills them unless said
// otherwise; an operation with errMsg clears it first and leaves the reason of a failure
// there. The object keeps nothing between calls.
//
// The two lookups are string-keyed tables whose values the caller owns: getCbzgMap adds a
// new TJfgzsbEntity per entry, getZszmMap a new TOwningList<TJfgzsbzszmEntity>; free them
// with FreeCbzgMap and FreeZszmMap. A key may stand more than once (an employee at two tax
// offices); its entries follow each other in the order they were added.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/hashtable.h"
#include "declservice/iids.h"
#include "declservice/jfgzsb.h"
#include "sorrel/intf.h"

namespace declservice {

class IJfgzsbDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IJfgzsbDao;

  // The pending rows of djxh, sbtype and sbly. By person (sbly 0) one TJfgzsbEntity per
  // row, newest first; by item (sbly 1) one TJfgzsbxzEntity per employee and levy item
  // (wages and month of the item), ordered by tax office, employee, category and item.
  // Conditions apply when not empty: name containing xm, ID type equal, ID number
  // containing zjhm, tax office equal. Page -1 gives every row, else pageSize rows from
  // (page - 1) * pageSize. False for another sbly and when the query does not run.
  virtual bool getData(std::string_view djxh, int32_t sbtype, int32_t sbly, TOwningList<TJfgzsbEntity>& list,
                       std::string& errMsg, int32_t page, int32_t pageSize, std::string_view xm,
                       std::string_view zjlx, std::string_view zjhm, std::string_view swjgdm) = 0;
  // Stores one employee at one tax office with his items. A stored row of the same
  // employee, office, type and mode is edited when overwrite is true (its items with the
  // cbxzId of a given item are replaced, the others stay) and refused otherwise with
  // "您已添加该职工，请勿重复添加。". Runs inside the caller's transaction when one is open.
  virtual bool addData(std::string_view djxh, const TJfgzsbEntity& row, const TOwningList<TJfgzsbzszmEntity>& items,
                       std::string& errMsg, bool overwrite) = 0;
  // Sets xjfgz and sxny: by person of the row and all its items, by item (the rows are
  // TJfgzsbxzEntity) of the row's items of that category and item. One transaction.
  virtual bool updateData(int32_t sbly, const TOwningList<TJfgzsbEntity>& rows, std::string& errMsg) = 0;
  // Deletes by person the rows with their items; by item the row's items of that category
  // and item, and the row when no item is left. One transaction.
  virtual bool delData(int32_t sbly, const TOwningList<TJfgzsbEntity>& rows, std::string& errMsg) = 0;
  // Deletes the pending rows of djxh, sbtype and sbly with their items; with dwsbbm only
  // those of employees registered under that unit number. A failure is logged.
  virtual void clearData(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string_view dwsbbm) = 0;
  // The employee's levy items of this month at the tax office (xjfgz 0, sxny empty).
  virtual bool getZspmData(std::string_view djxh, std::string_view rydjxh, std::string_view swjgdm,
                           TOwningList<TJfgzsbzspmEntity>& list, std::string& errMsg) = 0;
  // The employee's insured items of this month at the tax office (xjfgz 0, sxny the
  // current month).
  virtual bool getZszmData(std::string_view djxh, std::string_view rydjxh, std::string_view swjgdm,
                           TOwningList<TJfgzsbzszmEntity>& list, std::string& errMsg) = 0;
  // For every entry of the lookup of getCbzgMap, in order, the list getZszmData gives for
  // its employee and tax office, added to items under the same key (same positions).
  virtual bool getZszmMap(std::string_view djxh, const baseservice::THashTable& lookup, std::string& errMsg,
                          baseservice::THashTable& items) = 0;
  // Fills the pending declaration with the employees insured this month: one row per
  // employee and tax office, with that office's items; with dwsbbm only the registrations
  // under that unit number. One transaction.
  virtual bool addZczg(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string& errMsg,
                       std::string_view dwsbbm) = 0;
  // Adds (without clearing) one entry per insured employee and tax office under
  // TCommonUtils::MD5Fingerprint(xm, zjhm, zjlx). errMsg is not set; exceptions reach the
  // caller; false when the query does not run.
  virtual bool getCbzgMap(std::string_view djxh, baseservice::THashTable& lookup, std::string& errMsg) = 0;
  // The distinct tax offices of the pending rows.
  virtual bool getDsbSwjg(std::string_view djxh, int32_t sbtype, int32_t sbly, std::vector<std::string>& offices,
                          std::string& errMsg) = 0;
  // The TaxML document of one tax office; personCount = its pending rows, rowCount = the
  // rows getData lists for the office.
  virtual bool getDsbData(std::string_view djxh, std::string_view swjgdm, int32_t sbtype, int32_t sbly,
                          std::string& document, int32_t& rowCount, int32_t& personCount, std::string& errMsg) = 0;
  // Drops the pending rows of the tax offices whose annual period is closed and adds those
  // offices to closed (not cleared). errMsg is not set.
  virtual bool delSwjgData(std::string_view djxh, int32_t sbtype, int32_t sbly, std::vector<TSwjgEntity>& closed,
                           std::string& errMsg) = 0;
  // The insured employees for the workbook export: by person TJfgzsbEntity rows, by item
  // TJfgzsbxzEntity rows (only of levy item zspmdm when given).
  virtual bool getCbzgData(std::string_view djxh, int32_t sbly, TOwningList<TJfgzsbEntity>& list,
                           std::string& errMsg, std::string_view zspmdm) = 0;

 protected:
  ~IJfgzsbDao() = default;
};

// The entity of the lookup's entry at the index (global order); null outside.
inline TJfgzsbEntity* CbzgAt(const baseservice::THashTable& lookup, int32_t index) {
  return static_cast<TJfgzsbEntity*>(lookup.GetValueAt(index));
}
// The item list of the item lookup's entry at the index; null outside.
inline TOwningList<TJfgzsbzszmEntity>* ZszmAt(const baseservice::THashTable& items, int32_t index) {
  return static_cast<TOwningList<TJfgzsbzszmEntity>*>(items.GetValueAt(index));
}
// Frees the values of the lookups and empties them.
inline void FreeCbzgMap(baseservice::THashTable& lookup) {
  for (int32_t i = 0, n = lookup.GetCount(); i < n; ++i) delete CbzgAt(lookup, i);
  lookup.Clear();
}
inline void FreeZszmMap(baseservice::THashTable& items) {
  for (int32_t i = 0, n = items.GetCount(); i < n; ++i) delete ZszmAt(items, i);
  items.Clear();
}

}  // namespace declservice
