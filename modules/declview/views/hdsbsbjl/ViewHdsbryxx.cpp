/*
 * Shows the employee lines of one item in a frameless modal window with its own title bar, a row
 * of conditions and a paged list. The form owns the presenter and serves it twice, as the page
 * table and, through TViewLink, as the view. A search runs from the button to the presenter's
 * Query, back into SetCurrentPage, on to LoadPage, and ends in a reset of the model. The model
 * stores no rows and asks the presenter for each cell, so the presenter has to outlive the list.
 */
#include "views/hdsbsbjl/ViewHdsbryxx.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include "baseforms/formshadow.h"
#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/QMXEdit.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/ViewGuards.h"
#include "views/hdsb/HdsbEnv.h"
#include "views/hdsbsbjl/HdsbsbjlEnv.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"

using namespace dunmere;
using namespace dunmere::hdsbsbjl;

namespace {

constexpr int kTitleHeight = 36;
constexpr int kQueryHeight = 56;

// Takes the length from the view, so the text need not end in a NUL, and reads it as UTF-8, the
// encoding of the Chinese captions.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The opener of the assessed declaration form, installed with this unit.
const bool g_opener = (hdsb::SetPreprocessDetailOpener(&ShowPreprocessDetailView), true);

}  // namespace

// ---- Model ----

TRyxxModel::TRyxxModel(THdsbryxxPresenter& presenter, QObject* parent)
    : QAbstractTableModel(parent), presenter_(presenter) {}
// A valid parent means a cell, and cells have no children. Returning 0 there keeps the tree view a
// flat list.
int TRyxxModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : presenter_.RowCount(); }
int TRyxxModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kDetailColumnCount; }

QVariant TRyxxModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return Q(presenter_.CellText(index.row(), index.column()));
    case Qt::ForegroundRole: return corvell::ColorToQColor(kTextColor);
    case Qt::TextAlignmentRole: {
      const int a = kDetailColumns[index.column()].align;
      // Maps the column's 0, 1 or 2 to left, centre or right. The cast is needed because the role
      // expects a plain integer in the QVariant.
      return static_cast<int>((a == 1 ? Qt::AlignHCenter : a == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default: return {};
  }
}

QVariant TRyxxModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kDetailColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kDetailColumns[section].title);
  return {};
}

// Has no data to load: the presenter has already replaced its rows, and the reset makes attached
// views ask for counts and cells again.
void TRyxxModel::Reload() {
  beginResetModel();
  endResetModel();
}

void dunmere::hdsbsbjl::ShowPreprocessDetailView(const hdsb::TItem& item) {
  // The form lives on the stack, so ShowModal has to block until it is closed.
  TfrmHdsbryxx form(nullptr, item);
  form.ShowModal();
}

// ---- What the presenter tells the form ----

class TfrmHdsbryxx::TViewLink : public IHdsbryxxView {
 public:
  explicit TViewLink(TfrmHdsbryxx& form) : f_(form) {}
  TDetailConditions Conditions() override {
    TDetailConditions c;
    c.xm = f_.edtXm->Text();
    c.zjlxIndex = f_.cbbZjlx->currentIndex();
    c.zjhm = f_.edtZjhm->Text();
    return c;
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  void RowsChanged() override {
    // The presenter exists before Build creates the model, and the destructor clears the pointer,
    // so it can be null.
    if (f_.model) f_.model->Reload();
  }
  void SetExportEnabled(bool enabled) override { f_.btnExport->setEnabled(enabled); }

 private:
  TfrmHdsbryxx& f_;
};

// ---- The form ----

TfrmHdsbryxx::TfrmHdsbryxx(QWidget* owner, std::string params) : TfrmHdsbryxx(owner, hdsb::TItem()) {
  // Assigned in the body because a delegating constructor can have no further initialisers. The
  // form then has no item and shows an empty list.
  Params = std::move(params);
}

TfrmHdsbryxx::TfrmHdsbryxx(QWidget* owner, hdsb::TItem item, std::unique_ptr<hdsb::IHdsbEnv> env,
                           std::unique_ptr<IHdsbsbjlEnv> more)
    : Tfrm_PageViewBase(owner, std::string()),
      env_(env ? std::move(env) : std::make_unique<hdsb::THdsbServicesEnv>(nullptr)),
      more_(more ? std::move(more) : std::make_unique<THdsbsbjlServicesEnv>()) {
  setWindowTitle(Q(kDetailCaption));
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  resize(1100, 640);
  // The order matters: the presenter keeps a reference to the link, and the model made in Build
  // keeps one to the presenter.
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<THdsbryxxPresenter>(*env_, *more_, *link_, *this, std::move(item));
  Build();
  Shadow = new corvell::TFormShadow(this);
}

TfrmHdsbryxx::~TfrmHdsbryxx() {
  delete Shadow;
  Shadow = nullptr;
  if (!vstRyxx) return;
  // Saved while the tree and its header still exist, since the column widths are read from them.
  GuardHandler(*env_, [this] { SaveTreeColumnWidths(vstRyxx, kDetailWidthSection); });
  // Deleted here rather than left to Qt, which destroys child widgets only after this class's
  // members, the presenter among them, are gone. The model is still a child of the form and goes
  // with it, so only its pointer is cleared.
  delete vstRyxx;
  vstRyxx = nullptr;
  model = nullptr;
}

void TfrmHdsbryxx::Build() {
  pnl_Titile = new QWidget(this);
  pnl_Titile->setObjectName("pnl_Titile");
  pnl_Titile->setAutoFillBackground(true);
  QPalette p = pnl_Titile->palette();
  p.setColor(QPalette::Window, corvell::ColorToQColor(kLinkColor));
  pnl_Titile->setPalette(p);
  pnl_Titile->installEventFilter(this);
  lblTitle = new QLabel(Q(kDetailCaption), pnl_Titile);
  lblTitle->setObjectName("lblTitle");
  lblTitle->setStyleSheet("color: white;");
  // Lets presses on the caption reach the panel below, whose event filter does the dragging and
  // the maximising.
  lblTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto tool = [this](const char* name, const char* text) {
    auto* b = new QToolButton(pnl_Titile);
    b->setObjectName(name);
    b->setText(Q(text));
    b->setAutoRaise(true);
    return b;
  };
  btn_Max = tool("btn_Max", "□");
  btn_Restore = tool("btn_Restore", "❐");
  // Shares its position with btn_Max; just one of the two is visible, depending on maximised_.
  btn_Restore->hide();
  btn_Close = tool("btn_Close", "×");
  connect(btn_Max, &QToolButton::clicked, this, [this] { pnl_TitileDblClick(); });
  connect(btn_Restore, &QToolButton::clicked, this, [this] { pnl_TitileDblClick(); });
  connect(btn_Close, &QToolButton::clicked, this, [this] { btn_CloseClick(); });

  pnlQuery = new QWidget(this);
  pnlQuery->setObjectName("pnlQuery");
  auto label = [this](const char* text, int x, int w) {
    auto* l = new QLabel(Q(text), pnlQuery);
    l->setGeometry(x, 14, w, 28);
  };
  label("姓名：", 16, 45);
  edtXm = new TQMXEdit(pnlQuery);
  edtXm->setObjectName("edtXm");
  edtXm->setGeometry(61, 14, 120, 28);
  label("证件类型：", 196, 75);
  cbbZjlx = NewNamedComboBox(pnlQuery, "cbbZjlx");
  cbbZjlx->setGeometry(271, 14, 160, 28);
  label("证件号码：", 446, 75);
  edtZjhm = new TQMXEdit(pnlQuery);
  edtZjhm->setObjectName("edtZjhm");
  edtZjhm->setGeometry(521, 14, 170, 28);
  auto button = [this](const char* name, const char* caption, int x) {
    auto* b = new TQMXSpeedButton(pnlQuery);
    b->setObjectName(name);
    b->SetCaption(caption);
    b->setGeometry(x, 14, 60, 28);
    return b;
  };
  btnSearch = button("btnSearch", "查询", 706);
  btnSearch->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnSearchClick(); }); };
  btnExport = button("btnExport", "导出", 776);
  // Stays disabled until a Query reports at least one record through SetExportEnabled.
  btnExport->setEnabled(false);
  btnExport->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnExportClick(); }); };

  model = new TRyxxModel(*presenter_, this);
  vstRyxx = jfgzsbjl::NewListTree(this, model);
  vstRyxx->setObjectName("vstRyxx");
  // These are the defaults; the first showEvent then applies the saved widths.
  for (int c = 0; c < kDetailColumnCount; ++c) vstRyxx->header()->resizeSection(c, kDetailColumns[c].width);
  Layout();
}

void TfrmHdsbryxx::Layout() {
  // Resize events can arrive before Build has created the controls.
  if (!pnl_Titile) return;
  const int w = width();
  pnl_Titile->setGeometry(0, 0, w, kTitleHeight);
  lblTitle->setGeometry(12, 0, 300, kTitleHeight);
  btn_Close->setGeometry(w - 36, 4, 28, 28);
  btn_Max->setGeometry(w - 68, 4, 28, 28);
  btn_Restore->setGeometry(w - 68, 4, 28, 28);
  pnlQuery->setGeometry(0, kTitleHeight, w, kQueryHeight);
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  const int top = kTitleHeight + kQueryHeight;
  // The list takes what the title, the conditions and the page bar leave over: with a height of
  // 640 and a bar of 40 that is 640 - 92 - 40 = 508. The lower bound of 0 avoids a negative height
  // in a very small window.
  vstRyxx->setGeometry(0, top, w, std::max(0, height() - top - bar));
}

void TfrmHdsbryxx::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  Layout();
}

void TfrmHdsbryxx::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  // Show events come again, for example after minimising, and must not reset the conditions or
  // repeat the query.
  if (shown_) return;
  shown_ = true;
  if (Shadow) Shadow->SetActive(true);
  GuardHandler(*env_, [this] {
    LoadTreeColumnWidths(vstRyxx, kDetailWidthSection);
    // Fills the document types, which the combo box then takes over in the same order, so its
    // index also fits the presenter's code list. Query comes last because it reads that index.
    presenter_->Create();
    cbbZjlx->clear();
    cbbZjlx->RelateItems().Clear();
    for (size_t i = 0; i < presenter_->ZjlxNames().size(); ++i) {
      cbbZjlx->addItem(Q(presenter_->ZjlxNames()[i]));
      cbbZjlx->RelateItems().Add(presenter_->ZjlxCodes()[i]);
    }
    cbbZjlx->setCurrentIndex(0);
    presenter_->Query();
  });
}

bool TfrmHdsbryxx::eventFilter(QObject* watched, QEvent* e) {
  if (watched == pnl_Titile) {
    if (e->type() == QEvent::MouseButtonDblClick) {
      pnl_TitileDblClick();
      // Returning true ends the handling of the event, so the panel does not process it as well.
      return true;
    }
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      pnl_TitileMouseDown();
      return true;
    }
  }
  return Tfrm_PageViewBase::eventFilter(watched, e);
}

void TfrmHdsbryxx::pnl_TitileDblClick() {
  if (!maximised_) {
    // Remembered before the geometry changes, because restoring uses these bounds and not a
    // maximised state of Qt's own.
    normalBounds_ = geometry();
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // The screen less the task bar.
    if (s) setGeometry(s->availableGeometry());
    maximised_ = true;
    btn_Max->hide();
    btn_Restore->show();
  } else {
    if (normalBounds_.isValid()) setGeometry(normalBounds_);
    maximised_ = false;
    btn_Restore->hide();
    btn_Max->show();
  }
}

void TfrmHdsbryxx::pnl_TitileMouseDown() {
  // A maximised window is not dragged, as it would leave its place while maximised_ still says it
  // fills the screen.
  if (maximised_) return;
  if (QWindow* w = windowHandle()) w->startSystemMove();
}

void TfrmHdsbryxx::btn_CloseClick() { close(); }

void TfrmHdsbryxx::ShowModal() {
  setWindowModality(Qt::ApplicationModal);
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect area = s->availableGeometry();
    move(area.center() - rect().center());
  }
  // Closing must only hide the form: it is a local variable of ShowPreprocessDetailView, and
  // deleting it on close would destroy it twice.
  setAttribute(Qt::WA_DeleteOnClose, false);
  show();
  QEventLoop loop;
  // Closing hides the form: the loop ends then.
  while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
}

bool TfrmHdsbryxx::SetCurrentPage(int page) {
  // The base goes first so that CurrentPage is already the new page when LoadPage reads it.
  Tfrm_PageViewBase::SetCurrentPage(page);
  GuardHandler(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TfrmHdsbryxx::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // A new page size changes the number of pages, so the whole query runs again and the list
  // returns to page 1. It also picks up conditions edited since the last search.
  if (changed) GuardHandler(*env_, [this] { presenter_->Query(); });
  return changed;
}

void TfrmHdsbryxx::btnSearchClick() { presenter_->Query(); }
void TfrmHdsbryxx::btnExportClick() { presenter_->Export(); }
