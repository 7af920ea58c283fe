#pragma once
// The data-access objects of the contribution-wage declaration records: one row per accepted
// request in sb_jfgzsbjlb (iid::IJfgzsbjlDao), and the employees and items it declared with
// the authority's result in sb_jfgzsbjlmxb / sb_jfgzsbjlmxxzb (iid::IJfgzsbjlmxDao).
//
// Texts are UTF-8. Lists are cleared before they are filled; errMsg is cleared first and
// holds the reason of a failure. The objects keep nothing between calls.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/iids.h"
#include "declservice/jfgzsb.h"
#include "sorrel/intf.h"

namespace declservice {

class IJfgzsbjlDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IJfgzsbjlDao;

  // The records of djxh, newest first: zt equal unless -1; the date part of sbrq between
  // sbrqFrom and sbrqTo inclusive when both are given; page -1 gives every row, else
  // pageSize rows from (page - 1) * pageSize.
  virtual bool getData(std::string_view djxh, std::vector<TJfgzsbjlEntity>& list, std::string& errMsg, int32_t page,
                       int32_t pageSize, int32_t zt, std::string_view sbrqFrom, std::string_view sbrqTo) = 0;
  // Stores an accepted request as a record in state 1 and moves the pending rows of djxh,
  // its office, sbtype and sbly with their items into it. One transaction: on failure
  // nothing changes.
  virtual bool addData(std::string_view djxh, const TJfgzsbjlEntity& record, std::string& errMsg) = 0;
  // Writes the record's fields under its id, appending it when no record has that id.
  virtual bool updateData(std::string_view djxh, const TJfgzsbjlEntity& record, std::string& errMsg) = 0;

 protected:
  ~IJfgzsbjlDao() = default;
};

class IJfgzsbjlmxDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IJfgzsbjlmxDao;

  // The employees of record zbID: by person (sbly 0) one TJfgzsbjlmxEntity per row, newest
  // first; by item (sbly 1) one TJfgzsbjlmxxzEntity per employee and levy item. Conditions
  // when not empty / not -1: name containing xm, ID type equal, ID number containing zjhm,
  // employee state equal. False for another sbly.
  virtual bool getData(int32_t zbID, int32_t sbly, TOwningList<TJfgzsbjlmxEntity>& list, std::string& errMsg,
                       int32_t page, int32_t pageSize, std::string_view xm, std::string_view zjlx,
                       std::string_view zjhm, int32_t zt) = 0;
  // Counts of record zbID: by person employees in total and in states 1, 3 and 2; by item
  // the distinct employee and levy item combinations.
  virtual bool getStatisticalData(int32_t zbID, int32_t sbly, int32_t& total, int32_t& succeeded, int32_t& partly,
                                  int32_t& failed, std::string& errMsg) = 0;
  // Stores the authority's result document of record zbID: the items' and employees'
  // states and reasons and the record's state (4, 5 or 6). All or nothing.
  virtual bool addOrUpdateData(int32_t zbID, std::string_view document, std::string& errMsg) = 0;

 protected:
  ~IJfgzsbjlmxDao() = default;
};

}  // namespace declservice
