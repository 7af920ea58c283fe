/*
 * Gives a QTreeWidget striped rows, a styled header, its own sorting by header click and, if
 * asked, check boxes that follow the selection. TDoohckeyMgr keeps one TBaseDoohckey per tree;
 * Decorate makes it or reinstalls the known one, and the tree's destroyed signal retires it.
 * Install wraps the tree's item delegate in a TDoohckeyDelegate, which paints the background and
 * passes the rest on, and Remove puts the old delegate and header style back. Header clicks go
 * from the event filter to HeaderClick, whose sort column also decides which column the delegate
 * paints white.
 */
#include "forms/frmdoohckey.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>

#include "baseforms/baseforms.h"
#include "brantle/skin.h"

namespace corvell::cloud {

namespace {

// The low byte is red and the third byte blue, so 0x0000FF gives pure red, not blue.
QColor ColorOf(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QString HeaderStyleSheet() {
  const QString fill = QString::fromStdString(SkinColorCss(kDoohckeyHeaderFill));
  const QString edge = QString::fromStdString(SkinColorCss(kDoohckeyHeaderEdge));
  return QStringLiteral(
             "QHeaderView::section { background-color: %1; border: none; border-right: 1px solid %2; "
             "border-bottom: 1px solid %2; padding: 0px 4px; min-height: %3px; }")
      .arg(fill, edge)
      .arg(kDoohckeyRowHeight - 1);
}

}  // namespace

// The decorator's item delegate: its own part of erasing and painting a cell, then the
// tree's own delegate for everything else.
class TDoohckeyDelegate : public QAbstractItemDelegate {
 public:
  // The decorator is the QObject parent, while kept_ is a QPointer: the wrapped delegate is not
  // owned here and may be deleted first, so each forwarding method tests it.
  TDoohckeyDelegate(TBaseDoohckey* owner, QAbstractItemDelegate* kept)
      : QAbstractItemDelegate(owner), owner_(owner), kept_(kept) {
    if (!kept_) return;
    // Editors made by the tree's own delegate report through it; the view listens to us.
    connect(kept_, &QAbstractItemDelegate::commitData, this, &QAbstractItemDelegate::commitData);
    connect(kept_, &QAbstractItemDelegate::closeEditor, this, &QAbstractItemDelegate::closeEditor);
    connect(kept_, &QAbstractItemDelegate::sizeHintChanged, this, &QAbstractItemDelegate::sizeHintChanged);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    // The background has to go down first, as the wrapped delegate draws its content on top of it.
    EraseRow(painter, opt, index);
    PaintText(opt);
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);  // no focus frame, no hot tracking
    if (kept_) kept_->paint(painter, opt, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = kept_ ? kept_->sizeHint(option, index) : QSize(0, 0);
    // The width is the wrapped delegate's, but the height is fixed, which fits the uniform row
    // heights set in ApplyLook.
    s.setHeight(kDoohckeyRowHeight);
    return s;
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return kept_ ? kept_->createEditor(parent, option, index) : nullptr;
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    if (kept_) kept_->destroyEditor(editor, index);
    else QAbstractItemDelegate::destroyEditor(editor, index);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (kept_) kept_->setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (kept_) kept_->setModelData(editor, model, index);
  }
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (kept_) kept_->updateEditorGeometry(editor, option, index);
  }
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    return kept_ && kept_->editorEvent(event, model, option, index);
  }
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    return kept_ ? kept_->helpEvent(event, view, option, index)
                 : QAbstractItemDelegate::helpEvent(event, view, option, index);
  }
  QList<int> paintingRoles() const override { return kept_ ? kept_->paintingRoles() : QList<int>{}; }

 private:
  // Rows with an odd index get the shade, the others the tree's colour; the sort column
  // has its own white. The first column's erase reaches back over the indentation.
  void EraseRow(QPainter* painter, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    QRect r = opt.rect;
    QTreeWidget* tree = owner_->Tree();
    // Only an unselected cell in the column shown leftmost is widened, also when the user has
    // moved columns: with a section start of 0 and a cell starting at 20, the fill starts at 0.
    if (tree && !(opt.state & QStyle::State_Selected) && tree->header()->visualIndex(index.column()) == 0)
      r.setLeft(tree->header()->sectionViewportPosition(index.column()));
    // The row number counts within the parent, so the stripes start again under each parent: child
    // 0 has the base colour, child 1 the shade.
    painter->fillRect(r, index.row() % 2 == 1 ? ColorOf(kDoohckeyOddRow) : opt.palette.color(QPalette::Base));
    // This fills opt.rect and not r, so the indentation keeps its stripe beside a white first
    // column.
    if (owner_->ColumnWhite(index.column())) painter->fillRect(opt.rect, Qt::white);
  }
  // A selected row's text in the highlight text colour.
  static void PaintText(QStyleOptionViewItem& opt) {
    if (opt.state & QStyle::State_Selected)
      opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
  }

  TBaseDoohckey* owner_;
  QPointer<QAbstractItemDelegate> kept_;
};

// ---------------------------------------------------------------- TBaseDoohckey

TBaseDoohckey::TBaseDoohckey(TDoohckeyMgr* mgr, QTreeWidget* tree, bool checkToSelect, bool sortable,
                             std::string excludedColumns)
    : mgr_(mgr), sortable_(sortable), checkToSelect_(checkToSelect), excluded_(std::move(excludedColumns)),
      tree_(tree) {}

// Once the tree is gone there is nothing to restore, and Remove would reach into a dead widget.
TBaseDoohckey::~TBaseDoohckey() {
  if (!treeGone_) Remove();
}

void TBaseDoohckey::SetOptions(bool checkToSelect, bool sortable) {
  checkToSelect_ = checkToSelect;
  sortable_ = sortable;
}

// Compares whole entries between bars, so column 2 does not match "1|12". For column 12 the first
// pass compares "1", start moves to 2, and the second pass compares "12" and matches. An empty
// list is one empty entry, which equals no column number.
bool TBaseDoohckey::IsExcluded(int column) const {
  const std::string c = std::to_string(column);
  std::size_t start = 0;
  while (start <= excluded_.size()) {
    const std::size_t bar = excluded_.find('|', start);
    const std::size_t end = bar == std::string::npos ? excluded_.size() : bar;
    if (excluded_.compare(start, end - start, c) == 0) return true;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return false;
}

bool TBaseDoohckey::ColumnWhite(int column) const {
  return std::find(whiteColumns_.begin(), whiteColumns_.end(), column) != whiteColumns_.end();
}

void TBaseDoohckey::ApplyLook() {
  QTreeWidget* t = tree_;
  QHeaderView* header = t->header();
  const brantle::TSysSkinValues& skin = brantle::SysSkinValues();
  QFont font = t->font();
  font.setFamilies({QString::fromStdString(skin.gsSysFont), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Noto Sans CJK SC")});
  // A size of zero or less in the skin leaves the tree's own size.
  if (skin.giSysFontSize > 0) font.setPointSize(skin.giSysFontSize);
  t->setFont(font);
  header->setFont(font);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setUniformRowHeights(true);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  // A one-pixel plain border in the border colour; selection looks the same unfocused.
  t->setFrameShape(QFrame::Box);
  t->setFrameShadow(QFrame::Plain);
  t->setLineWidth(1);
  QPalette pal = t->palette();
  pal.setColor(QPalette::WindowText, ColorOf(kDoohckeyBorder));
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
  t->setPalette(pal);
  // A plain frame is drawn in WindowText, which now holds the border colour; the header would
  // inherit that for its captions, so it gets the normal text colour back.
  QPalette hp = header->palette();
  hp.setColor(QPalette::WindowText, t->palette().color(QPalette::Text));
  header->setPalette(hp);
  if (sortable_) {
    // The decorator sorts (the view's own sorting would also follow clicks on excluded
    // columns); the indicator shows its choice, none at first.
    if (t->isSortingEnabled()) t->setSortingEnabled(false);
    // Needed again here: setSortingEnabled(false) also makes the sections unclickable, and without
    // clicks no section would be reported as pressed.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(sortColumn_, direction_);
  }
}

void TBaseDoohckey::Install() {
  // A second call without Remove would otherwise wrap the decorator's own delegate and connect
  // everything twice.
  if (installed_ || !tree_) return;
  QTreeWidget* t = tree_;
  QHeaderView* header = t->header();
  ApplyLook();

  keptDelegate_ = t->itemDelegate();
  delegate_ = new TDoohckeyDelegate(this, keptDelegate_);
  t->setItemDelegate(delegate_);
  keptHeaderStyleSheet_ = header->styleSheet();
  header->setStyleSheet(keptHeaderStyleSheet_.isEmpty() ? HeaderStyleSheet()
                                                        : keptHeaderStyleSheet_ + QLatin1Char('\n') + HeaderStyleSheet());

  // Mouse events reach the header's viewport, not the header itself, so the filter sits there.
  filtered_ = header->viewport();
  filtered_->installEventFilter(this);
  connections_.push_back(connect(header, &QHeaderView::sectionPressed, this, [this](int s) { pressedSection_ = s; }));
  // The header turns its own indicator on every click; the decorator's choice stands.
  connections_.push_back(connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
    // Only the change that follows a click seen by eventFilter is corrected; reasserting_ keeps
    // the correction from calling itself.
    if (reasserting_ || !expectFlip_) return;
    expectFlip_ = false;
    if (!sortable_ || !tree_ || (section == sortColumn_ && order == direction_)) return;
    reasserting_ = true;
    tree_->header()->setSortIndicator(sortColumn_, direction_);
    reasserting_ = false;
  }));
  // Read only at this moment, so a changed option takes effect after Remove and another Install.
  if (checkToSelect_) {
    connections_.push_back(connect(t, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
      RunGuarded("TBaseDoohckey.OnChecked", [&] { Checked(item); });
    }));
    connections_.push_back(connect(t, &QTreeWidget::itemSelectionChanged, this, [this] {
      RunGuarded("TBaseDoohckey.OnChange", [&] { Change(); });
    }));
  }
  installed_ = true;
}

// Undoes the delegate, header style, filter and connections. The sort column, direction and white
// columns stay, so a later Install shows the same sort again.
void TBaseDoohckey::Remove() {
  if (!installed_) return;
  installed_ = false;
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
  connections_.clear();
  if (filtered_) filtered_->removeEventFilter(this);
  filtered_ = nullptr;
  if (tree_) {
    // If someone has set another delegate since, that one is left in place.
    if (tree_->itemDelegate() == delegate_) {
      // The kept delegate may have been deleted meanwhile; the tree then gets a fresh standard
      // one, so it is never left with the delegate deleted below.
      if (keptDelegate_) tree_->setItemDelegate(keptDelegate_);
      else tree_->setItemDelegate(new QStyledItemDelegate(tree_));
    }
    tree_->header()->setStyleSheet(keptHeaderStyleSheet_);
  }
  delete delegate_;
  delegate_ = nullptr;
  keptDelegate_ = nullptr;
  pressedSection_ = -1;
  expectFlip_ = false;
}

// Watches presses and releases without consuming them: it returns false on every path, so the
// header still handles each event itself.
bool TBaseDoohckey::eventFilter(QObject* watched, QEvent* e) {
  if (watched != filtered_ || !tree_) return false;
  if (e->type() == QEvent::MouseButtonPress) {
    // The header reports the pressed section after this.
    pressedSection_ = -1;
    expectFlip_ = false;
  } else if (e->type() == QEvent::MouseButtonRelease) {
    const auto* me = static_cast<QMouseEvent*>(e);
    // A click counts only when press and release hit the same section. A press on a resize handle
    // reports no section, so pressedSection_ is still -1 and dragging a width does not sort.
    if (me->button() == Qt::LeftButton && pressedSection_ != -1 &&
        tree_->header()->logicalIndexAt(me->position().toPoint()) == pressedSection_) {
      const int section = pressedSection_;
      // The decorator's part first; the tree's own click handlers follow when the header
      // handles the release, also after an error here.
      RunGuarded("TBaseDoohckey.OnHeaderClick", [&] { HeaderClick(section); });
      // Set after HeaderClick, because sortItems moves the indicator too and would use the flag
      // up. After a first ascending sort of column 2, for instance, the header flips the arrow to
      // descending on release, and the handler in Install turns it back.
      expectFlip_ = true;
    }
    pressedSection_ = -1;
  }
  return false;
}

// A new column takes over the current direction, and only a repeated click reverses it: with
// column 1 sorted descending, clicking column 3 sorts that descending, and clicking it again sorts
// ascending.
void TBaseDoohckey::HeaderClick(int column) {
  if (!sortable_ || !tree_ || column < 0 || IsExcluded(column)) return;
  if (column != sortColumn_) {
    // The white background moves along with the sort, so the previous sort column loses it here.
    whiteColumns_.erase(std::remove(whiteColumns_.begin(), whiteColumns_.end(), sortColumn_), whiteColumns_.end());
    if (!ColumnWhite(column)) whiteColumns_.push_back(column);
    sortColumn_ = column;
  } else {
    direction_ = direction_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  }
  tree_->sortItems(sortColumn_, direction_);
  tree_->viewport()->update();
}

void TBaseDoohckey::Checked(QTreeWidgetItem* item) {
  // itemChanged also fires for the check states that Change writes; syncing_ drops those, or the
  // two handlers would drive each other.
  if (!checkToSelect_ || syncing_ || !item || !(item->flags() & Qt::ItemIsUserCheckable)) return;
  // A changed selection then leads to Change, which brings the other boxes into line.
  item->setSelected(item->checkState(0) == Qt::Checked);
}

// The selection decides: if A was ticked and only B is now selected, A is cleared and B ticked.
// Only top-level items are visited, and those without a user check box are skipped.
void TBaseDoohckey::Change() {
  if (!checkToSelect_ || syncing_ || !tree_) return;
  syncing_ = true;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree_->topLevelItem(i);
    if (!(item->flags() & Qt::ItemIsUserCheckable)) continue;
    const Qt::CheckState wanted = item->isSelected() ? Qt::Checked : Qt::Unchecked;
    if (item->checkState(0) != wanted) item->setCheckState(0, wanted);
  }
  syncing_ = false;
  tree_->viewport()->update();
}

// ---------------------------------------------------------------- TDoohckeyMgr

TDoohckeyMgr& TDoohckeyMgr::Instance() {
  static TDoohckeyMgr mgr;
  return mgr;
}

TDoohckeyMgr::~TDoohckeyMgr() {
  // At the end of the process the trees are gone or going: nothing is put back.
  for (auto& d : list_) d->TreeGone();
}

TBaseDoohckey* TDoohckeyMgr::Decorate(QTreeWidget* tree, bool checkToSelect, bool sortable) {
  if (!tree) return nullptr;
  if (TBaseDoohckey* known = Find(tree)) {
    // The order matters: Install does nothing while installed, and it reads the options to choose
    // its connections.
    known->Remove();
    known->SetOptions(checkToSelect, sortable);
    known->Install();
    return known;
  }
  // The "0" excludes column 0, so clicking the first column's header does not sort.
  auto d = std::make_unique<TBaseDoohckey>(this, tree, checkToSelect, sortable, "0");
  TBaseDoohckey* raw = d.get();
  // By the time destroyed arrives the tree is no longer a whole QTreeWidget, so the decorator is
  // marked first and then dropped. With raw as context, the connection ends with the decorator.
  QObject::connect(tree, &QObject::destroyed, raw, [this, raw] {
    raw->TreeGone();
    Forget(raw);
  });
  list_.push_back(std::move(d));
  raw->Install();
  return raw;
}

TBaseDoohckey* TDoohckeyMgr::Find(const QTreeWidget* tree) const {
  for (const auto& d : list_)
    if (!d->treeGone_ && d->tree_ == tree) return d.get();
  return nullptr;
}

std::size_t TDoohckeyMgr::Count() const {
  return static_cast<std::size_t>(
      std::count_if(list_.begin(), list_.end(), [](const auto& d) { return !d->treeGone_ && d->tree_; }));
}

void TDoohckeyMgr::Forget(TBaseDoohckey* decorator) {
  const auto it = std::find_if(list_.begin(), list_.end(), [&](const auto& d) { return d.get() == decorator; });
  if (it == list_.end()) return;
  // Freed once the tree's destruction is over (its signal is still being delivered).
  it->release()->deleteLater();
  // The pointer was released above, so erasing the entry frees nothing.
  list_.erase(it);
}

}  // namespace corvell::cloud
