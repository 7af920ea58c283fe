#pragma once
// The base application's module "01099" as far as the portal's start-up calls it: the
// login and company steps are led to the declaration client's start-up sequence (Ashlow's
// BootstrapProc), the user and company records come from the portal's own list. Each
// export is `extern "C" bool(intptr_t appHandle, char** text)` over a portal buffer; it
// catches everything, logs, and answers false with "ResultMsgStr" where it has a reason.
#include <cstdint>
#include <string>
#include <string_view>

namespace basemodule {

inline constexpr const char* kAshlowFile = "AppModules/DUNLIN/Common/Ashlow.so";
inline constexpr const char* kSubAppCode = "M7";

// The current company's keys "QYID", "QYSBH" and "QYMC" set in the text; false when the
// portal's list has no current company.
bool PutCurrentCompany(std::string& text);

}  // namespace basemodule
