#pragma once
// The column-header painter of the declaration views' tree grids (QTreeView headers).
#include <QRect>

class QHeaderView;
class QPainter;

namespace dunmere {

// Paints one horizontal header section: a line in 0xD3DED8 along the bottom and the right
// edge, the rest filled with 0xF0EBE9; then, unless the caption is empty or the section is
// no wider than the header's minimum section size + 12, the caption shortened to fit
// (FitHeaderCaption) centred from the section's left edge (the end of the nearest visible
// section before it, 0 for the first), vertically centred in R.
void DrawTreeHeader(const QHeaderView* header, QPainter* painter, int column, const QRect& R);

}  // namespace dunmere
