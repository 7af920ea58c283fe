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
    if (u >= 0xD800 && u <= 0xDFFF) {  // supplementary characters have no case to speak of
      out += u;
      continue;
    }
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

void TSearchCandidates::Add(std::u16string_view name) {
  upperNames.push_back(UpperW(name));
  upperInitials.push_back(UpperInitials(CandidateInitials(name)));
}

void TSearchCandidates::Clear() {
  upperNames.clear();
  upperInitials.clear();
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
  if (trimmed.empty()) {
    const int n = std::min(count, maximum);
    matches.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) matches.push_back(i);
    return matches;
  }
  const std::u16string upper = UpperW(trimmed);
  const std::string upper8 = UpperInitials(WideToGbkLossy(upper));
  for (int i = 0; i < count && static_cast<int>(matches.size()) < maximum; ++i) {
    const auto k = static_cast<size_t>(i);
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
  if (top + height > workArea.Bottom &&
      control.Top - workArea.Top > workArea.Bottom - control.Bottom)
    top = control.Top - height;
  if (top < workArea.Top) {
    height -= workArea.Top - top;
    top = workArea.Top;
  }
  if (top + height > workArea.Bottom) height = workArea.Bottom - top;
  width = static_cast<int>(control.Width());
  return win::TRect{left, top, left + width, top + height};
}

}  // namespace dunmere
