/*
 * Builds two modal dialogs in code and forwards their clicks to presenters, which hold the state
 * and make the decisions. For the payment method dialog the order is constructor, Prepare, then
 * exec: Prepare may finish the job itself, and then no window opens. After a click the form
 * changes the presenter first and then copies the presenter's state back into the widgets, so
 * radio buttons and the OK button never decide anything. The security dialog loads its methods on
 * first show and changes its own height when the password row appears or goes. Both Show functions
 * keep the form on the stack and read the outcome before it is destroyed.
 */
#include "views/onlinepay/FrmJkfsXz.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "controls/buttons/QMXRadioButton.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/QMXEdit.h"
#include "forms/ViewUtils.h"
#include "views/ViewGuards.h"
#include "views/payment/PaymentDialogs.h"

namespace dunmere::onlinepay {
namespace {

// Both overloads decode UTF-8, which matters because captions and presenter texts are Chinese.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// Heights of the three method panels. Together they give 150 + 100 + 110 = 360, the area's first
// height; ShowPanels later cuts it to the panels in use.
constexpr int kSfxyHeight = 150;
constexpr int kYlzfHeight = 100;
constexpr int kJkpzdyHeight = 110;

// The dialog's body between title and bottom panel (absolute positions inside).
QWidget* AddContentPanel(Tfrm_CustomedDlg* dlg) {
  auto* content = new QWidget(dlg->pnlBackground);
  content->setObjectName(QStringLiteral("pnlContent"));
  // Without a vertical box layout the content panel is still created and returned, but nobody
  // places it.
  if (auto* body = qobject_cast<QVBoxLayout*>(dlg->pnlBackground->layout())) {
    // Runs backwards because takeAt shifts the later indexes down. A taken item belongs to the
    // caller, hence the delete.
    for (int i = body->count() - 1; i >= 0; --i)
      if (body->itemAt(i)->spacerItem()) delete body->takeAt(i);
    // Goes in just above the bottom panel with stretch 1, so the content takes the spare height
    // once the spacers are gone.
    body->insertWidget(body->indexOf(dlg->pnl_Bottom), content, 1);
  }
  return content;
}

// The leading stretch pushes buttons added later to the right, in the order they are added. It
// installs a layout on pnl_Bottom, so call it once per dialog.
QHBoxLayout* BottomBar(Tfrm_CustomedDlg* dlg) {
  auto* bar = new QHBoxLayout(dlg->pnl_Bottom);
  bar->setContentsMargins(20, 9, 20, 9);
  bar->setSpacing(12);
  bar->addStretch(1);
  return bar;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

// ---------------------------------------------------------------- TFrmJkfsXz

TFrmJkfsXz::TFrmJkfsXz(IOnlinePayEnv& env, json& lines, std::optional<json> agreements, std::string amount,
                       QWidget* owner)
    : Tfrm_CustomedDlg(owner), env_(env) {
  // The presenter comes before the widgets because lblZje reads its Amount. It keeps a reference
  // to lines, so the caller's array must outlive this form.
  presenter_ = std::make_unique<TJkfsXzPresenter>(env, lines, std::move(agreements), std::move(amount));
  setObjectName(QStringLiteral("FrmJkfsXz"));
  resize(904, 551);
  setWindowTitle(Q(kJkfsXzCaption));
  lblSysTitle->setText(Q(kJkfsXzCaption));
  QWidget* content = AddContentPanel(this);

  auto* band = new QWidget(content);
  band->setObjectName(QStringLiteral("pnlZje"));
  band->setGeometry(0, 10, 904, 44);
  auto* bandLayout = new QHBoxLayout(band);
  bandLayout->setContentsMargins(0, 0, 0, 0);
  bandLayout->setSpacing(0);
  lblZjeTitle = Label(band, "lblZjeTitle", Q("            缴款金额："));
  lblZje = Label(band, "lblZje", Q(presenter_->Amount()));
  QFont bold = lblZje->font();
  bold.setBold(true);
  bold.setPixelSize(20);
  lblZje->setFont(bold);
  lblZje->setStyleSheet(QStringLiteral("color: #E8561E;"));
  lblYuan = Label(band, "lblYuan", Q(" 元"));
  bandLayout->addWidget(lblZjeTitle);
  bandLayout->addWidget(lblZje);
  bandLayout->addWidget(lblYuan);
  bandLayout->addStretch(1);

  pnlJkfs = new QWidget(content);
  pnlJkfs->setObjectName(QStringLiteral("pnlJkfs"));
  pnlJkfs->setGeometry(40, 60, 824, kSfxyHeight + kYlzfHeight + kJkpzdyHeight);

  // Builds one method panel and hands its radio button back through the reference parameter. The
  // method number 1, 2 or 3 picks the radio's name and the icon, and is what Pick receives later.
  auto panel = [this](const char* name, int method, const char* title, TQMXRadioButton*& radio, int height) {
    auto* p = new QWidget(pnlJkfs);
    p->setObjectName(QString::fromLatin1(name));
    p->resize(824, height);
    radio = new TQMXRadioButton(p);
    radio->setObjectName(QString::fromLatin1(method == 1 ? "rbSfxy" : method == 2 ? "rbYlzf" : "rbJkpzdy"));
    // The radios have different parents, so Qt's automatic exclusion could not link them.
    // SyncButtons keeps at most one ticked instead.
    radio->setAutoExclusive(false);
    radio->setGeometry(10, 20, 24, 24);
    auto* icon = new QLabel(p);
    icon->setObjectName(QString::fromLatin1(name) + QStringLiteral("Icon"));
    icon->setGeometry(44, 8, 48, 48);
    icon->setScaledContents(true);
    icon->setPixmap(PaymentMethodIcon(method));
    auto* caption = Label(p, "lblTitle", Q(title));
    caption->setGeometry(104, 20, 300, 24);
    // The panel, picture and title carry the method number as a property; eventFilter reads it to
    // treat a click on them like one on the radio. The radio is left out because it has its own
    // OnClick.
    for (QWidget* w : {p, static_cast<QWidget*>(icon), static_cast<QWidget*>(caption)}) {
      w->setProperty("method", method);
      w->installEventFilter(this);
    }
    // The method is captured by value because the handler runs long after this lambda's parameters
    // are gone.
    radio->OnClick = [this, method](corvell::TObject*) { GuardHandler(env_, [&] { Pick(method); }); };
    return p;
  };
  pnlSfxy = panel("pnlSfxy", 1, "三方协议", rbSfxy, kSfxyHeight);
  cbbSfxy = new TQMXComboBox(pnlSfxy);
  cbbSfxy->setObjectName(QStringLiteral("cbbSfxy"));
  cbbSfxy->setGeometry(104, 60, 420, 30);
  pnlGetSfxy = new QWidget(pnlSfxy);
  pnlGetSfxy->setObjectName(QStringLiteral("pnlGetSfxy"));
  pnlGetSfxy->setGeometry(104, 100, 700, 30);
  auto* row = new QHBoxLayout(pnlGetSfxy);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  lblGetSfxy = Label(pnlGetSfxy, "lblGetSfxy", QString());
  lblRefresh = Label(pnlGetSfxy, "lblRefresh", Q("刷新"));
  lblRefresh->setStyleSheet(QStringLiteral("color: #4285F4; text-decoration: underline;"));
  lblRefresh->setCursor(Qt::PointingHandCursor);
  // A plain QLabel has no click signal, so the link works through eventFilter.
  lblRefresh->installEventFilter(this);
  lblRefreshTail = Label(pnlGetSfxy, "lblRefreshTail", Q(" 重新获取"));
  row->addWidget(lblGetSfxy);
  row->addWidget(lblRefresh);
  row->addWidget(lblRefreshTail);
  row->addStretch(1);
  // Stays hidden until FillCombo learns from the agreement state whether the row has something to
  // say.
  pnlGetSfxy->hide();

  pnlYlzf = panel("pnlYlzf", 2, "银联支付", rbYlzf, kYlzfHeight);
  pnlJkpzdy = panel("pnlJkpzdy", 3, "银行端凭证缴款", rbJkpzdy, kJkpzdyHeight);
  lblJkpzdyText = Label(pnlJkpzdy, "lblJkpzdyText", Q(kVoucherText));
  lblJkpzdyText->setGeometry(104, 50, 700, 50);

  lblTip = Label(content, "lblTip",
                 Q("温馨提示：缴费前请确认账户余额充足再进行缴费，否则可能会造成部分险种缴费失败，影响社保权益兑付"));
  lblTip->setWordWrap(true);
  lblTip->setStyleSheet(QStringLiteral("color: #E8561E;"));

  QHBoxLayout* bar = BottomBar(this);
  btnOk = new TQMXSpeedButton(pnl_Bottom);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->SetCaption("确定");
  btnOk->setFixedSize(100, 32);
  btnOk->OnClick = [this](corvell::TObject*) { GuardHandler(env_, [this] { btnOkClick(); }); };
  bar->addWidget(btnOk);
  btnCancel = new TQMXSpeedButton(pnl_Bottom);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->SetCaption("取消");
  btnCancel->setFixedSize(100, 32);
  btnCancel->OnClick = [this](corvell::TObject*) { GuardHandler(env_, [this] { btnCancelClick(); }); };
  bar->addWidget(btnCancel);

  // Reads the switch that decides which methods are offered. Prepare and ShowPanels depend on it,
  // so it must run before either.
  presenter_->Create();
  SyncButtons();
}

TFrmJkfsXz::~TFrmJkfsXz() = default;

// Returns false when the presenter ran the only offered method straight away; its result is then
// already stored and the form must not be executed.
bool TFrmJkfsXz::Prepare() {
  if (presenter_->AccountTitle()) {
    setWindowTitle(Q(kJkfsXzAccountCaption));
    lblSysTitle->setText(Q(kJkfsXzAccountCaption));
  }
  if (!presenter_->Start()) return false;
  ShowPanels();
  return true;
}

// Lays the panels out again on showing. This also refills the combo, so its choice goes back to
// the first entry.
void TFrmJkfsXz::FormShow() {
  Tfrm_CustomedDlg::FormShow();
  ShowPanels();
}

// Stacks the visible panels without gaps and puts the tip below them. With methods 1 and 3
// offered, the first sits at 0, the third at 150, the area becomes 260 high and the tip starts at
// 60 + 260 + 10 = 330.
void TFrmJkfsXz::ShowPanels() {
  lblJkpzdyText->setText(Q(presenter_->VoucherText()));
  int top = 0;
  const std::pair<QWidget*, int> panels[] = {{pnlSfxy, 1}, {pnlYlzf, 2}, {pnlJkpzdy, 3}};
  for (const auto& [p, method] : panels) {
    const bool visible = presenter_->PanelVisible(method);
    p->setVisible(visible);
    if (!visible) continue;
    p->move(0, top);
    top += p->height();
  }
  pnlJkfs->resize(pnlJkfs->width(), top);
  lblTip->setGeometry(40, pnlJkfs->y() + top + 10, 824, 40);
  if (presenter_->PanelVisible(1)) FillCombo();
  SyncButtons();
}

// Copies the presenter's agreement state into the widgets. Entry 0 is a prompt and not an
// agreement, so combo index 1 means the first agreement; Ok relies on this shift.
void TFrmJkfsXz::FillCombo() {
  const auto& s = presenter_->Agreements();
  cbbSfxy->ClearItems();
  for (const std::string& item : s.items) cbbSfxy->AddItem(item);
  if (!s.items.empty()) cbbSfxy->SetItemIndex(0);
  pnlGetSfxy->setVisible(s.rowShown);
  lblGetSfxy->setText(Q(s.rowText));
  lblRefresh->setVisible(s.linkShown);
  lblRefreshTail->setVisible(s.linkShown);
  rbSfxy->setEnabled(s.radioEnabled);
  // The presenter drops its own pick of method 1 in the same case, so both sides agree.
  if (!s.radioEnabled) rbSfxy->SetChecked(false);
  if (!s.items.empty()) FitComboDropDownWidth(cbbSfxy);
}

// Overwrites the radios from the presenter. A click the presenter refused is undone here, because
// the radio may have ticked itself before Pick was asked.
void TFrmJkfsXz::SyncButtons() {
  const int picked = presenter_->Picked();
  rbSfxy->SetChecked(picked == 1);
  rbYlzf->SetChecked(picked == 2);
  rbJkpzdy->SetChecked(picked == 3);
  btnOk->SetEnabled(presenter_->OkEnabled());
}

// The refresh may change both the list and the pick, so the combo and the buttons are both brought
// up to date, even after a failed fetch.
void TFrmJkfsXz::lblRefreshClick() {
  presenter_->RefreshAgreements();
  FillCombo();
  SyncButtons();
}

void TFrmJkfsXz::Pick(int method) {
  presenter_->Pick(method);
  SyncButtons();
}

// Does nothing while a payment is running. Otherwise it passes the combo index on, and closes the
// dialog only when the presenter says so.
void TFrmJkfsXz::btnOkClick() {
  if (presenter_->Running()) return;
  bool focusCombo = false;
  btnOk->SetEnabled(false);
  // Runs on every way out, an exception included, so OK does not stay disabled. By then Ok has
  // returned and cleared its running flag.
  struct TRestore {
    TFrmJkfsXz& f;
    ~TRestore() { f.SyncButtons(); }
  } restore{*this};
  const bool close = presenter_->Ok(cbbSfxy->ItemIndex(), focusCombo);
  if (focusCombo) cbbSfxy->setFocus();
  if (close) accept();
}

// Leaves the presenter's result as it is: after a payment abandoned at its confirmation, the
// caller still gets that attempt's -1.
void TFrmJkfsXz::btnCancelClick() { reject(); }

// Turns mouse releases into clicks for the refresh link and the method panels, whichever button
// was used. Returning true ends the event there; everything else goes to the base class.
bool TFrmJkfsXz::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == lblRefresh) {
      GuardHandler(env_, [this] { lblRefreshClick(); });
      return true;
    }
    // Objects without this property give an invalid QVariant and fall through.
    const QVariant method = watched->property("method");
    if (method.isValid()) {
      const int m = method.toInt();
      GuardHandler(env_, [&] { Pick(m); });
      return true;
    }
  }
  return Tfrm_CustomedDlg::eventFilter(watched, event);
}

// The result is read from the presenter whether or not the window opened. The form gets its own
// copy of the agreements, so a list refreshed in the dialog does not reach the caller, while
// changes to lines do.
TPayResult ShowJkfsXz(IOnlinePayEnv& env, json& lines, const std::optional<json>& agreements,
                      const std::string& amount) {
  TFrmJkfsXz form(env, lines, agreements, amount);
  if (form.Prepare()) form.exec();
  return form.Presenter().Result();
}

// ---------------------------------------------------------------- TFrmSecurity

TFrmSecurity::TFrmSecurity(IOnlinePayEnv& env, QWidget* owner) : Tfrm_CustomedDlg(owner), env_(env) {
  presenter_ = std::make_unique<TSecurityPresenter>(env);
  setObjectName(QStringLiteral("FrmSecurity"));
  resize(450, 192);
  setWindowTitle(Q(kSecurityCaption));
  lblSysTitle->setText(Q(kSecurityCaption));
  QWidget* content = AddContentPanel(this);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(30, 10, 30, 0);
  body->setSpacing(8);
  auto* methodRow = new QWidget(content);
  auto* methodLayout = new QHBoxLayout(methodRow);
  methodLayout->setContentsMargins(0, 0, 0, 0);
  lblYzfs = Label(methodRow, "lblYzfs", Q("安全认证方式："));
  lblYzfs->setFixedWidth(110);
  cbbYzfs = new TQMXComboBox(methodRow);
  cbbYzfs->setObjectName(QStringLiteral("cbbYzfs"));
  cbbYzfs->setFixedHeight(30);
  methodLayout->addWidget(lblYzfs);
  methodLayout->addWidget(cbbYzfs, 1);
  body->addWidget(methodRow);
  pnlPassWord = new QWidget(content);
  pnlPassWord->setObjectName(QStringLiteral("pnlPassWord"));
  pnlPassWord->setFixedHeight(38);
  auto* pwLayout = new QHBoxLayout(pnlPassWord);
  pwLayout->setContentsMargins(0, 0, 0, 0);
  lblMm = Label(pnlPassWord, "lblMm", Q("申报密码："));
  lblMm->setFixedWidth(110);
  edtPassword = new TQMXEdit(pnlPassWord);
  edtPassword->setObjectName(QStringLiteral("edtPassword"));
  edtPassword->SetPasswordChar(u'\u25CF');
  edtPassword->setFixedHeight(30);
  // Lets eventFilter see the edit's focus and mouse events.
  edtPassword->installEventFilter(this);
  pwLayout->addWidget(lblMm);
  pwLayout->addWidget(edtPassword, 1);
  body->addWidget(pnlPassWord);
  body->addStretch(1);

  QHBoxLayout* bar = BottomBar(this);
  btnOk = new TQMXSpeedButton(pnl_Bottom);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->SetCaption("确定");
  btnOk->setFixedSize(100, 32);
  btnOk->OnClick = [this](corvell::TObject*) { GuardHandler(env_, [this] { btnOkClick(); }); };
  bar->addWidget(btnOk);
  btnCancel = new TQMXSpeedButton(pnl_Bottom);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->SetCaption("取消");
  btnCancel->setFixedSize(100, 32);
  btnCancel->OnClick = [this](corvell::TObject*) { reject(); };
  bar->addWidget(btnCancel);

  cbbYzfs->OnChange = [this](corvell::TObject*) { GuardHandler(env_, [this] { cbbYzfsChange(); }); };
  // The form is sized by hand (it shrinks by the password row when the row hides).
  for (QLayout* l : {layout(), pnlBackground->layout()})
    if (l) l->setSizeConstraint(QLayout::SetNoConstraint);
  setMinimumSize(0, 0);
  // Reads only the CA password switch; the methods are loaded by Show when the form appears.
  presenter_->Create();
}

TFrmSecurity::~TFrmSecurity() = default;

// The methods are loaded on the first showing only. A second load would throw away the user's
// selection.
void TFrmSecurity::FormShow() {
  Tfrm_CustomedDlg::FormShow();
  if (shown_) return;
  shown_ = true;
  presenter_->Show();
  // Filled in step with the combo items, so a code stands at the same index as its method's name.
  win::TStringList codes;
  {
    // Signals stay blocked while the list is built, since the row is applied once below when the
    // selection is final.
    const QSignalBlocker block(cbbYzfs);
    cbbYzfs->ClearItems();
    for (const auto& m : presenter_->Methods()) {
      cbbYzfs->AddItem(m.name);
      codes.Add(std::to_string(m.code));
    }
    cbbYzfs->SetRelateItems(codes);
    cbbYzfs->SetItemIndex(presenter_->Selected());
  }
  // The row starts visible; the change handler's rule gives the height.
  const bool was = !pnlPassWord->isHidden();
  ApplyRow();
  // Compares with the row's own hidden flag, which does not depend on the window being on screen.
  // If the first method needs no password, a 192 high form shrinks by the 38 high row to 154.
  if (was != presenter_->RowVisible())
    resize(width(), height() + (presenter_->RowVisible() ? 1 : -1) * pnlPassWord->height());
}

// The old visibility must be read before Select overwrites it. Moving between two methods that
// both need a password keeps the height; otherwise the form grows or shrinks by 38.
void TFrmSecurity::cbbYzfsChange() {
  const bool was = presenter_->RowVisible();
  presenter_->Select(cbbYzfs->ItemIndex());
  ApplyRow();
  if (was != presenter_->RowVisible())
    resize(width(), height() + (presenter_->RowVisible() ? 1 : -1) * pnlPassWord->height());
}

// Focus moves to the edit only when it is really on screen and enabled, so choosing a method
// without a password leaves the focus alone.
void TFrmSecurity::ApplyRow() {
  pnlPassWord->setVisible(presenter_->RowVisible());
  lblMm->setText(Q(presenter_->RowLabel()));
  if (presenter_->RowVisible() && edtPassword->isVisible() && edtPassword->isEnabled()) edtPassword->setFocus();
}

// A failed check leaves the dialog open with the typed text still in place for another try.
void TFrmSecurity::btnOkClick() {
  if (presenter_->Running()) return;
  btnOk->SetEnabled(false);
  // Enables OK again on return or exception; the button belongs to the form, which outlives this
  // call.
  struct TRestore {
    TQMXSpeedButton* b;
    ~TRestore() { b->SetEnabled(true); }
  } restore{btnOk};
  if (presenter_->Ok(edtPassword->Text())) accept();
}

bool TFrmSecurity::eventFilter(QObject* watched, QEvent* event) {
  // What was copied does not stay at hand while a password is typed.
  if (watched == edtPassword && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress))
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->clear();
  // The event still reaches the edit, so focus and caret behave as usual.
  return Tfrm_CustomedDlg::eventFilter(watched, event);
}

// Only a successful check calls accept, so Cancel or closing the window gives false.
bool ShowSecurity(IOnlinePayEnv& env) {
  TFrmSecurity form(env);
  return form.exec() == QDialog::Accepted;
}

}  // namespace dunmere::onlinepay
