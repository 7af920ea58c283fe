#pragma once
// The decisions of the payment dialogs, free of widgets: the grouped account number and the
// frame of the payment confirmation, and the summary of a payment with failed lines.
#include <optional>
#include <string>
#include <string_view>

namespace dunmere::payment {

// While more than four characters (code points) remain, the next three and a blank are
// taken; the rest is appended and the whole trimmed: "1234567890" -> "123 456 7890".
std::string GroupAccount(std::string_view account);

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TRect&) const = default;
};
// The rounded frame around icon and texts of the confirmation: 10 left of and 6 above the
// icon, as wide as icon + method label + 30 (+ bank label + 16 when one is shown), as high
// as the icon + 12.
TRect JkqrFrameRect(const TRect& icon, int methodLabelWidth, std::optional<int> bankLabelWidth);

// "本次共缴款 " total " 条，成功 " (total - failed) " 条，失败 " failed " 条。失败明细如下：".
std::string JksbSummary(int total, int failed);

}  // namespace dunmere::payment
