#pragma once
// The employer's insurance registrations: the company service (registered under
// iid::ICompanyService), which downloads them and answers the code lists of the views, and
// the registration list service (iid::IDwcbxxService). Texts are UTF-8; code lists are
// vectors the caller owns; JSON arrays cross as their text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/sbbaseobj.h"
#include "declservice/iids.h"
#include "sorrel/interfaces.h"

namespace declservice {

// One row of the registration list: an agency registration joined with one of its
// insurance items.
struct TDwcbxxEntity {
  std::string djzclxDm;
  std::string dwcbjfztDm;
  std::string dwcbjfztMc;
  std::string dwcbtslbDm;
  std::string dwcbtslbMc;
  std::string dwsbbm;
  std::string ksjfyf;
  std::string sbjbjgdm;
  std::string sshyDm;
  std::string swjgdm;
  std::string tzjfyf;
  std::string zspmdm;
  std::string zsxmdm;
  std::string zszmdm;
};
using TDwcbxxList = std::vector<TDwcbxxEntity>;
using TCodeList = std::vector<std::string>;

// Each operation answers true on success; on failure the reason is left for GetErrorMsg.
// The code lists hold distinct codes; an empty filter means any.
class ICompanyService : public baseservice::IBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::ICompanyService;
  // Downloads the registrations (service "0001") and replaces the employer's rows; the
  // progress (may be null) advances by the share.
  virtual bool DownLoadCbxx(bool force, sorrel::ICustomProgress* progress, int32_t share) = 0;
  virtual bool getSwjgData(std::string_view djxh, TCodeList& list) = 0;
  virtual bool getSbjbjgData(std::string_view djxh, TCodeList& list) = 0;
  virtual bool getDwsbbmData(std::string_view djxh, std::string_view sbjbjgdm, TCodeList& list) = 0;
  virtual bool getZsxmData(std::string_view djxh, TCodeList& list, std::string_view sbjbjgdm,
                           std::string_view dwsbbm) = 0;
  virtual bool getZspmData(std::string_view djxh, TCodeList& list, std::string_view sbjbjgdm,
                           std::string_view dwsbbm, std::string_view zsxmdm) = 0;
  virtual bool getZszmData(std::string_view djxh, TCodeList& list, std::string_view sbjbjgdm,
                           std::string_view dwsbbm, std::string_view zsxmdm, std::string_view zspmdm) = 0;
  // The distinct tax branch offices as a JSON array.
  virtual bool getZgswksDmLb(std::string_view djxh, std::string& jsonArray) = 0;
  // True when the employer has an item of a government or public institution.
  virtual bool IsJgsydw(std::string_view djxh) = 0;

  // The sub-item codes of every registration of the employer.
  bool getZspmData(std::string_view djxh, TCodeList& list) { return getZspmData(djxh, list, {}, {}, {}); }

 protected:
  ~ICompanyService() = default;
};

class IDwcbxxService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IDwcbxxService;
  // The employer's registrations joined with their items; page -1 (and size -1) gives
  // every row; empty conditions do not filter.
  virtual bool getData(std::string_view djxh, TDwcbxxList& list, std::string& error, int32_t pageNo,
                       int32_t pageSize, std::string_view swjgdm, std::string_view sbjbjgdm,
                       std::string_view dwsbbm) = 0;
  // Writes the rows into the workbook file (a copy of the template).
  virtual bool exportData(std::string_view fileName, const TDwcbxxList& list, std::string& error) = 0;
  // The distinct tax offices of the registrations whose yxbz equals the flag ("" any).
  virtual bool getSwjgData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view yxbz) = 0;

 protected:
  ~IDwcbxxService() = default;
};

}  // namespace declservice
