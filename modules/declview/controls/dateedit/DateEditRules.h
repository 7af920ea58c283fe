#pragma once
// The rules of the date edit that need no widgets: how a typed text is normalised into a
// date text, the display formats per calendar mode, where the drop-down calendar opens and
// the circle behind a calendar cell's caption. No Qt.
#include <cstdint>
#include <string>
#include <string_view>

#include "controls/dateedit/CalendarInfo.h"
#include "win/geometry.h"
#include "win/values.h"

namespace dunmere {

// The digits of the text in order; every other character (UTF-8 code point) that follows
// at least one kept digit adds one "-", at most n of them.
std::string DigitsWithDashes(std::string_view text, int n);

// The text as a date text by the date edit's calendar mode: days DigitsWithDashes(text, 2);
// months DigitsWithDashes(text, 1) + "-01"; years DigitsWithDashes(text, 0) + "-01-01".
std::string NormalizedDateText(std::string_view text, TCalendarMode mode);
// The strict conversion of the normalised text.
bool TryNormalizedTextToDate(std::string_view text, TCalendarMode mode, win::TDateTime& result);

// "yyyy.m.d", "yyyy.m" or "yyyy".
const char* DateFmtOf(TCalendarMode mode);

// Where the pop-up of the given size opens for a control at the screen rectangle: at
// (left, bottom + 1); moved left so that it ends at the screen's right edge when it would
// stick out, then to 0 when its left is negative; above the control at top - height - 1
// when it would reach below the bottom of the screen.
win::TPoint PopupPlace(const win::TRect& control, win::TSize popup, const win::TRect& screen);

// The sample caption whose width limits the circle of a cell: "29日", "12月" or "9999".
const char* CircleSampleText(TCalendarMode page);
// The box of a cell's circle: the cell inset by 1, narrowed (equally at both ends) to the
// sample's width + 12 when it is wider, then made square by cutting the longer side
// equally at both ends.
win::TRect CalendarCircleBox(const win::TRect& cell, int32_t sampleWidth);

}  // namespace dunmere
