/*
 * Turns values into text and back, filters typed characters and picks frame colours, in functions
 * that keep no state between calls. DisplayText adds its sign to what NumberText writes, and
 * ParseValueText takes the same sign off again, so a value shown and read back comes out rounded.
 * EditFrameLook chooses colours and strips from the state it is given and leaves the painting to
 * its caller.
 */
#include "controls/edit/EditRules.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "declservice/commonutils.h"
#include "win/values.h"

namespace dunmere {

std::string NumberText(long double v, int decimals) {
  const int n = std::clamp(decimals, 0, 18);
  // Rounding comes first because to_chars settles ties by its own rule: 0.125 at 2 decimals would
  // give 0.12, not 0.13.
  long double rounded = declservice::TCommonUtils::RoundTo(static_cast<unsigned char>(n), v);
  if (rounded == 0) rounded = 0;  // no "-0.00"
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, n);
  // A number too long for the buffer gives "0" instead of a cut text.
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string DisplayText(TInputStyle style, long double v, int decimals) {
  switch (style) {
    case ISPercent:
      return NumberText(v, decimals) + "%";
    case ISNumber:
      return NumberText(v, decimals);
    case IsCurrency:
      return std::string(kCurrencySign) + NumberText(v, decimals);
    case ISText:
      break;
  }
  return {};
}

std::optional<long double> ParseValueText(TInputStyle style, std::string_view text) {
  // Replacing an empty text first also makes text.back() below valid.
  if (text.empty()) text = "0";
  if (style == ISPercent && text.back() == '%') text.remove_suffix(1);
  if (style == IsCurrency && text.substr(0, kCurrencySign.size()) == kCurrencySign)
    text.remove_prefix(kCurrencySign.size());
  long double v = 0;
  if (!win::TryStrToFloat(text, v)) return std::nullopt;
  return v;
}

bool NumericCharAllowed(char16_t ch, std::u16string_view currentText) {
  if (ch == kBackspace) return true;
  if (ch >= u'0' && ch <= u'9') return true;
  if (ch == u'.') return currentText.find(u'.') == std::u16string_view::npos;
  return false;
}

TEditFrameLook EditFrameLook(const TEditFrameState& s, const win::TRect& r) {
  TEditFrameLook look;
  if (s.Sides == AllSideLines) {
    look.Rounded = true;
    if (!s.Enabled || s.ReadOnly) {
      look.Outer = clFrameNormalLight;
      look.Inner = clFrameNormal;
    } else if (s.ErrorHint) {
      look.Outer = clFrameErrorLight;
      look.Inner = clFrameError;
    } else if (s.Hot) {
      look.Outer = clFrameHotLight;
      look.Inner = clFrameHot;
    } else {
      look.Outer = clFrameNormalLight;
      look.Inner = clFrameNormal;
    }
    return look;
  }
  look.Pen = s.ReadOnly ? clFrameReadOnly : s.ErrorHint ? clFrameError : s.Hot ? clFrameHot : clFrameNormal;
  if (!s.Enabled) {
    look.Pen = corvell::clWhite;  // the rectangle (its outline) drawn in white
    // The outline is white already, so no strips are needed.
    return look;
  }
  // The side strips skip the top and bottom rows, so those lines keep their corner pixels: for (0,
  // 0, 100, 20) the left strip is (0, 1, 1, 19).
  if (!s.Sides.Contains(SL_LEFT))
    look.White.push_back(win::Rect(r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1));
  if (!s.Sides.Contains(SL_RIGHT))
    look.White.push_back(win::Rect(r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1));
  if (!s.Sides.Contains(SL_TOP)) look.White.push_back(win::Rect(r.Left, r.Top, r.Right, r.Top + 1));
  if (!s.Sides.Contains(SL_BUTTOM))
    look.White.push_back(win::Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
  return look;
}

}  // namespace dunmere
