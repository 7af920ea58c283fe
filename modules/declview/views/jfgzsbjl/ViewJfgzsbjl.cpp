/*
 * Shows the declaration records as a flat list under a collapsible condition panel and leaves the
 * data work to the presenter. Button clicks, row clicks and page changes go to TJfgzsbjlPresenter,
 * which reads and sets the conditions and announces new rows through the nested TViewLink; the
 * model then resets and the tree reads its texts from the presenter again. Construction has to run
 * in the order link, presenter, Build, Create, because each step uses what the one before it made.
 * The initial load is not part of construction: the first show posts a message for it.
 */
#include "views/jfgzsbjl/ViewJfgzsbjl.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/JfgzsbjlEnv.h"
#include "win/values.h"
#include "win/window.h"

using namespace dunmere;
using namespace dunmere::jfgzsbjl;

namespace {

constexpr int kRowHeight = 40;
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 56;

// The length goes along because a string_view need not end in a null character.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The date edit's day as "yyyy-mm-dd"; "" when it holds no valid date.
std::string DayText(TgsTesselDateEdit* edit) {
  if (!edit->IsValidDate()) return "";
  return win::FormatDateTime("yyyy-mm-dd", edit->GetDate());
}

// An empty or unreadable day empties the edit instead of leaving the previous date in it, so a
// reset really clears the condition.
void SetDayText(TgsTesselDateEdit* edit, const std::string& text) {
  win::TDateTime d = 0;
  if (!text.empty() && win::TryStrToDate(text, d))
    edit->SetDate(d);
  else if (edit->EditControl())
    edit->EditControl()->SetText("");
}

}  // namespace

// ---- Model, delegate, tree ----

TJfgzsbjlModel::TJfgzsbjlModel(TJfgzsbjlPresenter& presenter, QObject* parent)
    : QAbstractTableModel(parent), presenter_(presenter) {}

// A row has no children. Without the zero for a valid parent the tree would treat the table's rows
// as nested inside each other.
int TJfgzsbjlModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : presenter_.RowCount(); }
int TJfgzsbjlModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRecordColumnCount; }

// Nothing is cached here: texts and hints are fetched from the presenter at each request, so they
// follow its current rows. The column can index kRecordColumns directly because columnCount is
// that array's size.
QVariant TJfgzsbjlModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole: return Q(presenter_.CellText(index.row(), index.column()));
    case Qt::ToolTipRole: return Q(presenter_.CellHint(index.row(), index.column()));
    case Qt::ForegroundRole:
      if (index.column() == kRecordColOpen) return corvell::ColorToQColor(kLinkColor);
      return {};
    case Qt::TextAlignmentRole:
      // The flags are combined into a plain int, the form in which the view reads this role; left
      // with vertical centring, for example, is 1 | 128 = 129.
      return static_cast<int>((kRecordColumns[index.column()].rightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignVCenter);
    default: return {};
  }
}

QVariant TJfgzsbjlModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kRecordColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kRecordColumns[section].header);
  return {};
}

// The presenter has already replaced its rows when this runs, so the reset has nothing to do in
// between. It makes the tree drop its indexes, the current one included, and FocusedRow then gives
// -1 until a row is chosen again.
void TJfgzsbjlModel::Reload() {
  beginResetModel();
  endResetModel();
}

// The width stays as the base class measures it; the height alone is forced. With uniform row
// heights the tree takes one row's hint for the whole list.
QSize TRowHeightDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(height_);
  return s;
}

// Shared with the form of the per-employee results. The tree becomes the owner of the model passed
// in, so callers must not delete the model themselves.
QTreeView* dunmere::jfgzsbjl::NewListTree(QWidget* parent, QAbstractItemModel* model) {
  auto* tree = new QTreeView(parent);
  tree->setObjectName("vtMain");
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setUniformRowHeights(true);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setMouseTracking(true);
  tree->setHeader(new jfgzsb::TJfgzsbHeader(tree));
  // setItemDelegate takes no ownership; the tree as parent is what frees the delegate.
  tree->setItemDelegate(new TRowHeightDelegate(kRowHeight, tree));
  model->setParent(tree);
  tree->setModel(model);
  return tree;
}

// ---- What the presenter tells the form ----

class TfrmJfgzsbjl::TViewLink : public IJfgzsbjlView {
 public:
  explicit TViewLink(TfrmJfgzsbjl& form) : f_(form) {}
  void RowsChanged() override {
    if (f_.model) f_.model->Reload();
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  TRecordConditions Conditions() override {
    // Before Build has made the controls, the default conditions are returned.
    TRecordConditions c;
    if (!f_.cbbZt) return c;
    c.ztIndex = f_.cbbZt->currentIndex();
    // The index is -1 when no item is selected, and the value then stays empty. Otherwise the
    // related value at the same position is taken: index 2 gives "4".
    if (c.ztIndex >= 0 && c.ztIndex < f_.cbbZt->RelateItems().Count()) c.ztValue = f_.cbbZt->RelateItems()[c.ztIndex];
    c.from = DayText(f_.dtSbrqq);
    c.to = DayText(f_.dtSbrqz);
    return c;
  }
  void SetConditions(const TRecordConditions& c) override {
    if (!f_.cbbZt) return;
    if (c.ztIndex < f_.cbbZt->count()) f_.cbbZt->setCurrentIndex(c.ztIndex);
    SetDayText(f_.dtSbrqq, c.from);
    SetDayText(f_.dtSbrqz, c.to);
  }

 private:
  TfrmJfgzsbjl& f_;
};

// ---- The form ----

TfrmJfgzsbjl::TfrmJfgzsbjl(QWidget* owner, std::string params)
    : TfrmJfgzsbjl(owner, params, std::make_unique<TJfgzsbjlServicesEnv>(params)) {}

// The environment is held before the presenter is made, since the presenter keeps references to
// it, to the link and to this form as its page table.
TfrmJfgzsbjl::TfrmJfgzsbjl(QWidget* owner, std::string params, std::unique_ptr<IJfgzsbjlEnv> env)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)) {
  setWindowTitle(Q(kRecordsCaption));
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TJfgzsbjlPresenter>(*env_, *link_, *this);
  // Build dereferences presenter_ for the model, and Create sets conditions in the controls, so
  // Build has to stand between the two.
  Build();
  // Creation failures reach whoever creates the view.
  presenter_->Create();
}

TfrmJfgzsbjl::~TfrmJfgzsbjl() {
  if (!vtMain) return;
  // The widths are read from the live header, so they are saved before the tree is deleted.
  SaveTreeColumnWidths(vtMain, kWidthSection);
  // The tree reads the presenter's rows: it goes before the presenter does.
  delete vtMain;
  // The model was a child of the tree and went with it. The null pointer also turns a late
  // RowsChanged into a no-op.
  vtMain = nullptr;
  model = nullptr;
}

void TfrmJfgzsbjl::Build() {
  pnlTop = new jfgzsb::TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  pnlTop->OnPaint = [this](QPainter& g) { pnlTopPaint(g); };

  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  btnFeedback = button("btnFeedback", "获取反馈");
  // Guard wraps the handler so that an exception ends as an error message and does not travel into
  // the event dispatch of Qt.
  btnFeedback->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnFeedbackClick(); }); };
  shpLine = new QFrame(pnlTop);
  shpLine->setObjectName("shpLine");
  shpLine->setFrameShape(QFrame::VLine);
  lblExpand = new jfgzsb::TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { Guard(*env_, [this] { lblExpandClick(); }); };

  lblZt = new QLabel(Q("状态："), pnlTop);
  cbbZt = NewNamedComboBox(pnlTop, "cbbZt");
  // Names and related values are added in step, so one index addresses both lists; Conditions
  // relies on this.
  for (const TChoice& s : kRecordStates) {
    cbbZt->addItem(Q(s.name));
    cbbZt->RelateItems().Add(s.value);
  }
  cbbZt->setCurrentIndex(0);
  lblSbrq = new QLabel(Q("申报时间："), pnlTop);
  auto date = [this](const char* name) {
    auto* d = new TgsTesselDateEdit(pnlTop);
    d->setObjectName(name);
    d->SetCalendarMode(cmDays);
    d->SetDateFmt("yyyy-mm-dd");
    d->SetDisplayText("请选择日期");
    SetDateEditFont(d, "微软雅黑", 10, 3355443);
    return d;
  };
  dtSbrqq = date("dtSbrqq");
  lblSbrqTo = new QLabel(Q("至"), pnlTop);
  dtSbrqz = date("dtSbrqz");
  btnSearch = button("btnSearch", "查询");
  btnReset = button("btnReset", "重置");
  btnSearch->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnSearchClick(); }); };
  btnReset->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnResetClick(); }); };

  model = new TJfgzsbjlModel(*presenter_, this);
  vtMain = NewListTree(this, model);
  // Width 0 leaves the tree's default, here for the first column. FormShow loads the stored widths
  // later.
  for (int c = 0; c < kRecordColumnCount; ++c)
    if (kRecordColumns[c].width > 0) vtMain->header()->resizeSection(c, kRecordColumns[c].width);
  connect(vtMain, &QTreeView::clicked, this, [this](const QModelIndex& i) {
    Guard(*env_, [&] { vtMainColumnClick(i.column()); });
  });
  connect(vtMain, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
    Guard(*env_, [this] { vtMainDblClick(); });
  });
  LayoutTop();
}

// Places everything by hand from the form's size and expanded_. A resize can arrive before Build
// has run, hence the test of pnlTop. The positions of hidden controls are set too, so expanding
// needs nothing more.
void TfrmJfgzsbjl::LayoutTop() {
  if (!pnlTop) return;
  const int w = width();
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlTop->setGeometry(0, 0, w, h);
  btnFeedback->setGeometry(10, 12, 90, 30);
  shpLine->setGeometry(112, 17, 1, 20);
  lblExpand->setGeometry(144, 12, 100, 30);
  for (QWidget* c : std::initializer_list<QWidget*>{lblZt, cbbZt, lblSbrq, dtSbrqq, lblSbrqTo, dtSbrqz, btnSearch,
                                                    btnReset})
    c->setVisible(expanded_);
  lblZt->setGeometry(16, 74, 45, 28);
  cbbZt->setGeometry(61, 74, 150, 28);
  lblSbrq->setGeometry(231, 74, 75, 28);
  dtSbrqq->setGeometry(306, 74, 130, 28);
  lblSbrqTo->setGeometry(444, 74, 20, 28);
  dtSbrqz->setGeometry(466, 74, 130, 28);
  btnSearch->setGeometry(616, 74, 60, 28);
  btnReset->setGeometry(686, 74, 60, 28);
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  // The tree gets what the panel and the page bar leave: at height 600 with a bar of 40 that is
  // 434 expanded and 504 collapsed. The lower bound 0 covers a form smaller than its bars.
  vtMain->setGeometry(0, h, w, std::max(0, height() - h - bar));
}

void TfrmJfgzsbjl::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

// Show events recur whenever the form is hidden and shown again; shown_ keeps the column widths
// and the initial load to the first one.
void TfrmJfgzsbjl::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  if (shown_) return;
  shown_ = true;
  Guard(*env_, [this] { FormShow(); });
}

void TfrmJfgzsbjl::FormShow() {
  LoadTreeColumnWidths(vtMain, kWidthSection);
  // Posting returns at once, so the show event ends before the load with its delay and service
  // calls begins.
  win::PostMessage(Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0);
}

void TfrmJfgzsbjl::ViewLoadData() {
  Guard(*env_, [this] { presenter_->Load(); });
}

// The base class takes the page first because LoadPage fetches the page that is current in the
// page table. A failed load is reported by Guard and does not change the result.
bool TfrmJfgzsbjl::SetCurrentPage(int page) {
  Tfrm_PageViewBase::SetCurrentPage(page);
  Guard(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TfrmJfgzsbjl::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // A new page size changes the number of pages, so the records are counted again and not just the
  // current page reloaded.
  if (changed) Guard(*env_, [this] { presenter_->FullReload(); });
  return changed;
}

void TfrmJfgzsbjl::btnFeedbackClick() { presenter_->FeedbackClick(); }
void TfrmJfgzsbjl::btnSearchClick() { presenter_->Search(); }
void TfrmJfgzsbjl::btnResetClick() { presenter_->Reset(); }

void TfrmJfgzsbjl::lblExpandClick() {
  expanded_ = !expanded_;
  // The caption names what the next click will do, not the present state.
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  LayoutTop();
  pnlTop->update();
}

int TfrmJfgzsbjl::FocusedRow() const {
  const QModelIndex current = vtMain->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// The column comes from the click but the row from the tree's current index; -1 for no row is
// passed on, and Open ignores it.
void TfrmJfgzsbjl::vtMainColumnClick(int column) {
  if (column == kRecordColOpen) presenter_->Open(FocusedRow());
}

void TfrmJfgzsbjl::vtMainDblClick() { presenter_->Open(FocusedRow()); }

void TfrmJfgzsbjl::pnlTopPaint(QPainter& g) {
  g.fillRect(pnlTop->rect(), Qt::white);
  const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
  // The frame starts at 52 and ends 4 above the panel's bottom: height 126 gives 70, while the
  // collapsed 56 gives 0.
  const QRect panel(6, 52, std::max(0, pnlTop->width() - 12), std::max(0, pnlTop->height() - 56));
  DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
}
