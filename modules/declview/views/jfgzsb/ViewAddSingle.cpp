/*
 * Builds and runs the dialog that adds one employee, with the new wage entered either in one wage
 * field or in a grid of insurance items. The handlers pass what the user enters to TAddSingleLogic
 * and copy its answers back into the controls. Choosing a candidate resets the dialog, hands the
 * employee to the logic, refills the office box and reloads the grid; choosing another office
 * repeats the grid part. Two editors float over the grid, driven by TInCellEditors, and have to be
 * committed or discarded before rows are saved or replaced. ShowAddSingle runs the form modally
 * and reports whether it was accepted.
 */
#include "views/jfgzsb/ViewAddSingle.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTreeView>

#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "controls/search/IntelligentSearch.h"
#include "forms/ViewUtils.h"
#include "views/jfgzsb/DialogEnv.h"
#include "views/jfgzsb/DlgParts.h"
#include "views/jfgzsb/JfgzsbDialogs.h"
#include "views/jfgzsb/ViewJfgzsb.h"

using namespace dunmere;
using namespace dunmere::jfgzsb;

namespace {

constexpr int kGridRowHeight = 32;
constexpr int kGridHeaderHeight = 32;
constexpr corvell::TColor kMonthColor = 3355443;
constexpr corvell::TColor kItemMonthColor = 16024898;

std::u16string U16(std::string_view s) { return Q(s).toStdU16String(); }

// The parent owns the label, and the rectangle is in that parent's coordinates. Right alignment is
// the default so that a caption ends next to the field placed to its right.
QLabel* Caption(QWidget* parent, const char* text, const QRect& at, bool right = true) {
  auto* l = new QLabel(Q(text), parent);
  l->setGeometry(at);
  l->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return l;
}

TQMXEdit* MoneyEdit(QWidget* parent, const char* name) {
  auto* e = new TQMXEdit(parent);
  e->setObjectName(name);
  e->SetAlignment(corvell::taRightJustify);
  e->SetDecimalLength(2);
  return e;
}

// The hint is set twice, as the picker's display text and as the watermark of its inner edit.
// EditControl may be null, so each use of it in this form is checked first.
TgsTesselDateEdit* MonthEdit(QWidget* parent, const char* name) {
  auto* d = new TgsTesselDateEdit(parent);
  d->setObjectName(name);
  d->SetCalendarMode(cmMonths);
  d->SetDateFmt("yyyy-mm");
  d->SetDisplayText(kNoMonthText);
  if (d->EditControl()) d->EditControl()->SetWatermark(kNoMonthText);
  return d;
}

}  // namespace

// ---- The item model ----

TAddSingleItemModel::TAddSingleItemModel(TAddSingleLogic& logic, QObject* parent)
    : QAbstractTableModel(parent), logic_(logic) {}

// The table is flat: a valid parent is a cell, and cells have no children, so both counts are 0
// for it.
int TAddSingleItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : logic_.ItemCount(); }
int TAddSingleItemModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kItemColumnCount; }

// Nothing is cached here: each call asks the logic, so the view shows its state as of the last
// repaint. Column 0 answers with a check state and no text, the other columns with text and no
// check state; the empty QVariant is what keeps Qt from drawing a box there.
QVariant TAddSingleItemModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      if (index.column() == 0) return {};
      return Q(logic_.ItemText(index.row(), index.column()));
    case Qt::CheckStateRole:
      if (index.column() == 0) return logic_.ItemChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      return static_cast<int>((kItemColumns[index.column()].rightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignVCenter);
    default:
      return {};
  }
}

// Accepts only a check mark in column 0; false tells the view that nothing changed. The logic is
// updated before dataChanged and OnChecksChanged go out, because their receivers read the marks
// back from it.
bool TAddSingleItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  // The view sends the state as an integer: 2 is Qt::Checked and marks the item, while 0 and the
  // partial state 1 both clear it.
  logic_.SetItemChecked(index.row(), static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  if (OnChecksChanged) OnChecksChanged();
  return true;
}

QVariant TAddSingleItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kItemColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kItemColumns[section].header);
  return {};
}

// ItemIsEditable is not given for any cell: wage and month are changed through the floating
// editors, not through Qt's own cell editing.
Qt::ItemFlags TAddSingleItemModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

// The model holds no rows of its own, so an empty reset is enough to make the view ask for counts
// and texts again. A reset also drops the view's current cell and selection.
void TAddSingleItemModel::Reload() {
  beginResetModel();
  endResetModel();
}

// ---- The form ----

TfrmAddSingle::TfrmAddSingle(QWidget* owner, IJfgzsbDlgEnv& env, int sbtype, int sbly)
    : Tfrm_CustomedDlg(owner), env_(env) {
  setObjectName(QStringLiteral("frmAddSingle"));
  setWindowTitle(Q(kAddSingleCaption));
  lblSysTitle->setText(Q(kAddSingleCaption));
  // The logic has to exist before Build, which hands it to the item model, and before SetMode,
  // which asks it for the layout.
  logic_ = std::make_unique<TAddSingleLogic>(env_, sbtype, sbly);
  Build();
  SetMode();
}

TfrmAddSingle::~TfrmAddSingle() {
  // The tree and its editors read the logic's items: they go first.
  delete vtMain;
  vtMain = nullptr;
  // The model, the header check box and both in-cell editors are descendants of the tree, so
  // deleting it has destroyed them too. Without this step they would go in the base class
  // destructor, after logic_ is gone.
  model = nullptr;
  chkAll = nullptr;
  edtXjfgzxz = nullptr;
  dtSxnyxz = nullptr;
}

// Both wage key filters are wired without this wrapper and run directly.
void TfrmAddSingle::Guard(const std::function<void()>& handler) { GuardDlg(env_, handler); }

void TfrmAddSingle::Build() {
  pnlClient = InstallClientArea(*this);
  auto* base = new QLabel(Q("基本信息"), pnlClient);
  base->setObjectName("lblBaseInfo");
  base->setGeometry(20, 10, 200, 22);
  lblXm = Caption(pnlClient, "姓名：", QRect(20, 40, 100, 28));
  edtXm = new TIntelligentSearch(pnlClient);
  edtXm->setObjectName("edtXm");
  edtXm->setGeometry(120, 40, 200, 28);
  lblZjhm = Caption(pnlClient, "证件号码：", QRect(340, 40, 100, 28));
  edtZjhm = new TIntelligentSearch(pnlClient);
  edtZjhm->setObjectName("edtZjhm");
  edtZjhm->setGeometry(440, 40, 240, 28);
  // Both search edits lead to the same handler, since a candidate stands for the same employee
  // record whether it was found by name or by document number.
  for (TIntelligentSearch* s : {edtXm, edtZjhm}) {
    s->SetShowMaxCount(1000);
    // The inner lambda holds the local pointer by reference, so this relies on Guard running its
    // handler before it returns. The date handlers below rely on the same.
    s->OnCompleteSelect = [this](corvell::TObject*, void* object) { Guard([&] { edtXmCompleteSelect(object); }); };
  }
  lblSwjg = Caption(pnlClient, "主管税务机关：", QRect(20, 80, 100, 28));
  cbbSwjg = new TQMXComboBox(pnlClient);
  cbbSwjg->setObjectName("cbbSwjg");
  cbbSwjg->SetStyle(csDropDownList);
  cbbSwjg->setGeometry(120, 80, 200, 28);
  cbbSwjg->OnSelect = [this](corvell::TObject*) { Guard([this] { cbbSwjgSelect(); }); };
  lblYjfgz = Caption(pnlClient, "原缴费工资：", QRect(340, 80, 100, 28));
  edtYjfgz = MoneyEdit(pnlClient, "edtYjfgz");
  edtYjfgz->setGeometry(440, 80, 240, 28);
  // The old wage is for display only; ShowOfficeData fills it from the logic.
  edtYjfgz->SetEnabled(false);

  auto* adjust = new QLabel(Q("调整申报信息"), pnlClient);
  adjust->setObjectName("lblSbInfo");
  adjust->setGeometry(20, 125, 200, 22);

  // This panel and pnlSbInfoXZ both start at height 155 and would overlap; SetMode shows exactly
  // one of them.
  pnlSbInfoDetail = new QWidget(pnlClient);
  pnlSbInfoDetail->setObjectName("pnlSbInfoDetail");
  pnlSbInfoDetail->setGeometry(0, 155, 720, 60);
  lblXjfgz = Caption(pnlSbInfoDetail, "新缴费工资：", QRect(20, 0, 100, 28));
  edtXjfgz = MoneyEdit(pnlSbInfoDetail, "edtXjfgz");
  edtXjfgz->setGeometry(120, 0, 200, 28);
  edtXjfgz->OnEnter = [this](corvell::TObject*) { Guard([this] { edtXjfgzEnter(); }); };
  edtXjfgz->OnExit = [this](corvell::TObject*) { Guard([this] { edtXjfgzExit(); }); };
  edtXjfgz->OnKeyPress = [this](corvell::TObject*, char16_t& key) { edtXjfgzKeyPress(edtXjfgz, key); };
  lblSxny = Caption(pnlSbInfoDetail, "生效年月：", QRect(340, 0, 100, 28));
  lblSxny->setObjectName("lblSxny");
  dtSxny = MonthEdit(pnlSbInfoDetail, "dtSxny");
  dtSxny->setGeometry(440, 0, 240, 28);
  // The pick is allowed before the handler runs, so the handler's outcome cannot take it back.
  dtSxny->OnSelectDate = [this](corvell::TObject*, win::TDateTime date, bool& canSelect) {
    canSelect = true;
    Guard([&] { dtSxnySelectDate(date); });
  };

  pnlSbInfoXZ = new QWidget(pnlClient);
  pnlSbInfoXZ->setObjectName("pnlSbInfoXZ");
  vtMain = new QTreeView(pnlSbInfoXZ);
  vtMain->setObjectName("vtMain");
  vtMain->setRootIsDecorated(false);
  vtMain->setItemsExpandable(false);
  // Qt then measures one row and uses its height for all, which holds because the delegate is
  // given one fixed row height.
  vtMain->setUniformRowHeights(true);
  vtMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vtMain->setHeader(new TJfgzsbHeader(vtMain, kGridHeaderHeight));
  vtMain->setItemDelegate(new TJfgzsbDelegate(vtMain, vtMain, kGridRowHeight, kItemColWage, kItemColMonth));
  model = new TAddSingleItemModel(*logic_, vtMain);
  // A single mark can change what the check-all box has to show, so both are refreshed together.
  model->OnChecksChanged = [this] { ApplyCheckStates(); };
  vtMain->setModel(model);
  for (int c = 0; c < kItemColumnCount; ++c) vtMain->header()->resizeSection(c, kItemColumns[c].width);
  // Column 0 must keep its width, because chkAll sits at a fixed place in the header above it.
  vtMain->header()->setSectionResizeMode(0, QHeaderView::Fixed);
  connect(vtMain, &QTreeView::clicked, this, [this](const QModelIndex& i) { Guard([&] { vtMainColumnClick(i); }); });
  // The wage editor lies over a cell of the viewport, and scrolling moves the rows beneath it. Its
  // text is therefore committed as soon as either scroll bar moves.
  connect(vtMain->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int) { Guard([this] { vtMainScroll(); }); });
  connect(vtMain->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int) { Guard([this] { vtMainScroll(); }); });
  vtMain->installEventFilter(this);

  chkAll = new TQMXCheckBox(vtMain->header());
  chkAll->setObjectName("chkAll");
  // The 16 pixel box is centred in the header: (32 - 16) / 2 leaves 8 pixels above and below.
  chkAll->setGeometry(8, (kGridHeaderHeight - 16) / 2, 16, 16);
  chkAll->OnClick = [this](corvell::TObject*) { Guard([this] { chkAllClick(); }); };

  // Both editors are children of the viewport, so cell rectangles can be used as their positions
  // as they are, and they are destroyed with the tree.
  edtXjfgzxz = MoneyEdit(vtMain->viewport(), "edtXjfgzxz");
  edtXjfgzxz->hide();
  edtXjfgzxz->OnExit = [this](corvell::TObject*) { Guard([this] { edtXjfgzxzExit(); }); };
  edtXjfgzxz->OnKeyPress = [this](corvell::TObject*, char16_t& key) { edtXjfgzKeyPress(edtXjfgzxz, key); };
  dtSxnyxz = MonthEdit(vtMain->viewport(), "dtSxnyxz");
  dtSxnyxz->hide();
  dtSxnyxz->OnSelectDate = [this](corvell::TObject*, win::TDateTime date, bool& canSelect) {
    canSelect = true;
    Guard([&] { dtSxnyxzSelectDate(date); });
  };
  // The first two hooks supply the value an editor opens with, the last two take the edited value.
  // They use logic_ and model when called, not when built, so both must live as long as an editor
  // can still fire.
  editors_ = std::make_unique<TInCellEditors>(
      vtMain, edtXjfgzxz, dtSxnyxz, kItemColWage, kItemColMonth,
      TInCellEditors::THooks{[this](int row) { return logic_->ItemWageEditText(row); },
                             [this](int row) { return logic_->ItemMonthDate(row); },
                             [this](int row, const std::string& text) {
                               // The reset follows the commit, so the grid shows what the logic
                               // holds afterwards and not the text as typed.
                               logic_->CommitItemWage(row, text);
                               model->Reload();
                             },
                             [this](int row, win::TDateTime date) {
                               logic_->CommitItemMonth(row, date);
                               model->Reload();
                             }});

  btnSaveContinue = AddBottomButton(*this, "btnSaveContinue", "保存并继续");
  btnSave = AddBottomButton(*this, "btnSave", "保存");
  btnCancel = AddBottomButton(*this, "btnCancel", "取消");
  btnSaveContinue->OnClick = [this](corvell::TObject*) { Guard([this] { btnSaveContinueClick(); }); };
  btnSave->OnClick = [this](corvell::TObject*) { Guard([this] { btnSaveClick(); }); };
  btnCancel->OnClick = [this](corvell::TObject*) { Guard([this] { btnCancelClick(); }); };
}

// Lays the form out for its mode, which is fixed at construction: mode 1 shows the item grid on a
// wider form, any other value the single wage and month fields.
void TfrmAddSingle::SetMode() {
  const bool byItem = logic_->Sbly() == 1;
  const int width = byItem ? 840 : 720;
  resize(width, logic_->DialogHeight());
  pnlSbInfoDetail->setVisible(!byItem);
  pnlSbInfoXZ->setVisible(byItem);
  // The panel keeps 20 pixels free on each side, so a width of 840 gives 800. A dialog height of
  // 600 would give 600 - 36 - 50 - 165 = 349.
  pnlSbInfoXZ->setGeometry(20, 155, width - 40, logic_->DialogHeight() - 36 - 50 - 165);
  vtMain->setGeometry(0, 0, pnlSbInfoXZ->width(), pnlSbInfoXZ->height());
  for (int c = 0; c < kItemColumnCount; ++c) vtMain->setColumnHidden(c, !logic_->ItemColumnVisible(c));
}

void TfrmAddSingle::FormShow() {
  Tfrm_CustomedDlg::FormShow();
  Guard([this] {
    lblSxny->setVisible(logic_->MonthVisible());
    dtSxny->setVisible(logic_->MonthVisible());
    if (dtSxny->EditControl()) dtSxny->EditControl()->clear();
    SetDateEditFont(dtSxny, "微软雅黑", 11, kMonthColor);
    SetDateEditFont(dtSxnyxz, "微软雅黑", 11, kItemMonthColor);
    dtSxnyxz->hide();
    // With the inner edit disabled a month cannot be typed into the cell, only picked.
    if (dtSxnyxz->EditControl()) dtSxnyxz->EditControl()->setEnabled(false);
    UpdateButtons();
    Reset();
    logic_->LoadEmployees();
    edtXm->ClearItems();
    edtZjhm->ClearItems();
    // Each candidate carries its employee record.
    for (const auto& e : logic_->Employees()) {
      // AddItem wants a plain pointer, hence the cast. The address comes back in
      // edtXmCompleteSelect, where it is compared and not followed. It identifies a record only
      // while the logic's list stays in place, so loading the employees again means filling both
      // edits again.
      void* record = const_cast<declservice::TYgcbxxEntity*>(&e);
      edtXm->AddItem(U16(e.xm), record);
      edtZjhm->AddItem(U16(e.zjhm), record);
    }
  });
}

void TfrmAddSingle::Reset() {
  // An edit still open is dropped, not committed: it belongs to the employee being cleared away.
  editors_->Discard();
  edtXm->SetText(u"");
  edtZjhm->SetText(u"");
  edtYjfgz->SetText("0.00");
  edtXjfgz->SetInputStyle(ISText);
  edtXjfgz->SetText("0.00");
  // The picker holds today's date while its text is emptied afterwards. Save passes on both, so
  // the logic can tell an untouched month field from a chosen one.
  dtSxny->SetDate(win::Date());
  if (dtSxny->EditControl()) dtSxny->EditControl()->clear();
  logic_->Reset();
  // Index -1 means no selection and is used when the box is empty. The box stays disabled until
  // FillOfficeBox asks the logic again.
  cbbSwjg->setCurrentIndex(cbbSwjg->count() > 0 ? 0 : -1);
  cbbSwjg->SetEnabled(false);
  model->Reload();
  ApplyCheckStates();
}

// Finds the employee by address: the second record of the list gives index 1. An object that is
// not in the list, null included, leaves the dialog as it was.
void TfrmAddSingle::edtXmCompleteSelect(void* object) {
  const auto& list = logic_->Employees();
  int index = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (&list[i] == object) index = static_cast<int>(i);
  if (index < 0) return;
  // Resetting first is essential: it clears the logic and both search texts, so done later it
  // would undo the choice. The list is read again below, which requires logic_->Reset to keep the
  // employees.
  Reset();
  logic_->ChooseEmployee(index);
  edtXm->SetText(U16(list[index].xm));
  edtZjhm->SetText(U16(list[index].zjhm));
  FillOfficeBox();
  ShowOfficeData();
  UpdateButtons();
}

void TfrmAddSingle::FillOfficeBox() {
  cbbSwjg->clear();
  for (const std::string& t : logic_->OfficeTexts()) cbbSwjg->AddItem(t);
  cbbSwjg->setCurrentIndex(logic_->OfficeIndex());
  cbbSwjg->SetEnabled(logic_->OfficeEnabled());
}

void TfrmAddSingle::ShowOfficeData() {
  edtYjfgz->SetText(logic_->OldWageText());
  // The open editor belongs to a row of the previous office, so it is dropped before the rows
  // change.
  editors_->Discard();
  model->Reload();
  ApplyCheckStates();
}

void TfrmAddSingle::cbbSwjgSelect() {
  logic_->SelectOffice(cbbSwjg->currentIndex());
  ShowOfficeData();
  UpdateButtons();
}

void TfrmAddSingle::UpdateButtons() {
  const bool enabled = logic_->SaveEnabled();
  btnSave->SetEnabled(enabled);
  btnSaveContinue->SetEnabled(enabled);
}

void TfrmAddSingle::ApplyCheckStates() {
  chkAll->setEnabled(logic_->CheckAllEnabled());
  // The handler is taken off while the box is set from the logic. Otherwise SetChecked could run
  // chkAllClick, and a box turned off because one item is unmarked would clear the marks of all
  // the others.
  auto handler = std::move(chkAll->OnClick);
  chkAll->OnClick = nullptr;
  chkAll->SetChecked(logic_->CheckAllChecked());
  chkAll->OnClick = std::move(handler);
  // With no rows the last index would be row -1, so nothing is announced. Only column 0 is, as the
  // texts did not change.
  if (model->rowCount() > 0)
    emit model->dataChanged(model->index(0, 0), model->index(model->rowCount() - 1, 0), {Qt::CheckStateRole});
}

void TfrmAddSingle::chkAllClick() {
  logic_->CheckAllItems(chkAll->Checked());
  ApplyCheckStates();
}

void TfrmAddSingle::dtSxnySelectDate(win::TDateTime date) { logic_->MonthPicked(date); }
void TfrmAddSingle::dtSxnyxzSelectDate(win::TDateTime date) { editors_->MonthPicked(date); }

void TfrmAddSingle::edtXjfgzEnter() {
  // The text is read before the input style changes and written after it, so the result does not
  // depend on what the switch does to the content. edtXjfgzExit keeps the same order for the way
  // back.
  const std::string text = WageFocusText(edtXjfgz->Text());
  edtXjfgz->SetInputStyle(ISNumber);
  edtXjfgz->SetText(text);
}

void TfrmAddSingle::edtXjfgzExit() {
  const std::string text = WageShownText(edtXjfgz->Text());
  edtXjfgz->SetInputStyle(ISText);
  edtXjfgz->SetText(text);
}

// Serves both the form's wage field and the one in the grid. The key is passed by reference so
// that the filter can change it.
void TfrmAddSingle::edtXjfgzKeyPress(TQMXEdit* edit, char16_t& key) { NumericKeyFilter(edit, key, 12, false, 2); }
void TfrmAddSingle::edtXjfgzxzExit() { editors_->CommitWage(); }
void TfrmAddSingle::vtMainColumnClick(const QModelIndex& index) { editors_->Open(index); }
void TfrmAddSingle::vtMainScroll() { editors_->CommitWage(); }
void TfrmAddSingle::vtMainResize() { editors_->CommitWage(); }

bool TfrmAddSingle::eventFilter(QObject* watched, QEvent* event) {
  // Resizing can move the cell under the wage editor, as scrolling does. The event still goes on
  // to the base class, so the tree is laid out as usual.
  if (watched == vtMain && event->type() == QEvent::Resize) Guard([this] { vtMainResize(); });
  return Tfrm_CustomedDlg::eventFilter(watched, event);
}

bool TfrmAddSingle::Save() {
  // An item edit still open counts.
  editors_->CommitWage();
  editors_->HideMonthPicker();
  // The text tells whether a month is shown, the picker's date which one it holds: 15 March 2024
  // becomes "2024-03". Without an inner edit the text counts as empty.
  const std::string monthText = dtSxny->EditControl() ? dtSxny->EditControl()->Text() : "";
  const std::string pickerMonth = win::FormatDateTime("yyyy-mm", dtSxny->Date());
  return logic_->Save(edtXjfgz->Text(), monthText, pickerMonth);
}

void TfrmAddSingle::btnSaveClick() {
  // After a failed save the dialog stays open with the input in place.
  if (Save()) accept();
}

void TfrmAddSingle::btnSaveContinueClick() {
  // Only a successful save clears the fields for the next employee; the loaded candidates stay.
  if (Save()) Reset();
}

void TfrmAddSingle::btnCancelClick() { reject(); }

// ---- The entry ----

namespace dunmere::jfgzsb {

bool ShowAddSingle(int sbtype, int sbly, IJfgzsbDlgEnv& env) {
  // The dialog lives on the stack without an owner and keeps a reference to env, which must
  // outlive it.
  TfrmAddSingle dialog(nullptr, env, sbtype, sbly);
  return dialog.exec() == QDialog::Accepted;
}

bool ShowAddSingle(int sbtype, int sbly) {
  // This environment lives until the nested call returns, hence longer than the dialog using it.
  TJfgzsbDlgServicesEnv env;
  return ShowAddSingle(sbtype, sbly, env);
}

}  // namespace dunmere::jfgzsb
