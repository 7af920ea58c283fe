// The start-up actions that call the base module through the component manager, and the
// login values they carry between the calls.
#include "startup/compentmgr.h"
#include "startup/initactions.h"
#include "startup/loginvalues.h"
#include "startup/sharemem.h"

namespace corvell {

// Each action keeps the address of GetAppCompentMgr and asks for the manager when it runs, so
// filling the table neither creates the manager nor holds a reference that FreeAppCompentMgr would
// leave dangling.
void AddCompentActions(TInitActions& a) {
  TAppCompentMgr& (*mgr)() = &GetAppCompentMgr;
  a["InitSubModelParameter"] = [mgr](TInitContext& ctx) { return mgr().InitSubModelParameter(ctx.errorText); };
  a["UpdateZevoData"] = [mgr](TInitContext& ctx) { return mgr().UpdateZevoData(ctx.errorText); };
  a["LoadLoginForm"] = [mgr](TInitContext& ctx) { return mgr().LoadLoginForm(ctx.loginParams, ctx.errorText); };
  // The initialisation guide: its output text is kept for ApplyLoginResult ("RealNsrsbh").
  a["LoadInitProc"] = [mgr](TInitContext& ctx) {
    std::string out;
    // An installation without the module or the export gives true with an empty out, which then
    // clears loadInitResult; on failure out is the message, possibly empty.
    const bool ok = mgr().LoadInitProc({}, out);
    (ok ? ctx.loadInitResult : ctx.errorText) = out;
    return ok;
  };
  // Reads what the login form and LoadInitProc left behind, so it has to run after both.
  a["ApplyLoginResult"] = [](TInitContext& ctx) {
    ctx.loginParams = SetLoginOperatorCode(ctx.loginParams, GetCurLoginRecord().user);
    ApplyRealNsrsbh(GetLoginValues(), ctx.loadInitResult);
    return true;
  };
  a["InitGlobalUserInfo"] = [mgr](TInitContext& ctx) {
    return mgr().InitGlobalUserInfo(ctx.loginParams, ctx.errorText);
  };
  a["AppendCompanyValues"] = [](TInitContext& ctx) {
    ctx.loginParams = AppendCompanyValues(ctx.loginParams, GetLoginValues());
    return true;
  };
  a["FrameLoadSelectCompany"] = [](TInitContext& ctx) { return FrameLoadSelectCompany(ctx.loginParams, ctx.errorText); };
  a["InitGlobalCompanyInfo"] = [mgr](TInitContext& ctx) {
    return mgr().InitGlobalCompanyInfo(ctx.loginParams, ctx.errorText);
  };
  // The call gives no result back; a failure never reaches errorText and the action still answers
  // true.
  a["DoSyncHZPersonAccount"] = [mgr](TInitContext&) {
    mgr().DoSyncHZPersonAccount();
    return true;
  };
  // loginParams is not const here, so the overload that writes the module's output back is chosen.
  a["FilterCompanyAuthrz"] = [mgr](TInitContext& ctx) {
    return mgr().FilterCompanyAuthrz(ctx.loginParams, ctx.errorText);
  };
  a["FilterUserAuthrz"] = [mgr](TInitContext& ctx) { return mgr().FilterUserAuthrz(ctx.loginParams, ctx.errorText); };
  a["LoadDefaultAutoBakSetting"] = [mgr](TInitContext&) {
    mgr().LoadDefaultAutoBakSetting();
    return true;
  };
}

}  // namespace corvell
