#pragma once
// The login and declaration passwords' rule. Free of Qt.
#include <string>
#include <string_view>

namespace ashlow {

inline constexpr const char* kPasswordRuleText = "密码8-20位，由字母、数字和符号中的至少两种组成。";

class TPwdUtil {
 public:
  // The password (UTF-8) counted in the bytes of its GBK form: 8 to 20 bytes, holding at
  // least two of ASCII digits, ASCII letters and other bytes. False with the rule's text
  // otherwise, also for a text that has no GBK form.
  static bool CheckPassword(std::string_view password, std::string& message);
};

}  // namespace ashlow
