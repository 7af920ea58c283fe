/*
 * Shows the printed vouchers page by page and supplies the windows the records presenter needs:
 * the detail dialog and a hidden voucher view for making a PDF. Events go to the presenter, which
 * answers through TViewLink by having the grid or one row refilled, the record count shown or the
 * dates read and cleared. The first search starts from a short timer set in the constructor, later
 * ones from the button, and a page change loads through SetCurrentPage. The last two columns are
 * separate cells for clicks but are painted to look like one, by the header, the delegate and the
 * alignments together.
 */
#include "views/dzjfpz/f_FrmDzjfpzDyjl.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "declview/frame.h"
#include "forms/ViewUtils.h"
#include "views/ViewGuards.h"
#include "views/dzjfpz/DzjfpzEnv.h"
#include "views/dzjfpz/f_FrmDzjfpzDy.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "win/values.h"

using namespace dunmere;
using namespace dunmere::dzjfpz;

namespace {

// Expanded, the panel holds the query row, which spans y 74 to 102; at 55 it ends below the expand
// label, which spans 12 to 42.
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 55;
constexpr int kSearchDelay = 100;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// An empty edit or an invalid date gives "", so the presenter sees no limit on that side rather
// than a leftover date.
std::string DayText(TgsTesselDateEdit* edit) {
  if (!edit || !edit->EditControl() || edit->EditControl()->Text().empty() || !edit->IsValidDate()) return "";
  return win::FormatDateTime("yyyy-mm-dd", edit->GetDate());
}

void ClearDay(TgsTesselDateEdit* edit) {
  if (edit && edit->EditControl()) edit->EditControl()->SetText("");
}

// A function-local static is created on first use, so the hook can be set at any point of
// start-up. It is empty until SetDetailShowHook fills it.
TDetailShowHook& DetailHook() {
  static TDetailShowHook hook;
  return hook;
}

// Column 3 is right-aligned and column 4 left-aligned, so the two action texts meet at their
// common edge.
std::vector<TColumnWidthEntry> WidthTable() {
  std::vector<TColumnWidthEntry> widths;
  for (int c = 0; c < kDyjlColumnCount; ++c)
    widths.push_back({kDyjlColumns[c].width, c == 3 ? corvell::taRightJustify : corvell::taLeftJustify});
  return widths;
}

}  // namespace

// ---- Header, delegate, detail dialog ----

void TDyjlHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  QRect cell = rect;
  int first = logicalIndex;
  // Whichever of sections 3 and 4 is being painted, the whole joint cell is drawn. With widths of
  // 80 and 80 it starts at section 3's left edge and is 160 wide, so the title is centred over
  // both columns.
  if (logicalIndex == 3 || logicalIndex == 4) {
    first = 3;
    cell = QRect(sectionViewportPosition(3), rect.top(), sectionSize(3) + sectionSize(4), rect.height());
  }
  painter->save();
  painter->setClipRect(cell);
  painter->fillRect(cell, corvell::ColorToQColor(kHeaderColor));
  painter->setPen(corvell::ColorToQColor(kBorderColor));
  painter->drawLine(cell.bottomLeft(), cell.bottomRight());
  painter->drawLine(cell.topRight(), cell.bottomRight());
  painter->setPen(corvell::ColorToQColor(3355443));
  QFont f(QStringLiteral("微软雅黑"));
  f.setPointSize(11);
  painter->setFont(f);
  const char* title = first >= 0 && first < kDyjlColumnCount ? kDyjlColumns[first].title : "";
  painter->drawText(cell, Qt::AlignCenter, QString::fromUtf8(title));
  painter->restore();
}

void TDyjlCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem o = option;
  // Without the focus state the base delegate draws no focus frame around a clicked cell.
  o.state &= ~QStyle::State_HasFocus;
  QStyledItemDelegate::paint(painter, o, index);
  painter->save();
  painter->setPen(corvell::ColorToQColor(kBorderColor));
  const QRect r = option.rect;
  // The grid's own lines are switched off in Build, so each cell draws its bottom and right edge
  // here, leaving out the line between the two action columns.
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  if (TDzjfpzDyjlPresenter::RightBorder(index.column())) painter->drawLine(r.topRight(), r.bottomRight());
  painter->restore();
}

TFrmDzjfpzMx::TFrmDzjfpzMx(const std::vector<nlohmann::json>& lines, QWidget* owner) : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("FrmDzjfpzMx"));
  resize(1150, 500);
  setWindowTitle(Q("查看明细"));
  lblSysTitle->setText(Q("查看明细"));
  pnl_Bottom->hide();
  btn_Max->show();
  View = new TFrmDzjfpzDy(pnlBackground, "", std::make_unique<TDzjfpzServicesEnv>());
  // Makes the view an embedded child rather than a window of its own. Changing the flags also
  // hides it, so show() is needed at the end.
  View->setWindowFlags(Qt::Widget);
  if (auto* body = qobject_cast<QVBoxLayout*>(pnlBackground->layout())) {
    // Spacers would share the free height with the view. The loop runs backwards because takeAt
    // shifts the later items down, and a taken item belongs to the caller, hence the delete.
    for (int i = body->count() - 1; i >= 0; --i)
      if (body->itemAt(i)->spacerItem()) delete body->takeAt(i);
    body->insertWidget(body->indexOf(pnl_Bottom), View, 1);
  }
  // Must come before show(): the view's show event would post an ordinary search if it were not
  // yet in detail mode.
  View->SetDetailMode(lines);
  View->show();
}

TFrmDzjfpzMx::~TFrmDzjfpzMx() = default;

void dunmere::dzjfpz::SetDetailShowHook(TDetailShowHook hook) { DetailHook() = std::move(hook); }

void TDzjfpzServicesEnv::ShowDetail(const std::vector<json>& lines) {
  TFrmDzjfpzMx dialog(lines);
  if (DetailHook()) {
    // exec() blocks, so the hook is posted and runs inside the dialog's own event loop. It works
    // on a copy, so replacing the hook meanwhile does no harm, and with the dialog as context the
    // call is dropped if the dialog goes first.
    TDetailShowHook hook = DetailHook();
    QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
  }
  dialog.exec();
}

bool TDzjfpzServicesEnv::MakeVoucherPdf(json& voucher, sorrel::ICustomProgress* progress) {
  // A hidden voucher view makes the PDF with the whole share.
  auto hidden = std::make_unique<TFrmDzjfpzDy>(nullptr, "", std::make_unique<TDzjfpzServicesEnv>());
  // The view is never shown, so its first search does not run; just its presenter and report are
  // used. MakePdf writes its results into the caller's voucher.
  const bool ok = hidden->Presenter().MakePdf(voucher, progress, 100);
  hidden.reset();
  return ok;
}

// ---- What the presenter tells the form ----

class TFrmDzjfpzDyjl::TViewLink : public IDzjfpzDyjlView {
 public:
  explicit TViewLink(TFrmDzjfpzDyjl& form) : f_(form) {}
  void RowsChanged() override { f_.FillGrid(); }
  void RowChanged(int row) override { f_.FillRow(row); }
  // The qualified name calls the base class's version directly, without virtual dispatch.
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  std::pair<std::string, std::string> Dates() override { return {DayText(f_.dtDyrqq), DayText(f_.dtDyrqz)}; }
  void ClearDates() override {
    ClearDay(f_.dtDyrqq);
    ClearDay(f_.dtDyrqz);
  }

 private:
  TFrmDzjfpzDyjl& f_;
};

// ---- The form ----

TFrmDzjfpzDyjl::TFrmDzjfpzDyjl(QWidget* owner, std::string params)
    : TFrmDzjfpzDyjl(owner, std::move(params), std::make_unique<TDzjfpzServicesEnv>()) {}

TFrmDzjfpzDyjl::TFrmDzjfpzDyjl(QWidget* owner, std::string params, std::unique_ptr<IDzjfpzDyjlEnv> env)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)) {
  setWindowTitle(Q(kDyjlCaption));
  // The order matters: the presenter takes references to the environment, the link and this form
  // as its page table, and Build connects controls whose handlers use the presenter.
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TDzjfpzDyjlPresenter>(*env_, *link_, *this);
  Build();
  // Both dates start empty, so the first search runs without a date range.
  link_->ClearDates();
  tmrSearch = new QTimer(this);
  tmrSearch->setObjectName(QStringLiteral("tmrSearch"));
  // Fires once, about 100 ms after construction, so the search runs from the event loop when the
  // form is complete.
  tmrSearch->setSingleShot(true);
  tmrSearch->setInterval(kSearchDelay);
  connect(tmrSearch, &QTimer::timeout, this, [this] { Guard([this] { tmrSearchTimer(); }); });
  tmrSearch->start();
}

TFrmDzjfpzDyjl::~TFrmDzjfpzDyjl() {
  // No search may start while the form is being taken down.
  if (tmrSearch) tmrSearch->stop();
  if (!grdMain) return;
  try {
    const std::vector<TColumnWidthEntry> widths = WidthTable();
    SaveGridColumnWidths(grdMain, kDyjlWidths, widths);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TFrmDzjfpzDyjl.FormDestroy]异常：") + e.what());
  }
  // Deleted here while the presenter and the other members still exist; left to QWidget's clean-up
  // of children, the grid would go after them. The null pointer then makes FillGrid, FillRow and
  // eventFilter skip the grid.
  delete grdMain;
  grdMain = nullptr;
}

void TFrmDzjfpzDyjl::Guard(const std::function<void()>& handler) { GuardHandler(*env_, handler); }

void TFrmDzjfpzDyjl::Build() {
  pnlTop = new jfgzsb::TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  pnlTop->OnPaint = [this](QPainter& g) {
    g.fillRect(pnlTop->rect(), Qt::white);
    // With the label at (16, 12) and 100 by 30 in size, the tab runs from x 10, y 8 and is 112 by
    // 38. The panel's height is 126 - 56 = 70 when expanded; collapsed, 55 - 56 = -1 is raised to
    // 0.
    const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
    const QRect panel(6, 52, std::max(0, pnlTop->width() - 12), std::max(0, pnlTop->height() - 56));
    DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
  };
  lblExpand = new jfgzsb::TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { Guard([this] { lblExpandClick(); }); };
  auto* lbl = new QLabel(Q("打印日期："), pnlTop);
  lbl->setObjectName("lblDyrq");
  lbl->setGeometry(16, 74, 75, 28);
  auto date = [this](const char* name) {
    auto* d = new TgsTesselDateEdit(pnlTop);
    d->setObjectName(name);
    d->SetCalendarMode(cmDays);
    d->SetDateFmt("yyyy-mm-dd");
    d->SetDisplayText("请选择日期");
    SetDateEditFont(d, "微软雅黑", 10, 3355443);
    return d;
  };
  dtDyrqq = date("dtDyrqq");
  dtDyrqq->setGeometry(91, 74, 130, 28);
  auto* to = new QLabel(Q("至"), pnlTop);
  to->setObjectName("lblDyrqTo");
  to->setGeometry(229, 74, 20, 28);
  dtDyrqz = date("dtDyrqz");
  dtDyrqz->setGeometry(251, 74, 130, 28);
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  btnSearch = button("btnSearch", "查询");
  btnSearch->setGeometry(401, 74, 60, 28);
  btnReset = button("btnReset", "重置");
  btnReset->setGeometry(471, 74, 60, 28);
  btnSearch->OnClick = [this](corvell::TObject*) { Guard([this] { btnSearchClick(); }); };
  btnReset->OnClick = [this](corvell::TObject*) { Guard([this] { btnResetClick(); }); };

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  grdMain = new QTableWidget(pnlGrid);
  grdMain->setObjectName("grdMain");
  grdMain->setColumnCount(kDyjlColumnCount);
  for (int c = 0; c < kDyjlColumnCount; ++c) {
    auto* h = new QTableWidgetItem(Q(kDyjlColumns[c].title));
    h->setTextAlignment(Qt::AlignCenter);
    grdMain->setHorizontalHeaderItem(c, h);
  }
  grdMain->verticalHeader()->hide();
  grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(grdMain, pnlGrid, kRowHeight);
  const std::vector<TColumnWidthEntry> widths = WidthTable();
  LoadGridColumnWidths(grdMain, kDyjlWidths, widths);
  // Column widths live in the header, so the loaded ones are noted before the header is replaced
  // and set again on the new one.
  std::vector<int> kept;
  for (int c = 0; c < kDyjlColumnCount; ++c) kept.push_back(grdMain->columnWidth(c));
  grdMain->setHorizontalHeader(new TDyjlHeader(grdMain));
  grdMain->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grdMain->horizontalHeader()->setHighlightSections(false);
  for (int c = 0; c < kDyjlColumnCount; ++c) grdMain->setColumnWidth(c, kept[static_cast<size_t>(c)]);
  // The delegate draws the lines itself; the built-in grid would put back the line between the
  // action columns.
  grdMain->setShowGrid(false);
  grdMain->setItemDelegate(new TDyjlCellDelegate(grdMain));
  grdMain->setMouseTracking(true);
  // Without tracking, move events arrive only while a button is down, and the hand cursor in
  // eventFilter would not follow the pointer.
  grdMain->viewport()->setMouseTracking(true);
  grdMain->viewport()->installEventFilter(this);
  connect(grdMain, &QTableWidget::cellClicked, this,
          [this](int row, int column) { Guard([&] { grdMainClickCell(row, column); }); });
  LayoutTop();
}

void TFrmDzjfpzDyjl::LayoutTop() {
  // A resize can arrive before Build has made the controls.
  if (!pnlTop) return;
  const int w = width();
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlTop->setGeometry(0, 0, w, h);
  lblExpand->setGeometry(16, 12, 100, 30);
  // The query row sits at y 74 and is picked by its position. A control added above y 70 would
  // stay visible when the panel is collapsed.
  for (QWidget* c : pnlTop->findChildren<QWidget*>())
    if (c != lblExpand && c->geometry().top() >= 70) c->setVisible(expanded_);
  // The grid ends above the page bar when there is one; the height is kept from going negative in
  // a very small window.
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  pnlGrid->setGeometry(0, h, w, std::max(0, height() - h - bar));
}

void TFrmDzjfpzDyjl::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

// Also refills a single row after the presenter changed its record. setItem deletes the cell's
// previous item, so repeated calls do not pile up items.
void TFrmDzjfpzDyjl::FillRow(int r) {
  if (!grdMain || r < 0 || r >= grdMain->rowCount()) return;
  grdMain->setRowHeight(r, kRowHeight);
  for (int c = 0; c < kDyjlColumnCount; ++c) {
    auto* item = new QTableWidgetItem(Q(presenter_->CellText(r, c)));
    item->setTextAlignment(static_cast<int>((c == 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    item->setBackground(Qt::white);
    item->setToolTip(item->text());
    if (presenter_->IsAction(r, c)) item->setForeground(corvell::ColorToQColor(kActionColor));
    grdMain->setItem(r, c, item);
  }
}

void TFrmDzjfpzDyjl::FillGrid() {
  if (!grdMain) return;
  // The row count is set first because FillRow ignores rows the grid does not have yet.
  grdMain->setRowCount(presenter_->RowCount());
  for (int r = 0; r < presenter_->RowCount(); ++r) FillRow(r);
}

// The base class handles the page change before the presenter loads the rows. Its result is
// dropped, and the answer is true whatever it returned.
bool TFrmDzjfpzDyjl::SetCurrentPage(int page) {
  Tfrm_PageViewBase::SetCurrentPage(page);
  Guard([this] { presenter_->LoadPage(); });
  return true;
}

void TFrmDzjfpzDyjl::tmrSearchTimer() {
  tmrSearch->stop();
  // Set before the search, so it tells that the first search was started, even if that search
  // fails.
  searched_ = true;
  presenter_->Search();
}

void TFrmDzjfpzDyjl::btnSearchClick() { presenter_->Search(); }
void TFrmDzjfpzDyjl::btnResetClick() { presenter_->Reset(); }
void TFrmDzjfpzDyjl::grdMainClickCell(int row, int column) { presenter_->CellClick(row, column); }

void TFrmDzjfpzDyjl::lblExpandClick() {
  expanded_ = !expanded_;
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  // Applies the new height and shows or hides the query row; the repaint is asked for because
  // OnPaint draws the frame according to expanded_.
  LayoutTop();
  pnlTop->update();
}

bool TFrmDzjfpzDyjl::eventFilter(QObject* watched, QEvent* event) {
  // Moves are reported by the viewport, not the table, and their positions are in its coordinates,
  // which is what indexAt expects.
  if (grdMain && watched == grdMain->viewport() && event->type() == QEvent::MouseMove) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const QModelIndex i = grdMain->indexAt(at);
    if (i.isValid() && HandOver(i.row(), i.column()))
      grdMain->viewport()->setCursor(Qt::PointingHandCursor);
    else
      grdMain->viewport()->unsetCursor();
  }
  // The event is handed on, so changing the cursor does not take mouse moves away from the grid.
  return Tfrm_PageViewBase::eventFilter(watched, event);
}
