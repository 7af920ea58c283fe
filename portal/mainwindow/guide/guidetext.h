#pragma once
// The step guide's text (QtGui only): its fonts, wrapping at a width, line heights and
// drawing lines as filled outlines.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

#include "guide/guidefile.h"

class QPainter;

namespace corvell {

// The font of a guide style: the face by name (through the program's font substitutions, so
// "宋体" is an installed CJK face), regular, the pixel size of its point size at 96 dpi.
QFont GuideFont(const TNavFont& font);
// The pixel height the font was made with.
int GuidePixelHeight(const QFont& font);
// The colour of a guide font (ARGB).
QColor GuideColor(const TNavFont& font);

// The height of a line holding that text (an empty text: the font's own height).
int GuideTextHeight(const QFont& font, const QString& text);
// The line height of wrapped guide text: the height of "ABCabc中文".
int GuideLineHeight(const QFont& font);
// The text broken into lines at a width, at word boundaries (a word longer than the width
// breaks anywhere); CR LF, LF and CR end lines. An empty text gives no lines; a width of 0 or
// less keeps each paragraph on one line.
std::vector<QString> WrapGuideText(const QString& text, const QFont& font, int width);

// Draws the lines in the rectangle: the block (first line's height × count) aligned
// vertically (0 top, 1 middle, 2 bottom), each line horizontally (0 left, 1 middle, 2 right),
// each following line lower by the previous line's height. The glyphs are filled outlines at
// an em size of the pixel height − 0.5 in a solid colour (each line kept as a picture between
// frames); nothing is clipped. An empty
// rectangle or list draws nothing.
void DrawGuideText(QPainter& painter, const QRect& rect, const std::vector<QString>& lines, const QFont& font,
                   const QColor& color, int verAlign, int horAlign);

}  // namespace corvell
