#pragma once
// The data-access object of the staff tables (registered under iid::IEmployeeDao): the
// employees (sb_ryxxb), their agency registrations (sb_rycbjgxxb), the insurance items of
// each registration (sb_rycbxmb) and the contribution base of each item (sb_rycbxmjfjsb).
// It stores the pages of the staff download ("0003") and of the contribution-base download
// ("0006") and answers the staff lists, counts and lookups of the views.
//
// Texts are UTF-8. Every error text is cleared first and filled on failure. The object
// keeps nothing between calls; each thread works on its own connection of the main
// database, so a worker may store a page while the views read.
#include <cstdint>
#include <string>
#include <string_view>

#include "declservice/employee.h"
#include "declservice/iids.h"
#include "sorrel/intf.h"

namespace declservice {

class IEmployeeDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IEmployeeDao;

  // The employer's employees that have at least one registration, newest first. Filters
  // apply only when not empty: ID type equal, ID number, name and unit number (dwsbbm of
  // any registration) contained. Payment state 1 keeps the paying employees (an item
  // covers the current month), 0 the stopped ones, any other value all. Page -1 gives
  // every row, else at most pageSize rows from (pageNo - 1) * pageSize. False when the
  // query could not be run (rows read before a failure stay in the list).
  virtual bool getData(std::string_view djxh, TYgcbxxList& list, std::string& error, int32_t pageNo,
                       int32_t pageSize, std::string_view zjlx, std::string_view zjhm, std::string_view xm,
                       int32_t jfzt, std::string_view dwsbbm) = 0;
  // Distinct employees in total, paying this month and stopped (all zeroed first).
  virtual bool GetRyCounts(std::string_view djxh, int32_t& total, int32_t& paying, int32_t& stopped,
                           std::string& error) = 0;
  // Stores one page of the staff download in one transaction and moves the employer's
  // cursor ("ygcbxx_gxsj", "ygcbxx_maxid") to the page's after the commit. The numbers of
  // employees inserted and updated are added to added and changed. With firstLoad every
  // record is inserted without looking for stored rows. Any failure stores nothing of the
  // page and leaves the cursor.
  virtual bool addOrUpdateYgcbxx(std::string_view djxh, std::string_view xml, int32_t& added, int32_t& changed,
                                 std::string& error, bool firstLoad) = 0;
  // Stores one page of the contribution-base download the same way (cursor "ygjfjs_gxsj",
  // "ygjfjs_maxid").
  virtual bool addOrUpdateYgjfjs(std::string_view djxh, std::string_view xml, std::string& error,
                                 bool firstLoad) = 0;
  // The employees' items with their contribution bases (items without a base left out),
  // by employee in storing order, then by levy item, sub-item and detail; filters and
  // pages as getData.
  virtual bool getJfjscxData(std::string_view djxh, TYgjfjscxList& list, std::string& error, int32_t pageNo,
                             int32_t pageSize, std::string_view zjlx, std::string_view zjhm,
                             std::string_view xm) = 0;
  // The number of the employer's employee rows; 0 when the query fails.
  virtual int32_t GetYgzs(std::string_view djxh) = 0;
  // Fills rydjxh, xm, xb, zjlx, zjhm, csrq and gjdq of the entity from the employer's
  // employee with that person number at the agency (jfzt and rynsrsbh stay).
  virtual bool GetRyxxByGrsbbm(std::string_view djxh, TYgcbxxEntity& entity, std::string_view grsbbm,
                               std::string_view sbjbjgdm, std::string& error) = 0;
  // Sets the wage of each registration whose items have wages to the highest of them,
  // with two decimals, in one transaction; a failure changes nothing.
  virtual void UpdateRyJfgz(std::string_view djxh) = 0;
  // Deletes the employer's employees, registrations and items in one transaction (the
  // contribution bases stay).
  virtual bool clearRyxx(std::string_view djxh, std::string& error) = 0;

 protected:
  ~IEmployeeDao() = default;
};

}  // namespace declservice
