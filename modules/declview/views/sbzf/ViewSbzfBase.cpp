/*
 * Drives a list screen in which declarations are queried, ticked and voided. Button clicks, a
 * change of office and the start timer reach TSbzfPresenter through GuardHandler, and it answers
 * through two adapters: TViewLink fills the boxes, reads the conditions and refreshes the list,
 * while TKindLink forwards to the virtual operations of the concrete view. TSbzfModel and
 * TSbzfHeader hold no rows or ticks but read them from the presenter, so Reload() or
 * ChecksChanged() must follow a change there. The base constructor makes the presenter; the
 * concrete constructor must then call Build() before the form is shown.
 */
#include "views/sbzf/ViewSbzfBase.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTreeView>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/unicode/VirtualTreeUtil.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/ViewGuards.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"

using namespace dunmere;
using namespace dunmere::sbzf;

namespace {

constexpr int kRowHeight = 40;
constexpr int kHeaderHeight = 44;
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 55;
constexpr int kInitInterval = 500;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QColor C(int color) { return corvell::ColorToQColor(static_cast<corvell::TColor>(color)); }

// The value paired with the selected entry. With nothing selected (index -1) or no value at that
// index it is an empty string.
std::string Related(TQMXComboBox* box) {
  const int i = box->currentIndex();
  return i >= 0 && i < box->RelateItems().Count() ? box->RelateItems()[i] : std::string();
}

// Refills both lists together so that entry i of the box keeps its value at RelateItems()[i]. A
// missing value is replaced by the name: names {"a", "b"} with values {"1"} give "1" and "b".
void FillBox(TQMXComboBox* box, const std::vector<std::string>& names, const std::vector<std::string>& values) {
  // Without the blocker, clearing and refilling cbbSwjg would run cbbSwjgChange() for each change
  // of index, in the middle of the presenter's own update.
  const QSignalBlocker block(box);
  box->clear();
  box->RelateItems().Clear();
  for (size_t i = 0; i < names.size(); ++i) {
    box->addItem(Q(names[i]));
    box->RelateItems().Add(i < values.size() ? values[i] : names[i]);
  }
  if (box->count() > 0) box->setCurrentIndex(0);
}

Qt::Alignment AlignOf(int align) {
  const Qt::Alignment h = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
  return h | Qt::AlignVCenter;
}

}  // namespace

// ---- Model and header ----

TSbzfModel::TSbzfModel(TSbzfPresenter& presenter, const TColumnDef* columns, int count, int stateColumn,
                       TCellText text, QObject* parent)
    : QAbstractTableModel(parent),
      presenter_(presenter),
      columns_(columns),
      count_(count),
      stateColumn_(stateColumn),
      text_(std::move(text)) {}

// A valid parent gets 0 rows because the table is flat; otherwise the tree view would take each
// row to have the whole list again as children.
int TSbzfModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : presenter_.RowCount(); }
int TSbzfModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant TSbzfModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int r = index.row(), c = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return text_ ? Q(text_(r, c)) : QVariant();
    case Qt::CheckStateRole:
      if (c == 0) return presenter_.RowChecked(r) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::ForegroundRole:
      // A negative StateColor() means that the state has no colour of its own, and the cell falls
      // through to the normal text colour. A view whose state column is -1 never matches here.
      if (c == stateColumn_ && presenter_.StateColor(r) >= 0) return C(presenter_.StateColor(r));
      return C(kTextColor);
    case Qt::FontRole:
      if (c == stateColumn_ && presenter_.StateUnderlined(r)) {
        QFont f;
        f.setUnderline(true);
        return f;
      }
      return {};
    case Qt::TextAlignmentRole: return static_cast<int>(AlignOf(columns_[c].align));
    default: return {};
  }
}

// Accepts only a tick in column 0 and hands it to the presenter. No dataChanged is emitted here;
// the refresh is ChecksChanged(), which the presenter reaches through TViewLink.
bool TSbzfModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  presenter_.SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags TSbzfModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant TSbzfModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= count_) return {};
  if (role == Qt::DisplayRole) return Q(columns_[section].title);
  return {};
}

// A reset makes the view drop its selection and current index, so FocusedRow() is -1 afterwards
// until a row is chosen again.
void TSbzfModel::Reload() {
  beginResetModel();
  endResetModel();
}

void TSbzfModel::ChecksChanged() {
  // An empty list has no last row to name (its index would be row -1), so the row signal is
  // skipped. The header signal is still sent, as the select-all image may have changed.
  if (presenter_.RowCount() > 0) emit dataChanged(index(0, 0), index(presenter_.RowCount() - 1, 0));
  emit headerDataChanged(Qt::Horizontal, 0, 0);
}

TSbzfHeader::TSbzfHeader(TSbzfPresenter& presenter, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), presenter_(presenter) {
  setFixedHeight(kHeaderHeight);
  // A header that is not clickable emits no sectionClicked, and Build() relies on that signal for
  // select-all.
  setSectionsClickable(true);
  setStretchLastSection(false);
}

void TSbzfHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // The cell is painted first because the image goes on top of it. In a first section 40 wide and
  // 44 high at the origin the centre is (19, 21), so the box starts at (12, 14) and the tick runs
  // (15, 20), (17, 24), (22, 17).
  DrawTreeHeader(this, painter, logicalIndex, rect);
  if (logicalIndex != 0) return;
  // The select-all image: a box, ticked in state 2.
  const QRect box(rect.center().x() - 7, rect.center().y() - 7, 14, 14);
  // The painter is shared by all sections, so the pen, brush and antialiasing set for the box must
  // not leak into the next one.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(C(presenter_.SelectAllState() == 2 ? kFailedColor : 13885144));
  painter->setBrush(presenter_.SelectAllState() == 2 ? C(kFailedColor) : QColor(Qt::white));
  painter->drawRoundedRect(box, 2, 2);
  if (presenter_.SelectAllState() == 2) {
    painter->setPen(QPen(Qt::white, 2));
    painter->drawLine(box.left() + 3, box.center().y(), box.center().x() - 1, box.bottom() - 3);
    painter->drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 3, box.top() + 3);
  }
  painter->restore();
}

// ---- What the presenter tells the form, and the form's operations ----

class TfrmSbzfBase::TViewLink : public ISbzfView {
 public:
  // Being nested in the form, this adapter can reach its private members, which keeps the
  // ISbzfView methods out of the form's own interface. It borrows the form and must not outlive
  // it.
  explicit TViewLink(TfrmSbzfBase& form) : f_(form) {}
  void SetOffices(const std::vector<std::string>& names, const std::vector<std::string>& codes) override {
    FillBox(f_.cbbSwjg, names, codes);
  }
  void SetPeriods(const std::vector<std::string>& names, const std::vector<std::string>& values) override {
    FillBox(f_.cbbRq, names, values);
  }
  // Takes the conditions from the boxes at the moment of the call, so an edit made after the last
  // query counts as soon as the presenter asks again. An empty office or period box gives an empty
  // string.
  TConditions Conditions() override {
    TConditions c;
    c.swjgdm = Related(f_.cbbSwjg);
    c.ssqq = Related(f_.cbbRq);
    c.stateIndex = f_.cbbSbzt->currentIndex();
    c.stateValue = Related(f_.cbbSbzt);
    return c;
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  void RowsChanged() override {
    // The presenter exists before Build() creates the model and after the destructor has deleted
    // it, so the model can be null here.
    if (f_.model) f_.model->Reload();
  }
  void ChecksChanged() override {
    if (f_.model) f_.model->ChecksChanged();
    if (f_.vstSbjl) f_.vstSbjl->header()->viewport()->update();
    // Voiding needs both a service and at least one ticked row. The service is asked for anew on
    // each change of the ticks, so the button follows its current state.
    sorrel::Ref<declservice::IHdsbMgr> service;
    f_.GetService(service);
    f_.btnSbzf->setEnabled(service && f_.presenter_->AnyChecked());
  }

 private:
  TfrmSbzfBase& f_;
};

class TfrmSbzfBase::TKindLink : public ISbzfKind {
 public:
  // Hands the presenter's calls on to the form's virtual methods, so an override in the concrete
  // view takes effect without the presenter knowing the form class.
  explicit TKindLink(TfrmSbzfBase& form) : f_(form) {}
  int GetStateColumn() override { return f_.GetStateColumn(); }
  void GetService(sorrel::Ref<declservice::IHdsbMgr>& service) override { f_.GetService(service); }
  int GetDateKind() override { return f_.GetDateKind(); }
  void ShowDetail() override { f_.ShowDetail(); }
  bool FetchPendingResults(sorrel::ICustomProgress* progress, int32_t percent) override {
    return f_.FetchPendingResults(progress, percent);
  }

 private:
  TfrmSbzfBase& f_;
};

// ---- The form ----

TfrmSbzfBase::TfrmSbzfBase(QWidget* owner, std::string params, std::unique_ptr<ISbzfEnv> env,
                           const TColumnDef* columns, int columnCount, const char* periodCaption,
                           const char* widthSection)
    : Tfrm_PageViewBase(owner, std::move(params)),
      env_(std::move(env)),
      columns_(columns),
      columnCount_(columnCount),
      periodCaption_(periodCaption),
      widthSection_(widthSection) {
  // The presenter is given references to the environment and both adapters, so it is created last.
  // The header declares presenter_ after them for the same reason: members are destroyed in
  // reverse order, and the presenter has to go first.
  link_ = std::make_unique<TViewLink>(*this);
  kind_ = std::make_unique<TKindLink>(*this);
  presenter_ = std::make_unique<TSbzfPresenter>(*env_, *link_, *kind_, *this);
}

// The tree is deleted by hand here because, as a child widget, it would otherwise live until the
// QWidget destructor, which runs after presenter_ is destroyed. Stopping the timer prevents a late
// Download().
TfrmSbzfBase::~TfrmSbzfBase() {
  if (tmrInit) tmrInit->stop();
  // Without a tree Build() has not run, and there are no widths to save.
  if (!vstSbjl) return;
  GuardHandler(*env_, [this] { SaveTreeColumnWidths(vstSbjl, widthSection_); });
  // The tree reads the presenter's rows: it goes before the presenter does.
  delete vstSbjl;
  // Build() made the model a child of the tree, so the delete has freed both. Clearing the
  // pointers lets the null checks in TViewLink work during the rest of the destruction.
  vstSbjl = nullptr;
  model = nullptr;
}

// The defaults describe a view without a service: no state column, an empty reference, no date
// kind, and a fetch that succeeds because there is nothing to fetch.
int TfrmSbzfBase::GetStateColumn() { return -1; }
void TfrmSbzfBase::GetService(sorrel::Ref<declservice::IHdsbMgr>& service) { service = sorrel::Ref<declservice::IHdsbMgr>(); }
int TfrmSbzfBase::GetDateKind() { return -1; }
void TfrmSbzfBase::ShowDetail() { presenter_->ShowDetail(FocusedRow()); }
bool TfrmSbzfBase::FetchPendingResults(sorrel::ICustomProgress*, int32_t) { return true; }

// Has to run from the concrete view's constructor, not from the base one: GetService() and
// GetStateColumn() are virtual, and during base construction they would resolve to the defaults
// above.
void TfrmSbzfBase::Build(TSbzfModel::TCellText text) {
  pnlHead = new jfgzsb::TTopPanel(this);
  pnlHead->setObjectName("pnlHead");
  pnlHead->OnPaint = [this](QPainter& g) {
    g.fillRect(pnlHead->rect(), Qt::white);
    const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
    // With a head of 1000 by 126 the frame is 988 wide and 70 high. Collapsed to 55 the height
    // would be -1, which the clamp turns into 0.
    const QRect panel(6, 52, std::max(0, pnlHead->width() - 12), std::max(0, pnlHead->height() - 56));
    DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
  };
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlHead, name, caption); };
  auto label = [this](const char* name, const char* caption) { return NewNamedLabel(pnlHead, name, caption); };
  auto box = [this](const char* name) { return NewNamedComboBox(pnlHead, name); };
  // A view that has a service keeps its buttons even while the service cannot be had yet
  // (the click then reports why).
  bool served = true;
  try {
    sorrel::Ref<declservice::IHdsbMgr> service;
    GetService(service);
    // Only an empty reference returned without an exception turns served to false; when
    // GetService() throws, this assignment is skipped and the initial true stands.
    served = static_cast<bool>(service);
  } catch (const std::exception&) {
  }
  btnDown = button("btnDown", "申报记录下载");
  btnDown->setEnabled(served);
  btnDown->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnDownClick(); }); };
  btnSbzf = button("btnSbzf", "作  废");
  btnSbzf->setEnabled(false);
  btnSbzf->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnSbzfClick(); }); };
  btnZffk = button("btnZffk", "获取反馈");
  btnZffk->setEnabled(served);
  btnZffk->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnZffkClick(); }); };
  lblExpand = new jfgzsb::TClickLabel(pnlHead);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { GuardHandler(*env_, [this] { lblExpandClick(); }); };
  lblSwjg = label("lblSwjg", "主管税务机关：");
  cbbSwjg = box("cbbSwjg");
  connect(cbbSwjg, &QComboBox::currentIndexChanged, this, [this](int) {
    GuardHandler(*env_, [this] { cbbSwjgChange(); });
  });
  lblRq = label("lblRq", periodCaption_);
  cbbRq = box("cbbRq");
  lblSbzt = label("lblSbzt", "申报状态：");
  cbbSbzt = box("cbbSbzt");
  // The states are fixed, so this box is filled once here. Its index, which Conditions() passes on
  // as stateIndex, is therefore a position in kStates.
  for (const TChoice& s : kStates) {
    cbbSbzt->addItem(Q(s.name));
    cbbSbzt->RelateItems().Add(s.value);
  }
  cbbSbzt->setCurrentIndex(0);
  btnSearch = button("btnSearch", "查 询");
  btnSearch->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnSearchClick(); }); };

  model = new TSbzfModel(*presenter_, columns_, columnCount_, GetStateColumn(), std::move(text), this);
  vstSbjl = new QTreeView(this);
  vstSbjl->setObjectName("vstSbjl");
  vstSbjl->setRootIsDecorated(false);
  vstSbjl->setItemsExpandable(false);
  vstSbjl->setUniformRowHeights(true);
  vstSbjl->setSelectionBehavior(QAbstractItemView::SelectRows);
  vstSbjl->setSelectionMode(QAbstractItemView::SingleSelection);
  vstSbjl->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vstSbjl->setMouseTracking(true);
  // Comes before the width and signal set-up below, since setHeader() replaces the tree's header
  // and anything done to the old one would be lost.
  vstSbjl->setHeader(new TSbzfHeader(*presenter_, vstSbjl));
  vstSbjl->setItemDelegate(new jfgzsbjl::TRowHeightDelegate(kRowHeight, vstSbjl));
  // Moves the model from the form to the tree so that deleting the tree also deletes the model.
  model->setParent(vstSbjl);
  vstSbjl->setModel(model);
  // Sections exist only once the model is set, and resizing a missing section does nothing. These
  // are default widths; the first showEvent() loads the stored ones over them.
  for (int c = 0; c < columnCount_; ++c) vstSbjl->header()->resizeSection(c, columns_[c].width);
  connect(vstSbjl->header(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section == 0) GuardHandler(*env_, [this] { chkSelAllClick(); });
  });
  connect(vstSbjl, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
    GuardHandler(*env_, [this] { vstSbjlDblClick(); });
  });

  tmrInit = new QTimer(this);
  tmrInit->setObjectName("tmrInit");
  // The timeout is delivered by the event loop, so Download() cannot run inside the constructor
  // while the concrete view is still being built.
  tmrInit->setSingleShot(true);
  tmrInit->setInterval(kInitInterval);
  connect(tmrInit, &QTimer::timeout, this, [this] { GuardHandler(*env_, [this] { presenter_->Download(); }); });
  tmrInit->start();
  Layout();
}

void TfrmSbzfBase::Layout() {
  // A resize can arrive before Build() has made the controls.
  if (!pnlHead) return;
  const int w = width();
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlHead->setGeometry(0, 0, w, h);
  btnDown->setGeometry(10, 12, 110, 30);
  btnSbzf->setGeometry(130, 12, 80, 30);
  btnZffk->setGeometry(220, 12, 90, 30);
  lblExpand->setGeometry(340, 12, 100, 30);
  for (QWidget* c : std::initializer_list<QWidget*>{lblSwjg, cbbSwjg, lblRq, cbbRq, lblSbzt, cbbSbzt, btnSearch})
    c->setVisible(expanded_);
  lblSwjg->setGeometry(16, 74, 100, 28);
  cbbSwjg->setGeometry(116, 74, 200, 28);
  lblRq->setGeometry(330, 74, 75, 28);
  cbbRq->setGeometry(405, 74, 100, 28);
  lblSbzt->setGeometry(520, 74, 75, 28);
  cbbSbzt->setGeometry(595, 74, 120, 28);
  btnSearch->setGeometry(730, 74, 60, 28);
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  // The list gets what the head and the page bar leave. For a form 700 high with a bar of 40 that
  // is 534 when expanded (700 - 126 - 40) and 605 when collapsed; a very low form is clamped to 0.
  vstSbjl->setGeometry(0, h, w, std::max(0, height() - h - bar));
}

void TfrmSbzfBase::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  Layout();
}

void TfrmSbzfBase::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  if (shown_) return;
  // Set before the load so that the stored widths are applied at most once; hiding and showing the
  // form again keeps the widths the user has dragged since.
  shown_ = true;
  GuardHandler(*env_, [this] { LoadTreeColumnWidths(vstSbjl, widthSection_); });
}

bool TfrmSbzfBase::SetCurrentPage(int page) {
  // The base handles the new page before the presenter loads its rows. Its result is not used, and
  // the method returns true in every case.
  Tfrm_PageViewBase::SetCurrentPage(page);
  GuardHandler(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TfrmSbzfBase::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // A new page size changes which rows belong to a page, so the query is run again; an unchanged
  // size leaves the list and its ticks alone.
  if (changed) GuardHandler(*env_, [this] { presenter_->Query(); });
  return changed;
}

int TfrmSbzfBase::FocusedRow() const {
  const QModelIndex current = vstSbjl->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TfrmSbzfBase::btnDownClick() { presenter_->Download(); }
void TfrmSbzfBase::btnSbzfClick() { presenter_->Void(); }
void TfrmSbzfBase::btnZffkClick() { presenter_->FetchVoidResults(); }
void TfrmSbzfBase::btnSearchClick() { presenter_->Query(); }
void TfrmSbzfBase::cbbSwjgChange() {
  // Passes the value paired with the selected office, not its visible name or index.
  presenter_->OfficeChanged(Related(cbbSwjg));
}
void TfrmSbzfBase::chkSelAllClick() {
  presenter_->SelectAllClick();
}
// Goes through the virtual ShowDetail(), so a concrete view can show something else. The default
// takes the tree's current row, not the index carried by the signal.
void TfrmSbzfBase::vstSbjlDblClick() { ShowDetail(); }

void TfrmSbzfBase::lblExpandClick() {
  expanded_ = !expanded_;
  // The label names what the next click will do, so it is the opposite of the state just entered.
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  Layout();
  // The painted frame depends on expanded_, so the head needs a repaint besides the new geometry
  // from Layout().
  pnlHead->update();
}
