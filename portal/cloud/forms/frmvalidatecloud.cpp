/*
 * Builds the dialog for the backup account's password and mobile number and ties its widgets to a
 * model that takes the decisions. A user action collects the edits into a TValidateInputs, passes
 * it to the model, writes changed values back and carries out the returned answer: messages,
 * focus, and perhaps the end of the dialog. What is visible comes from the model's view, copied by
 * ApplyView and ApplyPage. Pages sit in two levels of stacks, and one account row moves between
 * them. ShowValidateCloudDialog sets the form up, runs it modally and reads the results.
 */
#include "forms/frmvalidatecloud.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include "access/clouddataaccess.h"
#include "brantle/frame.h"
#include "forms/clouddialogforms.h"
#include "forms/cloudformparts.h"
#include "forms/frmcloudagreement.h"
#include "win/widgets.h"
#include "win/window.h"

namespace corvell::cloud {

// Lets the model start and stop its countdown without knowing Qt. While the pointer is null,
// before the constructor has made Timer1 and again during destruction, both calls do nothing.
class TfrmValidateCloud::TTimerAdapter : public ICountdownTimer {
 public:
  void Start() override {
    if (timer) timer->start();
  }
  void Stop() override {
    if (timer) timer->stop();
  }
  QTimer* timer = nullptr;
};

namespace {

using parts::Edit;
using parts::kAccountColour;
using parts::kCaptionHeight;
using parts::kLinkColour;
using parts::Label;
using parts::MainFormOr;
using parts::Q;
using parts::S;

QWidget* Page(QStackedWidget* control, const char* name, const char* caption) {
  auto* page = new QWidget(control);
  page->setObjectName(QString::fromLatin1(name));
  page->setWindowTitle(QString::fromUtf8(caption));
  // The stack shows one page at a time and has no tabs, so the caption is only stored as the
  // page's window title. The first page added becomes the current one.
  control->addWidget(page);
  return page;
}

QStackedWidget* PageControl(QWidget* parent, const char* name, const QRect& at) {
  auto* c = new QStackedWidget(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setGeometry(at);
  return c;
}

QPushButton* CodeButton(QWidget* parent, const char* name, const QRect& at) {
  auto* b = new QPushButton(QString::fromUtf8("获取验证码"), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(at);
  // In a dialog an auto-default button can be pressed by the Enter key; switching this off keeps
  // Enter in an edit from requesting a code.
  b->setAutoDefault(false);
  return b;
}

// A row of the pages: label at the left column, the control at the right one.
constexpr int kLabelLeft = 70, kLabelWidth = 110, kEditLeft = 185, kEditWidth = 220, kRow = 28;

}  // namespace

// Creates the widgets first, then connects the signals, then gives the model its callbacks, and
// applies the first mode last, because ApplyView touches widgets from all over the form.
TfrmValidateCloud::TfrmValidateCloud(QWidget* owner)
    : Tfrm_CustomDlgNew(MainFormOr(owner)), timer_(new TTimerAdapter), model_(timer_) {
  setObjectName(QStringLiteral("frmValidateCloud"));
  setWindowTitle(QString::fromUtf8("备份密码"));
  SetTitle("");
  sbtn_Max->hide();
  resize(589, 362);

  parts::TitleLabels(pnl_Titile, "云备份安全认证", "lblCompanyName", lbl_caption, lblCompanyName);

  pcgMain = PageControl(pnl_client, "pcgMain", QRect(0, 0, 587, 275));
  TabStyle1 = Page(pcgMain, "TabStyle1", "");
  TabStyle2 = Page(pcgMain, "TabStyle2", "");

  // ---- TabStyle1: the header with the hint and the account, then the input pages.
  pnl = new QWidget(TabStyle1);
  pnl->setObjectName(QStringLiteral("pnl"));
  pnl->setGeometry(0, 0, 587, 96);
  ImgError = Label(pnl, "ImgError", "", QRect(24, 12, 32, 32));
  ImgError->hide();
  lblHint = Label(pnl, "lblHint", "请输入正确的云备份账号密码", QRect(64, 8, 500, 40));
  lblHint->setWordWrap(true);
  // The form has a single account row. ApplyPage moves this panel to whichever page needs it, so
  // code that wants the account reads the same edit in each mode.
  pnlAccount = new QWidget(pnl);
  pnlAccount->setObjectName(QStringLiteral("pnlAccount"));
  pnlAccount->setGeometry(0, 56, 587, 36);
  lblAccount = Label(pnlAccount, "lblAccount", "云备份账号：", QRect(kLabelLeft, 6, kLabelWidth, 24));
  edtAccount = Edit(pnlAccount, "edtAccount", QRect(kEditLeft, 4, kEditWidth, kRow), false);
  // The same default account that ShowValidateCloudDialog uses when the request names none. The
  // edit is disabled, so only code changes it.
  edtAccount->setText(QStringLiteral("001"));
  edtAccount->setEnabled(false);
  {
    QPalette p = edtAccount->palette();
    // The edit is disabled, so the colour must go into the palette's Disabled group; a colour set
    // for the active group would not show.
    p.setColor(QPalette::Disabled, QPalette::Base, parts::FromTColor(kAccountColour));
    edtAccount->setPalette(p);
  }
  // Starts 10 pixels right of the edit column: 185 + 220 + 10 = 415. With a width of 170 it ends
  // at 585, just inside the 587 of the panel.
  lblNsrsbh = Label(pnlAccount, "lblNsrsbh", "", QRect(kEditLeft + kEditWidth + 10, 6, 170, 24));

  // Begins where the header panel ends, and 96 + 179 = 275 fills pcgMain to its bottom. A change
  // to one height needs the other adjusted.
  pgcInputType = PageControl(TabStyle1, "pgcInputType", QRect(0, 96, 587, 179));
  TabInputPwd = Page(pgcInputType, "TabInputPwd", "密码验证");
  lblPassword = Label(TabInputPwd, "lblPassword", "云备份密码：", QRect(kLabelLeft, 8, kLabelWidth, 24));
  edtPassword = Edit(TabInputPwd, "edtPassword", QRect(kEditLeft, 6, kEditWidth, kRow), true);
  lblFindPwd = Label(TabInputPwd, "lblFindPwd", "找回备份密码", QRect(kEditLeft + kEditWidth + 10, 8, 100, 24));
  parts::MakeLink(lblFindPwd, kLinkColour);
  // A QLabel has no clicked signal, so the form's eventFilter turns a left button release on it
  // into the click handler.
  lblFindPwd->installEventFilter(this);
  chkRemember = new QCheckBox(
      QString::fromUtf8("记住密码(云备份功能会自动输入密码，使用公共电脑时，请勿勾选）"), TabInputPwd);
  chkRemember->setObjectName(QStringLiteral("chkRemember"));
  chkRemember->setGeometry(kEditLeft, 44, 390, 24);
  lblImportantTip = Label(TabInputPwd, "lblImportantTip", "", QRect(kLabelLeft, 80, 500, 44));
  lblImportantTip->setWordWrap(true);
  lblImportantTip->hide();

  tabRegNewUser = Page(pgcInputType, "tabRegNewUser", "注册新用户");
  Label(tabRegNewUser, nullptr, "设置密码：", QRect(kLabelLeft, 6, kLabelWidth, 24));
  edtPassword2 = Edit(tabRegNewUser, "edtPassword2", QRect(kEditLeft, 4, kEditWidth, kRow), true);
  Label(tabRegNewUser, nullptr, "确认密码：", QRect(kLabelLeft, 42, kLabelWidth, 24));
  edtPassword22 = Edit(tabRegNewUser, "edtPassword22", QRect(kEditLeft, 40, kEditWidth, kRow), true);
  Label(tabRegNewUser, nullptr, "手机号码：", QRect(kLabelLeft, 78, kLabelWidth, 24));
  edtMobile = Edit(tabRegNewUser, "edtMobile", QRect(kEditLeft, 76, kEditWidth, kRow), false);
  edtMobile->setToolTip(QString::fromUtf8("当您忘记密码时，需要使用此手机号找回密码！"));

  tabFindPwd = Page(pgcInputType, "tabFindPwd", "找回密码");
  Label(tabFindPwd, nullptr, "手机号码：", QRect(kLabelLeft, 4, kLabelWidth, 24));
  lblTelphone = Label(tabFindPwd, "lblTelphone", "", QRect(kEditLeft, 4, kEditWidth, 24));
  Label(tabFindPwd, nullptr, "验证码：", QRect(kLabelLeft, 36, kLabelWidth, 24));
  edtTheVCode = Edit(tabFindPwd, "edtTheVCode", QRect(kEditLeft, 34, 120, kRow), false);
  edtTheVCode->setToolTip(QString::fromUtf8("在这里输入您手机收到的验证码！"));
  btnGetVCode = CodeButton(tabFindPwd, "btnGetVCode", QRect(kEditLeft + 130, 34, 90, kRow));
  Label(tabFindPwd, nullptr, "新密码：", QRect(kLabelLeft, 72, kLabelWidth, 24));
  edtPassword3 = Edit(tabFindPwd, "edtPassword3", QRect(kEditLeft, 70, kEditWidth, kRow), true);
  Label(tabFindPwd, nullptr, "确认新密码：", QRect(kLabelLeft, 108, kLabelWidth, 24));
  edtPassword33 = Edit(tabFindPwd, "edtPassword33", QRect(kEditLeft, 106, kEditWidth, kRow), true);

  tabInputPhone = Page(pgcInputType, "tabInputPhone", "补充手机号码");
  Label(tabInputPhone, nullptr, "手机号码：", QRect(kLabelLeft, 22, kLabelWidth, 24));
  edtMobile2 = Edit(tabInputPhone, "edtMobile2", QRect(kEditLeft, 20, kEditWidth, kRow), false);

  // ---- TabStyle2: the links over the underline, then the settings pages.
  lblModiPwd = Label(TabStyle2, "lblModiPwd", "修改密码", QRect(60, 10, 64, 24));
  LblModiMobile = Label(TabStyle2, "LblModiMobile", "修改手机", QRect(160, 10, 64, 24));
  for (QLabel* l : {lblModiPwd, LblModiMobile}) {
    l->setAlignment(Qt::AlignCenter);
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(this);
  }
  shpLine = new QFrame(TabStyle2);
  shpLine->setObjectName(QStringLiteral("shpLine"));
  shpLine->setFrameShape(QFrame::HLine);
  shpLine->setGeometry(60, 36, 64, 2);
  // Fills the rest of the page below the links: 44 + 231 = 275.
  pcgModify = PageControl(TabStyle2, "pcgModify", QRect(0, 44, 587, 231));

  TabChangePwd = Page(pcgModify, "TabChangePwd", "修改密码");
  // This panel stays hidden and holds nothing. ApplyPage uses its parent and geometry as the place
  // for the shared account row, so moving it moves the row.
  pnlAccountPwd = new QWidget(TabChangePwd);
  pnlAccountPwd->setObjectName(QStringLiteral("pnlAccountPwd"));
  pnlAccountPwd->setGeometry(0, 0, 587, 36);
  pnlAccountPwd->hide();
  Label(TabChangePwd, nullptr, "旧密码：", QRect(kLabelLeft, 44, kLabelWidth, 24));
  edtOldPwd = Edit(TabChangePwd, "edtOldPwd", QRect(kEditLeft, 42, kEditWidth, kRow), true);
  Label(TabChangePwd, nullptr, "新密码：", QRect(kLabelLeft, 78, kLabelWidth, 24));
  edtPwd1 = Edit(TabChangePwd, "edtPwd1", QRect(kEditLeft, 76, kEditWidth, kRow), true);
  Label(TabChangePwd, nullptr, "确认新密码：", QRect(kLabelLeft, 112, kLabelWidth, 24));
  edtPwd2 = Edit(TabChangePwd, "edtPwd2", QRect(kEditLeft, 110, kEditWidth, kRow), true);
  chkRemb2 = new QCheckBox(QString::fromUtf8("记住密码"), TabChangePwd);
  chkRemb2->setObjectName(QStringLiteral("chkRemb2"));
  chkRemb2->setGeometry(kEditLeft, 146, kEditWidth, 24);

  tabChangeMobile = Page(pcgModify, "tabChangeMobile", "修改手机");
  pnlAccountMobile = new QWidget(tabChangeMobile);
  pnlAccountMobile->setObjectName(QStringLiteral("pnlAccountMobile"));
  pnlAccountMobile->setGeometry(0, 0, 587, 36);
  pnlAccountMobile->hide();
  Label(tabChangeMobile, nullptr, "原手机号码：", QRect(kLabelLeft, 44, kLabelWidth, 24));
  lblOldMobile = Label(tabChangeMobile, "lblOldMobile", "", QRect(kEditLeft, 44, kEditWidth, 24));
  Label(tabChangeMobile, nullptr, "云备份密码：", QRect(kLabelLeft, 76, kLabelWidth, 24));
  edtOldPwd2 = Edit(tabChangeMobile, "edtOldPwd2", QRect(kEditLeft, 74, kEditWidth, kRow), true);
  Label(tabChangeMobile, nullptr, "新手机号码：", QRect(kLabelLeft, 110, kLabelWidth, 24));
  edtNewMobile = Edit(tabChangeMobile, "edtNewMobile", QRect(kEditLeft, 108, kEditWidth, kRow), false);
  Label(tabChangeMobile, nullptr, "验证码：", QRect(kLabelLeft, 144, kLabelWidth, 24));
  edtNewPhoneVCode = Edit(tabChangeMobile, "edtNewPhoneVCode", QRect(kEditLeft, 142, 120, kRow), false);
  btnGetVCode2 = CodeButton(tabChangeMobile, "btnGetVCode2", QRect(kEditLeft + 130, 142, 90, kRow));

  // ---- the buttons and the countdown.
  parts::BottomButtons(pnl_bottom, "确定", "取消", QSize(90, 30), btnEnter, btnCancel);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // One tick a second. The timer is not started here; that is left to the model, through the
  // adapter.
  Timer1->setInterval(1000);
  // From here on the model's Start and Stop reach a real timer, so this must come before anything
  // that may begin a countdown.
  timer_->timer = Timer1;

  QObject::connect(btnEnter, &QPushButton::clicked, this,
                   [this] { RunGuarded("TfrmValidateCloud.btnEnterClick", [this] { btnEnterClick(); }); });
  QObject::connect(btnCancel, &QPushButton::clicked, this,
                   [this] { RunGuarded("TfrmValidateCloud.btnCancelClick", [this] { btnCancelClick(); }); });
  // Both code buttons share one handler. The captured pointer tells it which was pressed, and so
  // which of the model's two requests to make.
  for (QPushButton* b : {btnGetVCode, btnGetVCode2})
    QObject::connect(b, &QPushButton::clicked, this,
                     [this, b] { RunGuarded("TfrmValidateCloud.btnGetVCodeClick", [this, b] { btnGetVCodeClick(b); }); });
  QObject::connect(Timer1, &QTimer::timeout, this,
                   [this] { RunGuarded("TfrmValidateCloud.Timer1Timer", [this] { Timer1Timer(); }); });
  // Enter in the password, mobile and confirmation edits.
  for (QLineEdit* e : {edtPassword, edtPassword22, edtPassword33, edtMobile, edtMobile2})
    QObject::connect(e, &QLineEdit::returnPressed, this, [this] { btnEnter->click(); });

  // Creation: the placeholder of the mobile edits; the tip hidden; use-remembered set.
  for (QLineEdit* e : {edtMobile, edtMobile2}) {
    parts::PutPlaceholder(e);
    // The filter calls MobileEnter when the edit gains the focus and MobileExit when it loses it,
    // the counterparts of the placeholder put in here.
    e->installEventFilter(this);
  }

  // The workflow's account operations behind the model.
  model_.changePassword = [](const std::string& a, const std::string& o, const std::string& n) {
    // CloudDataAccess() is asked for at the time of each call, here and in the callbacks below, so
    // the model holds no reference to it.
    return CloudDataAccess().ChangePassword(a, o, n);
  };
  model_.changeMobile = [](const std::string& a, const std::string& p, const std::string& m, const std::string& c) {
    return CloudDataAccess().ChangeMobile(a, p, m, c);
  };
  model_.sendCodeToMobile = [](const std::string& a, const std::string& m) {
    return CloudDataAccess().SendCodeToMobile(a, m);
  };
  model_.readRegisteredMobile = [](const std::string& a, std::string& m) {
    CloudDataAccess().ReadRegisteredMobile(a, m);
  };
  model_.loadRemembered = [](std::string& a, std::string& p) {
    return CloudDataAccess().LoadRememberedPassword(a, p);
  };
  model_.saveRemembered = [](const std::string& a, const std::string& p, bool r) {
    CloudDataAccess().SaveRememberedPassword(a, p, r);
  };
  // Gives the form a complete view even if the caller sets no mode. A later SetMode replaces it.
  model_.SetMode(0);
  ApplyView();
}

// The timer is stopped and unhooked before its adapter goes. model_ is a member and is destroyed
// only after this body, so its own destructor must not use the timer.
TfrmValidateCloud::~TfrmValidateCloud() {
  Timer1->stop();
  timer_->timer = nullptr;
  delete timer_;
}

void TfrmValidateCloud::SetMode(int mode) {
  model_.SetMode(mode);
  ApplyView();
}

// The hint goes to the model as well as the label, because ApplyView writes the label from the
// model's view.
void TfrmValidateCloud::SetHint(const std::string& hint) {
  model_.SetHint(hint);
  lblHint->setText(Q(hint));
}

void TfrmValidateCloud::SetMobile(const std::string& mobile) {
  model_.SetMobile(mobile);
  PutMobile();
}

// Both pages that show the registered number are filled together, so switching pages cannot leave
// one with an older value. The visible text and the value in the property come from separate model
// calls and may differ.
void TfrmValidateCloud::PutMobile() {
  for (QLabel* l : {lblTelphone, lblOldMobile}) {
    l->setText(Q(model_.MobileLabel()));
    l->setProperty(kHiddenValueProperty, Q(model_.MobileValue()));
  }
}

void TfrmValidateCloud::SetAccount(const std::string& account) { edtAccount->setText(Q(account)); }

void TfrmValidateCloud::SetCompany(const TCloudDialogCompany& company) {
  // Kept because showEvent fills both labels from it again.
  company_ = company;
  lblNsrsbh->setText(Q(company.nsrsbh));
  lblCompanyName->setText(Q(company.qymc));
  PlaceCompanyName();
}

void TfrmValidateCloud::SetUseRemembered(bool on) { model_.SetUseRemembered(on); }

// Copies the whole view into the widgets. Call it after a change of mode; a switch between the
// settings pages needs only ApplyPage. It ends with PlaceCompanyName, since a new caption has a
// new width.
void TfrmValidateCloud::ApplyView() {
  const TValidateCloudView& v = model_.View();
  setWindowTitle(Q(v.title));
  lbl_caption->setText(Q(v.caption));
  lblHint->setText(Q(v.hint));
  parts::SetTextColour(lblHint, v.hintColour);
  ImgError->setVisible(v.imgError);
  lblImportantTip->setVisible(v.importantTip);
  // Text, place and colour are touched only when the tip is shown. The move lines it up with the
  // password label's left edge and keeps its own height on the page.
  if (v.importantTip) {
    lblImportantTip->setText(Q(v.importantTipText));
    lblImportantTip->move(lblPassword->x(), lblImportantTip->y());
    parts::SetTextColour(lblImportantTip, parts::kRed);
  }
  btnEnter->setText(Q(v.btnEnter));
  btnCancel->setText(Q(v.btnCancel));
  // This chooses the outer stack and ApplyPage the inner one. The view's page must belong to the
  // chosen style, or the switch would happen in a stack that is not on screen.
  pcgMain->setCurrentWidget(v.style2 ? TabStyle2 : TabStyle1);
  ApplyPage();
  PlaceCompanyName();
}

void TfrmValidateCloud::ApplyPage() {
  const TValidateCloudView& v = model_.View();
  // There is no default case, so a new TValidatePage value needs its own line here or the old page
  // stays current.
  switch (v.page) {
    case TValidatePage::InputPwd: pgcInputType->setCurrentWidget(TabInputPwd); break;
    case TValidatePage::RegNewUser: pgcInputType->setCurrentWidget(tabRegNewUser); break;
    case TValidatePage::FindPwd: pgcInputType->setCurrentWidget(tabFindPwd); break;
    case TValidatePage::InputPhone: pgcInputType->setCurrentWidget(tabInputPhone); break;
    case TValidatePage::ChangePwd: pcgModify->setCurrentWidget(TabChangePwd); break;
    case TValidatePage::ChangeMobile: pcgModify->setCurrentWidget(tabChangeMobile); break;
  }
  if (!v.style2) {
    // The account row in the header.
    if (pnlAccount->parentWidget() != pnl) pnlAccount->setParent(pnl);
    pnlAccount->setGeometry(0, 56, 587, 36);
    // setParent hides a widget, so the row has to be shown again after a move.
    pnlAccount->show();
    return;
  }
  // The settings pages: the chosen link coloured, the underline under it, the account row
  // at the place of the chosen page's hidden panel.
  const bool mobilePage = v.page == TValidatePage::ChangeMobile;
  parts::SetTextColour(lblModiPwd, v.modiPwdColour);
  parts::SetTextColour(LblModiMobile, v.modiMobileColour);
  QLabel* chosen = mobilePage ? LblModiMobile : lblModiPwd;
  // Centres the underline beneath the chosen link. For the mobile link at 160 with both widths 64,
  // x is 160 + (64 - 64) / 2 = 160.
  shpLine->setGeometry(chosen->x() + (chosen->width() - shpLine->width()) / 2, shpLine->y(), shpLine->width(),
                       shpLine->height());
  QWidget* place = mobilePage ? pnlAccountMobile : pnlAccountPwd;
  // The row goes into the page itself, not into the placeholder: a child of a hidden panel would
  // stay invisible.
  pnlAccount->setParent(place->parentWidget());
  pnlAccount->setGeometry(place->geometry());
  pnlAccount->show();
}

void TfrmValidateCloud::PlaceCompanyName() {
  // The caption must be shrunk to its text first, as the next line reads its width. A caption at x
  // 10 and 120 wide puts the company name at 10 + 120 + 15 = 145. Call this again whenever the
  // caption changes.
  lbl_caption->resize(lbl_caption->sizeHint().width(), kCaptionHeight);
  lblCompanyName->move(lbl_caption->x() + lbl_caption->width() + 15, lblCompanyName->y());
}

// Takes a snapshot of the edits of all pages, not just the visible one, so the model can work
// without touching widgets. A new edit must be added both here and in PutInputs, or its value is
// lost on one way.
TValidateInputs TfrmValidateCloud::Inputs() const {
  TValidateInputs in;
  in.account = S(edtAccount->text());
  in.password = S(edtPassword->text());
  in.remember = chkRemember->isChecked();
  in.password2 = S(edtPassword2->text());
  in.password22 = S(edtPassword22->text());
  in.mobile = S(edtMobile->text());
  in.code = S(edtTheVCode->text());
  in.password3 = S(edtPassword3->text());
  in.password33 = S(edtPassword33->text());
  in.mobile2 = S(edtMobile2->text());
  in.oldPwd = S(edtOldPwd->text());
  in.pwd1 = S(edtPwd1->text());
  in.pwd2 = S(edtPwd2->text());
  in.remember2 = chkRemb2->isChecked();
  in.oldPwd2 = S(edtOldPwd2->text());
  in.newMobile = S(edtNewMobile->text());
  in.newPhoneVCode = S(edtNewPhoneVCode->text());
  return in;
}

void TfrmValidateCloud::PutInputs(const TValidateInputs& in) {
  const auto put = [](QLineEdit* e, const std::string& text) {
    // setText moves the cursor to the end and drops the selection and undo history, so an edit
    // whose text has not changed is left alone.
    if (S(e->text()) != text) e->setText(Q(text));
  };
  put(edtAccount, in.account);
  put(edtPassword, in.password);
  chkRemember->setChecked(in.remember);
  put(edtPassword2, in.password2);
  put(edtPassword22, in.password22);
  put(edtMobile, in.mobile);
  put(edtTheVCode, in.code);
  put(edtPassword3, in.password3);
  put(edtPassword33, in.password33);
  put(edtMobile2, in.mobile2);
  put(edtOldPwd, in.oldPwd);
  put(edtPwd1, in.pwd1);
  put(edtPwd2, in.pwd2);
  chkRemb2->setChecked(in.remember2);
  put(edtOldPwd2, in.oldPwd2);
  put(edtNewMobile, in.newMobile);
  put(edtNewPhoneVCode, in.newPhoneVCode);
}

void TfrmValidateCloud::showEvent(QShowEvent* e) {
  Tfrm_CustomDlgNew::showEvent(e);
  // Posted, not sent, so the window is raised from the message loop after the show event has
  // finished.
  win::PostMessage(Handle(), kMsgBringToFront, 0, 0);
  lblNsrsbh->setText(Q(company_.nsrsbh));
  lblCompanyName->setText(Q(company_.qymc));
  TValidateInputs in = Inputs();
  // The model may change the inputs, so they are written back. Its return value says whether the
  // dialog should confirm itself at once.
  const bool confirm = model_.FormShow(in);
  PutInputs(in);
  edtOldPwd->setProperty(kHiddenValueProperty, Q(model_.RememberedPassword()));
  // Confirming may end the dialog, which must not happen inside its own show event. The posted
  // message follows the one that brings the window to the front.
  if (confirm) win::PostMessage(Handle(), kMsgConfirmSelf, 0, 0);
  PlaceCompanyName();
  const TValidateCloudView& v = model_.View();
  // Only the first style's pages get a chosen focus here; the phone page and the settings pages
  // keep the dialog's default.
  if (!v.style2) {
    switch (v.page) {
      case TValidatePage::InputPwd:
        if (!model_.UseRemembered()) chkRemember->hide();
        // With the text selected, typing replaces a password that was filled in.
        edtPassword->selectAll();
        edtPassword->setFocus(Qt::OtherFocusReason);
        break;
      case TValidatePage::RegNewUser: edtPassword2->setFocus(Qt::OtherFocusReason); break;
      case TValidatePage::FindPwd: edtTheVCode->setFocus(Qt::OtherFocusReason); break;
      default: break;
    }
  }
}

// Handles the two messages that showEvent posts to its own window and passes the others to the
// base class.
win::LRESULT TfrmValidateCloud::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == kMsgBringToFront) {
    raise();
    activateWindow();
    return 0;
  }
  if (msg == kMsgConfirmSelf) {
    // The remembered password confirms the password page: its values are the results.
    TValidateInputs in = Inputs();
    Act(model_.EnterClick(in));
    return 0;
  }
  return Tfrm_CustomDlgNew::WndProc(hwnd, msg, wp, lp);
}

void TfrmValidateCloud::Act(const TDialogAnswer& answer) {
  // Messages and focus come first, while the dialog is still open. An answer whose end is neither
  // Ok nor Cancel leaves it open for another try.
  parts::ShowMessagesAndFocus(this, answer);
  if (answer.end == TDialogEnd::Ok) done(mrOk);
  else if (answer.end == TDialogEnd::Cancel) done(mrCancel);
}

// The model works on a snapshot and may change it, so edits, remembered password and mobile labels
// are refreshed before Act, which may show a message, move the focus or close the form.
void TfrmValidateCloud::btnEnterClick() {
  TValidateInputs in = Inputs();
  const TDialogAnswer answer = model_.EnterClick(in);
  PutInputs(in);
  edtOldPwd->setProperty(kHiddenValueProperty, Q(model_.RememberedPassword()));
  PutMobile();
  Act(answer);
}

void TfrmValidateCloud::btnCancelClick() { Act(model_.CancelClick()); }

void TfrmValidateCloud::btnGetVCodeClick(QPushButton* sender) {
  TValidateInputs in = Inputs();
  const TDialogAnswer answer = sender == btnGetVCode2 ? model_.GetCode2Click(in) : model_.GetCodeClick(in);
  PutInputs(in);
  // The button is updated before a message appears, so its new text and state already show behind
  // it. The answer's end is not looked at: requesting a code does not close the dialog.
  ApplyCodeButtons();
  parts::ShowMessagesAndFocus(this, answer);
}

// The model does the counting; the form only copies the resulting state to the buttons on each
// tick.
void TfrmValidateCloud::Timer1Timer() {
  model_.Tick();
  ApplyCodeButtons();
}

// One timer serves both pages, so both buttons are refreshed together whichever of them started
// the countdown.
void TfrmValidateCloud::ApplyCodeButtons() {
  btnGetVCode->setText(Q(model_.CodeButton().text));
  btnGetVCode->setEnabled(model_.CodeButton().enabled);
  btnGetVCode2->setText(Q(model_.CodeButton2().text));
  btnGetVCode2->setEnabled(model_.CodeButton2().enabled);
}

void TfrmValidateCloud::lblModiPwdClick() {
  // The account goes along with the page choice. ApplyPage is enough afterwards, as title, hint
  // and buttons are not rewritten.
  model_.ChoosePage(TValidatePage::ChangePwd, S(edtAccount->text()));
  ApplyPage();
}

void TfrmValidateCloud::LblModiMobileClick() {
  model_.ChoosePage(TValidatePage::ChangeMobile, S(edtAccount->text()));
  // The labels are refilled before the page appears, so it shows the number the model holds after
  // the switch.
  PutMobile();
  ApplyPage();
}

void TfrmValidateCloud::lblFindPwdClick() {
  std::string message;
  CloudDataAccess().FindPassword(nullptr, S(edtAccount->text()), message);
}

// Focus changes of the mobile edits are only watched and still reach the edit, which needs them
// for its cursor.
bool TfrmValidateCloud::eventFilter(QObject* watched, QEvent* e) {
  if (watched == edtMobile || watched == edtMobile2) {
    auto* edit = static_cast<QLineEdit*>(watched);
    if (e->type() == QEvent::FocusIn) parts::MobileEnter(edit);
    if (e->type() == QEvent::FocusOut) parts::MobileExit(edit);
  } else if ((watched == lblModiPwd || watched == LblModiMobile || watched == lblFindPwd) &&
             e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    if (watched == lblModiPwd) RunGuarded("TfrmValidateCloud.lblModiPwdClick", [this] { lblModiPwdClick(); });
    if (watched == LblModiMobile)
      RunGuarded("TfrmValidateCloud.LblModiMobileClick", [this] { LblModiMobileClick(); });
    if (watched == lblFindPwd) RunGuarded("TfrmValidateCloud.lblFindPwdClick", [this] { lblFindPwdClick(); });
    // The release is consumed here, so neither the label nor the base class handles it as well.
    // Other mouse buttons fall through to the base filter.
    return true;
  }
  return Tfrm_CustomDlgNew::eventFilter(watched, e);
}

}  // namespace corvell::cloud

namespace corvell::cloud::forms {

// Runs the dialog once and returns its results. The mode is set before the hint because SetMode
// rewrites the hint label from the view, and all settings come before ShowModal, whose show event
// uses them.
TPasswordDialogResult ShowValidateCloudDialog(const TPasswordDialogRequest& request) {
  TPasswordDialogResult result;
  auto* form = new TfrmValidateCloud();
  form->SetCompany(request.company);
  form->SetAccount(request.account.empty() ? std::string("001") : request.account);
  form->SetMode(request.mode);
  if (!request.hint.empty()) form->SetHint(request.hint);
  form->SetUseRemembered(request.useRemembered);
  // An empty number normally leaves the model's value alone. In find-password mode it is passed on
  // even when empty, so the labels always reflect the request.
  if (!request.mobile.empty() || request.mode == kPasswordModeFindPassword) form->SetMobile(request.mobile);
  form->SetSendCode(request.sendCode);
  form->SetResetPassword(request.resetPassword);
  result.ok = form->ShowModal() == mrOk;
  // The results are copied only after OK and before the form is deleted. After a cancel, ok is
  // false and the other fields keep their defaults.
  if (result.ok) {
    result.account = form->Account();
    result.password = form->Password();
    result.mobile = form->Mobile();
    result.remember = form->Remember();
  }
  delete form;
  return result;
}

}  // namespace corvell::cloud::forms
