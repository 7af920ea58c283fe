/*
 * Turns guide font styles into Qt fonts, measures and wraps text with them, and paints the wrapped
 * lines as filled outlines. The lines from WrapGuideText go to DrawGuideText, which places the
 * block, then steps down by each line's measured height. LineInk renders a line once and keeps the
 * picture in a process-wide cache, so repeated frames just draw images. Wrapping, measuring and
 * drawing must use the same font, or the lines won't fit their places.
 */
#include "guide/guidetext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTextOption>

#include <QHash>

#include <cmath>

#include "common/Graphics.h"

namespace corvell {

QFont GuideFont(const TNavFont& f) {
  InstallFontSubstitutions();
  QFont font(QString::fromStdString(f.Name.empty() ? std::string(kGuideDefaultFontName) : f.Name));
  const int points = f.Size > 0 ? f.Size : DefaultNavFont().Size;
  // 9 points become 12 pixels and 10 points become 13 (13.33 rounded). The lower bound of 1 is
  // there because Qt accepts no pixel size of 0 or less.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
  font.setBold(false);
  font.setItalic(false);
  return font;
}

// Qt reports a pixel size of -1 for a font that was set by point size, hence the fallback to the
// font's height.
int GuidePixelHeight(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height(); }

QColor GuideColor(const TNavFont& f) { return QColor::fromRgba(f.Color); }

int GuideTextHeight(const QFont& font, const QString& text) {
  if (text.isEmpty()) return QFontMetrics(font).height();
  // Laid out instead of read from the font's metrics, because characters drawn from a fallback
  // face can make the line taller.
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return QFontMetrics(font).height();
  }
  // A width far beyond real text keeps everything on one line.
  line.setLineWidth(1e6);
  layout.endLayout();
  return static_cast<int>(std::ceil(line.height()));
}

int GuideLineHeight(const QFont& font) { return GuideTextHeight(font, QString::fromUtf8("ABCabc中文")); }

std::vector<QString> WrapGuideText(const QString& text, const QFont& font, int width) {
  std::vector<QString> lines;
  if (text.isEmpty()) return lines;
  // The CR LF pair comes first, so "a\r\nb" splits into two lines instead of gaining an empty one
  // between them.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QTextOption option;
  option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  for (const QString& paragraph : text.split(breaks)) {
    // A blank paragraph stays as an empty line, so it keeps its vertical space when drawn.
    if (paragraph.isEmpty()) {
      lines.emplace_back();
      continue;
    }
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width > 0 ? width : 1e6);
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      // The wrapped line without the spaces it broke at.
      QString piece = paragraph.mid(line.textStart(), line.textLength());
      while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
      lines.push_back(piece);
    }
  }
  return lines;
}

namespace {

// A line filled as its outline, at the origin (the line's top-left), scaled to the em size,
// held as a picture with its offset. Outlines of CJK glyphs are slow to build and to fill, and
// every frame draws the same lines again: the last few hundred stay (painting is on the GUI
// thread only).
struct TLineInk {
  QImage image;
  QPoint offset;
};

const TLineInk& LineInk(const QFont& font, const QString& line, const QColor& color, double ascent, double scale) {
  static QHash<QString, TLineInk> cache;
  // Ascent and scale are not in the key because the caller derives both from the font. The zero
  // characters keep the three parts from running together.
  const QString key = font.key() + QChar(0) + QString::number(color.rgba(), 16) + QChar(0) + line;
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return *it;
  // A full cache is dropped whole, so a returned reference is good until the next call at most.
  // DrawGuideText uses each one before asking for another.
  if (cache.size() >= 512) cache.clear();
  QPainterPath path;
  path.addText(QPointF(0, ascent), font, line);
  path = QTransform::fromScale(scale, scale).map(path);
  TLineInk ink;
  // The extra pixel on each side leaves room for antialiased edges. The offset records where the
  // picture sits relative to the line's top-left.
  const QRect bounds = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
  if (!bounds.isEmpty()) {
    ink.image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    ink.image.fill(Qt::transparent);
    ink.offset = bounds.topLeft();
    QPainter p(&ink.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path.translated(-bounds.topLeft()));
  }
  return *cache.insert(key, std::move(ink));
}

}  // namespace

void DrawGuideText(QPainter& painter, const QRect& rect, const std::vector<QString>& lines, const QFont& font,
                   const QColor& color, int verAlign, int horAlign) {
  if (rect.isEmpty() || lines.empty()) return;
  const QFontMetricsF metrics(font);
  const int first = GuideTextHeight(font, lines.front());
  // Three lines of 16 in a rectangle 100 high make a block of 48, which starts 26 below the top
  // when centred. A block taller than the rectangle starts above it when centred or aligned to the
  // bottom.
  const int block = first * static_cast<int>(lines.size());
  int y = rect.top();
  if (verAlign == 1)
    y += (rect.height() - block) / 2;
  else if (verAlign == 2)
    y += rect.height() - block;
  const int pixel = GuidePixelHeight(font);
  // At 12 pixels the factor is 11.5 / 12, about 0.958. The line width below is scaled too, so that
  // alignment matches the glyphs as drawn.
  const double scale = pixel > 1 ? (pixel - 0.5) / pixel : 1.0;
  for (const QString& line : lines) {
    const int width = static_cast<int>(std::lround(metrics.horizontalAdvance(line) * scale));
    int x = rect.left();
    if (horAlign == 1)
      x += (rect.width() - width) / 2;
    else if (horAlign == 2)
      x += rect.width() - width;
    if (!line.isEmpty()) {
      const TLineInk& ink = LineInk(font, line, color, metrics.ascent(), scale);
      if (!ink.image.isNull()) painter.drawImage(QPoint(x, y) + ink.offset, ink.image);
    }
    y += GuideTextHeight(font, line);
  }
}

}  // namespace corvell
