#pragma once
// The data-access object of the employer's insurance registrations (registered under
// iid::IDwcbxxDao): the agency registrations (sb_dwcbjgxxb) and their insurance items
// (sb_dwcbxmb). It replaces an employer's rows with a downloaded registration and answers
// the registration list and the code lists of the views.
//
// Texts are UTF-8; every value is bound. Each error text is cleared first and filled on
// failure. The object keeps nothing between calls; each thread works on its own connection
// of the main database.
#include <cstdint>
#include <string>
#include <string_view>

#include "declservice/company.h"
#include "declservice/iids.h"
#include "sorrel/intf.h"

namespace declservice {

class IDwcbxxDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IDwcbxxDao;

  // The employer's registrations joined with their items, distinct, in storing order;
  // filters apply when not empty. Page -1 gives every row, else at most pageSize rows from
  // (pageNo - 1) * pageSize. False when the query could not be run.
  virtual bool getData(std::string_view djxh, TDwcbxxList& list, std::string& error, int32_t pageNo,
                       int32_t pageSize, std::string_view swjgdm, std::string_view sbjbjgdm,
                       std::string_view dwsbbm) = 0;
  // Replaces every registration and item of the employer djxh with the records (a JSON
  // array of registration records, each with its "cbxzlb" items), in one transaction; a
  // failure changes nothing.
  virtual bool commitData(std::string_view records, std::string& error, std::string_view djxh) = 0;
  // Distinct tax offices; yxbz "" for any validity flag.
  virtual bool getSwjgData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view yxbz) = 0;
  virtual bool getSbjbjgData(std::string_view djxh, TCodeList& list, std::string& error) = 0;
  // Distinct unit numbers at the agency (an empty code finds the rows with an empty code).
  virtual bool getDwsbbmData(std::string_view djxh, std::string_view sbjbjgdm, TCodeList& list,
                             std::string& error) = 0;
  virtual bool getZsxmData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view sbjbjgdm,
                           std::string_view dwsbbm) = 0;
  virtual bool getZspmData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view sbjbjgdm,
                           std::string_view dwsbbm, std::string_view zsxmdm) = 0;
  // Item and sub-item codes always narrow (also when empty).
  virtual bool getZszmData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view zsxmdm,
                           std::string_view zspmdm, std::string_view sbjbjgdm, std::string_view dwsbbm) = 0;
  // The distinct tax branch offices as a JSON array of {"zgswksDm", "zgswksMc"}.
  virtual bool getZgswksDmLb(std::string_view djxh, std::string& jsonArray, std::string& error) = 0;
  // True when an item of the employer is listed in the rule file of government and public
  // institutions ("Dictionary/机关事业单位险种代码列表.dat" of the declaration client).
  virtual bool IsJgsydw(std::string_view djxh) = 0;

 protected:
  ~IDwcbxxDao() = default;
};

}  // namespace declservice
