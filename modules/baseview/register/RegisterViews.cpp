/*
 * Runs the modal wizard that adds a unit or verifies one already known. The pages share one data
 * object: ShowRegisterWizard fills it from the parameter text, TfrmAddCompany adds the chosen
 * unit, and TfrmCheckPwd reads that unit and writes back the password and its flags. Control
 * passes from page to page by ShowView followed by ClosePage, so values for the next page must be
 * stored before ShowView. After the check the wizard finishes, or goes on to the password change
 * or the relations page. A small grid dialog settles the case of several matching units.
 */
#include "register/RegisterViews.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "baseforms/baseforms.h"
#include "baseservice/base64.h"
#include "baseservice/operatornotice.h"
#include "baseservice/services.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/QMXEdit.h"
#include "forms/ViewUtils.h"
#include "framework/ConfigUtil.h"
#include "framework/DataVOHelper.h"
#include "framework/FormBits.h"
#include "pwdpages/PwdPages.h"
#include "register/PortalCompanyUtil.h"
#include "security/CaVerify.h"
#include "win/text.h"

namespace ashlow {
namespace {

constexpr const char* kWizardCaption = "注册";
constexpr const char* kNsrsbhPlaceholder = "请输入纳税人识别号";
constexpr const char* kReNsrsbhPlaceholder = "请再次输入纳税人识别号";
constexpr const char* kCheckPlaceholder = "请输入密码验证身份";
constexpr const char* kWaitText = "请稍候";

const declview::ViewClass kAddCompanyClass{"TfrmAddCompany", &CreatePage<TfrmAddCompany>};
const declview::ViewClass kCheckPwdClass{"TfrmCheckPwd", &CreatePage<TfrmCheckPwd>};

QPointer<TfrmRegister> g_open;

// Makes Enter in an edit act like the Next button. The handler keeps a plain pointer to the page,
// so the page has to live as long as the edit can raise key events.
void NextOnEnter(dunmere::TQMXEdit* edit, TFlowPageForm* page, const char* where) {
  edit->OnKeyPress = [page, where](corvell::TObject*, char16_t& key) {
    if (key != u'\r') return;
    // Zeroing the key consumes the Enter, so the edit does not process it as well.
    key = 0;
    Guarded(where, [page] { page->DoNext(); });
  };
}

sorrel::Ref<baseservice::IKjywrService> KjywrService() {
  sorrel::Ref<baseservice::IKjywrService> service;
  baseservice::GetKjywrService(service);
  return service;
}

std::string SubAppCode() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm->GetSubAppCode();
}

std::string Switch(std::string_view code) {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  return differ->GetValue(code, "");
}

std::string SbmmcshRule() {
  sorrel::Ref<baseservice::ICskzGz> rules;
  declview::GetCskzGz(rules);
  return rules->GetRule("sbmmcsh", "01");
}

// Whether a stored unit has exactly this registration number (the service's own check
// matches any number that contains it).
bool HoldsUnit(std::string_view djxh) {
  baseservice::TKjywrList list;
  std::string error;
  // A failed query throws instead of returning false, because false means "not stored" and would
  // let TakeUnit carry on with the unit.
  if (!KjywrService()->getData(list, error, djxh, "", "")) throw std::runtime_error(error);
  // Only equality counts: for "100" the query may also return "21005", which is skipped here.
  for (const baseservice::TKjywrEntity& unit : list)
    if (unit.DJXH == djxh) return true;
  return false;
}

}  // namespace

// Must run before the first ShowView, since the container finds its pages by these registered
// names.
void RegisterRegisterPages(IFlowContainerView* container) {
  container->RegisterView(kAddCompanyPage, &kAddCompanyClass);
  container->RegisterView(kCheckPwdPage, &kCheckPwdClass);
  RegisterPwdPages(container);
}

// ---- The action and the wizard ----
TRegisterCompanyAction& TRegisterCompanyAction::Instance() {
  static TRegisterCompanyAction action;
  return action;
}

bool TRegisterCompanyAction::Execute(std::string_view extraParams) {
  // The flow type comes first and extra pairs follow after a semicolon, so "source=x" gives
  // "flow_type=register;source=x".
  std::string params = "flow_type=register";
  if (!extraParams.empty()) params += ";" + std::string(extraParams);
  return ShowRegisterWizard(params);
}

bool ShowRegisterWizard(std::string_view params) {
  // One wizard at a time: a form still open is cancelled before the new one takes its place in
  // g_open.
  if (g_open) g_open->done(corvell::mrCancel);
  auto* form = corvell::Tfrm_CustomDlgNew::Create<TfrmRegister>();
  int result = corvell::mrCancel;
  try {
    g_open = form;
    sorrel::Ref<baseservice::IDataVO> value;
    form->GetDataVO(value);
    // The parameters have to be in the data object before ShowView, because the pages take their
    // starting values from it.
    TDataVOHelper::TextToDataVO(params, value.get());
    RegisterRegisterPages(form);
    const std::string flow = value->GetString("flow_type", "");
    // An empty flow type counts as "register" and starts with entering a unit. Any other flow
    // starts at the security check, so its parameters must already carry the unit's djxh and
    // nsrsbh.
    form->ShowView(flow.empty() || win::SameTextAscii(flow, "register") ? kAddCompanyPage : kCheckPwdPage);
    result = form->ShowModal();
  } catch (...) {
    // The form is destroyed on the failure path too, and the exception then goes on to the caller.
    corvell::Tfrm_CustomDlgNew::Destroy(form);
    throw;
  }
  corvell::Tfrm_CustomDlgNew::Destroy(form);
  return result == corvell::mrOk;
}

TfrmRegister::TfrmRegister(QWidget* owner) : TFlowContainerDlg(owner) {
  setObjectName(QStringLiteral("frmRegister"));
  setWindowTitle(Q(kWizardCaption));
  SetTitle(kWizardCaption);
  lbl_title->setText(Q(kWizardCaption));
  btn_Next->SetCaption("下一步");
  btn_Prev->SetCaption("上一步");
  lbl_NetConfig = new TLinkLabel("lbl_NetConfig", "网络设置", pnl_bottom);
  // Position 0 puts the link ahead of the widgets already in the bottom layout.
  if (auto* bottom = qobject_cast<QHBoxLayout*>(pnl_bottom->layout())) bottom->insertWidget(0, lbl_NetConfig);
  lbl_NetConfig->OnClick = [] {
    Guarded("TfrmRegister.lbl_NetConfigClick", [] {
      sorrel::Ref<sorrel::IPlatformManager> pm;
      baseservice::GetPlatformManager(pm);
      pm->ShowNetSetting();
      pm->CloseWaitBox();
    });
  };
}

// Null when no wizard exists, because the QPointer clears itself once the form is destroyed.
TfrmRegister* TfrmRegister::Current() { return g_open; }

void TfrmRegister::showEvent(QShowEvent* event) {
  TFlowContainerDlg::showEvent(event);
  Guarded("TfrmRegister.FormShow", [this] { LoadTitleImage(this); });
}

// ---- Choosing one of several units ----
TfrmSelectCompany::TfrmSelectCompany(QWidget* owner) : dunmere::Tfrm_CustomDlgNew(owner) {
  setObjectName(QStringLiteral("frmSelectCompany"));
  setWindowTitle(QStringLiteral("选择单位"));
  SetTitle("选择单位");
  resize(924, 420);
  auto* client = new QVBoxLayout(pnl_client);
  client->setContentsMargins(20, 10, 20, 10);
  lbl_Prompt = NamedLabel("lbl_Prompt", "", pnl_client);
  lbl_Prompt->setWordWrap(true);
  client->addWidget(lbl_Prompt);
  auto* gridPanel = new QWidget(pnl_client);
  gridPanel->setObjectName(QStringLiteral("pnlGrid"));
  client->addWidget(gridPanel, 1);
  grdCompany = new QTableWidget(gridPanel);
  grdCompany->setObjectName(QStringLiteral("grdCompany"));
  const char* headers[] = {"选择", "序号", "纳税人识别号", "纳税人名称", "登记日期", "纳税人状态", "课征主体登记类型",
                           "主管税务机关", "主管科所分局"};
  // The column order is fixed by the headers above and must match the cell array in SetUnits,
  // which fills columns 1 to 8; column 0 holds the check box.
  grdCompany->setColumnCount(9);
  QStringList labels;
  for (const char* h : headers) labels << Q(h);
  grdCompany->setHorizontalHeaderLabels(labels);
  grdCompany->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdCompany->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdCompany->setSelectionMode(QAbstractItemView::SingleSelection);
  grdCompany->verticalHeader()->hide();
  dunmere::ApplyGridStyle(grdCompany, gridPanel, 30);
  // A click on any cell goes through CheckRow, so clicking the check box of the chosen row leaves
  // it checked instead of clearing it.
  QObject::connect(grdCompany, &QTableWidget::cellClicked, this, [this](int row, int) { CheckRow(row); });

  auto* bottom = new QHBoxLayout(pnl_bottom);
  bottom->setContentsMargins(0, 10, 0, 10);
  bottom->setSpacing(20);
  bottom->addStretch(1);
  btnOK = new dunmere::TQMXSpeedButton(pnl_bottom);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->SetCaption("确定");
  btnOK->setFixedSize(90, 30);
  btnCancel = new dunmere::TQMXSpeedButton(pnl_bottom);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->SetCaption("取消");
  btnCancel->setFixedSize(90, 30);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  bottom->addStretch(1);
  // OK closes without looking at the grid; ShowSelectCompany tests afterwards whether a row was
  // checked.
  btnOK->OnClick = [this](corvell::TObject*) { done(corvell::mrOk); };
  btnCancel->OnClick = [this](corvell::TObject*) { done(corvell::mrCancel); };
}

// Grid row r always shows units[r], which lets the checked row number serve directly as an index
// into the caller's list. Sorting the grid would break that link.
void TfrmSelectCompany::SetUnits(const baseservice::TKjywrList& units, std::string_view prompt) {
  lbl_Prompt->setText(Q(prompt));
  grdCompany->setRowCount(static_cast<int>(units.size()));
  for (int r = 0; r < static_cast<int>(units.size()); ++r) {
    const baseservice::TKjywrEntity& u = units[static_cast<size_t>(r)];
    auto* check = new QTableWidgetItem;
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    check->setCheckState(Qt::Unchecked);
    grdCompany->setItem(r, 0, check);
    const std::string cells[] = {std::to_string(r + 1), u.KJYWRBM, u.KJYWRMC, u.DJRQ, u.NSRZTMC, u.KZZTDJLXMC,
                                 u.ZGSWJGMC, u.ZGSWSKFJMC};
    // The shift by one skips the check box column: cells[0], the serial number, lands in column 1
    // and cells[7] in column 8.
    for (int c = 0; c < 8; ++c) grdCompany->setItem(r, c + 1, new QTableWidgetItem(Q(cells[c])));
  }
  // The first unit starts checked, so pressing OK at once gives a valid choice.
  if (!units.empty()) CheckRow(0);
}

// Gives the check boxes radio button behaviour by setting every row: the given one is checked and
// the others are cleared.
void TfrmSelectCompany::CheckRow(int row) {
  for (int r = 0; r < grdCompany->rowCount(); ++r)
    if (QTableWidgetItem* item = grdCompany->item(r, 0)) item->setCheckState(r == row ? Qt::Checked : Qt::Unchecked);
}

// Returns the first checked row from the top, or -1 when none is checked or the grid is empty.
int TfrmSelectCompany::CheckedRow() const {
  for (int r = 0; r < grdCompany->rowCount(); ++r)
    if (QTableWidgetItem* item = grdCompany->item(r, 0); item && item->checkState() == Qt::Checked) return r;
  return -1;
}

// Index is overwritten even when the user cancels, so callers may use it only after a true result.
bool ShowSelectCompany(const baseservice::TKjywrList& units, int& index, std::string_view prompt) {
  auto* form = corvell::Tfrm_CustomDlgNew::Create<TfrmSelectCompany>();
  int result = corvell::mrCancel;
  try {
    form->SetUnits(units, prompt);
    result = form->ShowModal();
    // The row has to be read before Destroy, as it lives in the form's grid.
    index = form->CheckedRow();
  } catch (...) {
    corvell::Tfrm_CustomDlgNew::Destroy(form);
    throw;
  }
  corvell::Tfrm_CustomDlgNew::Destroy(form);
  // The range test turns an OK with no checked row, index -1, into the same false as a cancel.
  return result == corvell::mrOk && index >= 0 && index < static_cast<int>(units.size());
}

// ---- Adding a unit ----
TfrmAddCompany::TfrmAddCompany() {
  setObjectName(QStringLiteral("frmAddCompany"));
  setWindowTitle(QStringLiteral("添加单位"));
  GetModuleInfo()->Caption = "添加单位";
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(60, 30, 60, 20);
  layout->setSpacing(14);
  layout->addWidget(NamedLabel("lbl_Nsrsbh", "纳税人识别号", this));
  edtNsrsbh = WizardEdit("edtNsrsbh", this, 60);
  layout->addWidget(edtNsrsbh);
  edtReNsrsbh = WizardEdit("edtReNsrsbh", this, 60);
  layout->addWidget(edtReNsrsbh);
  auto* row = new QHBoxLayout;
  lblGetDKDJData = new TLinkLabel("lblGetDKDJData", "选择已有单位", this);
  imgHint = NamedLabel("imgHint", "", this);
  imgHint->setToolTip(QStringLiteral("从【扣缴客户端】已添加的单位中选择"));
  row->addWidget(lblGetDKDJData);
  row->addWidget(imgHint);
  row->addStretch(1);
  layout->addLayout(row);
  layout->addStretch(1);
  // The same placeholder constants are passed again when the entries are read in NextStep, so both
  // places must keep using one text per edit.
  AttachPlaceholder(edtNsrsbh, kNsrsbhPlaceholder);
  AttachPlaceholder(edtReNsrsbh, kReNsrsbhPlaceholder);
  // Enter advances only from the second edit, once the number has been typed twice.
  NextOnEnter(edtReNsrsbh, this, "TfrmAddCompany.edtReNsrsbhKeyPress");
  lblGetDKDJData->OnClick = [this] { Guarded("TfrmAddCompany.lblGetDKDJDataClick", [this] { lblGetDKDJDataClick(); }); };
}

// Fills both edits with one value, so a number taken from elsewhere need not be typed twice to
// pass the comparison in NextStep.
void TfrmAddCompany::SetBothEdits(const std::string& nsrsbh) {
  edtNsrsbh->SetText(nsrsbh);
  edtReNsrsbh->SetText(nsrsbh);
  SetPasswordLook(edtNsrsbh, false);
  SetPasswordLook(edtReNsrsbh, false);
}

void TfrmAddCompany::ContainerSet() {
  const std::string code = SubAppCode();
  // The link to existing units is shown by default. For "M7" it depends on whether GetDKDPath
  // succeeds, and for "M8" it is hidden together with its hint.
  bool linkShown = true;
  if (win::SameTextAscii(code, "M7")) {
    std::string folder;
    linkShown = KjywrService()->GetDKDPath(folder);
  } else if (win::SameTextAscii(code, "M8")) {
    linkShown = false;
  }
  lblGetDKDJData->setVisible(linkShown);
  imgHint->setVisible(linkShown);
  if (sorrel::Ref<baseservice::IDataVO> value = DataVO()) {
    const std::string nsrsbh = value->GetString("nsrsbh", "");
    // An empty number leaves the edits untouched, so their placeholders stay in place.
    if (!nsrsbh.empty()) SetBothEdits(nsrsbh);
  }
}

void TfrmAddCompany::showEvent(QShowEvent* event) {
  TFlowPageForm::showEvent(event);
  Guarded("TfrmAddCompany.FormShow", [this] {
    const std::string nsrsbh = GetStartupParam();
    // A startup parameter replaces whatever the edits hold when the page is shown; an empty one
    // changes nothing.
    if (!nsrsbh.empty()) SetBothEdits(nsrsbh);
    edtNsrsbh->setFocus();
  });
}

void TfrmAddCompany::lblGetDKDJDataClick() {
  baseservice::TKjywrList units;
  // A failed read and an empty list get the same message, since neither leaves anything to choose
  // from.
  if (!KjywrService()->getDKDJData(units) || units.empty()) {
    ShowInformation("未找到已有单位");
    return;
  }
  int index = -1;
  if (!ShowSelectCompany(units, index, "【扣缴客户端】已添加以下单位，请选择本次需要办理社保业务的单位")) return;
  // Only the number is taken over. The unit record itself is queried again when the user presses
  // Next.
  SetBothEdits(units[static_cast<size_t>(index)].KJYWRBM);
}

// Checks the two entries, queries the units for the number and hands one unit to TakeUnit. Each
// failure shows a message and returns, which leaves the page open for another try.
void TfrmAddCompany::NextStep() {
  const std::string first = RawEntry(edtNsrsbh, kNsrsbhPlaceholder);
  const std::string second = RawEntry(edtReNsrsbh, kReNsrsbhPlaceholder);
  const TNsrsbhCheck check = CheckNsrsbhEntries(first, second);
  if (check != TNsrsbhCheck::Ok) {
    ShowInformation(NsrsbhCheckText(check));
    (check == TNsrsbhCheck::Differ ? edtReNsrsbh : edtNsrsbh)->setFocus();
    return;
  }
  const std::string nsrsbh = EnteredText(edtNsrsbh, kNsrsbhPlaceholder);
  baseservice::TKjywrList units;
  std::string error;
  bool ok = false;
  {
    // The inner block ends the wait box before a message or the selection dialog can appear.
    TWaitBoxScope wait(kWaitText);
    // The registration number is left empty because only the taxpayer number is known yet, so
    // several units may come back.
    ok = KjywrService()->queryData("", nsrsbh, units, error);
  }
  if (!ok) {
    ShowInformation(error);
    return;
  }
  if (units.empty()) {
    ShowInformation("没有该企业的信息");
    return;
  }
  // Index 0 is right for a single unit; the dialog opens only for two or more, and cancelling it
  // keeps the page open.
  int index = 0;
  if (units.size() > 1 &&
      !ShowSelectCompany(units, index, "您输入的纳税人识别号对应多家单位，请选择本次需要办理社保业务的单位"))
    return;
  TakeUnit(units[static_cast<size_t>(index)]);
}

void TfrmAddCompany::TakeUnit(const baseservice::TKjywrEntity& unit) {
  // The duplicate test comes before the writes below, so a unit already stored leaves the
  // configuration and the data object unchanged.
  if (HoldsUnit(unit.DJXH)) {
    ShowInformation("纳税人已经存在。");
    return;
  }
  // Caches the relation flag for this unit. RelationsConfirmed reads it back, and a "1" there
  // saves a second query.
  TConfigUtil::Set("glqr", unit.DJXH, unit.GLQR);
  if (sorrel::Ref<baseservice::IDataVO> value = DataVO()) {
    value->SetString("djxh", unit.DJXH);
    value->SetString("nsrsbh", unit.KJYWRBM);
    value->SetString("nsrmc", unit.KJYWRMC);
    // The whole record travels as Base64 of its JSON. TfrmCheckPwd::ContainerSet decodes it, and
    // its NextStep turns it back into an entity to store.
    value->SetString("item", baseservice::EncodeBase64Text(EntityToJson(unit)));
  }
  if (Container()) Container()->ShowView(kCheckPwdPage);
  ClosePage();
}

// ---- The security check ----
TfrmCheckPwd::TfrmCheckPwd() {
  setObjectName(QStringLiteral("frmCheckPwd"));
  setWindowTitle(QStringLiteral("安全认证"));
  GetModuleInfo()->Caption = "安全认证";
  GetModuleInfo()->NextCaption = "确定";
  auto* nsrsbhCaption = NamedLabel("lbl_NsrsbhCaption", "纳税人识别号：", this);
  nsrsbhCaption->setGeometry(50, 20, 110, 30);
  lblNsrsbh = NamedLabel("lblNsrsbh", "", this);
  lblNsrsbh->setGeometry(160, 20, 360, 30);
  auto* nsrmcCaption = NamedLabel("lbl_NsrmcCaption", "纳税人名称：", this);
  nsrmcCaption->setGeometry(50, 56, 110, 30);
  lblNsrmc = NamedLabel("lblNsrmc", "", this);
  lblNsrmc->setGeometry(160, 56, 360, 30);
  pnlYzfs = new QWidget(this);
  pnlYzfs->setObjectName(QStringLiteral("pnlYzfs"));
  pnlYzfs->setGeometry(0, 92, 580, 44);
  auto* yzfsCaption = NamedLabel("lbl_Yzfs", "安全认证方式：", pnlYzfs);
  yzfsCaption->setGeometry(50, 4, 110, 36);
  cbbYzfs = new dunmere::TQMXComboBox(pnlYzfs);
  cbbYzfs->setObjectName(QStringLiteral("cbbYzfs"));
  cbbYzfs->setGeometry(160, 4, 300, 36);
  lblPassword = NamedLabel("lblPassword", "申报密码：", this);
  lblPassword->setGeometry(50, 142, 110, 36);
  edtPassword = WizardEdit("edtPassword", this, 60);
  edtPassword->move(160, 142);
  lblHint = NamedLabel("lblHint", "", this);
  lblHint->setWordWrap(true);
  lblHint->setGeometry(50, 184, 468, 80);
  AttachPlaceholder(edtPassword, kCheckPlaceholder);
  NextOnEnter(edtPassword, this, "TfrmCheckPwd.edtPasswordKeyPress");
  cbbYzfs->OnChange = [this](corvell::TObject*) { Guarded("TfrmCheckPwd.cbbYzfsChange", [this] { cbbYzfsChange(); }); };
}

// Maps the combo position to a method code through methods_, which has the same order as the combo
// items. Returns 0 when nothing is selected.
int TfrmCheckPwd::SelectedMethod() const {
  const int index = cbbYzfs->ItemIndex();
  return index >= 0 && index < static_cast<int>(methods_.size()) ? methods_[static_cast<size_t>(index)].code : 0;
}

void TfrmCheckPwd::ContainerSet() {
  sorrel::Ref<baseservice::IDataVO> value = DataVO();
  if (!value) return;
  djxh_ = value->GetString("djxh", "");
  nsrsbh_ = value->GetString("nsrsbh", "");
  nsrmc_ = value->GetString("nsrmc", "");
  item_ = value->GetString("item", "");
  // Undoes the encoding from TakeUnit; flows that start on this page may bring no item, and then
  // it stays empty.
  if (!item_.empty()) item_ = baseservice::DecodeBase64Text(item_);
  flowType_ = value->GetString("flow_type", "");
  if (flowType_.empty()) flowType_ = "register";
  source_ = value->GetString("source", "");
  lblNsrsbh->setText(Q(nsrsbh_));
  lblNsrmc->setText(Q(nsrmc_));

  const int mask = ParseYzfsMask(Switch("yzfs"));
  caNeedsPassword_ = Switch("CAsfxsmmsrk") == "Y";
  // Going back makes sense only in the register flow, where PrevStep returns to the page for
  // entering a unit.
  if (win::SameTextAscii(flowType_, "register")) {
    GetModuleInfo()->PrevEnabled = true;
    GetModuleInfo()->PrevVisible = true;
  }
  // The combo is filled from methods_ in the same order, and SelectedMethod relies on that.
  methods_ = OfferedMethods(mask);
  cbbYzfs->ClearItems();
  for (const TYzfsItem& item : methods_) cbbYzfs->AddItem(item.text);
  std::string remembered;
  TConfigUtil::Get("yzfs", djxh_, remembered);
  // Preselects from the method last stored for this unit in NextStep, or selects nothing when no
  // method is offered.
  cbbYzfs->SetItemIndex(methods_.empty() ? -1 : RememberedIndex(methods_, remembered));
  // With a mask of 1 the choice is hidden, but the combo stays filled, so SelectedMethod still
  // works.
  pnlYzfs->setVisible(mask != 1);
  // Called directly so that the labels fit the selection even if setting the index raises no
  // change event. It needs caNeedsPassword_ and the filled combo, hence its place at the end.
  cbbYzfsChange();
}

// Adapts the password row to the selected method. Hiding the edit also matters to NextStep, which
// then neither asks for a password nor sends one.
void TfrmCheckPwd::cbbYzfsChange() {
  const TMethodLook look = MethodLook(SelectedMethod(), SubAppCode(), SbmmcshRule(), caNeedsPassword_);
  lblPassword->setVisible(look.passwordShown);
  edtPassword->setVisible(look.passwordShown);
  lblHint->setVisible(look.passwordShown);
  lblPassword->setText(Q(look.label));
  lblHint->setText(Q(look.hint));
  lblHint->setGeometry(look.hintLeft, lblHint->y(), look.hintWidth, lblHint->height());
}

// The return value tells whether the answer could be obtained, and confirmed carries the answer. A
// unit with GLQR "0" gives true with confirmed false, and the wizard goes on; a failed query gives
// false and stops it.
bool TfrmCheckPwd::RelationsConfirmed(bool& confirmed) {
  confirmed = false;
  // For "M8" the relations count as confirmed without any query.
  if (win::SameTextAscii(SubAppCode(), "M8")) {
    confirmed = true;
    return true;
  }
  std::string cached;
  TConfigUtil::Get("glqr", djxh_, cached);
  // Only a cached "1" is final. A "0" or a missing value leads to a fresh query, so a confirmation
  // made in the meantime is noticed.
  if (cached == "1") {
    confirmed = true;
    return true;
  }
  baseservice::TKjywrList units;
  std::string error;
  bool ok = false;
  {
    TWaitBoxScope wait(kWaitText);
    ok = KjywrService()->queryData(djxh_, nsrsbh_, units, error);
  }
  if (!ok) {
    ShowInformation(error);
    return false;
  }
  if (units.empty()) {
    ShowInformation("获取关联关系失败");
    return false;
  }
  confirmed = units.front().GLQR == "1";
  // Stores the fresh answer, so once it is "1" the next check skips the query.
  TConfigUtil::Set("glqr", djxh_, units.front().GLQR);
  return true;
}

// Sends the password to the service that belongs to the method. Only loginSBPwd can set initial;
// the other methods leave it false. The wait box lasts until the function returns.
bool TfrmCheckPwd::Verify(int method, const std::string& password, bool& initial, std::string& error) {
  initial = false;
  TWaitBoxScope wait(kWaitText);
  switch (method) {
    case yzfsCA: return declview::VerifyCaByPlugin(nsrsbh_, djxh_, password, error);
    case yzfsIA: return declview::VerifyCaByCom(nsrsbh_, djxh_, password, error);
    case yzfsSbmm: return KjywrService()->loginSBPwd(djxh_, nsrsbh_, password, initial, error);
    case yzfsWtmm: return KjywrService()->loginByWtmm_JS(djxh_, password, error);
    default: error = "请选择安全认证方式。"; return false;
  }
}

void TfrmCheckPwd::NextStep() {
  // isHidden reports the edit's own hidden state, whereas isVisible would also be false whenever a
  // parent is not shown.
  const bool passwordShown = !edtPassword->isHidden();
  // A hidden edit sends nothing; a showing placeholder counts as empty.
  const std::string password = passwordShown ? EnteredText(edtPassword, kCheckPlaceholder) : std::string();
  if (passwordShown && password.empty()) {
    ShowInformation("请输入申报密码。");
    edtPassword->setFocus();
    return;
  }
  bool confirmed = false;
  // The relation state is settled before the login, so when it can't be obtained no password is
  // sent.
  if (!RelationsConfirmed(confirmed)) return;
  const int method = SelectedMethod();
  bool initial = false;
  std::string error;
  const bool verified = Verify(method, password, initial, error);
  // Stored before the result is examined, so the chosen method is preselected next time even after
  // a failed attempt.
  TConfigUtil::Set("yzfs", djxh_, std::to_string(method));
  if (!verified) {
    ShowInformation(error);
    return;
  }
  sorrel::Ref<baseservice::IKjywrService> service = KjywrService();
  if (win::SameTextAscii(flowType_, "register")) {
    baseservice::TKjywrEntity unit;
    std::string addError;
    // The steps run left to right and stop at the first failure: the portal company, then the
    // decoded record, then the local store. A record that can't be parsed is therefore never
    // stored.
    const bool added = RegisterPortalCompany(nsrsbh_, nsrmc_) && EntityFromJson(item_, unit) &&
                       service->addOrUpdateData(unit, addError);
    if (!added) {
      ShowInformation("添加企业失败");
      return;
    }
  } else {
    sorrel::Ref<baseservice::ICzyService> czy;
    baseservice::GetCzyService(czy);
    sorrel::Ref<baseservice::IDataVO> runFlags;
    czy->GetDataVO(runFlags);
    const std::string key = "update_kjywrinfo" + djxh_;
    // Each unit is refreshed once for as long as these flags live; djxh "123" uses the key
    // "update_kjywrinfo123".
    if (runFlags && !runFlags->GetBoolean(key, false)) {
      // Set before the download, so a failed refresh is not repeated at the next check.
      runFlags->SetBoolean(key, true);
      TWaitBoxScope wait("单位信息更新中");
      std::string ignored;
      // The refresh is optional: its result and error text are dropped, and the verified user
      // continues either way.
      service->downloadCompany(djxh_, nsrsbh_, ignored);
    }
  }
  sorrel::Ref<baseservice::IDataVO> value = DataVO();
  if (value) {
    // Written before the switch so that the next page, or the code that opened the wizard, finds
    // them. The password is empty when the edit was hidden.
    value->SetString("sbmm", password);
    value->SetString("lsmm", initial ? "1" : "0");
    value->SetString("glqr", confirmed ? "1" : "0");
  }
  switch (AfterCheck(initial, confirmed)) {
    case TAfterCheck::ModifyPassword:
      if (Container()) Container()->ShowView(kModifyPwdPage);
      break;
    case TAfterCheck::Finish:
      // The result has to be in the data object before CloseContainer ends the wizard.
      if (value) value->SetString("ModalResult", "1");
      if (Container()) Container()->CloseContainer();
      break;
    case TAfterCheck::Relations:
      if (Container()) Container()->ShowView(kGlqrPage);
      break;
  }
  // Runs after all three outcomes, once the next page is shown or the container has been told to
  // close.
  ClosePage();
}

// Reachable through the Back button that ContainerSet enables for the register flow. Nothing
// entered here is saved on the way back.
void TfrmCheckPwd::PrevStep() {
  if (Container()) Container()->ShowView(kAddCompanyPage);
  ClosePage();
}

}  // namespace ashlow
