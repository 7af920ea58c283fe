/*
 * Shows a page that lists the rule files with their update times and can update them from a
 * toolbar button. ShowTaxInfoMgr builds the page inside a given parent window and remembers it for
 * TaxInfoMgrPage. The model supplies the cell texts, while the header and the delegate do the
 * painting. Its Reload fetches the times once during construction and again after an update whose
 * answer asks for it.
 */
#include "pages/TaxInfoMgr.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdexcept>

#include "baseforms/baseforms.h"
#include "common/Graphics.h"
#include "controls/unicode/VirtualTreeUtil.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "win/widgets.h"

// The module runtime's export that keeps the module's application handle.
extern "C" void SetAppHandle_50F165E61988(uintptr_t handle);

namespace bridge::pages {

namespace {

QColor Color(TColor c) { return corvell::ColorToQColor(c); }

// Holds the page shown last without owning it; the pointer turns null when that page is destroyed.
QPointer<Tfrm_TaxInfoMgr>& Page() {
  static QPointer<Tfrm_TaxInfoMgr> page;
  return page;
}

// Keeps the page filling its parent.
class TFillParent : public QObject {
 public:
  // The page is this object's parent, so the filter goes away with the page, and Qt then drops it
  // from the watched window.
  TFillParent(QWidget* parent, QWidget* page) : QObject(page), parent_(parent), page_(page) {
    parent->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The parent's rect() is in its own coordinates, which are also those of a child's geometry.
    // Returning false lets the parent still handle its resize.
    if (watched == parent_ && e->type() == QEvent::Resize && page_) page_->setGeometry(parent_->rect());
    return false;
  }

 private:
  QPointer<QWidget> parent_;
  QPointer<QWidget> page_;
};

void LogFailure(const char* name, const std::exception& e) {
  declview::LogText(std::string("[") + name + "]" + e.what());
}

}  // namespace

// ---- The list ----

TRuleFileModel::TRuleFileModel(QObject* parent) : QAbstractTableModel(parent) {}

// Zero rows below a valid index make this a flat table, so the tree view finds no children.
int TRuleFileModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRuleCount; }
int TRuleFileModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kRuleColumns.size());
}

QVariant TRuleFileModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return QString::fromStdString(RuleCellText(index.row(), index.column(), stamps_));
}

QVariant TRuleFileModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(kRuleColumns.size()))
    return {};
  return QString::fromUtf8(kRuleColumns[static_cast<size_t>(section)]);
}

// Throws without the parameter service, so callers need a try block. Both values go into a local
// first, and a throw while reading leaves the shown stamps unchanged.
void TRuleFileModel::Reload() {
  sorrel::Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  if (!params) throw std::runtime_error("no system parameters");
  TRuleStamps stamps;
  params->GetValue(kLastUpdateKey, stamps.lastUpdate);
  params->GetValue(kLatestUpdateKey, stamps.latestUpdate);
  stamps_ = std::move(stamps);
  // The two stamps are the same on every row, so the whole table, from (0, 0) to (10, 2), is
  // reported as changed.
  emit dataChanged(index(0, 0), index(kRuleCount - 1, columnCount() - 1), {Qt::DisplayRole});
}

TRuleFileHeader::TRuleFileHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionResizeMode(QHeaderView::Interactive);
  setStretchLastSection(false);
  setDefaultSectionSize(kRuleColumnWidth);
}

void TRuleFileHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  dunmere::DrawTreeHeader(this, painter, logicalIndex, rect);
}

QSize TRuleFileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // The width stays the base delegate's; only the height is fixed. The view uses uniform row
  // heights, so one row's hint serves for the whole list.
  s.setHeight(kRuleRowHeight);
  return s;
}

void TRuleFileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  const QRect r = option.rect;
  painter->fillRect(r, Qt::white);
  const QColor grid = Color(kRuleGridColor);
  // bottom() and right() are the last pixels inside the cell: a cell of 180 by 30 at the origin
  // gets its lines at y 29 and x 179. Selected rows look like the others, since no selection state
  // is consulted.
  painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), grid);
  painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), grid);
  painter->setFont(option.font);
  painter->setPen(option.palette.color(QPalette::Text));
  painter->drawText(r.adjusted(4, 0, -4, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

// ---- The page ----

Tfrm_TaxInfoMgr::Tfrm_TaxInfoMgr(QWidget* owner) : Tfrm_DKDJCustomForm(owner) {
  setObjectName(QStringLiteral("frm_TaxInfoMgr"));
  ModuleToolbar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; } "
                                              "QToolButton { min-width: 85px; min-height: 30px; }")
                                   .arg(QString::fromStdString(corvell::SkinColorCss(kRuleToolbarColor))));
  btnDownLoad = new QToolButton(ModuleToolbar);
  btnDownLoad->setObjectName(QStringLiteral("btnDownLoad"));
  btnDownLoad->setText(QStringLiteral("更新"));
  ModuleToolbar->addWidget(btnDownLoad);
  QObject::connect(btnDownLoad, &QToolButton::clicked, this, [this] { btnDownLoadClick(); });

  vtMain = new QTreeView(this);
  vtMain->setObjectName(QStringLiteral("vtMain"));
  vtMain->setRootIsDecorated(false);
  vtMain->setItemsExpandable(false);
  vtMain->setUniformRowHeights(true);
  vtMain->setAllColumnsShowFocus(true);
  vtMain->setHeader(new TRuleFileHeader(vtMain));
  vtMain->setItemDelegate(new TRuleFileDelegate(vtMain));
  QPalette pal = vtMain->palette();
  pal.setColor(QPalette::Base, Qt::white);
  vtMain->setPalette(pal);
  model_ = new TRuleFileModel(vtMain);
  vtMain->setModel(model_);
  for (int c = 0; c < model_->columnCount(); ++c) vtMain->header()->resizeSection(c, kRuleColumnWidth);
  // The list takes the room below the toolbar.
  if (auto* box = qobject_cast<QVBoxLayout*>(layout())) {
    // Runs backwards because takeAt shifts the items behind the removed one. takeAt also hands
    // over ownership, hence the delete. With the spacers gone, the list's stretch of 1 claims the
    // free height.
    for (int i = box->count() - 1; i >= 0; --i)
      if (box->itemAt(i)->spacerItem()) delete box->takeAt(i);
    box->addWidget(vtMain, 1);
  }
  // A failed read is logged and the page still opens, with the rule names but empty time columns.
  try {
    model_->Reload();
  } catch (const std::exception& e) {
    LogFailure("Tfrm_TaxInfoMgr.FormCreate", e);
  }
  ApplySkin();
}

// Goes past the parent class's walk over the children, so SkinChild doesn't run for this page,
// neither here nor on the skin message.
void Tfrm_TaxInfoMgr::ApplySkin() { Tfrm_Custom::ApplySkin(); }

void Tfrm_TaxInfoMgr::btnDownLoadClick() {
  try {
    sorrel::Ref<sorrel::IUIService> ui;
    declview::GetUIService(ui);
    sorrel::Ref<sorrel::ICustomProgress> progress;
    ui->GetProgress(progress);
    // Closes the progress window when something below throws. It is declared after the reference
    // it points into and so is destroyed before it, which keeps the raw pointer valid.
    struct Closer {
      sorrel::ICustomProgress* p;
      ~Closer() {
        if (p) p->Close();
      }
    } closer{progress.get()};
    if (progress) {
      progress->Show("规则文件更新中", 100, "进度");
      progress->SetText("规则文件更新中");
    }
    sorrel::Ref<declservice::IDictMgr> dict;
    declservice::GetDictMgr(dict);
    const int result = dict->Update(progress.get(), 50, true);
    if (progress) progress->SetPosition(100);
    // Lets the window paint its final position before it is closed.
    QCoreApplication::processEvents();
    if (progress) progress->Close();
    // The window is closed by now; clearing the pointer keeps the destructor from closing it a
    // second time.
    closer.p = nullptr;
    const TRuleUpdateAnswer answer = RuleUpdateAnswer(result);
    // Results 0 and 1 read the stamps again before the message appears. If that read throws, the
    // failure is logged and no message is shown.
    if (answer.reread) {
      model_->Reload();
      vtMain->viewport()->update();
    }
    if (answer.message) ui->ShowInformation(*answer.message, 0);
  } catch (const std::exception& e) {
    LogFailure("Tfrm_TaxInfoMgr.btnDownLoadClick", e);
  }
}

void ShowTaxInfoMgr(std::uintptr_t appHandle, win::HWND parentWindow) {
  // The handle is stored first, so it is kept even when the parent window turns out to be invalid.
  SetAppHandle_50F165E61988(appHandle);
  QWidget* parent = win::WidgetOf(parentWindow);
  if (!parent) {
    declview::LogText("[showTaxInfoMgr]父窗口无效：" + std::to_string(parentWindow));
    return;
  }
  auto* page = new Tfrm_TaxInfoMgr(parent);
  // Qt::Widget clears the window flags, so the page is embedded in the parent instead of being a
  // window of its own. setParent also hides it, which is why show() comes later.
  page->setParent(parent, Qt::Widget);
  // The filter reacts only to later resizes, so the first size is set by hand.
  page->setGeometry(parent->rect());
  new TFillParent(parent, page);
  page->show();
  Page() = page;
}

// Null before the first page is shown and after the last one shown has been destroyed.
Tfrm_TaxInfoMgr* TaxInfoMgrPage() { return Page().data(); }

}  // namespace bridge::pages
