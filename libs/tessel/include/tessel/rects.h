#pragma once
// Rectangle measures of the UI library. No Qt.
#include <cstdint>

#include "win/geometry.h"

namespace tessel {

// Right - Left and Bottom - Top (negative for a rectangle turned inside out), clamped into
// the 32-bit range.
constexpr int32_t RectWidth(const win::TRect& r) { return win::Clamp32(r.Width()); }
constexpr int32_t RectHeight(const win::TRect& r) { return win::Clamp32(r.Height()); }

}  // namespace tessel
