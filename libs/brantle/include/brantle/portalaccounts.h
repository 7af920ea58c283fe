#pragma once
// The portal's own users and companies: the users {id, account, name, mobile}, the
// companies {qyid, nsrsbh, qymc, user id} and the current company's qyid. Ids are handed
// out as "1", "2", …; a taxpayer number registered again keeps its qyid. The list is kept
// in a JSON file (by default "AppComs/Main/PortalAccounts.json" of the installation),
// rewritten whole through a temporary file after every change. Thread-safe.
//
// The operations take and give the parameter texts of the platform manager's portal
// operations ("key=value;…", keys without regard to case, values escaped as the
// parameter-string setter escapes them).
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "brantle/records.h"

namespace brantle {

struct TPortalUser {
  std::string id, account, name, mobile;
};

struct TPortalCompany {
  std::string qyid, nsrsbh, qymc, userId;
};

class TPortalAccounts {
 public:
  // The list of the file (nothing is read until the first operation).
  explicit TPortalAccounts(std::string file);

  // The installation's list ("AppComs/Main/PortalAccounts.json" of win::InstallDir()).
  static TPortalAccounts& Default();
  static std::string DefaultFile();

  // The first user whose "Account" (and "Mobile", when the text names one) matches; with
  // neither key, the first user. False when there is none.
  bool FindUser(std::string_view params, int32_t& id);
  // "SyncType=2;Mobile=…;Account=…;Name=…": adds the user (a known account keeps its
  // entry, its name and mobile updated). 0 on success, -1 when the account is empty or
  // the list could not be written.
  int32_t AddUser(std::string_view params);
  // "UserId=…;Nsrsbh=…;Nsrmc=…": adds the company for the user, or updates the company of
  // that taxpayer number (its qyid stays). 0 on success, -1 for an unknown user, an empty
  // taxpayer number or a failed write.
  int32_t RegisterCompany(std::string_view params);
  // "UserId=…;Qyid=…": removes the user's company. 0 on success, -1 when there is none.
  int32_t RemoveCompany(std::string_view params);
  // The qyid of the taxpayer number (ASCII case ignored), -1 when none.
  int32_t CompanyId(std::string_view nsrsbh);
  // Makes the company current; false for an unknown id or a failed write.
  bool SetCurrentCompany(int32_t id);
  std::string CurrentCompany();

  std::vector<TPortalUser> Users();
  std::vector<TPortalCompany> Companies();
  // Forgets what was read; the next operation reads the file again.
  void Reload();

 private:
  void EnsureLoaded();
  bool Save();
  static std::string NextId(const std::vector<std::string>& ids);

  std::mutex mutex_;
  std::string file_;
  bool loaded_ = false;
  std::vector<TPortalUser> users_;
  std::vector<TPortalCompany> companies_;
  std::string current_;
};

// The account service over a list: QueryCompanies answers [{"qyid": …}] for the
// parameter text's "nsrsbh", -1 for an unknown one. GetZevoAccountImp answers one over
// TPortalAccounts::Default() unless replaced.
class TPortalZevoAccount final : public IZevoAccount {
 public:
  explicit TPortalZevoAccount(TPortalAccounts& accounts) : accounts_(accounts) {}
  int QueryCompanies(std::string_view params, std::string& result) override;

 private:
  TPortalAccounts& accounts_;
};

}  // namespace brantle
