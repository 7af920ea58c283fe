/*
 * Shows the paged employee list under a panel with the summary and the query conditions, and hands
 * what the user does to the presenter, which holds the rows and their check marks. Answers come
 * back through TViewLink, which resets the model, refreshes the summary or reads and writes the
 * condition controls. The first show posts a load message; ViewLoadData then loads the presenter
 * and starts a short timer that runs the inquiry. Construction goes link, presenter, controls,
 * Create, because each step uses the one before, and the tree is destroyed ahead of the presenter
 * it reads from.
 */
#include "views/ygcbxx/ViewYgcbxx.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "common/Graphics.h"
#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/PlaceholderUtil.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "controls/popmenu/PopMenuControl.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"
#include "views/jfgzsbjl/ViewJfgzsbjlmx.h"
#include "views/ygcbxx/ViewYgcbxxMx.h"
#include "views/ygcbxx/YgcbxxEnv.h"
#include "win/window.h"

using namespace dunmere;
using namespace dunmere::ygcbxx;

namespace {

constexpr int kHeaderHeight = 44;
constexpr int kExpandedHeight = 164;
constexpr int kCollapsedHeight = 56;

// The length is passed along because a string_view need not end in a null byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

// ---- Model ----

TYgcbxxModel::TYgcbxxModel(TYgcbxxPresenter& presenter, IYgcbxxEnv& env, QObject* parent)
    : QAbstractTableModel(parent), presenter_(presenter), env_(env) {}

// A valid parent means the view asks for children of a row. The list is flat, so the answer is 0;
// otherwise the tree view would find the whole table again below each row.
int TYgcbxxModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : presenter_.RowCount(); }
int TYgcbxxModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TYgcbxxModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // Column 0 carries the check box alone, with neither text nor hint.
      if (index.column() == 0) return {};
      return Q(presenter_.CellText(index.row(), index.column()));
    case Qt::CheckStateRole:
      if (index.column() == 0) return presenter_.Checked(index.row()) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::ForegroundRole:
      if (index.column() == kColOpen) return corvell::ColorToQColor(kLinkColor);
      return {};
    default: return {};
  }
}

bool TYgcbxxModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  // The value arrives as a number; anything but the full Checked state, a partial one included,
  // clears the mark.
  presenter_.SetChecked(index.row(), static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  // Runs after the presenter has the new mark, so the form's handler computes the "all checked"
  // state from current data.
  if (OnCheck) Guard(env_, OnCheck);
  return true;
}

QVariant TYgcbxxModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kColumns[section].header);
  return {};
}

Qt::ItemFlags TYgcbxxModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

// A reset makes the view drop its current index and read everything again, so FocusedRow gives -1
// until a row is chosen anew.
void TYgcbxxModel::Reload() {
  beginResetModel();
  endResetModel();
}

void TYgcbxxModel::ChecksChanged() {
  // Repaints just the check column and so keeps the current row, which a reset would lose. An
  // empty list has no last row to name: rowCount() - 1 would be -1.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

// ---- What the presenter tells the form ----

class TfrmYgcbxx::TViewLink : public IYgcbxxView {
 public:
  explicit TViewLink(TfrmYgcbxx& form) : f_(form) {}
  void RowsChanged() override {
    // The link exists before Build has made the model, and the destructor clears the pointer once
    // the tree is gone. A call at either time does nothing.
    if (!f_.model) return;
    f_.model->Reload();
    // Build leaves the export disabled; from here on the presenter decides after each change of
    // the rows.
    f_.ppExport->setEnabled(f_.presenter_->ExportEnabled());
    f_.UpdateCheckStates();
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  void SummaryChanged() override { f_.ShowSummary(); }
  TConditions Conditions() override {
    TConditions c;
    // This one pointer stands for the whole panel: before Build the presenter gets default
    // conditions.
    if (!f_.cbbZjlx) return c;
    c.xm = f_.edtXm->Text();
    c.zjlxIndex = f_.cbbZjlx->currentIndex();
    c.zjhm = f_.edtZjhm->Text();
    c.jfztIndex = f_.cbbJfzt->currentIndex();
    c.dwbhIndex = f_.cbbDwbh->currentIndex();
    return c;
  }
  void SetConditions(const TConditions& c) override {
    if (!f_.cbbZjlx) return;
    f_.edtXm->SetText(c.xm);
    // An index at or beyond the count leaves the box as it is: with 3 entries, 2 is selected and 3
    // is ignored. The lists for document type and unit are filled at run time, so their length is
    // not fixed.
    if (c.zjlxIndex < f_.cbbZjlx->count()) f_.cbbZjlx->setCurrentIndex(c.zjlxIndex);
    ShowConditionText(f_.edtZjhm, c.zjhm, kZjhmPlaceholder);
    if (c.jfztIndex < f_.cbbJfzt->count()) f_.cbbJfzt->setCurrentIndex(c.jfztIndex);
    if (c.dwbhIndex < f_.cbbDwbh->count()) f_.cbbDwbh->setCurrentIndex(c.dwbhIndex);
  }

 private:
  TfrmYgcbxx& f_;
};

// ---- The form ----

TfrmYgcbxx::TfrmYgcbxx(QWidget* owner, std::string params)
    : TfrmYgcbxx(owner, std::move(params), std::make_unique<TYgcbxxServicesEnv>([](std::string_view djxh,
                                                                                   std::string_view rydjxh) {
                   // The strings are copied because the views carry no lifetime of their own,
                   // while the dialog runs until the user closes it.
                   ShowYgcbxxMx(std::string(djxh), std::string(rydjxh));
                 })) {}

TfrmYgcbxx::TfrmYgcbxx(QWidget* owner, std::string params, std::unique_ptr<IYgcbxxEnv> env,
                       std::unique_ptr<IViewPrompts> prompts)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)), prompts_(std::move(prompts)) {
  setWindowTitle(Q(kCaption));
  // Tests pass their own prompts; without them the real dialogs are used, with this form as their
  // owner.
  if (!prompts_) prompts_ = std::make_unique<jfgzsbjl::TDialogPrompts>(this);
  link_ = std::make_unique<TViewLink>(*this);
  // The presenter keeps to the environment and the link made above. Members are destroyed in
  // reverse order of declaration, so it also goes before both of them.
  presenter_ = std::make_unique<TYgcbxxPresenter>(*env_, *link_, *this);
  // Must follow the presenter, as the table model takes a reference to it, and precede Create, so
  // that calls coming back through the link find their controls.
  Build();
  // Creation failures reach whoever creates the view.
  presenter_->Create();
  cbbZjlx->clear();
  // Names and codes are two parallel lists joined by the index, so both are emptied together:
  // entry n of one has to belong to entry n of the other.
  cbbZjlx->RelateItems().Clear();
  for (const std::string& n : presenter_->ZjlxNames()) cbbZjlx->addItem(Q(n));
  for (const std::string& c : presenter_->ZjlxCodes()) cbbZjlx->RelateItems().Add(c);
  cbbZjlx->setCurrentIndex(0);
  cbbDwbh->clear();
  cbbDwbh->RelateItems().Clear();
  for (const std::string& n : presenter_->DwbhItems()) {
    cbbDwbh->addItem(Q(n));
    // A unit number is its own code, so the same text goes into both lists.
    cbbDwbh->RelateItems().Add(n);
  }
  cbbDwbh->setCurrentIndex(0);
  UpdateCheckStates();
}

TfrmYgcbxx::~TfrmYgcbxx() {
  // Stopped first, so that no inquiry can start while the form is being taken apart.
  tmrInquery.stop();
  if (!vtMain) return;
  // The widths are read from the header, so this has to happen while the tree still exists.
  SaveTreeColumnWidths(vtMain, kWidthSection);
  if (ppExport) ppExport->ClearItems();
  // The tree reads the presenter's rows: it goes before the presenter does.
  delete vtMain;
  // The check box sits in the tree's header and has been deleted with it. The cleared pointers
  // make a late RowsChanged or UpdateCheckStates return early instead of touching deleted objects.
  vtMain = nullptr;
  model = nullptr;
  chkAll = nullptr;
}

void TfrmYgcbxx::Build() {
  pnlTop = new jfgzsb::TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  pnlTop->OnPaint = [this](QPainter& g) { pnlTopPaint(g); };

  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  auto label = [this](const char* name, const char* text) { return NewNamedLabel(pnlTop, name, text); };
  auto combo = [this](const char* name) { return NewNamedComboBox(pnlTop, name); };
  btnUpdate = button("btnUpdate", "更新");
  btnUpdate->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnUpdateClick(); }); };
  ppExport = new TPopControl(pnlTop);
  ppExport->setObjectName("ppExport");
  ppExport->SetText("导出");
  ppExport->AddItem(std::make_unique<TPopRec>(TPopRec{"选中职工", kExportSelected}));
  ppExport->AddItem(std::make_unique<TPopRec>(TPopRec{"所有职工", kExportAll}));
  ppExport->OnPopSelect = [this](corvell::TObject*, PPopRec rec) {
    if (rec) Guard(*env_, [&] { ppExportPopSelect(rec->Key); });
  };
  ppExport->setEnabled(false);
  shpLine = new QFrame(pnlTop);
  shpLine->setObjectName("shpLine");
  shpLine->setFrameShape(QFrame::VLine);
  lblExpand = new jfgzsb::TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { Guard(*env_, [this] { lblExpandClick(); }); };

  lblTotalTitle = label("lblTotalTitle", "职工总数");
  lblTotal = label("lblTotal", "0");
  lblTotalUnit = label("lblTotalUnit", "人");
  lblNormalTitle = label("lblNormalTitle", "正常缴费");
  lblNormal = label("lblNormal", "0");
  lblNormalUnit = label("lblNormalUnit", "人");
  lblStopTitle = label("lblStopTitle", "停止缴费");
  lblStop = label("lblStop", "0");
  lblStopUnit = label("lblStopUnit", "人");

  lblXm = label("lblXm", "姓名：");
  edtXm = new TQMXUnicodeEdit(pnlTop);
  edtXm->setObjectName("edtXm");
  lblZjlx = label("lblZjlx", "证件类型：");
  cbbZjlx = combo("cbbZjlx");
  lblZjhm = label("lblZjhm", "证件号码：");
  edtZjhm = new TQMXEdit(pnlTop);
  edtZjhm->setObjectName("edtZjhm");
  // The hint is put in as the edit's text, not as a Qt placeholder, which is why the enter and
  // exit handlers have to toggle it.
  edtZjhm->SetText(kZjhmPlaceholder);
  edtZjhm->OnEnter = [this](corvell::TObject*) { edtZjhmEnter(); };
  edtZjhm->OnExit = [this](corvell::TObject*) { edtZjhmExit(); };
  lblJfzt = label("lblJfzt", "缴费状态：");
  cbbJfzt = combo("cbbJfzt");
  for (const TJfztChoice& c : kJfztChoices) {
    cbbJfzt->addItem(Q(c.name));
    // The state's value is kept as text at the same index as its name.
    cbbJfzt->RelateItems().Add(std::to_string(c.value));
  }
  cbbJfzt->setCurrentIndex(0);
  lblDwbh = label("lblDwbh", "单位编号：");
  cbbDwbh = combo("cbbDwbh");
  btnSearch = button("btnSearch", "查询");
  btnReset = button("btnReset", "重置");
  btnSearch->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnSearchClick(); }); };
  btnReset->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnResetClick(); }); };

  model = new TYgcbxxModel(*presenter_, *env_, this);
  model->OnCheck = [this] { UpdateCheckStates(); };
  vtMain = jfgzsbjl::NewListTree(this, model);
  for (int c = 0; c < kColumnCount; ++c) {
    vtMain->header()->resizeSection(c, kColumns[c].width);
    if (kColumns[c].fixed) vtMain->header()->setSectionResizeMode(c, QHeaderView::Fixed);
  }
  // Mouse moves over the rows go to the viewport and not to the tree itself, so the filter has to
  // sit there.
  vtMain->viewport()->installEventFilter(this);
  connect(vtMain, &QTreeView::clicked, this, [this](const QModelIndex& i) {
    Guard(*env_, [&] { vtMainColumnClick(i.column()); });
  });
  connect(vtMain, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
    Guard(*env_, [this] { vtMainDblClick(); });
  });
  chkAll = new TQMXCheckBox(vtMain->header());
  chkAll->setObjectName("chkAll");
  // Centres the 16 pixel box in the header: (44 - 16) / 2 leaves 14 pixels above and 14 below.
  chkAll->setGeometry(8, (kHeaderHeight - 16) / 2, 16, 16);
  chkAll->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { chkAllClick(); }); };

  // Starting a running timer begins its 100 ms again, so several loads in quick succession end in
  // one inquiry.
  tmrInquery.setSingleShot(true);
  tmrInquery.setInterval(100);
  connect(&tmrInquery, &QTimer::timeout, this, [this] { Guard(*env_, [this] { presenter_->Inquery(); }); });
  LayoutTop();
}

void TfrmYgcbxx::LayoutTop() {
  if (!pnlTop) return;
  const int w = width();
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlTop->setGeometry(0, 0, w, h);
  btnUpdate->setGeometry(10, 12, 70, 30);
  ppExport->setGeometry(90, 12, 80, 30);
  shpLine->setGeometry(182, 17, 1, 20);
  lblExpand->setGeometry(214, 12, 100, 30);
  // The summary on the right, each unit 2 pixels right of its number.
  int x = std::max(330, w - 420);
  // At a width of 1000 the blocks start at 580, 720 and 860; below 750 the first one stays at 330,
  // clear of the buttons. A number 10 pixels wide in the first block stands at 642 and its unit at
  // 654.
  for (auto [title, number, unit] : {std::tuple{lblTotalTitle, lblTotal, lblTotalUnit},
                                     std::tuple{lblNormalTitle, lblNormal, lblNormalUnit},
                                     std::tuple{lblStopTitle, lblStop, lblStopUnit}}) {
    title->setGeometry(x, 12, 60, 30);
    const int nw = std::max(10, number->fontMetrics().horizontalAdvance(number->text()));
    number->setGeometry(x + 62, 12, nw, 30);
    unit->setGeometry(x + 62 + nw + 2, 12, 20, 30);
    x += 140;
  }
  // Collapsed, the conditions are hidden and not merely cut off, so the Tab key can't reach them.
  // They still get their places below and are right when shown again.
  for (QWidget* c : std::initializer_list<QWidget*>{lblXm, edtXm, lblZjlx, cbbZjlx, lblZjhm, edtZjhm, lblJfzt,
                                                    cbbJfzt, lblDwbh, cbbDwbh, btnSearch, btnReset})
    c->setVisible(expanded_);
  lblXm->setGeometry(16, 70, 45, 28);
  edtXm->setGeometry(61, 70, 120, 28);
  lblZjlx->setGeometry(196, 70, 75, 28);
  cbbZjlx->setGeometry(271, 70, 150, 28);
  lblZjhm->setGeometry(436, 70, 75, 28);
  edtZjhm->setGeometry(511, 70, 170, 28);
  lblJfzt->setGeometry(16, 114, 75, 28);
  cbbJfzt->setGeometry(91, 114, 110, 28);
  lblDwbh->setGeometry(216, 114, 75, 28);
  cbbDwbh->setGeometry(291, 114, 150, 28);
  btnSearch->setGeometry(461, 114, 60, 28);
  btnReset->setGeometry(531, 114, 60, 28);
  // The tree takes what the panel and the paging bar leave: 600 high with a bar of 40 gives 600 -
  // 164 - 40 = 396 when expanded. A window too low for that gives 0, not a negative height.
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  vtMain->setGeometry(0, h, w, std::max(0, height() - h - bar));
}

void TfrmYgcbxx::ShowSummary() {
  const TSummary& s = presenter_->Summary();
  lblTotal->setText(QString::number(s.total));
  lblNormal->setText(QString::number(s.normal));
  lblStop->setText(QString::number(s.stopped));
  // The units stand right behind their numbers, so a longer number, say 9 becoming 10, moves them.
  LayoutTop();
}

void TfrmYgcbxx::UpdateCheckStates() {
  if (!chkAll) return;
  chkAll->setEnabled(presenter_->RowCount() > 0);
  // The handler is taken out while the box follows the rows. If setting it ran chkAllClick,
  // unticking one row of ten would clear the other nine as well.
  auto handler = std::move(chkAll->OnClick);
  chkAll->OnClick = nullptr;
  chkAll->SetChecked(presenter_->AllChecked());
  chkAll->OnClick = std::move(handler);
}

void TfrmYgcbxx::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

void TfrmYgcbxx::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  // A form is shown again after each hiding; widths and data are loaded the first time only.
  if (shown_) return;
  shown_ = true;
  Guard(*env_, [this] { FormShow(); });
}

void TfrmYgcbxx::FormShow() {
  LoadTreeColumnWidths(vtMain, kWidthSection);
  // Posted and not called directly, so the show event can finish before the loading starts.
  win::PostMessage(Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0);
}

void TfrmYgcbxx::ViewLoadData() {
  btnUpdate->setEnabled(true);
  Guard(*env_, [this] { presenter_->Load(); });
  // The inquiry comes from the event loop some 100 ms later and not from within this message.
  tmrInquery.start();
}

bool TfrmYgcbxx::SetCurrentPage(int page) {
  // The base takes the page first, so that LoadPage works with the new one. Its result is not
  // used: callers get true in any case.
  Tfrm_PageViewBase::SetCurrentPage(page);
  Guard(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TfrmYgcbxx::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // Choosing the size already in force leaves the rows and their marks alone.
  if (changed) Guard(*env_, [this] { presenter_->FullReload(); });
  return changed;
}

void TfrmYgcbxx::btnUpdateClick() { presenter_->UpdateClick(); }

void TfrmYgcbxx::btnSearchClick() {
  setCursor(Qt::WaitCursor);
  // The destructor gives the cursor back on each way out, also when Search throws and the
  // exception travels on to the guard around this handler.
  struct TRestore {
    QWidget* w;
    ~TRestore() { w->unsetCursor(); }
  } restore{this};
  presenter_->Search();
}

void TfrmYgcbxx::btnResetClick() { presenter_->Reset(); }

void TfrmYgcbxx::chkAllClick() {
  // The box already shows its new state, which is applied to the rows. The presenter has the last
  // word: the final call sets the box from what is really checked.
  presenter_->CheckAll(chkAll->Checked());
  model->ChecksChanged();
  UpdateCheckStates();
}

void TfrmYgcbxx::ppExportPopSelect(const std::string& key) { presenter_->Export(key, *prompts_); }

// Entering and leaving make the same call with the same text, so the direction is decided inside
// TogglePlaceholder.
void TfrmYgcbxx::edtZjhmEnter() { TogglePlaceholder(edtZjhm, kZjhmPlaceholder); }
void TfrmYgcbxx::edtZjhmExit() { TogglePlaceholder(edtZjhm, kZjhmPlaceholder); }

void TfrmYgcbxx::lblExpandClick() {
  expanded_ = !expanded_;
  // The caption names what the next click will do, not the present state.
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  LayoutTop();
  // The frame depends on expanded_ as well as on the size, so the panel is painted again
  // explicitly.
  pnlTop->update();
}

int TfrmYgcbxx::FocusedRow() const {
  // Without a current row the result is -1, and both callers pass it on to Open unchanged.
  const QModelIndex current = vtMain->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TfrmYgcbxx::vtMainColumnClick(int column) {
  // Only the column comes from the signal; the row is the current one, which the mouse press has
  // already moved to the clicked row.
  if (column == kColOpen) presenter_->Open(FocusedRow());
}

void TfrmYgcbxx::vtMainDblClick() { presenter_->Open(FocusedRow()); }

bool TfrmYgcbxx::eventFilter(QObject* watched, QEvent* event) {
  if (vtMain && watched == vtMain->viewport() && event->type() == QEvent::MouseMove) {
    const auto* me = static_cast<QMouseEvent*>(event);
    // The event's position is relative to the viewport, which is what indexAt expects.
    const QModelIndex i = vtMain->indexAt(me->position().toPoint());
    if (i.isValid() && i.column() == kColOpen)
      vtMain->viewport()->setCursor(Qt::PointingHandCursor);
    else
      vtMain->viewport()->unsetCursor();
  }
  // The move is only watched: it goes on to the base, so the tree's own handling is left to
  // happen.
  return Tfrm_PageViewBase::eventFilter(watched, event);
}

void TfrmYgcbxx::pnlTopPaint(QPainter& g) {
  g.fillRect(pnlTop->rect(), Qt::white);
  // The tab is the label's rectangle grown by 6 and 4 pixels: 214, 12, 100 x 30 becomes 208, 8,
  // 112 x 38. The panel starts at 52 and is 164 - 56 = 108 high when expanded, ending 4 pixels
  // above the lower edge; collapsed, 56 - 56 leaves 0.
  const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
  const QRect panel(6, 52, std::max(0, pnlTop->width() - 12), std::max(0, pnlTop->height() - 56));
  DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
}
