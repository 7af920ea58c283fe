#pragma once
// The payer data access (TKjywrDaoImpl) and the payer service (TKjywrServiceImpl). Both
// keep no state: one object serves every thread.
#include <functional>
#include <string>
#include <string_view>

#include "baseservice/businessobject.h"
#include "baseservice/kjywr.h"

namespace baseservice {

class INetCommIntf;
class IRequest;

class TKjywrDaoImpl : public TImplements<TBusinessObject, IKjywrDao> {
 public:
  bool getData(TKjywrList& list, std::string& error, std::string_view djxh, std::string_view kjywrbm,
               std::string_view kjywrmc) override;
  bool addOrUpdateData(const TKjywrEntity& entity, std::string& error) override;
  bool delData(std::string_view djxh, std::string& error) override;
  bool checkDwbh(std::string_view djxh, std::string_view dwbh, std::string& error) override;
};

// The reader of the withholding client's database: the configuration JSON text
// ({"dkdjPath": {"path": "<folder>"}}) in, the result JSON text out ({"companyList":
// [...]} when it found the database). By default it is the reader of the client's local
// database (LoadDKDJData).
using TDKDJReader = std::function<std::string(const std::string& configJson)>;
// Replaces the reader (an empty function restores the default). Not for use while a
// getDKDJData runs.
void SetDKDJReader(TDKDJReader reader);

class TKjywrServiceImpl : public TImplements<TBusinessObject, IKjywrService> {
 public:
  bool getData(TKjywrList& list, std::string& error, std::string_view djxh, std::string_view kjywrbm,
               std::string_view kjywrmc) override;
  bool addOrUpdateData(const TKjywrEntity& entity, std::string& error) override;
  bool delData(std::string_view djxh, std::string& error) override;
  bool hasData(std::string_view djxh) override;
  bool getDKDJData(TKjywrList& list) override;
  bool GetDKDPath(std::string& folder) override;
  bool queryData(std::string_view djxh, std::string_view nsrsbh, TKjywrList& list, std::string& error) override;
  bool downloadCompany(std::string_view djxh, std::string_view nsrsbh, std::string& error) override;
  bool loginSBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view password, bool& flag,
                  std::string& error) override;
  bool modifySBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view oldPassword,
                   std::string_view newPassword, std::string& error) override;
  bool verifySBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view password,
                   std::string& error) override;
  bool getGlgx(std::string_view djxh, std::string_view nsrsbh, std::string& jsonArray, std::string& error) override;
  bool commitGlgx(std::string_view djxh, std::string_view nsrsbh, std::string& error) override;
  bool loginByWtmm_JS(std::string_view djxh, std::string_view password, std::string& error) override;
  bool checkDwbh(std::string_view djxh, std::string_view dwbh, std::string& error) override;
  bool getDataJson(std::string& jsonArray, std::string& error) override;

  // The relation parser of "0001": the Base64 data of the reply into the JSON array text.
  static bool ParseGlgxResponse(std::string_view data, std::string& jsonArray, std::string& error);
};

extern const sorrel::ServiceClass KjywrDaoServiceClass;
extern const sorrel::ServiceClass KjywrServiceServiceClass;

}  // namespace baseservice
