/*
 * Draws a caption as a plain widget and can size itself to that caption. Text changes, whether
 * from SetCaption or from outside through the window title, meet in event(), which reloads the
 * caption, refits the bounds and repaints. Setters that alter the measured size call AdjustBounds,
 * while purely visual ones just repaint. Painting and measuring share DrawFlags and DrawnText so
 * that the two agree, and the mouse overrides pass on to the notification members through Fire.
 */
#include "controls/unicode/LabelW.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "common/Catching.h"
#include "controls/unicode/ControlsW.h"

namespace dunmere {

TCustomLabelW::TCustomLabelW(QWidget* parent) : QWidget(parent) {
  resize(65, 17);
  setFont(font_.ToQFont());
  // setFont must come before AdjustBounds, because TextSize measures with the widget's font() and
  // not with font_.
  font_.OnChange = [this](corvell::TObject*) {
    setFont(font_.ToQFont());
    AdjustBounds();
    update();
  };
}

TCustomLabelW::~TCustomLabelW() = default;

void TCustomLabelW::SetCaption(std::u16string_view caption) {
  if (caption_ == caption) return;
  caption_.assign(caption);
  // The title must be set before the event is sent, since event() reads the caption back from it.
  // Resizing and repainting happen there too, which is why neither is done here.
  setWindowTitle(QString::fromStdU16String(caption_));
  QEvent changed(WideTextChangedEvent());
  QCoreApplication::sendEvent(this, &changed);
}

void TCustomLabelW::SetAlignment(TLabelAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  update();
}

// Turning this off leaves the current size in place; turning it on fits the label at once.
void TCustomLabelW::SetAutoSize(bool v) {
  if (autoSize_ == v) return;
  autoSize_ = v;
  AdjustBounds();
}

void TCustomLabelW::SetShowAccelChar(bool v) {
  if (showAccelChar_ == v) return;
  showAccelChar_ = v;
  AdjustBounds();
  update();
}

void TCustomLabelW::SetTransparent(bool v) {
  if (transparent_ == v) return;
  transparent_ = v;
  update();
}

void TCustomLabelW::SetLayout(TTextLayout v) {
  if (layout_ == v) return;
  layout_ = v;
  update();
}

void TCustomLabelW::SetWordWrap(bool v) {
  if (wordWrap_ == v) return;
  wordWrap_ = v;
  AdjustBounds();
  update();
}

void TCustomLabelW::SetColor(corvell::TColor v) {
  if (color_ == v) return;
  color_ = v;
  update();
}

int TCustomLabelW::DrawFlags() const {
  int flags = 0;
  switch (alignment_) {
    case taLeftJustify: flags |= Qt::AlignLeft; break;
    case taRightJustify: flags |= Qt::AlignRight; break;
    case taCenter: flags |= Qt::AlignHCenter; break;
  }
  switch (layout_) {
    case tlTop: flags |= Qt::AlignTop; break;
    case tlCenter: flags |= Qt::AlignVCenter; break;
    case tlBottom: flags |= Qt::AlignBottom; break;
  }
  flags |= wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine;
  if (showAccelChar_) flags |= Qt::TextShowMnemonic;
  return flags;
}

QString TCustomLabelW::DrawnText(bool measuring) const {
  // The blank gives an empty caption the height of a text line, so an auto-sized label does not
  // collapse vertically.
  if (measuring && (caption_.empty() || (showAccelChar_ && caption_ == u"&"))) return QStringLiteral(" ");
  return QString::fromStdU16String(caption_);
}

QSize TCustomLabelW::TextSize(int width) const {
  const QFontMetrics fm(font());
  // The huge extents keep the bound from limiting the text. When wrapping, only the width
  // constrains it, and it is kept at 1 or more.
  const QRect bound = wordWrap_ ? QRect(0, 0, std::max(1, width), 100000) : QRect(0, 0, 100000, 100000);
  // Only the size of the result is used, so the flags that would merely move the text inside the
  // huge bound are masked out.
  return fm.boundingRect(bound, DrawFlags() & ~(Qt::AlignRight | Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter),
                         DrawnText(true))
      .size();
}

// Fits the widget to its text while keeping the aligned edge in place. With x 10, width 65 and
// text 40 wide, right alignment moves x to 35 so the right edge stays at 75, and centring moves it
// to 22. A wrapping label keeps its x and width and changes only its height.
void TCustomLabelW::AdjustBounds() {
  if (!autoSize_) return;
  const QSize s = TextSize(width());
  int left = x();
  if (!wordWrap_ && alignment_ == taRightJustify) left += width() - s.width();
  if (!wordWrap_ && alignment_ == taCenter) left += (width() - s.width()) / 2;
  setGeometry(left, y(), wordWrap_ ? width() : s.width(), s.height());
}

bool TCustomLabelW::event(QEvent* e) {
  if (e->type() == WideTextChangedEvent()) {
    corvell::Catching("TLabelW.TextChanged", [this] {
      // SetWideText changes only the window title of a label, so the stored caption has to be
      // refreshed from it before measuring.
      caption_ = windowTitle().toStdU16String();
      AdjustBounds();
      update();
    });
    return true;
  }
  return QWidget::event(e);
}

void TCustomLabelW::paintEvent(QPaintEvent*) {
  corvell::Catching("TLabelW.Paint", [this] {
    QPainter p(this);
    if (!transparent_) p.fillRect(rect(), corvell::ColorToQColor(color_));
    p.setFont(font());
    const QString text = DrawnText(false);
    const int flags = DrawFlags();
    if (!isEnabled()) {
      p.setPen(corvell::ColorToQColor(corvell::clBtnHighlight));
      // The highlight copy goes first so that the shadow copy lies on top where they overlap.
      p.drawText(rect().translated(1, 1), flags, text);
      p.setPen(corvell::ColorToQColor(corvell::clBtnShadow));
      p.drawText(rect(), flags, text);
    } else {
      p.setPen(corvell::ColorToQColor(font_.Color()));
      p.drawText(rect(), flags, text);
    }
  });
}

void TCustomLabelW::Fire(const corvell::TNotifyEvent& e) {
  if (!e) return;
  // Calling a copy lets the handler reassign or clear the event member while it is still running.
  const corvell::TNotifyEvent handler = e;
  handler(this);
}

void TCustomLabelW::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  corvell::Catching("TLabelW.Click", [&] {
    // A left-button release counts as a click only when the pointer is still inside the label.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Fire(OnClick);
  });
}

// Unlike a click, a double click is reported for whichever button caused it.
void TCustomLabelW::mouseDoubleClickEvent(QMouseEvent* e) {
  QWidget::mouseDoubleClickEvent(e);
  corvell::Catching("TLabelW.DblClick", [this] { Fire(OnDblClick); });
}

void TCustomLabelW::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  corvell::Catching("TLabelW.MouseEnter", [this] { Fire(OnMouseEnter); });
}

void TCustomLabelW::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  corvell::Catching("TLabelW.MouseLeave", [this] { Fire(OnMouseLeave); });
}

void TCustomLabelW::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) update();
}

}  // namespace dunmere
