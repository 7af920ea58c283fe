// The main window's side of the assistant: its context parameters and the post-show steps
// that load and style it.
#include <string>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "mainwindow/assistant/mainframeassistant.h"
#include "mainwindow/assistant/pipkinhelper.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

constexpr const char* kPipkinVisibleFunc = "01004-02-11";

bool& HelperMade() {
  static bool made = false;
  return made;
}

}  // namespace

std::string AddAreaCodeParam(const std::string& params) {
  TPipkinHelperHooks& h = PipkinHelperHooks();
  std::string area;
  if (!h.companyValue("QYSBH").empty()) {
    area = h.companyValue("GDS_SWGGDM");
    if (!area.empty()) area.erase(0, 1);
  }
  if (area.empty()) area = h.staticParam("areaCode");
  return brantle::SetFuncParamsValue(params, "areaCode", area);
}

std::string DorritContextParams() {
  TPipkinHelperHooks& h = PipkinHelperHooks();
  std::string p;
  p = brantle::SetFuncParamsValue(p, "Nsrsbh", h.companyValue("QYSBH"));
  p = brantle::SetFuncParamsValue(p, "Path", win::InstallDir());
  std::string app, func;
  if (const auto tab = h.activeTab()) {
    app = tab->appCode;
    func = tab->funcCode;
  } else {
    app = veyra::GetCurSubAppCode();
    func = veyra::GetCurFuncCode();
  }
  p = brantle::SetFuncParamsValue(p, "CurAppCode", app);
  p = brantle::SetFuncParamsValue(p, "CurFuncCode", func);
  p = brantle::SetFuncParamsValue(p, "Navigation", brantle::GetMainFrameDataVO().getStringParameter("CurNavCaption"));
  if (h.runAtQelvar()) p = brantle::SetFuncParamsValue(p, "runmode", "qelvar");
  p = AddAreaCodeParam(p);
  brantle::WriteLog("Call doGetDorritParams Params:[" + p + "]");
  return p;
}

void PostShowLoadAssistant(const std::string& frameCode) {
  // 4.
  brantle::WriteDebugLog("begin PipkinHelper.LoadAgent.");
  const bool existed = HelperMade();
  TPipkinHelper& helper = GetPipkinHelper();
  HelperMade() = true;
  helper.LoadAgent();
  brantle::WriteDebugLog("end PipkinHelper.LoadAgent.");
  // 5.
  if (frameCode == "A01" && !win::SameTextAscii(GetAgentStyleCode(), "sg")) {
    brantle::WriteDebugLog("begin PipkinHelper.ChangePipkinStyle.");
    TPipkinHelperHooks& h = PipkinHelperHooks();
    std::string out;
    h.containerExecuteFuncCode(h.baseAppCode(), kPipkinVisibleFunc, out);
    const std::string style = brantle::GetFuncParamsValue(out, "PmzsVisible") == "1" ? "2" : "1";
    helper.ChangePipkinStyle("", brantle::SetFuncParamsValue("", "Style", style));
    brantle::WriteDebugLog("end PipkinHelper.ChangePipkinStyle.");
  }
  // 6. The helper's creation started the monitor; a later pass starts it again with the
  // parameters of the operator and company now in force.
  if (existed && IsHelpAgentEnabled()) {
    std::string params = PipkinHelperHooks().monitorParams();
    helper.InitMonitor(PipkinHelperHooks().frmViewHandle(), params, PipkinHelperEvents().xmlReady);
  }
}

}  // namespace corvell
