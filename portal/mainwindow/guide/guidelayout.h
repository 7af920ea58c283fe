#pragma once
// The geometry of one guide frame, free of Qt: where the pointer and the message box go
// relative to the highlighted area, the title, message and scroll-bar rectangles, how many
// wrapped lines fit, the scroll position and its thumb, and the buttons in their
// containers. All rectangles are relative to the guide area.
#include <cstddef>
#include <string>
#include <vector>

#include "guide/guidefile.h"

namespace corvell {

// The rectangle with each edge moved by the edges (left += L, top += T, right += R,
// bottom += B).
TGuideRect AddEdges(const TGuideRect& r, const TGuideEdges& e);
// The rectangle with each edge moved back by the edges.
TGuideRect SubEdges(const TGuideRect& r, const TGuideEdges& e);
// The edges of a rectangle as (left, top, right, bottom).
TGuideEdges EdgesOf(const TGuideRect& r);
// (left, top, right, bottom) as a rectangle.
TGuideRect RectFromEdges(const TGuideEdges& e);

struct TPointerPlacement {
  TGuideRect Rect;  // the pointer's content rectangle in the guide area
  bool Mirrored = false;  // left to right
  bool Flipped = false;   // top to bottom
};

// Places the pointer: `target` is the highlighted area with the step's pointer margins
// already added, `area` the guide area's size, `boxContent` the message box's content
// size, `pointer` the pointer picture's content size.
TPointerPlacement PlacePointer(const TGuideRect& target, int areaWidth, int areaHeight, int boxContentWidth,
                               int boxContentHeight, int pointerWidth, int pointerHeight);

struct TMessageBoxPlacement {
  TGuideRect Content;  // the content rectangle (picture content plus the message margins)
  TGuideRect Box;      // the whole picture at its place
};

// Places the message box. `pictureContent` is the content rectangle inside the box picture
// (as a rectangle in picture coordinates), `margins` the message margins; with a non-empty
// highlighted area the content meets the pointer's far end and the whole picture is then
// moved back inside the guide area.
TMessageBoxPlacement PlaceMessageBox(int pictureWidth, int pictureHeight, const TGuideRect& pictureContent,
                                     const TGuideEdges& margins, int areaWidth, int areaHeight,
                                     bool highlightEmpty, const TPointerPlacement& pointer);

struct TPartSize {
  int Width = 0, Height = 0;
};

struct TMessageLayout {
  TGuideRect TextArea;
  TGuideRect Title;    // empty without a title
  TGuideRect Message;
  TGuideRect ScrollBar;
  TGuideRect PageUp, PageDown, Thumb;
  int ThumbLowest = 0, ThumbHighest = 0;
};

// The rectangle the title is wrapped at (text area plus the title's ExtendRect).
TGuideRect TitleWrapRect(const TGuideRect& content, const TGuideEdges& messageMargins,
                         const TGuideEdges& titleExtend);
// The rectangles of a rebuilt layout. `titleLines` is the number of wrapped title lines
// (0: no title); `lineHeight` the title font's line height.
TMessageLayout LayoutMessage(const TGuideRect& content, const TGuideEdges& messageMargins,
                             const TGuideEdges& titleExtend, int titleLines, int titleLineHeight,
                             const TGuideEdges& messageExtend, const TGuideEdges& scrollBarExtend,
                             TPartSize pageUp, TPartSize pageDown, TPartSize thumb);

// How many of `total` wrapped lines show in a rectangle of that height: all when they fit,
// else the whole lines plus one partial line when the space left is at least the line
// height − 6.
int VisibleLineCount(int total, int lineHeight, int rectHeight);

// The top line after scrolling by delta lines, kept between 0 and total − 1.
int ScrolledTop(int top, int delta, int total);
// The thumb's top for a top line.
int ThumbTopFor(int top, int total, int lowest, int highest);
// The top line for a thumb dragged to that vertical position (kept inside the range);
// `thumbTop` receives the kept position.
int TopLineForThumb(int position, int lowest, int highest, int total, int* thumbTop = nullptr);
// The visible lines from the top on, padded with empty lines past the end.
std::vector<std::string> VisibleLinesFrom(const std::vector<std::string>& lines, int top, int visible);

// The container of a button: RCForm the guide area, RCMsgBox the message box, RCMsgArea the
// message rectangle.
TGuideRect ButtonContainer(std::uint8_t container, int areaWidth, int areaHeight, const TGuideRect& messageBox,
                           const TGuideRect& messageRect);
// The button's bounds inside its container by its style.
TGuideRect PlaceButton(const TButtonState& button, const TGuideRect& container);

// The rectangle a caption is centred in: (left − 4, top − 2, right, bottom).
TGuideRect CaptionRect(const TGuideRect& bounds);

// The hover test over buttons for a cursor in guide-area coordinates. `hittable` tells
// whether a button takes part (shown); the first one whose bounds contain the point goes
// from state 0 to 1, every other non-zero state back to 0. Answers the hovered index (or
// -1) and whether any state changed.
struct THoverResult {
  int Index = -1;
  bool Changed = false;
};
template <class Hittable>
THoverResult HoverTest(std::vector<TButtonState>& buttons, int x, int y, Hittable&& hittable) {
  THoverResult r;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const TButtonState& b = buttons[i];
    if (b.Enabled != 1 || b.Visible != 1 || !hittable(b)) continue;
    if (x >= b.Bounds.X && x < b.Bounds.X + b.Bounds.Width && y >= b.Bounds.Y && y < b.Bounds.Y + b.Bounds.Height) {
      r.Index = static_cast<int>(i);
      break;
    }
  }
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    TButtonState& b = buttons[i];
    if (static_cast<int>(i) == r.Index) {
      if (b.State == 0) {
        b.State = 1;
        r.Changed = true;
      }
    } else if (b.State != 0) {
      b.State = 0;
      r.Changed = true;
    }
  }
  return r;
}

}  // namespace corvell
