/*
 * Works out texts and sizes for the payment dialogs from plain values, without widgets.
 * GroupAccount() cuts its input with CodePoints() so that a blank never splits a UTF-8 character.
 */
#include "views/payment/PaymentRules.h"

#include <vector>

namespace dunmere::payment {
namespace {

// The UTF-8 text cut into code points; a byte that starts no valid sequence is one.
std::vector<std::string_view> CodePoints(std::string_view t) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < t.size()) {
    const auto c = static_cast<unsigned char>(t[i]);
    // The lead byte gives the length; a cut-off or broken sequence falls back to one byte, so the
    // loop always advances.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > t.size()) n = 1;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) {
        n = 1;
        break;
      }
    out.push_back(t.substr(i, n));
    i += n;
  }
  return out;
}

bool IsBlank(std::string_view c) { return c.size() == 1 && static_cast<unsigned char>(c[0]) <= ' '; }

}  // namespace

std::string GroupAccount(std::string_view account) {
  const std::vector<std::string_view> cps = CodePoints(account);
  std::string out;
  size_t i = 0;
  // "12345" gives "123 45", while "1234" stays whole. i grows by 3 when more than 4 remain, so the
  // subtraction cannot wrap.
  while (cps.size() - i > 4) {
    for (size_t k = 0; k < 3; ++k) out += cps[i + k];
    out += ' ';
    i += 3;
  }
  for (; i < cps.size(); ++i) out += cps[i];
  // Trimmed as texts are trimmed: blanks and control characters at both ends.
  size_t b = 0, e = out.size();
  while (b < e && IsBlank(std::string_view(out).substr(b, 1))) ++b;
  while (e > b && IsBlank(std::string_view(out).substr(e - 1, 1))) --e;
  return out.substr(b, e - b);
}

TRect JkqrFrameRect(const TRect& icon, int methodLabelWidth, std::optional<int> bankLabelWidth) {
  TRect r;
  r.Left = icon.Left - 10;
  r.Top = icon.Top - 6;
  r.Width = icon.Width + methodLabelWidth + 30;
  // Icon 48 wide, labels 80 and 150: 48 + 80 + 30 = 158, then 150 + 16 more make 324.
  if (bankLabelWidth) r.Width += *bankLabelWidth + 16;
  r.Height = icon.Height + 12;
  return r;
}

std::string JksbSummary(int total, int failed) {
  return "本次共缴款 " + std::to_string(total) + " 条，成功 " + std::to_string(total - failed) + " 条，失败 " +
         std::to_string(failed) + " 条。失败明细如下：";
}

}  // namespace dunmere::payment
