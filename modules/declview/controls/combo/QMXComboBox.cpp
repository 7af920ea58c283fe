/*
 * Puts custom painting, focus and key handling and notify events on top of a Qt combo box. Setters
 * store a value and then hand it to QComboBox, its palette or its line edit, which may be replaced
 * when the style changes. The frame is painted over the base class's drawing from the look that
 * ComboFrameLook returns. List rows are painted by the delegate, which reports each one to
 * ItemDrawn, where the tooltip is shown. The flags droppedDown_, entered_ and loaded_ pair opening
 * with closing, entering with leaving, and limit the first-show work to one run.
 */
#include "controls/combo/QMXComboBox.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyledItemDelegate>

#include <algorithm>

#include "common/Catching.h"
#include "common/QtPaint.h"
#include "controls/common/DrawHelpers.h"
#include "win/debugout.h"
#include "win/widgets.h"

namespace dunmere {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Focus changes that are no leaving of the control: its window being deactivated, its
// list opening. The focus coming back then is no entering either.
bool IsWindowFocusChange(Qt::FocusReason reason) {
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

// The long-item tooltip: a small frameless window owned by the combo, never focused.
class TComboHintWindow : public QWidget {
 public:
  explicit TComboHintWindow(QWidget* owner)
      : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("ComboHintWindow"));
  }

  void ShowText(const QString& text, const win::TRect& r, TColor background, TColor color,
                const QFont& font) {
    text_ = text;
    background_ = background;
    color_ = color;
    setFont(font);
    // Placed before it is shown, so it does not appear at its previous spot first; while it is
    // already visible, update() repaints the new text.
    setGeometry(corvell::ToQRect(r));
    update();
    if (!isVisible()) show();
  }
  const QString& Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    corvell::Catching("TQMXComboBox.HintPaint", [this] {
      QPainter p(this);
      p.fillRect(rect(), corvell::ColorToQColor(background_));
      p.setPen(corvell::ColorToQColor(color_));
      // ComboTooltipRect adds 20 to the text's width and 2 to its height, so centring leaves 10
      // pixels at each side and 1 above and below.
      p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
    });
  }

 private:
  QString text_;
  TColor background_ = corvell::clInfoBk;
  TColor color_ = corvell::clFuchsia;
};

// The list's item painter: the item as the class library draws it (the rectangle filled,
// the text 2 pixels in), the text once more, opaque, at the rectangle's top-left, then the
// combo decides about the tooltip.
class TComboItemDelegate : public QStyledItemDelegate {
 public:
  explicit TComboItemDelegate(TQMXComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    corvell::Catching("TQMXComboBox.DrawItem", [&] {
      const bool selected = option.state & QStyle::State_Selected;
      const QPalette& pal = option.palette;
      const QString text = index.data(Qt::DisplayRole).toString();
      corvell::PainterState state(*painter);
      const QColor background = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
      painter->fillRect(option.rect, background);
      painter->setFont(combo_->font());
      painter->setPen(selected ? pal.color(QPalette::HighlightedText)
                               : corvell::ColorToQColor(combo_->Font().Color()));
      const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
      painter->drawText(option.rect.adjusted(2, 0, 0, 0), flags, text);
      // The second text is written opaque, as the platform writes text with a solid
      // brush: its cell is filled first, so it covers the first one.
      const QFontMetrics metrics(combo_->font());
      painter->fillRect(QRect(option.rect.topLeft(),
                              QSize(metrics.horizontalAdvance(text), metrics.height()))
                            .intersected(option.rect),
                        background);
      painter->drawText(option.rect, flags, text);
      combo_->ItemDrawn(index.row(), selected);
    });
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), QFontMetrics(combo_->font()).height()));
    return size;
  }

 private:
  TQMXComboBox* combo_;
};

TQMXComboBox::TQMXComboBox(QWidget* parent) : QComboBox(parent) {
  font_.SetName("微软雅黑");
  font_.SetSize(10);
  // Hooked up after the name and size are set, so those two changes do not run ApplyFont early;
  // the explicit call below applies them once.
  font_.OnChange = [this](corvell::TObject*) { ApplyFont(); };
  setMaxVisibleItems(8);
  setEditable(true);
  ApplyEditOptions();
  ApplyFont();
  hintWindow_ = new TComboHintWindow(this);
  setItemDelegate(new TComboItemDelegate(this));
  // The list's parent is the popup that holds it; its Hide event tells ClosedUp about the closing,
  // however it came about. The pointers are QPointers because QComboBox owns these widgets.
  if (QWidget* container = view()->parentWidget()) {
    container->installEventFilter(this);
    watchedPopup_ = container;
  }
  view()->viewport()->installEventFilter(this);
  watchedViewport_ = view()->viewport();

  // Raised for changes by code as well as by the user, so it only refreshes the width; OnChange
  // comes from typing (see ApplyEditOptions) or from the choice below.
  connect(this, &QComboBox::currentTextChanged, this,
          [this] { corvell::Catching("TQMXComboBox.Change", [this] { ApplyAutoWidth(); }); });
  // activated comes only from the user. A choice raises one event: OnSelect when it is set, else
  // OnChange.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
    corvell::Catching("TQMXComboBox.Select", [this] { Fire(OnSelect ? OnSelect : OnChange); });
  });
}

TQMXComboBox::~TQMXComboBox() {
  // font_ and the filtered widgets outlive this body: the base class destroys the popup later,
  // when the members are already gone. Cutting the links first keeps late changes and events away
  // from this class.
  font_.OnChange = nullptr;
  if (watchedPopup_) watchedPopup_->removeEventFilter(this);
  if (watchedViewport_) watchedViewport_->removeEventFilter(this);
  corvell::Catching("TQMXComboBox.Destroy", [this] {
    HideTooltip();
    relateItems_.Clear();
  });
}

void TQMXComboBox::SetSelectButtonColor(TColor v) {
  selectButtonColor_ = v;
  update();
}
void TQMXComboBox::SetSelectBorderColor(TColor v) {
  selectBorderColor_ = v;
  update();
}
void TQMXComboBox::SetUnSelectButtonColor(TColor v) {
  unSelectButtonColor_ = v;
  update();
}
void TQMXComboBox::SetUnSelectBorderColor(TColor v) {
  unSelectBorderColor_ = v;
  update();
}
void TQMXComboBox::SetOutBackGroudColor(TColor v) {
  outBackGroudColor_ = v;
  update();
}
void TQMXComboBox::SetDisableColor(TColor v) {
  disableColor_ = v;
  update();
}

// When off, with the tooltip active or without items, the width set last stays. The item is picked
// by its bytes and only that one is measured: a text of 120 pixels gives a minimum of 125 plus the
// arrow width.
void TQMXComboBox::SetAutoCalDropArrayWidth(bool v) {
  autoCalDropArrayWidth_ = v;
  if (!v || activeHintWhenHidden_) return;
  const std::vector<std::string> items = ItemList();
  const auto longest = LongestItemIndex(items);
  if (!longest) return;
  const int textWidth = QFontMetrics(font()).horizontalAdvance(Q(items[*longest]));
  droppedWidth_ = DroppedWidthFor(textWidth);
  view()->setMinimumWidth(droppedWidth_);
}

void TQMXComboBox::SetCustomedHintType(THintType v) {
  if (v == hintType_) return;
  hintType_ = v;
  hintChanged_ = true;
  update();
}

void TQMXComboBox::SetCustomedHintText(std::string_view v) {
  if (Q(v).compare(Q(hintText_), Qt::CaseInsensitive) == 0) return;
  const bool wasEmpty = hintText_.empty();
  hintText_.assign(v);
  hintChanged_ = true;
  if (wasEmpty != hintText_.empty()) update();  // the frame colour changes
}

void TQMXComboBox::SetStyle(TComboBoxStyle v) {
  style_ = v;
  // Switching to editable creates a new line edit without this combo's length limit, completion
  // setting or OnChange link, and switching back removes the edit. So ApplyEditOptions has to
  // follow setEditable.
  setEditable(v == csDropDown);
  ApplyEditOptions();
  ApplyColors();
  update();
}

void TQMXComboBox::SetAutoComplete(bool v) {
  autoComplete_ = v;
  ApplyEditOptions();
}

void TQMXComboBox::SetMaxLength(int v) {
  maxLength_ = v < 0 ? 0 : v;
  ApplyEditOptions();
}

void TQMXComboBox::ApplyEditOptions() {
  QLineEdit* edit = lineEdit();
  // In csDropDownList there is no line edit; the values wait in their fields until SetStyle brings
  // one back.
  if (!edit) return;
  edit->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
  if (!autoComplete_) {
    if (edit->completer()) setCompleter(nullptr);
  } else if (!edit->completer()) {
    // the platform combo's own completion: inline, ignoring case
    auto* completer = new QCompleter(model(), edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCompletionColumn(modelColumn());
    setCompleter(completer);
  }
  // This runs on every option change, so the edit already connected is remembered; a second
  // connection would fire OnChange twice for one typed letter.
  if (connectedEdit_ != edit) {
    connectedEdit_ = edit;
    connect(edit, &QLineEdit::textEdited, this,
            [this] { corvell::Catching("TQMXComboBox.Change", [this] { Fire(OnChange); }); });
  }
}

std::string TQMXComboBox::Item(int index) const { return itemText(index).toStdString(); }

std::vector<std::string> TQMXComboBox::ItemList() const {
  std::vector<std::string> items;
  items.reserve(static_cast<size_t>(count()));
  for (int i = 0; i < count(); ++i) items.push_back(Item(i));
  return items;
}

win::TStringList TQMXComboBox::Items() const {
  win::TStringList list;
  for (int i = 0; i < count(); ++i) list.Add(Item(i));
  return list;
}

void TQMXComboBox::SetItems(const win::TStringList& items) {
  clear();
  for (int i = 0; i < items.Count(); ++i) AddItem(items[i]);
}

int TQMXComboBox::AddItem(std::string_view text) {
  const QString item = Q(text);
  if (!sorted_) {
    addItem(item);
    return count() - 1;
  }
  // Needs the list to be in order already. An equal text goes after those present: adding "b" to
  // "a", "b", "c" answers 2.
  int at = 0;
  while (at < count() && QString::localeAwareCompare(itemText(at), item) <= 0) ++at;
  insertItem(at, item);
  return at;
}

void TQMXComboBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  if (!v) return;
  QStringList items;
  for (int i = 0; i < count(); ++i) items << itemText(i);
  std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
    return QString::localeAwareCompare(a, b) < 0;
  });
  const QString chosen = currentIndex() >= 0 ? itemText(currentIndex()) : QString();
  const bool hadChoice = currentIndex() >= 0;
  // The refilling passes through an empty list and other selections; blocked signals keep
  // listeners from taking these for changes.
  const QSignalBlocker block(this);
  clear();
  addItems(items);
  // Filling an empty QComboBox selects its first item, so a combo without a choice has to be set
  // back to -1. Among equal texts the first one becomes the choice.
  setCurrentIndex(hadChoice ? findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1);
}

std::string TQMXComboBox::Text() const { return currentText().toStdString(); }

void TQMXComboBox::SetText(std::string_view v) {
  if (isEditable()) {
    // Raises currentTextChanged but not textEdited, so OnChange is not fired for text set by code.
    setEditText(Q(v));
    return;
  }
  const int index = findText(Q(v), Qt::MatchFixedString);
  if (index >= 0) setCurrentIndex(index);
}

void TQMXComboBox::SetColor(TColor v) {
  color_ = v;
  ApplyColors();
  update();
}

void TQMXComboBox::SetEnabled(bool v) {
  SetColor(v ? corvell::clWindow : clFieldInactive);
  setEnabled(v);
}

win::HWND TQMXComboBox::Handle() { return win::HandleOf(this); }

QWidget* TQMXComboBox::HintWindow() const { return hintWindow_; }

std::string TQMXComboBox::TooltipTextFor(int index) const {
  // The related list may be shorter than the items; an index beyond it gives null and the tooltip
  // shows the item alone.
  const std::string* related =
      index >= 0 && index < relateItems_.Count() ? &relateItems_[index] : nullptr;
  return ComboTooltipText(Item(index), hintWords_, related);
}

void TQMXComboBox::ApplyFont() {
  setFont(font_.ToQFont());
  view()->setFont(font());
  ApplyColors();
}

void TQMXComboBox::ApplyColors() {
  QPalette pal = palette();
  const QColor background = corvell::ColorToQColor(color_);
  const QColor text = corvell::ColorToQColor(font_.Color());
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Base, background);
    pal.setColor(group, QPalette::Window, background);
    pal.setColor(group, QPalette::Button, background);
  }
  // Enabled, the text is in the font's colour; disabled, the platform's disabled colour.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Text, text);
    pal.setColor(group, QPalette::ButtonText, text);
  }
  setPalette(pal);
}

void TQMXComboBox::SetHot(bool v) {
  hot_ = v;
  update();
}

void TQMXComboBox::Fire(const corvell::TNotifyEvent& event) {
  if (!event) return;
  const corvell::TNotifyEvent handler = event;  // the handler may replace the event
  handler(this);
}

void TQMXComboBox::HideTooltip() {
  tooltipRow_ = -1;
  if (hintWindow_ && hintWindow_->isVisible()) hintWindow_->hide();
}

// Works row by row as the list repaints. A row that does not qualify hides the tooltip only if it
// is its own: when the selection moves up from row 4 to row 2, row 2 is drawn first and shows its
// text, and row 4, drawn after it, must leave that alone.
void TQMXComboBox::ItemDrawn(int index, bool selected) {
  TComboTooltipCase c;
  c.Selected = selected;
  c.DroppedDown = droppedDown_;
  c.Index = index;
  const QModelIndex top = view()->indexAt(QPoint(0, 0));
  c.TopIndex = top.isValid() ? top.row() : 0;
  c.DropDownCount = maxVisibleItems();
  c.ActiveHintWhenHidden = activeHintWhenHidden_;
  const QFontMetrics metrics(font());
  c.TextWidth = metrics.horizontalAdvance(itemText(index));
  c.TextAreaWidth = textAreaWidth_;
  if (!ComboTooltipShows(c)) {
    if (index == tooltipRow_) HideTooltip();
    return;
  }
  const QString text = Q(TooltipTextFor(index));
  const QPoint at = QCursor::pos();
  const win::TRect r = ComboTooltipRect(win::Point(at.x(), at.y()), metrics.horizontalAdvance(text),
                                        metrics.height());
  tooltipRow_ = index;
  static_cast<TComboHintWindow*>(hintWindow_)
      ->ShowText(text, r, hintBackGroundColor_, corvell::clFuchsia, font());
}

void TQMXComboBox::showPopup() {
  // Fired before the base opens the list, so a handler can still fill the items. droppedDown_ is
  // also set beforehand, because ItemDrawn checks it when the first rows are painted.
  corvell::Catching("TQMXComboBox.DropDown", [this] { Fire(OnDropDown); });
  droppedDown_ = true;
  update();
  QComboBox::showPopup();
  // QComboBox opens nothing when there are no items; no Hide event follows then, so the closing is
  // done here.
  if (!view()->isVisible()) ClosedUp();
}

void TQMXComboBox::ClosedUp() {
  // Lets OnCloseUp fire once per opening; the flag is cleared before the event, so a handler sees
  // the combo closed.
  if (!droppedDown_) return;
  droppedDown_ = false;
  HideTooltip();
  update();
  Fire(OnCloseUp);
}

bool TQMXComboBox::eventFilter(QObject* watched, QEvent* event) {
  corvell::Catching("TQMXComboBox.ListEvent", [&] {
    if (watched == watchedPopup_ && event->type() == QEvent::Hide)
      ClosedUp();
    else if (watched == watchedViewport_ && event->type() == QEvent::MouseButtonPress)
      HideTooltip();
  });
  return QComboBox::eventFilter(watched, event);
}

void TQMXComboBox::ShowBalloon() {
  win::OutputDebugString("====>TQMXComboBox.WMSETFOCUS");
  // Deleting clears the QPointer, so the next test builds a new balloon for the changed hint; an
  // unchanged one is reused.
  if (balloon_ && hintChanged_) delete balloon_.data();
  if (!balloon_) {
    balloon_ = new TControlMsgHint(this);
    hintChanged_ = false;
  }
  balloon_->ShowHintFollowing(hintText_, Handle(), true, 0x0002);  // gap 0, shift 2
}

void TQMXComboBox::ReleaseBalloon() {
  if (!balloon_) return;
  win::OutputDebugString("====>TQMXComboBox.WMKILLFOCUS");
  delete balloon_.data();
}

void TQMXComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // After switching windows or closing the list entered_ is still set, so the returning focus
  // fires no second OnEnter.
  if (entered_) return;
  entered_ = true;
  corvell::Catching("TQMXComboBox.DoEnter", [this] {
    Fire(OnEnter);
    ApplyAutoWidth();
    SetHot(true);
    // The balloon is for csDropDownList; in csDropDown the error shows only in the frame colour.
    if (style_ == csDropDownList && hintType_ == htErr && !hintText_.empty()) ShowBalloon();
  });
}

void TQMXComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  if (!entered_ || IsWindowFocusChange(event->reason())) return;
  entered_ = false;
  corvell::Catching("TQMXComboBox.DoExit", [this] {
    Fire(OnExit);
    SetHot(false);
    ReleaseBalloon();
  });
}

void TQMXComboBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Enter is accepted here, so it reaches neither the line edit nor a dialog's default button. The
  // Tab is posted, not sent, so it is handled after this event is finished; the event queue owns
  // and deletes it.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tabOnEnter_) {
    event->accept();
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    return;
  }
  QComboBox::keyPressEvent(event);
}

void TQMXComboBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SetHot(true);
  QComboBox::mousePressEvent(event);
}

void TQMXComboBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SetHot(true);
  QComboBox::mouseReleaseEvent(event);
}

void TQMXComboBox::enterEvent(QEnterEvent* event) {
  QComboBox::enterEvent(event);
  corvell::Catching("TQMXComboBox.MouseEnter", [this] {
    SetHot(true);
    Fire(OnMouseMoveIn);
  });
}

void TQMXComboBox::leaveEvent(QEvent* event) {
  QComboBox::leaveEvent(event);
  corvell::Catching("TQMXComboBox.MouseLeave", [this] {
    // A hot combo stays hot after the mouse has left for as long as it has the focus.
    SetHot(hot_ && hasFocus());
    HideTooltip();
    Fire(OnMouseMoveOut);
  });
}

void TQMXComboBox::showEvent(QShowEvent* event) {
  QComboBox::showEvent(event);
  // Only the first show counts: a layout has given the combo its width by then, and later resizes
  // leave textAreaWidth_ alone.
  if (loaded_) return;
  loaded_ = true;
  corvell::Catching("TQMXComboBox.Loaded", [this] {
    textAreaWidth_ = width() - SystemThumbWidth;
    SetAutoCalDropArrayWidth(autoCalDropArrayWidth_);
  });
}

void TQMXComboBox::paintEvent(QPaintEvent* event) {
  // The base paints first and the button area then covers its arrow. The frame comes last, because
  // that area reaches the top, right and bottom edges and would cover the rings.
  QComboBox::paintEvent(event);
  corvell::Catching("TQMXComboBox.Paint", [this] {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const win::TRect r = win::Bounds(0, 0, width(), height());
    TComboFrameState state;
    state.Enabled = isEnabled();
    state.ErrorHint = hintType_ == htErr && !hintText_.empty();
    state.DroppedDown = droppedDown_;
    const TComboFrameLook look = ComboFrameLook(state, r);
    p.fillRect(corvell::ToQRect(look.ButtonArea),
               state.Enabled ? QColor(Qt::white) : corvell::ColorToQColor(color_));
    DrawChevron(p, look.ChevronApex, look.ChevronUp, look.Main);
    DrawRounded3DFrame(p, r, look.Main, look.Light);
  });
}

}  // namespace dunmere
