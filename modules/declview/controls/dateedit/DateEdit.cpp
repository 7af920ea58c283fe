/*
 * Implements a date field made of three cooperating parts: an inner line edit for typing, an outer
 * control that paints border and button, and a pop-up calendar form whose date model holds the
 * field's date. Typed text stays in the edit until GetDate, NormalizeText or DropDown converts it
 * and hands the date to the model; formatted text goes back the other way. Qt's modified flag on
 * the edit marks typing that GetDate has not read yet. The edit repaints its parent on focus and
 * hint changes, because the outer control derives border colour and button symbol from the edit's
 * state.
 */
#include "controls/dateedit/DateEdit.h"

#include <QBitmap>
#include <QCursor>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "common/Catching.h"
#include "common/QtPaint.h"
#include "controls/dateedit/DateEditRules.h"
#include "tessel/widgets.h"
#include "win/debugout.h"
#include "win/widgets.h"

namespace dunmere {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr TColor kTextColor = 0x333333;

// Focus losses that are no leaving of the edit: its window deactivated, a pop-up opened.
bool IsWindowFocusChange(Qt::FocusReason reason) {
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// The parent paints the border and the button from the edit's focus and hint, so repainting the
// edit alone would leave them stale.
void UpdateParent(QWidget* w) {
  if (QWidget* p = w->parentWidget()) p->update();
}

}  // namespace

// ---- the inner edit ----
namespace gsxpdateedit {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("EditControl"));
  setFrame(false);
  font_.SetName("微软雅黑");
  font_.SetSize(11);
  font_.SetColor(kTextColor);
  // Connected only after the three setters above, so construction applies the font once, by the
  // direct call below.
  font_.OnChange = [this](corvell::TObject*) { ApplyFont(); };
  ApplyFont();
}

// The handler captures this, so it is detached before the members are destroyed.
TEdit::~TEdit() { font_.OnChange = nullptr; }

void TEdit::ApplyFont() {
  setFont(font_.ToQFont());
  QPalette pal = palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // Without the transparent base QLineEdit could cover the colour and watermark that paintEvent
    // draws beneath it.
    pal.setColor(group, QPalette::Base, Qt::transparent);  // the background is painted below
    pal.setColor(group, QPalette::Text, corvell::ColorToQColor(font_.Color()));
  }
  setPalette(pal);
  setAutoFillBackground(false);
  update();
}

void TEdit::SetColor(TColor value) {
  color_ = value;
  update();
}

void TEdit::SetHintType(THintType value) {
  if (value == hintType_) return;
  hintType_ = value;
  hintChanged_ = true;
  UpdateParent(this);
}

void TEdit::SetHintText(std::string_view value) {
  if (Q(value).compare(Q(hintText_), Qt::CaseInsensitive) == 0) return;
  hintText_.assign(value);
  // Makes the next ShowBalloon build a new balloon instead of reusing the one made for the old
  // hint.
  hintChanged_ = true;
  UpdateParent(this);
}

std::string TEdit::Text() const { return text().toStdString(); }
void TEdit::SetText(std::string_view value) { setText(Q(value)); }

void TEdit::SetWatermark(std::string_view value) {
  if (watermark_ == value) return;
  watermark_.assign(value);
  update();
}

win::HWND TEdit::Handle() { return win::HandleOf(this); }

void TEdit::ShowBalloon() {
  // balloon_ is a QPointer and turns null on delete, so the next line then creates the
  // replacement. An unchanged hint reuses the existing balloon.
  if (balloon_ && hintChanged_) delete balloon_.data();
  if (!balloon_) balloon_ = new TControlMsgHint(this);
  hintChanged_ = false;
  // above the field: gap 8 between field and arrow, shifted 2 to the left
  balloon_->ShowHint(ScreenRectOf(this), hintText_, true, static_cast<uint16_t>((8 << 8) | 2));
}

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  corvell::Catching("TEdit.FocusIn", [this] {
    if (HasErrorHint()) ShowBalloon();
    UpdateParent(this);
  });
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  corvell::Catching("TEdit.FocusOut", [&] {
    // Switching to another window or opening a pop-up keeps the balloon; any other loss of focus
    // removes it.
    if (!IsWindowFocusChange(event->reason()) && balloon_) delete balloon_.data();
    UpdateParent(this);
  });
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // In a read-only edit Enter falls through to QLineEdit's own handling.
  if (enter && !isReadOnly()) {
    event->accept();
    if (OnEnterKey) {
      // The copy stays alive during the call even if the handler replaces or clears OnEnterKey.
      const auto handler = OnEnterKey;
      corvell::Catching("TEdit.KeyPress", handler);
    }
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  corvell::Catching("TEdit.InputMethod", [this] {
    // the input method placing its window: the balloon moves with the edit
    if (balloon_ && win::IsWindow(balloon_->Handle()) && balloon_->isVisible())
      win::PostMessage(balloon_->Handle(), CM_REPLACEBALLOON, static_cast<win::WPARAM>(Handle()), 0);
  });
  QLineEdit::inputMethodEvent(event);
}

void TEdit::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QLineEdit paints, since a widget takes only one
    // active painter at a time. Background and watermark come first, so the text and cursor land
    // on top.
    QPainter p(this);
    p.fillRect(rect(), corvell::ColorToQColor(color_));
    if (text().isEmpty() && !watermark_.empty()) {
      const QFont f = font_.ToQFont();
      p.setFont(f);
      p.setPen(corvell::ColorToQColor(kTextColor));
      // A QPoint gives drawText the baseline, so the ascent as y puts the top of the text at 0.
      p.drawText(QPoint(2, QFontMetrics(f).ascent()), Q(watermark_));
    }
  }
  QLineEdit::paintEvent(event);
}

}  // namespace gsxpdateedit

// ---- the date edit ----

TgsXPCustomDateEdit::TgsXPCustomDateEdit(QWidget* owner) : tessel::TTvCustomControl(owner) {
  // The form comes first because the calendar model lives in it, and the edit must exist before
  // SetDate at the end, which writes the text.
  form_ = new TgsXPCalendarForm(this);
  form_->SetOwnerCallbacks(
      [this](win::TDateTime date, bool& canSelect) { DoSelectDate(date, canSelect); },
      [this](QPainter& canvas, const win::TRect& rect, TCalendarData& data) {
        if (!OnDrawDateCaption) return;
        const TXPDrawDateCaptionEvent handler = OnDrawDateCaption;
        handler(this, canvas, rect, data);
      },
      [this] { CalendarHidden(); });
  // A click on the button does not take the focus from the edit, so ButtonClick can still see that
  // the field is being typed in. Explicit setFocus calls work regardless.
  setFocusPolicy(Qt::NoFocus);
  SetColor(corvell::clWhite);
  resize(150, 28);
  // Virtual, but called from the constructor: this class's version runs, not an override in a
  // derived class.
  CreateEditControl();
  DoLoadButtonImage(QStringLiteral(":/dunmere/dateedit/gsXPDateEdit.png"), buttonImage_);
  SetDate(win::Date());
}

TgsXPCustomDateEdit::~TgsXPCustomDateEdit() {
  StopFocusTracking();
  // Emptied first, so that a form hiding during its deletion cannot call back into a field being
  // destroyed.
  if (form_) form_->SetOwnerCallbacks({}, {}, {});
  delete form_;
  form_ = nullptr;
}

bool TgsXPCustomDateEdit::DoLoadButtonImage(const QString& path, QImage& image) {
  QImage loaded;
  if (!loaded.load(path)) {
    win::OutputDebugString("[TXPCustomDateEdit.DoLoadButtonImage]Cannot read the picture \"" + path.toStdString() + "\"");
    // A null image is what DrawButton tests to skip the picture.
    image = QImage();
    return false;
  }
  image = loaded.convertToFormat(QImage::Format_ARGB32);
  return true;
}

void TgsXPCustomDateEdit::CreateEditControl() {
  edit_ = new gsxpdateedit::TEdit(this);
  edit_->SetColor(Color());
  edit_->OnEnterKey = [this] { EnterKey(); };
  // textChanged also fires for texts set by code, so the button symbol follows both typing and
  // SetText.
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    corvell::Catching("TXPCustomDateEdit.EditChange", [this] {
      RefreshWatermark();
      update();
    });
  });
  RefreshWatermark();
  PlaceEdit();
}

TCalendarInfo& TgsXPCustomDateEdit::Calendar() { return form_->Calendar(); }

void TgsXPCustomDateEdit::SetCalendar(const TCalendarInfo& value) {
  Calendar().Assign(&value);
  form_->Refresh();
}

// OnStrToDate, when set, decides alone and normalised is ignored. Otherwise GetDate uses the
// strict conversion and DropDown the normalising one. NormalizeText and IsValidDate call the
// normalising conversion directly.
bool TgsXPCustomDateEdit::TextToDate(const std::string& text, bool normalised, win::TDateTime& result) {
  if (OnStrToDate) {
    const TXPStrToDateEvent handler = OnStrToDate;
    return handler(text, result);
  }
  return normalised ? TryNormalizedTextToDate(text, CalendarMode(), result) : win::TryStrToDate(text, result);
}

win::TDateTime TgsXPCustomDateEdit::GetDate() {
  // Qt sets the flag on user edits only, and setText resets it. It is cleared below even when the
  // conversion fails, so the same text is not tried again on each call.
  if (edit_->isModified()) {
    win::TDateTime d = 0;
    if (TextToDate(edit_->Text(), false, d)) Calendar().SetDate(d);
    edit_->setModified(false);
  }
  return Calendar().Date();
}

void TgsXPCustomDateEdit::SetDate(win::TDateTime value) {
  edit_->setModified(false);  // the given date wins over a text typed before
  Calendar().SetDate(value);
  // GetDate rather than value, because the calendar may keep its old date: on a month page holding
  // 2024-03-10, setting 2024-03-25 changes nothing, and the text must show the 10th. With the
  // modified flag still set, GetDate would read the old typed text back over the new date.
  edit_->SetText(win::FormatDateTime(dateFmt_, GetDate()));
}

bool TgsXPCustomDateEdit::IsValidDate() {
  win::TDateTime d = 0;
  return TryNormalizedTextToDate(edit_->Text(), CalendarMode(), d);
}

void TgsXPCustomDateEdit::SetDateFmt(std::string_view value) {
  if (value == dateFmt_) return;
  dateFmt_.assign(value);
  // GetDate takes in a typed date before the text is rewritten in the new format.
  edit_->SetText(win::FormatDateTime(dateFmt_, GetDate()));
}

TCalendarMode TgsXPCustomDateEdit::CalendarMode() { return Calendar().CalendarMode(); }

void TgsXPCustomDateEdit::SetCalendarMode(TCalendarMode value) {
  if (value == Calendar().CalendarMode()) return;
  Calendar().SetCalendarMode(value);
  // A change of mode replaces a custom DateFmt; setting the same mode again returns above and
  // leaves it alone.
  SetDateFmt(DateFmtOf(value));
}

bool TgsXPCustomDateEdit::ReadOnly() const { return edit_->isReadOnly(); }

void TgsXPCustomDateEdit::SetReadOnly(bool value) {
  if (value == edit_->isReadOnly()) return;
  edit_->setReadOnly(value);
  update();
}

void TgsXPCustomDateEdit::SetFocusBorderColor(TColor value) {
  if (value == focusBorderColor_) return;
  focusBorderColor_ = value;
  update();
}

void TgsXPCustomDateEdit::SetUnFocusBorderColor(TColor value) {
  if (value == unFocusBorderColor_) return;
  unFocusBorderColor_ = value;
  update();
}

void TgsXPCustomDateEdit::SetDisableColor(TColor value) {
  if (value == disableColor_) return;
  disableColor_ = value;
  update();
}

// The order is the priority: disabled beats an error hint, which beats hot or open.
TColor TgsXPCustomDateEdit::CurrentBorderColor() const {
  if (!tessel::IsEnabledControl(this)) return disableColor_;
  if (edit_->HasErrorHint()) return clFrameError;
  if (hot_ || form_->Shown()) return focusBorderColor_;
  return unFocusBorderColor_;
}

void TgsXPCustomDateEdit::NormalizeText() {
  win::TDateTime d = 0;
  if (TryNormalizedTextToDate(edit_->Text(), CalendarMode(), d)) {
    // the calendar follows the text it shows, so GetDate answers what the field shows
    Calendar().SetDate(d);
    edit_->SetText(win::FormatDateTime(dateFmt_, d));
  } else {
    // The calendar keeps its date here; only the text is emptied.
    edit_->SetText("");
  }
}

void TgsXPCustomDateEdit::Click() {
  tessel::TTvCustomControl::Click();
  ButtonClick();
}

void TgsXPCustomDateEdit::ButtonClick() {
  if (ReadOnly()) return;
  const win::TPoint p = MousePos();
  // Set by DrawButton at the last paint. Right and bottom are exclusive: a 150 x 28 field gives
  // left 132 and top 7, so X 132 to 143 and Y 7 to 18 hit.
  const win::TRect& b = buttonRect_;
  if (p.X < b.Left || p.X >= b.Right || p.Y < b.Top || p.Y >= b.Bottom) return;
  // The same test as in DrawButton, so the click does what the painted symbol shows. Clearing also
  // puts the calendar back to its unset date.
  if (edit_->hasFocus() && !edit_->text().isEmpty()) {
    edit_->SetText("");
    Calendar().SetDate(MinCalendarDate);
    setFocus(Qt::OtherFocusReason);
    update();
    return;
  }
  DropDown();
}

win::TRect TgsXPCustomDateEdit::ScreenArea() const {
  const QScreen* s = screen();
  const QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
  return corvell::FromQRect(g);
}

void TgsXPCustomDateEdit::DropDown() {
  win::TDateTime d = 0;
  // A text that converts to no date opens the calendar on today.
  if (!TextToDate(edit_->Text(), true, d)) {
    d = win::Date();
    edit_->SetText(win::FormatDateTime(dateFmt_, d));
  }
  // The page of the calendar's mode first, so the whole date counts as that page counts it.
  Calendar().SetShowMode(Calendar().CalendarMode());
  SetDate(d);
  const win::TPoint at = PopupPlace(ScreenRectOf(this), {form_->width(), form_->height()}, ScreenArea());
  form_->move(at.X, at.Y);
  form_->show();
  form_->raise();
  // The open form gives the border its focus colour.
  update();
}

void TgsXPCustomDateEdit::DoSelectDate(win::TDateTime date, bool& canSelect) {
  // Without a handler canSelect keeps the value the caller gave it.
  if (!OnSelectDate) return;
  const TXPSelectDateEvent handler = OnSelectDate;
  handler(this, date, canSelect);
}

void TgsXPCustomDateEdit::CalendarHidden() {
  // Closed on whatever page, the calendar goes back to its mode's page, so later dates set
  // through the field count as that page counts them.
  Calendar().SetShowMode(Calendar().CalendarMode());
  // Here the date the calendar holds on closing reaches the text.
  edit_->SetText(win::FormatDateTime(dateFmt_, GetDate()));
  update();
}

void TgsXPCustomDateEdit::EnterKey() {
  NormalizeText();
  // Moves the focus from the edit to the control itself; the edit's focusOutEvent then removes an
  // open error balloon.
  setFocus(Qt::OtherFocusReason);
  update();
}

void TgsXPCustomDateEdit::DoEnter() {
  if (!entered_) {
    entered_ = true;
    update();
  }
  tessel::TTvCustomControl::DoEnter();
}

void TgsXPCustomDateEdit::DoExit() {
  // entered_ pairs this with DoEnter, so an exit without an enter does not rewrite the text. A
  // read-only field's text is not normalised either.
  if (ReadOnly() || !entered_) return;
  tessel::TTvCustomControl::DoExit();
  entered_ = false;
  NormalizeText();
  update();
}

void TgsXPCustomDateEdit::MouseEntered() {
  tessel::TTvCustomControl::MouseEnter();
  if (!isEnabled()) return;
  hot_ = true;
  update();
}

void TgsXPCustomDateEdit::MouseLeft() {
  tessel::TTvCustomControl::MouseLeave();
  // Moving onto the inner edit also counts as leaving this widget, so the pointer position decides
  // whether the field stays hot.
  if (rect().contains(mapFromGlobal(QCursor::pos()))) return;  // over the control or its edit
  hot_ = false;
  update();
}

void TgsXPCustomDateEdit::FontChanged() {
  edit_->Font().Assign(Font());
  update();
}

bool TgsXPCustomDateEdit::KeepsFocus(const QWidget* widget) const {
  // The pop-up and the widgets inside it count as part of the field.
  return form_ && widget && (widget == form_ || form_->isAncestorOf(widget));
}

void TgsXPCustomDateEdit::RefreshWatermark() { edit_->SetWatermark(displayText_); }

void TgsXPCustomDateEdit::PlaceEdit() {
  const int h = edit_->fontMetrics().height() + 2;
  // A 150 wide field gives the edit x 4 and width 128, so it ends at 131, just before the button
  // at 132.
  const QRect g(4, (height() - h) / 2, std::max(0, width() - 22), h);
  // Paint calls this each time, so an unchanged geometry must cost nothing.
  if (edit_->geometry() == g) return;
  const bool widthChanged = edit_->width() != g.width();
  edit_->setGeometry(g);
  if (widthChanged) RefreshWatermark();
}

void TgsXPCustomDateEdit::resizeEvent(QResizeEvent* event) {
  tessel::TTvCustomControl::resizeEvent(event);
  corvell::Catching("TXPCustomDateEdit.Resize", [this] {
    QBitmap mask(size());
    // Pixels of color0 are cut off and those of color1 stay, which rounds the widget's corners.
    // The painter must end before the bitmap is used as the mask.
    mask.fill(Qt::color0);
    QPainter p(&mask);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    p.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 2, 2);
    p.end();
    setMask(mask);
    PlaceEdit();
  });
}

void TgsXPCustomDateEdit::changeEvent(QEvent* event) {
  tessel::TTvCustomControl::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    // A disabled field hides the edit, and Paint draws its text instead.
    edit_->setVisible(isEnabled());
    if (!isEnabled()) hot_ = false;
    update();
  }
}

void TgsXPCustomDateEdit::DrawBorder(QImage& bitmap) {
  QPainter p(&bitmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  const bool enabled = tessel::IsEnabledControl(this);
  p.setBrush(corvell::ColorToQColor(enabled ? corvell::clWhite : clFieldInactive));
  p.setPen(QPen(corvell::ColorToQColor(CurrentBorderColor()), 1));
  // For 150 x 28 the lines run at columns 0 and 147 and rows 0 and 25, inside the mask, which
  // keeps columns up to 148 and rows up to 26.
  p.drawRoundedRect(QRect(0, 0, width() - 3, height() - 3), 2.5, 2.5);
}

void TgsXPCustomDateEdit::DrawButton(QImage& bitmap) {
  const int x = width() - 12 - 6;
  const int y = (height() - 12) / 2 - 1;
  // Recorded before the picture test, so the button stays clickable when no picture was loaded.
  buttonRect_ = win::Bounds(x, y, 12, 12);
  if (buttonImage_.isNull()) return;
  const bool clear = edit_->hasFocus() && !edit_->text().isEmpty();
  QPainter p(&bitmap);
  p.drawImage(QPoint(x, y), buttonImage_, QRect(clear ? 0 : 12, 0, 12, 12));
}

void TgsXPCustomDateEdit::Paint(QPainter& canvas) {
  PlaceEdit();
  // Everything is drawn into this bitmap and copied to the canvas in one step, which avoids
  // flicker.
  QImage bitmap(size(), QImage::Format_RGB32);
  bitmap.fill(corvell::ColorToQColor(Color()));
  DrawBorder(bitmap);
  DrawButton(bitmap);
  const bool enabled = isEnabled();
  // A child of a hidden field reports itself invisible too, so the comparison counts only while
  // the field is visible.
  if (edit_->isVisible() != enabled && isVisible()) edit_->setVisible(enabled);
  if (!enabled) {
    QPainter p(&bitmap);
    p.setFont(edit_->font());
    p.setPen(corvell::ColorToQColor(kTextColor));
    p.drawText(edit_->geometry(), Qt::AlignLeft | Qt::AlignVCenter, edit_->text());
  }
  canvas.drawImage(0, 0, bitmap);
}

}  // namespace dunmere
