/*
 * Provides two pages of a flow container: one changes the declaration password, the other shows a
 * taxpayer's registration relations and has them confirmed. RegisterPwdPages gives the container
 * both page classes. The pages share a data object that supplies the taxpayer's identifiers and
 * receives "ModalResult" = "1" when the flow ends in success. After the password change, its
 * "glqr" value decides whether the flow ends or goes on to the confirmation. That page loads its
 * relations once it is shown and lets the user go on only after a successful load and a ticked
 * box.
 */
#include "pwdpages/PwdPages.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "baseservice/kjywr.h"
#include "baseservice/services.h"
#include "common/CompanyRules.h"
#include "common/PwdUtil.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/edit/QMXEdit.h"
#include "declview/viewprotocol.h"
#include "framework/ClipboardGuard.h"
#include "framework/FormBits.h"
#include "win/widgets.h"
#include "win/window.h"

namespace ashlow {
namespace {

// Each placeholder goes to AttachPlaceholder and again to EnteredText when the field is read, so
// both must use the same constant.
constexpr const char* kNewPlaceholder = "请输入新申报密码";
constexpr const char* kConfirmPlaceholder = "请重复输入新申报密码";
constexpr const char* kWaitText = "请稍候";

// RegisterView is given the addresses of these two objects, so they live at namespace scope and
// not inside the registering function.
const declview::ViewClass kModifyPwdClass{"TfrmModifyPwd", &CreatePage<TfrmModifyPwd>};
const declview::ViewClass kGlgxqrClass{"TfrmGlgxqr", &CreatePage<TfrmGlgxqr>};

sorrel::Ref<baseservice::IKjywrService> KjywrService() {
  sorrel::Ref<baseservice::IKjywrService> service;
  baseservice::GetKjywrService(service);
  return service;
}

QString ColorOf(int tcolor) {  // a BGR colour value
  return QColor(tcolor & 0xFF, (tcolor >> 8) & 0xFF, (tcolor >> 16) & 0xFF).name();
}

}  // namespace

// NextStep of the password page moves on by the same kGlqrPage key, so that page has to be
// registered under it.
void RegisterPwdPages(IFlowContainerView* container) {
  container->RegisterView(kModifyPwdPage, &kModifyPwdClass);
  container->RegisterView(kGlqrPage, &kGlgxqrClass);
}

// ---- The declaration-password change ----
TfrmModifyPwd::TfrmModifyPwd() {
  setObjectName(QStringLiteral("frmModifyPwd"));
  setWindowTitle(QStringLiteral("修改申报密码"));
  GetModuleInfo()->Caption = "修改申报密码";
  GetModuleInfo()->NextCaption = "确定";
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(60, 30, 60, 20);
  layout->setSpacing(14);
  layout->addWidget(NamedLabel("lbl_NewPassword", "新申报密码", this));
  edtNewPassword = WizardEdit("edtNewPassword", this, 60);
  layout->addWidget(edtNewPassword);
  layout->addWidget(NamedLabel("lbl_ConfirmPassword", "确认新申报密码", this));
  edtConfirmPassword = WizardEdit("edtConfirmPassword", this, 60);
  layout->addWidget(edtConfirmPassword);
  lblHint = NamedLabel("lblHint", "", this);
  lblHint->setWordWrap(true);
  layout->addWidget(lblHint);
  layout->addStretch(1);
  AttachPlaceholder(edtNewPassword, kNewPlaceholder);
  AttachPlaceholder(edtConfirmPassword, kConfirmPlaceholder);
  TClipboardGuard::Install(edtConfirmPassword);
  // Enter in the confirmation field acts like the next button. The key is cleared first to mark it
  // as handled, in the VCL manner.
  edtConfirmPassword->OnKeyPress = [this](corvell::TObject*, char16_t& key) {
    if (key != u'\r') return;
    key = 0;
    Guarded("TfrmModifyPwd.edtConfirmPasswordKeyPress", [this] { DoNext(); });
  };
}

// The hint depends on the value of a rule, so the label made empty in the constructor gets its
// text here.
void TfrmModifyPwd::ContainerSet() {
  sorrel::Ref<baseservice::ICskzGz> rules;
  declview::GetCskzGz(rules);
  lblHint->setText(Q(ModifyPwdHint(rules->GetRule("sbmmcsh", "01"))));
}

// Checks for an empty password, then the password rules, then the repetition. A failed check shows
// its message, puts the focus in the field to correct and returns, so the service is called only
// with a password that passed all three.
void TfrmModifyPwd::NextStep() {
  const std::string password = EnteredText(edtNewPassword, kNewPlaceholder);
  if (password.empty()) {
    ShowInformation("请输入新申报密码。");
    edtNewPassword->setFocus();
    return;
  }
  std::string message;
  if (!TPwdUtil::CheckPassword(password, message)) {
    ShowInformation(message);
    edtNewPassword->setFocus();
    return;
  }
  if (EnteredText(edtConfirmPassword, kConfirmPlaceholder) != password) {
    ShowInformation("您两次输入的申报密码不一致，请重新输入。");
    edtConfirmPassword->setFocus();
    return;
  }
  sorrel::Ref<baseservice::IDataVO> value = DataVO();
  // The taxpayer's identifiers and the present password come from this object; without it nothing
  // can be sent.
  if (!value) return;
  std::string error;
  bool ok = false;
  {
    // The inner block ends the wait box before a message is shown.
    TWaitBoxScope wait(kWaitText);
    // The old password is taken from "sbmm" in the shared data; the user is not asked for it.
    ok = KjywrService()->modifySBPwd(value->GetString("djxh", ""), value->GetString("nsrsbh", ""),
                                     value->GetString("sbmm", ""), password, error);
  }
  if (!ok) {
    ShowInformation(error);
    return;
  }
  ShowInformation("修改成功");
  // Only "glqr" equal to "0" leads on to the confirmation page; a missing value reads as "" and
  // ends the flow. ModalResult is set here only when the flow ends, otherwise the confirmation
  // page sets it.
  if (value->GetString("glqr", "") != "0") {
    value->SetString("ModalResult", "1");
    if (Container()) Container()->CloseContainer();
  } else if (Container()) {
    Container()->ShowView(kGlqrPage);
  }
  ClosePage();
}

// ---- One relation ----
TFmeCompayInfo::TFmeCompayInfo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FmeCompayInfo"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pnlBase = new QWidget(this);
  pnlBase->setObjectName(QStringLiteral("pnlBase"));
  // The frame draws the panel's background itself, in eventFilter.
  pnlBase->installEventFilter(this);
  outer->addWidget(pnlBase);
  const char* captions[] = {"社保经办机构", "单位编号", "主管税务机关"};
  const char* names[] = {"lblSbjbjg", "lblDwbh", "lblZgswjg"};
  QLabel* values[3] = {};
  for (int i = 0; i < 3; ++i) {
    auto* caption = NamedLabel("lbl_Caption", captions[i], pnlBase);
    // Three columns 250 apart start at x = 20, 270 and 520; a width of 230 leaves a gap of 20
    // between them.
    caption->setGeometry(20 + i * 250, 12, 230, 22);
    values[i] = NamedLabel(names[i], "", pnlBase);
    values[i]->setGeometry(20 + i * 250, 40, 230, 22);
    values[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  // The order follows the names array above; SetValues relies on the same order.
  lblSbjbjg = values[0];
  lblDwbh = values[1];
  lblZgswjg = values[2];
}

// Fits the frame's height to its tallest value. The values start at y = 40, so a tallest label of
// 44 gives 44 + 40 + 20 = 104.
void TFmeCompayInfo::SetValues(const std::string& sbjbjg, const std::string& dwbh, const std::string& zgswjg) {
  int tallest = 0;
  QLabel* labels[] = {lblSbjbjg, lblDwbh, lblZgswjg};
  const std::string* texts[] = {&sbjbjg, &dwbh, &zgswjg};
  for (int i = 0; i < 3; ++i) {
    labels[i]->setText(Q(*texts[i]).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    labels[i]->adjustSize();
    // adjustSize also changes the width to suit the text, so the column width of 230 is set again.
    labels[i]->resize(230, labels[i]->sizeHint().height());
    tallest = std::max(tallest, labels[i]->height());
  }
  setFixedHeight(tallest + lblSbjbjg->y() + 20);
}

bool TFmeCompayInfo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlBase && event->type() == QEvent::Paint) {
    QPainter painter(pnlBase);
    const int w = pnlBase->width(), h = pnlBase->height();
    // Leaves 8 pixels free at the right and bottom edges, beyond the white area.
    painter.fillRect(0, 0, w - 8, h - 8, Qt::white);
    for (const TShadowLine& line : ShadowLines(w, h)) {
      painter.setPen(QColor(line.grey, line.grey, line.grey));
      painter.drawLine(line.x1, line.y1, line.x2, line.y2);
    }
    // Answering true keeps the panel from painting over this. The labels on it get paint events of
    // their own and still appear.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- The relation confirmation ----
TfrmGlgxqr::TfrmGlgxqr() {
  setObjectName(QStringLiteral("frmGlgxqr"));
  setWindowTitle(QStringLiteral("确认参保登记信息"));
  TFlowModuleInfo* info = GetModuleInfo();
  info->Caption = "确认参保登记信息";
  info->Width = 820;
  info->Height = 650;
  info->NextEnabled = false;
  info->NextCaption = "确定";
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(30, 16, 30, 10);
  layout->setSpacing(8);
  auto* head = new QHBoxLayout;
  lblNsrsbh = NamedLabel("lblNsrsbh", "", this);
  lblNsrmc = NamedLabel("lblNsrmc", "", this);
  head->addWidget(lblNsrsbh);
  head->addSpacing(30);
  head->addWidget(lblNsrmc, 1);
  layout->addLayout(head);
  pnlRetry = new QWidget(this);
  pnlRetry->setObjectName(QStringLiteral("pnlRetry"));
  auto* retry = new QHBoxLayout(pnlRetry);
  lblError = NamedLabel("lblError", "", pnlRetry);
  lblError->setWordWrap(true);
  btnRefresh = new dunmere::TQMXSpeedButton(pnlRetry);
  btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
  btnRefresh->SetCaption("刷新");
  btnRefresh->setFixedSize(90, 30);
  retry->addWidget(lblError, 1);
  retry->addWidget(btnRefresh);
  layout->addWidget(pnlRetry);
  scrlbxQyxx = new QScrollArea(this);
  scrlbxQyxx->setObjectName(QStringLiteral("scrlbxQyxx"));
  scrlbxQyxx->setWidgetResizable(true);
  scrlbxQyxx->setFrameShape(QFrame::NoFrame);
  // Created without a parent, because setWidget below hands it to the scroll area.
  frameHolder_ = new QWidget;
  frameLayout_ = new QVBoxLayout(frameHolder_);
  frameLayout_->setContentsMargins(0, 0, 0, 0);
  frameLayout_->setSpacing(6);
  // The stretch stays last, since frames are inserted at index 0, and so keeps a few frames at the
  // top instead of spread over the height.
  frameLayout_->addStretch(1);
  scrlbxQyxx->setWidget(frameHolder_);
  layout->addWidget(scrlbxQyxx, 1);
  auto* confirm = new QHBoxLayout;
  chkConfirm = new QCheckBox(this);
  chkConfirm->setObjectName(QStringLiteral("chkConfirm"));
  lblConfirm = NamedLabel("lblConfirm", "我已确认无误", this);
  confirm->addWidget(chkConfirm);
  confirm->addWidget(lblConfirm);
  confirm->addStretch(1);
  layout->addLayout(confirm);
  lblNote = NamedLabel("lblNote", "如对应有误，请赴相关的税务办税大厅进行修正后再使用本系统。", this);
  layout->addWidget(lblNote);

  // clicked is emitted for a user's click but not for setChecked, so setting the box from code
  // would not run UpdateState.
  QObject::connect(chkConfirm, &QCheckBox::clicked, this, [this] { Guarded("TfrmGlgxqr.chkConfirmClick", [this] { UpdateState(); }); });
  btnRefresh->OnClick = [this](corvell::TObject*) { Guarded("TfrmGlgxqr.btnRefreshClick", [this] { LoadData(); }); };
  const win::HWND handle = win::HandleOf(this);
  // Receives the message that showEvent posts; every other message goes on to the default
  // procedure.
  win::SetWindowHandler(handle, [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
    if (msg == declview::WM_VIEW_LOAD_DATA) {
      Guarded("TfrmGlgxqr.WMViewLoadData", [this] { LoadData(); });
      return 0;
    }
    return win::DefWindowProc(h, msg, wp, lp);
  });
  UpdateState();
}

// Keeps both identifiers for later, as LoadData and NextStep each send them to the service.
// Without a data object the labels stay empty.
void TfrmGlgxqr::ContainerSet() {
  if (sorrel::Ref<baseservice::IDataVO> value = DataVO()) {
    djxh_ = value->GetString("djxh", "");
    nsrsbh_ = value->GetString("nsrsbh", "");
    lblNsrsbh->setText(Q("纳税人识别号：" + nsrsbh_));
    lblNsrmc->setText(Q("纳税人名称：" + value->GetString("nsrmc", "")));
  }
}

// Posts the load instead of calling it, so the show event finishes before the service call starts.
// The flag allows this once, so showing the page again does not reload; the refresh button calls
// LoadData directly.
void TfrmGlgxqr::showEvent(QShowEvent* event) {
  TFlowPageForm::showEvent(event);
  if (loadPosted_) return;
  loadPosted_ = true;
  win::PostMessage(win::HandleOf(this), declview::WM_VIEW_LOAD_DATA, 0, 0);
}

// Scrolls the relations from wheel events that reach the page itself, outside the scroll area as
// well. One notch of a common wheel is 120 and moves the bar by 120; setValue keeps the result
// within the bar's range.
void TfrmGlgxqr::wheelEvent(QWheelEvent* event) {
  QScrollBar* bar = scrlbxQyxx->verticalScrollBar();
  bar->setValue(bar->value() - event->angleDelta().y());
  event->accept();
}

void TfrmGlgxqr::LoadData() {
  struct TLoading {
    bool& flag;
    explicit TLoading(bool& f) : flag(f) { flag = true; }
    // Clears the flag on every way out of LoadData, an exception included.
    ~TLoading() { flag = false; }
  } loading(loading_);
  TWaitBoxScope wait(kWaitText);
  // Hidden while a new attempt runs; UpdateState brings it back if the load fails.
  pnlRetry->hide();
  std::string json, error;
  const bool ok = KjywrService()->getGlgx(djxh_, nsrsbh_, json, error);
  if (ok && !json.empty())
    BuildFrames(json);
  else
    lblError->setText(Q(error));
  loaded_ = ok;
  UpdateState();
}

void TfrmGlgxqr::BuildFrames(const std::string& json) {
  // deleteLater leaves the destruction to the event loop; the list is cleared at once so the old
  // pointers are not used again.
  for (TFmeCompayInfo* frame : frames_) frame->deleteLater();
  frames_.clear();
  std::vector<TRelation> relations;
  ParseRelations(json, relations);
  // Last to first, each put on top, so the frames read in the array's order.
  for (int i = static_cast<int>(relations.size()) - 1; i >= 0; --i) {
    const TRelation& r = relations[static_cast<size_t>(i)];
    auto* frame = new TFmeCompayInfo(frameHolder_);
    frame->setObjectName(QStringLiteral("Frame_%1").arg(i));
    // Index 0 puts the frame above those already there. For relations A, B, C the insertions go C,
    // B, A and leave A on top.
    frameLayout_->insertWidget(0, frame);
    frame->SetValues(WrapGbkBytes(r.sbjbjgMc, 30), WrapGbkBytes(r.dwsbbm, 15), WrapGbkBytes(r.zgswjgMc, 30));
    // Inserted at the front as well, so frames_ has the same order as the screen and Frame_0 comes
    // first.
    frames_.insert(frames_.begin(), frame);
  }
}

// Derives the state of the controls from loaded_ and the tick box. A box still ticked from before
// does not enable the next step after a failed refresh, because loaded_ counts too. The module
// info is changed before the container is told to refresh from it.
void TfrmGlgxqr::UpdateState() {
  chkConfirm->setEnabled(loaded_);
  GetModuleInfo()->NextEnabled = loaded_ && chkConfirm->isChecked();
  if (Container()) Container()->RefreshModuleInfo();
  pnlRetry->setVisible(!loaded_);
  lblNote->setVisible(loaded_);
  // Both values have three equal bytes: 3355443 gives "#333333" once loaded, and 10066329 the
  // paler "#999999" before.
  lblConfirm->setStyleSheet(QStringLiteral("color: %1;").arg(ColorOf(loaded_ ? 3355443 : 10066329)));
}

// Commits the relations under the identifiers kept by ContainerSet. On failure the service's
// message is shown and the page stays open, so the user can try again.
void TfrmGlgxqr::NextStep() {
  std::string error;
  bool ok = false;
  {
    TWaitBoxScope wait(kWaitText);
    ok = KjywrService()->commitGlgx(djxh_, nsrsbh_, error);
  }
  if (!ok) {
    ShowInformation(error);
    return;
  }
  // Written before the container closes, so the result is already in the shared data by then.
  if (sorrel::Ref<baseservice::IDataVO> value = DataVO()) value->SetString("ModalResult", "1");
  if (Container()) Container()->CloseContainer();
  ClosePage();
}

}  // namespace ashlow
