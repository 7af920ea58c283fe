/*
 * Lets the user narrow a list of candidates by typing and hands the chosen one to the control in
 * CurrentSearch. ShowFor sets CurrentSearch, places and fills the window; after that each change
 * of the edit goes through EditChange to RefreshMatches, which rebuilds Matches and the visible
 * list together. Row i of the list must stay entry i of Matches, because Choose and the arrow keys
 * look rows up by number. Arrow keys move the focus to the list and copy row texts into the edit,
 * with Navigating set so that these copies do not filter. Closing only hides the window, so it can
 * be shown again.
 */
#include "controls/search/IntelligentSearchPop.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

#include "common/Catching.h"
#include "common/Graphics.h"
#include "controls/common/ControlMsgHint.h"
#include "controls/search/IntelligentSearch.h"
#include "controls/unicode/SysUtilsW.h"
#include "controls/unicode/TessamEditW.h"
#include "win/widgets.h"

namespace dunmere {
namespace {

// One row: filled with the list's brush (the highlight for the selected row), the text on one
// line, vertically centred, 2 pixels in from the left (from the right in right-to-left
// layouts), without prefix processing.
class TSearchRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Does not call the base class, so the style adds no focus frame or hover look of its own.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect.adjusted(rtl ? 0 : 2, 0, rtl ? -2 : 0, 0);
    painter->drawText(r, Qt::TextSingleLine | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kSearchRowHeight};
  }
};

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

TSearchListBox::TSearchListBox(Tfrm_IntelligentSearchPop* owner) : QListWidget(owner), owner_(owner) {
  setFrameShape(QFrame::NoFrame);
  // True because the delegate's sizeHint gives each row the same height; Qt can then lay out a
  // long list without measuring every row.
  setUniformItemSizes(true);
  setItemDelegate(new TSearchRowDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TSearchListBox::keyPressEvent(QKeyEvent* event) {
  // The handler gets a copy it can set to 0, which marks the key as used; anything left over is
  // passed on to the edit.
  int key = event->key();
  corvell::Catching("Tfrm_IntelligentSearchPop.lstListViewKeyDown", [&] { owner_->lstListViewKeyDown(key); });
  if (key == 0) return event->accept();
  // Any other key: the focus goes back to the edit, which takes the key.
  if (owner_->Edit) {
    owner_->Edit->setFocus(Qt::OtherFocusReason);
    // Moving the focus does not redirect the key press already being handled, so a copy is sent to
    // the edit. Typing a letter while in the list therefore lands in the edit and filters again.
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat());
    QCoreApplication::sendEvent(owner_->Edit, &copy);
  }
  event->accept();
}

void TSearchListBox::focusInEvent(QFocusEvent* event) {
  const bool none = currentRow() < 0;
  QListWidget::focusInEvent(event);
  // Qt makes the first row current when a view without a current row gains the focus. Left that
  // way, the first Down would go on to the second row, and Enter would choose a row the user never
  // picked.
  if (none && currentRow() >= 0) setCurrentIndex(QModelIndex());
}

Tfrm_IntelligentSearchPop::Tfrm_IntelligentSearchPop()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frm_IntelligentSearchPop"));
  // close() must only hide the window: the search control keeps its pointer, reopens the same
  // pop-up and deletes it in its own destructor.
  setAttribute(Qt::WA_DeleteOnClose, false);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  corvell::TFont font;
  font.SetName("宋体");
  font.SetHeight(-14);
  setFont(font.ToQFont());
  resize(kSearchPopDesignWidth, kSearchPopDesignHeight);

  Edit = new TTessamEditW(this);
  Edit->setObjectName(QStringLiteral("Edit"));
  Edit->SetSideLines({});
  Edit->SetEnterAsTab(false);
  Edit->SetAutoSelect(false);
  Edit->SetAutoSize(false);
  Edit->setFrame(false);
  Edit->OnChange = [this](corvell::TObject*) { EditChange(); };
  Edit->OnKeyDown = [this](corvell::TObject*, int& key, Qt::KeyboardModifiers) { EditKeyDown(key); };

  lstListView = new TSearchListBox(this);
  lstListView->setObjectName(QStringLiteral("lstListView"));
  connect(lstListView, &QListWidget::itemClicked, this,
          [this] { corvell::Catching("Tfrm_IntelligentSearchPop.lstListViewClick", [this] { Choose(); }); });
  connect(lstListView, &QListWidget::itemDoubleClicked, this,
          [this] { corvell::Catching("Tfrm_IntelligentSearchPop.lstListViewDblClick", [this] { Choose(); }); });
  // Possible only now that both children exist. The earlier resize does not reach resizeEvent at
  // once, as Qt holds that event back for a hidden widget.
  LayoutControls();
}

Tfrm_IntelligentSearchPop::~Tfrm_IntelligentSearchPop() { ReleaseBalloon(); }

TControlMsgHint* Tfrm_IntelligentSearchPop::Balloon() const { return balloon_.data(); }

void Tfrm_IntelligentSearchPop::SetHintType(THintType v) {
  hintType_ = v;
  // Makes the next ShowBalloon replace a balloon that is still up instead of reusing it.
  hintChanged_ = true;
}

void Tfrm_IntelligentSearchPop::SetHintText(std::u16string_view v) {
  hintText_.assign(v);
  hintChanged_ = true;
}

// The three containers share one index: the numbers FilterCandidates finds in filterData_ are used
// to read Candidates. Add to and clear them together. A visible list does not show a new candidate
// until the next filtering.
void Tfrm_IntelligentSearchPop::AddCandidate(std::u16string_view text, void* object) {
  Candidates.AddObject(text, object);
  Initials.push_back(CandidateInitials(text));
  filterData_.Add(text);
}

void Tfrm_IntelligentSearchPop::ClearCandidates() {
  Candidates.Clear();
  Initials.clear();
  filterData_.Clear();
}

int Tfrm_IntelligentSearchPop::ControlHeight() const {
  // The fallback applies while no control is current, as during construction, and equals the
  // control's initial height.
  return CurrentSearch ? CurrentSearch->height() : 25;
}

corvell::TColor Tfrm_IntelligentSearchPop::FrameColor() const {
  const TIntelligentSearch* control = CurrentSearch.data();
  if (control && control->isEnabled() && hintType_ == htErr && !hintText_.empty()) return clFrameError;
  return control ? control->BorderColor() : corvell::clBlack;
}

void Tfrm_IntelligentSearchPop::LayoutControls() {
  const int w = width(), h = height(), ch = ControlHeight();
  // The top strip is as high as the control. With a width of 120 and a control height of 25 the
  // edit is 90 x 17 at (4, 4), which ends just before the picture at w - 25; the list starts at y
  // 25 and is 118 wide, leaving the side frame lines free.
  Edit->setGeometry(4, 4, std::max(0, w - 30), std::max(1, ch - 8));
  lstListView->setGeometry(1, ch, std::max(0, w - 2), std::max(0, h - ch - 2));
}

void Tfrm_IntelligentSearchPop::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutControls();
}

void Tfrm_IntelligentSearchPop::ShowFor(TIntelligentSearch* control) {
  if (!control) return;
  // Must come first: LayoutControls takes the strip height from CurrentSearch, and RefreshMatches
  // takes the maximum from it.
  CurrentSearch = control;

  const QPoint origin = control->mapToGlobal(QPoint(0, 0));
  const win::TRect ctl = win::Bounds(origin.x(), origin.y(), control->width(), control->height());
  QScreen* screen = control->screen() ? control->screen() : QGuiApplication::primaryScreen();
  // Uses the screen the control is on, without task bars; the fixed area serves only when there is
  // no screen at all.
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const win::TRect area = win::Bounds(work.x(), work.y(), work.width(), work.height());
  const win::TRect place = PopupPlacement(area, ctl, kSearchPopDesignWidth, kSearchPopDesignHeight);
  setGeometry(place.Left, place.Top, static_cast<int>(place.Width()), static_cast<int>(place.Height()));
  LayoutControls();

  const QFont font = control->font();
  Edit->setFont(font);
  lstListView->setFont(font);
  Navigating = false;
  Edit->SetText(control->Text());
  show();
  raise();
  Edit->setFocus(Qt::PopupFocusReason);
  // Filters in any case, because the candidates may have changed while the window was hidden even
  // if the text is the same.
  RefreshMatches();

  const win::HWND handle = win::HandleOf(this);
  // The handler belongs to a native handle, so it is registered on the first showing and again
  // only if the handle differs.
  if (handle != boundHandle_) {
    boundHandle_ = handle;
    win::SetWindowHandler(handle, [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
      return Dispatch(h, msg, wp, lp);
    });
  }
  win::PostMessage(handle, CM_SEARCHPOPSHOWN, 0, 0);
}

win::LRESULT Tfrm_IntelligentSearchPop::Dispatch(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                                                 win::LPARAM lParam) {
  const win::LRESULT result = win::DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == CM_SEARCHPOPSHOWN)
    corvell::Catching("Tfrm_IntelligentSearchPop.ShowBalloon", [this] { ShowBalloon(); });
  return result;
}

void Tfrm_IntelligentSearchPop::ShowBalloon() {
  // The message is handled after it was posted, and the pop-up may have been closed in between; a
  // balloon must not appear without its window.
  if (hintType_ == htNull || hintText_.empty() || !isVisible()) return;
  if (balloon_ && hintChanged_) ReleaseBalloon();
  if (!balloon_) balloon_ = new TControlMsgHint(this);
  hintChanged_ = false;
  // The last argument is 0x0200: 2 in the high byte, 0 in the low byte.
  balloon_->ShowHint(ScreenRectOf(this), WideToUtf8(hintText_), true, static_cast<uint16_t>(2 << 8 | 0));
}

void Tfrm_IntelligentSearchPop::ReleaseBalloon() {
  // The pointer is already null if the balloon was destroyed elsewhere, so calling this twice does
  // no harm.
  if (balloon_) delete balloon_.data();
  balloon_ = nullptr;
}

void Tfrm_IntelligentSearchPop::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  corvell::Catching("Tfrm_IntelligentSearchPop.Deactivate", [this] {
    // Escape, a choice and a press outside all end in hiding, which makes this the one place for
    // the clean-up.
    ReleaseBalloon();
    Navigating = false;
  });
}

void Tfrm_IntelligentSearchPop::RefreshMatches() {
  const int maximum = CurrentSearch ? CurrentSearch->ShowMaxCount() : 1000;
  const std::vector<int> found = FilterCandidates(Edit->Text(), filterData_, maximum);
  Matches.BeginUpdate();
  Matches.Clear();
  for (int i : found) Matches.AddObject(Candidates.Strings(i), Candidates.GetObject(i));
  Matches.EndUpdate();
  // Also drops the selection, so after each filtering the next Down starts at the first row and
  // Enter chooses nothing until then.
  lstListView->clear();
  for (int i = 0; i < Matches.Count(); ++i) lstListView->addItem(Q(Matches.Strings(i)));
}

void Tfrm_IntelligentSearchPop::EditChange() {
  // Without this test, copying a row's text into the edit would filter by that full name and
  // shrink the list the user is moving through.
  if (Navigating) return;
  corvell::Catching("Tfrm_IntelligentSearchPop.EditChange", [this] { RefreshMatches(); });
}

void Tfrm_IntelligentSearchPop::EditKeyDown(int& key) {
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
      Navigating = true;
      // This key only moves the focus and selects nothing. With no row selected, it takes a second
      // Down, now handled by lstListViewKeyDown, to reach row 0.
      lstListView->setFocus(Qt::OtherFocusReason);
      key = 0;
      break;
    case Qt::Key_Escape:
      key = 0;
      close();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      key = 0;
      // Without a selected row Choose returns early, and the pop-up stays open.
      Choose();
      break;
    default:
      // Typing in the edit filters again.
      Navigating = false;
      break;
  }
}

void Tfrm_IntelligentSearchPop::lstListViewKeyDown(int& key) {
  const int row = lstListView->currentRow();
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
      const bool down = key == Qt::Key_Down;
      key = 0;
      // Not past the last row nor before the first; no selection yet: Down takes the first.
      const int next = down ? row + 1 : row - 1;
      // With 3 rows and none selected, row is -1: Down passes (-1 < 2) and selects row 0, while Up
      // returns. In an empty list Down returns too, since -1 >= -1. The key is already 0 by now,
      // so it is not sent on to the edit.
      if (down ? row >= lstListView->count() - 1 : row <= 0) return;
      lstListView->setCurrentRow(next);
      const bool was = Navigating;
      Navigating = true;
      if (next < Matches.Count()) Edit->SetText(Matches.Strings(next));
      // Puts back the former value, so a list that got the focus by mouse does not stay in
      // navigating mode.
      Navigating = was;
      break;
    }
    case Qt::Key_Escape:
      key = 0;
      close();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      key = 0;
      Choose();
      break;
    default:
      Navigating = false;
      break;
  }
}

void Tfrm_IntelligentSearchPop::Choose() {
  const int row = lstListView->currentRow();
  if (row < 0 || row >= Matches.Count()) return;
  QPointer<TIntelligentSearch> control = CurrentSearch;
  if (control) {
    // Text and object are read before the handler runs, since it may clear or refill the
    // candidates.
    const std::u16string text = Matches.Strings(row);
    void* object = Matches.GetObject(row);
    // Set before the event, so a handler that reads Text gets the new choice.
    control->SetText(text);
    if (control->OnCompleteSelect) {
      const TCompleteSelectEvent handler = control->OnCompleteSelect;
      QPointer<Tfrm_IntelligentSearchPop> self(this);
      handler(control.data(), object);
      // The handler may delete the control, whose destructor deletes this pop-up; no member may be
      // touched after that.
      if (!self) return;
    }
  }
  close();
}

void Tfrm_IntelligentSearchPop::paintEvent(QPaintEvent*) {
  corvell::Catching("Tfrm_IntelligentSearchPop.Paint", [this] {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QColor frame = corvell::ColorToQColor(FrameColor());
    const int w = width(), h = height(), ch = ControlHeight();
    p.fillRect(QRect(0, 0, w, 1), frame);
    p.fillRect(QRect(0, h - 1, w, 1), frame);
    p.fillRect(QRect(0, 0, 1, h), frame);
    p.fillRect(QRect(w - 1, 0, 1, h), frame);
    if (CurrentSearch && !CurrentSearch->BitMap().isNull()) p.drawPixmap(w - 25, 1, CurrentSearch->BitMap());
    // Separates the edit strip from the list. The strip copies the control's height, frame and
    // picture position, so it looks like the control itself when the pop-up lies over it.
    p.fillRect(QRect(0, ch - 1, w, 1), frame);
  });
}

}  // namespace dunmere
