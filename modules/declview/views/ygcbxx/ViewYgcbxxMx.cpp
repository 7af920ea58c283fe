/*
 * Shows one employee's details in a modal dialog: personal data, a choice of agency and unit
 * number, and the registration with its items. Showing it posts a load message, and WndProc turns
 * that into the presenter's Load. The presenter answers through TViewLink, which fills labels,
 * combo boxes and grid, while a choice made in a combo box goes back to the presenter. Both
 * directions meet in the combo boxes, so filling_ marks changes made by the link and keeps them
 * from being reported as the user's.
 */
#include "views/ygcbxx/ViewYgcbxxMx.h"

#include <atomic>

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "declview/viewprotocol.h"
#include "views/ViewForms.h"
#include "views/ViewGuards.h"
#include "views/jfgzsb/DlgParts.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"
#include "views/ygcbxx/YgcbxxEnv.h"

using namespace dunmere;
using namespace dunmere::ygcbxx;
using dunmere::jfgzsb::Q;

namespace {

constexpr int kItemRowHeight = 32;
constexpr int kItemHeaderHeight = 32;
// Null unless a hook is set, and then ShowYgcbxxMx just runs the dialog. Being atomic, it may be
// set from another thread.
std::atomic<void (*)(TfrmYgcbxxMx&)> g_hook{nullptr};

}  // namespace

// ---- Model ----

TYgcbxxMxModel::TYgcbxxMxModel(TYgcbxxMxPresenter& presenter, QObject* parent)
    : QAbstractTableModel(parent), presenter_(presenter) {}

// The items are flat: a row asked for its children has none.
int TYgcbxxMxModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : presenter_.ItemCount(); }
int TYgcbxxMxModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kMxColumnCount; }

QVariant TYgcbxxMxModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    // The hint repeats the cell's text, so a value cut off by a narrow column can still be read.
    case Qt::ToolTipRole: return Q(presenter_.ItemText(index.row(), index.column()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (kMxColumns[index.column()].right ? Qt::AlignRight : Qt::AlignLeft));
    default: return {};
  }
}

QVariant TYgcbxxMxModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kMxColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kMxColumns[section].header);
  return {};
}

void TYgcbxxMxModel::Reload() {
  beginResetModel();
  endResetModel();
}

// ---- What the presenter tells the dialog ----

class TfrmYgcbxxMx::TViewLink : public IYgcbxxMxView {
 public:
  explicit TViewLink(TfrmYgcbxxMx& d) : d_(d) {}
  void BasicChanged() override {
    const TMxBasic& b = d_.presenter_->Basic();
    SetValue(d_.lblXm, b.xm);
    SetValue(d_.lblXb, b.xb);
    SetValue(d_.lblZjlx, b.zjlx);
    SetValue(d_.lblZjhm, b.zjhm);
    SetValue(d_.lblCsrq, b.csrq);
    SetValue(d_.lblNsrsbh, b.nsrsbh);
    SetValue(d_.lblGjdq, b.gjdq);
  }
  void AgenciesChanged() override {
    // Held for the whole refill: clearing the box, adding the first entry and setting the index
    // can each change the current index and would otherwise reach AgencyChanged.
    Filling f(d_);
    d_.cbbSbjbjg->clear();
    d_.cbbSbjbjg->RelateItems().Clear();
    for (const std::string& n : d_.presenter_->AgencyNames()) d_.cbbSbjbjg->addItem(Q(n));
    for (const std::string& c : d_.presenter_->AgencyCodes()) d_.cbbSbjbjg->RelateItems().Add(c);
    // Qt selects the first entry added to an empty box. This takes the selection back, so nothing
    // is chosen until SelectAgency says so.
    d_.cbbSbjbjg->setCurrentIndex(-1);
  }
  void SelectAgency(int index) override {
    // The presenter gets no AgencyChanged for a selection it makes itself, so whatever should
    // follow from it has to be started on its side.
    Filling f(d_);
    d_.cbbSbjbjg->setCurrentIndex(index);
  }
  void FocusAgency() override {
    // A hidden or disabled box is left alone, as it could not take the focus now.
    if (d_.cbbSbjbjg->isVisible() && d_.cbbSbjbjg->isEnabled()) d_.cbbSbjbjg->setFocus();
  }
  void UnitsChanged() override {
    Filling f(d_);
    d_.cbbDwsbbm->clear();
    d_.cbbDwsbbm->RelateItems().Clear();
    for (const std::string& u : d_.presenter_->Units()) {
      d_.cbbDwsbbm->addItem(Q(u));
      // The unit number serves as both the shown text and the code.
      d_.cbbDwsbbm->RelateItems().Add(u);
    }
    d_.cbbDwsbbm->setCurrentIndex(-1);
  }
  void SelectUnit(int index) override {
    Filling f(d_);
    d_.cbbDwsbbm->setCurrentIndex(index);
  }
  void RegistrationChanged() override {
    const auto& r = d_.presenter_->Registration();
    SetValue(d_.lblRybh, r.grsbbm);
    SetValue(d_.lblSbhm, r.sbhm);
    SetValue(d_.lblHjlx, r.hjlxMc);
    SetValue(d_.lblYddh, r.yddh);
    SetValue(d_.lblTxdz, r.txdz);
    // The grid's items change along with the registration, so they are read again here.
    d_.model->Reload();
  }

 private:
  struct Filling {
    // The former value is kept so that fillings can nest: an inner one finds true and restores
    // true, and only the outermost one opens the way for the handlers again.
    explicit Filling(TfrmYgcbxxMx& d) : d(d), was(d.filling_) { d.filling_ = true; }
    ~Filling() { d.filling_ = was; }
    TfrmYgcbxxMx& d;
    bool was;
  };
  TfrmYgcbxxMx& d_;
};

// ---- The dialog ----

TfrmYgcbxxMx::TfrmYgcbxxMx(QWidget* owner, std::string djxh, std::string rydjxh)
    : TfrmYgcbxxMx(owner, std::move(djxh), std::move(rydjxh), std::make_unique<TYgcbxxMxServicesEnv>()) {}

TfrmYgcbxxMx::TfrmYgcbxxMx(QWidget* owner, std::string djxh, std::string rydjxh, std::unique_ptr<IYgcbxxMxEnv> env)
    : Tfrm_CustomedDlg(owner), env_(std::move(env)) {
  setObjectName(QStringLiteral("frmYgcbxxMx"));
  setWindowTitle(Q(kMxTitle));
  lblSysTitle->setText(Q(kMxTitle));
  setModal(true);
  link_ = std::make_unique<TViewLink>(*this);
  // Needs the link made above, and has to exist before Build, whose table model takes a reference
  // to it.
  presenter_ = std::make_unique<TYgcbxxMxPresenter>(*env_, *link_, std::move(djxh), std::move(rydjxh));
  Build();
}

TfrmYgcbxxMx::~TfrmYgcbxxMx() {
  // The grid reads the presenter's rows: it goes before the presenter does.
  delete vtMain;
  vtMain = nullptr;
  model = nullptr;
}

void TfrmYgcbxxMx::SetValue(QLabel* label, const std::string& text) {
  label->setText(Q(text));
  label->setToolTip(Q(text));
}

void TfrmYgcbxxMx::Build() {
  resize(860, 560);
  QWidget* client = jfgzsb::InstallClientArea(*this);
  auto* grid = new QGridLayout();
  grid->setContentsMargins(20, 12, 20, 6);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  // Each pair takes two of the grid's six columns: pair 2 puts its title in column 4 and its value
  // in column 5. The headings therefore span 6.
  auto pair = [&](int row, int col, const char* title, const char* name) {
    grid->addWidget(new QLabel(Q(title), client), row, col * 2, Qt::AlignRight | Qt::AlignVCenter);
    auto* value = new QLabel(client);
    value->setObjectName(QString::fromLatin1(name));
    value->setMinimumWidth(160);
    grid->addWidget(value, row, col * 2 + 1);
    return value;
  };
  auto heading = [&](int row, const char* text) {
    auto* l = new QLabel(Q(text), client);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    grid->addWidget(l, row, 0, 1, 6);
  };
  heading(0, "基本信息");
  lblXm = pair(1, 0, "姓名：", "lblXm");
  lblXb = pair(1, 1, "性别：", "lblXb");
  lblZjlx = pair(1, 2, "证件类型：", "lblZjlx");
  lblZjhm = pair(2, 0, "证件号码：", "lblZjhm");
  lblCsrq = pair(2, 1, "出生日期：", "lblCsrq");
  lblNsrsbh = pair(2, 2, "纳税人识别号：", "lblNsrsbh");
  lblGjdq = pair(3, 0, "国籍（地区）：", "lblGjdq");
  heading(4, "参保信息");
  // This row is laid by hand in the same columns, because pair makes labels and these two values
  // are combo boxes.
  grid->addWidget(new QLabel(Q("社保经办机构："), client), 5, 0, Qt::AlignRight | Qt::AlignVCenter);
  cbbSbjbjg = NewNamedComboBox(client, "cbbSbjbjg");
  grid->addWidget(cbbSbjbjg, 5, 1);
  grid->addWidget(new QLabel(Q("单位编号："), client), 5, 2, Qt::AlignRight | Qt::AlignVCenter);
  cbbDwsbbm = NewNamedComboBox(client, "cbbDwsbbm");
  grid->addWidget(cbbDwsbbm, 5, 3);
  lblRybh = pair(6, 0, "人员编号：", "lblRybh");
  lblYddh = pair(6, 1, "移动电话：", "lblYddh");
  lblSbhm = pair(6, 2, "社会保障号码：", "lblSbhm");
  lblHjlx = pair(7, 0, "户籍类型：", "lblHjlx");
  lblTxdz = pair(7, 1, "通讯地址：", "lblTxdz");

  model = new TYgcbxxMxModel(*presenter_, this);
  vtMain = new QTreeView(client);
  vtMain->setObjectName("vtMain");
  // With no branches and nothing to expand, the tree view looks and works like a plain table.
  vtMain->setRootIsDecorated(false);
  vtMain->setItemsExpandable(false);
  vtMain->setUniformRowHeights(true);
  vtMain->setSelectionBehavior(QAbstractItemView::SelectRows);
  vtMain->setSelectionMode(QAbstractItemView::SingleSelection);
  vtMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vtMain->setHeader(new jfgzsb::TJfgzsbHeader(vtMain, kItemHeaderHeight));
  vtMain->setItemDelegate(new jfgzsbjl::TRowHeightDelegate(kItemRowHeight, vtMain));
  // Hands the model from the dialog to the tree, so that deleting the tree in the destructor takes
  // the model along while the presenter is still there.
  model->setParent(vtMain);
  vtMain->setModel(model);
  for (int c = 0; c < kMxColumnCount; ++c) vtMain->header()->resizeSection(c, kMxColumns[c].width);

  auto* body = new QVBoxLayout(client);
  body->setContentsMargins(0, 0, 0, 0);
  body->addLayout(grid);
  auto* gridBox = new QVBoxLayout();
  gridBox->setContentsMargins(20, 0, 20, 10);
  gridBox->addWidget(vtMain);
  // The stretch gives the item grid all spare height; the fields above keep theirs.
  body->addLayout(gridBox, 1);

  btnClose = jfgzsb::AddBottomButton(*this, "btnClose", "关闭");
  btnClose->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnCloseClick(); }); };
  // The signal comes for changes by the user and by code alike, and filling_ tells them apart. It
  // is tested when the signal arrives, while the link's guard is still in place.
  connect(cbbSbjbjg, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!filling_) GuardHandler(*env_, [this] { cbbSbjbjgChange(); });
  });
  connect(cbbDwsbbm, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!filling_) GuardHandler(*env_, [this] { cbbDwsbbmChange(); });
  });
}

void TfrmYgcbxxMx::FormShow() {
  Tfrm_CustomedDlg::FormShow();
  // Only the first show loads; a later one keeps the data and the choices made.
  if (shown_) return;
  shown_ = true;
  // Posted, so the loading starts from the message loop and not inside the showing.
  win::PostMessage(Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0);
}

win::LRESULT TfrmYgcbxxMx::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // Handled here completely; the other messages go to the base.
  if (msg == declview::WM_VIEW_LOAD_DATA) {
    ViewLoadData();
    return 0;
  }
  return Tfrm_CustomedDlg::WndProc(hwnd, msg, wp, lp);
}

void TfrmYgcbxxMx::ViewLoadData() { GuardHandler(*env_, [this] { presenter_->Load(); }); }

void TfrmYgcbxxMx::btnCloseClick() { reject(); }

void TfrmYgcbxxMx::cbbSbjbjgChange() { presenter_->AgencyChanged(cbbSbjbjg->currentIndex()); }

void TfrmYgcbxxMx::cbbDwsbbmChange() { presenter_->UnitChanged(cbbDwsbbm->currentIndex()); }

namespace dunmere {

// The hook stays for each later dialog until it is replaced; null turns it off.
void SetYgcbxxMxHook(void (*hook)(TfrmYgcbxxMx& dialog)) { g_hook = hook; }

void ShowYgcbxxMx(const std::string& djxh, const std::string& rydjxh) {
  TfrmYgcbxxMx dialog(nullptr, djxh, rydjxh);
  // The zero timer fires only once exec has its event loop running, so the hook meets a working
  // dialog and can operate or close it. With the dialog as context the call is dropped if the
  // dialog is gone by then.
  if (auto hook = g_hook.load()) QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
  // Returns when the dialog closes, so both the dialog and the strings passed in last as long as
  // they are needed.
  dialog.exec();
}

}  // namespace dunmere
