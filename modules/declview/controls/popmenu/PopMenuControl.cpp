/*
 * Turns a left press and release on the button into a click, and a click into either the custom
 * handler or the toggling of the list window. The setters defined here store a value and request a
 * repaint, and the next paint reads the stored state afresh. Item records go straight on to the
 * list window, which the constructor creates and the destructor disposes of. Before an opening the
 * button is recorded as the current one, which CurrentPopControl answers.
 */
#include "controls/popmenu/PopMenuControl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "common/Catching.h"
#include "common/QtPaint.h"
#include "controls/common/DrawHelpers.h"
#include "controls/popmenu/FrmPopMenuControl.h"

namespace dunmere {
namespace {

// The QPointer turns null by itself when the button it points to is destroyed, so the destructor
// has no need to clear it.
QPointer<TPopControl>& Current() {
  static QPointer<TPopControl> current;
  return current;
}

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

TPopControl* CurrentPopControl() { return Current().data(); }

TPopControl::TPopControl(QWidget* parent) : QWidget(parent), form_(new TFrmPopMenuControl) {
  font_.SetName("微软雅黑");
  font_.SetSize(10);
  font_.SetColor(corvell::clWhite);
  // Hooked up only after the initial settings above, which is why setFont is called once by hand
  // below. The callback captures this, so the destructor has to unhook it.
  font_.OnChange = [this](corvell::TObject*) {
    setFont(font_.ToQFont());
    update();
  };
  setFont(font_.ToQFont());
  resize(120, 32);
  setFocusPolicy(Qt::TabFocus);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, corvell::ColorToQColor(corvell::clWindow));
  setPalette(pal);
  setAutoFillBackground(true);
}

TPopControl::~TPopControl() {
  font_.OnChange = nullptr;
  form_->hide();
  // The list window is created without a parent, so Qt does not free it along with the button.
  // While a row is reporting, its methods are still running, and an immediate delete would pull
  // the window away beneath them.
  if (form_->Reporting())
    form_->deleteLater();  // a row of it is reporting its choice up the stack
  else
    delete form_;
}

void TPopControl::SetText(std::string_view v) {
  text_.assign(v);
  update();
}

// Replaces whatever colour the font had, so a caller who wants a colour of their own must set it
// after the kind.
void TPopControl::SetButtonKind(TButtonKind v) {
  kind_ = v;
  font_.SetColor(v == bkUsually ? corvell::clWhite : clPopButtonBorder);
  update();
}

void TPopControl::SetDefaultText(std::string_view v) {
  defaultText_.assign(v);
  update();
}

void TPopControl::SetBorderColor(TColor v) {
  borderColor_ = v;
  update();
}

void TPopControl::AddItem(std::unique_ptr<TPopRec> item) { form_->AddItem(std::move(item)); }

void TPopControl::ClearItems() { form_->ClearItems(); }

void TPopControl::Click() {
  if (OnCustomClick) {
    // The call runs on a copy, so the callable outlives a handler that reassigns OnCustomClick or
    // deletes the button. No member is touched after it returns.
    const corvell::TNotifyEvent handler = OnCustomClick;
    handler(this);
    return;
  }
  if (form_->isVisible()) {
    form_->hide();
    return;
  }
  // Must precede OpenAt, whose FormActivate works for the current button. It also precedes the
  // empty check, so a click on a button without items still makes it the current one.
  Current() = this;
  if (form_->Items().empty()) return;
  form_->OpenAt(mapToGlobal(QPoint(0, height())));
}

void TPopControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QWidget::mousePressEvent(event);
}

// A click needs a left press that began on this button and a release inside it; dragging off
// before releasing cancels it. Click comes last because a handler may delete the button.
void TPopControl::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (!rect().contains(event->position().toPoint())) return;
  corvell::Catching("TPopControl.Click", [this] { Click(); });
}

void TPopControl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

// The disabled look is tested first and so overrides either kind.
void TPopControl::paintEvent(QPaintEvent*) {
  corvell::Catching("TPopControl.Paint", [this] {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int w = width();
    const int h = height();
    const bool enabled = isEnabled();
    TColor textColor = font_.Color();
    TColor chevronColor = font_.Color();
    // The fill covers the whole rectangle first, so the pixels outside the rounded corners get the
    // fill colour too. The outline is drawn one pixel short because a one-pixel pen adds its own
    // width at the right and bottom.
    auto roundedOutline = [&](TColor fill, TColor pen) {
      p.fillRect(rect(), corvell::ColorToQColor(fill));
      p.setPen(corvell::ColorToQColor(pen));
      p.setBrush(corvell::ColorToQColor(fill));
      // the platform's rounded rectangle over the client area, corner ellipse 5 x 5
      p.drawRoundedRect(QRectF(0, 0, w - 1, h - 1), 2.5, 2.5);
    };
    if (!enabled) {
      roundedOutline(clPopDisabledFace, clPopDisabledBorder);
      textColor = clPopPlaceholder;
      chevronColor = clPopDisabledChevron;
    } else if (kind_ == bkUsually) {
      p.fillRect(rect(), corvell::ColorToQColor(clPopButtonFace));
      const auto& blocks = PopButtonCorners();
      // Same block order as PopButtonCorners; on a 120 x 32 button the last block starts at (116,
      // 28).
      const int left[4] = {0, w - 4, 0, w - 4};
      const int top[4] = {0, 0, h - 4, h - 4};
      for (int b = 0; b < 4; ++b)
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x)
            p.fillRect(QRect(left[b] + x, top[b] + y, 1, 1),
                       corvell::ColorToQColor(blocks[size_t(b)][size_t(y)][size_t(x)]));
    } else {
      roundedOutline(corvell::clWhite, borderColor_);
    }

    const bool placeholder = text_.empty();
    const QString text = Q(placeholder ? defaultText_ : text_);
    if (!text.isEmpty()) {
      const QFontMetrics metrics(font());
      const win::TPoint at =
          PopButtonTextAt(w, h, metrics.horizontalAdvance(text), metrics.height());
      p.setFont(font());
      p.setPen(corvell::ColorToQColor(placeholder ? clPopPlaceholder : textColor));
      p.drawText(QRect(at.X, at.Y, w, metrics.height()),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    DrawChevron(p, PopButtonChevronApex(w, h), false, chevronColor);
  });
}

}  // namespace dunmere
