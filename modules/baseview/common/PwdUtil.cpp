/*
 * Checks a password by the length of its GBK form and by how many kinds of bytes it mixes.
 */
#include "common/PwdUtil.h"

#include "win/text.h"

namespace ashlow {

bool TPwdUtil::CheckPassword(std::string_view password, std::string& message) {
  message.clear();
  const std::optional<std::string> gbk = win::Utf8ToGbk(password);
  bool ok = false;
  if (gbk && gbk->size() >= 8 && gbk->size() <= 20) {
    bool digit = false, letter = false, other = false;
    for (const char c : *gbk) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= '0' && b <= '9')
        digit = true;
      else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))
        letter = true;
      else
        other = true;
    }
    // Counts the kinds present, not the bytes of each: "aaaaaaa1" passes with two kinds,
    // "aaaaaaaa" fails with one.
    ok = (digit ? 1 : 0) + (letter ? 1 : 0) + (other ? 1 : 0) >= 2;
  }
  if (!ok) message = kPasswordRuleText;
  return ok;
}

}  // namespace ashlow
