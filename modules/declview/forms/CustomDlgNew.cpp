/*
 * Gives the portal's dialog this module's size, fonts and title colours, then fills its
 * environment fields from the module helper. The constructor sets the design first and ends with
 * FormCreate, which records the environment, applies the skin and only then notes whether
 * maximising is possible.
 */
#include "forms/CustomDlgNew.h"

#include <QLabel>
#include <QToolButton>

#include "baseservice/commonutils.h"
#include "declview/frame.h"
#include "veyra/ui.h"
#include "veyra/veyra.h"

namespace dunmere {

namespace {
QFont PixelFont(int pixels) {
  QFont f = corvell::FormFont(0);
  f.setPixelSize(pixels);
  return f;
}
}  // namespace

Tfrm_CustomDlgNew::Tfrm_CustomDlgNew(QWidget* owner) : corvell::Tfrm_CustomDlgNew(owner) {
  // This module's design.
  setObjectName(QStringLiteral("frm_CustomDlgNew"));
  resize(843, 526);
  setFont(PixelFont(12));
  pnl_Titile->setFixedHeight(44);
  pnl_Titile->setAttribute(Qt::WA_StyledBackground);
  pnl_Titile->setStyleSheet(QStringLiteral("#pnl_Titile { background: white; border-bottom: 1px solid #E3E4E8; }"));
  QFont title = PixelFont(13);
  lblSysTitle->setFont(title);
  lblSysTitle->setStyleSheet(QStringLiteral("color: #333333;"));  // 3355443
  pnl_bottom->setFixedHeight(50);
  FormCreate();
}

Tfrm_CustomDlgNew::~Tfrm_CustomDlgNew() = default;

void Tfrm_CustomDlgNew::FormCreate() {
  RecordModuleEnvironment();
  // Must follow RecordModuleEnvironment, which fills curFuncCode.
  FuncCodeText = curFuncCode;
  // FormCreate runs inside the constructor, so this call reaches this class's ApplySkin even when
  // a derived dialog overrides it.
  ApplySkin();
  // Asks isHidden because the dialog is not shown yet: isVisible would be false here for a button
  // that nobody has hidden.
  CanMaximize = !sbtn_Max->isHidden();
  maxAllowedAtCreate = CanMaximize;
}

void Tfrm_CustomDlgNew::RecordModuleEnvironment() {
  // The module helper's values, and this module's own sub-application.
  appHandle = veyra::GetAppHandle();
  mainFrameHandle = veyra::GetMainFrameHandle();
  appPath = veyra::GetAppPath();
  // Comes before the path and the info below, which are both looked up by this code.
  curSubAppCode = baseservice::GetModuleSubAppCode();
  curSubAppPath = veyra::GetSubAppPath(curSubAppCode);
  curFuncCode = veyra::GetCurFuncCode();
  curSubAppInfo = veyra::GetpSubAppInfo(curSubAppCode);
  curSubAppVo = nullptr;
  // Read only: the portal's objects, lent for as long as it runs.
  userInfo = const_cast<brantle::TDataVO*>(veyra::GetUserInfoVO());
  companyInfo = const_cast<brantle::TDataVO*>(veyra::GetCompanyInfoVO());
  skinScheme = veyra::gsSysSkinScheme();
  funcCode = curFuncCode;
}

void Tfrm_CustomDlgNew::ApplySkin() { veyra::SetSkinSchemeCtrls(this); }

void Tfrm_CustomDlgNew::ExecHelp() { declview::SendToMainFrame(declview::CONST_WM_USER_EXEC_HELP_FUNC); }

}  // namespace dunmere
