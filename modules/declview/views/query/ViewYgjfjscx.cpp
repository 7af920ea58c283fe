/*
 * Lists employees' contribution bases page by page, with name, document type and number as
 * conditions. The first show stores the window handle and starts a one-shot timer, whose tick asks
 * the presenter to start. If that begins a download, wait_ limits the wait, which ends either with
 * StaffDataUpdated or with the timeout. Meanwhile Block disables the application's other windows
 * and Unblock gives them back. Rows reach the tree through a model that reads the presenter on
 * demand.
 */
#include "views/query/ViewYgjfjscx.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QTreeView>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/PlaceholderUtil.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "forms/ViewUtils.h"
#include "views/UpdateYgcbxx.h"
#include "views/ViewForms.h"
#include "views/ViewGuards.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjlmx.h"
#include "views/query/QueryForms.h"
#include "win/window.h"

using namespace dunmere;
using namespace dunmere::query;

namespace {
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 56;
constexpr int kInitDelay = 200;
// The host's wait box stays usable while the application waits.
constexpr const char* kWaitBoxName = "SorrelWaitBox";
}  // namespace

// Passes the presenter's requests on to the form, including the blocking of the windows around a
// download.
class TfrmYgjfjscx::TViewLink : public IYgjfjscxView {
 public:
  explicit TViewLink(TfrmYgjfjscx& form) : f_(form) {}
  void RowsChanged() override {
    // The model is null before Build and again after the destructor has deleted the tree.
    if (!f_.model) return;
    f_.model->Reload();
    f_.btnExport->setEnabled(f_.presenter_->ExportEnabled());
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  ygjfjs::TConditions Conditions() override {
    ygjfjs::TConditions c;
    if (!f_.edtXm) return c;
    // The texts go over as the edits show them, so the number can be the placeholder text and the
    // presenter has to tell the two apart.
    c.xm = f_.edtXm->Text();
    c.zjlxIndex = f_.cbbZjlx->currentIndex();
    c.zjhm = f_.edtZjhm->Text();
    return c;
  }
  void SetConditions(const ygjfjs::TConditions& c) override {
    if (!f_.edtXm) return;
    f_.edtXm->SetText(c.xm);
    // An index beyond the box's entries leaves the selection as it is.
    if (c.zjlxIndex < f_.cbbZjlx->count()) f_.cbbZjlx->setCurrentIndex(c.zjlxIndex);
    ShowConditionText(f_.edtZjhm, c.zjhm, ygjfjs::kZjhmPlaceholder);
  }
  void Block() override { f_.Block(); }
  void Unblock() override { f_.Unblock(); }

 private:
  TfrmYgjfjscx& f_;
};

TfrmYgjfjscx::TfrmYgjfjscx(QWidget* owner, std::string params)
    : TfrmYgjfjscx(owner, std::move(params), std::make_unique<TQueryServicesEnv>()) {}

TfrmYgjfjscx::TfrmYgjfjscx(QWidget* owner, std::string params, std::unique_ptr<IQueryEnv> env,
                           std::unique_ptr<IViewPrompts> prompts)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)), prompts_(std::move(prompts)) {
  setWindowTitle(Q(ygjfjs::kCaption));
  if (!prompts_) prompts_ = std::make_unique<jfgzsbjl::TDialogPrompts>(this);
  // The presenter holds references to the environment and the link, so it is created after them
  // and, by member order, destroyed before them.
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TYgjfjscxPresenter>(*env_, *link_, *this);
  Build();
  // Creation failures reach whoever creates the view.
  presenter_->Create();
  // Names and codes run in parallel: the entry at index i has its code at RelateItems()[i].
  for (const std::string& n : presenter_->ZjlxNames()) cbbZjlx->addItem(Q(n));
  for (const std::string& c : presenter_->ZjlxCodes()) cbbZjlx->RelateItems().Add(c);
  cbbZjlx->setCurrentIndex(0);
  tmrInit = new QTimer(this);
  tmrInit->setObjectName("tmrInit");
  tmrInit->setSingleShot(true);
  tmrInit->setInterval(kInitDelay);
  connect(tmrInit, &QTimer::timeout, this, [this] { tmrInitTimer(); });
  wait_ = new QTimer(this);
  wait_->setSingleShot(true);
  // Runs when the download has not reported within the limit: the presenter closes the wait, and
  // the view counts as loaded either way.
  connect(wait_, &QTimer::timeout, this, [this] {
    GuardHandler(*env_, [this] { presenter_->TimedOut(); });
    loaded_ = true;
  });
}

// Both timers stop first, so no tick starts work on a view that is going. An exception leaving a
// destructor would end the program, hence the catch blocks around the calls.
TfrmYgjfjscx::~TfrmYgjfjscx() {
  if (tmrInit) tmrInit->stop();
  if (wait_) wait_->stop();
  // A view that goes while the application waits gives the windows back.
  if (blocked_) {
    try {
      Unblock();
      env_->CloseWaitBox();
    } catch (...) {
    }
  }
  try {
    presenter_->Closed(handle_);
  } catch (...) {
  }
  if (!vtMain) return;
  SaveTreeColumnWidths(vtMain, ygjfjs::kWidthSection);
  // The tree goes now, while presenter_ still lives. Left to the base class it would outlast the
  // presenter, and its model's callbacks read RowCount and CellText from there.
  delete vtMain;
  vtMain = nullptr;
  model = nullptr;
}

void TfrmYgjfjscx::Build() {
  pnlTop = new jfgzsb::TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  pnlTop->OnPaint = [this](QPainter& g) { pnlTopPaint(g); };
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  auto label = [this](const char* name, const char* text) { return NewNamedLabel(pnlTop, name, text); };
  btnExport = button("btnExport", "导出");
  btnExport->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnExportClick(); }); };
  btnExport->setEnabled(false);
  lblExpand = new jfgzsb::TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(ExpandCaption(true));
  lblExpand->OnClick = [this] { GuardHandler(*env_, [this] { lblExpandClick(); }); };
  label("lblXm", "姓名：");
  edtXm = new TQMXUnicodeEdit(pnlTop);
  edtXm->setObjectName("edtXm");
  label("lblZjlx", "证件类型：");
  cbbZjlx = NewNamedComboBox(pnlTop, "cbbZjlx");
  label("lblZjhm", "证件号码：");
  edtZjhm = new TQMXEdit(pnlTop);
  edtZjhm->setObjectName("edtZjhm");
  edtZjhm->SetText("");
  TogglePlaceholder(edtZjhm, ygjfjs::kZjhmPlaceholder);
  edtZjhm->OnEnter = [this](corvell::TObject*) { edtZjhmEnter(); };
  edtZjhm->OnExit = [this](corvell::TObject*) { edtZjhmExit(); };
  btnSearch = button("btnSearch", "查询");
  btnReset = button("btnReset", "重置");
  btnSearch->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnSearchClick(); }); };
  btnReset->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnResetClick(); }); };

  // The model stores no rows; each cell is asked from the presenter when the tree needs it, so
  // RowsChanged only has to reload the model.
  model = new TQueryModel(
      ygjfjs::kColumns, ygjfjs::kColumnCount, [this] { return presenter_->RowCount(); },
      [this](int r, int c) { return presenter_->CellText(r, c); }, this);
  vtMain = NewQueryTree(this, model, ygjfjs::kColumns, ygjfjs::kColumnCount);
  LayoutTop();
}

int TfrmYgjfjscx::PanelHeight() const { return expanded_ ? kExpandedHeight : kCollapsedHeight; }

void TfrmYgjfjscx::LayoutTop() {
  if (!pnlTop) return;
  PlaceQueryParts(this, pnlTop, PanelHeight(), vtMain, pnlPageContrl);
  btnExport->setGeometry(10, 12, 70, 30);
  lblExpand->setGeometry(110, 12, 100, 30);
  // Name, left edge and width: the number edit starts at 515 and is 170 wide, ending at 685, and
  // the search button follows at 705.
  static constexpr TConditionPlace kPlaces[] = {
      {"lblXm", 16, 50},     {"edtXm", 66, 120},     {"lblZjlx", 200, 75},   {"cbbZjlx", 275, 150},
      {"lblZjhm", 440, 75},  {"edtZjhm", 515, 170},  {"btnSearch", 705, 60}, {"btnReset", 775, 60},
  };
  PlaceConditionRow(pnlTop, kPlaces, expanded_);
}

void TfrmYgjfjscx::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

void TfrmYgjfjscx::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  // A view can be shown many times, but loading the widths, registering the handle and starting
  // the timer belong to the first show.
  if (shown_) return;
  shown_ = true;
  GuardHandler(*env_, [this] {
    LoadTreeColumnWidths(vtMain, ygjfjs::kWidthSection);
    handle_ = static_cast<int64_t>(Handle());
    // The handle is passed on before the timer starts, so it is already known when the tick begins
    // a download that will notify this window.
    presenter_->Shown(handle_);
    tmrInit->start();
  });
}

void TfrmYgjfjscx::tmrInitTimer() {
  // Stays false unless Start reports a running download; then the rows need no wait and the view
  // is loaded at once.
  bool waiting = false;
  GuardHandler(*env_, [&] { waiting = presenter_->Start(); });
  if (waiting)
    wait_->start(StaffUpdateTimeout());
  else
    loaded_ = true;
}

// Handles the employee service's notice. Notices outside a wait are ignored, and one that finds no
// outcome for this run's download leaves the wait going. Stopping wait_ keeps the timeout from
// ending the same wait again.
void TfrmYgjfjscx::StaffDataUpdated() {
  if (!presenter_->Waiting()) return;
  bool over = true;
  GuardHandler(*env_, [&] { over = presenter_->Finished(); });
  if (!over) return;
  wait_->stop();
  loaded_ = true;
}

// Disables the enabled top-level windows and remembers exactly those, so a window that was already
// disabled stays so after Unblock. A second call returns early; otherwise it would clear the list
// and the windows could not be given back.
void TfrmYgjfjscx::Block() {
  if (blocked_) return;
  blocked_ = true;
  disabled_.clear();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isEnabled() || w->objectName() == QLatin1String(kWaitBoxName)) continue;
    // Held as QPointer, which turns null if the window is deleted during the wait.
    disabled_.emplace_back(w);
    w->setEnabled(false);
  }
  setUpdatesEnabled(false);
}

// Undoes Block for the remembered windows that still exist; without a preceding Block it does
// nothing.
void TfrmYgjfjscx::Unblock() {
  if (!blocked_) return;
  blocked_ = false;
  for (const QPointer<QWidget>& w : disabled_)
    if (w) w->setEnabled(true);
  disabled_.clear();
  setUpdatesEnabled(true);
  update();
}

bool TfrmYgjfjscx::SetCurrentPage(int page) {
  Tfrm_PageViewBase::SetCurrentPage(page);
  GuardHandler(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TfrmYgjfjscx::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  if (changed) GuardHandler(*env_, [this] { presenter_->Search(); });
  return changed;
}

void TfrmYgjfjscx::btnSearchClick() { presenter_->Search(); }
void TfrmYgjfjscx::btnResetClick() { presenter_->Reset(); }
void TfrmYgjfjscx::btnExportClick() { presenter_->Export(*prompts_); }
// Entering and leaving share one toggle, which swaps the placeholder and the empty edit.
void TfrmYgjfjscx::edtZjhmEnter() { TogglePlaceholder(edtZjhm, ygjfjs::kZjhmPlaceholder); }
void TfrmYgjfjscx::edtZjhmExit() { TogglePlaceholder(edtZjhm, ygjfjs::kZjhmPlaceholder); }

void TfrmYgjfjscx::lblExpandClick() {
  // Flips expanded_ before the layout, which takes the panel height and the visibility of the
  // conditions from it.
  ToggleQueryPanel(expanded_, lblExpand);
  LayoutTop();
  pnlTop->update();
}

void TfrmYgjfjscx::pnlTopPaint(QPainter& g) { PaintQueryPanel(g, pnlTop, lblExpand, expanded_); }
