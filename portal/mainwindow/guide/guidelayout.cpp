/*
 * Works out the guide's rectangles and scroll positions in plain integers, with no state between
 * calls. The results feed one another: PlaceMessageBox needs the pointer from PlacePointer, and
 * LayoutMessage needs a content rectangle and the number of title lines, which depends on the
 * width from TitleWrapRect. The thumb range that LayoutMessage yields is the `lowest` and
 * `highest` that ThumbTopFor and TopLineForThumb work with. Right and bottom edges are exclusive
 * throughout, unlike those of QRect.
 */
#include "guide/guidelayout.h"

#include <algorithm>
#include <cstdint>

#include "guide/guidecore.h"

namespace corvell {

TGuideEdges EdgesOf(const TGuideRect& r) { return {r.X, r.Y, r.X + r.Width, r.Y + r.Height}; }

TGuideRect RectFromEdges(const TGuideEdges& e) { return {e.Left, e.Top, e.Right - e.Left, e.Bottom - e.Top}; }

// The edges are signed moves, not insets: {0, 0, 100, 50} with {10, 5, -10, -5} gives {10, 5, 80,
// 40}. SubEdges with the same edges undoes this exactly.
TGuideRect AddEdges(const TGuideRect& r, const TGuideEdges& e) {
  TGuideEdges g = EdgesOf(r);
  return RectFromEdges({g.Left + e.Left, g.Top + e.Top, g.Right + e.Right, g.Bottom + e.Bottom});
}

TGuideRect SubEdges(const TGuideRect& r, const TGuideEdges& e) {
  TGuideEdges g = EdgesOf(r);
  return RectFromEdges({g.Left - e.Left, g.Top - e.Top, g.Right - e.Right, g.Bottom - e.Bottom});
}

TPointerPlacement PlacePointer(const TGuideRect& target, int areaWidth, int areaHeight, int boxContentWidth,
                               int boxContentHeight, int w, int h) {
  // The nominal box: centred, its left and top 5 pixels further out.
  const int nomLeft = (areaWidth - boxContentWidth) / 2 - 5;
  const int nomRight = (areaWidth - boxContentWidth) / 2 + boxContentWidth;
  TPointerPlacement p;
  // The pointer extends from the target towards the middle of the area, so it turns once the
  // target's centre plus half the pointer passes the area's centre. Each axis is decided
  // separately.
  p.Mirrored = target.X + target.Width / 2 + w / 2 > areaWidth / 2;
  p.Flipped = target.Y + target.Height / 2 + h / 2 > areaHeight / 2;
  (void)boxContentHeight;
  const int cx = target.X + target.Width / 2;
  p.Rect.Width = w;
  p.Rect.Height = h;
  p.Rect.Y = p.Flipped ? target.Y - h : target.Y + target.Height;
  p.Rect.X = p.Mirrored ? cx - w : cx;
  if (!p.Mirrored) {
    const int right = p.Rect.X + w;
    if (right < nomLeft) {
      // A pointer that ends short of the nominal box slides towards it, but its near edge goes no
      // further than the target's edge. In an area 1000 wide with box content of 300, nomLeft is
      // 345; a target at 100, 80 wide, and a 48-wide pointer start at 140 and move by min(157, 40)
      // to 180.
      const int limit = target.X + target.Width - p.Rect.X;
      p.Rect.X += std::max(0, std::min(nomLeft - right, limit));
    }
  } else {
    const int left = p.Rect.X;
    if (left > nomRight) {
      const int limit = p.Rect.X + w - target.X;
      p.Rect.X -= std::max(0, std::min(left - nomRight, limit));
    }
  }
  return p;
}

TMessageBoxPlacement PlaceMessageBox(int pictureWidth, int pictureHeight, const TGuideRect& pictureContent,
                                     const TGuideEdges& margins, int areaWidth, int areaHeight,
                                     bool highlightEmpty, const TPointerPlacement& pointer) {
  const TGuideRect inPicture = AddEdges(pictureContent, margins);
  // The borders are the parts of the picture outside the content. The content is placed first, and
  // the borders then serve to keep the whole picture inside the area.
  const int leftBorder = inPicture.X, topBorder = inPicture.Y;
  const int rightBorder = pictureWidth - (inPicture.X + inPicture.Width);
  const int bottomBorder = pictureHeight - (inPicture.Y + inPicture.Height);
  TGuideRect c = inPicture;
  c.X = (areaWidth - c.Width) / 2;
  c.Y = (areaHeight - c.Height) / 2;
  if (!highlightEmpty) {
    const TGuideRect& pr = pointer.Rect;
    c.Y = pointer.Flipped ? pr.Y - c.Height : pr.Y + pr.Height;
    c.X = pointer.Mirrored ? pr.X - c.Width : pr.X + pr.Width;
    // Just one side is corrected per axis, which is enough as long as the picture fits in the
    // area.
    if (c.Y - topBorder < 0)
      c.Y = topBorder;
    else if (c.Y + c.Height + bottomBorder > areaHeight)
      c.Y = areaHeight - bottomBorder - c.Height;
    if (c.X - leftBorder < 0)
      c.X = leftBorder;
    else if (c.X + c.Width + rightBorder > areaWidth)
      c.X = areaWidth - rightBorder - c.Width;
  }
  TMessageBoxPlacement m;
  m.Content = c;
  m.Box = {c.X - leftBorder, c.Y - topBorder, pictureWidth, pictureHeight};
  return m;
}

TGuideRect TitleWrapRect(const TGuideRect& content, const TGuideEdges& messageMargins,
                         const TGuideEdges& titleExtend) {
  // This has the same position and width as the Title that LayoutMessage builds, so lines wrapped
  // here fit there; only the height changes later.
  return AddEdges(SubEdges(content, messageMargins), titleExtend);
}

TMessageLayout LayoutMessage(const TGuideRect& content, const TGuideEdges& messageMargins,
                             const TGuideEdges& titleExtend, int titleLines, int titleLineHeight,
                             const TGuideEdges& messageExtend, const TGuideEdges& scrollBarExtend,
                             TPartSize pageUp, TPartSize pageDown, TPartSize thumb) {
  TMessageLayout l;
  l.TextArea = SubEdges(content, messageMargins);
  TGuideRect text = l.TextArea;
  if (titleLines > 0) {
    l.Title = AddEdges(l.TextArea, titleExtend);
    l.Title.Height = titleLineHeight * titleLines;
    const int bottom = text.Y + text.Height;
    // The message starts one pixel below the title and keeps its bottom edge. For a text area at
    // 20, 100 high, and two title lines of 18 at its top, the message begins at 57 and is 63 high.
    text.Y = l.Title.Y + l.Title.Height + 1;
    text.Height = bottom - text.Y;
  }
  l.Message = AddEdges(text, messageExtend);
  l.ScrollBar = AddEdges(l.Message, scrollBarExtend);
  const int barRight = l.ScrollBar.X + l.ScrollBar.Width;
  const int barBottom = l.ScrollBar.Y + l.ScrollBar.Height;
  l.PageUp = {barRight - pageUp.Width - 1, l.ScrollBar.Y, pageUp.Width, pageUp.Height};
  l.PageDown = {l.PageUp.X, barBottom - pageDown.Height - 1, pageDown.Width, pageDown.Height};
  l.ThumbLowest = l.ScrollBar.Y + pageUp.Height + 1;
  // `Highest` means the largest Y, the bottom of the travel. A bar at 0, 100 high, with 14-pixel
  // buttons and a 24-pixel thumb gives 15 to 60. A short bar can put this below ThumbLowest, which
  // the two thumb functions treat as no travel.
  l.ThumbHighest = l.PageDown.Y - thumb.Height - 1;
  l.Thumb = {l.PageDown.X + (pageDown.Width - thumb.Width) / 2, l.ThumbLowest, thumb.Width, thumb.Height};
  return l;
}

int VisibleLineCount(int total, int lineHeight, int rectHeight) {
  // The first test also guards the division below, and the 64-bit product cannot overflow for long
  // texts.
  if (lineHeight <= 0 || static_cast<long long>(total) * lineHeight <= rectHeight) return total;
  if (rectHeight <= 0) return 0;
  int visible = rectHeight / lineHeight;
  // With a line height of 20, a height of 74 leaves 14 pixels after three lines and shows a
  // fourth; 73 leaves 13 and does not.
  if (rectHeight - visible * lineHeight >= lineHeight - 6) ++visible;
  return std::min(visible, total);
}

int ScrolledTop(int top, int delta, int total) {
  // With no lines the upper bound would be -1, and std::clamp requires bounds in order.
  if (total <= 0) return 0;
  return std::clamp(top + delta, 0, total - 1);
}

int ThumbTopFor(int top, int total, int lowest, int highest) {
  if (total <= 1 || highest <= lowest) return lowest;
  if (top >= total - 1) return highest;
  if (top <= 0) return lowest;
  return lowest + static_cast<int>(static_cast<long long>(top) * (highest - lowest) / (total - 1));
}

int TopLineForThumb(int position, int lowest, int highest, int total, int* thumbTop) {
  const int pos = highest >= lowest ? std::clamp(position, lowest, highest) : lowest;
  if (thumbTop) *thumbTop = pos;
  if (total <= 0 || pos == lowest || highest <= lowest) return 0;
  // The bottom needs its own case, since the formula would give `total`, one past the last line.
  // Elsewhere it rounds down: position 30 in 15 to 60 with 10 lines gives 10 * 15 / 45 = 3.
  if (pos == highest) return total - 1;
  return static_cast<int>(static_cast<long long>(total) * (pos - lowest) / (highest - lowest));
}

std::vector<std::string> VisibleLinesFrom(const std::vector<std::string>& lines, int top, int visible) {
  std::vector<std::string> out;
  if (visible <= 0) return out;
  out.reserve(static_cast<std::size_t>(visible));
  for (int i = 0; i < visible; ++i) {
    // The wider type keeps top + i from overflowing. Indexes outside the list, negative ones
    // included, yield empty strings, so the result has exactly `visible` entries.
    const long long at = static_cast<long long>(top) + i;
    out.push_back(at >= 0 && at < static_cast<long long>(lines.size()) ? lines[static_cast<std::size_t>(at)]
                                                                        : std::string());
  }
  return out;
}

TGuideRect ButtonContainer(std::uint8_t container, int areaWidth, int areaHeight, const TGuideRect& messageBox,
                           const TGuideRect& messageRect) {
  switch (container) {
    case kContainerMsgBox:
      return messageBox;
    case kContainerMsgArea:
      return messageRect;
    default:
      return {0, 0, areaWidth, areaHeight};
  }
}

TGuideRect PlaceButton(const TButtonState& b, const TGuideRect& container) {
  return PlaceInside(container, b.Bounds, b.Style.X, b.Style.Y, b.Style.Width, b.Style.Height, b.Style.VerAlign,
                     b.Style.HorAlign);
}

// Width and height grow by what the origin moves, so right and bottom stay put: {10, 10, 80, 28}
// becomes {6, 8, 84, 30}. Centred text thus shifts 2 pixels left and 1 up.
TGuideRect CaptionRect(const TGuideRect& b) { return {b.X - 4, b.Y - 2, b.Width + 4, b.Height + 2}; }

}  // namespace corvell
