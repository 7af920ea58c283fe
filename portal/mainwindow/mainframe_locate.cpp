// A second start of the portal hands its command line to the running instance (3030, and
// 3022 while modal forms were open): token, host handles, company and the function to open.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframecompany.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "win/window.h"

namespace corvell {
namespace {

std::string Param(std::string_view text, std::string_view key) { return brantle::GetFuncParamsValue(text, key); }

// The whole content of the file, "" when it is no regular file or cannot be read.
std::string ReadTokenFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace
}  // namespace corvell

void Tfrm_MainFrame::LocateOperatorAction(const std::string& commandLine) {
  using namespace corvell;
  TCompanyHooks& h = CompanyHooks();
  TMainFrameHooks& mf = MainFrameHooks();
  // 1. A modal form is cancelled first; the command line comes back through 3022 until no
  // modal form is left.
  if (h.cancelFirstModalForm()) {
    auto* record = new TCMdParams{commandLine};
    if (!win::PostMessage(Handle(), CONST_WM_USER_LOCATE_CMDPARAMS, reinterpret_cast<win::WPARAM>(record), 0)) {
      delete record;
      brantle::WriteLog("LocateOperatorAction: message 3022 could not be posted; the command line is dropped");
    }
    return;
  }
  // 2.
  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  bag.deleteParameter("DLCS_apphandle");
  bag.deleteParameter("DLCS_hosthandle");
  h.loadCmdParams(commandLine);
  const std::string appHandle = bag.getStringParameter("DLCS_apphandle");
  if (!appHandle.empty()) h.setShareMapParam("DLCS_apphandle", appHandle);
  // 3.
  fields.hostAppWindow = static_cast<std::intptr_t>(IntValueOf(Param(commandLine, "appHandle"), 0));
  fields.hostWindow = static_cast<std::intptr_t>(IntValueOf(Param(commandLine, "hostHandle"), 0));
  // 4.
  const std::string userType = bag.getStringParameter("DLCS_AppUserType");
  std::string token = Param(commandLine, "Token");
  if (token.empty()) token = ReadTokenFile(Param(commandLine, "TokenPath"));
  if (!token.empty()) h.parseLoginToken(token);
  h.parserEtaxLoginParams();
  const bool userTypeChanged = bag.getStringParameter("DLCS_AppUserType") != userType;
  // 5.
  std::string qysbh = Param(commandLine, "QYSBH");
  if (!qysbh.empty()) {
    // 5.1 A company the account service does not know yet is added first.
    if (h.companyQyid(qysbh).empty()) {
      mf.splashText("正在添加企业，请稍候。");
      std::string answer;
      bool loaded = false;
      try {
        loaded = h.loadInitProc("SimpleInit=1", answer);
      } catch (...) {
        mf.closeSplash();
        throw;
      }
      mf.closeSplash();
      if (!loaded) {
        if (!answer.empty()) mf.infoMsgBox(answer);
        return;
      }
      const std::string real = Param(answer, "RealNsrsbh");
      if (!real.empty()) qysbh = real;
    }
    // 5.2 Every work-form tab closes.
    h.sendMsgStr(CONST_WM_USER_CLOSE_FORMS_EXCEPT, "");
    // 5.3, 5.4 Another company or another user type: the switch runs the function later from
    // its "inParam".
    const bool differs =
        brantle::GetCompanyInfoVO().getStringParameter("QYSBH") != qysbh && !h.companyQyid(qysbh).empty();
    if (differs || userTypeChanged) {
      std::string params = brantle::SetParamValue("", "pamQysbh", qysbh);
      params = brantle::SetParamValue(params, "inParam", commandLine);
      if (userTypeChanged) params = brantle::SetParamValue(params, "NeedForceReInit", "1");
      if (!DoChangeCompAction(params)) brantle::WriteLog("[Tfrm_MainFrame.LocateOperatorAction]切换企业错误...");
      return;
    }
    // The current company: its tabs are closed already; the function opens directly.
    DoLocateOperation(commandLine);
    return;
  }
  // 6.
  h.sendMsgStr(CONST_WM_USER_CLOSE_FORMS_EXCEPT, "");
  DoLocateOperation(commandLine);
}
