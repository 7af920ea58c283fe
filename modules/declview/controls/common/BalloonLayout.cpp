/*
 * Turns a message and the control's rectangle into a finished balloon layout. LayoutBalloon fixes
 * the width first, since the line breaks depend on it, then the lines give the height, and the
 * height decides the side and the position. BalloonPlaceFor can be called again when the control
 * moves, and BalloonLineRect turns a finished layout into text rectangles. No state is kept
 * between calls.
 */
#include "controls/common/BalloonLayout.h"

#include <algorithm>
#include <cstddef>

namespace dunmere {
namespace {

// The byte length of the UTF-8 character starting at s[0] (1 for a malformed byte).
size_t CharLength(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  // A character cut off at the end of the text counts byte by byte.
  if (n > s.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

std::string TakeHintLine(std::string_view& rest, double width, const TMeasureText& measure) {
  std::string line;
  while (!rest.empty()) {
    const size_t n = CharLength(rest);
    std::string candidate = line;
    candidate.append(rest.substr(0, n));
    const double w = measure(candidate);
    // The character stays in `rest` and starts the next line.
    if (w > width) break;
    line = std::move(candidate);
    rest.remove_prefix(n);
    if (w == width) break;
  }
  return line;
}

TBalloonLayout LayoutBalloon(const TBalloonRequest& request, const TBalloonStyle& style,
                             const TMeasureText& measure) {
  TBalloonLayout out;
  const int64_t targetWidth = request.Target.Width();
  out.Width = static_cast<int32_t>(std::max<int64_t>(targetWidth, style.Width));
  out.TextWidth = out.Width - 2 * style.MarginX;
  out.LineHeight = request.LineHeight;
  std::string_view rest = request.Text;
  while (!rest.empty()) {
    std::string line = TakeHintLine(rest, out.TextWidth, measure);
    // Nothing was taken from `rest`, so going on would loop forever.
    if (line.empty()) break;
    out.Lines.push_back(std::move(line));
  }
  const auto lines = static_cast<int32_t>(out.Lines.size());
  // Two lines of 18 with the default style: 36 + 12 + 4 = 52, and 59 with the arrow.
  out.BlockHeight = lines * out.LineHeight + 2 * style.MarginY +
                    std::max(0, lines - 1) * style.LineSpacing;
  out.Height = out.BlockHeight + style.ArrowHeight;
  // Summed in 64 bits so that a large Bottom cannot overflow. An exact fit still goes below.
  if (request.Follow ||
      int64_t(request.ScreenHeight) <
          int64_t(request.Target.Bottom) + out.BlockHeight + style.ArrowHeight + request.Gap)
    out.Direction = bdAbove;
  else
    out.Direction = bdBelow;
  out.Place = BalloonPlaceFor(request.Target, out.Direction, out.Height, request.Gap, 0);
  out.FinalPlace =
      BalloonPlaceFor(request.Target, out.Direction, out.Height, request.Gap, request.Shift);
  return out;
}

win::TPoint BalloonPlaceFor(const win::TRect& target, TBalloonDirection direction,
                            int32_t height, uint8_t gap, uint8_t shift) {
  // Worked out in 64 bits, then clamped to the 32-bit range.
  const int32_t x = win::Clamp32(int64_t(target.Left) - shift);
  if (direction == bdAbove) return {x, win::Clamp32(int64_t(target.Top) - height - gap)};
  return {x, win::Clamp32(int64_t(target.Bottom) + gap)};
}

win::TRect BalloonLineRect(const TBalloonLayout& layout, const TBalloonStyle& style, size_t i) {
  const int32_t h = layout.LineHeight;
  const auto index = static_cast<int32_t>(i);
  int32_t y = style.MarginY + index * (h + style.LineSpacing);
  // With two lines of 18 the last one starts at 6 + 18 + 0 = 24 instead of 28.
  if (layout.Lines.size() >= 2 && i == layout.Lines.size() - 1)
    y = style.MarginY + index * h + style.LineSpacing * (index - 1);
  if (layout.Direction == bdBelow) y += style.ArrowHeight;
  return win::Bounds(style.MarginX, y, layout.TextWidth, h + style.LineSpacing);
}

}  // namespace dunmere
