/*
 * Paints a speed button's face in layers: background and outline, caption, glyph cell, popup
 * arrow, each over the ones before. The press offset, caption text, glyph cell and positions come
 * from the functions of ButtonLook; the caption is measured first because LayoutButtonFace needs
 * its size. No state is kept between calls.
 */
#include "controls/buttons/ButtonFace.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <string>

#include "common/QtPaint.h"
#include "controls/common/DrawHelpers.h"

namespace dunmere {

using corvell::ColorToQColor;

void DrawButtonFace(QPainter& canvas, int width, int height, TModalButtonKind kind,
                    TAlignment alignment, std::string_view caption,
                    TQMXSpeedButtonLayout layout, const corvell::TFont& font, TColor fontColor,
                    TColor frameColor, TColor penColor, TColor faceColor,
                    TQMXSpeedButtonStyle style, bool hasPopup, bool /*flat*/, bool /*focused*/,
                    bool enabled, bool /*boldFocusBorder*/, bool /*hasBorder*/,
                    bool transparent, bool hot, bool down, const corvell::TPicture& arrow,
                    const corvell::TPicture& glyph, int numGlyphs) {
  corvell::PainterState state(canvas);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  // PressOffset and GlyphCell ignore down on a disabled button anyway; clearing it here also keeps
  // the bsEncarta bold off.
  if (!enabled) down = false;
  const int p = PressOffset(down, enabled, style);

  if (!transparent) {
    canvas.fillRect(QRect(0, 0, width, height), ColorToQColor(penColor));
    // The inner fill leaves a one-pixel outline in penColor; a face with a side of 2 or less has
    // no interior and stays penColor.
    if (width > 2 && height > 2)
      canvas.fillRect(QRect(1, 1, width - 2, height - 2), ColorToQColor(faceColor));
    DrawButtonCorners(canvas, win::Rect(0, 0, width, height), penColor, enabled, kind,
                      frameColor);
  }

  QFont qfont = font.ToQFont();
  // Bold has to be set before the metrics are built, or the text box would be measured for the
  // regular weight.
  if (down && style == bsEncarta) qfont.setBold(true);
  const bool hasGlyph = !glyph.Empty();
  const QString text = QString::fromStdString(FaceCaption(caption, hasGlyph, layout));
  const QFontMetrics metrics(qfont);
  const QSize textSize = text.isEmpty() ? QSize(0, 0)
                                        : metrics.size(Qt::TextShowMnemonic | Qt::TextSingleLine, text);

  TFaceLayoutInput in;
  in.width = width;
  in.height = height;
  in.textWidth = textSize.width();
  in.textHeight = textSize.height();
  in.cellWidth = hasGlyph ? GlyphCellWidth(glyph.Width(), numGlyphs) : 0;
  in.glyphHeight = hasGlyph ? glyph.Height() : 0;
  in.layout = layout;
  in.alignment = alignment;
  in.offset = p;
  const TFaceLayout places = LayoutButtonFace(in);

  if (!text.isEmpty()) {
    canvas.setFont(qfont);
    canvas.setPen(ColorToQColor(fontColor));
    canvas.drawText(QRect(places.text.X, places.text.Y, in.textWidth, in.textHeight),
                    Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, text);
  }
  // The cell width is 0 when numGlyphs is 0 or exceeds the strip's width in pixels; no glyph is
  // drawn then.
  if (hasGlyph && in.cellWidth > 0) {
    corvell::TPicture drawn;
    drawn.Assign(glyph);
    drawn.SetTransparent(true);
    const int cell = GlyphCell(numGlyphs, enabled, hot, down);
    canvas.drawImage(QPoint(places.glyph.X, places.glyph.Y), drawn.DrawImage(),
                     QRect(cell * in.cellWidth, 0, in.cellWidth, in.glyphHeight));
  }
  // The arrow takes no press offset, so it stays put while caption and glyph move.
  if (hasPopup && !arrow.Empty()) {
    canvas.drawImage(QPoint(width - arrow.Width() - 5, (height - arrow.Height()) / 2),
                     arrow.DrawImage());
  }
}

}  // namespace dunmere
