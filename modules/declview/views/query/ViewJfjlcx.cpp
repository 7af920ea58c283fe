/*
 * Lists payment records page by page in a table and lets the user narrow them by a first and last
 * month. The constructor builds the controls and starts a short one-shot timer, whose tick runs
 * the first search. Buttons, page changes and page size changes all go to the presenter inside
 * GuardHandler. The presenter answers through TViewLink, which reads the month conditions back
 * from the edits and refills the table. Column widths are loaded while the controls are built and
 * saved in the destructor.
 */
#include "views/query/ViewJfjlcx.h"

#include <cstdio>
#include <vector>

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QTimer>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "forms/ViewUtils.h"
#include "views/ViewGuards.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjlmx.h"
#include "views/query/QueryForms.h"
#include "win/values.h"

using namespace dunmere;
using namespace dunmere::query;

namespace {

// Heights of the top panel with the conditions shown and folded away; PanelHeight picks one by
// expanded_.
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 55;
constexpr int kRowHeight = 40;
constexpr int kSearchDelay = 300;

// Loading and saving the widths both use this table, so a column keeps the same default and
// alignment in both directions. Column 2 is the right-aligned one here, whereas FillGrid aligns
// the cells by the column's own right flag.
std::vector<TColumnWidthEntry> WidthTable() {
  std::vector<TColumnWidthEntry> widths;
  for (int c = 0; c < jfjl::kColumnCount; ++c)
    widths.push_back({jfjl::kColumns[c].width, c == 2 ? corvell::taRightJustify : corvell::taLeftJustify});
  return widths;
}

// Gives the month as text, for example "2024-03", and "" when the edit holds no valid date, which
// leaves that end of the period open.
std::string MonthText(TgsTesselDateEdit* edit) {
  if (!edit->IsValidDate()) return "";
  return win::FormatDateTime("yyyy-mm", edit->GetDate());
}

// "2024-03" parses to 2024 and 3 and sets the first day of that month. Empty text, text without
// two numbers, or a month such as 13 that gives no date clears the edit instead, so MonthText then
// finds no old month there.
void SetMonth(TgsTesselDateEdit* edit, const std::string& month) {
  int y = 0, m = 0;
  win::TDateTime d = 0;
  if (!month.empty() && std::sscanf(month.c_str(), "%4d-%2d", &y, &m) == 2 && win::TryEncodeDate(y, m, 1, d))
    edit->SetDate(d);
  else if (edit->EditControl())
    edit->EditControl()->SetText("");
}

}  // namespace

// The presenter's way back into the form; being nested, it can reach the form's private members.
class TfrmJfjlcx::TViewLink : public IJfjlcxView {
 public:
  explicit TViewLink(TfrmJfjlcx& form) : f_(form) {}
  void RowsChanged() override {
    f_.FillGrid();
    if (f_.btnExport) f_.btnExport->setEnabled(f_.presenter_->ExportEnabled());
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  jfjl::TConditions Conditions() override {
    // Without the edits there are no conditions to read, so both months are empty.
    if (!f_.dtFkssqq) return {};
    return {MonthText(f_.dtFkssqq), MonthText(f_.dtFkssqz)};
  }
  void SetConditions(const jfjl::TConditions& c) override { f_.SetMonths(c.skssqq, c.skssqz); }

 private:
  TfrmJfjlcx& f_;
};

TfrmJfjlcx::TfrmJfjlcx(QWidget* owner, std::string params)
    : TfrmJfjlcx(owner, std::move(params), std::make_unique<TQueryServicesEnv>()) {}

TfrmJfjlcx::TfrmJfjlcx(QWidget* owner, std::string params, std::unique_ptr<IQueryEnv> env,
                       std::unique_ptr<IViewPrompts> prompts)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)), prompts_(std::move(prompts)) {
  setWindowTitle(Q(jfjl::kCaption));
  if (!prompts_) prompts_ = std::make_unique<jfgzsbjl::TDialogPrompts>(this);
  // The presenter is given references to the environment and the link, so both must exist first.
  // The member order in the class keeps this true at the end as well: presenter_ is destroyed
  // before link_ and env_.
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TJfjlcxPresenter>(*env_, *link_, *this);
  Build();
  // Needs the edits from Build; both months start empty, so the first search is not limited by
  // period.
  SetMonths("", "");
  tmrSearch = new QTimer(this);
  tmrSearch->setObjectName("tmrSearch");
  tmrSearch->setSingleShot(true);
  // The first search waits 300 ms in the event loop, so the constructor returns before any rows
  // are asked for.
  tmrSearch->setInterval(kSearchDelay);
  connect(tmrSearch, &QTimer::timeout, this, [this] {
    GuardHandler(*env_, [this] { presenter_->Search(); });
    searched_ = true;
  });
  tmrSearch->start();
}

// The table is a child widget and is deleted by the base class after this body, so its widths can
// still be read here.
TfrmJfjlcx::~TfrmJfjlcx() {
  if (tmrSearch) tmrSearch->stop();
  if (!grdMain) return;
  const std::vector<TColumnWidthEntry> widths = WidthTable();
  SaveGridColumnWidths(grdMain, jfjl::kWidthSection, widths);
}

void TfrmJfjlcx::Build() {
  pnlTop = new jfgzsb::TTopPanel(this);
  pnlTop->setObjectName("pnlTop");
  pnlTop->OnPaint = [this](QPainter& g) { pnlTopPaint(g); };
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlTop, name, caption); };
  auto month = [this](const char* name) {
    auto* d = new TgsTesselDateEdit(pnlTop);
    d->setObjectName(name);
    d->SetCalendarMode(cmMonths);
    d->SetDateFmt("yyyy-mm");
    SetDateEditFont(d, "微软雅黑", 10, 3355443);
    return d;
  };
  btnExport = button("btnExport", "导出");
  btnExport->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnExportClick(); }); };
  // Stays disabled until RowsChanged asks the presenter whether there is something to export.
  btnExport->setEnabled(false);
  lblExpand = new jfgzsb::TClickLabel(pnlTop);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(ExpandCaption(true));
  lblExpand->OnClick = [this] { GuardHandler(*env_, [this] { lblExpandClick(); }); };
  (new QLabel(Q("费款所属期"), pnlTop))->setObjectName("lblFkssq");
  dtFkssqq = month("dtFkssqq");
  (new QLabel(Q("至"), pnlTop))->setObjectName("lblFkssqTo");
  dtFkssqz = month("dtFkssqz");
  btnSearch = button("btnSearch", "查询");
  btnReset = button("btnReset", "重置");
  btnSearch->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnSearchClick(); }); };
  btnReset->OnClick = [this](corvell::TObject*) { GuardHandler(*env_, [this] { btnResetClick(); }); };

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  grdMain = new QTableWidget(pnlGrid);
  grdMain->setObjectName("grdMain");
  grdMain->setColumnCount(jfjl::kColumnCount);
  for (int c = 0; c < jfjl::kColumnCount; ++c) {
    auto* h = new QTableWidgetItem(Q(jfjl::kColumns[c].title));
    h->setTextAlignment(Qt::AlignCenter);
    grdMain->setHorizontalHeaderItem(c, h);
  }
  grdMain->verticalHeader()->hide();
  grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(grdMain, pnlGrid, kRowHeight);
  const std::vector<TColumnWidthEntry> widths = WidthTable();
  LoadGridColumnWidths(grdMain, jfjl::kWidthSection, widths);
  LayoutTop();
}

void TfrmJfjlcx::SetMonths(const std::string& from, const std::string& to) {
  if (!dtFkssqq) return;
  SetMonth(dtFkssqq, from);
  SetMonth(dtFkssqz, to);
}

// Rebuilds every cell of the current page. The table owns the items, and setItem deletes the one
// it replaces, so repeated fills do not pile up.
void TfrmJfjlcx::FillGrid() {
  if (!grdMain) return;
  const int rows = presenter_->RowCount();
  grdMain->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    grdMain->setRowHeight(r, kRowHeight);
    for (int c = 0; c < jfjl::kColumnCount; ++c) {
      auto* item = new QTableWidgetItem(Q(presenter_->CellText(r, c)));
      item->setTextAlignment(
          static_cast<int>((jfjl::kColumns[c].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
      item->setBackground(Qt::white);
      item->setToolTip(item->text());
      grdMain->setItem(r, c, item);
    }
  }
}

int TfrmJfjlcx::PanelHeight() const { return expanded_ ? kExpandedHeight : kCollapsedHeight; }

// Called at the end of Build, on every resize and after folding; it reads expanded_, so that flag
// must be set beforehand.
void TfrmJfjlcx::LayoutTop() {
  if (!pnlTop) return;
  PlaceQueryParts(this, pnlTop, PanelHeight(), pnlGrid, pnlPageContrl);
  btnExport->setGeometry(10, 12, 70, 30);
  lblExpand->setGeometry(110, 12, 100, 30);
  // Name, left edge and width of each control. The first label starts at 16 and is 80 wide, so its
  // edit starts at 96.
  static constexpr TConditionPlace kPlaces[] = {
      {"lblFkssq", 16, 80},  {"dtFkssqq", 96, 120},   {"lblFkssqTo", 222, 20},
      {"dtFkssqz", 244, 120}, {"btnSearch", 384, 60}, {"btnReset", 454, 60},
  };
  PlaceConditionRow(pnlTop, kPlaces, expanded_);
}

void TfrmJfjlcx::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  LayoutTop();
}

// The base class moves the page first, because LoadPage fetches the rows of the page that is then
// current.
bool TfrmJfjlcx::SetCurrentPage(int page) {
  Tfrm_PageViewBase::SetCurrentPage(page);
  GuardHandler(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

bool TfrmJfjlcx::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  // A new page size changes how the rows divide into pages, so the search runs again; an unchanged
  // size costs no query.
  if (changed) GuardHandler(*env_, [this] { presenter_->Search(); });
  return changed;
}

void TfrmJfjlcx::btnSearchClick() { presenter_->Search(); }
void TfrmJfjlcx::btnResetClick() { presenter_->Reset(); }
void TfrmJfjlcx::btnExportClick() { presenter_->Export(*prompts_); }

void TfrmJfjlcx::lblExpandClick() {
  ToggleQueryPanel(expanded_, lblExpand);
  LayoutTop();
  pnlTop->update();
}

void TfrmJfjlcx::pnlTopPaint(QPainter& g) { PaintQueryPanel(g, pnlTop, lblExpand, expanded_); }
