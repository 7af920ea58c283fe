#pragma once
// The portal's own company list kept in step with the declaration client: the portal
// user that owns the companies (created once as the portal's administrator), and the
// company registered, made current or removed for a taxpayer number. Everything goes
// through the platform manager's portal operations. Free of Qt.
#include <cstdint>
#include <string>
#include <string_view>

namespace ashlow {

// The administrator the portal user is created as: [PortalAdmin] "Mobile", "Account" and
// "Name" of the platform's "AppComs/Main/ZevoStatic.cfg".
struct TPortalAdmin {
  std::string mobile = "00000000000";
  std::string account = "admin";
  std::string name = "系统管理员";
};
TPortalAdmin ReadPortalAdmin();

class TZevoportalReact {
 public:
  // True with the portal user's id when there is one, else after the administrator was
  // created. Any exception gives false.
  static bool CheckBSYExist(int32_t& userId);
};

// Registers the company for the portal user; true when the portal answered 0.
bool RegisterPortalCompany(std::string_view nsrsbh, std::string_view nsrmc);
// Makes the portal company of the key (taxpayer number) current.
void SelectPortalCompany(std::string_view key);
// Removes the portal company of the key from the portal user.
void RemovePortalCompany(std::string_view key);

}  // namespace ashlow
