/*
 * Builds the voucher grid and carries state between its check boxes and the presenter, which holds
 * the lines, the ticks and the print logic. A query or a finished print ends in FillGrid, which
 * redraws the whole grid from the presenter; a changed box goes the other way through ReadChecks,
 * which writes the boxes back as block ticks. Both end in ApplyStates, so the print button follows
 * the presenter. The flag filling_ must be up while code sets boxes in bulk, or the model's change
 * signals would feed half-filled states back. Detail mode has to be set before the first show,
 * because showing posts a search otherwise.
 */
#include "views/dzjfpz/f_FrmDzjfpzDy.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "declview/frame.h"
#include "forms/ViewUtils.h"
#include "views/ViewGuards.h"
#include "views/dzjfpz/DzjfpzEnv.h"
#include "win/values.h"

using namespace dunmere;
using namespace dunmere::dzjfpz;

namespace {

constexpr int kQueryHeight = 70;
constexpr int kMargin = 10;

// The length is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

TgsTesselDateEdit* MonthEdit(QWidget* parent, const char* name) {
  auto* d = new TgsTesselDateEdit(parent);
  d->setObjectName(name);
  d->SetCalendarMode(cmMonths);
  d->SetDateFmt("yyyy-mm");
  d->SetDisplayText("请选择");
  if (d->EditControl()) d->EditControl()->SetWatermark("请选择");
  return d;
}

// The same table serves loading and saving, so both work from the same default widths and
// alignments. Column 2, the amount, is right-aligned and column 0, the check box, centred.
std::vector<TColumnWidthEntry> WidthTable() {
  std::vector<TColumnWidthEntry> widths;
  for (int c = 0; c < kDyColumnCount; ++c)
    widths.push_back({kDyColumns[c].width, c == 2 ? corvell::taRightJustify
                                           : c == 0 ? corvell::taCenter
                                                    : corvell::taLeftJustify});
  return widths;
}

}  // namespace

TFrmDzjfpzDy::TFrmDzjfpzDy(QWidget* owner, std::string params)
    : TFrmDzjfpzDy(owner, std::move(params), std::make_unique<TDzjfpzServicesEnv>()) {}

// The presenter keeps a reference to *env_, so env_ is set first; as it is also declared first, it
// outlives the presenter on destruction.
TFrmDzjfpzDy::TFrmDzjfpzDy(QWidget* owner, std::string params, std::unique_ptr<IDzjfpzEnv> env)
    : Tfrm_ViewBase(owner, std::move(params)), env_(std::move(env)) {
  setWindowTitle(Q(kDyCaption));
  presenter_ = std::make_unique<TDzjfpzDyPresenter>(*env_);
  Build();
  // Both months start at today's.
  const win::TDateTime today = env_->Now();
  dtFkssqq->SetDate(today);
  dtFkssqz->SetDate(today);
}

// Detail mode sets the check column to width 0, so its widths are not saved over those of the
// ordinary view. Exceptions are logged here because one leaving a destructor would end the
// program.
TFrmDzjfpzDy::~TFrmDzjfpzDy() {
  if (!grdMain || presenter_->DetailMode()) return;
  try {
    const std::vector<TColumnWidthEntry> widths = WidthTable();
    SaveGridColumnWidths(grdMain, kDyWidths, widths);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TFrmDzjfpzDy.FormDestroy]异常：") + e.what());
  }
}

void TFrmDzjfpzDy::Guard(const std::function<void()>& handler) { GuardHandler(*env_, handler); }

void TFrmDzjfpzDy::Build() {
  pnlQuery = new QWidget(this);
  pnlQuery->setObjectName("pnlQuery");
  auto* lbl = new QLabel(Q("费款所属期："), pnlQuery);
  lbl->setGeometry(16, 20, 90, 28);
  dtFkssqq = MonthEdit(pnlQuery, "dtFkssqq");
  dtFkssqq->setGeometry(106, 20, 130, 28);
  auto* to = new QLabel(Q("至"), pnlQuery);
  to->setGeometry(244, 20, 20, 28);
  dtFkssqz = MonthEdit(pnlQuery, "dtFkssqz");
  dtFkssqz->setGeometry(266, 20, 130, 28);
  btnQuery = new TQMXSpeedButton(pnlQuery);
  btnQuery->setObjectName("btnQuery");
  btnQuery->SetCaption("查询");
  btnQuery->setGeometry(416, 20, 70, 28);
  btnQuery->OnClick = [this](corvell::TObject*) { Guard([this] { btnQueryClick(); }); };
  btnPrint = new TQMXSpeedButton(pnlQuery);
  btnPrint->setObjectName("btnPrint");
  btnPrint->SetCaption("打印");
  btnPrint->setGeometry(496, 20, 70, 28);
  btnPrint->SetEnabled(false);
  btnPrint->OnClick = [this](corvell::TObject*) { Guard([this] { btnPrintClick(); }); };

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  grdMain = new QTableWidget(pnlGrid);
  grdMain->setObjectName("grdMain");
  grdMain->setColumnCount(kDyColumnCount);
  for (int c = 0; c < kDyColumnCount; ++c) {
    auto* h = new QTableWidgetItem(Q(kDyColumns[c].title));
    h->setTextAlignment(Qt::AlignCenter);
    if (c == 0) h->setCheckState(Qt::Unchecked);
    grdMain->setHorizontalHeaderItem(c, h);
  }
  grdMain->verticalHeader()->hide();
  grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(grdMain, pnlGrid, kRowHeight);
  const std::vector<TColumnWidthEntry> widths = WidthTable();
  LoadGridColumnWidths(grdMain, kDyWidths, widths);
  // Check boxes the user or the header's box set (the model reports both).
  connect(grdMain->model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& at) {
    // Changes made by FillGrid, SetAllTicked or the sync below arrive here too and must not start
    // another round.
    if (filling_) return;
    Guard([&] {
      if (at.isValid() && at.column() == 0) {
        // The user's click: the block's box and the header's follow the column's rule.
        QTableWidgetItem* item = grdMain->item(at.row(), 0);
        // FillGrid gives a check state to the first row of a block alone; the other rows have no
        // valid one and are passed over.
        if (item && item->data(Qt::CheckStateRole).isValid()) {
          filling_ = true;
          // Lowers the flag even when the sync throws; if it stayed up, later clicks would be
          // ignored.
          struct TDone {
            bool& flag;
            ~TDone() { flag = false; }
          } done{filling_};
          // Row numbers count the header as 0 here, so grid row 2 is passed as 3; SetAllTicked
          // passes 0 for the header itself.
          SyncGridCheckColumn(grdMain, 0, at.row() + 1, item->checkState() == Qt::Checked);
        }
      }
      // Runs after the inner scope has lowered filling_, when the column's boxes agree again.
      ReadChecks();
    });
  });
  connect(grdMain->model(), &QAbstractItemModel::headerDataChanged, this, [this] {
    if (filling_) return;
    Guard([this] { ReadChecks(); });
  });
  Layout();
}

void TFrmDzjfpzDy::Layout() {
  if (!pnlQuery) return;
  const int w = width();
  const bool detail = presenter_->DetailMode();
  // Without the query panel the grid moves up to the margin. At a height of 600 it gets 600 - 70 -
  // 10 = 520 pixels normally and 580 in detail mode.
  const int top = detail ? kMargin : kQueryHeight;
  pnlQuery->setGeometry(0, 0, w, kQueryHeight);
  pnlQuery->setVisible(!detail);
  pnlGrid->setGeometry(0, top, w, std::max(0, height() - top - kMargin));
}

void TFrmDzjfpzDy::resizeEvent(QResizeEvent* e) {
  Tfrm_ViewBase::resizeEvent(e);
  Layout();
}

// The first search is posted to the event loop, so it runs once the show event has been handled.
// loadPosted_ keeps later shows from searching again and overwriting the user's result.
void TFrmDzjfpzDy::showEvent(QShowEvent* e) {
  Tfrm_ViewBase::showEvent(e);
  if (loadPosted_ || presenter_->DetailMode()) return;
  loadPosted_ = true;
  QPointer<TFrmDzjfpzDy> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->Guard([&] { self->btnQueryClick(); });
    self->loaded_ = true;
  });
}

// SetDetail comes first because Layout and FillGrid both ask the presenter for the mode.
void TFrmDzjfpzDy::SetDetailMode(std::vector<nlohmann::json> lines) {
  presenter_->SetDetail(std::move(lines));
  btnPrint->hide();
  grdMain->setColumnWidth(0, 0);
  Layout();
  FillGrid();
}

// An empty edit or an invalid date gives "", which the presenter takes as no month chosen.
std::string TFrmDzjfpzDy::MonthText(TgsTesselDateEdit* edit) {
  if (!edit || !edit->EditControl() || edit->EditControl()->Text().empty() || !edit->IsValidDate()) return "";
  return win::FormatDateTime("yyyy-mm", edit->GetDate());
}

void TFrmDzjfpzDy::btnQueryClick() {
  // When Search returns false the grid keeps its present rows.
  if (presenter_->Search(MonthText(dtFkssqq), MonthText(dtFkssqz))) FillGrid();
}

void TFrmDzjfpzDy::btnPrintClick() {
  btnPrint->SetEnabled(false);
  // The destructor refills the grid and sets the button again on each way out, including an
  // exception from Print. The button is off meanwhile because printing can run messages, and a
  // second click could get in.
  struct TRestore {
    TFrmDzjfpzDy* f;
    ~TRestore() { f->FillGrid(); }
  } restore{this};
  presenter_->Print();
}

void TFrmDzjfpzDy::FillGrid() {
  filling_ = true;
  // Spans are not part of the contents, so those of the previous rows would otherwise merge
  // unrelated new ones.
  grdMain->clearSpans();
  grdMain->clearContents();
  const int rows = presenter_->RowCount();
  grdMain->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    grdMain->setRowHeight(r, kRowHeight);
    for (int c = 0; c < kDyColumnCount; ++c) {
      auto* item = new QTableWidgetItem(Q(presenter_->CellText(r, c)));
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (c == 0 && presenter_->BlockStart(r) == r && !presenter_->DetailMode()) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(presenter_->Ticked(r) ? Qt::Checked : Qt::Unchecked);
      }
      item->setFlags(flags);
      item->setTextAlignment(static_cast<int>((c == 0   ? Qt::AlignHCenter
                                               : c == 2 ? Qt::AlignRight
                                                        : Qt::AlignLeft) |
                                              Qt::AlignVCenter));
      item->setBackground(Qt::white);
      item->setToolTip(item->text());
      grdMain->setItem(r, c, item);
    }
    // A block of 3 rows starting at row 4 shows one box across rows 4 to 6. Blocks of one row need
    // no span.
    if (presenter_->BlockStart(r) == r && presenter_->BlockSize(r) > 1)
      grdMain->setSpan(r, 0, presenter_->BlockSize(r), 1);
  }
  if (QTableWidgetItem* head = grdMain->horizontalHeaderItem(0)) {
    // The header box is ticked when each block is ticked; an empty grid leaves it clear.
    bool all = rows > 0;
    for (int r = 0; r < rows; ++r)
      if (presenter_->BlockStart(r) == r && !presenter_->Ticked(r)) all = false;
    head->setCheckState(all ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
  ApplyStates();
}

// Copies the box of each block's first row to the presenter. Both row counts bound the loop, so a
// grid and a presenter of different lengths are not read past the shorter one.
void TFrmDzjfpzDy::ReadChecks() {
  for (int r = 0; r < grdMain->rowCount() && r < presenter_->RowCount(); ++r) {
    if (presenter_->BlockStart(r) != r) continue;
    if (QTableWidgetItem* item = grdMain->item(r, 0))
      presenter_->SetTicked(r, item->data(Qt::CheckStateRole).isValid() && item->checkState() == Qt::Checked);
  }
  ApplyStates();
}

// Takes a row anywhere in the block. filling_ stays down on purpose, so the change runs through
// the same model handler as a user's click.
void TFrmDzjfpzDy::SetRowTicked(int row, bool ticked) {
  if (presenter_->RowCount() == 0 || presenter_->DetailMode()) return;
  if (QTableWidgetItem* item = grdMain->item(presenter_->BlockStart(row), 0))
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TFrmDzjfpzDy::SetAllTicked(bool ticked) {
  if (presenter_->RowCount() == 0 || presenter_->DetailMode()) return;
  // Holds back the signal of each single box, so the ticks are read once, after the whole column
  // is set.
  filling_ = true;
  SyncGridCheckColumn(grdMain, 0, 0, ticked);
  filling_ = false;
  ReadChecks();
}

void TFrmDzjfpzDy::ApplyStates() { btnPrint->SetEnabled(presenter_->PrintEnabled()); }
