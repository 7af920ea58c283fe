#pragma once
// What the type-ahead search computes: a candidate's initials, the filter and the pop-up's
// placement. No Qt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/geometry.h"

namespace dunmere {

// The pinyin initials of a candidate's name: the name converted to GBK character by
// character (a character GBK cannot hold gives nothing), then TextToPinyinInitials.
std::string CandidateInitials(std::u16string_view name);

// Upper case for matching without regard to case: the wide form (Unicode simple upper
// case) and the 8-bit form (ASCII letters only; GBK bytes stay).
std::u16string UpperW(std::u16string_view s);
std::string UpperInitials(std::string_view s);

// The candidates as the filter reads them, in the order added: each name and its initials,
// both upper-cased once when added, and for one search per candidate both together: the
// name, U+0000 and the initials' bytes as UTF-16 units (a trimmed typed text holding no
// U+0000 cannot match across the two).
struct TSearchCandidates {
  std::vector<std::u16string> upperNames;
  std::vector<std::string> upperInitials;
  std::vector<std::u16string> combined;
  // Per candidate: bit c - 0x20 set for each character c from 0x20 to 0x5F in `combined`,
  // so a text holding a character a candidate lacks is passed over without a search.
  std::vector<uint64_t> asciiMasks;

  void Add(std::u16string_view name);
  void Clear();
  size_t Count() const { return upperNames.size(); }
};

// The indexes of the candidates matching a typed text, in order, at most `maximum` of them:
// the text trimmed (characters up to U+0020 at both ends); empty: every candidate; else a
// candidate matches when the upper-cased text occurs in its upper-cased name, or its GBK
// form (upper-cased) in its upper-cased initials.
std::vector<int> FilterCandidates(std::u16string_view text, const TSearchCandidates& candidates,
                                  int maximum);

// Where the pop-up opens: at the control's top-left, narrowed to the work area, moved left
// at its right edge but never past its left edge, upward (ending at the control's top) when
// it would pass the bottom and there is more room above the control than below it, cut at
// the work area's top and bottom, and finally as wide as the control.
win::TRect PopupPlacement(const win::TRect& workArea, const win::TRect& control, int popupWidth,
                          int popupHeight);

}  // namespace dunmere
