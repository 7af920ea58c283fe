#pragma once
// The speed button's face painter.
#include <string_view>

#include "common/Graphics.h"
#include "controls/buttons/ButtonLook.h"

class QPainter;

namespace dunmere {

// Paints a button face of width x height at the painter's origin: unless transparent, a
// rectangle filled in faceColor and outlined in penColor with corners rounded by
// DrawButtonCorners (penColor, enabled, kind, frameColor); then the face caption (see
// FaceCaption; "&x" marks an accelerator, drawn underlined) in font with fontColor, bold
// when a bsEncarta button is down; the glyph cell (GlyphCell; the glyph is drawn
// transparent) and, with a popup menu and a non-empty arrow picture, the arrow at
// (width - arrow width - 5, (height - arrow height) / 2). Places by LayoutButtonFace.
// flat, focused, boldFocusBorder and hasBorder are taken but do not change the picture.
void DrawButtonFace(QPainter& canvas, int width, int height, TModalButtonKind kind,
                    TAlignment alignment, std::string_view caption,
                    TQMXSpeedButtonLayout layout, const corvell::TFont& font, TColor fontColor,
                    TColor frameColor, TColor penColor, TColor faceColor,
                    TQMXSpeedButtonStyle style, bool hasPopup, bool flat, bool focused,
                    bool enabled, bool boldFocusBorder, bool hasBorder, bool transparent,
                    bool hot, bool down, const corvell::TPicture& arrow,
                    const corvell::TPicture& glyph, int numGlyphs);

}  // namespace dunmere
