#pragma once
// The layout of the error balloon: its style block, the breaking of the message into lines,
// the sizes, the side of the control it goes to and its places on screen. No Qt: the width
// of a text is measured by a callback, so the layout is computed the same way for any font.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/common/ControlTypes.h"
#include "win/geometry.h"

namespace dunmere {

// The balloon's style block with its defaults.
struct TBalloonStyle {
  int32_t ArrowWidth = 11;
  int32_t ArrowHeight = 7;
  uint8_t ArrowOffset = 16;  // the arrow's left end, from the balloon's left edge
  TColor BKColor = 0xEFF0FE;
  TColor FontColor = 0x4155FC;
  uint32_t FoneSize = 14;  // pixels
  uint8_t MarginX = 12;    // horizontal text margin
  uint8_t MarginY = 6;     // vertical text margin
  int32_t Width = 292;     // balloon width
  uint8_t LineSpacing = 4;
};

// Which side of the control the balloon is on.
enum TBalloonDirection : uint8_t {
  bdBelow = 1,  // arrow on top, pointing up
  bdAbove = 2,  // arrow at the bottom, pointing down
};

// The width in pixels of a text (UTF-8) drawn on one line.
using TMeasureText = std::function<double(std::string_view text)>;

// Takes the next line off `rest` (UTF-8, a whole code point at a time): characters are
// taken while the measured line stays narrower than `width`; a character that makes it
// exactly `width` wide is taken and ends the line; one that makes it wider is left for the
// next line. Nothing is treated specially (spaces, line breaks). A malformed byte counts as
// one character. An empty result means the next character alone is wider than `width`.
std::string TakeHintLine(std::string_view& rest, double width, const TMeasureText& measure);

struct TBalloonLayout {
  std::vector<std::string> Lines;
  int32_t TextWidth = 0;    // W: the balloon width less both horizontal margins
  int32_t LineHeight = 0;   // h
  int32_t BlockHeight = 0;  // H: the rounded box holding the text
  int32_t Width = 0;        // the balloon's width
  int32_t Height = 0;       // H + the arrow height
  TBalloonDirection Direction = bdBelow;
  win::TPoint Place;       // where the balloon is first put
  win::TPoint FinalPlace;  // where it is shown: the first place moved left by the shift
};

struct TBalloonRequest {
  std::string_view Text;
  int32_t LineHeight = 0;  // h: the rounded-up height of the text on one line
  win::TRect Target;       // the control's screen rectangle
  int32_t ScreenHeight = 0;
  bool Follow = false;
  uint8_t Gap = 0;    // pixels between the control and the arrow tip
  uint8_t Shift = 0;  // pixels the balloon goes left of the control's left edge
};

// The whole layout. The width is the larger of the target's width and style.Width (the
// caller keeps it in its style, so one balloon never gets narrower); lines are taken until
// the text is used up or a line comes out empty (the rest is not shown). H = lines x h +
// 2 x MarginY + (lines - 1) x LineSpacing (no spacing for a text without lines). The
// balloon goes above the control when following, or when the screen is lower than the
// control's bottom + the balloon's height + the gap; else below it.
TBalloonLayout LayoutBalloon(const TBalloonRequest& request, const TBalloonStyle& style,
                             const TMeasureText& measure);

// Where the balloon goes for a control's new rectangle: left - shift, and bottom + gap
// below the control or top - height - gap above it.
win::TPoint BalloonPlaceFor(const win::TRect& target, TBalloonDirection direction,
                            int32_t height, uint8_t gap, uint8_t shift);

// The layout rectangle of text line i (0-based) inside the balloon image: x MarginX, width
// W, height h + LineSpacing, at y MarginY + i x (h + LineSpacing); the last line of a text
// of two or more lines one spacing higher. Below the control everything is moved down by
// the arrow height.
win::TRect BalloonLineRect(const TBalloonLayout& layout, const TBalloonStyle& style, size_t i);

}  // namespace dunmere
