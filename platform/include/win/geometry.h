#pragma once
// Points, sizes and rectangles in device pixels. A rectangle's Right and Bottom are
// exclusive: (0, 0, 10, 10) covers the pixels 0..9 in both directions and is 10 wide.
// A rectangle is empty when Left is not less than Right or Top is not less than Bottom.
#include <algorithm>
#include <cstdint>

namespace win {

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  constexpr int32_t Width() const { return cx; }
  constexpr int32_t Height() const { return cy; }
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  // Widths and heights are computed in 64 bits, so far-apart edges do not overflow.
  constexpr int64_t Width() const { return int64_t(Right) - Left; }
  constexpr int64_t Height() const { return int64_t(Bottom) - Top; }
  constexpr bool IsEmpty() const { return Left >= Right || Top >= Bottom; }
  constexpr TPoint TopLeft() const { return {Left, Top}; }
  constexpr TPoint BottomRight() const { return {Right, Bottom}; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TPoint Point(int32_t x, int32_t y) { return {x, y}; }
constexpr TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {left, top, right, bottom};
}
// The rectangle of the given width and height whose top-left corner is (left, top).
constexpr TRect Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}

// Coordinates computed in 64 bits, clamped into the 32-bit range instead of wrapping.
constexpr int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
constexpr TRect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return {Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
}

}  // namespace win
