/*
 * Lays out the declaration form and relays between its controls and the presenter. Clicks go to
 * the presenter inside Guard, and it answers through ItemsChanged, ChecksChanged, RowChanged and
 * CloseView. The first show event picks the mode: stand-alone starts a timer that triggers a
 * refresh, embedded loads the record that SetRecord must have supplied by then. The filling_ flag
 * separates the form's own writes to the grid from the user's, and leaveConfirmed_ carries a
 * settled close question over to the next query.
 */
#include "views/hdsb/ViewHdsbbbtx.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "forms/ViewUtils.h"

// Stays outside the namespaces because Q_INIT_RESOURCE declares a function that has to resolve at
// global scope.
static void InitHdsbResources() { Q_INIT_RESOURCE(Hdsb); }

using namespace dunmere;
using namespace dunmere::hdsb;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// Maps 1 to centred, 2 to right and any other value to left; Widths() reads the same codes for the
// saved layout, so the two must agree.
Qt::Alignment AlignOf(int align) {
  const Qt::Alignment h = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
  return h | Qt::AlignVCenter;
}

// Built once, on the first call, from kColumns. Loading and saving share this table, so both work
// from the same defaults.
const std::array<TColumnWidthEntry, kColumnCount>& Widths() {
  static const auto table = [] {
    std::array<TColumnWidthEntry, kColumnCount> t{};
    for (int c = 0; c < kColumnCount; ++c) {
      t[c].DefaultWidth = kColumns[c].width;
      t[c].Alignment = kColumns[c].align == 1   ? corvell::taCenter
                       : kColumns[c].align == 2 ? corvell::taRightJustify
                                                : corvell::taLeftJustify;
    }
    return t;
  }();
  return table;
}

void SetPanelColor(QWidget* w, int color) {
  // Without auto fill a child widget does not paint its palette's window colour.
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, corvell::ColorToQColor(color));
  w->setPalette(p);
}

TQMXSpeedButton* Button(QWidget* parent, QHBoxLayout* bar, const char* name, const char* caption) {
  auto* b = new TQMXSpeedButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->SetCaption(caption);
  b->setFixedSize(100, 32);
  bar->addWidget(b);
  return b;
}

// The two detail icons of the form's resources: a filled check (details downloaded) and
// an arrow down in a ring (not yet downloaded).
QPixmap DetailIcon(bool downloaded) {
  return QPixmap(downloaded ? QStringLiteral(":/Hdsb/DetailDownloaded.png") : QStringLiteral(":/Hdsb/DetailNotDownloaded.png"));
}

}  // namespace

TfrmHdsbbbtx::TfrmHdsbbbtx(QWidget* owner, std::string params) : TfrmHdsbbbtx(owner, std::move(params), nullptr) {}

TfrmHdsbbbtx::TfrmHdsbbbtx(QWidget* owner, std::string params, std::unique_ptr<IHdsbEnv> env)
    : Tfrm_ViewBase(owner, std::move(params)), env_(std::move(env)) {
  setObjectName(QStringLiteral("frmHdsbbbtx"));
  // The presenter is given *env_, so a null env has to be replaced first. Members are destroyed in
  // reverse order, which lets env_ outlive presenter_.
  if (!env_) env_ = std::make_unique<THdsbServicesEnv>(this);
  presenter_ = std::make_unique<THdsbbbtxPresenter>(*env_, *this, Params);
  FormCreate();
}

TfrmHdsbbbtx::~TfrmHdsbbbtx() {
  // An exception leaving a destructor would end the program, so a failed save only costs the
  // column widths.
  try {
    SaveColumns();
  } catch (...) {
  }
  delete FGrid;  // before the presenter's items
  // SaveColumns and eventFilter test this pointer, so it must not keep pointing at the deleted
  // grid.
  FGrid = nullptr;
}

void TfrmHdsbbbtx::FormCreate() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  SetPanelColor(this, 0xFFFFFF);

  pnlHead = new QWidget(this);
  pnlHead->setObjectName(QStringLiteral("pnlHead"));
  pnlHead->setFixedHeight(53);
  SetPanelColor(pnlHead, 0xFFFFFF);
  auto* head = new QHBoxLayout(pnlHead);
  head->setContentsMargins(18, 10, 18, 10);
  pnlSb = new QWidget(pnlHead);
  pnlSb->setObjectName(QStringLiteral("pnlSb"));
  auto* sb = new QHBoxLayout(pnlSb);
  sb->setContentsMargins(0, 0, 0, 0);
  sb->setSpacing(12);
  btnDownload = Button(pnlSb, sb, "btnDownload", "刷新");
  btnTjsb = Button(pnlSb, sb, "btnTjsb", "提交申报");
  btnTjsb->SetColor(kLinkColor);
  btnTjsb->Font().SetColor(0xFFFFFF);
  // Stays disabled until ChecksChanged takes the state from the presenter.
  btnTjsb->setEnabled(false);
  head->addWidget(pnlSb);
  pnlPrint = new QWidget(pnlHead);
  pnlPrint->setObjectName(QStringLiteral("pnlPrint"));
  auto* pr = new QHBoxLayout(pnlPrint);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->setSpacing(12);
  btnPrint = Button(pnlPrint, pr, "btnPrint", "打印");
  btnPrint->setProperty("Tag", 0);
  btnExport = Button(pnlPrint, pr, "btnExport", "导出");
  btnExport->setProperty("Tag", 1);
  head->addWidget(pnlPrint);
  head->addStretch(1);
  root->addWidget(pnlHead);

  pnlHint = new QWidget(this);
  pnlHint->setObjectName(QStringLiteral("pnlHint"));
  SetPanelColor(pnlHint, 16774378);
  auto* hint = new QHBoxLayout(pnlHint);
  hint->setContentsMargins(18, 6, 18, 6);
  lblHint = new QLabel(Q("  本功能适用于历史欠费清缴、退休补收、政策性补缴等特殊缴费申报，需缴费人先在社保经办机构办理特殊缴费申请，"
                         "待社保经办机构按政策核定应缴费额后再进行申报。"),
                       pnlHint);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  lblHint->setWordWrap(true);
  hint->addWidget(lblHint);
  pnlHint->setVisible(false);
  root->addWidget(pnlHint);

  pnlBody = new QWidget(this);
  pnlBody->setObjectName(QStringLiteral("pnlBody"));
  auto* body = new QVBoxLayout(pnlBody);
  body->setContentsMargins(18, 18, 18, 18);
  pnlGrid = new QWidget(pnlBody);
  pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
  body->addWidget(pnlGrid, 1);
  root->addWidget(pnlBody, 1);

  // Only created here; FormShow starts it in stand-alone mode, so the first refresh begins about
  // 100 ms after the form is shown.
  tmrInit = new QTimer(this);
  tmrInit->setObjectName(QStringLiteral("tmrInit"));
  tmrInit->setInterval(100);
  tmrInit->setSingleShot(true);
  QObject::connect(tmrInit, &QTimer::timeout, this, [this] {
    tmrInit->stop();
    btnDownloadClick();
  });

  // FGrid is still null at this point, and the view callbacks use it unchecked, so Create() must
  // not call back into ItemsChanged, ChecksChanged or RowChanged.
  presenter_->Create();

  InitHdsbResources();
  FIconDownloaded = DetailIcon(true);
  FIconNotDownloaded = DetailIcon(false);
  FGrid = new QTableWidget(pnlGrid);
  FGrid->setObjectName(QStringLiteral("FGrid"));
  FGrid->setColumnCount(kColumnCount);
  FGrid->setRowCount(0);
  for (int c = 0; c < kColumnCount; ++c) {
    auto* h = new QTableWidgetItem(Q(kColumns[c].title));
    h->setTextAlignment(Qt::AlignCenter);
    if (c == 0) h->setCheckState(Qt::Unchecked);
    FGrid->setHorizontalHeaderItem(c, h);
  }
  FGrid->verticalHeader()->hide();
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(FGrid, pnlGrid, 40);
  FGrid->setMouseTracking(true);
  // Mouse moves are delivered to the viewport, not to the table, and without tracking they arrive
  // only while a button is held. The hand cursor in eventFilter needs both this and the filter.
  FGrid->viewport()->setMouseTracking(true);
  FGrid->viewport()->installEventFilter(this);
  LoadColumns();

  // Row 0 tells the presenter that the header was clicked. A click does not alter a header item's
  // check state by itself, so the state passed is the one from before the click.
  QObject::connect(FGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section != 0 || filling_) return;
    auto* h = FGrid->horizontalHeaderItem(0);
    const bool state = h && h->checkState() == Qt::Checked;
    Guard(*env_, [this, state] { presenter_->CheckBoxChange(0, state); });
  });
  // itemChanged also fires for changes made by code, so filling_ keeps the form's own painting
  // from reaching the presenter as a user's click. Rows are passed from 1 because 0 is the header:
  // table row 4 goes out as 5.
  QObject::connect(FGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_ || !item || item->column() != 0) return;
    const bool state = item->checkState() == Qt::Checked;
    const int row = item->row() + 1;
    Guard(*env_, [this, row, state] { presenter_->CheckBoxChange(row, state); });
  });
  QObject::connect(FGrid, &QTableWidget::cellClicked, this, [this](int row, int column) { GridCellClick(row, column); });

  btnDownload->OnClick = [this](corvell::TObject*) { btnDownloadClick(); };
  btnTjsb->OnClick = [this](corvell::TObject*) { btnTjsbClick(); };
  btnPrint->OnClick = [this](corvell::TObject*) { btnPrintClick(0); };
  btnExport->OnClick = [this](corvell::TObject*) { btnPrintClick(1); };
}

void TfrmHdsbbbtx::LoadColumns() {
  LoadGridColumnWidths(FGrid, kWidthSection, Widths());
  // Set after the stored widths are loaded, which would otherwise replace the presenter's value.
  FGrid->setColumnWidth(18, presenter_->Column18Width());
}

void TfrmHdsbbbtx::SaveColumns() {
  if (FGrid) SaveGridColumnWidths(FGrid, kWidthSection, Widths());
}

void TfrmHdsbbbtx::SetRecord(int recordId, int sbms, int sbzt, std::string yzpzxh) {
  presenter_->SetRecord(recordId, sbms, sbzt, std::move(yzpzxh));
}

void TfrmHdsbbbtx::showEvent(QShowEvent* e) {
  Tfrm_ViewBase::showEvent(e);
  // Show events come again each time the form is hidden and shown; only the first may run
  // FormShow, or the data would be loaded anew.
  if (shown_) return;
  shown_ = true;
  Guard(*env_, [this] { FormShow(); });
}

// Runs once, on first show. The widths of columns 2 and 0 are set after LoadColumns so that they
// win over stored ones. Stand-alone hides the print panel and leaves loading to the timer;
// embedded shows at most the print buttons and loads the record at once.
void TfrmHdsbbbtx::FormShow() {
  pnlHint->setVisible(presenter_->HintVisible());
  LoadColumns();
  FGrid->setColumnWidth(2, presenter_->Column2Width());
  if (!presenter_->Embedded()) {
    pnlPrint->setVisible(false);
    FGrid->setColumnWidth(0, presenter_->Column0Width());
    tmrInit->start();
    return;
  }
  if (!presenter_->HeaderVisible()) {
    pnlHead->setVisible(false);
  } else {
    pnlSb->setVisible(false);
    pnlPrint->setVisible(true);
  }
  // Zero width hides the check box column, as an embedded declaration is only displayed.
  FGrid->setColumnWidth(0, 0);
  presenter_->LoadRecord();
}

void TfrmHdsbbbtx::btnDownloadClick() {
  // Blocks a second click should events be processed during the refresh. The button comes back
  // only if Guard returns, so an exception must not pass through it.
  btnDownload->setEnabled(false);
  Guard(*env_, [this] { presenter_->Refresh(); });
  btnDownload->setEnabled(true);
}

void TfrmHdsbbbtx::btnTjsbClick() {
  Guard(*env_, [this] { presenter_->Submit(); });
}

void TfrmHdsbbbtx::btnPrintClick(int tag) {
  btnPrint->setEnabled(false);
  Guard(*env_, [this, tag] { presenter_->Print(tag); });
  btnPrint->setEnabled(true);
}

// Only column 2 opens details. The row counts from 0 here, unlike the one given to CheckBoxChange,
// and the range check drops clicks that match no item.
void TfrmHdsbbbtx::GridCellClick(int row, int column) {
  if (column != 2 || row < 0 || row >= presenter_->ItemCount()) return;
  Guard(*env_, [this, row] { presenter_->DetailClick(row); });
}

// Closing can ask twice, through ViewCloseQuery and again through closeEvent. Once leaving with
// unsaved changes is allowed, leaveConfirmed_ answers the later queries without the presenter.
// With nothing dirty the flag stays unset, so changes made afterwards are still asked about.
bool TfrmHdsbbbtx::FormCloseQuery() {
  if (leaveConfirmed_) return true;
  const bool can = presenter_->CloseQuery();
  if (can && presenter_->Dirty()) leaveConfirmed_ = true;
  return can;
}

void TfrmHdsbbbtx::ViewCloseQuery(declview::TCloseQueryRec& rec) {
  try {
    // If the query throws, CanClose keeps the value the caller put in.
    rec.CanClose = FormCloseQuery();
  } catch (...) {
  }
}

void TfrmHdsbbbtx::closeEvent(QCloseEvent* e) {
  // Starts as true so that a query that throws cannot keep the window open.
  bool can = true;
  try {
    can = FormCloseQuery();
  } catch (...) {
  }
  if (!can) {
    e->ignore();
    return;
  }
  Tfrm_ViewBase::closeEvent(e);
}

bool TfrmHdsbbbtx::eventFilter(QObject* watched, QEvent* e) {
  if (FGrid && watched == FGrid->viewport() && e->type() == QEvent::MouseMove) {
    const auto* me = static_cast<QMouseEvent*>(e);
    const QModelIndex index = FGrid->indexAt(me->position().toPoint());
    const bool link = index.isValid() && index.column() == 2 && presenter_->HasDetails(index.row());
    FGrid->viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  // The move is passed on rather than consumed, so the grid still handles it after the cursor is
  // set.
  return Tfrm_ViewBase::eventFilter(watched, e);
}

// Creates missing cells and reuses existing ones. Callers must hold filling_, because even the
// background set on column 0 raises itemChanged there. The check box itself is left to
// ChecksChanged.
void TfrmHdsbbbtx::PaintRow(int index) {
  const bool details = presenter_->HasDetails(index);
  for (int c = 0; c < kColumnCount; ++c) {
    QTableWidgetItem* item = FGrid->item(index, c);
    if (!item) {
      item = new QTableWidgetItem();
      FGrid->setItem(index, c, item);
    }
    item->setBackground(Qt::white);
    item->setTextAlignment(AlignOf(kColumns[c].align));
    if (c == 0) continue;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setText(Q(presenter_->CellText(index, c)));
    if (c == 2 && details) {
      item->setForeground(corvell::ColorToQColor(kLinkColor));
      QFont f = FGrid->font();
      f.setUnderline(true);
      item->setFont(f);
      item->setIcon(presenter_->DetailsDownloaded(index) ? FIconDownloaded : FIconNotDownloaded);
    }
  }
}

// Rebuilds the whole grid. Old spans go first, since they belong to the former runs. Each run of
// several rows then shares one cell in column 0: a run from 2 to 4 gives setSpan(2, 0, 3, 1).
void TfrmHdsbbbtx::ItemsChanged() {
  filling_ = true;
  FGrid->clearSpans();
  FGrid->clearContents();
  FGrid->setRowCount(presenter_->ItemCount());
  for (int i = 0; i < presenter_->ItemCount(); ++i) PaintRow(i);
  for (const auto& [first, last] : presenter_->Runs())
    if (last > first) FGrid->setSpan(first, 0, last - first + 1, 1);
  filling_ = false;
  // Called after filling_ is cleared because the flag is a plain bool that ChecksChanged sets and
  // clears itself; nesting would clear it too early.
  ChecksChanged();
}

// Brings the check boxes, the header and the submit button in line with the presenter. Only the
// first row of a run gets a check box, standing for the run; the other rows lie under the span and
// are merely enabled.
void TfrmHdsbbbtx::ChecksChanged() {
  filling_ = true;
  const QSignalBlocker block(FGrid);
  for (const auto& [first, last] : presenter_->Runs()) {
    for (int i = first; i <= last; ++i) {
      QTableWidgetItem* item = FGrid->item(i, 0);
      if (!item) {
        item = new QTableWidgetItem();
        FGrid->setItem(i, 0, item);
      }
      if (i == first) {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(presenter_->Selected(i) ? Qt::Checked : Qt::Unchecked);
      } else {
        item->setFlags(Qt::ItemIsEnabled);
      }
    }
  }
  if (auto* h = FGrid->horizontalHeaderItem(0)) h->setCheckState(presenter_->HeaderChecked() ? Qt::Checked : Qt::Unchecked);
  FGrid->viewport()->update();
  btnTjsb->setEnabled(presenter_->SubmitEnabled());
  filling_ = false;
}

// Repaints one row in place, leaving spans and checks alone; an index outside the grid is ignored.
void TfrmHdsbbbtx::RowChanged(int index) {
  if (index < 0 || index >= FGrid->rowCount()) return;
  filling_ = true;
  PaintRow(index);
  filling_ = false;
  FGrid->viewport()->update();
}

void TfrmHdsbbbtx::CloseView() {
  // Set before close(), so that closeEvent passes without asking the presenter again.
  leaveConfirmed_ = true;
  close();
}
