/*
 * Does the main window's arithmetic on plain numbers and strings, without touching a widget. The
 * functions keep no state; results come back by value, except that the label layout rewrites the
 * record it is given. Creation uses the same centring as a later re-centring, and a hit code from
 * the border test is the key for both the edge and the cursor lookup. Splitting status text relies
 * on the strict integer parser, so a bad panel number becomes -1.
 */
#include "mainwindow/mainframelayout.h"

#include <algorithm>
#include <charconv>

#include "mainwindow/chromerules.h"

namespace corvell {

win::TRect CenteredBounds(int width, int height, const win::TRect& workArea) {
  // Halves are integer divisions: a 1010 wide window on a work area from 0 to 1920 gets 960 - 505
  // = 455. The clamp is to 0, not to the work area's own edge.
  const int left = std::max<int64_t>(0, workArea.Left + workArea.Width() / 2 - width / 2);
  const int top = std::max<int64_t>(0, workArea.Top + workArea.Height() / 2 - height / 2);
  return win::Bounds(left, top, width, height);
}

win::TRect CreationBounds(std::string_view frameCode, const win::TRect& workArea) {
  const int height = (frameCode == "A02" || frameCode == "A03") ? 720 : 688;
  return CenteredBounds(1010, height, workArea);
}

int FrameHitTest(int width, int height, win::TPoint p, int windowState, int border) {
  if (windowState != kWindowStateNormal) return -1;
  if (p.X < 0 || p.Y < 0 || p.X >= width || p.Y >= height) return -1;
  // Edges are half-open: with width 100 and border 3, right means X 97 to 99. A corner point sets
  // two flags, so the corner tests must come before the single edges.
  const bool left = p.X < border, right = p.X >= width - border;
  const bool top = p.Y < border, bottom = p.Y >= height - border;
  if (left && top) return kHitTopLeft;
  if (right && bottom) return kHitBottomRight;
  if (right && top) return kHitTopRight;
  if (left && bottom) return kHitBottomLeft;
  if (top) return kHitTop;
  if (left) return kHitLeft;
  if (right) return kHitRight;
  if (bottom) return kHitBottom;
  return -1;
}

unsigned EdgesOfHitCode(int hitCode) {
  switch (hitCode) {
    case kHitLeft: return kEdgeLeft;
    case kHitRight: return kEdgeRight;
    case kHitTop: return kEdgeTop;
    case kHitBottom: return kEdgeBottom;
    case kHitTopLeft: return kEdgeTop | kEdgeLeft;
    case kHitTopRight: return kEdgeTop | kEdgeRight;
    case kHitBottomLeft: return kEdgeBottom | kEdgeLeft;
    case kHitBottomRight: return kEdgeBottom | kEdgeRight;
    default: return 0;
  }
}

TSizingCursor CursorOfHitCode(int hitCode) {
  switch (hitCode) {
    case kHitLeft:
    case kHitRight: return TSizingCursor::WestEast;
    case kHitTop:
    case kHitBottom: return TSizingCursor::NorthSouth;
    case kHitTopLeft:
    case kHitBottomRight: return TSizingCursor::NorthWestSouthEast;
    case kHitTopRight:
    case kHitBottomLeft: return TSizingCursor::NorthEastSouthWest;
    default: return TSizingCursor::Arrow;
  }
}

int LimitLeftListWidth(int wanted) { return std::min(wanted, kMaxLeftListWidth); }

bool HelpSplitterAccepts(int size) { return size < kHelpPaneLimit; }

void LayoutStatusLabels(int windowWidth, TStatusLabels& l) {
  l.about.left = windowWidth - l.about.width - 25;
  l.telMe.top = l.about.top;
  l.reg.top = l.about.top;
  l.telMe.left = l.about.left - l.telMe.width - 30;
  if (l.popQelvar.visible) {
    l.popQelvar.left = l.about.left - l.popQelvar.width - 26;
    l.imgPopQelvar.left = l.popQelvar.left - l.imgPopQelvar.width - 2;
    // Overrides the position set above, because the visible label now sits between telMe and
    // about; reg is placed afterwards since it depends on the final telMe.
    l.telMe.left = l.popQelvar.left - l.telMe.width - 30;
  }
  l.reg.left = chrome::RegLinkLeft(l.reg.width, l.telMe, l.popQelvar, l.about);
  l.appStatusBar.left = windowWidth - l.appStatusBar.width - 15;
}

TMenuMerginLayout LayoutMenuRightMergin(int mergin, int listWidth, int tag) {
  TMenuMerginLayout r{mergin > 0, listWidth, tag};
  if (mergin <= 0) {
    // Tag 200 gives width 200, while 180 and 250 themselves fall back to 195.
    r.listWidth = (tag > 180 && tag < 250) ? tag : 195;
  } else if (tag == 0) {
    // With margin 10, width 195 and tag 0, the tag becomes 195 and the width 205; the non-zero tag
    // then stops a second widening.
    r.tag = listWidth;
    r.listWidth = listWidth + mergin;
  }
  return r;
}

std::int64_t IntValueOf(std::string_view text, std::int64_t defaultValue) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // The whole text must be consumed, so "15x", " 15", "+15" and an overflowing number all give the
  // default.
  return (ec == std::errc() && ptr == end && !text.empty()) ? v : defaultValue;
}

TStatusText ParseStatusText(std::string_view text) {
  TStatusText r;
  const auto bar = text.find('|');
  if (bar == std::string_view::npos) {
    r.text = std::string(text);
    return r;
  }
  r.number = static_cast<int>(IntValueOf(text.substr(0, bar), -1));
  r.text = std::string(text.substr(bar + 1));
  return r;
}

int StatusPanelIndex(int number) { return (number >= 1 && number <= 5) ? number - 1 : -1; }

}  // namespace corvell
