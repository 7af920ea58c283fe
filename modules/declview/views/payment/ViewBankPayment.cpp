/*
 * Shows the bank-side payment vouchers as a grid under a collapsible query panel. The form builds
 * and places the widgets and hands searches, page loads and cell clicks to the presenter, which
 * answers through TViewLink by having the grid refilled or the dates read and cleared. User
 * actions and the timer run inside Guard(), so their exceptions become a message or a log line.
 * The presenter must exist before Build() and must outlive the grid, whose delegate refers to it.
 */
#include "views/payment/ViewBankPayment.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <QTimer>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "declview/frame.h"
#include "forms/ViewUtils.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/payment/PaymentEnv.h"
#include "win/values.h"

using namespace dunmere;
using namespace dunmere::payment;

namespace {

constexpr int kRowHeight = 40;
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 55;
constexpr int kSearchDelay = 300;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// An invalid date gives "", so the presenter receives either a full yyyy-mm-dd text or nothing.
std::string DayText(TgsTesselDateEdit* edit) {
  if (!edit->IsValidDate()) return "";
  return win::FormatDateTime("yyyy-mm-dd", edit->GetDate());
}

void ClearDay(TgsTesselDateEdit* edit) {
  if (edit->EditControl()) edit->EditControl()->SetText("");
}

}  // namespace

// ---- Guard, header, delegate ----

void dunmere::payment::Guard(IBankPaymentEnv& env, const char* where, const std::function<void()>& handler) {
  // Errors go through the environment passed in, so a replaced environment receives the messages
  // too. If showing one fails, the log takes it.
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    try {
      env.ShowError(e.what());
      return;
    } catch (...) {
    }
    declview::LogText(std::string("[") + where + "]异常：" + e.what());
  } catch (...) {
    declview::LogText(std::string("[") + where + "]异常：未知错误");
  }
}

void TBankHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // A pair's two sections paint the same merged cell, so either one repaints it whole.
  QRect cell = rect;
  // Sections 3 and 4 share one title cell, as do 5 and 6; `first` is the left section of the pair.
  // For section 4 it is 3, and the cell starts at section 3 and is as wide as both together.
  int first = logicalIndex;
  if (logicalIndex == 3 || logicalIndex == 4)
    first = 3;
  else if (logicalIndex == 5 || logicalIndex == 6)
    first = 5;
  if (first != logicalIndex || first == 3 || first == 5) {
    const int left = sectionViewportPosition(first);
    cell = QRect(left, rect.top(), sectionSize(first) + sectionSize(first + 1), rect.height());
  }
  painter->save();
  // The cell can reach beyond the section being painted, so the clip is set to the whole cell;
  // save() and restore() keep this from affecting the next section.
  painter->setClipRect(cell);
  painter->fillRect(cell, corvell::ColorToQColor(kHeaderColor));
  painter->setPen(corvell::ColorToQColor(kBorderColor));
  painter->drawLine(cell.bottomLeft(), cell.bottomRight());
  painter->drawLine(cell.topRight(), cell.bottomRight());
  painter->setPen(corvell::ColorToQColor(3355443));
  QFont f(QStringLiteral("微软雅黑"));
  f.setPointSize(11);
  painter->setFont(f);
  const char* title = (first >= 0 && first < kBankColumnCount) ? kBankColumns[first].title : "";
  painter->drawText(cell, Qt::AlignCenter, QString::fromUtf8(title));
  painter->restore();
}

void TBankCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem o = option;
  // Without this the clicked cell would get the style's focus rectangle.
  o.state &= ~QStyle::State_HasFocus;
  // The content is painted first, so its background cannot cover the border lines drawn after it.
  QStyledItemDelegate::paint(painter, o, index);
  painter->save();
  painter->setPen(corvell::ColorToQColor(kBorderColor));
  const QRect r = option.rect;
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  if (presenter_.RightBorder(index.column())) painter->drawLine(r.topRight(), r.bottomRight());
  painter->restore();
}

// ---- What the presenter tells the form ----

class TFrmBankPayment::TViewLink : public IBankPaymentView {
 public:
  explicit TViewLink(TFrmBankPayment& form) : f_(form) {}
  void RowsChanged() override { f_.FillGrid(); }
  // Named with its class, so the base form's version is the one that runs.
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  std::pair<std::string, std::string> Dates() override {
    // The presenter's Create() runs before Build(), so the date fields can still be null here;
    // both are created together, and testing one is enough.
    if (!f_.dtKjrqq) return {};
    return {DayText(f_.dtKjrqq), DayText(f_.dtKjrqz)};
  }
  void ClearDates() override {
    if (!f_.dtKjrqq) return;
    ClearDay(f_.dtKjrqq);
    ClearDay(f_.dtKjrqz);
  }

 private:
  TFrmBankPayment& f_;
};

// ---- The form ----

TFrmBankPayment::TFrmBankPayment(QWidget* owner, std::string params)
    : TFrmBankPayment(owner, std::move(params), std::make_unique<TBankPaymentServicesEnv>()) {}

// The presenter gets references to the environment, the link and this form, so those come first.
// Build() then asks the presenter for widths and for the state column, and the dates can be
// cleared once their fields exist.
TFrmBankPayment::TFrmBankPayment(QWidget* owner, std::string params, std::unique_ptr<IBankPaymentEnv> env)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)) {
  setWindowTitle(Q(kBankPaymentCaption));
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TBankPaymentPresenter>(*env_, *link_, *this);
  // Creation failures reach whoever creates the view.
  presenter_->Create();
  Build();
  link_->ClearDates();
  tmrSearch = new QTimer(this);
  tmrSearch->setObjectName(QStringLiteral("tmrSearch"));
  tmrSearch->setSingleShot(true);
  tmrSearch->setInterval(kSearchDelay);
  connect(tmrSearch, &QTimer::timeout, this, [this] { Guard(*env_, "TFrmBankPayment.tmrSearchTimer", [this] {
            tmrSearchTimer();
          }); });
  // Puts the first search off until the event loop has run for 300 ms. Its failures then reach
  // Guard() and do not break the construction.
  tmrSearch->start();
}

TFrmBankPayment::~TFrmBankPayment() {
  if (tmrSearch) tmrSearch->stop();
  if (!grdMain) return;
  // An exception leaving a destructor would end the program, so a std::exception from the saving
  // is logged here.
  try {
    std::vector<TColumnWidthEntry> widths;
    for (int c = 0; c < kBankColumnCount; ++c) widths.push_back({presenter_->ColumnWidth(c), corvell::taLeftJustify});
    SaveGridColumnWidths(grdMain, kBankPaymentWidths, widths);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TFrmBankPayment.FormDestroy]异常：") + e.what());
  }
  // The delegate reads the presenter: the grid goes before the presenter does.
  delete grdMain;
  grdMain = nullptr;
}

void TFrmBankPayment::Build() {
  // Only the first page is ever shown: the bar keeps its record count.
  for (QWidget* w : std::initializer_list<QWidget*>{pnlPageInfo, lblCountPerPage, edtPageSize, btnSetPageSize})
    if (w) w->hide();

  pnlTop = new jfgzsb::TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  pnlTop->OnPaint = [this](QPainter& g) { pnlTopPaint(g); };
  lblExpand = new jfgzsb::TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { Guard(*env_, "TFrmBankPayment.lblExpandClick", [this] { lblExpandClick(); }); };
  lblKjrq = new QLabel(Q("开具日期："), pnlTop);
  lblKjrq->setObjectName("lblKjrq");
  // Both date fields come from this one function, so their format and font stay alike; DayText()
  // reads either of them in the same way.
  auto date = [this](const char* name) {
    auto* d = new TgsTesselDateEdit(pnlTop);
    d->setObjectName(name);
    d->SetCalendarMode(cmDays);
    d->SetDateFmt("yyyy-mm-dd");
    d->SetDisplayText("请选择日期");
    SetDateEditFont(d, "微软雅黑", 10, 3355443);
    return d;
  };
  dtKjrqq = date("dtKjrqq");
  lblKjrqTo = new QLabel(Q("至"), pnlTop);
  dtKjrqz = date("dtKjrqz");
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  btnSearch = button("btnSearch", "查询");
  btnReset = button("btnReset", "重置");
  btnSearch->OnClick = [this](corvell::TObject*) {
    Guard(*env_, "TFrmBankPayment.btnSearchClick", [this] { btnSearchClick(); });
  };
  btnReset->OnClick = [this](corvell::TObject*) {
    Guard(*env_, "TFrmBankPayment.btnResetClick", [this] { btnResetClick(); });
  };

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  grdMain = new QTableWidget(pnlGrid);
  grdMain->setObjectName("grdMain");
  grdMain->setColumnCount(kBankColumnCount);
  for (int c = 0; c < kBankColumnCount; ++c) {
    auto* h = new QTableWidgetItem(Q(kBankColumns[c].title));
    h->setTextAlignment(Qt::AlignCenter);
    grdMain->setHorizontalHeaderItem(c, h);
  }
  grdMain->verticalHeader()->hide();
  grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(grdMain, pnlGrid, kRowHeight);
  std::vector<TColumnWidthEntry> widths;
  // The presenter's widths are the defaults for loading; the destructor passes the same kind of
  // list when saving.
  for (int c = 0; c < kBankColumnCount; ++c) widths.push_back({presenter_->ColumnWidth(c), corvell::taLeftJustify});
  LoadGridColumnWidths(grdMain, kBankPaymentWidths, widths);
  // The second state column is hidden (width 0) unless a mode shows it; a width kept while
  // it was hidden does not hide it later.
  if (presenter_->PayStateShown() && grdMain->columnWidth(kColPayState) == 0)
    grdMain->setColumnWidth(kColPayState, kBankColumns[kColPayState].width);
  // The merged header and the own cell borders replace the style's header, grid lines and
  // delegate (the widths stay).
  std::vector<int> kept;
  // A new header starts with its own section sizes, so the widths are read from the old one and
  // set again on the new one.
  for (int c = 0; c < kBankColumnCount; ++c) kept.push_back(grdMain->columnWidth(c));
  grdMain->setHorizontalHeader(new TBankHeader(grdMain));
  grdMain->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grdMain->horizontalHeader()->setHighlightSections(false);
  for (int c = 0; c < kBankColumnCount; ++c) grdMain->setColumnWidth(c, kept[static_cast<size_t>(c)]);
  // Must follow the header change, because the hidden state lives in the header, and the reading
  // of the widths, because a hidden column reports 0.
  grdMain->setColumnHidden(kColPayState, !presenter_->PayStateShown());
  grdMain->setShowGrid(false);
  // setItemDelegate() takes no ownership; the grid as parent frees the delegate.
  grdMain->setItemDelegate(new TBankCellDelegate(*presenter_, grdMain));
  // Without tracking, move events arrive only while a button is pressed and the cursor would not
  // change on hovering. They are delivered to the viewport, so the filter sits there.
  grdMain->setMouseTracking(true);
  grdMain->viewport()->setMouseTracking(true);
  grdMain->viewport()->installEventFilter(this);
  connect(grdMain, &QTableWidget::cellClicked, this, [this](int row, int column) {
    Guard(*env_, "TFrmBankPayment.grdMainClickCell", [&] { grdMainClickCell(row, column); });
  });
  LayoutTop();
}

void TFrmBankPayment::LayoutTop() {
  // The base form can be resized before Build() has created the panel.
  if (!pnlTop) return;
  const int w = width();
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlTop->setGeometry(0, 0, w, h);
  lblExpand->setGeometry(16, 12, 100, 30);
  for (QWidget* c : std::initializer_list<QWidget*>{lblKjrq, dtKjrqq, lblKjrqTo, dtKjrqz, btnSearch, btnReset})
    c->setVisible(expanded_);
  lblKjrq->setGeometry(16, 74, 75, 28);
  dtKjrqq->setGeometry(91, 74, 130, 28);
  lblKjrqTo->setGeometry(229, 74, 20, 28);
  dtKjrqz->setGeometry(251, 74, 130, 28);
  btnSearch->setGeometry(401, 74, 60, 28);
  btnReset->setGeometry(471, 74, 60, 28);
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  // The grid gets what the panel and the page bar leave. At height 700 with a bar of 40 that is
  // 534 expanded and 605 collapsed; the lower limit 0 covers a very small window.
  pnlGrid->setGeometry(0, h, w, std::max(0, height() - h - bar));
}

void TFrmBankPayment::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

void TFrmBankPayment::FillGrid() {
  // The presenter may report rows before the grid is built or after it is deleted.
  if (!grdMain) return;
  const int rows = presenter_->RowCount();
  grdMain->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    grdMain->setRowHeight(r, kRowHeight);
    for (int c = 0; c < kBankColumnCount; ++c) {
      auto* item = new QTableWidgetItem(Q(presenter_->CellText(r, c)));
      item->setTextAlignment(
          static_cast<int>((presenter_->RightAligned(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
      item->setBackground(Qt::white);
      item->setToolTip(item->text());
      if (presenter_->IsAction(r, c)) item->setForeground(corvell::ColorToQColor(kActionColor));
      // The table owns the item and deletes the one it replaces, so refilling needs no clearing
      // first.
      grdMain->setItem(r, c, item);
    }
  }
}

bool TFrmBankPayment::SetCurrentPage(int page) {
  // The base sets the page before the presenter loads it. The result is true even when loading
  // fails, as Guard() has dealt with the error by then.
  Tfrm_PageViewBase::SetCurrentPage(page);
  Guard(*env_, "TFrmBankPayment.SetCurrentPage", [this] { presenter_->LoadPage(); });
  return true;
}

void TFrmBankPayment::tmrSearchTimer() {
  // The timer is single-shot already; the stop matters when this is called directly before it
  // fires, as a second search would follow.
  tmrSearch->stop();
  presenter_->TimerSearch();
}

void TFrmBankPayment::btnSearchClick() { presenter_->Search(); }
void TFrmBankPayment::btnResetClick() { presenter_->Reset(); }
void TFrmBankPayment::grdMainClickCell(int row, int column) { presenter_->CellClick(row, column); }

void TFrmBankPayment::lblExpandClick() {
  // The flag is changed first because both the layout and the painted frame read it. The update()
  // repaints the panel even where its geometry alone would not.
  expanded_ = !expanded_;
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  LayoutTop();
  pnlTop->update();
}

// The same test that colours a cell in FillGrid(), so the hand cursor appears exactly over the
// coloured cells.
bool TFrmBankPayment::HandOver(int row, int column) const { return presenter_->IsAction(row, column); }

bool TFrmBankPayment::eventFilter(QObject* watched, QEvent* event) {
  if (grdMain && watched == grdMain->viewport() && event->type() == QEvent::MouseMove) {
    // The event comes from the viewport, so its position is already in the coordinates indexAt()
    // expects.
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const QModelIndex i = grdMain->indexAt(at);
    if (i.isValid() && HandOver(i.row(), i.column()))
      grdMain->viewport()->setCursor(Qt::PointingHandCursor);
    else
      grdMain->viewport()->unsetCursor();
  }
  // The move is passed on and not consumed, so the grid still handles it.
  return Tfrm_PageViewBase::eventFilter(watched, event);
}

void TFrmBankPayment::pnlTopPaint(QPainter& g) {
  g.fillRect(pnlTop->rect(), Qt::white);
  // The label at 16, 12 sized 100 x 30 gives a tab at 10, 8 sized 112 x 38, which ends above the
  // panel's top at 52. The panel is 126 - 56 = 70 high when expanded; collapsed, 55 - 56 would be
  // -1 and is held at 0.
  const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
  const QRect panel(6, 52, std::max(0, pnlTop->width() - 12), std::max(0, pnlTop->height() - 56));
  DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
}
