#pragma once
// The main window's side of the assistant: the context parameters it hands the assistant,
// the guides it starts for the assistant and the USB key, and the post-show steps that load
// and style the assistant.
#include <string>

namespace corvell {

// "areaCode" set in params: the company's "GDS_SWGGDM" without its first character when the
// company bag has a "QYSBH" and that value is not empty, else the static "areaCode".
std::string AddAreaCodeParam(const std::string& params);
// The context parameters of the active work form (or of the current sub-application and
// function without one): Nsrsbh, Path, CurAppCode, CurFuncCode, Navigation, runmode, areaCode.
std::string DorritContextParams();

// The post-show steps 4 to 6: load the assistant, style it on "A01", start its monitor.
void PostShowLoadAssistant(const std::string& frameCode);

}  // namespace corvell

class Tfrm_MainFrame;

namespace corvell {

class IFunctionNavInterface;
class TFunNavigation;
class TFunNavigationEx;

// The main guide and the assistant's guide of the window, created on first use with the
// window as owner and target (kept in the window's field 24).
TFunNavigation& MainGuide(Tfrm_MainFrame& frame);
TFunNavigationEx& DorritGuide(Tfrm_MainFrame& frame);
// The parameter text of the latest assistant notice (3032).
std::string& CurrentDorritNotice();

// The window's operations for the assistant and the guides (messages 3034, 3032, 3033, 3023).
void ShowCustomGuide(Tfrm_MainFrame& frame);
void OnDorritNotify(Tfrm_MainFrame& frame, const std::string& text);
void ShowDorritGuide(Tfrm_MainFrame& frame);
void ShowQelvarGuide(Tfrm_MainFrame& frame);
// The events the helper calls (PipkinHelperEvents' defaults): the assistant's XML notice (sent as 3032 with 3,000 ms) and
// a click on one of its items.
void DoSyncShowDorritTimeOut(const std::string& text);
void AgentClickCallBack(const std::string& param, const std::string& otherParams);

// The exports' bodies (mainframeexports.cpp holds the extern "C" functions).
int ShowOnlineHelpsOf(const std::string& appCode, const std::string& params);
bool CloseOnlineHelpsNow();
bool SetChannelMenuMsgNumOf(const std::string& menuId, int count);
bool SetCustomNavMenuStyleOf(const std::string& menuId, const std::string& style);

}  // namespace corvell
