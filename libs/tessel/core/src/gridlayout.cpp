/*
 * Turns a rectangle and lists of shares into pixel cells. PaddedArea trims the client rectangle,
 * BandEdges cuts one axis into edges, and GridCellRects crosses the edges of both axes.
 * Neighbouring cells take the same edge value, so they neither overlap nor leave a gap. BandAt
 * goes the other way, from a coordinate to its band.
 */
#include "tessel/gridlayout.h"

#include <algorithm>
#include <cmath>

namespace tessel {

win::TRect PaddedArea(const win::TRect& client, const TPadding& padding) {
  // 64 bits keep the sums from overflowing before ClampedRect brings them into range.
  const int64_t left = int64_t(client.Left) + padding.Left;
  const int64_t top = int64_t(client.Top) + padding.Top;
  const int64_t right = std::max<int64_t>(left, int64_t(client.Right) - padding.Right);
  const int64_t bottom = std::max<int64_t>(top, int64_t(client.Bottom) - padding.Bottom);
  return win::ClampedRect(left, top, right, bottom);
}

std::vector<int32_t> BandEdges(int32_t start, int32_t length, const std::vector<double>& shares) {
  std::vector<int32_t> edges{start};
  if (shares.empty()) return edges;
  std::vector<double> s;
  s.reserve(shares.size());
  double total = 0;
  for (double v : shares) {
    // NaN and infinite shares count as 0 too, since either would spoil the total.
    const double x = std::isfinite(v) && v > 0 ? v : 0.0;
    s.push_back(x);
    total += x;
  }
  if (total <= 0) {
    std::fill(s.begin(), s.end(), 1.0);
    total = static_cast<double>(s.size());
  }
  const int64_t len = std::max<int32_t>(length, 0);
  double running = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    running += s[i];
    // The last offset is len itself, so rounding in the running sum cannot leave a gap. Length 10
    // with shares 1, 2, 1 gives 2.5, 7.5 and 10, hence offsets 3, 8 and 10.
    const int64_t offset = i + 1 == s.size() ? len : std::llround(static_cast<double>(len) * running / total);
    edges.push_back(win::Clamp32(int64_t(start) + std::clamp<int64_t>(offset, 0, len)));
  }
  return edges;
}

int BandAt(const std::vector<int32_t>& edges, int32_t v) {
  for (size_t i = 0; i + 1 < edges.size(); ++i)
    if (v >= edges[i] && v < edges[i + 1]) return static_cast<int>(i);
  return -1;
}

std::vector<win::TRect> GridCellRects(const win::TRect& area, const std::vector<double>& columns,
                                      const std::vector<double>& rows) {
  const auto xs = BandEdges(area.Left, win::Clamp32(area.Width()), columns);
  const auto ys = BandEdges(area.Top, win::Clamp32(area.Height()), rows);
  std::vector<win::TRect> cells;
  cells.reserve(columns.size() * rows.size());
  for (size_t r = 0; r + 1 < ys.size(); ++r)
    for (size_t c = 0; c + 1 < xs.size(); ++c) cells.push_back({xs[c], ys[r], xs[c + 1], ys[r + 1]});
  return cells;
}

}  // namespace tessel
