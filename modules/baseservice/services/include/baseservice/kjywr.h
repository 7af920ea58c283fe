#pragma once
// The payer (unit) services as other modules see them: the data access of the local unit
// table KJYWRXXB (IKjywrDao) and the payer service (IKjywrService) over it, the
// withholding client's unit list and the authority's unit, declaration-password and
// registration-relation services. Texts are UTF-8; JSON arrays are handed out as the text
// of one JSON array. Unit lists are vectors the caller owns.
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/kjywrinfo.h"
#include "sorrel/interfaces.h"

namespace baseservice {

using TKjywrList = std::vector<TKjywrEntity>;

// The unit table KJYWRXXB on the module's main connection, and the check of a unit
// insurance number against sb_dwcbjgxxb. Every operation catches its own failures: it
// logs "[异常]TKjywrDaoImpl.<operation>：[<message>]", leaves the message in the error
// text and answers false (units appended to the list before the failure stay).
class IKjywrDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{CA80AD46-56AC-4B2C-9B3C-7288042226C9}");
  // Clears the error text and the list, then appends every row whose DJXH, KJYWRBM and
  // KJYWRMC contain the non-empty filters ("%" and "_" in a filter are wildcards).
  virtual bool getData(TKjywrList& list, std::string& error, std::string_view djxh, std::string_view kjywrbm,
                       std::string_view kjywrmc) = 0;
  // Clears the error text; inserts the unit, or updates the stored row of its DJXH.
  virtual bool addOrUpdateData(const TKjywrEntity& entity, std::string& error) = 0;
  // Clears the error text and deletes the rows of the registration number (none is fine).
  virtual bool delData(std::string_view djxh, std::string& error) = 0;
  // True when sb_dwcbjgxxb holds the pair. The error text is "企业与单位编号不匹配。"
  // afterwards also on success (a database failure gives its message instead).
  virtual bool checkDwbh(std::string_view djxh, std::string_view dwbh, std::string& error) = 0;

 protected:
  ~IKjywrDao() = default;
};

// The payer service. The local-list operations forward to IKjywrDao; the server
// operations switch the current payer record (IKjywrInfo) to the request's unit for the
// post and put it back afterwards, on every path; meanwhile other threads see the
// switched unit. No server operation clears the error text first: callers pass "".
// Server failures leave the network component's error text, "[code]" + the message
// table's text, or "系统异常，请稍后再试" when the reply could not be read.
class IKjywrService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{FBCC84A3-B260-4B7D-B923-F8A8CA74B55E}");
  virtual bool getData(TKjywrList& list, std::string& error, std::string_view djxh, std::string_view kjywrbm,
                       std::string_view kjywrmc) = 0;
  virtual bool addOrUpdateData(const TKjywrEntity& entity, std::string& error) = 0;
  virtual bool delData(std::string_view djxh, std::string& error) = 0;
  // Whether a stored unit's registration number contains the text ("" asks whether any
  // unit is stored).
  virtual bool hasData(std::string_view djxh) = 0;
  // Clears the list and fills it with the units of the withholding client's database.
  virtual bool getDKDJData(TKjywrList& list) = 0;
  // The withholding client's installation folder, always ending in "/"; true when it is
  // set and exists.
  virtual bool GetDKDPath(std::string& folder) = 0;
  // Service "0023": appends the units the authority knows for the numbers.
  virtual bool queryData(std::string_view djxh, std::string_view nsrsbh, TKjywrList& list, std::string& error) = 0;
  // Fetches the unit ("0023") and stores the first one; "未获取到企业信息。" when the
  // authority knows none.
  virtual bool downloadCompany(std::string_view djxh, std::string_view nsrsbh, std::string& error) = 0;
  // Service "0024": logs in with the declaration password; the network component then
  // carries the reply's token. flag: the reply's "sflsmm" is "0" (false first).
  virtual bool loginSBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view password, bool& flag,
                          std::string& error) = 0;
  // Service "0025": changes the declaration password.
  virtual bool modifySBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view oldPassword,
                           std::string_view newPassword, std::string& error) = 0;
  // Service "0026": verifies the declaration password.
  virtual bool verifySBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view password,
                           std::string& error) = 0;
  // Service "0001": the unit's insurance registration relation, one object per insured
  // registration with its insurance items in "cbxzlb".
  virtual bool getGlgx(std::string_view djxh, std::string_view nsrsbh, std::string& jsonArray, std::string& error) = 0;
  // Service "0027": confirms the relation.
  virtual bool commitGlgx(std::string_view djxh, std::string_view nsrsbh, std::string& error) = 0;
  // Service "0029": logs in with an entrusted password (the payer record is not switched).
  virtual bool loginByWtmm_JS(std::string_view djxh, std::string_view password, std::string& error) = 0;
  virtual bool checkDwbh(std::string_view djxh, std::string_view dwbh, std::string& error) = 0;
  // Every stored unit as a JSON array of their JSON forms, in table order.
  virtual bool getDataJson(std::string& jsonArray, std::string& error) = 0;

 protected:
  ~IKjywrService() = default;
};

// The process's data-access object (created and registered through the service factory
// on first use); throws std::runtime_error "创建接口失败！" when it cannot be had.
void GetKjywrDao(sorrel::Ref<IKjywrDao>& out);
// The process's payer service (the registered singleton, else created and registered
// through the service factory); throws std::runtime_error "创建门户代理平台组件接口失败！"
// when it cannot be had. The view modules and the bridge share it.
void GetKjywrService(sorrel::Ref<IKjywrService>& out);

}  // namespace baseservice
