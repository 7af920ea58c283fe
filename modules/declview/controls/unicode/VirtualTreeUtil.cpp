/*
 * Paints one header section: border lines, background and a centred caption shortened to fit. The
 * painter's state is saved first and restored on both ways out after that.
 */
#include "controls/unicode/VirtualTreeUtil.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>

#include "common/Graphics.h"
#include "controls/unicode/TreeHeaderRules.h"

namespace dunmere {

void DrawTreeHeader(const QHeaderView* header, QPainter* painter, int column, const QRect& R) {
  if (!header || !painter) return;
  painter->save();
  const QColor line = corvell::ColorToQColor(0xD3DED8);
  // QRect::right() is x + width - 1, so the exclusive edges are computed by hand.
  const int right = R.x() + R.width();    // R.Right
  const int bottom = R.y() + R.height();  // R.Bottom
  painter->fillRect(QRect(R.x(), bottom - 1, R.width(), 1), line);
  painter->fillRect(QRect(right - 1, R.y(), 1, R.height()), line);
  painter->fillRect(QRect(R.x(), R.y(), R.width() - 1, R.height() - 1), corvell::ColorToQColor(0xF0EBE9));

  const QString caption =
      header->model() ? header->model()->headerData(column, header->orientation(), Qt::DisplayRole).toString()
                      : QString();
  // Sections no more than 12 pixels above the minimum size get no caption.
  if (caption.isEmpty() || header->sectionSize(column) <= header->minimumSectionSize() + 12) {
    painter->restore();
    return;
  }

  int left = -header->offset();  // the header's scroll offset; 0 when not scrolled
  // The text origin is the end of the nearest visible section to the left in visual order, which
  // can differ from logical order once columns are moved.
  for (int v = header->visualIndex(column) - 1; v >= 0; --v) {
    const int logical = header->logicalIndex(v);
    if (header->isSectionHidden(logical)) continue;
    left = header->sectionPosition(logical) + header->sectionSize(logical) - header->offset();
    break;
  }

  painter->setFont(header->font());
  const QFontMetrics fm(header->font());
  const auto fitted = FitHeaderCaption(caption.toStdString(), R.width() - 12, [&fm](std::string_view utf8) {
    return fm.horizontalAdvance(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  });
  if (fitted) {
    const QString text = QString::fromStdString(*fitted);
    // With left 100, a section width of 80 and text 50 wide, the text starts at 115.
    const int x = left + (R.width() - fm.horizontalAdvance(text)) / 2;
    const int y = (R.height() - fm.height()) / 2;
    painter->setPen(header->palette().color(QPalette::ButtonText));
    painter->drawText(QRect(x, y, fm.horizontalAdvance(text) + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  }
  painter->restore();
}

}  // namespace dunmere
