/*
 * Turns typed text into a date and works out pop-up and circle geometry, using no state of its
 * own. Text passes through DigitsWithDashes, gets a month or day filled in by NormalizedDateText,
 * and then goes to the strict conversion. The geometry is computed in 64 bits and brought back to
 * 32 at the end, so sums near the integer limits do not wrap.
 */
#include "controls/dateedit/DateEditRules.h"

#include <algorithm>

namespace dunmere {

std::string DigitsWithDashes(std::string_view text, int n) {
  std::string out;
  bool digitSeen = false;
  int dashes = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // one code point: a lead byte and its continuation bytes (a stray byte counts alone)
    size_t len = 1;
    if (c >= 0xC0)
      while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80 && len < 4) ++len;
    if (c >= '0' && c <= '9') {
      out.push_back(static_cast<char>(c));
      digitSeen = true;
    } else if (digitSeen && dashes < n) {
      out.push_back('-');
      ++dashes;
    }
    i += len;
  }
  return out;
}

std::string NormalizedDateText(std::string_view text, TCalendarMode mode) {
  switch (mode) {
    case cmMonths: return DigitsWithDashes(text, 1) + "-01";
    case cmYears: return DigitsWithDashes(text, 0) + "-01-01";
    case cmDays: break;
  }
  return DigitsWithDashes(text, 2);
}

bool TryNormalizedTextToDate(std::string_view text, TCalendarMode mode, win::TDateTime& result) {
  return win::TryStrToDate(NormalizedDateText(text, mode), result);
}

const char* DateFmtOf(TCalendarMode mode) {
  switch (mode) {
    case cmMonths: return "yyyy.m";
    case cmYears: return "yyyy";
    case cmDays: break;
  }
  return "yyyy.m.d";
}

win::TPoint PopupPlace(const win::TRect& control, win::TSize popup, const win::TRect& screen) {
  int64_t x = control.Left;
  int64_t y = int64_t(control.Bottom) + 1;
  if (x + popup.cx > screen.Right) x = int64_t(screen.Right) - popup.cx;
  if (x < 0) x = 0;
  if (y + popup.cy > screen.Bottom) y = int64_t(control.Top) - popup.cy - 1;
  return {win::Clamp32(x), win::Clamp32(y)};
}

const char* CircleSampleText(TCalendarMode page) {
  switch (page) {
    case cmMonths: return "12月";
    case cmYears: return "9999";
    case cmDays: break;
  }
  return "29日";
}

win::TRect CalendarCircleBox(const win::TRect& cell, int32_t sampleWidth) {
  int64_t l = int64_t(cell.Left) + 1, t = int64_t(cell.Top) + 1;
  int64_t r = int64_t(cell.Right) - 1, b = int64_t(cell.Bottom) - 1;
  const int64_t wanted = int64_t(sampleWidth) + 12;
  // A cell 39 by 29 at (0, 0) with a sample 20 wide is 37 wide after the inset; 32 is wanted, so
  // it runs from 3 to 35, and squaring to the height 27 gives 5..32 by 1..28.
  if (r - l > wanted) {
    const int64_t cut = (r - l - wanted) / 2;
    l += cut;
    r = l + wanted;
  }
  const int64_t w = r - l, h = b - t;
  if (w > h) {
    l += (w - h) / 2;
    r = l + h;
  } else if (h > w) {
    t += (h - w) / 2;
    b = t + w;
  }
  return win::ClampedRect(l, t, r, b);
}

}  // namespace dunmere
