/*
 * Shows the per-employee results of one declaration record: a summary strip, a collapsible
 * condition panel and a paged list whose rows belong to the presenter. Searches, resets, page
 * changes and the export go to TJfgzsbjlmxPresenter; it answers through the nested TViewLink,
 * which resets the model or rewrites the summary labels. The constructor builds the controls, lets
 * the presenter read its parameters in Create and then fills in what depends on them, namely the
 * office name, the document types and the visible columns. The first show posts the message for
 * the initial load.
 */
#include "views/jfgzsbjl/ViewJfgzsbjlmx.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/PlaceholderUtil.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/JfgzsbjlEnv.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"
#include "win/window.h"

using namespace dunmere;
using namespace dunmere::jfgzsbjl;

namespace {

// The expanded and collapsed heights apply to the condition panel alone; the strip of kHintHeight
// lies above it and keeps its height.
constexpr int kExpandedHeight = 111;
constexpr int kCollapsedHeight = 56;
constexpr int kHintHeight = 32;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

// ---- Model, prompts ----

TJfgzsbjlmxModel::TJfgzsbjlmxModel(TJfgzsbjlmxPresenter& presenter, QObject* parent)
    : QAbstractTableModel(parent), presenter_(presenter) {}

// The table is flat: a valid parent is a row, and rows have no children.
int TJfgzsbjlmxModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : presenter_.RowCount();
}
int TJfgzsbjlmxModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kResultColumnCount;
}

// Each request is answered from the presenter's current rows. Which cells take the link colour
// depends on the row here, so the presenter decides it and not the column number alone.
QVariant TJfgzsbjlmxModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole: return Q(presenter_.CellText(index.row(), index.column()));
    case Qt::ToolTipRole: return Q(presenter_.CellHint(index.row(), index.column()));
    case Qt::ForegroundRole:
      if (presenter_.Highlighted(index.row(), index.column())) return corvell::ColorToQColor(kLinkColor);
      return {};
    case Qt::TextAlignmentRole:
      return static_cast<int>((kResultColumns[index.column()].rightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignVCenter);
    default: return {};
  }
}

QVariant TJfgzsbjlmxModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kResultColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kResultColumns[section].header);
  return {};
}

// The presenter has swapped its rows before this call; the empty reset makes the tree forget its
// old indexes and read everything again.
void TJfgzsbjlmxModel::Reload() {
  beginResetModel();
  endResetModel();
}

// Returns nullopt when the user cancels. The dialog does not ask before an existing file is
// chosen, so the caller has to deal with that case.
std::optional<std::string> TDialogPrompts::ChooseSaveFile(std::string_view filter, std::string_view defaultName) {
  const QString file = QFileDialog::getSaveFileName(parent_, QString(), Q(defaultName), Q(filter), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

std::optional<std::string> TDialogPrompts::ChooseOpenFile(std::string_view filter) {
  const QString file = QFileDialog::getOpenFileName(parent_, QString(), QString(), Q(filter));
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

// ---- What the presenter tells the form ----

class TfrmJfgzsbjlmx::TViewLink : public IJfgzsbjlmxView {
 public:
  explicit TViewLink(TfrmJfgzsbjlmx& form) : f_(form) {}
  void RowsChanged() override {
    if (f_.model) f_.model->Reload();
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  void SummaryChanged() override { f_.ShowSummary(); }
  // The number is passed on as it stands in the edit, so it can be the placeholder text; telling
  // that from a real entry is left to the presenter.
  TResultConditions Conditions() override {
    TResultConditions c;
    if (!f_.cbbZt) return c;
    c.ztIndex = f_.cbbZt->currentIndex();
    c.xm = f_.edtXm->Text();
    c.zjlxIndex = f_.cbbZjlx->currentIndex();
    c.zjhm = f_.edtZjhm->Text();
    return c;
  }
  // During Create the document type combo is still empty, so its index is skipped (0 < 0 is
  // false); the constructor selects item 0 itself once the list is filled.
  void SetConditions(const TResultConditions& c) override {
    if (!f_.cbbZt) return;
    if (c.ztIndex < f_.cbbZt->count()) f_.cbbZt->setCurrentIndex(c.ztIndex);
    f_.edtXm->SetText(c.xm);
    if (c.zjlxIndex < f_.cbbZjlx->count()) f_.cbbZjlx->setCurrentIndex(c.zjlxIndex);
    ShowConditionText(f_.edtZjhm, c.zjhm, kZjhmPlaceholder);
  }

 private:
  TfrmJfgzsbjlmx& f_;
};

// ---- The form ----

TfrmJfgzsbjlmx::TfrmJfgzsbjlmx(QWidget* owner, std::string params)
    : TfrmJfgzsbjlmx(owner, params, std::make_unique<TJfgzsbjlServicesEnv>(params)) {}

TfrmJfgzsbjlmx::TfrmJfgzsbjlmx(QWidget* owner, std::string params, std::unique_ptr<IJfgzsbjlEnv> env,
                               std::unique_ptr<IViewPrompts> prompts)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)), prompts_(std::move(prompts)) {
  // Without prompts from the caller, as with the two-argument constructor, the file dialogs of Qt
  // are used with this form as their parent.
  if (!prompts_) prompts_ = std::make_unique<TDialogPrompts>(this);
  setWindowTitle(Q(kResultsCaption));
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TJfgzsbjlmxPresenter>(*env_, *link_, *this);
  Build();
  // The condition controls exist before the presenter sets them; creation failures reach
  // whoever creates the view.
  presenter_->Create();
  lblswjg->setText(Q(presenter_->SwjgName()));
  // The document types are known after Create, so the combo is filled here and not in Build. Names
  // and codes go in by the same order, which lets one index address both.
  cbbZjlx->clear();
  cbbZjlx->RelateItems().Clear();
  for (const std::string& n : presenter_->ZjlxNames()) cbbZjlx->addItem(Q(n));
  for (const std::string& c : presenter_->ZjlxCodes()) cbbZjlx->RelateItems().Add(c);
  cbbZjlx->setCurrentIndex(0);
  // The visibility is asked for after Create because the presenter has its parameters from then
  // on.
  for (int c = 0; c < kResultColumnCount; ++c) vtMain->setColumnHidden(c, !presenter_->ColumnVisible(c));
  // The counts are still zero here, which hides the three result groups until SummaryChanged
  // brings the real numbers.
  ShowSummary();
}

TfrmJfgzsbjlmx::~TfrmJfgzsbjlmx() {
  // The tree reads the presenter's rows: it goes before the presenter does.
  delete vtMain;
  vtMain = nullptr;
  // The model was made a child of the tree by NewListTree and has been deleted with it; a null
  // pointer keeps RowsChanged from touching it.
  model = nullptr;
}

void TfrmJfgzsbjlmx::Build() {
  // The summary strip.
  pnlHint = new QWidget(this);
  pnlHint->setObjectName("pnlHint");
  auto* strip = new QHBoxLayout(pnlHint);
  strip->setContentsMargins(16, 0, 10, 0);
  strip->setSpacing(0);
  // Appends a label to the strip, so the order of the calls below is the reading order of the
  // sentence. A negative colour keeps the palette's own.
  auto label = [&](const char* name, const char* text, bool bold = false, int color = -1) {
    auto* l = new QLabel(Q(text), pnlHint);
    l->setObjectName(name);
    if (bold) {
      QFont f = l->font();
      f.setBold(true);
      l->setFont(f);
    }
    if (color >= 0) {
      QPalette p = l->palette();
      p.setColor(QPalette::WindowText, corvell::ColorToQColor(color));
      l->setPalette(p);
    }
    strip->addWidget(l);
    return l;
  };
  // The sentence is cut into head, number and tail so that the numbers can have their own font and
  // colour and a whole group can be hidden.
  lblHintHead = label("lblHintHead", "温馨提示：共 ");
  lblTotal = label("lblTotal", "0", true);
  lblHintTail = label("lblHintTail", " 条数据");
  lblSuccessHead = label("lblSuccessHead", "，申报成功 ");
  lblSuccess = label("lblSuccess", "0");
  lblSuccessTail = label("lblSuccessTail", " 条");
  lblPartHead = label("lblPartHead", "，部分成功");
  lblPart = label("lblPart", "0");
  lblPartTail = label("lblPartTail", " 条");
  lblFailHead = label("lblFailHead", "，申报失败 ");
  lblFail = label("lblFail", "0", true, kFailedColor);
  lblFailTail = label("lblFailTail", " 条");
  // The stretch takes the spare width and keeps the labels together at the left, also when groups
  // are hidden.
  strip->addStretch(1);

  pnlTop = new jfgzsb::TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  pnlTop->OnPaint = [this](QPainter& g) { pnlTopPaint(g); };
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  btnExport = button("btnExport", "导出");
  btnExport->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnExportClick(); }); };
  shpLine = new QFrame(pnlTop);
  shpLine->setObjectName("shpLine");
  shpLine->setFrameShape(QFrame::VLine);
  lblExpand = new jfgzsb::TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { Guard(*env_, [this] { lblExpandClick(); }); };
  lblSwjgTitle = new QLabel(Q("主管税务机关："), pnlTop);
  lblswjg = new QLabel(pnlTop);
  lblswjg->setObjectName("lblswjg");

  lblZt = new QLabel(Q("申报状态："), pnlTop);
  cbbZt = NewNamedComboBox(pnlTop, "cbbZt");
  // The related values run parallel to the items; the first one, "-1", stands for no restriction
  // by state.
  for (const TChoice& s : kResultStates) {
    cbbZt->addItem(Q(s.name));
    cbbZt->RelateItems().Add(s.value);
  }
  cbbZt->setCurrentIndex(0);
  lblXm = new QLabel(Q("姓名："), pnlTop);
  edtXm = new TQMXUnicodeEdit(pnlTop);
  edtXm->setObjectName("edtXm");
  lblZjlx = new QLabel(Q("证件类型："), pnlTop);
  cbbZjlx = NewNamedComboBox(pnlTop, "cbbZjlx");
  lblZjhm = new QLabel(Q("证件号码："), pnlTop);
  edtZjhm = new TQMXEdit(pnlTop);
  edtZjhm->setObjectName("edtZjhm");
  // The placeholder is ordinary text in the edit, which is why it has to be handled on entering
  // and leaving and in the conditions.
  edtZjhm->SetText(kZjhmPlaceholder);
  edtZjhm->OnEnter = [this](corvell::TObject*) { edtZjhmEnter(); };
  edtZjhm->OnExit = [this](corvell::TObject*) { edtZjhmExit(); };
  btnSearch = button("btnSearch", "查询");
  btnReset = button("btnReset", "重置");
  btnSearch->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnSearchClick(); }); };
  btnReset->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnResetClick(); }); };

  model = new TJfgzsbjlmxModel(*presenter_, this);
  vtMain = NewListTree(this, model);
  for (int c = 0; c < kResultColumnCount; ++c) vtMain->header()->resizeSection(c, kResultColumns[c].width);
  // Fixed stops the user from dragging the first column's edge; the width set in the loop above
  // stays in force.
  vtMain->header()->setSectionResizeMode(0, QHeaderView::Fixed);
  LayoutTop();
}

// Stacks strip, panel, tree and page bar from top to bottom. It leaves early when a resize arrives
// before Build has made the panel.
void TfrmJfgzsbjlmx::LayoutTop() {
  if (!pnlTop) return;
  const int w = width();
  pnlHint->setGeometry(0, 0, w, kHintHeight);
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlTop->setGeometry(0, kHintHeight, w, h);
  btnExport->setGeometry(10, 12, 70, 30);
  shpLine->setGeometry(92, 17, 1, 20);
  lblExpand->setGeometry(124, 12, 100, 30);
  // Title and office name follow the right edge but stop before they would reach the expand label.
  // At width 1000 they start at 580 and 680; at 600 the lower bounds 240 and 340 apply. The title
  // is 100 wide, so the name follows it directly in both cases.
  lblSwjgTitle->setGeometry(std::max(240, w - 420), 12, 100, 30);
  lblswjg->setGeometry(std::max(340, w - 320), 12, 310, 30);
  for (QWidget* c : std::initializer_list<QWidget*>{lblZt, cbbZt, lblXm, edtXm, lblZjlx, cbbZjlx, lblZjhm, edtZjhm,
                                                    btnSearch, btnReset})
    c->setVisible(expanded_);
  lblZt->setGeometry(16, 66, 75, 28);
  cbbZt->setGeometry(91, 66, 110, 28);
  lblXm->setGeometry(216, 66, 45, 28);
  edtXm->setGeometry(261, 66, 120, 28);
  lblZjlx->setGeometry(396, 66, 75, 28);
  cbbZjlx->setGeometry(471, 66, 150, 28);
  lblZjhm->setGeometry(636, 66, 75, 28);
  edtZjhm->setGeometry(711, 66, 170, 28);
  btnSearch->setGeometry(896, 66, 60, 28);
  btnReset->setGeometry(966, 66, 60, 28);
  const int top = kHintHeight + h;
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  // With height 600, the strip of 32, the expanded panel of 111 and a page bar of 40, the tree
  // gets 417. A form too small for its bars gives 0 and no negative height.
  vtMain->setGeometry(0, top, w, std::max(0, height() - top - bar));
}

// The total is shown even when it is 0, while a group with a count below 1 disappears with its
// head and tail. Counts of 5 in total, 4 succeeded, 0 partly and 1 failed read "温馨提示：共 5 条数据，申报成功
// 4 条，申报失败 1 条".
void TfrmJfgzsbjlmx::ShowSummary() {
  const TSummary& s = presenter_->Summary();
  lblTotal->setText(QString::number(s.total));
  auto group = [](QLabel* head, QLabel* number, QLabel* tail, int n) {
    number->setText(QString::number(n));
    for (QLabel* l : {head, number, tail}) l->setVisible(n >= 1);
  };
  group(lblSuccessHead, lblSuccess, lblSuccessTail, s.succeeded);
  group(lblPartHead, lblPart, lblPartTail, s.partly);
  group(lblFailHead, lblFail, lblFailTail, s.failed);
}

// Joins the labels in the order of the strip, leaving out the hidden groups. isVisibleTo asks
// about visibility relative to the strip, so the text is right even while the form itself is not
// shown.
std::string TfrmJfgzsbjlmx::SummaryText() const {
  std::string text;
  for (QLabel* l : {lblHintHead, lblTotal, lblHintTail, lblSuccessHead, lblSuccess, lblSuccessTail, lblPartHead,
                    lblPart, lblPartTail, lblFailHead, lblFail, lblFailTail})
    if (l->isVisibleTo(pnlHint)) text += l->text().toStdString();
  return text;
}

void TfrmJfgzsbjlmx::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

void TfrmJfgzsbjlmx::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  // Later show events after a hide must not load the data again.
  if (shown_) return;
  shown_ = true;
  // The load is posted and not called, so the show event can finish before the service calls
  // start.
  win::PostMessage(Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0);
}

void TfrmJfgzsbjlmx::ViewLoadData() {
  Guard(*env_, [this] { presenter_->Load(); });
}

bool TfrmJfgzsbjlmx::SetCurrentPage(int page) {
  // The page table has to hold the new page before LoadPage reads it. Errors of the load appear as
  // a message through Guard, and the result stays true.
  Tfrm_PageViewBase::SetCurrentPage(page);
  Guard(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TfrmJfgzsbjlmx::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // Another page size means another number of pages, so the rows are counted anew; an unchanged
  // size costs no service call.
  if (changed) Guard(*env_, [this] { presenter_->FullReload(); });
  return changed;
}

void TfrmJfgzsbjlmx::btnExportClick() { presenter_->Export(*prompts_); }
void TfrmJfgzsbjlmx::btnSearchClick() { presenter_->Search(); }
void TfrmJfgzsbjlmx::btnResetClick() { presenter_->Reset(); }
// Entering and leaving use the same helper and the same text that SetConditions shows, so the
// three must keep to one constant.
void TfrmJfgzsbjlmx::edtZjhmEnter() { TogglePlaceholder(edtZjhm, kZjhmPlaceholder); }
void TfrmJfgzsbjlmx::edtZjhmExit() { TogglePlaceholder(edtZjhm, kZjhmPlaceholder); }

void TfrmJfgzsbjlmx::lblExpandClick() {
  expanded_ = !expanded_;
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  LayoutTop();
  // The frame is drawn according to expanded_, so the panel is repainted after the new layout.
  pnlTop->update();
}

void TfrmJfgzsbjlmx::pnlTopPaint(QPainter& g) {
  g.fillRect(pnlTop->rect(), Qt::white);
  const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
  // The frame leaves 6 at both sides and 4 at the bottom: the expanded height 111 gives 55, the
  // collapsed 56 gives 0.
  const QRect panel(6, 52, std::max(0, pnlTop->width() - 12), std::max(0, pnlTop->height() - 56));
  DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
}
