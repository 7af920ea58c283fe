/*
 * Shows the declared records as a table under a collapsible query panel and passes what the user
 * does on to the presenter. Button callbacks, grid signals, paging and the reload message go
 * through GuardHandler to the presenter, which reads the query fields and orders repaints through
 * TViewLink. Build wires this up and starts a one-shot timer that runs the first fetch; the timer
 * and the first show both call EnsureCreated, so whichever comes first sets up the presenter. Grid
 * row 0 is a hand-made header, so data row r sits in grid row r + 1 and the slots subtract one
 * before calling a handler.
 */
#include "views/hdsbsbjl/ViewHdsbsbjl.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

#include <array>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "declview/viewprotocol.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/ViewGuards.h"
#include "views/hdsb/HdsbEnv.h"
#include "views/hdsbsbjl/HdsbsbjlEnv.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "win/window.h"

using namespace dunmere;
using namespace dunmere::hdsbsbjl;

namespace {

constexpr int kRowHeight = 40;
// The query fields end at y 102 (74 + 28), so 126 shows them whole; 55 leaves room for the button
// row, which ends at y 42 (12 + 30).
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 55;
constexpr int kSearchDelay = 200;

// The length comes from the view, so the text needs no terminating zero.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QColor C(int color) { return corvell::ColorToQColor(static_cast<corvell::TColor>(color)); }

// 1 centres and 2 aligns right; any other value falls back to left.
Qt::Alignment AlignOf(int align) {
  const Qt::Alignment h = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
  return h | Qt::AlignVCenter;
}

// An empty or half-typed date gives "", which travels in the conditions as "no date on this side".
std::string DayText(TgsTesselDateEdit* edit) {
  if (!edit->IsValidDate()) return "";
  return win::FormatDateTime("yyyy-mm-dd", edit->GetDate());
}

// Counterpart of DayText: text that is empty or does not parse clears the edit instead of leaving
// the previous date in it.
void SetDayText(TgsTesselDateEdit* edit, const std::string& text) {
  win::TDateTime d = 0;
  if (!text.empty() && win::TryStrToDate(text, d))
    edit->SetDate(d);
  else if (edit->EditControl())
    edit->EditControl()->SetText("");
}

// Built on the first call and kept for the life of the program. Loading in ApplyWidths and saving
// in the destructor share it, so both work from the same defaults.
const std::array<TColumnWidthEntry, kRecordColumnCount>& Widths() {
  static const auto table = [] {
    std::array<TColumnWidthEntry, kRecordColumnCount> t{};
    for (int c = 0; c < kRecordColumnCount; ++c) {
      t[c].DefaultWidth = kRecordColumns[c].width;
      t[c].Alignment = kRecordColumns[c].align == 1   ? corvell::taCenter
                       : kRecordColumns[c].align == 2 ? corvell::taRightJustify
                                                      : corvell::taLeftJustify;
    }
    return t;
  }();
  return table;
}

// The grid's own cell borders: a line under every data cell (under the header only when
// there are no data rows) and one on the right of every cell, except between the state
// and the payment state when the payment state shows and between the three operations.
class TBorderDelegate : public QStyledItemDelegate {
 public:
  TBorderDelegate(THdsbsbjlPresenter& presenter, QObject* parent) : QStyledItemDelegate(parent), p_(presenter) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base paints first; its background would otherwise cover the lines drawn below.
    QStyledItemDelegate::paint(painter, option, index);
    const QRect r = option.rect;
    const int row = index.row(), column = index.column();
    painter->save();
    painter->setPen(C(kBorderColor));
    if (row > 0 || p_.RowCount() == 0) painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    const bool header = row == 0;
    bool right = true;
    if (!header) {
      // Asked again on each paint, so the border follows the presenter's present answer and not
      // the one it had when the delegate was made.
      if (column == kColState && p_.ShowPayment()) right = false;
      if (column == kColOpen || column == kColPay) right = false;
    }
    if (right) painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter->restore();
  }

 private:
  THdsbsbjlPresenter& p_;
};

}  // namespace

// The presenter's way back into the form: it hands over the query fields and turns notices into
// widget updates. It holds a plain reference, which is valid because the form owns it. link_ is
// declared before presenter_, so the presenter is destroyed first and has its link to the end.
class TFrmHdsbsbjl::TViewLink : public IHdsbsbjlView {
 public:
  explicit TViewLink(TFrmHdsbsbjl& form) : f_(form) {}
  TRecordConditions Conditions() override {
    TRecordConditions c;
    c.stateIndex = f_.cbbZt->currentIndex();
    // With nothing chosen the index is -1 and stateValue keeps its default. RelateItems runs
    // parallel to the combo's texts, so one index serves both.
    if (c.stateIndex >= 0 && c.stateIndex < f_.cbbZt->RelateItems().Count())
      c.stateValue = f_.cbbZt->RelateItems()[c.stateIndex];
    c.from = DayText(f_.dtSbrqq);
    c.to = DayText(f_.dtSbrqz);
    return c;
  }
  void SetConditions(const TRecordConditions& c) override {
    // An index past the end leaves the current choice as it is.
    if (c.stateIndex < f_.cbbZt->count()) f_.cbbZt->setCurrentIndex(c.stateIndex);
    SetDayText(f_.dtSbrqq, c.from);
    SetDayText(f_.dtSbrqz, c.to);
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  void RowsChanged() override { f_.FillRows(); }
  void RowChanged(int row) override { f_.FillRow(row); }
  void SetBusy(bool busy) override {
    f_.btnGetResponse->setEnabled(!busy);
    f_.btnSearch->setEnabled(!busy);
  }

 private:
  TFrmHdsbsbjl& f_;
};

// Delegates to the constructor below with the real services; that one takes ownership of whatever
// environments it is given, which lets tests pass their own.
TFrmHdsbsbjl::TFrmHdsbsbjl(QWidget* owner, std::string params)
    : TFrmHdsbsbjl(owner, std::move(params), std::make_unique<hdsb::THdsbServicesEnv>(nullptr),
                   std::make_unique<THdsbsbjlServicesEnv>()) {}

TFrmHdsbsbjl::TFrmHdsbsbjl(QWidget* owner, std::string params, std::unique_ptr<hdsb::IHdsbEnv> env,
                           std::unique_ptr<IHdsbsbjlEnv> more)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)), more_(std::move(more)) {
  setWindowTitle(Q(kRecordsCaption));
  // The order matters: the presenter is given the link, and Build needs the presenter for the
  // border delegate and for FillRows.
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<THdsbsbjlPresenter>(*env_, *more_, *link_, *this);
  Build();
}

TFrmHdsbsbjl::~TFrmHdsbsbjl() {
  if (tmrSearch) tmrSearch->stop();
  if (!grid) return;
  // The widths are read from the live grid, so the save comes before the delete.
  GuardHandler(*env_, [this] { SaveGridColumnWidths(grid, kRecordsWidthSection, Widths()); });
  // Deleted here and not left to the QWidget destructor, which removes children after this class's
  // members are gone: the grid's delegate still refers to *presenter_.
  delete grid;
  grid = nullptr;
}

void TFrmHdsbsbjl::Build() {
  pnlHead = new jfgzsb::TTopPanel(this);
  pnlHead->setObjectName("pnlHead");
  // The lambda reads lblExpand, which is created further down; that works because it captures
  // this, and painting comes after Build. With the label at (130, 12), 100 x 30, the tab becomes
  // (124, 8), 112 x 38. At a height of 126 the panel spans y 52 to 122; collapsed, 55 - 56 gives
  // -1 and the clamp makes it empty.
  pnlHead->OnPaint = [this](QPainter& g) {
    g.fillRect(pnlHead->rect(), Qt::white);
    const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
    const QRect panel(6, 52, std::max(0, pnlHead->width() - 12), std::max(0, pnlHead->height() - 56));
    DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
  };
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlHead, name, caption); };
  btnGetResponse = button("btnGetResponse", "获取反馈");
  btnGetResponse->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnGetResponseClick(); }); };
  lblExpand = new jfgzsb::TClickLabel(pnlHead);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { GuardHandler(*env_, [this] { lblExpandClick(); }); };
  lblZt = new QLabel(Q("状态："), pnlHead);
  cbbZt = NewNamedComboBox(pnlHead, "cbbZt");
  // Text and value are added together, so index i means the same state in both lists, as
  // TViewLink::Conditions requires.
  for (const TChoice& s : kStates) {
    cbbZt->addItem(Q(s.name));
    cbbZt->RelateItems().Add(s.value);
  }
  cbbZt->setCurrentIndex(0);
  lblSbrq = new QLabel(Q("申报日期："), pnlHead);
  auto date = [this](const char* name) {
    auto* d = new TgsTesselDateEdit(pnlHead);
    d->setObjectName(name);
    d->SetCalendarMode(cmDays);
    d->SetDateFmt("yyyy-mm-dd");
    d->SetDisplayText("请选择");
    return d;
  };
  dtSbrqq = date("dtSbrqq");
  lblZhi = new QLabel(Q("至"), pnlHead);
  dtSbrqz = date("dtSbrqz");
  btnSearch = button("btnSearch", "查 询");
  btnSearch->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnSearchClick(); }); };
  btnReset = button("btnReset", "重置");
  btnReset->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnResetClick(); }); };

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  grid = new QTableWidget(pnlGrid);
  grid->setObjectName("grid");
  ApplyGridStyle(grid, pnlGrid, kRowHeight);
  // TBorderDelegate draws the lines; Qt's own would double them.
  grid->setShowGrid(false);
  grid->verticalHeader()->hide();
  // The header is table row 0 because its cells are merged with setSpan, which a QHeaderView does
  // not offer.
  grid->horizontalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setItemDelegate(new TBorderDelegate(*presenter_, grid));
  grid->setColumnCount(kRecordColumnCount);
  for (int c = 0; c < kRecordColumnCount; ++c) grid->setColumnWidth(c, kRecordColumns[c].width);
  // Without mouse tracking cellEntered comes only while a button is held, and the hand cursor
  // would not follow the pointer.
  grid->setMouseTracking(true);
  grid->viewport()->setMouseTracking(true);
  connect(grid, &QTableWidget::cellEntered, this, [this](int row, int column) {
    const bool hand = row > 0 && presenter_->HandCursor(row - 1, column);
    grid->viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
  });
  connect(grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (row > 0) GuardHandler(*env_, [&] { GridClick(row - 1, column); });
  });
  connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (row > 0) GuardHandler(*env_, [&] { GridDblClick(row - 1, column); });
  });

  pnlHint = new QWidget(this);
  pnlHint->setObjectName("pnlHint");
  auto* hint = new QLabel(Q(kHint), pnlHint);
  hint->setGeometry(10, 0, 600, 30);
  pnlHint->hide();

  // Puts the header row in place before the first load.
  FillRows();
  tmrSearch = new QTimer(this);
  tmrSearch->setObjectName("tmrSearch");
  tmrSearch->setSingleShot(true);
  tmrSearch->setInterval(kSearchDelay);
  connect(tmrSearch, &QTimer::timeout, this, [this] {
    GuardHandler(*env_, [this] {
      // The timer can fire before the form is shown, so the setup is ensured here too. The false
      // asks for the silent fetch; the button passes true.
      EnsureCreated();
      presenter_->FetchAll(false);
    });
  });
  tmrSearch->start();
  Layout();
}

void TFrmHdsbsbjl::FillRows() {
  grid->clearSpans();
  grid->clearContents();
  // One row more than there are records: 3 records give 4 rows, with record 0 in row 1.
  grid->setRowCount(1 + presenter_->RowCount());
  for (int c = 0; c < kRecordColumnCount; ++c) {
    auto* head = new QTableWidgetItem(Q(kRecordColumns[c].title));
    head->setTextAlignment(Qt::AlignCenter);
    head->setBackground(C(kHeaderColor));
    head->setFlags(Qt::ItemIsEnabled);
    grid->setItem(0, c, head);
  }
  // A merged cell shows the title of its first column; the titles set on the covered cells stay
  // out of sight.
  grid->setSpan(0, kColState, 1, 2);
  grid->setSpan(0, kColOpen, 1, 3);
  for (int r = 0; r < presenter_->RowCount(); ++r) FillRow(r);
  for (int r = 0; r < grid->rowCount(); ++r) grid->setRowHeight(r, kRowHeight);
}

void TFrmHdsbsbjl::FillRow(int r) {
  // Ignores a row the presenter does not have or the grid has no line for: with 3 grid rows the
  // highest accepted r is 1.
  if (r < 0 || r >= presenter_->RowCount() || r + 1 >= grid->rowCount()) return;
  for (int c = 0; c < kRecordColumnCount; ++c) {
    auto* item = new QTableWidgetItem(Q(presenter_->CellText(r, c)));
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(AlignOf(presenter_->CellAlign(c)));
    item->setBackground(Qt::white);
    item->setForeground(presenter_->CellLink(r, c) ? C(kLinkColor) : C(kTextColor));
    if (presenter_->CellUnderlined(r, c)) {
      QFont f = item->font();
      f.setUnderline(true);
      item->setFont(f);
      const auto& row = presenter_->Row(r);
      auto it = row.find("sbjgxxxx");
      // An underlined cell explains itself with the record's reason text, not its own caption. The
      // is_string test matters, since get<std::string> throws on a JSON null or number.
      item->setToolTip(it != row.end() && it->is_string() ? Q(it->get<std::string>()) : QString());
    } else {
      item->setToolTip(item->text());
    }
    // The grid takes ownership and deletes the item it had there, so a row can be refilled at
    // will.
    grid->setItem(r + 1, c, item);
  }
}

void TFrmHdsbsbjl::ApplyWidths() {
  // Saved widths go first, so a fixed width wins over whatever was stored. Zero counts as fixed
  // and makes the column vanish; a negative value leaves it to the user.
  LoadGridColumnWidths(grid, kRecordsWidthSection, Widths());
  for (int c = 0; c < kRecordColumnCount; ++c)
    if (presenter_->FixedWidth(c) >= 0) grid->setColumnWidth(c, presenter_->FixedWidth(c));
}

void TFrmHdsbsbjl::Layout() {
  // A resize that arrives before Build has nothing to place yet.
  if (!pnlHead) return;
  const int w = width();
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlHead->setGeometry(0, 0, w, h);
  btnGetResponse->setGeometry(10, 12, 90, 30);
  lblExpand->setGeometry(130, 12, 100, 30);
  for (QWidget* c : std::initializer_list<QWidget*>{lblZt, cbbZt, lblSbrq, dtSbrqq, lblZhi, dtSbrqz, btnSearch, btnReset})
    c->setVisible(expanded_);
  lblZt->setGeometry(16, 74, 45, 28);
  cbbZt->setGeometry(61, 74, 150, 28);
  lblSbrq->setGeometry(231, 74, 75, 28);
  dtSbrqq->setGeometry(306, 74, 130, 28);
  lblZhi->setGeometry(444, 74, 20, 28);
  dtSbrqz->setGeometry(466, 74, 130, 28);
  btnSearch->setGeometry(616, 74, 60, 28);
  btnReset->setGeometry(686, 74, 60, 28);
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  const int hintHeight = pnlHint->isVisible() ? 30 : 0;
  pnlHint->setGeometry(0, h, w, hintHeight);
  // The grid takes what is left: in a form 600 high, expanded, with no hint and a 40 pixel page
  // bar, 600 - 126 - 40 = 434. The clamp covers a form too low for the panel.
  pnlGrid->setGeometry(0, h + hintHeight, w, std::max(0, height() - h - hintHeight - bar));
}

void TFrmHdsbsbjl::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  Layout();
}

void TFrmHdsbsbjl::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  // Later shows keep the dates and widths the user has set.
  if (shown_) return;
  shown_ = true;
  GuardHandler(*env_, [this] {
    // Comes before ApplyWidths because the fixed widths depend on the switches read in Create.
    EnsureCreated();
    // No date filter at first.
    SetDayText(dtSbrqq, "");
    SetDayText(dtSbrqz, "");
    SetDateEditFont(dtSbrqq, "微软雅黑", 10, 3355443);
    SetDateEditFont(dtSbrqz, "微软雅黑", 10, 3355443);
    ApplyWidths();
  });
}

win::LRESULT TFrmHdsbsbjl::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg == declview::WM_RECORDS_RELOAD) {
    GuardHandler(*env_, [this] { presenter_->LoadPage(); });
    return 0;
  }
  return Tfrm_PageViewBase::WndProc(hwnd, msg, wParam, lParam);
}

bool TFrmHdsbsbjl::SetCurrentPage(int page) {
  // The base switches the page first, so that LoadPage loads the new one.
  Tfrm_PageViewBase::SetCurrentPage(page);
  GuardHandler(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TFrmHdsbsbjl::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // A new size gives page numbers another meaning (page 5 is records 41 to 50 at 10 a page, 201 to
  // 250 at 50), so this starts a new search instead of loading the page again. An unchanged size
  // costs no query.
  if (changed) GuardHandler(*env_, [this] { presenter_->Search(); });
  return changed;
}

void TFrmHdsbsbjl::EnsureCreated() {
  // The switches are read once, when the view is first shown or its timer runs.
  if (created_) return;
  // Raised before the call, so a nested call during Create, or one after it threw, does not run it
  // a second time.
  created_ = true;
  presenter_->Create();
}

void TFrmHdsbsbjl::btnGetResponseClick() { presenter_->FetchAll(true); }
void TFrmHdsbsbjl::btnSearchClick() { presenter_->Search(); }
void TFrmHdsbsbjl::btnResetClick() { presenter_->Reset(); }
void TFrmHdsbsbjl::GridClick(int row, int column) { presenter_->Click(row, column); }
void TFrmHdsbsbjl::GridDblClick(int row, int column) { presenter_->DblClick(row, column); }

void TFrmHdsbsbjl::lblExpandClick() {
  expanded_ = !expanded_;
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  Layout();
  // The frame is painted from expanded_, so the panel needs a repaint as well as the new layout.
  pnlHead->update();
}
