/*
 * Reads the portal administrator from the platform's configuration and registers, selects or
 * removes companies through the platform manager. Registering and removing both call CheckBSYExist
 * first, because their parameter strings need the portal user's id; selecting needs only the
 * company id looked up from the key. Registration reports failure as false, while selection and
 * removal return nothing.
 */
#include "register/PortalCompanyUtil.h"

#include <exception>

#include "baseservice/services.h"
#include "brantle/paramstr.h"
#include "declview/frame.h"

namespace ashlow {
namespace {

sorrel::Ref<sorrel::IPlatformManager> PlatformManager() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm;
}

}  // namespace

TPortalAdmin ReadPortalAdmin() {
  TPortalAdmin admin;
  const std::string file = PlatformManager()->GetPlatformPath() + "AppComs/Main/ZevoStatic.cfg";
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  // The struct's own value is handed in as the default argument, so the administrator starts from
  // the values in TPortalAdmin.
  admin.mobile = funcs->ReadIniValue(file, "PortalAdmin", "Mobile", admin.mobile);
  admin.account = funcs->ReadIniValue(file, "PortalAdmin", "Account", admin.account);
  admin.name = funcs->ReadIniValue(file, "PortalAdmin", "Name", admin.name);
  return admin;
}

bool TZevoportalReact::CheckBSYExist(int32_t& userId) {
  try {
    sorrel::Ref<sorrel::IPlatformManager> pm = PlatformManager();
    // Looking first means the administrator is created only when no portal user is found.
    if (pm->FindPortalUser("", userId)) return true;
    const TPortalAdmin admin = ReadPortalAdmin();
    // Each call returns the extended string, so its result must be passed on to the next call or
    // the earlier pairs are lost.
    std::string params = brantle::SetParamValue("", "SyncType", "2");
    params = brantle::SetParamValue(params, "Mobile", admin.mobile);
    params = brantle::SetParamValue(params, "Account", admin.account);
    params = brantle::SetParamValue(params, "Name", admin.name);
    if (pm->AddPortalUser(params) != 0) return false;
    // The new user's id, for the company operations that follow.
    return pm->FindPortalUser("", userId);
  } catch (const std::exception& e) {
    // Exceptions end here as a log line and a false result, so callers handle them like a user
    // that could not be created.
    declview::LogText(std::string("[TZevoportalReact.CheckBSYExist]") + e.what());
  } catch (...) {
    declview::LogText("[TZevoportalReact.CheckBSYExist]unknown exception");
  }
  return false;
}

bool RegisterPortalCompany(std::string_view nsrsbh, std::string_view nsrmc) {
  int32_t userId = -1;
  if (!TZevoportalReact::CheckBSYExist(userId)) return false;
  std::string params = brantle::SetParamValue("", "UserId", std::to_string(userId));
  params = brantle::SetParamValue(params, "Nsrsbh", nsrsbh);
  params = brantle::SetParamValue(params, "Nsrmc", nsrmc);
  return PlatformManager()->RegisterPortalCompany(params) == 0;
}

void SelectPortalCompany(std::string_view key) {
  sorrel::Ref<sorrel::IPlatformManager> pm = PlatformManager();
  pm->SetPortalCurCompany(pm->GetPortalCompanyId(key), 0);
}

void RemovePortalCompany(std::string_view key) {
  int32_t userId = -1;
  // This check can create the administrator even on the way to a removal; without a user id
  // nothing is removed.
  if (!TZevoportalReact::CheckBSYExist(userId)) return;
  sorrel::Ref<sorrel::IPlatformManager> pm = PlatformManager();
  std::string params = brantle::SetParamValue("", "UserId", std::to_string(userId));
  params = brantle::SetParamValue(params, "Qyid", std::to_string(pm->GetPortalCompanyId(key)));
  pm->RemovePortalCompany(params);
}

}  // namespace ashlow
