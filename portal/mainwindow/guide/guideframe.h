#pragma once
// Composing the overlay's frame in memory (QtGui only): the dimmed mask with its see-through
// hole, the highlight frame with the step's caption, the message box, the pointer, the title,
// the message and the buttons.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <QString>

#include <vector>

#include "brantle/gdipimage.h"
#include "guide/guidelayout.h"

namespace corvell {

// Lines drawn in a rectangle (see DrawGuideText).
struct TGuideTextBlock {
  QRect rect;
  std::vector<QString> lines;
  QFont font;
  QColor color;
  int verAlign = 0, horAlign = 0;
};

// One button or scroll part as it is drawn.
struct TGuideButtonFace {
  QImage picture;  // the three-band picture
  int state = 0;   // band state + 1 is drawn
  int rotation = 0;  // degrees about the centre, when above 0
  QRect rect;      // in overlay coordinates, the size the band is drawn at
  TGuideTextBlock caption;  // centred; empty lines: none
};

struct TGuideFrameLayers {
  QImage mask;                   // the mask picture (resized to the guide area when it is not)
  brantle::TGdipImage highLight; // the highlight picture, resized to `highLightRect`
  QRect guideArea;               // in overlay coordinates
  QRect highLightRect;           // the highlighted area with the highlight's borders
  unsigned keyColor = 0x00FFFFFF;  // $00BBGGRR
  int holeAlpha = 0;             // HighLightStyle.AlphaBlend
  int maskAlpha = 100;           // MaskStyle.AlphaBlend
  bool highLightVisible = true;
  TGuideTextBlock funCaption;    // drawn with the highlight frame, inside the highlighted area
  QImage messageBox;             // at its size; null: none
  QPoint messageBoxAt;
  QImage pointer;                // mirrored and flipped already; null: none
  QPoint pointerAt;
  TGuideTextBlock title, message;
  std::vector<TGuideButtonFace> buttons;
};

// Converts a $00BBGGRR colour to an opaque QRgb.
QRgb KeyColorToRgb(unsigned bgr);

// The pointer picture turned for its placement (mirrored left to right, flipped top to
// bottom) and where it is drawn so that its content rectangle covers `rect`.
struct TPointerFace {
  QImage image;
  QPoint at;
};
TPointerFace TurnPointer(const brantle::TGdipImage& picture, const TPointerPlacement& placement, const QPoint& origin);

// Draws the mask (its alpha scaled by maskAlpha/255) and, when shown, the highlight into a
// transparent image of `size`. Fully opaque highlight pixels of the key colour take `holeAlpha`
// in the highlight and at the same place in the mask; pixels outside the mask are skipped.
// Then the caption, the box, the pointer, the title, the message and the buttons. The layer
// pictures are not changed.
QImage ComposeGuideFrame(const TGuideFrameLayers& layers, const QSize& size);

// The pixels of the frame whose alpha is above 0.
QRegion OpaqueRegion(const QImage& frame);

}  // namespace corvell
