/*
 * Shows the paged list of wage declarations with its toolbar, query panel and in-cell editing.
 * TJfgzsbPresenter holds the rows and decides on states and menus; the form sends it user actions,
 * wrapped in its Guard, and hears back through TViewLink, whose calls reload the model or refresh
 * the controls. The model, header and delegate serve the tree and have no row data of their own.
 * Actions that work on the rows first end open edits, so that typed values reach the presenter. On
 * first show the form posts a message to start loading instead of loading at once.
 */
#include "views/jfgzsb/ViewJfgzsb.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/PlaceholderUtil.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "forms/ViewUtils.h"
#include "controls/popmenu/PopMenuControl.h"
#include "controls/unicode/VirtualTreeUtil.h"
#include "views/ViewForms.h"
#include "views/jfgzsb/JfgzsbDialogs.h"
#include "views/jfgzsb/JfgzsbEnv.h"
#include "win/window.h"

using namespace dunmere;
using namespace dunmere::jfgzsb;

namespace {

constexpr int kHeaderHeight = 44;
// Expanded, the panel has room for the query row and both hints, the last of which ends at 106 +
// 16 = 122. Collapsed, it ends at 56, just above the query row placed at 58.
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 56;
constexpr corvell::TColor kFrameColor = 13420228;

// The length is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

// ---- Model, header, delegate, small widgets ----

TJfgzsbModel::TJfgzsbModel(TJfgzsbPresenter& presenter, QObject* parent)
    : QAbstractTableModel(parent), presenter_(presenter) {}

int TJfgzsbModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : presenter_.RowCount(); }
int TJfgzsbModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

// Column 0 carries only the check state, the others only text; the tooltip repeats the cell text
// so that a cut-off value can be read in full.
QVariant TJfgzsbModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      if (index.column() == 0) return {};
      return Q(presenter_.CellText(index.row(), index.column()));
    }
    case Qt::CheckStateRole:
      if (index.column() == 0) return presenter_.Checked(index.row()) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      return static_cast<int>((kColumns[index.column()].rightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignVCenter);
    default:
      return {};
  }
}

// The change runs in the presenter's Guard. dataChanged goes out whatever came of it, so the cell
// is redrawn from the mark the presenter really holds.
bool TJfgzsbModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  presenter_.Guard([&] {
    presenter_.SetChecked(index.row(), static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked);
  });
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

QVariant TJfgzsbModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kColumns[section].header);
  return {};
}

Qt::ItemFlags TJfgzsbModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

void TJfgzsbModel::Reload() {
  beginResetModel();
  endResetModel();
}

// Repaints the check column alone. Unlike Reload this keeps the current cell and the selection,
// which suits a change of marks. With no rows there is no valid range to announce.
void TJfgzsbModel::ChecksChanged() {
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

TJfgzsbHeader::TJfgzsbHeader(QWidget* parent, int height) : QHeaderView(Qt::Horizontal, parent) {
  setFixedHeight(height);
  setSectionsClickable(true);
  // The last column is not stretched to fill the tree, so it keeps the width it was given.
  setStretchLastSection(false);
}

void TJfgzsbHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  DrawTreeHeader(this, painter, logicalIndex, rect);
}

// Draws a frame around the wage and month cells to show that they can be edited, except in the
// current row. Without a current cell the row is -1, which matches no row, so all of them get
// frames.
void TJfgzsbDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  int focused = tree_->currentIndex().isValid() ? tree_->currentIndex().row() : -1;
  if ((index.column() == wageColumn_ || index.column() == monthColumn_) && index.row() != focused)
    DrawRoundRectGP(*painter, kFrameColor, option.rect.adjusted(2, 2, -2, -2), 3, 3);
}

QSize TJfgzsbDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // Only the height is fixed; the width stays what the base class worked out. This is what makes
  // uniform row heights valid for the trees using this delegate.
  s.setHeight(rowHeight_);
  return s;
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // Counts as a click only if the left button is released inside the label, so dragging off it
  // cancels.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick();
}

void TTopPanel::paintEvent(QPaintEvent*) {
  QPainter g(this);
  if (OnPaint) OnPaint(g);
}

// ---- File choices and dialogs ----

std::optional<std::string> TJfgzsbFilePrompts::ChooseSaveFile(std::string_view filter, std::string_view defaultName) {
  // Qt is told not to ask before an existing file is chosen. Cancelling gives an empty name, which
  // is returned as nullopt; the open dialog below does the same.
  const QString file = QFileDialog::getSaveFileName(parent_, QString(), Q(defaultName), Q(filter), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

std::optional<std::string> TJfgzsbFilePrompts::ChooseOpenFile(std::string_view filter) {
  const QString file = QFileDialog::getOpenFileName(parent_, QString(), QString(), Q(filter));
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

bool TJfgzsbDialogs::AddSingle(int sbtype, int sbly) { return ShowAddSingle(sbtype, sbly); }
bool TJfgzsbDialogs::BatchUpdate(int sbtype, int sbly, declservice::TOwningList<declservice::TJfgzsbEntity>& rows) {
  return ShowBatchUpdate(sbtype, sbly, rows);
}
// The full name is needed: plain SelectDwbh would find this method first and call itself without
// end.
bool TJfgzsbDialogs::SelectDwbh(std::string& dwbh) { return dunmere::jfgzsb::SelectDwbh(dwbh); }

// ---- What the presenter tells the form ----

class TfrmJfgzsb::TViewLink : public IJfgzsbView {
 public:
  // Being nested in the form, the link may use its private members. It refers to the form and must
  // not outlive it.
  explicit TViewLink(TfrmJfgzsb& form) : f_(form) {}
  void ModeChanged() override { f_.ModeChanged(); }
  void RowsChanged() override {
    // The presenter is created before Build makes the model, so a notice arriving in between finds
    // it null and is ignored.
    if (f_.model) f_.model->Reload();
  }
  void StatesChanged() override { f_.ApplyStates(); }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  TConditions Conditions() override {
    TConditions c;
    // Before the query fields exist the default conditions are returned.
    if (!f_.edtXm) return c;
    c.xm = f_.edtXm->Text();
    c.zjlxIndex = f_.cbbZjlx->currentIndex();
    c.zjhm = f_.edtZjhm->Text();
    return c;
  }
  void DisableOtherWindows() override { f_.DisableOtherWindows(); }
  void EnableOtherWindows() override { f_.EnableOtherWindows(); }
  void SetConditions(const TConditions& c) override {
    if (!f_.edtXm) return;
    f_.edtXm->SetText(c.xm);
    // An index past the end of the list is skipped and leaves the present choice. The list is
    // refilled in ModeChanged, so it can differ from the one the index was taken from.
    if (c.zjlxIndex < f_.cbbZjlx->count()) f_.cbbZjlx->setCurrentIndex(c.zjlxIndex);
    ShowConditionText(f_.edtZjhm, c.zjhm, kZjhmPlaceholder);
  }

 private:
  TfrmJfgzsb& f_;
};

// ---- The form ----

TfrmJfgzsb::TfrmJfgzsb(QWidget* owner, std::string params)
    : TfrmJfgzsb(owner, params, std::make_unique<TJfgzsbServicesEnv>(params)) {}

// Takes ownership of the three helpers. Prompts and dialogs may be null and are then replaced by
// the real ones; the environment is used as given and must not be null.
TfrmJfgzsb::TfrmJfgzsb(QWidget* owner, std::string params, std::unique_ptr<IJfgzsbEnv> env,
                       std::unique_ptr<IViewPrompts> prompts, std::unique_ptr<IJfgzsbDialogs> dialogs)
    : Tfrm_PageViewBase(owner, std::move(params)),
      env_(std::move(env)),
      prompts_(std::move(prompts)),
      dialogs_(std::move(dialogs)) {
  if (!prompts_) prompts_ = std::make_unique<TJfgzsbFilePrompts>(this);
  if (!dialogs_) dialogs_ = std::make_unique<TJfgzsbDialogs>();
  setWindowTitle(Q(kCaption));
  link_ = std::make_unique<TViewLink>(*this);
  // The order is fixed: the presenter needs the link, Build hands the presenter to the model, and
  // Create runs last because its notices reach controls that Build makes.
  presenter_ = std::make_unique<TJfgzsbPresenter>(*env_, *link_, *this);
  Build();
  // Creation failures reach whoever creates the view.
  presenter_->Create();
  // Asked only after Create has run, since until then the presenter has not been set up.
  lblSbly->setVisible(presenter_->SwitchVisible());
  imgSbly->setVisible(presenter_->SwitchVisible());
  lblHint1->setText(Q(presenter_->Hint1(false)));
}

TfrmJfgzsb::~TfrmJfgzsb() {
  if (!vtMain) return;
  // The widths are read from the tree, so they have to be stored before it is deleted.
  SaveTreeColumnWidths(vtMain, kWidthSection);
  // The tree and its editors read the presenter's rows: they go before it does.
  delete vtMain;
  vtMain = nullptr;
  // These four were children of the tree, its header or its viewport and were destroyed with it.
  model = nullptr;
  edtXjfgz = nullptr;
  dtSxny = nullptr;
  chkAll = nullptr;
}

void TfrmJfgzsb::Build() {
  pnlTop = new TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  // pnlTopPaint fills the whole background itself, so Qt need not do it first.
  pnlTop->setAutoFillBackground(false);
  pnlTop->OnPaint = [this](QPainter& g) { pnlTopPaint(g); };

  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  auto pop = [this](const char* name, const char* caption) {
    auto* p = new TPopControl(pnlTop);
    p->setObjectName(name);
    p->SetText(caption);
    return p;
  };
  btnSubmit = button("btnSubmit", "提交申报");
  // One action, two controls: ModeChanged shows either this menu or the plain button of the same
  // caption, and LayoutTop gives the slot to the one in use.
  ppExportCbzg = pop("ppExportCbzg", "下载参保职工");
  btnExportCbzg = button("btnExportCbzg", "下载参保职工");
  ppAdd = pop("ppAdd", "添加");
  ppExport = pop("ppExport", "导出");
  btnDelete = button("btnDelete", "删除");
  btnBatchUpdate = button("btnBatchUpdate", "批量修改");
  btnSubmit->OnClick = [this](corvell::TObject*) { presenter_->Guard([this] { btnSubmitClick(); }); };
  btnDelete->OnClick = [this](corvell::TObject*) { presenter_->Guard([this] { btnDeleteClick(); }); };
  btnBatchUpdate->OnClick = [this](corvell::TObject*) { presenter_->Guard([this] { btnBatchUpdateClick(); }); };
  btnExportCbzg->OnClick = [this](corvell::TObject*) { presenter_->Guard([this] { btnExportCbzgClick(); }); };
  // A missing item gives an empty key. The key is copied out before the guarded call, so the
  // handler does not depend on the menu item, which ModeChanged may replace.
  auto keyOf = [](PPopRec item) { return item ? item->Key : std::string(); };
  ppAdd->OnPopSelect = [this, keyOf](corvell::TObject*, PPopRec item) {
    const std::string key = keyOf(item);
    presenter_->Guard([&] { ppAddPopSelect(key); });
  };
  ppExport->OnPopSelect = [this, keyOf](corvell::TObject*, PPopRec item) {
    const std::string key = keyOf(item);
    presenter_->Guard([&] { ppExportPopSelect(key); });
  };
  ppExportCbzg->OnPopSelect = [this, keyOf](corvell::TObject*, PPopRec item) {
    const std::string key = keyOf(item);
    presenter_->Guard([&] { ppExportCbzgPopSelect(key); });
  };
  shpLine = new QFrame(pnlTop);
  shpLine->setObjectName("shpLine");
  shpLine->setFrameShape(QFrame::VLine);
  lblExpand = new TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { presenter_->Guard([this] { lblExpandClick(); }); };
  lblSbly = new TClickLabel(pnlTop);
  lblSbly->setObjectName("lblSbly");
  lblSbly->OnClick = [this] { presenter_->Guard([this] { lblSblyClick(); }); };
  imgSbly = new TClickLabel(pnlTop);
  imgSbly->setObjectName("imgSbly");
  // The icon gets a copy of the label's handler, so this line has to come after the label's is
  // set.
  imgSbly->OnClick = lblSbly->OnClick;

  lblXm = new QLabel(Q("姓名："), pnlTop);
  edtXm = new TQMXUnicodeEdit(pnlTop);
  edtXm->setObjectName("edtXm");
  lblZjlx = new QLabel(Q("证件类型："), pnlTop);
  cbbZjlx = NewNamedComboBox(pnlTop, "cbbZjlx");
  lblZjhm = new QLabel(Q("证件号码："), pnlTop);
  edtZjhm = new TQMXEdit(pnlTop);
  edtZjhm->setObjectName("edtZjhm");
  edtZjhm->SetText(kZjhmPlaceholder);
  edtZjhm->OnEnter = [this](corvell::TObject*) { TogglePlaceholder(edtZjhm, kZjhmPlaceholder); };
  // The same toggle runs on entering and on leaving the field, which is why one handler does for
  // both.
  edtZjhm->OnExit = edtZjhm->OnEnter;
  btnSearch = button("btnSearch", "查询");
  btnReset = button("btnReset", "重置");
  btnSearch->OnClick = [this](corvell::TObject*) { presenter_->Guard([this] { btnSearchClick(); }); };
  btnReset->OnClick = [this](corvell::TObject*) { presenter_->Guard([this] { btnResetClick(); }); };

  lblHint1 = new QLabel(Q(kHint1Default), pnlTop);
  lblHint1->setObjectName("lblHint1");
  lblHint2 = new QLabel(Q(kHint2), pnlTop);
  lblHint2->setObjectName("lblHint2");

  vtMain = new QTreeView(this);
  vtMain->setObjectName("vtMain");
  vtMain->setRootIsDecorated(false);
  vtMain->setItemsExpandable(false);
  vtMain->setUniformRowHeights(true);
  // Qt opens no editors of its own; a click goes to vtMainColumnClick, which places the shared
  // editors over the cell.
  vtMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vtMain->setMouseTracking(true);
  vtMain->setHeader(new TJfgzsbHeader(vtMain));
  vtMain->setItemDelegate(new TJfgzsbDelegate(vtMain, vtMain));
  model = new TJfgzsbModel(*presenter_, vtMain);
  vtMain->setModel(model);
  for (int c = 0; c < kColumnCount; ++c) vtMain->header()->resizeSection(c, kColumns[c].width);
  // The check-all box is placed at a fixed spot in the header, so the column under it must not
  // change its width.
  vtMain->header()->setSectionResizeMode(0, QHeaderView::Fixed);
  connect(vtMain, &QTreeView::clicked, this, [this](const QModelIndex& i) {
    presenter_->Guard([&] { vtMainColumnClick(i); });
  });
  connect(vtMain->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int) { presenter_->Guard([this] { vtMainScroll(); }); });
  connect(vtMain->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int) { presenter_->Guard([this] { vtMainScroll(); }); });
  vtMain->installEventFilter(this);

  chkAll = new TQMXCheckBox(vtMain->header());
  chkAll->setObjectName("chkAll");
  // Centred in the header: (44 - 16) / 2 leaves 14 pixels above and below the 16 pixel box.
  chkAll->setGeometry(8, (kHeaderHeight - 16) / 2, 16, 16);
  chkAll->OnClick = [this](corvell::TObject*) { presenter_->Guard([this] { chkAllClick(); }); };

  edtXjfgz = new TQMXEdit(vtMain->viewport());
  edtXjfgz->setObjectName("edtXjfgz");
  edtXjfgz->hide();
  edtXjfgz->OnExit = [this](corvell::TObject*) { presenter_->Guard([this] { edtXjfgzExit(); }); };
  // The key filter runs outside Guard; it deals with the edit and the key alone and does not
  // involve the presenter.
  edtXjfgz->OnKeyPress = [this](corvell::TObject*, char16_t& key) { edtXjfgzKeyPress(key); };

  dtSxny = new TgsTesselDateEdit(vtMain->viewport());
  dtSxny->setObjectName("dtSxny");
  dtSxny->SetCalendarMode(cmMonths);
  dtSxny->SetDateFmt("yyyy-mm");
  dtSxny->SetDisplayText("请选择日期");
  dtSxny->hide();
  SetDateEditFont(dtSxny, "微软雅黑", 11, 16024898);
  if (dtSxny->EditControl()) dtSxny->EditControl()->setEnabled(false);
  dtSxny->OnSelectDate = [this](corvell::TObject*, win::TDateTime date, bool& canSelect) {
    canSelect = true;
    presenter_->Guard([&] { dtSxnySelectDate(date); });
  };
  // Both commit hooks go straight to the presenter and do not reset the model. In this form the
  // rows are reloaded when the presenter reports RowsChanged through the link.
  editors_ = std::make_unique<TInCellEditors>(
      vtMain, edtXjfgz, dtSxny, kColWage, kColMonth,
      TInCellEditors::THooks{[this](int row) { return presenter_->WageEditText(row); },
                             [this](int row) { return presenter_->MonthEditDate(row); },
                             [this](int row, const std::string& text) { presenter_->CommitWage(row, text); },
                             [this](int row, win::TDateTime date) { presenter_->CommitMonth(row, date); }});
  LayoutTop();
}

// Places everything by hand and can be repeated at will. It must run again after a change of size,
// of expanded_, of area32_ or of which buttons are shown, since positions depend on all of these.
void TfrmJfgzsb::LayoutTop() {
  if (!pnlTop) return;
  const int w = width();
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlTop->setGeometry(0, 0, w, h);
  int x = 10;
  // Puts a control at x and moves x on by its width plus 10; a hidden one takes no space. With all
  // shown, the submit button covers 10 to 100 and the next starts at 110. isHidden is used because
  // isVisible would be false for all of them until the form itself is on screen.
  auto place = [&](QWidget* c, int width) {
    if (!c->isHidden() || c == btnDelete) {
      c->setGeometry(x, 12, width, 30);
      x += width + 10;
    }
  };
  place(btnSubmit, 90);
  place(presenter_ && presenter_->ExportCbzgIsMenu() ? static_cast<QWidget*>(ppExportCbzg) : btnExportCbzg, 110);
  place(ppAdd, 80);
  place(ppExport, 80);
  // With the four controls before it shown, this is 10 + 100 + 120 + 90 + 90 = 410.
  const int deleteLeft = x;
  // In this area there is no delete button and batch update takes its place. From 410 it then ends
  // at 500; otherwise delete starts at 410, batch update at 490, and the row ends at 580.
  if (area32_) {
    btnBatchUpdate->setGeometry(deleteLeft, 12, 90, 30);
    x = deleteLeft + 90;
  } else {
    btnDelete->setGeometry(deleteLeft, 12, 70, 30);
    btnBatchUpdate->setGeometry(deleteLeft + 80, 12, 90, 30);
    x = deleteLeft + 170;
  }
  shpLine->setGeometry(x + 12, 17, 1, 20);
  lblExpand->setGeometry(x + 12 + 32, 12, 100, 30);
  lblSbly->setGeometry(w - 190, 12, 160, 30);
  imgSbly->setGeometry(w - 26, 19, 16, 16);
  const bool q = expanded_;
  // The element type is spelled out because the controls have different classes and no common type
  // could be deduced.
  for (QWidget* c : std::initializer_list<QWidget*>{lblXm, edtXm, lblZjlx, cbbZjlx, lblZjhm, edtZjhm, btnSearch,
                                                    btnReset, lblHint1, lblHint2})
    c->setVisible(q);
  lblXm->setGeometry(10, 58, 50, 28);
  edtXm->setGeometry(60, 58, 140, 28);
  lblZjlx->setGeometry(215, 58, 75, 28);
  cbbZjlx->setGeometry(290, 58, 150, 28);
  lblZjhm->setGeometry(455, 58, 75, 28);
  edtZjhm->setGeometry(530, 58, 180, 28);
  btnSearch->setGeometry(725, 58, 60, 28);
  btnReset->setGeometry(795, 58, 60, 28);
  lblHint1->setGeometry(10, 90, std::max(0, w - 20), 16);
  lblHint2->setGeometry(10, 106, std::max(0, w - 20), 16);
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  // The tree gets what the top panel and the page bar leave over. With a height of 600, the panel
  // expanded and a bar of 40 that is 600 - 126 - 40 = 434; a form too small for both gives 0, not
  // a negative height.
  vtMain->setGeometry(0, h, w, std::max(0, height() - h - bar));
}

void TfrmJfgzsb::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

void TfrmJfgzsb::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  // Runs FormShow once, however often the view is hidden and shown. The flag is set first, so a
  // failure in FormShow does not lead to a second run either.
  if (shown_) return;
  shown_ = true;
  presenter_->Guard([this] { FormShow(); });
}

void TfrmJfgzsb::FormShow() {
  LoadTreeColumnWidths(vtMain, kWidthSection);
  // Posted and not sent, so this call returns at once and loading waits until the message loop
  // gets to it.
  win::PostMessage(Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0);
  if (env_->AreaCode() == kArea32) {
    // The flag and the hidden button have to be in place before LayoutTop, which reads the flag to
    // close the gap.
    area32_ = true;
    btnDelete->hide();
    lblHint1->setText(Q(presenter_->Hint1(true)));
    LayoutTop();
  }
}

void TfrmJfgzsb::ViewLoadData() {
  presenter_->Guard([this] { presenter_->Load(); });
}

bool TfrmJfgzsb::SetCurrentPage(int page) {
  // The base class changes the page first, since LoadPage is called without a page number. The
  // open editor is discarded because its row is about to be replaced.
  Tfrm_PageViewBase::SetCurrentPage(page);
  presenter_->Guard([this] {
    editors_->Discard();
    presenter_->LoadPage();
  });
  return true;
}

bool TfrmJfgzsb::ApplyPageSize(std::string_view text) {
  bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // An unchanged or refused size does not cost a reload.
  if (changed) presenter_->Guard([this] { presenter_->FullReload(); });
  return changed;
}

// Rebuilds whatever depends on the mode: menus, document types, visible columns and captions. The
// lists are emptied first, so repeated calls do not pile up entries.
void TfrmJfgzsb::ModeChanged() {
  ppAdd->ClearItems();
  for (const TMenuItem& m : presenter_->AddMenu()) ppAdd->AddItem(std::make_unique<TPopRec>(TPopRec{m.caption, m.key}));
  cbbZjlx->clear();
  // Codes and names are parallel lists: the code at position i belongs to the name at position i.
  // Both are cleared and filled together to keep them in step.
  cbbZjlx->RelateItems().Clear();
  for (const std::string& n : presenter_->ZjlxNames()) cbbZjlx->addItem(Q(n));
  for (const std::string& c : presenter_->ZjlxCodes()) cbbZjlx->RelateItems().Add(c);
  cbbZjlx->setCurrentIndex(0);
  for (int c = 0; c < kColumnCount; ++c) vtMain->setColumnHidden(c, !presenter_->ColumnVisible(c));
  lblSbly->setText(Q(presenter_->SblyCaption()));
  ppExportCbzg->ClearItems();
  for (const TMenuItem& m : presenter_->ExportCbzgMenu())
    ppExportCbzg->AddItem(std::make_unique<TPopRec>(TPopRec{m.caption, m.key}));
  // A set custom click never opens the list: only while there are no items.
  if (presenter_->ExportCbzgMenu().empty())
    ppExportCbzg->OnCustomClick = [this](corvell::TObject*) {
      presenter_->Guard([this] { ppExportCbzgCustomClick(); });
    };
  else
    ppExportCbzg->OnCustomClick = nullptr;
  ppExportCbzg->setVisible(presenter_->ExportCbzgIsMenu());
  btnExportCbzg->setVisible(!presenter_->ExportCbzgIsMenu());
  ppExport->ClearItems();
  for (const TMenuItem& m : presenter_->ExportMenu())
    ppExport->AddItem(std::make_unique<TPopRec>(TPopRec{m.caption, m.key}));
  // Comes last, because the layout skips hidden controls and visibility has just changed.
  LayoutTop();
}

void TfrmJfgzsb::ApplyStates() {
  // The presenter may report states before Build has made the buttons.
  if (!btnDelete) return;
  TButtonStates s = presenter_->States();
  btnDelete->setEnabled(s.deleteEnabled);
  // Batch update follows the same flag as delete.
  btnBatchUpdate->setEnabled(s.deleteEnabled);
  btnSubmit->setEnabled(s.submitEnabled);
  chkAll->setEnabled(s.chkAllEnabled);
  // The handler is set aside while the box is set, so that showing the derived state cannot run
  // chkAllClick and change every row's mark.
  auto handler = std::move(chkAll->OnClick);
  chkAll->OnClick = nullptr;
  chkAll->SetChecked(s.chkAllChecked);
  chkAll->OnClick = std::move(handler);
  if (model) model->ChecksChanged();
}

void TfrmJfgzsb::btnSearchClick() { presenter_->Search(); }
void TfrmJfgzsb::btnResetClick() { presenter_->Reset(); }
void TfrmJfgzsb::chkAllClick() { presenter_->CheckAll(chkAll->Checked()); }
void TfrmJfgzsb::lblSblyClick() {
  // Open edits belong to rows of the mode being left, so they are finished before the presenter
  // switches.
  CommitWageEdit();
  HideMonthPicker();
  presenter_->SwitchMode();
}

void TfrmJfgzsb::lblExpandClick() {
  expanded_ = !expanded_;
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  LayoutTop();
  // The tab drawn around lblExpand and the frame depend on the expanded state, so the panel is
  // painted anew.
  pnlTop->update();
}

void TfrmJfgzsb::pnlTopPaint(QPainter& g) {
  g.fillRect(pnlTop->rect(), Qt::white);
  // Taken from the label's current geometry, so the tab follows it wherever LayoutTop puts it.
  const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
  // The frame starts at 52 and stops 4 pixels above the panel's lower edge: expanded it is 126 -
  // 56 = 70 high, collapsed 0.
  const QRect panel(6, 52, std::max(0, pnlTop->width() - 12), std::max(0, pnlTop->height() - 56));
  DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
}

void TfrmJfgzsb::HideMonthPicker() { editors_->HideMonthPicker(); }
void TfrmJfgzsb::CommitWageEdit() { editors_->CommitWage(); }
// Which cells open an editor is decided in TInCellEditors, which was told the wage and month
// columns.
void TfrmJfgzsb::vtMainColumnClick(const QModelIndex& index) { editors_->Open(index); }

void TfrmJfgzsb::vtMainScroll() { CommitWageEdit(); }
void TfrmJfgzsb::vtMainResize() { CommitWageEdit(); }
void TfrmJfgzsb::edtXjfgzExit() { CommitWageEdit(); }
void TfrmJfgzsb::edtXjfgzKeyPress(char16_t& key) { NumericKeyFilter(edtXjfgz, key, 12, false, 2); }

void TfrmJfgzsb::dtSxnySelectDate(win::TDateTime date) { editors_->MonthPicked(date); }

bool TfrmJfgzsb::eventFilter(QObject* watched, QEvent* event) {
  // Only watches the tree's resizing; the base class still gets the event and decides whether it
  // is consumed.
  if (watched == vtMain && event->type() == QEvent::Resize) presenter_->Guard([this] { vtMainResize(); });
  return Tfrm_PageViewBase::eventFilter(watched, event);
}

// ---- Actions ----

void TfrmJfgzsb::EndEdits() {
  // Ends both kinds of edit: the wage text is committed and the month picker just hidden, its
  // value having been committed when picked.
  CommitWageEdit();
  HideMonthPicker();
}

// Disables only windows that are visible and enabled at this moment and remembers them. One that
// was already disabled is not on the list, so EnableOtherWindows will not enable it by mistake.
void TfrmJfgzsb::DisableOtherWindows() {
  QWidget* own = window();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != own && w->isVisible() && w->isEnabled()) {
      w->setEnabled(false);
      disabled_.emplace_back(w);
    }
}

void TfrmJfgzsb::EnableOtherWindows() {
  for (const QPointer<QWidget>& w : disabled_)
    if (w) w->setEnabled(true);
  // Emptied so that a second call does nothing and the next round starts afresh.
  disabled_.clear();
}

void TfrmJfgzsb::btnSubmitClick() {
  // A wage still being typed has to reach its row before the presenter submits. The other row
  // actions below begin the same way for this reason.
  EndEdits();
  presenter_->Submit();
}

void TfrmJfgzsb::btnDeleteClick() {
  EndEdits();
  presenter_->Delete();
}

void TfrmJfgzsb::btnBatchUpdateClick() {
  EndEdits();
  // The presenter opens the dialog through the interface, so it does not depend on the form's
  // widgets.
  presenter_->BatchUpdate(*dialogs_);
}

void TfrmJfgzsb::ppAddPopSelect(const std::string& key) {
  EndEdits();
  presenter_->AddMenuSelect(key, *prompts_, *dialogs_);
}

void TfrmJfgzsb::ppExportPopSelect(const std::string& key) {
  EndEdits();
  presenter_->Export(key, *prompts_);
}

void TfrmJfgzsb::ppExportCbzgPopSelect(const std::string& key) { presenter_->ExportCbzg(key, *prompts_); }
// An empty key means that no menu entry was chosen; the plain button below passes it too.
void TfrmJfgzsb::ppExportCbzgCustomClick() { presenter_->ExportCbzg("", *prompts_); }
void TfrmJfgzsb::btnExportCbzgClick() { presenter_->ExportCbzg("", *prompts_); }
