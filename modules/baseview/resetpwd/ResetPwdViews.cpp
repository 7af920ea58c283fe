/*
 * Runs the wizard that sets a new login password. Depending on the sub-application it starts with
 * a unit number or a taxpayer number, matches the entry against the locally stored units, and then
 * goes on to the page for the new password. The pages pass the chosen unit on through the
 * container's value object, so a page writes its values before it shows the next one and closes
 * itself last. Input that fails a check brings a message, puts the focus back and leaves the page
 * open. One wizard is open at a time; starting another cancels the first.
 */
#include "resetpwd/ResetPwdViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "baseforms/baseforms.h"
#include "baseservice/operatornotice.h"
#include "baseservice/services.h"
#include "common/PwdUtil.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/QMXEdit.h"
#include "framework/ClipboardGuard.h"
#include "framework/DataVOHelper.h"
#include "framework/FormBits.h"
#include "win/text.h"

namespace ashlow {
namespace {

constexpr const char* kWizardCaption = "找回登录密码";
// Each placeholder goes both to AttachPlaceholder and to EnteredText. The two calls must use the
// same constant, because an untouched edit holds this text and EnteredText has to recognise it as
// no input.
constexpr const char* kDwbhPlaceholder = "请输入单位编号";
constexpr const char* kNsrsbhPlaceholder = "请输入纳税人识别号";
constexpr const char* kNewPwdPlaceholder = "请输入新密码";
constexpr const char* kConfirmPwdPlaceholder = "请确认新密码";

// The container is given the addresses of these entries, so they are static and outlive every
// wizard.
const declview::ViewClass kCheckDwbhClass{"TfrmCheckDwbh", &CreatePage<TfrmCheckDwbh>};
const declview::ViewClass kCheckNsrsbhClass{"TfrmCheckNsrsbh", &CreatePage<TfrmCheckNsrsbh>};
const declview::ViewClass kInputPwdClass{"TfrmInputPwd", &CreatePage<TfrmInputPwd>};

// Becomes null by itself when the dialog is destroyed, so no exit path has to reset it.
QPointer<TfrmResetPwd> g_open;

QVBoxLayout* PageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(60, 30, 60, 20);
  layout->setSpacing(14);
  return layout;
}

// Enter in the edit runs the page's Next step.
void NextOnEnter(dunmere::TQMXEdit* edit, TFlowPageForm* page, const char* where) {
  // Setting the key to 0 swallows the Enter once it is handled here. The handler keeps the bare
  // pointers: the page owns the edit and so outlives the handler, and the text for where must be a
  // literal or live as long.
  edit->OnKeyPress = [page, where](corvell::TObject*, char16_t& key) {
    if (key != u'\r') return;
    key = 0;
    Guarded(where, [page] { page->DoNext(); });
  };
}

// A failed read throws instead of returning an empty list, so callers cannot mistake it for having
// no units.
std::vector<baseservice::TKjywrEntity> LocalCompanies() {
  sorrel::Ref<baseservice::IKjywrService> service;
  baseservice::GetKjywrService(service);
  baseservice::TKjywrList list;
  std::string error;
  if (!service->getData(list, error, "", "", "")) throw std::runtime_error(error);
  return list;
}

}  // namespace

void RegisterResetPwdPages(IFlowContainerView* container) {
  container->RegisterView(kCheckDwbhPage, &kCheckDwbhClass);
  container->RegisterView(kCheckNsrsbhPage, &kCheckNsrsbhClass);
  container->RegisterView(kInputPwdPage, &kInputPwdClass);
}

bool ShowResetPwdWizard(std::string_view params) {
  // An earlier wizard is still inside its own ShowModal further down the call stack. This only
  // ends it with Cancel; the call that created it destroys the form when control gets back there.
  if (g_open) g_open->done(corvell::mrCancel);
  auto* form = corvell::Tfrm_CustomDlgNew::Create<TfrmResetPwd>();
  int result = corvell::mrCancel;
  try {
    g_open = form;
    sorrel::Ref<baseservice::IDataVO> value;
    form->GetDataVO(value);
    // The parameters go into the value object and the pages are registered before ShowView, which
    // needs the page's name to be known and may open a page that reads the values.
    TDataVOHelper::TextToDataVO(params, value.get());
    RegisterResetPwdPages(form);
    sorrel::Ref<sorrel::IPlatformManager> pm;
    baseservice::GetPlatformManager(pm);
    // The comparison ignores ASCII case, so "m7" also starts with the unit number. Every other
    // code starts with the taxpayer number.
    form->ShowView(win::SameTextAscii(pm->GetSubAppCode(), "M7") ? kCheckDwbhPage : kCheckNsrsbhPage);
    result = form->ShowModal();
  } catch (...) {
    // The form has no other owner on this path, so it is destroyed before the exception goes on to
    // the caller.
    corvell::Tfrm_CustomDlgNew::Destroy(form);
    throw;
  }
  corvell::Tfrm_CustomDlgNew::Destroy(form);
  return result == corvell::mrOk;
}

// ---- The wizard ----
TfrmResetPwd::TfrmResetPwd(QWidget* owner) : TFlowContainerDlg(owner) {
  setObjectName(QStringLiteral("frmResetPwd"));
  setWindowTitle(Q(kWizardCaption));
  SetTitle(kWizardCaption);
  lbl_title->setText(Q(kWizardCaption));
  btn_Next->SetCaption("下一步");
  btn_Prev->SetCaption("上一步");
}

// Null while no wizard is open.
TfrmResetPwd* TfrmResetPwd::Current() { return g_open; }

void TfrmResetPwd::showEvent(QShowEvent* event) {
  TFlowContainerDlg::showEvent(event);
  Guarded("TfrmResetPwd.FormShow", [this] { LoadTitleImage(this); });
}

// ---- Unit number ----
TfrmCheckDwbh::TfrmCheckDwbh() {
  setObjectName(QStringLiteral("frmCheckDwbh"));
  setWindowTitle(QStringLiteral("验证单位编号"));
  GetModuleInfo()->Caption = kWizardCaption;
  auto* layout = PageLayout(this);
  layout->addWidget(NamedLabel("lbl_SelectCompany", "企业名称", this));
  cbbSelectCompany = new dunmere::TQMXComboBox(this);
  cbbSelectCompany->setObjectName(QStringLiteral("cbbSelectCompany"));
  cbbSelectCompany->setFixedSize(300, 36);
  layout->addWidget(cbbSelectCompany);
  lbl_Nsrsbh = NamedLabel("lbl_Nsrsbh", "", this);
  layout->addWidget(lbl_Nsrsbh);
  edt_Dwbh = WizardEdit("edt_Dwbh", this);
  layout->addWidget(edt_Dwbh);
  layout->addStretch(1);
  AttachPlaceholder(edt_Dwbh, kDwbhPlaceholder);
  TClipboardGuard::Install(edt_Dwbh);
  NextOnEnter(edt_Dwbh, this, "TfrmCheckDwbh.edt_DwbhKeyPress");
  cbbSelectCompany->OnChange = [this](corvell::TObject*) {
    Guarded("TfrmCheckDwbh.cbbSelectCompanyChange", [this] { cbbSelectCompanyChange(); });
  };
}

// Entry 0 is the prompt, so the unit at position i of companies_ is entry i + 1. With exactly one
// unit, entry 1 is selected at once; with none or several the user has to choose. The last call
// sets the number label whether or not selecting by code raises OnChange.
void TfrmCheckDwbh::ContainerSet() {
  companies_ = LocalCompanies();
  cbbSelectCompany->ClearItems();
  cbbSelectCompany->AddItem("请选择");
  for (const baseservice::TKjywrEntity& company : companies_) cbbSelectCompany->AddItem(company.KJYWRMC);
  cbbSelectCompany->SetItemIndex(companies_.size() == 1 ? 1 : 0);
  cbbSelectCompanyChange();
}

void TfrmCheckDwbh::cbbSelectCompanyChange() {
  const int index = cbbSelectCompany->ItemIndex();
  // Entry 2 shows companies_[1]. The prompt or no selection (an index below 1) clears the label
  // instead of reading outside the list.
  lbl_Nsrsbh->setText(index >= 1 && index <= static_cast<int>(companies_.size())
                          ? Q(companies_[static_cast<size_t>(index - 1)].KJYWRBM)
                          : QString());
}

void TfrmCheckDwbh::NextStep() {
  const int index = cbbSelectCompany->ItemIndex();
  // The same range as for the label: the prompt does not count as a choice, and index - 1 below
  // stays within the list.
  if (index < 1 || index > static_cast<int>(companies_.size())) {
    ShowInformation("请选择企业。");
    cbbSelectCompany->setFocus();
    return;
  }
  const std::string dwbh = EnteredText(edt_Dwbh, kDwbhPlaceholder);
  if (dwbh.empty()) {
    ShowInformation("请输入单位编号。");
    edt_Dwbh->setFocus();
    return;
  }
  // Refers into the page's own list, so it must not be used after ClosePage.
  const baseservice::TKjywrEntity& company = companies_[static_cast<size_t>(index - 1)];
  sorrel::Ref<baseservice::IKjywrService> service;
  baseservice::GetKjywrService(service);
  std::string error;
  if (!service->checkDwbh(company.DJXH, dwbh, error)) {
    ShowInformation(error);
    edt_Dwbh->setFocus();
    return;
  }
  // The unit is stored before the next page is shown, so that page can find it as soon as it
  // opens.
  if (sorrel::Ref<baseservice::IDataVO> value = DataVO()) {
    value->SetString("djxh", company.DJXH);
    value->SetString("nsrsbh", company.KJYWRBM);
    value->SetString("nsrmc", company.KJYWRMC);
  }
  if (Container()) Container()->ShowView(kInputPwdPage);
  ClosePage();
}

// ---- Taxpayer number ----
TfrmCheckNsrsbh::TfrmCheckNsrsbh() {
  setObjectName(QStringLiteral("frmCheckNsrsbh"));
  setWindowTitle(QStringLiteral("验证纳税人识别号"));
  GetModuleInfo()->Caption = kWizardCaption;
  auto* layout = PageLayout(this);
  layout->addWidget(NamedLabel("lbl_Nsrsbh", "纳税人识别号", this));
  edt_Nsrsbh = WizardEdit("edt_Nsrsbh", this);
  layout->addWidget(edt_Nsrsbh);
  layout->addStretch(1);
  AttachPlaceholder(edt_Nsrsbh, kNsrsbhPlaceholder);
  NextOnEnter(edt_Nsrsbh, this, "TfrmCheckNsrsbh.edt_NsrsbhKeyPress");
}

void TfrmCheckNsrsbh::NextStep() {
  const std::string nsrsbh = EnteredText(edt_Nsrsbh, kNsrsbhPlaceholder);
  if (nsrsbh.empty()) {
    ShowInformation("请输入纳税人识别号。");
    edt_Nsrsbh->setFocus();
    return;
  }
  const std::vector<baseservice::TKjywrEntity> companies = LocalCompanies();
  // Points into the local list above and is valid only until this method returns, which is why the
  // values are copied into the value object.
  const baseservice::TKjywrEntity* found = nullptr;
  for (const baseservice::TKjywrEntity& company : companies)
    if (win::SameTextAscii(company.KJYWRBM, nsrsbh)) {
      found = &company;
      break;
    }
  if (!found) {
    ShowInformation("纳税人识别号无法通过校验，请确认纳税人识别号。");
    edt_Nsrsbh->setFocus();
    return;
  }
  if (sorrel::Ref<baseservice::IDataVO> value = DataVO()) {
    value->SetString("djxh", found->DJXH);
    value->SetString("nsrsbh", found->KJYWRBM);
    value->SetString("nsrmc", found->KJYWRMC);
  }
  if (Container()) Container()->ShowView(kInputPwdPage);
  ClosePage();
}

// ---- New password ----
TfrmInputPwd::TfrmInputPwd() {
  setObjectName(QStringLiteral("frmInputPwd"));
  setWindowTitle(QStringLiteral("输入密码"));
  GetModuleInfo()->Caption = kWizardCaption;
  // This is the last page, so its Next button reads "确定" instead of "下一步".
  GetModuleInfo()->NextCaption = "确定";
  auto* layout = PageLayout(this);
  layout->addWidget(NamedLabel("lbl_NewPassword", "新密码", this));
  edtNewPassword = WizardEdit("edtNewPassword", this);
  layout->addWidget(edtNewPassword);
  layout->addWidget(NamedLabel("lbl_ConfirmPassword", "确认新密码", this));
  edtConfirmPassword = WizardEdit("edtConfirmPassword", this);
  layout->addWidget(edtConfirmPassword);
  layout->addWidget(NamedLabel("lbl_PasswordRule", kPasswordRuleText, this));
  layout->addStretch(1);
  AttachPlaceholder(edtNewPassword, kNewPwdPlaceholder);
  AttachPlaceholder(edtConfirmPassword, kConfirmPwdPlaceholder);
  TClipboardGuard::Install(edtConfirmPassword);
  NextOnEnter(edtConfirmPassword, this, "TfrmInputPwd.edtConfirmPasswordKeyPress");
}

// Checks in a fixed order: something entered, the password rule, then the repetition. The user
// gets one message at a time, with the focus on the edit concerned.
void TfrmInputPwd::NextStep() {
  const std::string password = EnteredText(edtNewPassword, kNewPwdPlaceholder);
  if (password.empty()) {
    ShowInformation("请输入新密码。");
    edtNewPassword->setFocus();
    return;
  }
  std::string message;
  if (!TPwdUtil::CheckPassword(password, message)) {
    ShowInformation(message);
    edtNewPassword->setFocus();
    return;
  }
  // An untouched confirmation edit counts as empty. The password is not empty at this point, so a
  // forgotten repetition gets the same message as a wrong one.
  if (EnteredText(edtConfirmPassword, kConfirmPwdPlaceholder) != password) {
    ShowInformation("您两次输入的密码不一致，请重新输入。");
    edtConfirmPassword->setFocus();
    return;
  }
  sorrel::Ref<baseservice::ICzyService> czy;
  baseservice::GetCzyService(czy);
  // When the service refuses, the page stays open with both entries, so the user can try again.
  if (!czy->SetPassword(password)) {
    ShowInformation("修改失败。");
    return;
  }
  ShowInformation("修改成功。");
  // The container is closed first and the page last, because the page still needs its container
  // for the first call.
  if (Container()) Container()->CloseContainer();
  ClosePage();
}

}  // namespace ashlow
