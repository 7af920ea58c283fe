/*
 * Answers what module windows ask of the portal. MainFrameFormContext gathers the host state and
 * the core library's values into one struct, and the provider's lambdas mostly take their answers
 * from a new such struct on every call, so they follow the current sub-application rather than the
 * one at installation. InstallFormContextProvider registers both with their users.
 */
#include "mainwindow/formcontext.h"

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/mainframeglobals.h"
#include "brantle/records.h"
#include "brantle/skin.h"
#include "hosting/appcontainer.h"
#include "veyra/veyra.h"
#include "win/text.h"
#include "win/widgets.h"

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
  // Addresses are handed out, not copies, so the context owns neither value object.
  c.userInfo = &brantle::GetUserInfoVO();
  c.companyInfo = &brantle::GetCompanyInfoVO();
  c.curParentForm = h.gsCurSubAppParentForm;
  c.mainFrameParentForm = h.gsMainFrameParentForm;
  c.skinScheme = brantle::SysSkinValues().gsSysSkinScheme;
  return c;
}

namespace {

// The core library's skin colour (0x00BBGGRR) as 0xRRGGBB.
std::uint32_t Rgb(std::uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

veyra::TVeyraProvider MainFrameVeyraProvider() {
  veyra::TVeyraProvider p;
  p.mainFrameHandle = [] { return MainFrameFormContext().mainFrameHandle; };
  p.appHandle = [] { return MainFrameFormContext().appHandle; };
  p.appPath = [] { return MainFrameFormContext().appPath; };
  p.curFuncCode = [] { return MainFrameFormContext().curFuncCode; };
  p.userInfo = []() -> const brantle::TDataVO* { return MainFrameFormContext().userInfo; };
  p.companyInfo = []() -> const brantle::TDataVO* { return MainFrameFormContext().companyInfo; };
  p.skinScheme = [] { return MainFrameFormContext().skinScheme; };
  p.subAppPath = [](std::string_view code) {
    const TFormContext c = MainFrameFormContext();
    // The running sub-application's own path wins over the configured one; the codes are compared
    // without regard to ASCII case, and an empty code or path falls through to the lookup.
    if (!c.curSubAppCode.empty() && win::SameTextAscii(code, c.curSubAppCode) && !c.curSubAppPath.empty())
      return c.curSubAppPath;
    return brantle::GetSubAppPath(code);
  };
  p.subAppInfo = [](std::string_view code) -> const brantle::TSubAppInfo* { return brantle::GetpSubAppInfo(code); };
  p.skinValues = [] {
    const brantle::TSysSkinValues& v = brantle::SysSkinValues();
    // Rgb swaps the outer bytes: 0x00CC8800 becomes 0x0088CC.
    return veyra::TSkinValues{v.giSysFontSize, Rgb(v.gclSysFontColor), Rgb(v.gclModuleBackColor),
                              Rgb(v.gclModuleToolBarColor)};
  };
  p.workAreaHandle = [] {
    QWidget* w = MainFrameFormContext().mainFrameParentForm;
    // Without a parent widget the answer is handle 0.
    return w ? win::HandleOf(w) : win::HWND(0);
  };
  p.curParentFormHandle = [] {
    QWidget* w = MainFrameFormContext().curParentForm;
    return w ? win::HandleOf(w) : win::HWND(0);
  };
  p.funcCaption = [](std::string_view code) -> std::string {
    const brantle::TFuncNode* node = brantle::GetFuncConfigHash(code);
    // An unknown code gives an empty caption; a node without a display text falls back to its
    // function name.
    if (!node) return {};
    return node->GetDISPLAY().empty() ? node->GetFUNCNAME() : node->GetDISPLAY();
  };
  return p;
}

void InstallFormContextProvider() {
  SetFormContextProvider(MainFrameFormContext);
  veyra::SetVeyraProvider(MainFrameVeyraProvider());
}

}  // namespace corvell
