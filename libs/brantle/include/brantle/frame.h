#pragma once
// Globals and data bags of the core library's frame interface.
#include <string>
#include <string_view>

#include "brantle/datavo.h"

namespace brantle {

// The main-frame data bag (gsMainFrameDataVO): created on first use, lives for the run.
// The bag itself is not locked: it is used from the main thread.
TDataVO& GetMainFrameDataVO();

// The installation folder (gsAppPath) with a trailing "/".
std::string GetAppPath();

// The frame code the portal runs under (gsFrameAppCode; "A01", "A02", "A03", or empty
// before start-up has read the command line).
void SetFrameAppCode(std::string_view code);
std::string GetFrameAppCode();
// The frame code in force: for now the stored frame code.
std::string GetRealFrameCode();

// The debug flag (gsDebug). Debug log lines are written only while it is on.
bool IsDebug();
void SetDebug(bool on);

}  // namespace brantle
