/*
 * Supplies the button's fixed corner colours and computes where its text and the rows of its list
 * go. The functions depend on their arguments alone and keep no changing state, so text widths
 * have to be measured by the caller and passed in.
 */
#include "controls/popmenu/PopMenuLayout.h"

#include <algorithm>

namespace dunmere {

const std::array<TCornerBlock, 4>& PopButtonCorners() {
  constexpr TColor W = corvell::clWhite;
  constexpr TColor F = clPopButtonFace;
  static const std::array<TCornerBlock, 4> blocks = {{
      // top-left
      {{{W, 16577260, 15113328, 14581572},
        {16577260, 14581315, 14316597, F},
        {15113328, 14316597, F, F},
        {14448956, F, F, F}}},
      // top-right
      {{{14581572, 15046760, 16378335, W},
        {F, 14316597, 14581574, 16378335},
        {F, F, F, 14781012},
        {F, F, F, F}}},
      // bottom-left
      {{{14382648, F, F, F},
        {14847579, F, F, F},
        {16178380, 14515521, F, F},
        {W, 16111814, 14515264, F}}},
      // bottom-right
      {{{F, F, F, F},
        {F, F, F, 14581572},
        {F, F, 14515521, 15913148},
        {F, 14448956, 15846581, W}}},
  }};
  return blocks;
}

// A 40 x 18 text on a 120 x 32 button lands at (30, 7); odd remainders are cut, so 41 x 19 gives
// (29, 6).
win::TPoint PopButtonTextAt(int width, int height, int textWidth, int lineHeight) {
  return win::Point((width - textWidth - 20) / 2, (height - lineHeight) / 2);
}

TPopListGeometry PopListGeometry(int buttonWidth, const std::vector<int>& captionWidths,
                                 int itemHeight, int showMaxCount) {
  TPopListGeometry g;
  const int available = static_cast<int>(captionWidths.size());
  // The outer max turns a negative showMaxCount into no rows, which leaves width and height at 0
  // as well.
  g.Rows = std::max(0, std::min(available, showMaxCount));
  if (g.Rows == 0) return g;
  int widest = 0;
  // Only listed rows count: widths 50, 100 and 200 with a limit of 2 give 100 + 36 = 136 for a
  // 120-pixel button.
  for (int i = 0; i < g.Rows; ++i) widest = std::max(widest, captionWidths[static_cast<size_t>(i)]);
  g.Width = std::max(buttonWidth, widest + 36);
  g.Height = g.Rows * itemHeight + 20;
  for (int i = 0; i < g.Rows; ++i) g.RowRects.push_back(win::Bounds(2, i * itemHeight + 10, g.Width - 4, itemHeight));
  return g;
}

}  // namespace dunmere
