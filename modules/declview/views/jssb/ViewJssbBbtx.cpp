/*
 * Builds the three-page declaration form and ties its widgets to a presenter that holds the sheets
 * and decides what may be edited. User actions go from the widgets through Guard to presenter_,
 * which answers through TViewLink, and that writes the result back into the controls and grids.
 * Both grids are redrawn from presenter_->Sheets(), so a cell's text is a copy of the presenter's
 * data. The filling_ flag is raised while code writes to controls, so that their change signals
 * are not taken for user edits. Grid edits are handed over through the event queue because the
 * answer may replace the very cell that was edited.
 */
#include "views/jssb/ViewJssbBbtx.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>

#include <vector>

#include "controls/buttons/QMXRadioButton.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jssb/JssbEnv.h"

using namespace dunmere;
using namespace dunmere::jssb;

namespace {

constexpr int kRowHeight = 32;
constexpr int kHeaderHeight = 70;
// Layout keeps this strip free below the pages even while the footer is hidden, so the pages do
// not change size when ShowPage brings the footer up.
constexpr int kFooterHeight = 56;
constexpr const char* kHint =
    "温馨提示：社会保险费结算申报是指缴费人在年度终了或依法终止时，自行结算上年度或缴费终止前应缴的各项社会保险费，"
    "并按规定向主管税务机关进行社会保险费补退结算申报。";

// Passes the length explicitly, so the view need not end in a null character. The bytes must be
// UTF-8; U is the way back.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string U(const QString& s) { return s.toUtf8().toStdString(); }
QColor C(int color) { return corvell::ColorToQColor(static_cast<corvell::TColor>(color)); }

// The step picture: two joined steps, the current one filled in the link colour.
QPixmap StepPicture(int state) {
  // Step 1 covers x 0 to 175 and step 2 covers 180 to 355, which leaves a gap of 4. Layout puts
  // lblFb and lblZb over these two boxes with the same 180 offset and 176 width, so change the
  // numbers in both places together.
  QPixmap picture(360, 28);
  picture.fill(Qt::transparent);
  QPainter g(&picture);
  g.setRenderHint(QPainter::Antialiasing);
  for (int step = 1; step <= 2; ++step) {
    const QRect r((step - 1) * 180, 0, 176, 28);
    g.setPen(Qt::NoPen);
    g.setBrush(step == state ? C(kLinkColor) : C(kCellColor));
    g.drawRoundedRect(r, 4, 4);
  }
  return picture;
}

// Leaves out Qt::ItemIsEditable, so a cell is read-only until SetAdjCell or SetMainCell adds that
// flag. The grid takes ownership once the item is passed to setItem.
QTableWidgetItem* Cell(const std::string& text) {
  auto* item = new QTableWidgetItem(Q(text));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

// ---- What the presenter tells the form ----

class TFrmJssbBbtx::TViewLink : public IJssbBbtxView {
 public:
  explicit TViewLink(TFrmJssbBbtx& form) : f_(form) {}
  // Keeps the combo rows and RelateItems parallel: the prompt takes index 0 in both, so office i
  // sits at index i + 1. The loop stops at the shorter list; three names with two codes give the
  // prompt and two offices.
  void SetOffices(const std::vector<std::string>& names, const std::vector<std::string>& codes) override {
    f_.cbbSwjg->clear();
    f_.cbbSwjg->RelateItems().Clear();
    f_.cbbSwjg->addItem(Q(kPleaseChoose));
    f_.cbbSwjg->RelateItems().Add("");
    for (size_t i = 0; i < names.size() && i < codes.size(); ++i) {
      f_.cbbSwjg->addItem(Q(names[i]));
      f_.cbbSwjg->RelateItems().Add(codes[i]);
    }
    f_.cbbSwjg->setCurrentIndex(0);
  }
  // Returns an empty string when the date control holds no valid date, otherwise the four-digit
  // year.
  std::string ChosenYear() override {
    if (!f_.dtJsnf->IsValidDate()) return {};
    return win::FormatDateTime("yyyy", f_.dtJsnf->GetDate());
  }
  // 0 means the prompt row is still selected and -1 that nothing is, so real offices start at 1.
  int ChosenOfficeIndex() override { return f_.cbbSwjg->currentIndex(); }
  std::string ChosenOfficeCode() override {
    const int i = f_.cbbSwjg->currentIndex();
    return i >= 0 && i < f_.cbbSwjg->RelateItems().Count() ? f_.cbbSwjg->RelateItems()[i] : std::string();
  }
  void SetYearToday(win::TDateTime today) override { f_.dtJsnf->SetDate(today); }
  // Switches everything that depends on the page in one go: header, footer, step picture, label
  // colours and buttons. On the Choose page the picture state is 1 as well, but pnlBb is hidden
  // then.
  void ShowPage(TBbtxPage page) override {
    const bool first = page == TBbtxPage::Choose;
    f_.pnlJsnfxz->setVisible(first);
    f_.pnlBb->setVisible(!first);
    f_.pnlFooter->setVisible(!first);
    // The enum value is used directly as the stack index, so the order of TBbtxPage must match the
    // addWidget calls in Build.
    f_.pgcBb->setCurrentIndex(static_cast<int>(page));
    const bool main = page == TBbtxPage::Main;
    f_.stepState_ = main ? 2 : 1;
    f_.ImgBbState->setPixmap(StepPicture(f_.stepState_));
    f_.lblFb->setStyleSheet(QString("color:%1").arg(main ? C(kLinkColor).name() : QString("white")));
    f_.lblZb->setStyleSheet(QString("color:%1").arg(main ? QString("white") : C(6710886).name()));
    f_.btnStep->SetCaption(main ? "上一步" : "下一步");
    // Must come before PlaceStepButton, which looks at whether btnSave is shown to decide where
    // btnStep goes.
    f_.btnSave->setVisible(main && f_.presenter_->Editable());
    f_.PlaceStepButton();
  }
  void SetHeader(const std::string& year, const std::string& office) override {
    f_.lblJsnf->setText(Q(year + "年"));
    f_.lblSwjg->setText(Q(office));
  }
  // Covers the memo and the plan choice. Grid cells get their edit flags when they are filled and
  // btnSave is set in ShowPage, so a change of this state reaches those only when they run again.
  void SetEditable(bool editable) override {
    f_.mmoBz->setEnabled(editable);
    f_.pnlJhsx->setEnabled(editable);
  }
  void FillSheets() override {
    f_.FillAdj();
    f_.FillMain();
  }
  void LineChanged(int line) override { f_.RefreshLine(line); }
  void SetTotalText(const std::string& text) override { f_.lblYbjfehj->setText(Q(text)); }
  // setPlainText emits textChanged at once, and without the flag the handler in Build would mark
  // the declaration as modified. The former value is put back instead of false, so the call can be
  // nested in another fill.
  void SetMemo(const std::string& text) override {
    const bool was = f_.filling_;
    f_.filling_ = true;
    f_.mmoBz->setPlainText(Q(text));
    f_.filling_ = was;
  }
  std::string Memo() override { return U(f_.mmoBz->toPlainText()); }
  // Checks the button whose position matches jhsx in kPlanCodes; the order of radios must
  // therefore stay the same as in Plan(). A code that matches none leaves all three unchecked.
  void SetPlan(const std::string& jhsx) override {
    const bool was = f_.filling_;
    f_.filling_ = true;
    TQMXRadioButton* radios[3] = {f_.rdZc, f_.rdZcxbj, f_.rdFzcxbj};
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity is
    // lifted while the states are written. Otherwise an old choice would survive a code that
    // matches no button.
    for (auto* r : radios) r->setAutoExclusive(false);
    for (int i = 0; i < 3; ++i) radios[i]->setChecked(jhsx == kPlanCodes[i]);
    for (auto* r : radios) r->setAutoExclusive(true);
    f_.filling_ = was;
  }
  // An empty result means that no plan button is checked.
  std::string Plan() override {
    if (f_.rdZc->isChecked()) return kPlanCodes[0];
    if (f_.rdZcxbj->isChecked()) return kPlanCodes[1];
    if (f_.rdFzcxbj->isChecked()) return kPlanCodes[2];
    return {};
  }
  // closed_ is set before close(), so ClosedByForm() already answers true for anything that runs
  // during closing.
  void CloseForm() override {
    f_.closed_ = true;
    f_.close();
  }

 private:
  TFrmJssbBbtx& f_;
};

// ---- The form ----

TFrmJssbBbtx::TFrmJssbBbtx(QWidget* owner, std::string params)
    : TFrmJssbBbtx(owner, params, std::make_unique<TJssbServicesEnv>(params)) {}

// The order matters: the presenter is given references to *env_ and *link_, and Build ends in
// Layout, which asks presenter_ whether the form is editable. Members are destroyed in reverse
// order, so the presenter goes before the two objects it refers to.
TFrmJssbBbtx::TFrmJssbBbtx(QWidget* owner, std::string params, std::unique_ptr<IJssbEnv> env)
    : Tfrm_ViewBase(owner, std::move(params)), env_(std::move(env)) {
  setWindowTitle(Q(kFormCaption));
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TJssbBbtxPresenter>(*env_, *link_);
  Build();
}

// Runs while the grids still exist; as child widgets they are deleted later, by the QWidget base
// destructor.
TFrmJssbBbtx::~TFrmJssbBbtx() { SaveWidths(); }

// Creates the controls once and connects their handlers. Positions that depend on the window size
// are left to Layout, while the controls of the first page and the plan row get fixed coordinates
// here.
void TFrmJssbBbtx::Build() {
  setStyleSheet("background:white");
  auto panel = [](QWidget* parent, const char* name) {
    auto* p = new jfgzsb::TTopPanel(parent);
    p->setObjectName(name);
    return p;
  };
  auto button = [](QWidget* parent, const char* name, const char* caption) {
    auto* b = new TQMXSpeedButton(parent);
    b->setObjectName(name);
    b->SetCaption(caption);
    return b;
  };
  auto label = [](QWidget* parent, const char* name, const char* text) { return NewNamedLabel(parent, name, text); };

  pnlHeader = new QWidget(this);
  pnlHeader->setObjectName("pnlHeader");
  auto* hint = panel(pnlHeader, "pnlJsnfxz");
  pnlJsnfxz = hint;
  lblHint = label(pnlJsnfxz, "lblHint", kHint);
  lblHint->setWordWrap(true);
  hint->OnPaint = [this](QPainter& g) {
    const QRect r = pnlJsnfxz->rect().adjusted(10, 8, -11, -9);
    FillRoundRectGP(g, 16774378, 1, 6, 6, r);
    DrawRoundRectGP(g, 16508882, r, 6, 6);
  };
  // Shares the header area with pnlJsnfxz: Layout gives both the same rectangle, and ShowPage
  // makes one visible while hiding the other.
  pnlBb = new QWidget(pnlHeader);
  pnlBb->setObjectName("pnlBb");
  pnlBb->hide();
  ImgBbState = label(pnlBb, "ImgBbState", "");
  ImgBbState->setPixmap(StepPicture(1));
  lblFb = label(pnlBb, "lblFb", "1 社保费缴费调整项目汇总表（附表）");
  lblZb = label(pnlBb, "lblZb", "2 单位社保费结算申报表（主表）");
  lblFb->setAlignment(Qt::AlignCenter);
  lblZb->setAlignment(Qt::AlignCenter);
  lblJsnf = label(pnlBb, "lblJsnf", "");
  lblSwjg = label(pnlBb, "lblSwjg", "");

  pgcBb = new QStackedWidget(this);
  pgcBb->setObjectName("pgcBb");
  tsJsnfXz = new QWidget;
  tsJsnfXz->setObjectName("tsJsnfXz");
  tsFb = new QWidget;
  tsFb->setObjectName("tsFb");
  tsZb = new QWidget;
  tsZb->setObjectName("tsZb");
  // The pages are created without a parent and the stack takes ownership here. The order of these
  // calls fixes the indexes 0, 1 and 2 that ShowPage selects by.
  pgcBb->addWidget(tsJsnfXz);
  pgcBb->addWidget(tsFb);
  pgcBb->addWidget(tsZb);

  // The first page.
  auto* title = label(tsJsnfXz, "lblJsnfxzTitle", "结算年份选择");
  title->setGeometry(40, 20, 300, 30);
  label(tsJsnfXz, "lblJsnfCaption", "结算年份：")->setGeometry(40, 70, 100, 30);
  dtJsnf = new TgsTesselDateEdit(tsJsnfXz);
  dtJsnf->setObjectName("dtJsnf");
  dtJsnf->SetCalendarMode(cmYears);
  dtJsnf->SetDateFmt("yyyy");
  dtJsnf->SetDisplayText("请选择日期");
  SetDateEditFont(dtJsnf, "微软雅黑", 10, 3355443);
  dtJsnf->setGeometry(150, 70, 200, 30);
  label(tsJsnfXz, "lblSwjgCaption", "主管税务机关：")->setGeometry(40, 120, 110, 30);
  cbbSwjg = NewNamedComboBox(tsJsnfXz, "cbbSwjg");
  cbbSwjg->setGeometry(150, 120, 260, 30);
  btnOK = button(tsJsnfXz, "btnOK", "确定");
  btnOK->setGeometry(150, 180, 90, 32);
  btnXzfq = button(tsJsnfXz, "btnXzfq", "取消");
  btnXzfq->setGeometry(260, 180, 90, 32);
  btnOK->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnOKClick(); }); };
  btnXzfq->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnXzfqClick(); }); };

  // The adjustment page.
  pnlFb = new QWidget(tsFb);
  pnlFb->setObjectName("pnlFb");

  // The main page.
  pnlJhsx = new QWidget(tsZb);
  pnlJhsx->setObjectName("pnlJhsx");
  auto* star = label(pnlJhsx, "lblStar", "*");
  star->setStyleSheet(QString("color:%1").arg(C(kTotalColor).name()));
  star->setGeometry(10, 6, 10, 24);
  label(pnlJhsx, "lblJhsx", "计划属性：")->setGeometry(20, 6, 80, 24);
  auto radio = [this](const char* name, const char* text, int left) {
    auto* r = new TQMXRadioButton(pnlJhsx);
    r->setObjectName(name);
    r->setText(Q(text));
    r->setGeometry(left, 6, 110, 24);
    // toggled fires for the button that loses the choice as well as for the one that gains it, so
    // one change by the user reports twice. SetPlan raises filling_ to keep its own writes out.
    connect(r, &QRadioButton::toggled, this, [this](bool) {
      if (!filling_) presenter_->MarkModified();
    });
    return r;
  };
  rdZc = radio("rdZc", "正常", 100);
  rdZcxbj = radio("rdZcxbj", "政策性补缴", 200);
  rdFzcxbj = radio("rdFzcxbj", "非政策性补缴", 320);
  pnlZb = new QWidget(tsZb);
  pnlZb->setObjectName("pnlZb");
  auto* total = panel(tsZb, "pnlZbhj");
  pnlZbhj = total;
  mmoBz = new QPlainTextEdit(pnlZbhj);
  mmoBz->setObjectName("mmoBz");
  connect(mmoBz, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) presenter_->MarkModified();
  });
  // This caption has no member of its own; Layout looks it up by this object name, so renaming it
  // here alone would leave it unplaced.
  label(pnlZbhj, "lblYbjfehjCaption", "应补缴费额合计：")->setObjectName("lblYbjfehjCaption");
  lblYbjfehj = label(pnlZbhj, "lblYbjfehj", "0.00元");
  lblYbjfehj->setStyleSheet(QString("color:%1;font-weight:bold").arg(C(kTotalColor).name()));
  // The frame is drawn by the panel just outside the memo's edges. It reads the memo's geometry at
  // paint time and so follows whatever Layout has set.
  total->OnPaint = [this](QPainter& g) {
    DrawRoundRectGP(g, 14210001, mmoBz->geometry().adjusted(-4, -4, 3, 3), 4, 4);
  };

  pnlFooter = new QWidget(this);
  pnlFooter->setObjectName("pnlFooter");
  pnlFooter->hide();
  btnStep = button(pnlFooter, "btnStep", "下一步");
  btnSave = button(pnlFooter, "btnSave", "保存");
  btnSave->hide();
  btnCancel = button(pnlFooter, "btnCancel", "取消");
  btnStep->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnStepClick(); }); };
  btnSave->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnSaveClick(); }); };
  btnCancel->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnCancelClick(); }); };

  BuildGrids();
  Layout();
}

// Sets up the empty grids shown before the presenter first calls FillSheets. The adjustment grid
// has no Qt headers; its first kAdjFixedRows rows and kAdjLabelColumns columns hold the labels
// instead.
void TFrmJssbBbtx::BuildGrids() {
  FAdjGrid = new QTableWidget(pnlFb);
  FAdjGrid->setObjectName("FAdjGrid");
  ApplyGridStyle(FAdjGrid, pnlFb, kRowHeight);
  FAdjGrid->horizontalHeader()->hide();
  FAdjGrid->verticalHeader()->hide();
  // The triggers apply to the whole grid, but Qt opens an editor only on cells that carry the
  // editable flag.
  FAdjGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  FAdjGrid->setColumnCount(kAdjLabelColumns);
  FAdjGrid->setRowCount(kAdjFixedRows);
  for (int c = 0; c < kAdjLabelColumns; ++c) FAdjGrid->setColumnWidth(c, 90);
  for (int r = 0; r < kAdjFixedRows; ++r) {
    FAdjGrid->setItem(r, 0, Cell(kAdjFixedLabels[r]));
    FAdjGrid->setSpan(r, 0, 1, kAdjLabelColumns);
  }
  // Connected after the label cells are in place, so creating them is not reported as an edit.
  connect(FAdjGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { AdjChanged(item); });

  FMainGrid = new QTableWidget(pnlZb);
  FMainGrid->setObjectName("FMainGrid");
  ApplyGridStyle(FMainGrid, pnlZb, kRowHeight);
  FMainGrid->verticalHeader()->hide();
  FMainGrid->setEditTriggers(FAdjGrid->editTriggers());
  FMainGrid->setColumnCount(kMainColumnCount);
  FMainGrid->setRowCount(1);
  FMainGrid->horizontalHeader()->setFixedHeight(kRowHeight);
  for (int c = 0; c < kMainColumnCount; ++c) {
    auto* head = new QTableWidgetItem(Q(kMainColumns[c].title));
    head->setTextAlignment(Qt::AlignCenter);
    FMainGrid->setHorizontalHeaderItem(c, head);
    FMainGrid->setColumnWidth(c, kMainColumns[c].width);
  }
  connect(FMainGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { MainChanged(item); });
}

namespace {

// Label columns get 100 and the line columns after them 150. Loading and saving both build their
// table here, so the entries line up with the grid's columns in either direction.
std::vector<TColumnWidthEntry> AdjWidthTable(int columns) {
  std::vector<TColumnWidthEntry> table;
  for (int c = 0; c < columns; ++c) table.push_back({c < kAdjLabelColumns ? 100 : 150, corvell::taLeftJustify});
  return table;
}

std::vector<TColumnWidthEntry> MainWidthTable() {
  std::vector<TColumnWidthEntry> table;
  for (int c = 0; c < kMainColumnCount; ++c) table.push_back({kMainColumns[c].width, corvell::taLeftJustify});
  return table;
}

}  // namespace

// Replaces the whole item, and setItem deletes the old one, so no pointer to a cell may be kept
// across this call. setItem also emits itemChanged; callers must have filling_ raised. Editability
// sets the flag and the background, while the highlight affects just the text colour.
void TFrmJssbBbtx::SetAdjCell(int row, int column) {
  const TJssbSheets& s = presenter_->Sheets();
  auto* item = Cell(s.AdjCellText(row, column, presenter_->Names()));
  const bool editable = presenter_->AdjEditable(row, column);
  if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
  item->setBackground(editable ? QColor(Qt::white) : C(kCellColor));
  item->setForeground(s.AdjCellHighlighted(row, column) ? C(kTotalColor) : C(kTextColor));
  item->setTextAlignment((column < kAdjLabelColumns ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  FAdjGrid->setItem(row, column, item);
}

void TFrmJssbBbtx::FillAdj() {
  const TJssbSheets& s = presenter_->Sheets();
  const bool was = filling_;
  filling_ = true;
  // Old merges are dropped first because the number of increase and decrease rows can differ from
  // the previous fill.
  FAdjGrid->clearSpans();
  FAdjGrid->setRowCount(s.AdjRowCount());
  FAdjGrid->setColumnCount(s.AdjColumnCount());
  for (int r = 0; r < s.AdjRowCount(); ++r)
    for (int c = 0; c < s.AdjColumnCount(); ++c) SetAdjCell(r, c);
  for (int r = 0; r < kAdjFixedRows; ++r) FAdjGrid->setSpan(r, 0, 1, kAdjLabelColumns);
  // Merges the group label in column 0 over its rows: three increase rows become one tall cell. A
  // single row is skipped, since there is nothing to merge and Qt warns about a span of one cell.
  if (s.IncRows() > 1) FAdjGrid->setSpan(s.IncFirstRow(), 0, s.IncRows(), 1);
  if (s.DecRows() > 1) FAdjGrid->setSpan(s.DecFirstRow(), 0, s.DecRows(), 1);
  FAdjGrid->setSpan(s.DeductibleRow(), 0, 1, kAdjLabelColumns);
  const auto table = AdjWidthTable(s.AdjColumnCount());
  // Comes after setColumnCount, so that the columns the widths belong to exist.
  LoadGridColumnWidths(FAdjGrid, kAdjWidthSection, table);
  filling_ = was;
}

// Like SetAdjCell, needs filling_ raised by the caller. The white background goes by column and
// the form's state, whereas the edit flag goes by the presenter's answer for this particular cell.
void TFrmJssbBbtx::SetMainCell(int line, int column) {
  auto* item = Cell(presenter_->Sheets().MainCellText(line, column, presenter_->Names()));
  const bool editable = presenter_->MainEditable(line, column);
  if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
  item->setBackground(column == kMainColGzze && presenter_->Editable() ? QColor(Qt::white) : C(kCellColor));
  item->setForeground(C(kTextColor));
  // Column 0 is centred, columns 1 to 5 are left-aligned and those from 6 on are right-aligned.
  const Qt::Alignment h = column == 0 ? Qt::AlignHCenter : column <= 5 ? Qt::AlignLeft : Qt::AlignRight;
  item->setTextAlignment(h | Qt::AlignVCenter);
  FMainGrid->setItem(line, column, item);
}

void TFrmJssbBbtx::FillMain() {
  const TJssbSheets& s = presenter_->Sheets();
  const bool was = filling_;
  filling_ = true;
  FMainGrid->setRowCount(s.LineCount());
  for (int l = 0; l < s.LineCount(); ++l)
    for (int c = 0; c < kMainColumnCount; ++c) SetMainCell(l, c);
  const auto table = MainWidthTable();
  LoadGridColumnWidths(FMainGrid, kMainWidthSection, table);
  filling_ = was;
}

// Redraws one line in both sheets after LineChanged, without touching spans, widths or the other
// lines. A line outside the current grid size is skipped, so the call does no harm before the
// grids are filled.
void TFrmJssbBbtx::RefreshLine(int line) {
  const TJssbSheets& s = presenter_->Sheets();
  const bool was = filling_;
  filling_ = true;
  const int column = line + kAdjLabelColumns;
  if (column < FAdjGrid->columnCount())
    for (int r = kAdjFixedRows; r < s.AdjRowCount(); ++r) SetAdjCell(r, column);
  if (line < FMainGrid->rowCount())
    for (int c = 0; c < kMainColumnCount; ++c) SetMainCell(line, c);
  filling_ = was;
}

// Reports a cell edit to the presenter; changes made while filling_ is raised are ignored.
void TFrmJssbBbtx::AdjChanged(QTableWidgetItem* item) {
  if (filling_ || !item) return;
  const int row = item->row(), column = item->column();
  const std::string text = U(item->text());
  // Queued so that the edit runs after the grid has finished with itemChanged, because RefreshLine
  // may delete this item. That is why row, column and text are copied instead of the pointer. Qt
  // drops the pending call if the form is destroyed first.
  QMetaObject::invokeMethod(this, [this, row, column, text] {
    Guard(*env_, [&] { presenter_->EditAdj(row, column, text); });
  }, Qt::QueuedConnection);
}

// Works like AdjChanged but passes no column, so EditMain cannot tell edits in different columns
// apart. Making a second column editable would need the column here too.
void TFrmJssbBbtx::MainChanged(QTableWidgetItem* item) {
  if (filling_ || !item) return;
  const int line = item->row();
  const std::string text = U(item->text());
  QMetaObject::invokeMethod(this, [this, line, text] {
    Guard(*env_, [&] { presenter_->EditMain(line, text); });
  }, Qt::QueuedConnection);
}

// Starts the presenter on the first show only. shown_ is set before the call, so a further show
// event arriving during it cannot start the presenter again.
void TFrmJssbBbtx::showEvent(QShowEvent* e) {
  Tfrm_ViewBase::showEvent(e);
  if (shown_) return;
  shown_ = true;
  Guard(*env_, [this] { presenter_->Show(); });
}

void TFrmJssbBbtx::resizeEvent(QResizeEvent* e) {
  Tfrm_ViewBase::resizeEvent(e);
  Layout();
}

// Places everything from the current window size, and std::max keeps sizes from going negative in
// a small window. The page stack must be placed before its contents, whose heights are read from
// pgcBb.
void TFrmJssbBbtx::Layout() {
  const int w = width(), h = height();
  pnlHeader->setGeometry(0, 0, w, kHeaderHeight);
  pnlJsnfxz->setGeometry(0, 0, w, kHeaderHeight);
  lblHint->setGeometry(24, 12, std::max(0, w - 48), kHeaderHeight - 24);
  pnlBb->setGeometry(0, 0, w, kHeaderHeight);
  ImgBbState->setGeometry(20, 10, 360, 28);
  lblFb->setGeometry(20, 10, 176, 28);
  lblZb->setGeometry(200, 10, 176, 28);
  lblJsnf->setGeometry(400, 10, 80, 28);
  lblSwjg->setGeometry(490, 10, std::max(0, w - 500), 28);
  const int footer = pnlFooter->isVisible() ? kFooterHeight : 0;
  pgcBb->setGeometry(0, kHeaderHeight, w, std::max(0, h - kHeaderHeight - kFooterHeight));
  pnlFooter->setGeometry(0, h - kFooterHeight, w, kFooterHeight);
  (void)footer;
  pnlFb->setGeometry(10, 0, std::max(0, w - 20), pgcBb->height());
  pnlJhsx->setGeometry(10, 0, std::max(0, w - 20), 36);
  // The main page is split into 36 for the plan row, 90 for the memo and total, and the rest for
  // the grid. A window 600 high leaves 600 - 70 - 56 = 474 for the page and 474 - 36 - 90 = 348
  // for the grid.
  pnlZb->setGeometry(10, 36, std::max(0, w - 20), std::max(0, pgcBb->height() - 36 - 90));
  pnlZbhj->setGeometry(10, std::max(0, pgcBb->height() - 90), std::max(0, w - 20), 90);
  mmoBz->setGeometry(10, 10, std::max(0, w - 360), 70);
  if (auto* caption = pnlZbhj->findChild<QLabel*>("lblYbjfehjCaption")) caption->setGeometry(w - 330, 30, 140, 28);
  lblYbjfehj->setGeometry(w - 190, 30, 170, 28);
  btnCancel->setGeometry(w - 110, 12, 90, 32);
  btnSave->setGeometry(w - 210, 12, 90, 32);
  // Last, because the step button is placed relative to btnCancel and btnSave.
  PlaceStepButton();
}

// Puts btnStep directly left of the nearest visible button. At width 800 btnCancel is at 690 and
// btnSave at 590, so btnStep lands at 490 with the save button and at 590 without it.
void TFrmJssbBbtx::PlaceStepButton() {
  if (!presenter_->Editable()) {
    btnStep->setGeometry(btnCancel->x() - 10 - 90, 12, 90, 32);
    return;
  }
  // isVisibleTo ignores whether the footer itself is on screen. isVisible would answer false while
  // the form is still hidden and put btnStep where btnSave will appear.
  const QWidget* right = btnSave->isVisibleTo(pnlFooter) ? static_cast<QWidget*>(btnSave) : btnCancel;
  btnStep->setGeometry(right->x() - 10 - 90, 12, 90, 32);
}

// Uses the same sections and table builders as the loading in FillAdj and FillMain. The adjustment
// table follows the current column count, so a form closed before its first fill saves just the
// label columns.
void TFrmJssbBbtx::SaveWidths() {
  if (FAdjGrid) {
    const auto table = AdjWidthTable(FAdjGrid->columnCount());
    SaveGridColumnWidths(FAdjGrid, kAdjWidthSection, table);
  }
  if (FMainGrid) {
    const auto table = MainWidthTable();
    SaveGridColumnWidths(FMainGrid, kMainWidthSection, table);
  }
}

void TFrmJssbBbtx::btnOKClick() { presenter_->Confirm(); }
// Closes the form directly without asking the presenter, unlike btnCancelClick, which hands the
// decision to presenter_->Cancel().
void TFrmJssbBbtx::btnXzfqClick() {
  closed_ = true;
  close();
}
void TFrmJssbBbtx::btnStepClick() { presenter_->Step(); }
void TFrmJssbBbtx::btnSaveClick() { presenter_->Save(); }
void TFrmJssbBbtx::btnCancelClick() { presenter_->Cancel(); }
