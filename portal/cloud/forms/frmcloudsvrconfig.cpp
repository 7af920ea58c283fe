/*
 * Runs one dialog for two purposes, registering for cloud backup and, in mode 2, asking whether to
 * restore. The mode goes to model_, whose view says which parts are visible and how the buttons
 * and caption read. A click asks the model for an answer, and Act turns that into messages, focus
 * and perhaps a modal result. The functions at the end create the form, set company and mode
 * before showing it, and read the input before deleting it. Closing goes through done, which has
 * the model report the registration event once.
 */
#include "forms/frmcloudsvrconfig.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/clouddataaccess.h"
#include "access/rtftext.h"
#include "brantle/frame.h"
#include "brantle/records.h"
#include "data/cloudlog.h"
#include "forms/clouddialogforms.h"
#include "forms/cloudformparts.h"
#include "forms/frmcloudagreement.h"
#include "startup/splashstatus.h"
#include "win/widgets.h"
#include "win/window.h"

namespace corvell::cloud {
namespace {

using parts::Edit;
using parts::kAccountColour;
using parts::kCaptionHeight;
using parts::kLinkColour;
using parts::Label;
using parts::MainFormOr;
using parts::Q;
using parts::S;

constexpr int kPaleColour = 16316664;
constexpr int kCancelFontColour = 5855577;

// The conversions use width and height, since QRect::right() is left + width - 1 and would lose a
// pixel.
QRect ToQRect(const TRect& r) { return QRect(r.left, r.top, r.width, r.height); }
TRect ToRect(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }

// A plain child widget does not paint its own background, so the palette colour shows only with
// auto fill switched on.
void Fill(QWidget* w, int colour) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, parts::FromTColor(colour));
  w->setPalette(p);
}

}  // namespace

TfrmCloudSvrConfig::TfrmCloudSvrConfig(QWidget* owner) : Tfrm_CustomDlgNew(MainFormOr(owner)) {
  setObjectName(QStringLiteral("frmCloudSvrConfig"));
  setWindowTitle(QString::fromUtf8("云备份"));
  SetTitle("");
  sbtn_Max->hide();
  resize(665, 452);

  // The title bar: the caption and the company name over the base's (empty) title label.
  parts::TitleLabels(pnl_Titile, "开通云备份", "lblQYMC", lbl_caption, lblQYMC);

  // The information panel: pictures and the rich edit of the restore question.
  VuskPanel1 = new QWidget(pnl_client);
  VuskPanel1->setObjectName(QStringLiteral("VuskPanel1"));
  VuskPanel1->setGeometry(30, 20, 603, 130);
  // The pictures lie on top of each other in pairs, imgCloud with imgBackup and imgNewFun with
  // ImgNewVer, and pnlHint covers the area of the second pair. ApplyView picks the ones to show.
  imgCloud = Label(VuskPanel1, "imgCloud", "", QRect(20, 25, 80, 80));
  imgNewFun = Label(VuskPanel1, "imgNewFun", "", QRect(110, 20, 470, 90));
  ImgNewVer = Label(VuskPanel1, "ImgNewVer", "", QRect(110, 20, 470, 90));
  imgBackup = Label(VuskPanel1, "imgBackup", "", QRect(20, 25, 80, 80));
  pnlHint = new QWidget(VuskPanel1);
  pnlHint->setObjectName(QStringLiteral("pnlHint"));
  pnlHint->setGeometry(110, 10, 480, 110);
  auto* hint = new QVBoxLayout(pnlHint);
  hint->setContentsMargins(0, 0, 0, 0);
  rchContent = new QTextEdit(pnlHint);
  rchContent->setObjectName(QStringLiteral("rchContent"));
  rchContent->setReadOnly(true);
  rchContent->setFrameShape(QFrame::NoFrame);
  hint->addWidget(rchContent);

  // The account, password and mobile.
  lbl1 = Label(pnl_client, "lbl1", "云备份账号：", QRect(60, 170, 95, 24));
  edtAccount = Edit(pnl_client, "edtAccount", QRect(160, 167, 230, 28));
  edtAccount->setText(QStringLiteral("001"));
  edtAccount->setEnabled(false);
  {
    QPalette p = edtAccount->palette();
    p.setColor(QPalette::Base, parts::FromTColor(kAccountColour));
    // The field is disabled, so this is the colour actually painted; the line above covers it
    // should it be enabled.
    p.setColor(QPalette::Disabled, QPalette::Base, parts::FromTColor(kAccountColour));
    edtAccount->setPalette(p);
  }
  lbl2 = Label(pnl_client, "lbl2", "云备份密码：", QRect(60, 210, 95, 24));
  edtPassword = Edit(pnl_client, "edtPassword", QRect(160, 207, 230, 28));
  edtPassword->setEchoMode(QLineEdit::Password);
  lblFindPwd = Label(pnl_client, "lblFindPwd", "找回备份密码", QRect(400, 210, 100, 24));
  parts::MakeLink(lblFindPwd, kLinkColour);
  lblFindPwd->hide();
  lblMobile = Label(pnl_client, "lblMobile", "手机号码：", QRect(60, 250, 95, 24));
  edtMobile = Edit(pnl_client, "edtMobile", QRect(160, 247, 230, 28));
  parts::PutPlaceholder(edtMobile);
  // The form watches the field's focus in eventFilter, where the MobileEnter and MobileExit
  // helpers are called.
  edtMobile->installEventFilter(this);
  chkRemember = new QCheckBox(
      QString::fromUtf8("记住密码(勾选后，本机备份、恢复数据将不用输入密码，使用公共电脑时，请取消勾选）"), pnl_client);
  chkRemember->setObjectName(QStringLiteral("chkRemember"));
  chkRemember->setGeometry(60, 285, 580, 24);
  chkAgreement = new QCheckBox(QString::fromUtf8("已阅读并同意"), pnl_client);
  chkAgreement->setObjectName(QStringLiteral("chkAgreement"));
  chkAgreement->setChecked(true);
  chkAgreement->setGeometry(60, 320, 110, 24);
  lblCloudAgreement = Label(pnl_client, "lblCloudAgreement", "数据服务协议", QRect(170, 320, 100, 24));
  parts::MakeLink(lblCloudAgreement, kLinkColour);
  lblCloudAgreement->installEventFilter(this);
  lblTips = Label(pnl_client, "lblTips",
                  "重要提示：为了确保业务数据的一致性，请先从云端恢复数据后再填写报表。", QRect(30, 300, 603, 24));
  parts::SetTextColour(lblTips, parts::kRed);
  lblTips->hide();

  // The buttons.
  parts::BottomButtons(pnl_bottom, "立即开通", "暂不开通", QSize(100, 32), btnEnter, btnCancel);
  QObject::connect(btnEnter, &QPushButton::clicked, this,
                   [this] { RunGuarded("TfrmCloudSvrConfig.btnEnterClick", [this] { btnEnterClick(); }); });
  QObject::connect(btnCancel, &QPushButton::clicked, this,
                   [this] { RunGuarded("TfrmCloudSvrConfig.btnCancelClick", [this] { btnCancelClick(); }); });
  // The close button ends with abort.
  QObject::disconnect(sbtn_Close, &QToolButton::clicked, this, nullptr);
  QObject::connect(sbtn_Close, &QToolButton::clicked, this,
                   [this] { RunGuarded("TfrmCloudSvrConfig.CloseClick", [this] { CloseClick(); }); });

  // The workflow behind the model.
  model_.log = [](const std::string& text) { WriteCloudLog(text); };
  model_.showHint = [] { return CloudDialogs().ShowCloudHint(); };
  model_.runsOnSecureKey = [] { return brantle::ISRunAtQelvarEx(); };
  // Gives the form a defined look from the start; the callers then choose the real mode through
  // SetMode.
  model_.SetMode(0);
  ApplyView();
}

// The model is switched first, since ApplyView and the layout build on its view. The rearrangement
// for mode 2 starts from the current geometry, so running it twice would move the controls twice;
// restoreLayoutDone_ prevents that. The company name comes last because the caption may have
// changed its width.
void TfrmCloudSvrConfig::SetMode(int mode) {
  model_.SetMode(mode);
  ApplyView();
  if (mode == 2 && !restoreLayoutDone_) {
    restoreLayoutDone_ = true;
    TCloudSvrConfigModel::TRestoreLayout l{ToRect(lbl1->geometry()), ToRect(edtAccount->geometry()),
                                           ToRect(VuskPanel1->geometry()), ToRect(lblTips->geometry())};
    l = TCloudSvrConfigModel::RestoreLayout(l);
    lbl1->setGeometry(ToQRect(l.lbl1));
    edtAccount->setGeometry(ToQRect(l.edtAccount));
    VuskPanel1->setGeometry(ToQRect(l.panel));
    lblTips->setGeometry(ToQRect(l.lblTips));
    // pnlHint is not part of the calculated layout and is enlarged separately, from 110 to 135
    // high.
    pnlHint->resize(pnlHint->width(), pnlHint->height() + 25);
  }
  PlaceCompanyName();
}

// The account label and field are not switched here, so they stay visible in whatever mode is set.
void TfrmCloudSvrConfig::ApplyView() {
  const TCloudSvrConfigView& v = model_.View();
  ImgNewVer->setVisible(v.imgNewVer);
  imgNewFun->setVisible(v.imgNewFun);
  imgCloud->setVisible(v.imgCloud);
  imgBackup->setVisible(v.imgBackup);
  chkAgreement->setVisible(v.chkAgreement);
  lblCloudAgreement->setVisible(v.lblCloudAgreement);
  pnlHint->setVisible(v.pnlHint);
  lblTips->setVisible(v.lblTips);
  lblFindPwd->setVisible(v.lblFindPwd);
  lbl2->setVisible(v.lbl2);
  edtPassword->setVisible(v.edtPassword);
  lblMobile->setVisible(v.lblMobile);
  edtMobile->setVisible(v.edtMobile);
  chkRemember->setVisible(v.chkRemember);
  btnEnter->setText(Q(v.btnEnter));
  btnCancel->setText(Q(v.btnCancel));
  lbl_caption->setText(Q(v.caption));
}

void TfrmCloudSvrConfig::PlaceCompanyName() {
  lblQYMC->setText(Q(company_.qymc));
  // The caption is fitted to its text first, because the company name's place is worked out from
  // the caption's rectangle. With a stale width the name could overlap a longer caption or stand
  // too far off.
  lbl_caption->resize(lbl_caption->sizeHint().width(), kCaptionHeight);
  const TRect r = TCloudSvrConfigModel::CompanyNameRect(ToRect(lbl_caption->geometry()), ToRect(lblQYMC->geometry()));
  lblQYMC->setGeometry(ToQRect(r));
  lblQYMC->show();
}

// May be called before or after SetMode, as both place the name again.
void TfrmCloudSvrConfig::SetCompany(const TCloudDialogCompany& company) {
  company_ = company;
  model_.SetCompany(company.qymc, company.areaCode);
  PlaceCompanyName();
}

void TfrmCloudSvrConfig::SetRestoreRange(const std::string& from, const std::string& to) {
  // The model must have the range before its RTF is fetched, as RestoreRangeRtf takes no dates
  // itself.
  model_.SetRestoreRange(from, to);
  rchContent->setHtml(Q(ReadRtfText(model_.RestoreRangeRtf()).Html()));
}

std::string TfrmCloudSvrConfig::Account() const { return S(edtAccount->text()); }
std::string TfrmCloudSvrConfig::Mobile() const { return TCloudSvrConfigModel::ResultMobile(S(edtMobile->text())); }
std::string TfrmCloudSvrConfig::Password() const { return S(edtPassword->text()); }
bool TfrmCloudSvrConfig::Remember() const { return chkRemember->isChecked(); }

void TfrmCloudSvrConfig::showEvent(QShowEvent* e) {
  Tfrm_CustomDlgNew::showEvent(e);
  // WndProc receives this message later and raises the window then, once the show has been
  // handled.
  win::PostMessage(Handle(), kMsgBringToFront, 0, 0);
  model_.FormShow();
  GetAppUniqInitStatus().CloseSplash();
  // One rule covers the normal, hover, pressed and disabled states, so the button looks the same
  // in all four. Styling after the base's showEvent lets these colours win over what the base sets
  // there.
  btnCancel->setStyleSheet(QStringLiteral("QPushButton, QPushButton:hover, QPushButton:pressed, QPushButton:disabled "
                                          "{ background-color: %1; color: %2; border: 1px solid #CACACA; }")
                               .arg(parts::FromTColor(kPaleColour).name(), parts::FromTColor(kCancelFontColour).name()));
  Fill(pnl_bottom, kPaleColour);
  Fill(pnl_client, kPaleColour);
  PlaceCompanyName();
}

win::LRESULT TfrmCloudSvrConfig::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == kMsgBringToFront) {
    raise();
    activateWindow();
    return 0;
  }
  return Tfrm_CustomDlgNew::WndProc(hwnd, msg, wp, lp);
}

// Messages and focus come first, while the dialog is still open. An answer of None leaves it open
// so that the user can correct the input; the other values end it with their modal result.
void TfrmCloudSvrConfig::Act(const TDialogAnswer& answer) {
  parts::ShowMessagesAndFocus(this, answer);
  switch (answer.end) {
    case TDialogEnd::Ok: done(mrOk); break;
    case TDialogEnd::No: done(kMrNo); break;
    case TDialogEnd::Abort: done(kMrAbort); break;
    case TDialogEnd::Cancel: done(mrCancel); break;
    case TDialogEnd::None: break;
  }
}

void TfrmCloudSvrConfig::btnEnterClick() {
  // Local copies, because the model may change both texts during EnterClick; the comparison below
  // finds out whether it did.
  std::string password = S(edtPassword->text());
  std::string mobile = S(edtMobile->text());
  const TDialogAnswer answer = model_.EnterClick(chkAgreement->isChecked(), password, mobile);
  // Changed texts are written back only while the mobile field is shown, and before Act, so the
  // focus and messages meet the corrected input. Unchanged fields are left alone, since setText
  // would move the cursor.
  if (model_.View().edtMobile) {
    if (password != S(edtPassword->text())) edtPassword->setText(Q(password));
    if (mobile != S(edtMobile->text())) edtMobile->setText(Q(mobile));
  }
  Act(answer);
}

// The model decides what cancelling leads to, and with an answer of None the dialog stays open.
void TfrmCloudSvrConfig::btnCancelClick() { Act(model_.CancelClick()); }

void TfrmCloudSvrConfig::CloseClick() { Act(model_.CloseClick()); }

void TfrmCloudSvrConfig::lblCloudAgreementClick() {
  auto* agreement = new TfrmCloudAgreement(this);
  agreement->ShowModal();
  // The reading time is taken before the agreement form is deleted and added to the model's, which
  // later reports it on closing.
  model_.AddReadingTime(agreement->OpenTime());
  delete agreement;
}

// Focus events are passed on to the base after the helper has run, so the edit still handles them
// itself. A left release on the agreement link is consumed by returning true and goes no further.
bool TfrmCloudSvrConfig::eventFilter(QObject* watched, QEvent* e) {
  if (watched == edtMobile) {
    if (e->type() == QEvent::FocusIn) parts::MobileEnter(edtMobile);
    if (e->type() == QEvent::FocusOut) parts::MobileExit(edtMobile);
  } else if (watched == lblCloudAgreement && e->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    RunGuarded("TfrmCloudSvrConfig.lblCloudAgreementClick", [this] { lblCloudAgreementClick(); });
    return true;
  }
  return Tfrm_CustomDlgNew::eventFilter(watched, e);
}

void TfrmCloudSvrConfig::done(int r) {
  if (!closed_) {
    // Set before the model is called, so that a second done, even one arising during FormClose,
    // cannot send the event again. The model supplies the three values and calls the function
    // given here.
    closed_ = true;
    model_.FormClose([](bool autoPopup, long long readingTime, bool enabled) {
      CloudDataAccess().SendCloudRegisterEvent(autoPopup, readingTime, enabled);
    });
  }
  Tfrm_CustomDlgNew::done(r);
}

}  // namespace corvell::cloud

namespace corvell::cloud::forms {

// Fills in the input only for mrOk. For kMrNo the answer becomes NotNow, and for other results,
// such as closing with abort, the default values of TRegisterDialogResult stand.
TRegisterDialogResult ShowCloudSvrConfigDialog(const TRegisterDialogRequest& request) {
  TRegisterDialogResult result;
  auto* form = new TfrmCloudSvrConfig();
  form->SetCompany(request.company);
  form->SetMode(request.mode);
  const int r = form->ShowModal();
  if (r == mrOk) {
    result.answer = TRegisterAnswer::Enable;
    result.mobile = form->Mobile();
    result.account = form->Account();
    result.password = form->Password();
    result.remember = form->Remember();
  } else if (r == kMrNo) {
    result.answer = TRegisterAnswer::NotNow;
  }
  delete form;
  return result;
}

// Uses the same form in mode 2 and needs just yes or no: declining and closing the dialog both
// come back as false.
bool ShowCloudSvrRestoreQuestion(const TCloudDialogCompany& company, const std::string& from, const std::string& to) {
  auto* form = new TfrmCloudSvrConfig();
  form->SetCompany(company);
  form->SetMode(2);
  form->SetRestoreRange(from, to);
  const bool ok = form->ShowModal() == mrOk;
  delete form;
  return ok;
}

}  // namespace corvell::cloud::forms
