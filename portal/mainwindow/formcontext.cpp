#include "mainwindow/formcontext.h"

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/mainframeglobals.h"
#include "brantle/records.h"
#include "brantle/skin.h"
#include "hosting/appcontainer.h"

namespace corvell {

TFormContext MainFrameFormContext() {
  const THostState& h = HostState();
  TFormContext c;
  c.curFuncCode = h.gsCurFuncCode;
  c.appHandle = brantle::GetModuleAppHandle();
  c.mainFrameHandle = brantle::GetMainFrameHandle();
  c.appPath = brantle::GetAppPath();
  c.curSubAppPath = h.gsCurSubAppPath;
  c.curSubAppCode = h.gsCurSubAppCode;
  c.curSubAppInfo = h.gsCurSubAppInfo;
  c.curSubAppVo = h.gsCurSubAppVo;
  c.userInfo = &brantle::GetUserInfoVO();
  c.companyInfo = &brantle::GetCompanyInfoVO();
  c.curParentForm = h.gsCurSubAppParentForm;
  c.mainFrameParentForm = h.gsMainFrameParentForm;
  c.skinScheme = brantle::SysSkinValues().gsSysSkinScheme;
  return c;
}

void InstallFormContextProvider() { SetFormContextProvider(MainFrameFormContext); }

}  // namespace corvell
