#pragma once
// The cell layout of the UI library's grid panel: columns and rows sized in percentages of
// the panel's client area less its padding. No Qt.
#include <cstdint>
#include <vector>

#include "win/geometry.h"

namespace tessel {

// The space a control keeps free inside its client area.
struct TPadding {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend constexpr bool operator==(const TPadding&, const TPadding&) = default;
};

// The client rectangle less the padding (never turned inside out: an area smaller than
// the padding is empty at its left/top edge).
win::TRect PaddedArea(const win::TRect& client, const TPadding& padding);

// The count + 1 edges of bands that share [start, start + length) by the given shares
// (percentages; only their ratio counts). Edges are rounded from the running sum, so the
// bands tile the length exactly, the last edge being start + length. Shares below 0 count
// as 0; when all are 0 the bands are equal. No shares: the single edge start.
std::vector<int32_t> BandEdges(int32_t start, int32_t length, const std::vector<double>& shares);

// The band of edges that holds v (edges[i] <= v < edges[i + 1]), or -1.
int BandAt(const std::vector<int32_t>& edges, int32_t v);

// The cells of a grid in the area, row by row (rows.size() * columns.size() rectangles).
std::vector<win::TRect> GridCellRects(const win::TRect& area, const std::vector<double>& columns,
                                      const std::vector<double>& rows);

}  // namespace tessel
