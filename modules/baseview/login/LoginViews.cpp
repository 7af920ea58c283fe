/*
 * Decides whether the operator must log in and, if so, runs a modal dialog whose pages share one
 * value object. The action reads the login type and hands it on as parameter text; ShowLoginView
 * puts it into the dialog's object, registers the pages and picks the first one. The password page
 * asks the operator service about the input, writes ModalResult into the same object and closes
 * its container, and that result becomes the caller's true or false. The object must be filled and
 * the pages registered before a page is shown, because the password page reads the type from it.
 */
#include "login/LoginViews.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "baseforms/baseforms.h"
#include "baseservice/operatornotice.h"
#include "baseservice/services.h"
#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/edit/PlaceholderUtil.h"
#include "controls/edit/QMXEdit.h"
#include "framework/DataVOHelper.h"
#include "framework/FormBits.h"
#include "resetpwd/ResetPwdViews.h"

namespace ashlow {
namespace {

// RegisterView receives the addresses of these objects, so they have static lifetime and outlast
// any dialog they are registered with.
const declview::ViewClass kPwdLoginClass{"TfrmPwdLogin", &CreatePage<TfrmPwdLogin>};
const declview::ViewClass kRealnameLoginClass{"TfrmRealnameLogin", &CreatePage<TfrmRealnameLogin>};
const declview::ViewClass kQRCodeLoginClass{"TfrmQRCodeLogin", &CreatePage<TfrmQRCodeLogin>};

// The parent owns the label, as it does the widgets of the two helpers below. The object name lets
// a widget be found by name.
QLabel* Caption(const char* name, std::string_view text, QWidget* parent) {
  auto* label = new QLabel(Q(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont f = label->font();
  f.setPixelSize(18);
  label->setFont(f);
  return label;
}

dunmere::TQMXEdit* Edit(const char* name, int maxLength, QWidget* parent) {
  auto* edit = new dunmere::TQMXEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(maxLength);
  edit->setFixedSize(280, 36);
  return edit;
}

dunmere::TQMXSpeedButton* Button(const char* name, std::string_view caption, QWidget* parent) {
  auto* button = new dunmere::TQMXSpeedButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->SetCaption(caption);
  button->setFixedSize(280, 36);
  return button;
}

// A null object, a missing key and an empty value all give "0". Other values pass unchanged, also
// unknown ones such as "5"; the caller decides what they mean.
std::string LoginType(baseservice::IDataVO* value) {
  std::string type = value ? value->GetString("login_type", "0") : std::string("0");
  return type.empty() ? "0" : type;
}

}  // namespace

// ---- The action ----
bool TLoginAction::Execute() {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  std::string type = differ->GetValue("login_type", "");
  // The "" fallback covers a missing entry; this line also catches a stored empty value, so both
  // count as type "0".
  if (type.empty()) type = "0";
  if (type == "0") {
    sorrel::Ref<baseservice::ICzyService> czy;
    baseservice::GetCzyService(czy);
    // Asked for type "0" alone: with any other type the dialog comes up even if the password is
    // switched off.
    if (!czy->IsEnabled()) return true;
  }
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  std::string params;
  // The type is passed on even when it was defaulted, so ShowLoginView sees the same "0" that was
  // tested above.
  funcs->SetParamValue(params, "login_type", type);
  return ShowLoginView(params);
}

TLoginAction& LoginAction() {
  static TLoginAction action;
  return action;
}

void RegisterLoginPages(IContainerView* container) {
  container->RegisterView(kPwdLoginPage, &kPwdLoginClass);
  container->RegisterView(kRealnameLoginPage, &kRealnameLoginClass);
  container->RegisterView(kQRCodeLoginPage, &kQRCodeLoginClass);
}

bool ShowLoginView(std::string_view params) {
  auto* form = corvell::Tfrm_CustomDlgNew::Create<TfrmLogin>();
  // Starts as cancelled, so nothing but a finished ShowModal can turn the answer into OK.
  int result = corvell::mrCancel;
  try {
    sorrel::Ref<baseservice::IDataVO> value;
    form->GetDataVO(value);
    // Must come before ShowView: TfrmPwdLogin::ContainerSet reads "login_type" from this object to
    // decide on its real-name link.
    TDataVOHelper::TextToDataVO(params, value.get());
    RegisterLoginPages(form);
    const std::string type = LoginType(value.get());
    // Types "1" and "2" share the real-name page. Any other type, "5" for instance, matches no
    // branch and the dialog is shown without a page. The QR-code page is registered but not chosen
    // here.
    if (type == "0")
      form->ShowView(kPwdLoginPage);
    else if (type == "1" || type == "2")
      form->ShowView(kRealnameLoginPage);
    result = form->ShowModal();
  } catch (...) {
    // The dialog is destroyed by hand, so the exception path needs its own call before rethrowing.
    // The reference to the value object is released by then, since it lives inside the try block.
    corvell::Tfrm_CustomDlgNew::Destroy(form);
    throw;
  }
  corvell::Tfrm_CustomDlgNew::Destroy(form);
  // Any result other than mrOk, such as closing by the title button, counts as no login.
  return result == corvell::mrOk;
}

// ---- The dialog ----
TfrmLogin::TfrmLogin(QWidget* owner) : TPageContainerDlg(owner) {
  setObjectName(QStringLiteral("frmLogin"));
  setWindowTitle(QStringLiteral("登录"));
  SetTitle("登录");
  resize(700, 460);
  auto* bottom = new QHBoxLayout(pnl_bottom);
  bottom->setContentsMargins(20, 0, 20, 0);
  // The stretch in front pushes the link to the right edge.
  bottom->addStretch(1);
  lbl_NetConfig = new TLinkLabel("lbl_NetConfig", "网络设置", pnl_bottom);
  lbl_NetConfig->OnClick = [this] { lbl_NetConfigClick(); };
  bottom->addWidget(lbl_NetConfig);
}

// The title image is loaded on every show event and not in the constructor, after the base class
// has handled the event.
void TfrmLogin::showEvent(QShowEvent* event) {
  TPageContainerDlg::showEvent(event);
  Guarded("TfrmLogin.FormShow", [this] { LoadTitleImage(this); });
}

void TfrmLogin::lbl_NetConfigClick() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  pm->ShowNetSetting();
  // Comes after the settings call has returned, so a wait box still up at that point is taken
  // down.
  pm->CloseWaitBox();
}

// ---- The password page ----
TfrmPwdLogin::TfrmPwdLogin() {
  setObjectName(QStringLiteral("frmPwdLogin"));
  setWindowTitle(QStringLiteral("密码登录"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 20, 0, 20);
  layout->setSpacing(12);
  layout->setAlignment(Qt::AlignHCenter);
  lbl_Caption = Caption("lbl_Caption", "密码登录", this);
  layout->addWidget(lbl_Caption, 0, Qt::AlignHCenter);
  edtPassword = Edit("edtPassword", 60, this);
  // Enter in this edit means log in, which OnKeyPress handles below, so it isn't used to move on
  // to the next control.
  edtPassword->SetTabOnEnter(false);
  layout->addWidget(edtPassword, 0, Qt::AlignHCenter);
  lbl_PwdError = new QLabel(QStringLiteral("错误"), this);
  lbl_PwdError->setObjectName(QStringLiteral("lbl_PwdError"));
  lbl_PwdError->setStyleSheet(QStringLiteral("color: #E84C3D;"));
  lbl_PwdError->hide();
  layout->addWidget(lbl_PwdError, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout;
  chkRemPwd = new dunmere::TQMXCheckBox(this);
  chkRemPwd->setObjectName(QStringLiteral("chkRemPwd"));
  chkRemPwd->setText(QStringLiteral("记住密码"));
  lbl_ResetConventionPassword = new TLinkLabel("lbl_ResetConventionPassword", "忘记登录密码？", this);
  row->addWidget(chkRemPwd);
  row->addStretch(1);
  row->addWidget(lbl_ResetConventionPassword);
  auto* rowHolder = new QWidget(this);
  // The same 280 as the edit and the button, so the check box and the link line up with their
  // edges. setLayout makes this holder the parent of both.
  rowHolder->setFixedWidth(280);
  rowHolder->setLayout(row);
  row->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(rowHolder, 0, Qt::AlignHCenter);
  btnLogin = Button("btnLogin", "登 录", this);
  layout->addWidget(btnLogin, 0, Qt::AlignHCenter);
  lblRealnameLogin = new TLinkLabel("lblRealnameLogin", "实名登录", this);
  // Hidden until ContainerSet knows the login type.
  lblRealnameLogin->hide();
  layout->addWidget(lblRealnameLogin, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  // Entering and leaving run the same toggle. The prompt is the edit's real text, so Text()
  // returns it while it shows.
  edtPassword->OnEnter = [this](corvell::TObject*) { dunmere::TogglePlaceholder(edtPassword, kPasswordPlaceholder); };
  edtPassword->OnExit = [this](corvell::TObject*) { dunmere::TogglePlaceholder(edtPassword, kPasswordPlaceholder); };
  edtPassword->OnKeyPress = [this](corvell::TObject*, char16_t& key) {
    if (key == u'\r') {
      // Cleared before the login starts, so the Enter character is already consumed when a message
      // box opens or the dialog closes.
      key = 0;
      Guarded("TfrmPwdLogin.edtPasswordKeyPress", [this] { btnLoginClick(); });
    }
  };
  btnLogin->OnClick = [this](corvell::TObject*) { Guarded("TfrmPwdLogin.btnLoginClick", [this] { btnLoginClick(); }); };
  chkRemPwd->OnClick = [this](corvell::TObject*) {
    // Setting the box from code fires this handler too; the flag keeps ContainerSet from writing
    // the state it has just read back to the service.
    if (!loading_) chkRemPwdClick();
  };
  lblRealnameLogin->OnClick = [this] { lblRealnameLoginClick(); };
  lbl_ResetConventionPassword->OnClick = [this] { lbl_ResetConventionPasswordClick(); };
}

// Brings the page in line with its container: the link by login type, then the check box, then the
// edit. It needs the value object filled beforehand; without one the type is "0" and the link
// stays hidden.
void TfrmPwdLogin::ContainerSet() {
  sorrel::Ref<baseservice::IDataVO> value = DataVO();
  const std::string type = LoginType(value.get());
  lblRealnameLogin->setVisible(type == "1" || type == "2");
  sorrel::Ref<baseservice::ICzyService> czy;
  baseservice::GetCzyService(czy);
  const bool remembered = czy->IsPasswordRemembered();
  {
    loading_ = true;
    // Puts the flag back even if SetChecked throws; otherwise later clicks on the box would no
    // longer be stored.
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{loading_};
    chkRemPwd->SetChecked(remembered);
  }
  // With a remembered password the prompt isn't set, even if nothing can be loaded; the edit then
  // simply stays empty.
  if (remembered) {
    LoadRememberedPassword();
    // A page shown before its dialog isn't visible yet, so the focus is left alone in that case.
    if (edtPassword->isEnabled() && isVisible()) edtPassword->setFocus();
  } else {
    dunmere::TogglePlaceholder(edtPassword, kPasswordPlaceholder);
  }
}

void TfrmPwdLogin::LoadRememberedPassword() {
  sorrel::Ref<baseservice::ICzyService> czy;
  baseservice::GetCzyService(czy);
  std::vector<baseservice::TCzyEntity> rows;
  std::string error;
  // The order matters: front() is reached only when the query succeeded and returned a row. Just
  // the first row counts, and each early return leaves the edit untouched.
  if (!czy->getData(rows, error) || rows.empty() || rows.front().MM.empty()) return;
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  std::string plain;
  if (!pm->DecryptStoredText(rows.front().MM, plain)) return;
  edtPassword->SetText(plain);
  SetPasswordLook(edtPassword, true);
}

void TfrmPwdLogin::chkRemPwdClick() {
  Guarded("TfrmPwdLogin.chkRemPwdClick", [this] {
    sorrel::Ref<baseservice::ICzyService> czy;
    baseservice::GetCzyService(czy);
    // Stored as soon as the box is clicked, so the choice holds even if the dialog is then
    // cancelled.
    czy->SetPasswordRemembered(chkRemPwd->Checked());
  });
}

void TfrmPwdLogin::btnLoginClick() {
  sorrel::Ref<baseservice::ICzyService> czy;
  baseservice::GetCzyService(czy);
  if (czy->CheckPassword(edtPassword->Text())) {
    // Must be written before CloseContainer, which takes the dialog's answer from this object; a
    // missing ModalResult would count as cancelled.
    if (sorrel::Ref<baseservice::IDataVO> value = DataVO()) value->SetString("ModalResult", "1");
    if (Container()) Container()->CloseContainer();
  } else {
    ShowInformation("密码错误。");
    // Runs after the message has been dismissed. The rejected text stays in the edit and the
    // dialog stays open for another try.
    edtPassword->setFocus();
  }
}

void TfrmPwdLogin::lblRealnameLoginClick() {
  // The container is the same, so the new page works with the same value object.
  if (Container()) Container()->ShowView(kRealnameLoginPage);
}

// The wizard's outcome isn't used: the login page stays and the operator still has to enter a
// password.
void TfrmPwdLogin::lbl_ResetConventionPasswordClick() { ShowResetPwdWizard(""); }

// ---- Layout-only pages ----
TfrmRealnameLogin::TfrmRealnameLogin() {
  setObjectName(QStringLiteral("frmRealnameLogin"));
  setWindowTitle(QStringLiteral("实名登录"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 20, 0, 20);
  layout->setSpacing(12);
  layout->addWidget(Caption("lbl_Caption", "实名登录", this), 0, Qt::AlignHCenter);
  auto* account = Edit("edtAccount", 60, this);
  // Set as the edit's placeholder and not as its text, unlike on the password page, so the edit
  // itself stays empty.
  account->setPlaceholderText(QStringLiteral("身份证件号码/手机号码/用户名"));
  layout->addWidget(account, 0, Qt::AlignHCenter);
  auto* password = Edit("edtRealnamePassword", 15, this);
  password->setPlaceholderText(QStringLiteral("密码"));
  password->SetPasswordChar(u'*');
  layout->addWidget(password, 0, Qt::AlignHCenter);
  layout->addWidget(Button("btnRealnameLogin", "登 录", this), 0, Qt::AlignHCenter);
  auto* links = new QHBoxLayout;
  links->addWidget(new TLinkLabel("lblLocalPwdLogin", "本地密码登录", this));
  links->addStretch(1);
  links->addWidget(new TLinkLabel("lblForgetPwd", "忘记密码", this));
  links->addWidget(new TLinkLabel("lblRegister", "立即注册", this));
  layout->addLayout(links);
  layout->addStretch(1);
}

TfrmQRCodeLogin::TfrmQRCodeLogin() {
  setObjectName(QStringLiteral("frmQRCodeLogin"));
  setWindowTitle(QStringLiteral("二维码登录"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 20, 0, 20);
  layout->addWidget(Caption("lbl_Caption", "二维码登录", this), 0, Qt::AlignHCenter);
  img_QRCode = new QLabel(this);
  img_QRCode->setObjectName(QStringLiteral("img_QRCode"));
  // The fixed size keeps the room for the picture even while the label has none.
  img_QRCode->setFixedSize(160, 160);
  layout->addWidget(img_QRCode, 0, Qt::AlignHCenter);
  auto* links = new QHBoxLayout;
  links->addWidget(new TLinkLabel("lblAppDownload", "手机端下载", this));
  links->addStretch(1);
  links->addWidget(new TLinkLabel("lblAccountLogin", "账号登录", this));
  links->addWidget(new TLinkLabel("lblQRRegister", "立即注册", this));
  layout->addLayout(links);
  layout->addStretch(1);
}

}  // namespace ashlow
