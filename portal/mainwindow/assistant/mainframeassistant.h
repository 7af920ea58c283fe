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
