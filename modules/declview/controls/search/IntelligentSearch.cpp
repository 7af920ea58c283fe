/*
 * Draws a box that shows a text but takes no typing itself, and opens a pop-up window of its own
 * to do the searching. Candidates and the hint are passed straight to the pop-up, while text,
 * default text, colours and picture stay here and are painted by paintEvent. A left click or newly
 * gained focus fires the caller's event first and then runs OpenPopup. The pop-up finds its way
 * back through the shared CurrentSearch, and writes the chosen text with SetText.
 */
#include "controls/search/IntelligentSearch.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "common/Catching.h"
#include "controls/search/IntelligentSearchPop.h"

namespace dunmere {

// Turns null by itself when the control is destroyed, so code in the pop-up tests it before each
// use.
QPointer<TIntelligentSearch> CurrentSearch;

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// Counts everything up to U+0020 as blank, control characters included. An ideographic space
// (U+3000) is not blank.
bool BlankW(std::u16string_view s) {
  for (char16_t c : s)
    if (c > u' ') return false;
  return true;
}

constexpr corvell::TColor kDisabledBack = 16118512;  // 0xF5F2F0
constexpr corvell::TColor kDisabledText = 10066329;  // 0x999999

}  // namespace

TIntelligentSearch::TIntelligentSearch(QWidget* parent) : QWidget(parent) {
  resize(120, 25);
  setFocusPolicy(Qt::StrongFocus);
  setFont(font_.ToQFont());
  font_.OnChange = [this](corvell::TObject*) {
    setFont(font_.ToQFont());
    update();
  };
  // The pop-up has no Qt parent, so nothing but the destructor deletes it. The hint and item
  // methods use popup_ without a test and rely on it existing from here on.
  popup_ = new Tfrm_IntelligentSearchPop();
}

TIntelligentSearch::~TIntelligentSearch() { delete popup_; }

void TIntelligentSearch::Fire(const corvell::TNotifyEvent& e) {
  if (!e) return;
  // Runs a copy, so a handler that replaces or clears the same event does not destroy the function
  // while it is running.
  const corvell::TNotifyEvent handler = e;
  handler(this);
}

void TIntelligentSearch::SetText(std::u16string_view text) {
  text_.assign(text);
  update();
}

void TIntelligentSearch::SetDefaultText(std::u16string_view v) {
  defaultText_.assign(v);
  update();
}

void TIntelligentSearch::SetBorderColor(corvell::TColor v) {
  borderColor_ = v;
  update();
}

void TIntelligentSearch::SetBitMap(const QPixmap& v) {
  bitmap_ = v.copy();
  update();
}

void TIntelligentSearch::SetColor(corvell::TColor v) {
  color_ = v;
  update();
}

THintType TIntelligentSearch::CustomedHintType() const { return popup_->HintType(); }

void TIntelligentSearch::SetCustomedHintType(THintType v) {
  popup_->SetHintType(v);
  update();
}

const std::u16string& TIntelligentSearch::CustomedHintText() const { return popup_->HintText(); }

void TIntelligentSearch::SetCustomedHintText(std::u16string_view v) {
  const bool had = !popup_->HintText().empty();
  popup_->SetHintText(v);
  // The frame colour depends on whether there is a hint text, not on its wording: a change from
  // one non-empty text to another needs no repaint.
  if (had != !v.empty()) update();
}

void TIntelligentSearch::AddItem(std::u16string_view text, void* object) {
  if (BlankW(text)) return;
  popup_->AddCandidate(text, object);
}

void TIntelligentSearch::ClearItems() { popup_->ClearCandidates(); }

void TIntelligentSearch::SetEnabled(bool value) {
  setEnabled(value);
  update();
}

corvell::TColor TIntelligentSearch::GetFrameColor() const {
  if (isEnabled() && popup_->HintType() == htErr && !popup_->HintText().empty()) return clFrameError;
  return borderColor_;
}

void TIntelligentSearch::OpenPopup() {
  // A click that also brings the focus gets here twice, from focusInEvent and then from
  // mousePressEvent. The second call must not restart the open pop-up, which would reset its edit.
  if (popup_->isVisible() && CurrentSearch == this) return;
  popup_->ShowFor(this);
}

void TIntelligentSearch::paintEvent(QPaintEvent*) {
  corvell::Catching("TIntelligentSearch.Paint", [this] {
    QPainter p(this);
    const bool enabled = isEnabled();
    p.fillRect(rect(), enabled ? QColor(Qt::white) : corvell::ColorToQColor(kDisabledBack));
    const QColor frame = corvell::ColorToQColor(GetFrameColor());
    const int w = width(), h = height();
    p.fillRect(QRect(0, 0, w, 1), frame);
    p.fillRect(QRect(0, h - 1, w, 1), frame);
    p.fillRect(QRect(0, 0, 1, h), frame);
    p.fillRect(QRect(w - 1, 0, 1, h), frame);
    p.setFont(font());
    if (!text_.empty()) {
      p.setPen(corvell::ColorToQColor(enabled ? font_.Color() : kDisabledText));
      p.drawText(QRect(5, 0, std::max(0, w - 5), h), Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft, Q(text_));
    } else if (!defaultText_.empty()) {
      const QFontMetrics fm(font());
      // Half the height left over by a capital A becomes the top of the line: a box 25 high and an
      // A 9 high give 8.
      const int y = (h - fm.boundingRect(QStringLiteral("A")).height()) / 2;
      p.setPen(corvell::ColorToQColor(corvell::clSilver));
      p.drawText(QRect(5, y, std::max(0, w - 5), std::max(0, h - y)), Qt::TextSingleLine | Qt::AlignTop | Qt::AlignLeft,
                 Q(defaultText_));
    }
    // Drawn last, so the picture lies over a text that reaches into the right 25 pixels.
    if (!bitmap_.isNull()) p.drawPixmap(w - 25, 1, bitmap_);
  });
}

void TIntelligentSearch::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  corvell::Catching("TIntelligentSearch.Click", [&] {
    if (event->button() != Qt::LeftButton) return;
    // The handler runs before the pop-up opens, so candidates or a text it sets are already there
    // when ShowFor reads them.
    Fire(OnClick);
    OpenPopup();
  });
}

void TIntelligentSearch::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  corvell::Catching("TIntelligentSearch.DblClick", [this] { Fire(OnDblClick); });
}

void TIntelligentSearch::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  corvell::Catching("TIntelligentSearch.Enter", [&] {
    // The focus coming back from the pop-up or with the window is no new entering.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    Fire(OnEnter);
    OpenPopup();
  });
}

void TIntelligentSearch::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  corvell::Catching("TIntelligentSearch.Exit", [&] {
    // Opening the pop-up or switching windows also takes the focus away; neither counts as leaving
    // the control, so OnExit stays paired with OnEnter.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    Fire(OnExit);
  });
}

void TIntelligentSearch::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  corvell::Catching("TIntelligentSearch.Resize", [this] { Fire(OnResize); });
}

void TIntelligentSearch::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Covers enabling or disabling that bypasses SetEnabled, for example through a parent widget;
  // background, text and frame colour all depend on it.
  if (event->type() == QEvent::EnabledChange) update();
}

}  // namespace dunmere
