/*
 * Puts the registration query on screen: a panel of buttons and three code boxes above a tree of
 * rows. Clicks and box changes go through GuardHandler to the presenter, which holds the codes and
 * rows and answers through TViewLink; that link then reloads the model or refills a box. The form
 * also serves as the presenter's page table, so page and size changes are made in the base class
 * before the presenter is asked for rows. Loading starts from a message posted at the first show.
 */
#include "views/query/ViewDwcbxxcx.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTreeView>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/ViewGuards.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjlmx.h"
#include "views/query/QueryForms.h"
#include "win/window.h"

using namespace dunmere;
using namespace dunmere::query;

namespace {
// Collapsed, the panel still holds the button row, which ends at 12 + 30 = 42, inside 56.
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 56;
}  // namespace

// Carries the presenter's reports to the form's controls. It keeps only a reference, so the form
// must outlive it.
class TfrmDwcbxxcx::TViewLink : public IQueryView {
 public:
  explicit TViewLink(TfrmDwcbxxcx& form) : f_(form) {}
  void RowsChanged() override {
    // There is no model until the end of Build, nor after the destructor has cleared it; a report
    // at such a time is dropped.
    if (!f_.model) return;
    f_.model->Reload();
    f_.btnExport->setEnabled(f_.presenter_->ExportEnabled());
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  void BoxChanged(int box) override {
    TQMXComboBox* c = f_.BoxControl(box);
    if (!c) return;
    const TCodeBox& b = f_.presenter_->Box(box);
    // Clearing, adding and selecting items all make the combo signal an index change. The flag
    // keeps those signals from reaching the presenter as if the user had chosen. The earlier value
    // is put back, so a refill nested in another does not lift the outer one's block.
    const bool was = f_.filling_;
    f_.filling_ = true;
    c->clear();
    // The codes are refilled together with the names, so that an index means the same entry in
    // both lists.
    c->RelateItems().Clear();
    for (const std::string& n : b.names) c->addItem(Q(n));
    for (const std::string& code : b.codes) c->RelateItems().Add(code);
    c->setCurrentIndex(b.index);
    c->setEnabled(b.enabled);
    f_.filling_ = was;
  }

 private:
  TfrmDwcbxxcx& f_;
};

TfrmDwcbxxcx::TfrmDwcbxxcx(QWidget* owner, std::string params)
    : TfrmDwcbxxcx(owner, std::move(params), std::make_unique<TQueryServicesEnv>()) {}

// The order matters: the presenter takes the link by reference, and the callbacks set in Build use
// the presenter. Null prompts are replaced by dialogs owned by this form.
TfrmDwcbxxcx::TfrmDwcbxxcx(QWidget* owner, std::string params, std::unique_ptr<IQueryEnv> env,
                           std::unique_ptr<IViewPrompts> prompts)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)), prompts_(std::move(prompts)) {
  setWindowTitle(Q(dwcbxx::kCaption));
  if (!prompts_) prompts_ = std::make_unique<jfgzsbjl::TDialogPrompts>(this);
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TDwcbxxcxPresenter>(*env_, *link_, *this);
  Build();
  // Build leaves the combos empty; this shows the presenter's starting state, "请选择" alone, before
  // anything is loaded.
  for (int b : {dwcbxx::kSwjg, dwcbxx::kSbjbjg, dwcbxx::kDwsbbm}) link_->BoxChanged(b);
}

TfrmDwcbxxcx::~TfrmDwcbxxcx() {
  if (!vtMain) return;
  // The widths are read from the tree, so they are saved before it is deleted.
  SaveTreeColumnWidths(vtMain, dwcbxx::kWidthSection);
  // The tree reads the presenter's rows: it goes before the presenter does.
  delete vtMain;
  vtMain = nullptr;
  model = nullptr;
}

// An unknown box number gives null, which BoxChanged passes over.
TQMXComboBox* TfrmDwcbxxcx::BoxControl(int box) const {
  switch (box) {
    case dwcbxx::kSwjg: return cbbSwjg;
    case dwcbxx::kSbjbjg: return cbbSbjbjg;
    case dwcbxx::kDwsbbm: return cbbDwsbbm;
    default: return nullptr;
  }
}

void TfrmDwcbxxcx::Build() {
  pnlTop = new jfgzsb::TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  pnlTop->OnPaint = [this](QPainter& g) { pnlTopPaint(g); };
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  auto label = [this](const char* name, const char* text) { return NewNamedLabel(pnlTop, name, text); };
  auto combo = [this](const char* name) { return NewNamedComboBox(pnlTop, name); };
  btnUpdate = button("btnUpdate", "更新");
  btnUpdate->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnUpdateClick(); }); };
  btnExport = button("btnExport", "导出");
  btnExport->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnExportClick(); }); };
  // Stays disabled until RowsChanged finds rows on the page.
  btnExport->setEnabled(false);
  lblExpand = new jfgzsb::TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(ExpandCaption(true));
  lblExpand->OnClick = [this] { GuardHandler(*env_, [this] { lblExpandClick(); }); };
  label("lblSwjg", "主管税务机关：");
  cbbSwjg = combo("cbbSwjg");
  label("lblSbjbjg", "社保经办机构：");
  cbbSbjbjg = combo("cbbSbjbjg");
  label("lblDwsbbm", "单位编号：");
  cbbDwsbbm = combo("cbbDwsbbm");
  btnSearch = button("btnSearch", "查询");
  btnReset = button("btnReset", "重置");
  btnSearch->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnSearchClick(); }); };
  btnReset->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnResetClick(); }); };
  // Ties a combo to one presenter method, skipping changes made while BoxChanged refills it.
  auto onChange = [this](TQMXComboBox* box, void (TDwcbxxcxPresenter::*handler)(int)) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, handler](int) {
      if (!filling_) GuardHandler(*env_, [&] { ((*presenter_).*handler)(box->currentIndex()); });
    });
  };
  onChange(cbbSwjg, &TDwcbxxcxPresenter::SwjgChanged);
  onChange(cbbSbjbjg, &TDwcbxxcxPresenter::SbjbjgChanged);
  onChange(cbbDwsbbm, &TDwcbxxcxPresenter::DwsbbmChanged);

  // The model stores no rows: count and cell texts are fetched from the presenter on each call.
  model = new TQueryModel(
      dwcbxx::kColumns, dwcbxx::kColumnCount, [this] { return presenter_->RowCount(); },
      [this](int r, int c) { return presenter_->CellText(r, c); }, this);
  vtMain = NewQueryTree(this, model, dwcbxx::kColumns, dwcbxx::kColumnCount);
  LayoutTop();
}

int TfrmDwcbxxcx::PanelHeight() const { return expanded_ ? kExpandedHeight : kCollapsedHeight; }

void TfrmDwcbxxcx::LayoutTop() {
  // A resize can come before Build has made the panel.
  if (!pnlTop) return;
  PlaceQueryParts(this, pnlTop, PanelHeight(), vtMain, pnlPageContrl);
  btnUpdate->setGeometry(10, 12, 70, 30);
  btnExport->setGeometry(90, 12, 70, 30);
  lblExpand->setGeometry(190, 12, 100, 30);
  // Name, left edge and width: "lblSwjg" starts at 16 and is 100 wide, so its combo begins at 116.
  // The names must match those given in Build.
  static constexpr TConditionPlace kPlaces[] = {
      {"lblSwjg", 16, 100},   {"cbbSwjg", 116, 200}, {"lblSbjbjg", 330, 100}, {"cbbSbjbjg", 430, 200},
      {"lblDwsbbm", 646, 75}, {"cbbDwsbbm", 721, 150}, {"btnSearch", 891, 60}, {"btnReset", 961, 60},
  };
  PlaceConditionRow(pnlTop, kPlaces, expanded_);
}

void TfrmDwcbxxcx::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

void TfrmDwcbxxcx::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  // Later shows neither reload the widths nor repeat the search.
  if (shown_) return;
  shown_ = true;
  GuardHandler(*env_, [this] {
    LoadTreeColumnWidths(vtMain, dwcbxx::kWidthSection);
    // Posted, not called, so the show event finishes before the load begins.
    win::PostMessage(Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0);
  });
}

void TfrmDwcbxxcx::ViewLoadData() {
  GuardHandler(*env_, [this] { presenter_->Load(); });
  loaded_ = true;
}

bool TfrmDwcbxxcx::SetCurrentPage(int page) {
  // The base goes first because LoadPage takes no page number; the presenter works from the page
  // table, which is this form.
  Tfrm_PageViewBase::SetCurrentPage(page);
  GuardHandler(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TfrmDwcbxxcx::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // A new size changes which rows a page holds, so the search is run again; an unchanged size
  // costs no query.
  if (changed) GuardHandler(*env_, [this] { presenter_->Search(); });
  return changed;
}

void TfrmDwcbxxcx::btnSearchClick() { presenter_->Search(); }
void TfrmDwcbxxcx::btnResetClick() { presenter_->Reset(); }
void TfrmDwcbxxcx::btnUpdateClick() { presenter_->Update(); }
void TfrmDwcbxxcx::btnExportClick() { presenter_->Export(*prompts_); }

void TfrmDwcbxxcx::lblExpandClick() {
  // The toggle must precede LayoutTop, which takes the height from expanded_: 56 becomes 126 on
  // opening.
  ToggleQueryPanel(expanded_, lblExpand);
  LayoutTop();
  pnlTop->update();
}

void TfrmDwcbxxcx::pnlTopPaint(QPainter& g) { PaintQueryPanel(g, pnlTop, lblExpand, expanded_); }
