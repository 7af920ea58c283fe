/*
 * Shows saved declarations as a paged list with query conditions, row check boxes and clickable
 * cells. The first show event posts a load message, and from then on searches, page changes and
 * clicks go through Guard to presenter_. The presenter answers through TViewLink: RowsChanged
 * rebuilds the grid and ChecksChanged copies the check states into it. The presenter holds the
 * rows and checks, and the grid just mirrors them. While it is being written, filling_ keeps its
 * own signals from coming back as user input.
 */
#include "views/jssb/ViewJssbSbjl.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "declview/viewprotocol.h"
#include "forms/ViewUtils.h"
#include "views/ViewForms.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jssb/JssbEnv.h"
#include "win/window.h"

using namespace dunmere;
using namespace dunmere::jssb;

namespace {

constexpr int kRowHeight = 40;
// High enough for the query row at y 74, which is 28 high. The collapsed height ends above that
// row, and Layout hides its controls as well.
constexpr int kExpandedHeight = 126;
constexpr int kCollapsedHeight = 55;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QColor C(int color) { return corvell::ColorToQColor(static_cast<corvell::TColor>(color)); }

// Returns the value stored beside the selected text, or an empty string when nothing is selected
// or the list has no entry for that row.
std::string Related(TQMXComboBox* box) {
  const int i = box->currentIndex();
  return i >= 0 && i < box->RelateItems().Count() ? box->RelateItems()[i] : std::string();
}

// Clears and refills the combo and RelateItems together so their indexes match. A name without a
// value stands for itself: names {a, b} with values {x} store x and b. Surplus values are ignored,
// and the first row ends up selected.
void FillBox(TQMXComboBox* box, const std::vector<std::string>& names, const std::vector<std::string>& values) {
  box->clear();
  box->RelateItems().Clear();
  for (size_t i = 0; i < names.size(); ++i) {
    box->addItem(Q(names[i]));
    box->RelateItems().Add(i < values.size() ? values[i] : names[i]);
  }
  if (box->count() > 0) box->setCurrentIndex(0);
}

// The records grid: its own lines are off; it draws a line under each data cell and one
// on the right of each except column 8 (the operations' two columns read as one).
class TRecordsGrid : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;

 protected:
  // The base class paints the cells first, and the lines then go on top. Rows above the viewport
  // are skipped and the loop ends at the first row below it. A row of height 40 at top 80 gets its
  // line at 119, its last pixel.
  void paintEvent(QPaintEvent* e) override {
    QTableWidget::paintEvent(e);
    QPainter g(viewport());
    g.setPen(C(13885144));
    for (int r = 0; r < rowCount(); ++r) {
      const int top = rowViewportPosition(r);
      if (top > viewport()->height()) break;
      const int bottom = top + rowHeight(r) - 1;
      if (bottom < 0) continue;
      for (int c = 0; c < columnCount(); ++c) {
        const int left = columnViewportPosition(c);
        const int right = left + columnWidth(c) - 1;
        g.drawLine(left, bottom, right, bottom);
        if (c != kRecordColOpen) g.drawLine(right, top, right, bottom);
      }
    }
  }
};

}  // namespace

// Carries the presenter's calls over to the form's widgets and reads the query conditions back. It
// holds a reference to the form, which owns it.
class TFrmJssbSbjl::TViewLink : public IJssbSbjlView {
 public:
  explicit TViewLink(TFrmJssbSbjl& form) : f_(form) {}
  // The counters must be placed again after each text change, because the unit label sits right
  // behind the number and the number's width has changed.
  void SetOfficeCount(const std::string& text) override {
    f_.lblZgswjgSL->setText(Q(text));
    f_.PlaceCounters();
  }
  void SetDeclaredCount(const std::string& text) override {
    f_.lblYjssbSL->setText(Q(text));
    f_.PlaceCounters();
  }
  void SetOffices(const std::vector<std::string>& names, const std::vector<std::string>& codes) override {
    FillBox(f_.cbbZgswjg, names, codes);
  }
  void SetYears(const std::vector<std::string>& years) override { FillBox(f_.cbbJsnf, years, years); }
  // Office and year keep the defaults of TSbjlConditions when nothing is selected. The office is
  // passed as its related value and the year as the displayed text, while the state goes over both
  // as index and as value.
  TSbjlConditions Conditions() override {
    TSbjlConditions c;
    if (f_.cbbZgswjg->currentIndex() >= 0) c.swjgdm = Related(f_.cbbZgswjg);
    if (f_.cbbJsnf->currentIndex() >= 0) c.jsnf = f_.cbbJsnf->currentText().toUtf8().toStdString();
    c.stateIndex = f_.cbbSbzt->currentIndex();
    c.stateValue = Related(f_.cbbSbzt);
    return c;
  }
  void ShowRecordCount() override { f_.Tfrm_PageViewBase::ShowRecordCount(); }
  void RowsChanged() override { f_.FillRows(); }
  void ChecksChanged() override { f_.ShowChecks(); }
  uint64_t Handle() override { return f_.Handle(); }

 private:
  TFrmJssbSbjl& f_;
};

TFrmJssbSbjl::TFrmJssbSbjl(QWidget* owner, std::string params)
    : TFrmJssbSbjl(owner, params, std::make_unique<TJssbServicesEnv>(params)) {}

// link_ is created before the presenter, which is given a reference to it and to the form itself.
// Build comes last, since the handlers it connects call presenter_.
TFrmJssbSbjl::TFrmJssbSbjl(QWidget* owner, std::string params, std::unique_ptr<IJssbEnv> env)
    : Tfrm_PageViewBase(owner, std::move(params)), env_(std::move(env)) {
  setWindowTitle(Q(kRecordsCaption));
  link_ = std::make_unique<TViewLink>(*this);
  presenter_ = std::make_unique<TJssbSbjlPresenter>(*env_, *link_, *this);
  Build();
}

// Saves the column widths while the grid still exists. Deleting the grid here also means it is
// gone before presenter_, which its signal handlers use, is destroyed.
TFrmJssbSbjl::~TFrmJssbSbjl() {
  if (!grid) return;
  std::vector<TColumnWidthEntry> table;
  for (const TRecordColumn& c : kRecordColumns) table.push_back({c.width, corvell::taLeftJustify});
  SaveGridColumnWidths(grid, kRecordsWidthSection, table);
  delete grid;
  grid = nullptr;
}

void TFrmJssbSbjl::Build() {
  pnlHead = new jfgzsb::TTopPanel(this);
  pnlHead->setObjectName("pnlHead");
  pnlHead->OnPaint = [this](QPainter& g) {
    g.fillRect(pnlHead->rect(), Qt::white);
    // Geometry and expanded_ are read at paint time, so a repaint after Layout is enough to move
    // the frame. The panel height is the head's height less 56: 70 when expanded at 126, and 0
    // when collapsed at 55.
    const QRect tab = lblExpand->geometry().adjusted(-6, -4, 6, 4);
    const QRect panel(6, 52, std::max(0, pnlHead->width() - 12), std::max(0, pnlHead->height() - 56));
    DrawQueryPanelFrame(g, expanded_, tab, panel, 3);
  };
  auto button = [this](const char* name, const char* caption) { return NewNamedSpeedButton(pnlHead, name, caption); };
  auto label = [this](const char* name, const char* text) { return NewNamedLabel(pnlHead, name, text); };
  btnTjsb = button("btnTjsb", "提交申报");
  // Submit and delete act on checked rows, so they stay disabled until ShowChecks finds one.
  btnTjsb->setEnabled(false);
  btnHqfk = button("btnHqfk", "获取反馈");
  btnDel = button("btnDel", "删 除");
  btnDel->setEnabled(false);
  btnDel->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnDelClick(); }); };
  lblExpand = new jfgzsb::TClickLabel(pnlHead);
  lblExpand->setObjectName("lblExpand");
  lblExpand->setText(Q("收起查询条件"));
  lblExpand->OnClick = [this] { Guard(*env_, [this] { lblExpandClick(); }); };
  auto box = [this](const char* name) { return NewNamedComboBox(pnlHead, name); };
  // The query controls sit at y 74. Layout recognises them by a top of 70 or more, so a control
  // that should fold away with them must be placed there too.
  label("lblZgswjg", "主管税务机关：")->setGeometry(16, 74, 100, 28);
  cbbZgswjg = box("cbbZgswjg");
  cbbZgswjg->setGeometry(116, 74, 200, 28);
  label("lblJsnf", "结算年份：")->setGeometry(330, 74, 75, 28);
  cbbJsnf = box("cbbJsnf");
  cbbJsnf->setGeometry(405, 74, 100, 28);
  label("lblSbzt", "申报状态：")->setGeometry(520, 74, 75, 28);
  cbbSbzt = box("cbbSbzt");
  cbbSbzt->setGeometry(595, 74, 120, 28);
  for (const TChoice& s : kRecordStates) {
    cbbSbzt->addItem(Q(s.name));
    cbbSbzt->RelateItems().Add(s.value);
  }
  cbbSbzt->setCurrentIndex(0);
  btnSearch = button("btnSearch", "查 询");
  btnSearch->setGeometry(730, 74, 60, 28);
  btnSearch->OnClick = [this](corvell::TObject*) { Guard(*env_, [this] { btnSearchClick(); }); };
  label("lblZgswjgSLCaption", "主管税务机关数")->setGeometry(560, 12, 100, 30);
  lblZgswjgSL = label("lblZgswjgSL", "0");
  lblZgswjgJia = label("lblZgswjgJia", "家");
  label("lblYjssbSLCaption", "已结算申报数")->setGeometry(720, 12, 90, 30);
  lblYjssbSL = label("lblYjssbSL", "0");
  lblYjssbJia = label("lblYjssbJia", "家");
  PlaceCounters();

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  grid = new TRecordsGrid(pnlGrid);
  grid->setObjectName("grid");
  ApplyGridStyle(grid, pnlGrid, kRowHeight);
  grid->setShowGrid(false);
  grid->verticalHeader()->hide();
  grid->setColumnCount(kRecordColumnCount);
  grid->horizontalHeader()->setFixedHeight(kRowHeight);
  for (int c = 0; c < kRecordColumnCount; ++c) {
    auto* head = new QTableWidgetItem(Q(kRecordColumns[c].title));
    head->setTextAlignment(Qt::AlignCenter);
    head->setBackground(C(kCellColor));
    if (c == 0) head->setCheckState(Qt::Unchecked);
    if (c >= kRecordColOpen) head->setForeground(C(kLinkColor));
    grid->setHorizontalHeaderItem(c, head);
    grid->setColumnWidth(c, kRecordColumns[c].width);
  }
  // Qt emits cellEntered without a pressed button only when mouse tracking is on; without it the
  // hand cursor would not follow the pointer over links.
  grid->setMouseTracking(true);
  grid->viewport()->setMouseTracking(true);
  connect(grid, &QTableWidget::cellEntered, this, [this](int row, int column) {
    grid->viewport()->setCursor(presenter_->HandCursor(row, column) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  });
  // Column 0 is left out because its check box reports through itemChanged below; handling it here
  // too would treat one click as two actions.
  connect(grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (column != 0) Guard(*env_, [&] { GridClick(row, column); });
  });
  // Writing a check state from code emits this signal as well, so filling_ is what separates a
  // user's tick from those set by FillRows and ShowChecks.
  connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_ || !item || item->column() != 0) return;
    Guard(*env_, [&] { SetRowCheck(item->row(), item->checkState() == Qt::Checked); });
  });
  connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section != 0 || filling_) return;
    QTableWidgetItem* head = grid->horizontalHeaderItem(0);
    Guard(*env_, [&] { SetHeaderCheck(head && head->checkState() == Qt::Checked); });
  });
  Layout();
}

// Sizes the number to its text and puts the unit 4 pixels behind it. A number 30 wide at 664
// places its unit at 664 + 30 + 4 = 698.
void TFrmJssbSbjl::PlaceCounters() {
  auto place = [](QLabel* number, QLabel* jia, int left) {
    number->adjustSize();
    number->setGeometry(left, 12, number->sizeHint().width(), 30);
    jia->setGeometry(left + number->width() + 4, 12, 20, 30);
  };
  place(lblZgswjgSL, lblZgswjgJia, 664);
  place(lblYjssbSL, lblYjssbJia, 814);
}

// Rebuilds the rows from the presenter; clearContents deletes the old items but keeps the headers.
// Check boxes all start unchecked, so ShowChecks has to follow wherever rows are checked. filling_
// is simply set to false at the end, so this must not be called from inside another fill.
void TFrmJssbSbjl::FillRows() {
  filling_ = true;
  grid->clearContents();
  grid->setRowCount(presenter_->RowCount());
  for (int r = 0; r < presenter_->RowCount(); ++r) {
    for (int c = 0; c < kRecordColumnCount; ++c) {
      auto* item = new QTableWidgetItem(Q(presenter_->CellText(r, c)));
      // Without the editable flag the cells stay read-only; column 0 additionally accepts ticks.
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (c == 0) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(Qt::Unchecked);
      }
      item->setFlags(flags);
      const int align = kRecordColumns[c].align;
      // An align value of 1 centres, 2 aligns right and any other value aligns left.
      item->setTextAlignment((align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft) |
                             Qt::AlignVCenter);
      item->setToolTip(Q(presenter_->CellHint(r, c)));
      item->setBackground(Qt::white);
      if (presenter_->CellLink(r, c)) item->setForeground(C(kLinkColor));
      if (presenter_->CellUnderlined(r, c)) {
        QFont f = item->font();
        f.setUnderline(true);
        item->setFont(f);
      }
      grid->setItem(r, c, item);
    }
  }
  filling_ = false;
}

// Copies the presenter's checks to the rows, the header and the two buttons. The loop is bounded
// by both row counts, since the grid and the presenter can differ until FillRows has run.
void TFrmJssbSbjl::ShowChecks() {
  filling_ = true;
  for (int r = 0; r < grid->rowCount() && r < presenter_->RowCount(); ++r)
    if (QTableWidgetItem* item = grid->item(r, 0))
      item->setCheckState(presenter_->RowChecked(r) ? Qt::Checked : Qt::Unchecked);
  if (QTableWidgetItem* head = grid->horizontalHeaderItem(0))
    head->setCheckState(presenter_->HeaderChecked() ? Qt::Checked : Qt::Unchecked);
  const bool any = presenter_->AnyChecked();
  btnTjsb->setEnabled(any);
  btnDel->setEnabled(any);
  filling_ = false;
}

// Does nothing until Build has created the head panel, as a resize may come earlier.
void TFrmJssbSbjl::Layout() {
  if (!pnlHead) return;
  const int w = width();
  const int h = expanded_ ? kExpandedHeight : kCollapsedHeight;
  pnlHead->setGeometry(0, 0, w, h);
  btnTjsb->setGeometry(10, 12, 90, 30);
  btnHqfk->setGeometry(110, 12, 90, 30);
  btnDel->setGeometry(210, 12, 80, 30);
  lblExpand->setGeometry(320, 12, 100, 30);
  // Shows or hides the query row by position: the top row at y 12 always stays. findChildren also
  // returns nested widgets, whose geometry is relative to their own parent, so the limit is meant
  // for direct children.
  for (QWidget* c : pnlHead->findChildren<QWidget*>())
    if (c->geometry().top() >= 70) c->setVisible(expanded_);
  const int bar = pnlPageContrl ? pnlPageContrl->height() : 0;
  // The grid takes what is left between the head and the paging bar: with height 600, an expanded
  // head and a bar of 40 that is 600 - 126 - 40 = 434.
  pnlGrid->setGeometry(0, h, w, std::max(0, height() - h - bar));
}

void TFrmJssbSbjl::resizeEvent(QResizeEvent* e) {
  Tfrm_PageViewBase::resizeEvent(e);
  Layout();
}

// On the first show, restores the column widths and then posts the load message. Posting lets the
// show event finish before any data is fetched.
void TFrmJssbSbjl::showEvent(QShowEvent* e) {
  Tfrm_PageViewBase::showEvent(e);
  if (shown_) return;
  shown_ = true;
  std::vector<TColumnWidthEntry> table;
  for (const TRecordColumn& c : kRecordColumns) table.push_back({c.width, corvell::taLeftJustify});
  LoadGridColumnWidths(grid, kRecordsWidthSection, table);
  win::PostMessage(Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0);
}

void TFrmJssbSbjl::ViewLoadData() {
  Guard(*env_, [this] { presenter_->Show(); });
}

// Handles a reload request by fetching the page again and ends there with 0; other messages go on
// to the base class.
win::LRESULT TFrmJssbSbjl::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg == declview::WM_RECORDS_RELOAD) {
    Guard(*env_, [this] { presenter_->LoadPage(); });
    return 0;
  }
  return Tfrm_PageViewBase::WndProc(hwnd, msg, wParam, lParam);
}

// The base class must take over the new page before LoadPage runs. The page is loaded and true
// returned whatever the base call answers.
bool TFrmJssbSbjl::SetCurrentPage(int page) {
  Tfrm_PageViewBase::SetCurrentPage(page);
  Guard(*env_, [this] { presenter_->LoadPage(); });
  return true;
}

// Runs a new query only when the base class reports a changed size, so entering the same size
// again costs no request.
bool TFrmJssbSbjl::ApplyPageSize(std::string_view text) {
  const bool changed = Tfrm_PageViewBase::ApplyPageSize(text);
  if (changed) Guard(*env_, [this] { presenter_->Query(); });
  return changed;
}

void TFrmJssbSbjl::btnSearchClick() { presenter_->Query(); }
void TFrmJssbSbjl::btnDelClick() { presenter_->Delete(); }
void TFrmJssbSbjl::GridClick(int row, int column) { presenter_->Click(row, column); }
void TFrmJssbSbjl::SetRowCheck(int row, bool checked) { presenter_->SetRowCheck(row, checked); }
void TFrmJssbSbjl::SetHeaderCheck(bool checked) { presenter_->SetHeaderCheck(checked); }

// The label names what the next click will do, not the present state. The explicit update repaints
// the frame, which is drawn differently depending on expanded_.
void TFrmJssbSbjl::lblExpandClick() {
  expanded_ = !expanded_;
  lblExpand->setText(Q(expanded_ ? "收起查询条件" : "展开查询条件"));
  Layout();
  pnlHead->update();
}
