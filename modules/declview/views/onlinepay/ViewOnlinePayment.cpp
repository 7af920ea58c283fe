#include "views/onlinepay/ViewOnlinePayment.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "declview/frame.h"
#include "forms/ViewUtils.h"
#include "views/ViewGuards.h"
#include "views/onlinepay/OnlinePayEnv.h"

using namespace dunmere;
using namespace dunmere::onlinepay;

namespace {

constexpr int kRowHeight = 40;
constexpr int kLoadDelay = 300;
constexpr int kTopHeight = 56;
constexpr int kHintHeight = 32;
constexpr int kHintPause = 10000;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

std::vector<TColumnWidthEntry> Widths() {
  std::vector<TColumnWidthEntry> widths;
  for (int c = 0; c < kColumnCount; ++c)
    widths.push_back({kColumns[c].width, c == 1 ? corvell::taRightJustify
                                                : c == 0 ? corvell::taCenter : corvell::taLeftJustify});
  return widths;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

class TFrmOnlinePayment::TViewLink : public IOnlinePaymentView {
 public:
  explicit TViewLink(TFrmOnlinePayment& form) : f_(form) {}
  void GridChanged() override { f_.FillGrid(); }
  void SelectionChanged() override { f_.ShowSelection(); }
  void BusyChanged() override { f_.ShowBusy(); }

 private:
  TFrmOnlinePayment& f_;
};

TFrmOnlinePayment::TFrmOnlinePayment(QWidget* owner, std::string params)
    : TFrmOnlinePayment(owner, std::move(params), std::make_unique<TOnlinePayServicesEnv>()) {}

TFrmOnlinePayment::TFrmOnlinePayment(QWidget* owner, std::string params, std::unique_ptr<IOnlinePayEnv> env)
    : Tfrm_ViewBase(owner, std::move(params)), env_(std::move(env)) {
  setWindowTitle(Q(kCaption));
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TOnlinePaymentPresenter>(*env_, *link_);
  // Creation failures reach whoever creates the view.
  presenter_->Create();
  Build();
  FillGrid();
  ShowSelection();
  tmrDown = new QTimer(this);
  tmrDown->setObjectName(QStringLiteral("tmrDown"));
  tmrDown->setSingleShot(true);
  tmrDown->setInterval(kLoadDelay);
  connect(tmrDown, &QTimer::timeout, this, [this] { GuardHandler(*env_, [this] { tmrDownTimer(); }); });
  tmrDown->start();
}

TFrmOnlinePayment::~TFrmOnlinePayment() {
  if (tmrDown) tmrDown->stop();
  if (!grdMain) return;
  try {
    const std::vector<TColumnWidthEntry> widths = Widths();
    SaveGridColumnWidths(grdMain, kWidthSection, widths);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TFrmOnlinePayment.FormDestroy]异常：") + e.what());
  }
}

void TFrmOnlinePayment::Build() {
  setStyleSheet(QStringLiteral("TFrmOnlinePayment { background: white; }"));
  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  lblZsTitle = Label(pnlTop, "lblZsTitle", "共 ");
  lblZs = Label(pnlTop, "lblZs", "0");
  lblYxslTitle = Label(pnlTop, "lblYxslTitle", " 条数据，已选择 ");
  lblYxsl = Label(pnlTop, "lblYxsl", "0");
  lblZjeTitle = Label(pnlTop, "lblZjeTitle", " 条，已选费款金额  ");
  lblZje = Label(pnlTop, "lblZje", "0.00");
  lblYuan = Label(pnlTop, "lblYuan", " 元 ");
  for (QLabel* l : {lblZs, lblYxsl, lblZje}) l->setStyleSheet(QStringLiteral("color: #E8561E;"));
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  btnljjk = button("btnljjk", "立即缴款");
  btnRefresh = button("btnRefresh", "刷新");
  btnljjk->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnljjkClick(); }); };
  btnRefresh->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnRefreshClick(); }); };

  pnlHint = new QWidget(this);
  pnlHint->setObjectName(QStringLiteral("pnlHint"));
  pnlHint->setStyleSheet(QStringLiteral("#pnlHint { background: #FFF7E6; }"));
  lblHint = Label(pnlHint, "lblHint", kHintBar);
  pnlHint->hide();

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
  grdMain = new QTableWidget(pnlGrid);
  grdMain->setObjectName(QStringLiteral("grdMain"));
  grdMain->setColumnCount(kColumnCount);
  for (int c = 0; c < kColumnCount; ++c) {
    auto* h = new QTableWidgetItem(Q(kColumns[c].title));
    h->setTextAlignment(Qt::AlignCenter);
    grdMain->setHorizontalHeaderItem(c, h);
  }
  grdMain->verticalHeader()->hide();
  grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdMain->setSelectionMode(QAbstractItemView::NoSelection);
  ApplyGridStyle(grdMain, pnlGrid, kRowHeight);
  const std::vector<TColumnWidthEntry> widths = Widths();
  LoadGridColumnWidths(grdMain, kWidthSection, widths);
  grdMain->setToolTipDuration(kHintPause);
  connect(grdMain, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem* item) { GuardHandler(*env_, [&] { ItemChanged(item); }); });
  connect(grdMain->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section != 0 || filling_ || presenter_->SingleSelection()) return;
    GuardHandler(*env_, [this] { ReadTicks(); });
  });
  Layout();
}

void TFrmOnlinePayment::Layout() {
  if (!pnlTop) return;
  const int w = width();
  pnlTop->setGeometry(0, 0, w, kTopHeight);
  int x = 16;
  for (QLabel* l : {lblZsTitle, lblZs, lblYxslTitle, lblYxsl, lblZjeTitle, lblZje, lblYuan}) {
    l->adjustSize();
    l->setGeometry(x, 14, l->width(), 28);
    x += l->width();
  }
  btnRefresh->setGeometry(std::max(x + 10, w - 96), 12, 80, 32);
  btnljjk->setGeometry(std::max(x + 10, w - 96) - 110, 12, 100, 32);
  int top = kTopHeight;
  if (!pnlHint->isHidden()) {
    pnlHint->setGeometry(0, top, w, kHintHeight);
    lblHint->setGeometry(10, 0, std::max(0, w - 20), kHintHeight);
    top += kHintHeight;
  }
  pnlGrid->setGeometry(0, top, w, std::max(0, height() - top));
}

void TFrmOnlinePayment::resizeEvent(QResizeEvent* e) {
  Tfrm_ViewBase::resizeEvent(e);
  Layout();
}

void TFrmOnlinePayment::FillGrid() {
  if (!grdMain) return;
  filling_ = true;
  const QSignalBlocker block(grdMain);
  grdMain->clearSpans();
  grdMain->clearContents();
  const int rows = presenter_->RowCount();
  grdMain->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    grdMain->setRowHeight(r, kRowHeight);
    const QColor brush = corvell::ColorToQColor(presenter_->RowBrush(r));
    const QColor font = corvell::ColorToQColor(presenter_->RowFont(r));
    const QString hint = Q(presenter_->RowHint(r));
    for (int c = 0; c < kColumnCount; ++c) {
      auto* item = new QTableWidgetItem(Q(presenter_->CellText(r, c)));
      const Qt::Alignment h = c == 0 ? Qt::AlignHCenter : c == 1 ? Qt::AlignRight : Qt::AlignLeft;
      item->setTextAlignment(h | Qt::AlignVCenter);
      item->setBackground(brush);
      item->setForeground(font);
      item->setToolTip(hint.isEmpty() ? item->text() : hint);
      if (c == 0) {
        // Lines of a request in processing cannot be chosen.
        item->setFlags(presenter_->RowPending(r) ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
        item->setCheckState(Qt::Unchecked);
      } else {
        item->setFlags(Qt::ItemIsEnabled);
      }
      grdMain->setItem(r, c, item);
    }
  }
  for (const auto& [first, count] : presenter_->Blocks())
    if (count > 1) grdMain->setSpan(first, 0, count, 1);
  if (QTableWidgetItem* h = grdMain->horizontalHeaderItem(0)) {
    if (presenter_->HeaderCheckable())
      h->setCheckState(Qt::Unchecked);
    else
      h->setData(Qt::CheckStateRole, QVariant());
  }
  grdMain->horizontalHeader()->viewport()->update();
  lblZs->setText(QString::number(rows));
  pnlHint->setVisible(presenter_->HintBarVisible());
  filling_ = false;
  Layout();
}

void TFrmOnlinePayment::ShowSelection() {
  if (!grdMain) return;
  {
    filling_ = true;
    const QSignalBlocker block(grdMain);
    const auto& blocks = presenter_->Blocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
      const bool on = presenter_->BlockTicked(static_cast<int>(b));
      for (int r = blocks[b].first; r < blocks[b].first + blocks[b].second; ++r)
        if (QTableWidgetItem* item = grdMain->item(r, 0)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
  }
  lblYxsl->setText(QString::number(presenter_->SelectedCount()));
  lblZje->setText(Q(presenter_->SelectedTotal()));
  grdMain->viewport()->update();
  ShowBusy();
  Layout();
}

void TFrmOnlinePayment::ShowBusy() {
  if (btnljjk) btnljjk->SetEnabled(presenter_->PayEnabled());
  if (btnRefresh) btnRefresh->SetEnabled(presenter_->RefreshEnabled());
}

void TFrmOnlinePayment::ReadTicks() {
  std::vector<bool> ticks;
  for (const auto& [first, count] : presenter_->Blocks()) {
    const QTableWidgetItem* item = grdMain->item(first, 0);
    ticks.push_back(item && item->checkState() == Qt::Checked);
  }
  presenter_->SetTicks(ticks);
}

void TFrmOnlinePayment::ItemChanged(QTableWidgetItem* item) {
  if (filling_ || !item || item->column() != 0) return;
  if (presenter_->Busy()) {
    // The list is being replaced or paid: the boxes show what the presenter holds.
    ShowSelection();
    return;
  }
  if (presenter_->SingleSelection()) {
    presenter_->Choose(item->row());
    return;
  }
  SyncGridCheckColumn(grdMain, 0, item->row() + 1, item->checkState() == Qt::Checked);
  ReadTicks();
}

void TFrmOnlinePayment::ToggleRow(int row) {
  const int block = presenter_->BlockOf(row);
  if (block < 0 || !grdMain) return;
  QTableWidgetItem* item = grdMain->item(presenter_->Blocks()[static_cast<size_t>(block)].first, 0);
  if (!item || !(item->flags() & Qt::ItemIsUserCheckable)) return;
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TFrmOnlinePayment::tmrDownTimer() {
  tmrDown->stop();
  presenter_->Load();
}

void TFrmOnlinePayment::btnljjkClick() { presenter_->Pay(); }
void TFrmOnlinePayment::btnRefreshClick() { presenter_->Load(); }
