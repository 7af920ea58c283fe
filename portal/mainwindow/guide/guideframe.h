#pragma once
// Composing the overlay's frame in memory (QtGui only): the dimmed mask with its see-through
// hole and the highlight frame around the highlighted area.
#include <QImage>
#include <QRect>
#include <QRgb>

#include "brantle/gdipimage.h"

namespace corvell {

struct TGuideFrameLayers {
  QImage mask;                   // the mask picture, resized to the guide area
  brantle::TGdipImage highLight; // the highlight picture, resized to `highLightRect`
  QRect guideArea;               // in overlay coordinates
  QRect highLightRect;           // the highlighted area with the highlight's borders
  unsigned keyColor = 0x00FFFFFF;  // $00BBGGRR
  int holeAlpha = 0;             // HighLightStyle.AlphaBlend
  int maskAlpha = 100;           // MaskStyle.AlphaBlend
  bool highLightVisible = true;
};

// Converts a $00BBGGRR colour to an opaque QRgb.
QRgb KeyColorToRgb(unsigned bgr);

// Draws the mask (its alpha scaled by maskAlpha/255) and, when shown, the highlight into a
// transparent image of `size`. Fully opaque highlight pixels of the key colour take `holeAlpha`
// in the highlight and at the same place in the mask; pixels outside the mask are skipped.
// The layer pictures are not changed.
QImage ComposeGuideFrame(const TGuideFrameLayers& layers, const QSize& size);

}  // namespace corvell
