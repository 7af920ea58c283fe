#pragma once
// Pixel helpers of the in-house controls: the flat rounded two-ring frame of the edits and
// combo boxes, the chevron of the drop-downs and the rounded corners of the button faces.
// Every helper draws whole pixels with antialiasing off, whatever the painter's hints.
#include "controls/common/ControlTypes.h"
#include "win/geometry.h"

class QPainter;

namespace dunmere {

// A two-pixel frame just inside r (Right and Bottom exclusive): the outer ring in `outer`
// along r's edge, the inner ring in `inner` one pixel inside it; each corner then rounded:
// at the top-left (0,0) (1,0) (2,0) (0,1) (1,1) (2,1) (0,2) (1,2) white, then (2,1) (1,2)
// (2,3) (3,2) the outer colour and (2,2) the inner one; the other corners mirrored.
void DrawRounded3DFrame(QPainter& canvas, const win::TRect& r, TColor inner, TColor outer);

// A 9 x 5 open chevron: for i = 0..4 the pixels (x - i, y') and (x + i, y') with
// y' = y + i when pointing up (apex on top), y - i otherwise.
void DrawChevron(QPainter& canvas, win::TPoint apex, bool pointingUp, TColor color);

// The corners of a button face in r. A disabled button or one of another kind than
// mbkCancel: a face whose pen colour is one of the two button colours gets blended corner
// blocks that round it against white (0xDB7435: 4 x 4 blocks; 0xE8E4E3: 3 x 3 blocks); any
// other pen colour leaves the face alone. An enabled mbkCancel button: a rounded two-ring
// frame, outer ring in frameColor, inner ring in penColor.
void DrawButtonCorners(QPainter& canvas, const win::TRect& r, TColor penColor, bool enabled,
                       TModalButtonKind kind, TColor frameColor);

// The two button colours DrawButtonCorners rounds.
inline constexpr TColor clButtonBlue = 0xDB7435;
inline constexpr TColor clButtonGrey = 0xE8E4E3;

}  // namespace dunmere
