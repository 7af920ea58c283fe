/*
 * Lays out the query form and joins its widgets to the presenter. User actions go to the presenter
 * under Guard; its answers come back through TViewLink, which copies box states into the combos
 * and resets the list model. The form is also the presenter's page table, so moving to a page here
 * is what loads that page's lines. The shared flag filling_ keeps combo updates made by the code
 * from being taken for choices by the user. The first query is posted from the first show event.
 */
#include "views/sbmxcx/ViewSbmxcx.h"

#include <cstdio>

#include <QHeaderView>
#include <QLabel>
#include <QPainter>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/PlaceholderUtil.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"
#include "views/jfgzsbjl/ViewJfgzsbjlmx.h"
#include "views/sbmxcx/SbmxcxEnv.h"
#include "views/sbmxcx/ViewDownloadSbmx.h"
#include "win/window.h"

using namespace dunmere;
using namespace dunmere::sbmxcx;

namespace {

// Leaves room for all the condition rows: the third one starts at 66 + 2 * 38 = 142 and ends at
// 170.
constexpr int kExpandedHeight = 180;
constexpr int kCollapsedHeight = 56;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

std::string MonthOf(TgsTesselDateEdit* edit) { return win::FormatDateTime("yyyy-mm", edit->GetDate()); }

// The edit needs a full date, so the first of the month stands for it: "2024-05" sets 1 May 2024.
// Text that is no month leaves the edit as it was.
void SetMonth(TgsTesselDateEdit* edit, const std::string& month) {
  int y = 0, m = 0;
  win::TDateTime d = 0;
  if (std::sscanf(month.c_str(), "%4d-%2d", &y, &m) == 2 && win::TryEncodeDate(y, m, 1, d)) edit->SetDate(d);
}

}  // namespace

// ---- Model ----

TSbmxcxModel::TSbmxcxModel(TSbmxcxPresenter& presenter, QObject* parent)
    : QAbstractTableModel(parent), presenter_(presenter) {}

int TSbmxcxModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : presenter_.RowCount(); }
int TSbmxcxModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TSbmxcxModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return Q(presenter_.CellText(index.row(), index.column()));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (kColumns[index.column()].right ? Qt::AlignRight : Qt::AlignLeft));
    default: return {};
  }
}

QVariant TSbmxcxModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kColumns[section].title);
  return {};
}

// Called after the presenter has replaced its page. The full reset makes the tree drop its indexes
// and ask for the row count again.
void TSbmxcxModel::Reload() {
  beginResetModel();
  endResetModel();
}

// ---- What the presenter tells the form ----

class TfrmSbmxcx::TViewLink : public ISbmxcxView {
 public:
  explicit TViewLink(TfrmSbmxcx& form) : f_(form) {}
  void BoxChanged(TBox box) override {
    TQMXComboBox* c = f_.BoxControl(box);
    if (!c) return;
    const TCodeBox& b = f_.presenter_->Box(box);
    // The former value is restored, not simply set to false, so an update nested in another
    // filling does not lift the block too early. Without the flag, clear and setCurrentIndex would
    // fire the change handler and start the presenter's cascade again.
    const bool was = f_.filling_;
    f_.filling_ = true;
    c->clear();
    c->RelateItems().Clear();
    for (const std::string& n : b.names) c->addItem(Q(n));
    // The codes are stored beside the items in the same order, so one index fits both.
    for (const std::string& code : b.codes) c->RelateItems().Add(code);
    c->setCurrentIndex(b.index);
    c->setEnabled(b.enabled);
    f_.filling_ = was;
  }
  void RowsChanged() override {
    // The model is null before Build has made it and again once the destructor has deleted the
    // tree.
    if (!f_.model) return;
    f_.model->Reload();
    f_.btnExport->setEnabled(f_.presenter_->ExportEnabled());
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  TConditions Conditions() override {
    TConditions c;
    // The edits do not exist before Build, so the default conditions are returned.
    if (!f_.dtSbyf) return c;
    c.ssqq = MonthOf(f_.dtSbyf);
    c.ssqz = MonthOf(f_.dtSbyfEnd);
    c.zjlxIndex = f_.cbbZjlx->currentIndex();
    c.xm = f_.edtXm->Text();
    c.zjhm = f_.edtZjhm->Text();
    return c;
  }
  void SetConditions(const TConditions& c) override {
    if (!f_.dtSbyf) return;
    SetMonth(f_.dtSbyf, c.ssqq);
    SetMonth(f_.dtSbyfEnd, c.ssqz);
    // During Create the combo is still empty, so index 0 fails this test; the constructor selects
    // the first entry after adding the items.
    if (c.zjlxIndex < f_.cbbZjlx->count()) f_.cbbZjlx->setCurrentIndex(c.zjlxIndex);
    f_.edtXm->SetText(c.xm);
    ShowConditionText(f_.edtZjhm, c.zjhm, kZjhmPlaceholder);
  }

 private:
  TfrmSbmxcx& f_;
};

// ---- The form ----

TfrmSbmxcx::TfrmSbmxcx(QWidget* owner, std::string params)
    : TfrmSbmxcx(owner, std::move(params),
                 std::make_unique<TSbmxcxServicesEnv>([this](const nlohmann::json& records) {
                   // Uses env_ when it is called, not while the environment is being constructed,
                   // when the member is not set yet.
                   return ShowDownloadSbmx(*env_, records, this);
                 })) {}

TfrmSbmxcx::TfrmSbmxcx(QWidget* owner, std::string params, std::unique_ptr<ISbmxcxEnv> env,
                       std::unique_ptr<IViewPrompts> prompts)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)), prompts_(std::move(prompts)) {
  setWindowTitle(Q(kCaption));
  if (!prompts_) prompts_ = std::make_unique<jfgzsbjl::TDialogPrompts>(this);
  link_ = std::make_unique<TViewLink>(*this);
  // The presenter keeps references to the environment, the link and this form, so the first two
  // have to exist by now. Build comes after it, because the list model refers to the presenter.
  presenter_ = std::make_unique<TSbmxcxPresenter>(*env_, *link_, *this);
  Build();
  filling_ = true;
  cbbZjlx->clear();
  cbbZjlx->RelateItems().Clear();
  filling_ = false;
  // Creation failures reach whoever creates the view.
  presenter_->Create();
  for (const std::string& n : presenter_->ZjlxNames()) cbbZjlx->addItem(Q(n));
  for (const std::string& c : presenter_->ZjlxCodes()) cbbZjlx->RelateItems().Add(c);
  cbbZjlx->setCurrentIndex(0);
  // Build leaves the combos without the presenter's entries; this copies the starting state of
  // every box, including which ones are disabled.
  for (TBox b : {TBox::Sbjbjg, TBox::Dwsbbm, TBox::Zsxm, TBox::Zspm, TBox::Zszm}) link_->BoxChanged(b);
}

TfrmSbmxcx::~TfrmSbmxcx() {
  if (!vtMain) return;
  // The widths are taken from the tree, so they are saved before it is deleted.
  SaveTreeColumnWidths(vtMain, kWidthSection);
  // The tree reads the presenter's lines: it goes before the presenter does.
  delete vtMain;
  vtMain = nullptr;
  // A null model makes a late RowsChanged return early.
  model = nullptr;
}

TQMXComboBox* TfrmSbmxcx::BoxControl(TBox box) const {
  switch (box) {
    case TBox::Sbjbjg: return cbbSbjbjg;
    case TBox::Dwsbbm: return cbbDwsbbm;
    case TBox::Zsxm: return cbbZsxmdm;
    case TBox::Zspm: return cbbZspmdm;
    case TBox::Zszm: return cbbZszmdm;
  }
  return nullptr;
}

// LayoutTop finds the controls by object name, so a name given here has to match its entry in
// kPlaces.
void TfrmSbmxcx::Build() {
  pnlTop = new jfgzsb::TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  pnlTop->OnPaint = [this](QPainter& g) { pnlTopPaint(g); };
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  auto label = [this](const char* name, const char* text) { return NewNamedLabel(pnlTop, name, text); };
  auto combo = [this](const char* name) { return NewNamedComboBox(pnlTop, name); };
  auto month = [this](const char* name) {
    auto* d = new TgsTesselDateEdit(pnlTop);
    d->setObjectName(name);
    d->SetCalendarMode(cmMonths);
    d->SetDateFmt("yyyy-mm");
    SetDateEditFont(d, "微软雅黑", 10, 3355443);
    return d;
  };
  btnExport = button("btnExport", "导出");
  btnExport->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnExportClick(); }); };
  // Stays disabled until RowsChanged reports a page that has lines.
  btnExport->setEnabled(false);
  lblExpand = new jfgzsb::TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { Guard(*env_, [this] { lblExpandClick(); }); };

  label("lblSbyf", "费款所属期：");
  dtSbyf = month("dtSbyf");
  label("lblSbyfTo", "至");
  dtSbyfEnd = month("dtSbyfEnd");
  label("lblSbjbjg", "社保经办机构：");
  cbbSbjbjg = combo("cbbSbjbjg");
  label("lblDwsbbm", "单位编号：");
  cbbDwsbbm = combo("cbbDwsbbm");
  label("lblZsxmdm", "征收项目：");
  cbbZsxmdm = combo("cbbZsxmdm");
  label("lblZspmdm", "征收品目：");
  cbbZspmdm = combo("cbbZspmdm");
  label("lblZszmdm", "征收子目：");
  cbbZszmdm = combo("cbbZszmdm");
  label("lblXm", "姓名：");
  edtXm = new TQMXUnicodeEdit(pnlTop);
  edtXm->setObjectName("edtXm");
  label("lblZjlx", "证件类型：");
  cbbZjlx = combo("cbbZjlx");
  label("lblZjhm", "证件号码：");
  edtZjhm = new TQMXEdit(pnlTop);
  edtZjhm->setObjectName("edtZjhm");
  // The edit starts with the placeholder, which QueryObject sends as an empty number.
  edtZjhm->SetText(kZjhmPlaceholder);
  edtZjhm->OnEnter = [this](corvell::TObject*) { edtZjhmEnter(); };
  edtZjhm->OnExit = [this](corvell::TObject*) { edtZjhmExit(); };
  btnSearch = button("btnSearch", "查询");
  btnReset = button("btnReset", "重置");
  btnSearch->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnSearchClick(); }); };
  btnReset->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnResetClick(); }); };

  // Connects a combo to one of the presenter's handlers. Changes made while filling_ is set are
  // ignored, since they come from BoxChanged and the presenter already knows them.
  auto onChange = [this](TQMXComboBox* box, void (TSbmxcxPresenter::*handler)(int)) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, handler](int) {
      if (!filling_) Guard(*env_, [&] { ((*presenter_).*handler)(box->currentIndex()); });
    });
  };
  onChange(cbbSbjbjg, &TSbmxcxPresenter::SbjbjgChanged);
  onChange(cbbDwsbbm, &TSbmxcxPresenter::DwsbbmChanged);
  onChange(cbbZsxmdm, &TSbmxcxPresenter::ZsxmChanged);
  onChange(cbbZspmdm, &TSbmxcxPresenter::ZspmChanged);
  onChange(cbbZszmdm, &TSbmxcxPresenter::ZszmChanged);

  model = new TSbmxcxModel(*presenter_, this);
  vtMain = jfgzsbjl::NewListTree(this, model);
  for (int c = 0; c < kColumnCount; ++c) vtMain->header()->resizeSection(c, kColumns[c].width);
  LayoutTop();
}

void TfrmSbmxcx::LayoutTop() {
  // A resize may arrive before Build has made the panel.
  if (!pnlTop) return;
  const int w = width();
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlTop->setGeometry(0, 0, w, h);
  btnExport->setGeometry(10, 12, 70, 30);
  lblExpand->setGeometry(110, 12, 100, 30);
  // Three rows of conditions: label width, control width.
  struct TPlace {
    const char* name;
    int x, row, width;
  };
  static constexpr TPlace kPlaces[] = {
      {"lblSbyf", 16, 0, 90},    {"dtSbyf", 106, 0, 110},    {"lblSbyfTo", 222, 0, 20},
      {"dtSbyfEnd", 244, 0, 110}, {"lblSbjbjg", 370, 0, 100}, {"cbbSbjbjg", 470, 0, 200},
      {"lblDwsbbm", 686, 0, 75},  {"cbbDwsbbm", 761, 0, 150}, {"lblZsxmdm", 16, 1, 90},
      {"cbbZsxmdm", 106, 1, 150}, {"lblZspmdm", 270, 1, 75},  {"cbbZspmdm", 345, 1, 200},
      {"lblZszmdm", 560, 1, 75},  {"cbbZszmdm", 635, 1, 200}, {"lblXm", 16, 2, 90},
      {"edtXm", 106, 2, 120},     {"lblZjlx", 240, 2, 75},    {"cbbZjlx", 315, 2, 150},
      {"lblZjhm", 480, 2, 75},    {"edtZjhm", 555, 2, 170},   {"btnSearch", 745, 2, 60},
      {"btnReset", 815, 2, 60},
  };
  for (const TPlace& p : kPlaces) {
    // A name without a direct child of the panel is skipped. The three rows start at y 66, 104 and
    // 142.
    if (auto* c = pnlTop->findChild<QWidget*>(QString::fromLatin1(p.name), Qt::FindDirectChildrenOnly)) {
      c->setGeometry(p.x, 66 + p.row * 38, p.width, 28);
      // Collapsing hides the conditions but does not clear them, so they still apply to the next
      // query.
      c->setVisible(expanded_);
    }
  }
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  // The list takes what the panel and the page bar leave, and never a negative height in a small
  // window.
  vtMain->setGeometry(0, h, w, std::max(0, height() - h - bar));
}

void TfrmSbmxcx::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

void TfrmSbmxcx::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  // The form can be shown many times; the column widths and the first query belong to the first
  // time only.
  if (shown_) return;
  shown_ = true;
  Guard(*env_, [this] { FormShow(); });
}

void TfrmSbmxcx::FormShow() {
  LoadTreeColumnWidths(vtMain, kWidthSection);
  // Posting returns at once, so the show event finishes before the first query starts.
  win::PostMessage(Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0);
}

void TfrmSbmxcx::ViewLoadData() { Guard(*env_, [this] { presenter_->Show(); }); }

// The base class moves first, because LoadPage reads the current page from the page table. A
// failed load is shown by Guard here and does not break off the FullReload that asked for the
// page.
bool TfrmSbmxcx::SetCurrentPage(int page) {
  Tfrm_PageViewBase::SetCurrentPage(page);
  Guard(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TfrmSbmxcx::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // With another page size the old page number would stand for other lines, so the list is counted
  // again and starts at page 1.
  if (changed) Guard(*env_, [this] { presenter_->FullReload(); });
  return changed;
}

void TfrmSbmxcx::btnSearchClick() { presenter_->Search(); }
void TfrmSbmxcx::btnResetClick() { presenter_->Reset(); }
void TfrmSbmxcx::btnExportClick() { presenter_->Export(*prompts_); }
void TfrmSbmxcx::edtZjhmEnter() { TogglePlaceholder(edtZjhm, kZjhmPlaceholder); }
void TfrmSbmxcx::edtZjhmExit() { TogglePlaceholder(edtZjhm, kZjhmPlaceholder); }

void TfrmSbmxcx::lblExpandClick() {
  // The flag changes first, since the caption, the layout and the painted frame all depend on it.
  expanded_ = !expanded_;
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  LayoutTop();
  // The frame is painted from expanded_, so the panel is redrawn even where its geometry has not
  // changed.
  pnlTop->update();
}

void TfrmSbmxcx::pnlTopPaint(QPainter& g) {
  g.fillRect(pnlTop->rect(), Qt::white);
  const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
  // The frame follows the panel's height: expanded it is 180 - 56 = 124 high, collapsed 56 - 56 =
  // 0, so only the tab around the label has any extent.
  const QRect panel(6, 52, std::max(0, pnlTop->width() - 12), std::max(0, pnlTop->height() - 56));
  DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
}
