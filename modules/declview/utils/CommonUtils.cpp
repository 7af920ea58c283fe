/*
 * Forwards the wait to the base service and formats amounts by parsing them into Currency first; a
 * failed parse or an exception gives "".
 */
#include "utils/CommonUtils.h"

#include "baseservice/commonutils.h"

namespace dunmere {

void TCommonUtils::Delay(uint32_t milliseconds) { baseservice::TCommonUtils::Delay(milliseconds); }

std::string TCommonUtils::FormatMoneyText(std::string_view text) noexcept {
  try {
    win::Currency value{};
    if (!TryStrToMoney(text, value)) return {};
    return FormatMoney(value.ToDouble());
  } catch (...) {
    return {};
  }
}

}  // namespace dunmere
