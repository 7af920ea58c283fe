#include "common/Graphics.h"

#include <QColor>
#include <QPen>

#include <array>

#include "common/QtPaint.h"

namespace corvell {
namespace {

// $00BBGGRR by system colour index; see the table in Graphics.h.
constexpr std::array<uint32_t, 31> kSystemColors = {
    0xC8C8C8,  //  0 scroll bar
    0x000000,  //  1 desktop
    0xD1B499,  //  2 active caption
    0xDBCDBF,  //  3 inactive caption
    0xF0F0F0,  //  4 menu
    0xFFFFFF,  //  5 window
    0x646464,  //  6 window frame
    0x000000,  //  7 menu text
    0x000000,  //  8 window text
    0x000000,  //  9 caption text
    0xB4B4B4,  // 10 active border
    0xFCF7F4,  // 11 inactive border
    0xABABAB,  // 12 application work space
    0xD77800,  // 13 selection
    0xFFFFFF,  // 14 selection text
    0xF0F0F0,  // 15 button face
    0xA0A0A0,  // 16 button shadow
    0x6D6D6D,  // 17 grey text
    0x000000,  // 18 button text
    0x000000,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x696969,  // 21 3-D dark shadow
    0xE3E3E3,  // 22 3-D light
    0x000000,  // 23 tooltip text
    0xE1FFFF,  // 24 tooltip background
    0x000000,  // 25 unused
    0xCC6600,  // 26 hot-tracked item
    0xEAD1B9,  // 27 gradient of the active caption
    0xF2E4D7,  // 28 gradient of the inactive caption
    0xD77800,  // 29 menu highlight
    0xF0F0F0,  // 30 menu bar
};

}  // namespace

uint32_t GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(kSystemColors.size())) return 0;
  return kSystemColors[static_cast<size_t>(index)];
}

uint32_t ColorToRGB(TColor color) {
  const uint32_t v = static_cast<uint32_t>(color);
  if ((v & 0xFF000000u) == 0xFF000000u) return GetSysColor(static_cast<int>(v & 0xFFu));
  return v & 0x00FFFFFFu;
}

QColor ColorToQColor(TColor color) {
  const uint32_t v = ColorToRGB(color);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

QPen ToQPen(TPenStyle style, TColor color) {
  // A cosmetic pen one pixel wide with flat caps: a line from A to B covers A up to the
  // pixel before B.
  QPen pen(ColorToQColor(color));
  pen.setWidth(0);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  switch (style) {
    case psDash: pen.setStyle(Qt::DashLine); break;
    case psDot: pen.setStyle(Qt::DotLine); break;
    case psDashDot: pen.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    case psClear: pen.setStyle(Qt::NoPen); break;
    case psAlternate: pen.setDashPattern({1.0, 1.0}); break;
    case psSolid:
    case psInsideFrame:
    case psUserStyle:
    default: pen.setStyle(Qt::SolidLine); break;
  }
  return pen;
}

}  // namespace corvell
