/*
 * Decides which candidates match a typed text and where the pop-up goes, without touching a
 * widget. Add prepares each name once: upper-cased, with its initials, both joined, and a bit mask
 * of the characters used. FilterCandidates puts the typed text into the same upper case and
 * compares it with these prepared forms, so both sides must keep using UpperW and UpperInitials.
 * The four vectors share one index, which is also the number returned to the caller.
 */
#include "controls/search/SearchRules.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "controls/search/ConverionPy.h"
#include "controls/unicode/SysUtilsW.h"

namespace dunmere {

std::string CandidateInitials(std::u16string_view name) {
  return TextToPinyinInitials(WideToGbkLossy(name));
}

std::u16string UpperW(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u < 0x80) {
      out += (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
      continue;
    }
    // Surrogate halves are copied singly, which keeps pairs intact.
    if (u >= 0xD800 && u <= 0xDFFF) {  // supplementary characters have no case to speak of
      out += u;
      continue;
    }
    // One unit in gives one unit out; a capital beyond U+FFFF would not fit, so the character then
    // stays as it is.
    out += static_cast<char16_t>(u_toupper(u) <= 0xFFFF ? u_toupper(u) : u);
  }
  return out;
}

std::string UpperInitials(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

namespace {

// One bit for each character from 0x20 to 0x5F: 'A' (0x41) sets bit 33. Other characters set none,
// so the mask can rule a candidate out but never prove a match.
uint64_t AsciiMask(std::u16string_view s) {
  uint64_t mask = 0;
  for (char16_t c : s)
    if (c >= 0x20 && c < 0x60) mask |= uint64_t{1} << (c - 0x20);
  return mask;
}

}  // namespace

void TSearchCandidates::Add(std::u16string_view name) {
  upperNames.push_back(UpperW(name));
  upperInitials.push_back(UpperInitials(CandidateInitials(name)));
  std::u16string both = upperNames.back();
  // The zero keeps a match from running from the name into the initials: 张三 becomes 张三, zero, ZS.
  // A typed text containing a zero never takes the combined search.
  both += u'\0';
  // Going through unsigned char keeps a byte from 0x80 on from being sign-extended.
  for (char c : upperInitials.back()) both += static_cast<char16_t>(static_cast<unsigned char>(c));
  asciiMasks.push_back(AsciiMask(both));
  combined.push_back(std::move(both));
}

void TSearchCandidates::Clear() {
  upperNames.clear();
  upperInitials.clear();
  combined.clear();
  asciiMasks.clear();
}

namespace {

std::u16string_view TrimW(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<int> FilterCandidates(std::u16string_view text, const TSearchCandidates& candidates,
                                  int maximum) {
  std::vector<int> matches;
  if (maximum <= 0) return matches;
  const auto count = static_cast<int>(candidates.Count());
  const std::u16string_view trimmed = TrimW(text);
  // A blank text matches everything, so the first candidates are returned in the order added, up
  // to the maximum.
  if (trimmed.empty()) {
    const int n = std::min(count, maximum);
    matches.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) matches.push_back(i);
    return matches;
  }
  const std::u16string upper = UpperW(trimmed);
  const bool plain = std::all_of(upper.begin(), upper.end(), [](char16_t c) { return c > 0 && c < 0x80; });
  if (plain) {
    // An ASCII text has the same bytes in GBK: one search over name and initials together.
    const std::u16string_view needle(upper);
    const uint64_t need = AsciiMask(needle);
    for (int i = 0; i < count && static_cast<int>(matches.size()) < maximum; ++i) {
      // Skips the string search when a needed character occurs in neither name nor initials.
      if ((candidates.asciiMasks[static_cast<size_t>(i)] & need) != need) continue;
      const std::u16string_view hay(candidates.combined[static_cast<size_t>(i)]);
      if (needle.size() == 1 ? hay.find(needle[0]) != std::u16string_view::npos
                             : hay.find(needle) != std::u16string_view::npos)
        matches.push_back(i);
    }
    return matches;
  }
  const std::string upper8 = UpperInitials(WideToGbkLossy(upper));
  for (int i = 0; i < count && static_cast<int>(matches.size()) < maximum; ++i) {
    const auto k = static_cast<size_t>(i);
    // An empty search string is found in every string, so without the first test all candidates
    // would match.
    if (candidates.upperNames[k].find(upper) != std::u16string::npos ||
        (!upper8.empty() && candidates.upperInitials[k].find(upper8) != std::string::npos))
      matches.push_back(i);
  }
  return matches;
}

win::TRect PopupPlacement(const win::TRect& workArea, const win::TRect& control, int popupWidth,
                          int popupHeight) {
  int left = control.Left, top = control.Top;
  int width = popupWidth, height = popupHeight;
  const int workWidth = static_cast<int>(workArea.Width());
  if (width > workWidth) width = workWidth;
  if (left + width > workArea.Right) left = workArea.Right - width;
  if (left < workArea.Left) left = workArea.Left;
  // Moves above the control only if the pop-up does not fit below and there is more room above. In
  // a work area 800 high, a control from 700 to 725 and a height of 220 give 920 > 800 and 700 >
  // 75, so top becomes 480.
  if (top + height > workArea.Bottom &&
      control.Top - workArea.Top > workArea.Bottom - control.Bottom)
    top = control.Top - height;
  if (top < workArea.Top) {
    // Cuts off what sticks out at the top and keeps the bottom edge: top -20 and height 220 become
    // 0 and 200.
    height -= workArea.Top - top;
    top = workArea.Top;
  }
  if (top + height > workArea.Bottom) height = workArea.Bottom - top;
  width = static_cast<int>(control.Width());
  return win::TRect{left, top, left + width, top + height};
}

}  // namespace dunmere
