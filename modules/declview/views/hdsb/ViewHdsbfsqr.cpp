/*
 * Shows the groups about to be submitted and sends them on confirmation. The constructor fills the
 * grid and both counts from the presenter once; nothing refreshes them later. The submit button
 * runs the presenter's Submit and then closes the dialog, and ShowSubmitConfirm returns the
 * presenter's count rather than the dialog's result code.
 */
#include "views/hdsb/ViewHdsbfsqr.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "forms/ViewUtils.h"
#include "views/hdsb/HdsbEnv.h"

namespace dunmere::hdsb {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// 1 centres, 2 aligns right and any other value aligns left, the same reading of the codes as in
// Widths().
Qt::Alignment AlignOf(int align) {
  const Qt::Alignment h = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
  return h | Qt::AlignVCenter;
}

// Filled from kConfirmColumns on the first call and kept, so the load in the constructor and the
// save in done() use identical defaults.
const std::array<TColumnWidthEntry, kConfirmColumnCount>& Widths() {
  static const auto table = [] {
    std::array<TColumnWidthEntry, kConfirmColumnCount> t{};
    for (int c = 0; c < kConfirmColumnCount; ++c) {
      t[c].DefaultWidth = kConfirmColumns[c].width;
      t[c].Alignment = kConfirmColumns[c].align == 1   ? corvell::taCenter
                       : kConfirmColumns[c].align == 2 ? corvell::taRightJustify
                                                       : corvell::taLeftJustify;
    }
    return t;
  }();
  return table;
}

// With count set, the label is bold and coloured to stand out as a number within the sentence;
// such labels start empty and get their text once the presenter's totals are read.
QLabel* StripLabel(QWidget* parent, QHBoxLayout* bar, const char* text, bool count) {
  auto* l = new QLabel(Q(text), parent);
  if (count) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, corvell::ColorToQColor(39423));
    l->setPalette(p);
  }
  bar->addWidget(l);
  return l;
}

}  // namespace

// The dialog keeps env by reference, so env must outlive it.
TFrmHdsbfsqr::TFrmHdsbfsqr(IHdsbEnv& env, const TGroups& groups, nlohmann::json& submitted, int sbtype,
                           QWidget* owner)
    : Tfrm_CustomedDlg(owner), env_(env), presenter_(env, groups, submitted, sbtype) {
  setObjectName(QStringLiteral("FrmHdsbfsqr"));
  resize(720, 420);
  setWindowTitle(Q("提交申报确认"));
  lblSysTitle->setText(Q("提交申报确认"));

  auto* content = new QWidget(pnlBackground);
  content->setObjectName(QStringLiteral("pnlContent"));
  if (auto* body = qobject_cast<QVBoxLayout*>(pnlBackground->layout())) {
    // Goes backwards because takeAt shifts the later items down; the removed spacer belongs to the
    // caller and is deleted.
    for (int i = body->count() - 1; i >= 0; --i)
      if (body->itemAt(i)->spacerItem()) delete body->takeAt(i);
    // Goes in just above the bottom panel with stretch 1, taking the spare height. Should
    // pnl_Bottom not be in this layout, indexOf gives -1 and Qt appends the widget at the end.
    body->insertWidget(body->indexOf(pnl_Bottom), content, 1);
  }
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 10, 20, 0);
  layout->setSpacing(10);

  auto* strip = new QWidget(content);
  strip->setObjectName(QStringLiteral("pnlHint"));
  strip->setAutoFillBackground(true);
  QPalette sp = strip->palette();
  sp.setColor(QPalette::Window, corvell::ColorToQColor(14808831));
  strip->setPalette(sp);
  auto* bar = new QHBoxLayout(strip);
  bar->setContentsMargins(6, 6, 6, 6);
  bar->setSpacing(0);
  StripLabel(strip, bar, " 温馨提示：您本次共勾选 ", false);
  lblMxCount = StripLabel(strip, bar, "", true);
  lblMxCount->setObjectName(QStringLiteral("lblMxCount"));
  StripLabel(strip, bar, " 条预处理信息，一共将产生 ", false);
  lblSbjlCount = StripLabel(strip, bar, "", true);
  lblSbjlCount->setObjectName(QStringLiteral("lblSbjlCount"));
  StripLabel(strip, bar, " 笔申报", false);
  bar->addStretch(1);
  layout->addWidget(strip);

  pnlGrid = new QWidget(content);
  pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
  layout->addWidget(pnlGrid, 1);
  FGrid = new QTableWidget(pnlGrid);
  FGrid->setObjectName(QStringLiteral("FGrid"));
  FGrid->setColumnCount(kConfirmColumnCount);
  for (int c = 0; c < kConfirmColumnCount; ++c) {
    auto* h = new QTableWidgetItem(Q(kConfirmColumns[c].title));
    h->setTextAlignment(Qt::AlignCenter);
    h->setBackground(corvell::ColorToQColor(kHeaderColor));
    FGrid->setHorizontalHeaderItem(c, h);
  }
  FGrid->verticalHeader()->hide();
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(FGrid, pnlGrid, 40);
  FGrid->setRowCount(presenter_.GroupCount());
  for (int r = 0; r < presenter_.GroupCount(); ++r)
    for (int c = 0; c < kConfirmColumnCount; ++c) {
      auto* item = new QTableWidgetItem(Q(presenter_.CellText(r, c)));
      item->setTextAlignment(AlignOf(kConfirmColumns[c].align));
      item->setBackground(Qt::white);
      // The table takes ownership of the item, so it is not deleted here.
      FGrid->setItem(r, c, item);
    }
  LoadGridColumnWidths(FGrid, kConfirmWidthSection, Widths());
  // The first number counts items and the second groups, each group being one declaration: 5 items
  // in 2 groups read as 5 ticked and 2 declarations.
  lblMxCount->setText(QString::number(presenter_.ItemCount()));
  lblSbjlCount->setText(QString::number(presenter_.GroupCount()));

  // Qt accepts only one layout per widget, so pnl_Bottom must not already have one.
  auto* buttons = new QHBoxLayout(pnl_Bottom);
  buttons->setContentsMargins(20, 9, 20, 9);
  buttons->setSpacing(12);
  buttons->addStretch(1);
  btnLjtj = new TQMXSpeedButton(pnl_Bottom);
  btnLjtj->setObjectName(QStringLiteral("btnLjtj"));
  btnLjtj->SetCaption("立即提交");
  btnLjtj->setFixedSize(100, 32);
  btnLjtj->OnClick = [this](corvell::TObject*) { btnLjtjClick(); };
  buttons->addWidget(btnLjtj);
  btnCancel = new TQMXSpeedButton(pnl_Bottom);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->SetCaption("取消");
  btnCancel->setFixedSize(100, 32);
  btnCancel->OnClick = [this](corvell::TObject*) { reject(); };
  buttons->addWidget(btnCancel);
}

TFrmHdsbfsqr::~TFrmHdsbfsqr() = default;

// The button is disabled first so that a second click during Submit cannot send the groups again.
// accept() comes last, as it ends the modal loop and lets ShowSubmitConfirm read the count.
void TFrmHdsbfsqr::btnLjtjClick() {
  btnLjtj->setEnabled(false);
  Guard(env_, [this] { presenter_.Submit(); });
  btnLjtj->setEnabled(true);
  accept();
}

// accept(), reject() and closing the window all end up here, so the widths are saved in one place
// whichever way the dialog is left, and while the grid still exists.
void TFrmHdsbfsqr::done(int result) {
  Guard(env_, [this] { SaveGridColumnWidths(FGrid, kConfirmWidthSection, Widths()); });
  Tfrm_CustomedDlg::done(result);
}

int ShowSubmitConfirm(const TGroups& groups, nlohmann::json& submitted, int sbtype, IHdsbEnv* env, QWidget* parent) {
  // Declared before the form so that it is destroyed after it, since the form holds a reference to
  // it when env is null. It is constructed even if an env is given.
  THdsbServicesEnv own(parent);
  TFrmHdsbfsqr form(env ? *env : own, groups, submitted, sbtype, parent);
  form.exec();
  // Read after exec() but before the form goes out of scope, because the count lives in its
  // presenter.
  return form.Count();
}

}  // namespace dunmere::hdsb
