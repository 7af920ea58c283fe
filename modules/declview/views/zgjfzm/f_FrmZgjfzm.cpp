/*
 * Builds the certificate view by hand and keeps its widgets in step with the presenter, which
 * holds the data and the button states. The first show posts FormShow, which loads the presenter
 * and then copies its types and employees into the combo and the two search boxes. Later events go
 * to the presenter first; afterwards the grid, the boxes and the buttons are refilled from it as
 * needed. The search candidates carry positions in the employee list, so the boxes must be
 * refilled whenever that list is reloaded.
 */
#include "views/zgjfzm/f_FrmZgjfzm.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "controls/search/IntelligentSearch.h"
#include "declview/frame.h"
#include "forms/ViewUtils.h"
#include "views/ViewGuards.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/zgjfzm/ZgjfzmEnv.h"
#include "win/values.h"

using namespace dunmere;
using namespace dunmere::zgjfzm;

namespace {

// The length is passed on because a string_view need not end in a zero byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

std::u16string U16(const std::string& s) { return Q(s).toStdU16String(); }

TgsTesselDateEdit* MonthEdit(QWidget* parent, const char* name) {
  auto* d = new TgsTesselDateEdit(parent);
  d->setObjectName(name);
  d->SetCalendarMode(cmMonths);
  d->SetDateFmt("yyyy-mm");
  d->SetDisplayText(kNoChoice);
  if (d->EditControl()) d->EditControl()->SetWatermark(kNoChoice);
  return d;
}

void ClearMonth(TgsTesselDateEdit* edit) {
  if (edit && edit->EditControl()) edit->EditControl()->SetText("");
}

// Loading and saving both take this table, so the stored widths are matched against the same
// columns and defaults.
std::vector<TColumnWidthEntry> WidthTable() {
  std::vector<TColumnWidthEntry> widths;
  for (int c = 0; c < kColumnCount; ++c)
    widths.push_back({kColumns[c].width, c == kColAmount ? corvell::taRightJustify : corvell::taLeftJustify});
  return widths;
}

}  // namespace

TFrmZgjfzm::TFrmZgjfzm(QWidget* owner, std::string params)
    : TFrmZgjfzm(owner, std::move(params), std::make_unique<TZgjfzmServicesEnv>(), nullptr) {}

TFrmZgjfzm::TFrmZgjfzm(QWidget* owner, std::string params, std::unique_ptr<IZgjfzmEnv> env,
                       std::unique_ptr<IViewPrompts> prompts)
    : Tfrm_ViewBase(owner, std::move(params)), env_(std::move(env)), prompts_(std::move(prompts)) {
  setWindowTitle(Q(kCaption));
  // The default prompts take this form as their argument, so they are made here and not in the
  // delegating constructor, which passes null.
  if (!prompts_) prompts_ = std::make_unique<jfgzsb::TJfgzsbFilePrompts>(this);
  // The presenter keeps references to both objects. They are declared before it in the class and
  // therefore outlive it on destruction.
  presenter_ = std::make_unique<TZgjfzmPresenter>(*env_, *prompts_);
  Build();
}

TFrmZgjfzm::~TFrmZgjfzm() {
  if (!grdMain) return;
  // The grid still exists here, as Qt deletes child widgets later, in the base destructor.
  // Exceptions are logged and stopped because none may leave a destructor.
  try {
    const std::vector<TColumnWidthEntry> widths = WidthTable();
    SaveGridColumnWidths(grdMain, kWidthsSection, widths);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TFrmZgjfzm.FormDestroy]异常：") + e.what());
  }
}

// The control events and the posted load pass through this one wrapper, so a new handler should be
// hooked up the same way.
void TFrmZgjfzm::Guard(const std::function<void()>& handler) { GuardHandler(*env_, handler); }

void TFrmZgjfzm::Build() {
  pnlQuery = new QWidget(this);
  pnlQuery->setObjectName("pnlQuery");
  lblTitle = new QLabel(Q("缴费记录查询"), pnlQuery);
  lblTitle->setObjectName("lblTitle");
  auto label = [this](const char* text, int x, int y, int w) {
    auto* l = new QLabel(Q(text), pnlQuery);
    l->setGeometry(x, y, w, 28);
    return l;
  };
  label("姓名：", 16, 44, 60);
  edtXm = new TIntelligentSearch(pnlQuery);
  edtXm->setObjectName("edtXm");
  edtXm->setGeometry(76, 44, 160, 28);
  label("证件号码：", 252, 44, 80);
  edtZjhm = new TIntelligentSearch(pnlQuery);
  edtZjhm->setObjectName("edtZjhm");
  edtZjhm->setGeometry(332, 44, 200, 28);
  // Name and certificate number share one handler: a candidate of either box stands for the same
  // employee.
  for (TIntelligentSearch* s : {edtXm, edtZjhm}) {
    s->SetShowMaxCount(1000);
    s->OnCompleteSelect = [this](corvell::TObject*, void* object) { Guard([&] { SearchCompleteSelect(object); }); };
  }
  label("证件类型：", 548, 44, 80);
  cbbZjlx = new TQMXComboBox(pnlQuery);
  cbbZjlx->setObjectName("cbbZjlx");
  cbbZjlx->SetStyle(csDropDownList);
  cbbZjlx->setGeometry(628, 44, 180, 28);
  cbbZjlx->OnSelect = [this](corvell::TObject*) { Guard([this] { cbbZjlxChange(); }); };
  label("费款所属期：", 16, 84, 90);
  dtFkssqq = MonthEdit(pnlQuery, "dtFkssqq");
  dtFkssqq->setGeometry(106, 84, 130, 28);
  label("至", 244, 84, 20);
  dtFkssqz = MonthEdit(pnlQuery, "dtFkssqz");
  dtFkssqz->setGeometry(266, 84, 130, 28);
  auto button = [this](QWidget* parent, const char* name, const char* caption) {
    auto* b = new TQMXSpeedButton(parent);
    b->setObjectName(name);
    b->SetCaption(caption);
    // Buttons start disabled; ApplyStates turns them on from the presenter's flags.
    b->SetEnabled(false);
    return b;
  };
  btnQuery = button(pnlQuery, "btnQuery", "查询");
  btnQuery->setGeometry(416, 84, 70, 28);
  btnQuery->OnClick = [this](corvell::TObject*) { Guard([this] { btnQueryClick(); }); };
  btnPrint = button(this, "btnPrint", "打印");
  // The tag is what btnPrintClick hands to the presenter: 0 previews, anything else exports.
  btnPrint->setProperty("tag", 0);
  btnExport = button(this, "btnExport", "导出");
  btnExport->setProperty("tag", 1);
  btnPrint->OnClick = [this](corvell::TObject*) { Guard([this] { btnPrintClick(btnPrint); }); };
  btnExport->OnClick = [this](corvell::TObject*) { Guard([this] { btnPrintClick(btnExport); }); };

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  grdMain = new QTableWidget(pnlGrid);
  grdMain->setObjectName("grdMain");
  grdMain->setColumnCount(kColumnCount);
  for (int c = 0; c < kColumnCount; ++c) {
    auto* h = new QTableWidgetItem(Q(kColumns[c].title));
    h->setTextAlignment(Qt::AlignCenter);
    grdMain->setHorizontalHeaderItem(c, h);
  }
  grdMain->verticalHeader()->hide();
  grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(grdMain, pnlGrid, kRowHeight);
  const std::vector<TColumnWidthEntry> widths = WidthTable();
  LoadGridColumnWidths(grdMain, kWidthsSection, widths);
  Layout();
}

void TFrmZgjfzm::Layout() {
  // A resize may arrive before Build has made the panels.
  if (!pnlQuery) return;
  const int w = width();
  pnlQuery->setGeometry(0, 0, w, 126);
  lblTitle->setGeometry(16, 8, 200, 28);
  // The clamp keeps the button in view on a narrow form: at width 100, 100 - 170 would be -70 and
  // becomes 0. The row ends at 134 + 28 = 162, above the grid's top at 170.
  btnPrint->setGeometry(std::max(0, w - 170), 134, 70, 28);
  btnExport->setGeometry(std::max(0, w - 90), 134, 70, 28);
  pnlGrid->setGeometry(0, 170, w, std::max(0, height() - 170));
}

void TFrmZgjfzm::resizeEvent(QResizeEvent* e) {
  Tfrm_ViewBase::resizeEvent(e);
  Layout();
}

void TFrmZgjfzm::showEvent(QShowEvent* e) {
  Tfrm_ViewBase::showEvent(e);
  if (loadPosted_) return;
  // Set before the timer is started, so showing the view again posts no second load. The zero
  // delay lets the show event return first.
  loadPosted_ = true;
  QPointer<TFrmZgjfzm> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->Guard([&] { self->FormShow(); });
  });
}

void TFrmZgjfzm::FormShow() {
  // Must come first, as the combo and the search boxes are filled from the lists it loads. The
  // names go in by their order, which makes a combo index valid for TypeCodes too.
  presenter_->Show();
  cbbZjlx->ClearItems();
  for (const std::string& name : presenter_->TypeNames()) cbbZjlx->AddItem(name);
  cbbZjlx->SetItemIndex(0);
  FitComboDropDownWidth(cbbZjlx);
  ClearMonth(dtFkssqq);
  ClearMonth(dtFkssqz);
  FillSearches();
  ApplyStates();
  // Set last, so it stays false when a step above throws.
  loaded_ = true;
}

void TFrmZgjfzm::FillSearches() {
  edtXm->ClearItems();
  edtZjhm->ClearItems();
  edtXm->SetText(u"");
  edtZjhm->SetText(u"");
  const declservice::TYgcbxxList& list = presenter_->Employees();
  for (size_t i = 0; i < list.size(); ++i) {
    // The candidate carries the record's place in the list, from 1.
    void* record = reinterpret_cast<void*>(i + 1);
    edtXm->AddItem(U16(list[i].xm), record);
    edtZjhm->AddItem(U16(list[i].zjhm), record);
  }
}

// The pointer is a number, never dereferenced: place 3 chooses index 2. Both boxes are then set
// from the record, so picking by name also shows the number and the reverse.
void TFrmZgjfzm::SearchCompleteSelect(void* object) {
  const auto place = reinterpret_cast<size_t>(object);
  if (place == 0) return;
  presenter_->Choose(place - 1);
  if (const declservice::TYgcbxxEntity* e = presenter_->Chosen()) {
    edtXm->SetText(U16(e->xm));
    edtZjhm->SetText(U16(e->zjhm));
  }
  cbbZjlx->SetItemIndex(presenter_->TypeIndex());
  ApplyStates();
}

void TFrmZgjfzm::cbbZjlxChange() {
  // The presenter has dropped its rows when this returns, so FillGrid empties the table.
  presenter_->ChangeType(cbbZjlx->ItemIndex());
  FillSearches();
  FillGrid();
  ApplyStates();
}

std::string TFrmZgjfzm::MonthText(TgsTesselDateEdit* edit) {
  // Blank text and an invalid date both count as no month, which Query answers with its message
  // for the missing end of the range.
  if (!edit || !edit->EditControl() || edit->EditControl()->Text().empty() || !edit->IsValidDate()) return "";
  return win::FormatDateTime("yyyy-mm", edit->GetDate());
}

void TFrmZgjfzm::btnQueryClick() {
  btnQuery->SetEnabled(false);
  // Runs after Query and FillGrid and also when they throw. The presenter's querying flag is down
  // by then, so the button comes back if an employee is chosen.
  struct TEnable {
    TFrmZgjfzm* f;
    ~TEnable() { f->ApplyStates(); }
  } enable{this};
  // On false the grid is not touched and keeps the rows of the last successful query.
  if (presenter_->Query(MonthText(dtFkssqq), MonthText(dtFkssqz))) FillGrid();
}

void TFrmZgjfzm::btnPrintClick(QObject* sender) {
  // Without a sender the tag is 0, the preview.
  const int tag = sender ? sender->property("tag").toInt() : 0;
  btnPrint->SetEnabled(false);
  presenter_->Print(tag);
  ApplyStates();
}

void TFrmZgjfzm::FillGrid() {
  const auto& rows = presenter_->Rows();
  // Shrinking the count deletes the surplus items; setItem below takes ownership of the new ones
  // and replaces those left.
  grdMain->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    grdMain->setRowHeight(r, kRowHeight);
    for (int c = 0; c < kColumnCount; ++c) {
      auto* item = new QTableWidgetItem(Q(rows[static_cast<size_t>(r)][static_cast<size_t>(c)]));
      item->setTextAlignment(static_cast<int>((c == kColAmount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
      item->setBackground(Qt::white);
      // The tooltip shows the full text where a column is too narrow for it.
      item->setToolTip(item->text());
      grdMain->setItem(r, c, item);
    }
  }
}

void TFrmZgjfzm::ApplyStates() {
  btnQuery->SetEnabled(presenter_->QueryEnabled() && !presenter_->Querying());
  // The rows are tested as well because Print leaves its flag true even when there are none.
  btnPrint->SetEnabled(presenter_->PrintEnabled() && !presenter_->Rows().empty());
  btnExport->SetEnabled(presenter_->ExportEnabled());
}
