#pragma once
// The view module's money helpers: the declaration services' TryStrToMoney, RoundTo,
// FloatEquals and FormatMoney (inherited), the module runtime's message-pumping wait, and
// the amount text of the lists. Class operations only; no state.
#include <cstdint>
#include <string>
#include <string_view>

#include "declservice/commonutils.h"

namespace dunmere {

class TCommonUtils : public declservice::TCommonUtils {
 public:
  TCommonUtils() = delete;

  // Runs the waiting messages, then keeps running them until the tick count has moved on
  // by the milliseconds (or wrapped). GUI thread.
  static void Delay(uint32_t milliseconds);
  // The amount of the text with two decimals and "," between groups of three digits
  // ("1,234.5" gives "1,234.50"); "" when the text is no amount. Never throws.
  static std::string FormatMoneyText(std::string_view text) noexcept;
};

}  // namespace dunmere
