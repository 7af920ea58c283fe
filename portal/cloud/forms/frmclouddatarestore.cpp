/*
 * Builds the period dialog's widgets and connects them to model_, which takes the decisions.
 * Clicks and ticks go to the model, and the model answers through the view methods at the end of
 * the class, which fill the summary, the year box and the tree. Setup has to come before the first
 * show, because that show starts the model with the company name and the year. A tree node carries
 * its row's index in the model's list as user data of column 0, and painting and ticking both find
 * the row through it. While filling_ is set, tree changes are not taken for the user's ticks.
 */
#include "forms/frmclouddatarestore.h"

#include <QComboBox>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "access/rtftext.h"
#include "brantle/frame.h"
#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "forms/clouddialogforms.h"
#include "forms/frmcloudagreement.h"
#include "forms/frmdoohckey.h"
#include "win/widgets.h"
#include "win/window.h"

namespace corvell::cloud {

namespace {

constexpr int kLeft = 16;           // the tree's left margin (also on its right)
constexpr int kTreeHeight = 257;
// The widths add up to 598 pixels, which fits the tree's 631 (663 less 16 on both sides). The last
// column is not stretched, so a wider column has to come out of the remaining 33.
constexpr int kColumnWidths[4] = {100, 160, 178, 160};
constexpr std::uint32_t kCancelColour = 8882055;

// Runs while the base class is being initialised, so it must not touch the form's members.
QWidget* MainFormOr(QWidget* owner) {
  if (owner) return owner;
  return win::WidgetOf(brantle::GetMainFrameHandle());
}

// The packed colour has red in its lowest byte and blue in the third: 0x0000FF gives (255, 0, 0),
// pure red, and 0xFF0000 gives pure blue. Reading it as a CSS-style RRGGBB number would swap the
// two.
QColor ColorOf(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

Qt::Alignment ColumnAlignment(int column) {
  return column == 3 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter;
}

std::string CurrentCompanyName() {
  brantle::TCurCompanyInfo info;
  brantle::GetCurCompanyInfo(info);
  return info.qymc;
}

// The tree's own painting and editing: the focused or selected row's text in the window
// text colour, column 1 in the status's colour; no cell editor.
class TPeriodTreeDelegate : public QStyledItemDelegate {
 public:
  // The form is also the delegate's QObject parent, so Qt deletes the delegate with the form.
  explicit TPeriodTreeDelegate(Tfrm_CloudDataRestore* form) : QStyledItemDelegate(form), form_(form) {}

  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }

 protected:
  // The order decides which colour wins: the base fills the option, the row rule then sets the
  // window text colour, and a status colour from the model overrides both. Focus is compared by
  // row and parent instead of by index, so the whole row of the current cell counts as focused and
  // not just one column.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QModelIndex current = form_->VSTXhqd->currentIndex();
    const bool focused = current.isValid() && current.row() == index.row() && current.parent() == index.parent();
    if ((option->state & QStyle::State_Selected) || focused) {
      const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
      option->palette.setColor(QPalette::Text, text);
      option->palette.setColor(QPalette::HighlightedText, text);
    }
    const QModelIndex first = index.sibling(index.row(), 0);
    const TRestoreInfo* row = form_->RowOf(form_->VSTXhqd->itemFromIndex(first));
    if (!row) return;
    // Both palette roles get the status colour, because a selected row is drawn with
    // HighlightedText; with Text alone the colour would vanish on selection.
    if (const auto colour = TCloudDataRestoreModel::CellColor(*row, index.column())) {
      option->palette.setColor(QPalette::Text, ColorOf(*colour));
      option->palette.setColor(QPalette::HighlightedText, ColorOf(*colour));
    }
  }

 private:
  Tfrm_CloudDataRestore* form_;
};

}  // namespace

Tfrm_CloudDataRestore::Tfrm_CloudDataRestore(QWidget* owner) : Tfrm_CustomDlgNew(MainFormOr(owner)) {
  setObjectName(QStringLiteral("frm_CloudDataRestore"));
  setWindowTitle(QString::fromUtf8("云备份"));
  SetTitle("数据恢复");
  sbtn_Max->hide();
  resize(663, 420);
  // Both functions are called at the first show, so a replacement has to be set before that.
  currentYear = [] { return QDate::currentDate().year(); };
  companyName = CurrentCompanyName;
  model_.SetView(this);

  RichEdit1 = new QTextEdit(pnl_client);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setReadOnly(true);
  RichEdit1->setFrameShape(QFrame::NoFrame);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A disabled box takes no focus and no text selection. It is painted with the Disabled palette
  // group, so the white base has to be set for that group.
  RichEdit1->setEnabled(false);
  QPalette rp = RichEdit1->palette();
  rp.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
  RichEdit1->setPalette(rp);
  RichEdit1->setGeometry(kLeft, 8, 480, 56);

  cmbYearSel = new QComboBox(pnl_client);
  cmbYearSel->setObjectName(QStringLiteral("cmbYearSel"));
  // The box spans x 527 to 647 in the 663 wide dialog, ending at the same right margin as the
  // tree.
  cmbYearSel->setGeometry(width() - kLeft - 120, 24, 120, 28);
  // The user's choice, also of the year already chosen (a failed year loads again).
  QObject::connect(cmbYearSel, &QComboBox::activated, this,
                   [this](int) { RunGuarded("Tfrm_CloudDataRestore.cmbYearSelChange", [this] { cmbYearSelChange(); }); });

  VSTXhqd = new QTreeWidget(pnl_client);
  VSTXhqd->setObjectName(QStringLiteral("VSTXhqd"));
  VSTXhqd->setColumnCount(4);
  VSTXhqd->setEditTriggers(QAbstractItemView::NoEditTriggers);
  VSTXhqd->setRootIsDecorated(false);
  VSTXhqd->setItemDelegate(new TPeriodTreeDelegate(this));
  QTreeWidgetItem* head = VSTXhqd->headerItem();
  // These are starting texts: Setup replaces the headings of columns 1 to 3 with those of the
  // chosen mode, while column 0 keeps the one set here.
  const TPeriodDialogTexts texts = TCloudDataRestoreModel::Texts(false);
  for (int c = 0; c < 4; ++c) {
    head->setText(c, QString::fromStdString(texts.columns[c]));
    head->setTextAlignment(c, ColumnAlignment(c));
    VSTXhqd->setColumnWidth(c, kColumnWidths[c]);
  }
  VSTXhqd->header()->setStretchLastSection(false);
  // itemChanged reports a change of any data of a node, not just of its check box, so the handler
  // has to sort out what concerns it.
  QObject::connect(VSTXhqd, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
    RunGuarded("Tfrm_CloudDataRestore.VSTXhqdChecked", [&] { VSTXhqdChecked(node); });
  });
  // The look of the portal's lists; neither sortable nor check-to-select.
  TDoohckeyMgr::Instance().Decorate(VSTXhqd, false, false);
  VSTXhqd->setGeometry(kLeft, 70, width() - 2 * kLeft, kTreeHeight);

  auto* bottom = new QHBoxLayout(pnl_bottom);
  bottom->setContentsMargins(0, 0, kLeft, 0);
  bottom->setSpacing(12);
  bottom->addStretch(1);
  sBtnClose = new QPushButton(QString::fromUtf8("立即恢复"), pnl_bottom);
  sBtnClose->setObjectName(QStringLiteral("sBtnClose"));
  sBtnClose->setFixedSize(110, 32);
  sBtnClose->setDefault(true);
  sBtnCancle = new QPushButton(QString::fromUtf8("关闭"), pnl_bottom);
  sBtnCancle->setObjectName(QStringLiteral("sBtnCancle"));
  sBtnCancle->setFixedSize(110, 32);
  sBtnCancle->setStyleSheet(QStringLiteral("QPushButton#sBtnCancle { background-color: %1; color: white; border: none; }")
                                .arg(QString::fromStdString(SkinColorCss(kCancelColour))));
  bottom->addWidget(sBtnClose);
  bottom->addWidget(sBtnCancle);
  QObject::connect(sBtnClose, &QPushButton::clicked, this,
                   [this] { RunGuarded("Tfrm_CloudDataRestore.sBtnCloseClick", [this] { sBtnCloseClick(); }); });
  QObject::connect(sBtnCancle, &QPushButton::clicked, this, [this] { sBtnCancleClick(); });
}

// The model is a member and outlives this body, so it is detached here before the form it would
// call starts to fall apart.
Tfrm_CloudDataRestore::~Tfrm_CloudDataRestore() { model_.SetView(nullptr); }

void Tfrm_CloudDataRestore::Setup(bool backup, const std::string& header, const TRestoreInfoList& rows,
                                  TPeriodDialogCallback execute, TPeriodDialogCallback year) {
  model_.Setup(backup, header, rows, std::move(execute), std::move(year));
  // ModeTexts takes no mode of its own, so the model must have been given it by the call above.
  const TPeriodDialogTexts& texts = model_.ModeTexts();
  QTreeWidgetItem* head = VSTXhqd->headerItem();
  for (int c = 1; c < 4; ++c) head->setText(c, QString::fromStdString(texts.columns[c]));
  SetTitle(texts.title);
  sBtnClose->setText(QString::fromStdString(texts.executeButton));
}

bool Tfrm_CloudDataRestore::ShowCloudDataRestore(bool backup, const std::string& header, const TRestoreInfoList& rows,
                                                 TPeriodDialogCallback execute, TPeriodDialogCallback year) {
  Setup(backup, header, rows, std::move(execute), std::move(year));
  return ShowModal() == mrOk;
}

// A node without a usable number, or with an index outside the list, gives nullptr: with 12 rows,
// 0 to 11 are accepted and 12 is not. The pointer leads into the model's list, so use it at once
// and do not keep it across a change of the rows.
const TRestoreInfo* Tfrm_CloudDataRestore::RowOf(const QTreeWidgetItem* node) const {
  if (!node) return nullptr;
  bool ok = false;
  const int i = node->data(0, Qt::UserRole).toInt(&ok);
  if (!ok || i < 0 || static_cast<std::size_t>(i) >= model_.Rows().size()) return nullptr;
  return &model_.Rows()[static_cast<std::size_t>(i)];
}

void Tfrm_CloudDataRestore::showEvent(QShowEvent* e) {
  Tfrm_CustomDlgNew::showEvent(e);
  // Posted instead of called directly, so raising the window waits until the message is
  // dispatched, after this handler has returned.
  win::PostMessage(Handle(), kMsgBringToFront, 0, 0);
  if (shown_) return;
  // Set before the model starts, so a show caused from within FormShow, or a later ShowAgain, does
  // not start it a second time.
  shown_ = true;
  RunGuarded("Tfrm_CloudDataRestore.FormShow", [this] {
    model_.SetCompanyName(companyName ? companyName() : std::string());
    model_.FormShow(currentYear ? currentYear() : QDate::currentDate().year());
  });
}

win::LRESULT Tfrm_CloudDataRestore::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == kMsgBringToFront) {
    raise();
    activateWindow();
    return 0;
  }
  return Tfrm_CustomDlgNew::WndProc(hwnd, msg, wp, lp);
}

void Tfrm_CloudDataRestore::cmbYearSelChange() { model_.YearSelChange(); }

// Despite its name this button carries out the backup or restore; leaving the dialog is
// sBtnCancle's part.
void Tfrm_CloudDataRestore::sBtnCloseClick() { model_.ExecuteClick(); }

void Tfrm_CloudDataRestore::sBtnCancleClick() { done(mrCancel); }

// Passes on the state of column 0 whichever column changed, so the model may be told a state it
// already has.
void Tfrm_CloudDataRestore::VSTXhqdChecked(QTreeWidgetItem* node) {
  if (filling_ || !node) return;
  bool ok = false;
  const int i = node->data(0, Qt::UserRole).toInt(&ok);
  if (ok && i >= 0) model_.SetChecked(static_cast<std::size_t>(i), node->checkState(0) == Qt::Checked);
}

// ---- what the model shows

void Tfrm_CloudDataRestore::ShowRichText(const std::string& rtf) {
  RichEdit1->setHtml(QString::fromStdString(ReadRtfText(rtf).Html()));
}

// The year travels as the entry's user data, where SelectedYear reads it back, so the text can be
// worded freely. The selection made here does not reach cmbYearSelChange, because activated is
// emitted for the user's choices and not for setCurrentIndex.
void Tfrm_CloudDataRestore::ShowYearItems(const std::vector<TPeriodYearItem>& items, int selected) {
  cmbYearSel->clear();
  for (const TPeriodYearItem& item : items) cmbYearSel->addItem(QString::fromStdString(item.text), item.year);
  cmbYearSel->setCurrentIndex(selected);
}

// Returns -1 when nothing is chosen or the entry's data is not a number.
int Tfrm_CloudDataRestore::SelectedYear() {
  if (cmbYearSel->currentIndex() < 0) return -1;
  bool ok = false;
  const int year = cmbYearSel->currentData().toInt(&ok);
  return ok ? year : -1;
}

void Tfrm_CloudDataRestore::ClearTree() {
  filling_ = true;
  VSTXhqd->clear();
  filling_ = false;
}

// Rebuilds the tree from the model's rows, ticks included, so ticks survive a redraw only if the
// model has them. The clear deletes the old nodes, so pointers to them must not be kept. The new
// nodes are completed while detached and then added together.
void Tfrm_CloudDataRestore::ShowRows() {
  filling_ = true;
  VSTXhqd->clear();
  const TRestoreInfoList& rows = model_.Rows();
  QList<QTreeWidgetItem*> nodes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* node = new QTreeWidgetItem;
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    for (int c = 0; c < 4; ++c) {
      node->setText(c, QString::fromStdString(TCloudDataRestoreModel::CellText(model_.Backup(), rows[i], c)));
      node->setTextAlignment(c, ColumnAlignment(c));
    }
    node->setData(0, Qt::UserRole, static_cast<int>(i));
    node->setCheckState(0, rows[i].checked ? Qt::Checked : Qt::Unchecked);
    nodes.append(node);
  }
  VSTXhqd->addTopLevelItems(nodes);
  filling_ = false;
}

void Tfrm_CloudDataRestore::SetYearBoxEnabled(bool enabled) { cmbYearSel->setEnabled(enabled); }

void Tfrm_CloudDataRestore::SetDialogEnabled(bool enabled) { setEnabled(enabled); }

void Tfrm_CloudDataRestore::ShowAgain() {
  show();
  raise();
  activateWindow();
}

void Tfrm_CloudDataRestore::ShowInfo(const std::string& text) { brantle::InfoMsgBox(text); }

}  // namespace corvell::cloud

namespace corvell::cloud::forms {

bool ShowCloudDataRestoreDialog(bool backup, const std::string& header, const TRestoreInfoList& rows,
                                TPeriodDialogCallback execute, TPeriodDialogCallback year) {
  auto* form = Tfrm_CustomDlgNew::Create<Tfrm_CloudDataRestore>();
  // The answer is taken before Destroy, as the form must not be used after it.
  const bool ok = form && form->ShowCloudDataRestore(backup, header, rows, std::move(execute), std::move(year));
  Tfrm_CustomDlgNew::Destroy(form);
  return ok;
}

}  // namespace corvell::cloud::forms
